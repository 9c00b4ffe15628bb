// The renderer's text and atlas rules, and the desktop's command line, folders and scripted taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/options.h"
#include "harness.h"
#include "platform/gl/font.h"
#include "platform/gl/text_layout.h"

namespace {

using eng::Color;
using eng::gl::RichGlyph;

// Drops the colours and keeps one code point per glyph, so a whole parsed text can be compared at
// once and a mismatch in length shows up too.
std::u32string codepoints(const std::vector<RichGlyph>& g) {
  std::u32string s;
  for (auto& x : g) s += x.cp;
  return s;
}

// No tag colour in these tests equals this one, so a glyph that missed its tag cannot pass for a
// coloured one.
const Color kBase{0.2f, 0.4f, 0.6f, 1};
const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

// An end tag returns to the colour that was in force before its start tag, not to the base. In the
// nested row "c" is red again after the green "b", and only "d" is back to the base.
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
    // Must be an assertion: the loop below indexes c.colors by glyph, which is in range only when
    // the glyph count matches the row.
    ASSERT_EQ(codepoints(g), c.shown);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].color, c.colors[i]) << "glyph " << i;
  }
}

// A tag the parser cannot use is kept whole, character by character: bad hex digits, four digits,
// an unsupported name, a bare "<", and a tag with no closing bracket.
TEST(RichText, WhatIsNotATagStaysText) {
  for (const char* text : {"<color=#GG0000>x", "<color=#FF00>x", "<size=40>x", "a < b", "<color=#FF0000"}) {
    SCOPED_TRACE(text);
    const auto g = eng::gl::parse_rich_text(text, kBase);
    std::u32string expected;
    // Widening byte by byte gives the right code points only because these texts are plain ASCII.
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
  // One character each of two, three and four bytes; each must come out as a single glyph.
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", kBase)),
            (std::u32string{0xE9, 0x20AC, 0x1F600}));
  // A sequence cut short at the end, and a lone continuation byte.
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("a\xE2\x82", kBase)), (std::u32string{'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(codepoints(eng::gl::parse_rich_text("\x80z", kBase)), (std::u32string{0xFFFD, 'z'}));
}

TEST(RichText, ALetterTheFontLacksTakesItsCompatibilityForm) {
  const std::u32string font = U"abcnijIJLls\u00B7\u02BC";  // what the font has
  const auto has = [&font](char32_t cp) { return font.find(cp) != std::u32string::npos; };
  struct Case {
    const char* text;
    std::u32string drawn;
  };
  const Case cases[] = {
      {"a\xC5\x89"
       "b",
       U"a\u02BCnb"},                 // ŉ as ʼn
      {"\xC4\xB2\xC4\xB3", U"IJij"},  // Ĳ ĳ
      {"\xC4\xBF\xC5\x80", U"L\u00B7l\u00B7"},
      {"\xC5\xBF", U"s"},           // ſ
      {"\xE6\x9D\x8E", U"\u674E"},  // no form: stays, for the fallback box
      {"\xC3\xA9", U"\u00E9"},      // lacked, no form: stays
  };
  for (const Case& c : cases) {
    auto g = eng::gl::parse_rich_text(c.text, kBase);
    eng::gl::substitute_missing(g, has);
    EXPECT_EQ(codepoints(g), c.drawn) << c.text;
  }
  // A font that has the letter keeps it; a form whose parts the font lacks is not used; colours carry over.
  auto g = eng::gl::parse_rich_text("<color=#FF0000>\xC5\x89</color>", kBase);
  eng::gl::substitute_missing(g, [](char32_t) { return true; });
  EXPECT_EQ(codepoints(g), U"\u0149");
  eng::gl::substitute_missing(g, [](char32_t cp) { return cp == 'n'; });
  EXPECT_EQ(codepoints(g), U"\u0149");
  eng::gl::substitute_missing(g, has);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1].color.r, 1);
  EXPECT_EQ(g[1].color.g, 0);
}

// The text font the content ships covers Latin-1 and Latin Extended-A, by its own glyphs or their
// compatibility forms; anything else is a box about as wide as a letter.
TEST(TextFont, CoversLatinOneAndExtendedAAndBoxesTheRest) {
  eng::gl::Font font;
  ASSERT_TRUE(font.load({PAIRFALL_TEST_TEXT_FONT})) << PAIRFALL_TEST_TEXT_FONT;
  std::string missing;
  for (char32_t cp = 0xA0; cp <= 0x17F; ++cp) {
    if (font.has(cp)) continue;
    const std::u32string_view form = eng::gl::compatibility_form(cp);
    const bool drawn = !form.empty() && std::all_of(form.begin(), form.end(), [&](char32_t c) { return font.has(c); });
    if (!drawn) missing += " U+" + std::to_string(static_cast<unsigned>(cp));
  }
  EXPECT_EQ(missing, "");
  const float letter = font.advance(0, 'n');
  for (const char32_t cp : {char32_t{0x674E}, char32_t{0x1F600}, char32_t{0x0E01}}) {
    EXPECT_FALSE(font.has(cp));
    EXPECT_GT(font.advance(0, cp), letter * 0.5f) << static_cast<unsigned>(cp);
    EXPECT_LT(font.advance(0, cp), letter * 2.0f) << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(font.advance(0, 0xA0), font.advance(0, ' '));  // a no-break space is no box
}

// Lines as text, with every glyph one unit wide.
std::vector<std::string> lines_of(const std::string& text, float width, std::vector<float>* widths = nullptr) {
  // The lines hold begin and end indices into these glyphs, not copies of them, so the glyphs must
  // be kept until the text has been rebuilt.
  const auto g = eng::gl::parse_rich_text(text, kBase);
  // The measuring callback receives two code points and ignores both here, so a line's width is
  // simply its number of glyphs.
  const auto lines = eng::gl::break_lines(g, width, [](char32_t, char32_t) { return 1.0f; });
  std::vector<std::string> out;
  for (auto& l : lines) {
    std::string s;
    for (std::size_t i = l.begin; i < l.end; ++i) s += static_cast<char>(g[i].cp);
    out.push_back(s);
    // Widths are appended, so a caller that uses the same vector twice has to clear it in between.
    if (widths) widths->push_back(l.width);
  }
  return out;
}

// A line may fill the width exactly: "aaa bbb" is 7 units and fits in 7, but at 6.9 it breaks. A
// line feed always starts a new line, so "ab\n" ends with an empty one, and empty text still gives
// one line.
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
      {"aaa bbb ccc", 0, V{"aaa bbb ccc"}},                  // no width: never wraps
      {"aa   bb", 3, V{"aa", "bb"}},                         // spaces at a break belong to neither line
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
  // Five glyphs, but the three trailing spaces count neither in the text nor in the width of 2.
  EXPECT_EQ(lines_of("ab   ", 10, &w), std::vector<std::string>{"ab"});
  EXPECT_EQ(w, std::vector<float>{2});
  w.clear();
  // "abc de" fills the 6 units; the space at the break is dropped, leaving "fgh" with 3.
  lines_of("abc de fgh", 6, &w);
  EXPECT_EQ(w, (std::vector<float>{6, 3}));
}

// One line that fits its width, cut with an ellipsis (two units wide here) where it would not.
TEST(Ellipsis, CutsOneLineToItsWidthAndKeepsWhatFits) {
  struct Case {
    const char* text;
    float width;
    std::u32string out;
  };
  const Case cases[] = {
      {"Ada", 3, U"Ada"},                                   // fits exactly: untouched
      {"Ada Lovelace", 7, U"Ada L\u2026"},                  // 5 glyphs and the ellipsis
      {"Ada Lovelace", 6, U"Ada\u2026"},                    // no space left before the ellipsis
      {"two\nlines", 20, U"two lines"},                     // never more than one line
      {"abcdef", 1, U"\u2026"},                             // not even one glyph fits
      {"abcdef", 0, U"abcdef"},                             // no width: never cut
      {"<color=#FF0000>red</color>dish", 5, U"red\u2026"},  // colours come through
  };
  const auto advance = [](char32_t, char32_t cp) { return cp == 0x2026 ? 2.0f : 1.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto g = eng::gl::ellipsize(eng::gl::parse_rich_text(c.text, kBase), c.width, advance);
    EXPECT_EQ(codepoints(g), c.out);
    float w = 0;
    for (const auto& glyph : g) w += advance(0, glyph.cp);
    if (c.width > 0 && c.out.size() > 1) {
      EXPECT_LE(w, c.width);
    }
  }
  const auto red = eng::gl::ellipsize(eng::gl::parse_rich_text("<color=#FF0000>red</color>dish", kBase), 5, advance);
  EXPECT_EQ(red.back().color.r, 1.0f) << "the ellipsis takes the colour of the glyph before it";
  EXPECT_EQ(red.back().color.g, 0.0f);
}

TEST(AtlasManifest, ReadsRegionsAndInsetsAndSkipsBadLines) {
  // A region is a name with x, y, width and height, and optionally four insets in the order left,
  // top, right, bottom. Three or five numbers, a zero width, a word in place of a number and a
  // negative position each lose only their own line.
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
  // Without page lines the list of pages is empty, yet the regions still report page 0, so that
  // index must not be used on pages unchecked.
  EXPECT_TRUE(m.pages.empty());
  ASSERT_EQ(m.regions.size(), 2u);
  const auto& face = m.regions.at("tile_face");
  EXPECT_EQ(face.x, 724);
  EXPECT_EQ(face.h, 150);
  EXPECT_FALSE(face.sliced());
  EXPECT_EQ(face.page, 0);
  const auto& frame = m.regions.at("board_frame");
  EXPECT_TRUE(frame.sliced());
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 41);
  EXPECT_EQ(frame.right, 42);
  EXPECT_EQ(frame.bottom, 43);
}

TEST(AtlasManifest, PagedRegionsNameTheirPage) {
  // A region belongs to the latest page line above it. The broken page still takes slot 1, with an
  // empty file name, and its region is dropped; that is why "b" reports page 2 and not 1.
  const auto m = eng::gl::parse_atlas_manifest(
      "early 0 0 4 4\n"  // before any page line: on no page
      "page first.png 64 32\n"
      "a 2 2 8 8\n"
      "page broken.png 64\n"  // no height: its regions must not fall to the page before
      "lost 0 0 4 4\n"
      "page second.png 16 16\n"
      "b 1 1 8 8 2 2 2 2\n");
  ASSERT_EQ(m.pages.size(), 3u);
  EXPECT_EQ(m.pages[0].file, "first.png");
  EXPECT_EQ(m.pages[0].w, 64);
  EXPECT_EQ(m.pages[0].h, 32);
  EXPECT_EQ(m.pages[1].file, "");
  EXPECT_EQ(m.pages[2].file, "second.png");
  ASSERT_EQ(m.regions.size(), 2u);
  EXPECT_EQ(m.regions.at("a").page, 0);
  EXPECT_EQ(m.regions.at("b").page, 2);
  EXPECT_TRUE(m.regions.at("b").sliced());
}

bool parse(std::vector<const char*> args, desktop::Options& o, std::string& error) {
  // Fills the program-name slot that comes first in argv. The vector is a copy, so the caller's
  // list is unchanged. No null pointer follows the last argument, so the parser has to go by the
  // count.
  args.insert(args.begin(), "pairfall");
  return desktop::parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(DesktopOptions, AcceptsScriptedRuns) {
  desktop::Options o;
  std::string error;
  ASSERT_TRUE(parse({"--size", "1080x2340", "--seed", "7", "--frames", "30", "--screenshot", "a.png", "--tap", "1", "2",
                     "--press", "430.5", "1732", "--pairs", "2", "--tap-gap", "3"},
                    o, error))
      << error;
  EXPECT_EQ(o.width, 1080);
  EXPECT_EQ(o.height, 2340);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.tap_gap, 3);
  // --pairs 2 becomes two separate Pair actions, so one tap, one press and two pairs make four.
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
  // Some rows are well formed but out of range, such as a 10x10 window, a tap gap of 0 or a
  // negative cell; others lack a value or hold text where a number belongs.
  const std::vector<std::vector<const char*>> bad = {
      {"--size", "1080"},
      {"--size", "10x10"},
      {"--size", "1080x"},
      {"--frames", "-1"},
      {"--screenshot", "a.png"},  // a screenshot needs a scripted run
      {"--frames", "5", "--tap", "1"},
      {"--frames", "5", "--tap", "a", "b"},
      {"--frames", "5", "--tap", "-1", "0"},
      {"--seed", "-3"},
      {"--seed", ""},
      {"--tap-gap", "0"},
      {"--frames", "5", "--press", "x", "1"},
      {"--bogus"},
      {"--data"},
  };
  for (const auto& args : bad) {
    // Fresh options and error for each row, so a message left by an earlier row cannot satisfy the
    // check that this one explains itself.
    desktop::Options o;
    std::string error;
    std::string line;
    for (auto* a : args) line += std::string(a) + " ";
    EXPECT_FALSE(parse(args, o, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

// Sets a variable for one scope, or removes it when value is null, and puts the former state back
// at the end. The name is kept as a bare pointer, so it must outlive the object, as a string
// literal does.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied before the change below, since setenv may invalidate the pointer getenv gave. Leaving
    // old_ empty records that the variable was not set, which differs from set to an empty string.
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
    // With both variables removed the folders fall back to the usual places under HOME.
    EnvVar data("XDG_DATA_HOME", nullptr), config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(desktop::default_data_dir(), "/home/p/.local/share/pairfall");
    desktop::Options o;
    EXPECT_EQ(desktop::key_dir_for(o, desktop::default_data_dir()), "/home/p/.config/pairfall/keys");
  }
  {
    // The trailing slash on the data folder must not turn into a double slash in the result.
    EnvVar data("XDG_DATA_HOME", "/x/data/"), config("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(desktop::default_data_dir(), "/x/data/pairfall");
    desktop::Options o;
    EXPECT_EQ(desktop::key_dir_for(o, desktop::default_data_dir()), "/x/config/pairfall/keys");
    // An explicit data folder keeps its keys beside it, never in the user's configuration.
    o.data_dir = "/tmp/run/";
    // The slash at the end of "/tmp/run/" goes before ".keys" is added; otherwise the keys would
    // land inside the data folder.
    EXPECT_EQ(desktop::key_dir_for(o, o.data_dir), "/tmp/run.keys");
  }
}

// An installed binary finds the content beside it without any path of the build; a build's binary prefers
// its own content; --content always wins.
TEST(DesktopFolders, ContentIsFoundRelativeToTheBinary) {
  test::TempDir root;
  const auto make_content = [&](const std::string& rel) {
    std::filesystem::create_directories(root.file(rel));
    std::ofstream(root.file(rel + "/ui.txt")) << "ui.png\n";
  };
  const std::string bin = root.file("usr/bin");
  std::filesystem::create_directories(bin);
  // Nothing anywhere: the first place looked is named, so the error says where content was expected.
  EXPECT_EQ(desktop::find_content_dir("", bin, "../../content"), bin + "/../../content");
  EXPECT_EQ(desktop::find_content_dir("", bin, ""), bin + "/content");

  make_content("usr/share/pairfall");
  EXPECT_EQ(desktop::find_content_dir("", bin, "../../content"), bin + "/../share/pairfall");
  EXPECT_EQ(desktop::find_content_dir("", bin, ""), bin + "/../share/pairfall");
  // A folder without ui.txt is not content.
  std::filesystem::create_directories(root.file("content"));
  EXPECT_EQ(desktop::find_content_dir("", bin, "../../content"), bin + "/../share/pairfall");

  make_content("content");
  EXPECT_EQ(desktop::find_content_dir("", bin, "../../content"), bin + "/../../content");
  make_content("usr/bin/content");
  EXPECT_EQ(desktop::find_content_dir("", bin, ""), bin + "/content");
  EXPECT_EQ(desktop::find_content_dir("/given", bin, "../../content"), "/given");
  // Without the binary's own path only --content or the working folder is left.
  EXPECT_EQ(desktop::find_content_dir("", "", "../../content"), "content");
}

// The typed calls the scripted runs and the driver use to find and tap cells.
void play_until_taps_are_taken(test::Game& game) {
  game.play();
  // Gives the deal up to 600 frames to finish, so a board that never opens fails the test instead
  // of hanging it.
  for (int i = 0; i < 600 && !game.app().accepts_taps(); ++i) game.frame();
  // A failed assertion leaves only this helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(game.app().accepts_taps());
}

TEST(TypedCalls, NothingIsOnTheBoardBeforeADeal) {
  test::Game game;
  game.launch();
  pairfall::GameApp& app = game.app();
  EXPECT_FALSE(app.accepts_taps());
  EXPECT_EQ(app.tap_cell(0, 0), pairfall::TapResult::NoBoard);
  EXPECT_FALSE(app.cell_pixel(0, 0));
  EXPECT_FALSE(app.hint_pair());
  EXPECT_EQ(app.board_size().w, 0);
  const pairfall::GameState s = app.state();
  // in_game is already true before any deal, so it does not tell whether there is a board; the
  // size and accepts_taps do.
  EXPECT_TRUE(s.in_game);
  EXPECT_EQ(s.board.w, 0);
  EXPECT_TRUE(s.cells.empty());
  EXPECT_FALSE(s.accepts_taps);
}

TEST(TypedCalls, CellsOutsideTheBoardAreRefused) {
  test::Game game;
  ASSERT_NO_FATAL_FAILURE(play_until_taps_are_taken(game));
  pairfall::GameApp& app = game.app();
  const pairfall::BoardSize b = app.board_size();
  ASSERT_EQ(b.w, game.g()._W);
  ASSERT_EQ(b.h, game.g()._H);
  // Cells count from 0, so the width and height themselves are the first values outside. Each row
  // breaks just one coordinate, to test every edge on its own.
  for (auto [c, r] : {std::pair{b.w, 0}, std::pair{0, b.h}, std::pair{-1, 0}, std::pair{0, -1}}) {
    SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
    EXPECT_EQ(app.tap_cell(c, r), pairfall::TapResult::OutsideBoard);
    EXPECT_FALSE(app.cell_pixel(c, r));
  }
  // None of the refused taps may leave a tile picked.
  EXPECT_EQ(GCtr::blockA, nullptr);
}

// A press at the pixel cell_pixel gives must land on that cell, as tap_cell does; the state names it.
TEST(TypedCalls, PixelsAndTapsReachTheirCells) {
  test::Game game;
  ASSERT_NO_FATAL_FAILURE(play_until_taps_are_taken(game));
  pairfall::GameApp& app = game.app();
  const int W = game.g()._W, H = game.g()._H;
  EXPECT_EQ(app.state().cells.size(), static_cast<std::size_t>(W * H));
  // Opposite corners and one cell off the diagonal, so swapped or flipped axes would reach a
  // different tile.
  for (auto [c, r] : {std::pair{0, 0}, std::pair{W - 1, H - 1}, std::pair{1, H - 2}}) {
    SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
    const auto at = app.cell_pixel(c, r);
    ASSERT_TRUE(at);
    app.press(at->x, at->y);
    EXPECT_EQ(GCtr::blockA, game.tile(c, r));
    EXPECT_EQ(app.state().picked_a, (pairfall::Cell{c, r}));
    // Clears the pick left by the press; otherwise the check after tap_cell could pass on the old
    // selection.
    GCtr::ResetSelect();
    EXPECT_EQ(app.tap_cell(c, r), pairfall::TapResult::Pressed);
    EXPECT_EQ(GCtr::blockA, game.tile(c, r));
    GCtr::ResetSelect();
  }
}

TEST(TypedCalls, TheHintPairIsRemovedWhenTapped) {
  test::Game game;
  ASSERT_NO_FATAL_FAILURE(play_until_taps_are_taken(game));
  // A board with exactly one joinable pair, far from the first cells the search tries.
  const int W = game.g()._W, H = game.g()._H;
  ASSERT_GE(W * H, 4);
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(H), std::vector<int>(static_cast<std::size_t>(W)));
  int next = 1;
  for (auto& row : rows)
    for (int& t : row) t = next++;
  // Every cell has its own number until the last one copies its left neighbour. On a board 4 wide
  // and 3 high the bottom row becomes 9, 10, 11, 11.
  rows[static_cast<std::size_t>(H - 1)][static_cast<std::size_t>(W - 1)] =
      rows[static_cast<std::size_t>(H - 1)][static_cast<std::size_t>(W - 2)];
  game.set_board(rows);
  const auto pair = game.app().hint_pair();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->a, (pairfall::Cell{W - 2, H - 1}));
  EXPECT_EQ(pair->b, (pairfall::Cell{W - 1, H - 1}));
  for (pairfall::Cell k : {pair->a, pair->b}) {
    ASSERT_EQ(game.app().tap_cell(k.c, k.r), pairfall::TapResult::Pressed);
    // A frame runs after each tap, so the game handles the first pick before the second arrives.
    game.frame();
  }
  // Lets the removal play out before the two cells are checked.
  game.advance(1);
  EXPECT_FALSE(game.sqr(W - 2, H - 1).shown());
  EXPECT_FALSE(game.sqr(W - 1, H - 1).shown());
  // Nothing else joins: every picture left is alone.
  EXPECT_FALSE(game.app().hint_pair());
}

// Each of these stops the board taking taps; the rest of the state is unchanged.
TEST(TypedCalls, TapsAreRefusedWhileTheBoardIsLockedCoveredOrHidden) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*apply)(test::Game&);
  };
  const Case cases[] = {
      {"locked", [](test::Game&) { GCtr::lockClickBlock = true; }},
      {"a popup",
       [](test::Game& g) {
         PCtr::_PSettings(true);
         // Gives the popup frames in which to open before the check.
         g.frames(30);
       }},
      {"the iris", [](test::Game& g) { g.g().MaskTransition->set_active(true); }},
      {"the board hidden", [](test::Game& g) { g.g().boxBlock->set_active(false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::Game game;
    // GCtr's lock is static, not part of the Game object. Requiring that taps are accepted first
    // shows that the refusal below comes from this row's own change and not from the row before.
    ASSERT_NO_FATAL_FAILURE(play_until_taps_are_taken(game));
    k.apply(game);
    // The direct call and the state snapshot must agree, since a driver may rely on either.
    EXPECT_FALSE(game.app().accepts_taps());
    EXPECT_FALSE(game.app().state().accepts_taps);
  }
}

}  // namespace
