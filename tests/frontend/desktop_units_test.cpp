// The renderer's text and atlas rules, and the desktop's command line, folders and scripted taps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/options.h"
#include "harness.h"
#include "platform/gl/text_layout.h"

namespace {

using eng::Color;
using eng::gl::RichGlyph;

std::u32string codepoints(const std::vector<RichGlyph>& g) {
  std::u32string s;
  for (auto& x : g) s += x.cp;
  return s;
}

const Color kBase{0.2f, 0.4f, 0.6f, 1};
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

TEST(RichText, TagsColourTheirGlyphsAndVanish) {
  struct Case {
    const char* text;
    std::u32string shown;
    std::vector<Color> colors;  // per shown glyph
  };
  const Case cases[] = {
      {"ab", U"ab", {kBase, kBase}},
      {"a<color=#FF0000>b</color>c", U"abc", {kBase, kRed, kBase}},
      {"<color=#FF0000>a<color=#00FF00>b</color>c</color>d", U"abcd", {kRed, kGreen, kRed, kBase}},
      {"<color=red>a</color>", U"a", {kRed}},
      {"<color=\"#00FF00\">a", U"a", {kGreen}},  // quoted, and never closed
      {"a</color>b", U"ab", {kBase, kBase}},     // a stray end tag
      {"<b>a</b><i>b</i>", U"ab", {kBase, kBase}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto g = eng::gl::parse_rich_text(c.text, kBase);
    ASSERT_EQ(codepoints(g), c.shown);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].color, c.colors[i]) << "glyph " << i;
  }
}

TEST(RichText, WhatIsNotATagStaysText) {
  for (const char* text : {"<color=#GG0000>x", "<color=#FF00>x", "<size=40>x", "a < b", "<color=#FF0000"}) {
    SCOPED_TRACE(text);
    const auto g = eng::gl::parse_rich_text(text, kBase);
    std::u32string expected;
    for (const char* p = text; *p; ++p) expected += static_cast<char32_t>(*p);
    EXPECT_EQ(codepoints(g), expected);
  }
}

TEST(RichText, FadingTheTextFadesItsColouredWords) {
  // The notice banner fades its text by the base alpha; a tag's own alpha multiplies in.
  const auto g = eng::gl::parse_rich_text("a<color=#C6EB1C>b</color><color=#FF000080>c</color>", {1, 1, 1, 0.5f});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_FLOAT_EQ(g[0].color.a, 0.5f);
  EXPECT_FLOAT_EQ(g[1].color.a, 0.5f);
  EXPECT_NEAR(g[1].color.r, 0xC6 / 255.0f, 1e-6);
  EXPECT_NEAR(g[2].color.a, 0.5f * 0x80 / 255.0f, 1e-6);
}

TEST(RichText, Utf8DecodesAndBadBytesBecomeReplacements) {
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kBase)),
            (std::u32string{0xE9, 0x20AC, 0x1F600}));
  // A sequence cut short at the end, and a lone continuation byte.
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("a\xE2\x82", kBase)), (std::u32string{'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("\x80z", kBase)), (std::u32string{0xFFFD, 'z'}));
}

// Lines as text, with every glyph one unit wide.
std::vector<std::string> lines_of(const std::string& text, float width, std::vector<float>* widths = nullptr) {
  const auto g = eng::gl::parse_rich_text(text, kBase);
  const auto lines = eng::gl::break_lines(g, width, [](char32_t, char32_t) { return 1.0f; });
  std::vector<std::string> out;
  for (auto& l : lines) {
    std::string s;
    for (std::size_t i = l.begin; i < l.end; ++i) s += static_cast<char>(g[i].cp);
    out.push_back(s);
    if (widths) widths->push_back(l.width);
  }
  return out;
}

TEST(LineBreaking, WrapsAtSpacesWithinTheWidth) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    float width;
    V lines;
  };
  const Case cases[] = {
      {"aaa bbb ccc", 7, V{"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 6.9f, V{"aaa", "bbb", "ccc"}},
      {"aaa bbb ccc", 0, V{"aaa bbb ccc"}},              // no width: never wraps
      {"aa   bb", 3, V{"aa", "bb"}},                     // spaces at a break belong to neither line
      {"a verylongword b", 5, V{"a", "verylongword", "b"}},  // too long: alone, for the caller to shrink
      {"ab\n\ncd", 10, V{"ab", "", "cd"}},
      {"ab\n", 10, V{"ab", ""}},
      {"", 10, V{""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_of(c.text, c.width), c.lines);
  }
}

TEST(LineBreaking, WidthsLeaveOutTrailingSpaces) {
  std::vector<float> w;
  EXPECT_EQ(lines_of("ab   ", 10, &w), std::vector<std::string>{"ab"});
  EXPECT_EQ(w, std::vector<float>{2});
  w.clear();
  lines_of("abc de fgh", 6, &w);
  EXPECT_EQ(w, (std::vector<float>{6, 3}));
}

TEST(AtlasManifest, ReadsRegionsAndInsetsAndSkipsBadLines) {
  const auto m = eng::gl::parse_atlas_manifest(
      "tile_face 724 4 140 150\n"
      "board_frame 868 4 128 128 40 41 42 43   # nine-slice\n"
      "# a comment line\n"
      "\n"
      "short 1 2 3\n"
      "five 1 2 3 4 5\n"
      "empty 1 2 0 4\n"
      "word 1 2 x 4\n"
      "negative 1 -2 3 4\n");
  ASSERT_EQ(m.size(), 2u);
  const auto& face = m.at("tile_face");
  EXPECT_EQ(face.x, 724);
  EXPECT_EQ(face.h, 150);
  EXPECT_FALSE(face.sliced());
  const auto& frame = m.at("board_frame");
  EXPECT_TRUE(frame.sliced());
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 41);
  EXPECT_EQ(frame.right, 42);
  EXPECT_EQ(frame.bottom, 43);
}

bool parse(std::vector<const char*> args, desktop::Options& o, std::string& error) {
  args.insert(args.begin(), "pairfall");
  return desktop::parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(DesktopOptions, AcceptsScriptedRuns) {
  desktop::Options o;
  std::string error;
  ASSERT_TRUE(parse({"--size", "1080x2340", "--seed", "7", "--frames", "30", "--screenshot", "a.png", "--tap", "1",
                     "2", "--press", "430.5", "1732", "--pairs", "2", "--tap-gap", "3"},
                    o, error))
      << error;
  EXPECT_EQ(o.width, 1080);
  EXPECT_EQ(o.height, 2340);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.tap_gap, 3);
  ASSERT_EQ(o.actions.size(), 4u);  // in the order given
  EXPECT_EQ(o.actions[0].kind, desktop::Action::Cell);
  EXPECT_EQ(o.actions[0].a, 1);
  EXPECT_EQ(o.actions[0].b, 2);
  EXPECT_EQ(o.actions[1].kind, desktop::Action::Pixel);
  EXPECT_FLOAT_EQ(o.actions[1].a, 430.5f);
  EXPECT_EQ(o.actions[2].kind, desktop::Action::Pair);
  EXPECT_EQ(o.actions[3].kind, desktop::Action::Pair);
}

TEST(DesktopOptions, RejectsMalformedLines) {
  const std::vector<std::vector<const char*>> bad = {
      {"--size", "1080"},      {"--size", "10x10"},          {"--size", "1080x"},     {"--frames", "-1"},
      {"--screenshot", "a.png"},  // a screenshot needs a scripted run
      {"--frames", "5", "--tap", "1"}, {"--frames", "5", "--tap", "a", "b"}, {"--frames", "5", "--tap", "-1", "0"},
      {"--seed", "-3"},        {"--seed", ""},               {"--tap-gap", "0"},      {"--frames", "5", "--press", "x", "1"},
      {"--bogus"},             {"--data"},
  };
  for (const auto& args : bad) {
    desktop::Options o;
    std::string error;
    std::string line;
    for (auto* a : args) line += std::string(a) + " ";
    EXPECT_FALSE(parse(args, o, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DesktopFolders, FollowXdgAndKeepKeysApartFromData) {
  EnvVar home("HOME", "/home/p");
  {
    EnvVar data("XDG_DATA_HOME", nullptr), config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(desktop::default_data_dir(), "/home/p/.local/share/pairfall");
    desktop::Options o;
    EXPECT_EQ(desktop::key_dir_for(o, desktop::default_data_dir()), "/home/p/.config/pairfall/keys");
  }
  {
    EnvVar data("XDG_DATA_HOME", "/x/data/"), config("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(desktop::default_data_dir(), "/x/data/pairfall");
    desktop::Options o;
    EXPECT_EQ(desktop::key_dir_for(o, desktop::default_data_dir()), "/x/config/pairfall/keys");
    // An explicit data folder keeps its keys beside it, never in the user's configuration.
    o.data_dir = "/tmp/run/";
    EXPECT_EQ(desktop::key_dir_for(o, o.data_dir), "/tmp/run.keys");
  }
}

// The scripted taps read the app's state line; a tap at the pixel it gives must land on that cell.
TEST(ScriptedTaps, StateLinePixelsHitTheirCells) {
  test::Game game;
  game.launch();
  EXPECT_FALSE(desktop::board_ready(game.app().state_json()));
  ASSERT_TRUE(game.app().start_level());
  int waited = 0;
  while (!desktop::board_ready(game.app().state_json()) && waited++ < 600) game.frame();
  const std::string state = game.app().state_json();
  ASSERT_TRUE(desktop::board_ready(state));
  const int W = game.g()._W, H = game.g()._H;
  float x = 0, y = 0;
  EXPECT_FALSE(desktop::cell_on_screen(state, W, 0, x, y));
  EXPECT_FALSE(desktop::cell_on_screen(state, 0, H, x, y));
  for (auto [c, r] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{1, H - 2}}) {
    SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
    ASSERT_TRUE(desktop::cell_on_screen(game.app().state_json(), c, r, x, y));
    game.app().press(x, y);
    EXPECT_EQ(GCtr::blockA, game.tile(c, r));
    GCtr::ResetSelect();
  }
}

TEST(ScriptedTaps, TheOfferedPairIsRemoved) {
  test::Game game;
  game.play();
  int ca = 0, ra = 0, cb = 0, rb = 0;
  int waited = 0;
  while (!desktop::found_pair(game.app().state_json(), ca, ra, cb, rb) && waited++ < 600) game.frame();
  ASSERT_TRUE(desktop::found_pair(game.app().state_json(), ca, ra, cb, rb));
  float x = 0, y = 0;
  for (auto [c, r] : {std::pair{ca, ra}, std::pair{cb, rb}}) {
    ASSERT_TRUE(desktop::cell_on_screen(game.app().state_json(), c, r, x, y));
    game.app().press(x, y);
    game.frame();
  }
  game.advance(1);
  EXPECT_FALSE(game.sqr(ca, ra).shown());
  EXPECT_FALSE(game.sqr(cb, rb).shown());
}

}  // namespace
