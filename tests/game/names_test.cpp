// Names in any script: the sign-in dialog caps them in characters and deletes whole characters, and a name
// the backend refuses goes back to the one it had, with a notice.
#include <algorithm>

#include "harness.h"
#include "services/playfab_ctr.h"
#include "ui/phome.h"
#include "ui/stand_ins.h"

namespace {

using pairfall::PressResult;

test::Game game(bool online) {
  test::AppOptions o;
  o.online = online;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00"});
  return test::Game(o);
}

void press(test::Game& t, const char* name) { ASSERT_EQ(t.app().press_button(name), PressResult::Pressed) << name; }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The game's own sign-in dialog, open.
pairfall::SignInDialog& open_dialog(test::Game& t) {
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.platform().social = nullptr; };
  t.launch();
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  pairfall::SignInDialog* d = t.app().sign_in();
  EXPECT_TRUE(d && d->open());
  return *d;
}

std::string shown_name(const pairfall::SignInDialog& d) {
  const auto f = d.fields();
  return f.size() == 3 && f[0].kind == pairfall::SignInDialog::Kind::name ? f[0].value : "(no fields)";
}

struct CapCase {
  const char* what;
  std::string typed;         // typed in one go, then "x" once more
  std::string kept;          // the field after the typing
  std::string after_delete;  // after one backspace
};

TEST(Names, TheNameFieldCountsCharactersAndDeletesWholeOnes) {
  const std::string a24 = std::string(24, 'a');
  const std::vector<CapCase> cases = {
      {"ASCII", std::string(30, 'a'), std::string(25, 'a'), std::string(24, 'a')},
      {"2-byte", repeat("\xc3\xa9", 30), repeat("\xc3\xa9", 25), repeat("\xc3\xa9", 24)},
      {"3-byte", repeat("\xe5\x90\x8d", 30), repeat("\xe5\x90\x8d", 25), repeat("\xe5\x90\x8d", 24)},
      {"4-byte", repeat("\xf0\x9f\x98\x80", 30), repeat("\xf0\x9f\x98\x80", 25), repeat("\xf0\x9f\x98\x80", 24)},
      {"25th 2-byte", a24 + "\xc3\xb1" + "b", a24 + "\xc3\xb1", a24},
      {"25th 4-byte", a24 + "\xf0\x9f\x90\xb8", a24 + "\xf0\x9f\x90\xb8", a24},
      {"mixed scripts", "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m", "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6mx",
       "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m"},
      // Malformed bytes and control characters (C0, DEL, C1) never enter the field.
      {"malformed", "a\xff\xc3(b\xe5\x90", "a(bx", "a(b"},
      {"controls", "a\x01\x7f\xc2\x85\tb", "abx", "ab"},
  };
  auto t = game(true);
  pairfall::SignInDialog& d = open_dialog(t);
  for (const CapCase& c : cases) {
    d.set_field(0, "");
    EXPECT_TRUE(t.app().text_input(c.typed));
    t.app().text_input("x");  // past the cap: nothing
    EXPECT_EQ(shown_name(d), c.kept) << c.what;
    EXPECT_TRUE(t.app().key("backspace"));
    EXPECT_EQ(shown_name(d), c.after_delete) << c.what;
  }
  // A whole text from an editor, and the driver's fill, keep to the same cap.
  EXPECT_TRUE(d.set_field(0, repeat("\xe5\x90\x8d", 26)));
  EXPECT_EQ(shown_name(d), repeat("\xe5\x90\x8d", 25));
  d.fill(a24 + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "ann@example.org", "a good pass");
  EXPECT_EQ(shown_name(d), a24 + "\xf0\x9f\x98\x80");
  EXPECT_FALSE(d.set_field(3, "x"));
  // The name is signed in as typed.
  d.fill("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m", "zoe@example.org", "a good pass");
  d.submit();
  t.frames(10);
  EXPECT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_NAME, "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m");
}

TEST(Names, TheFieldsAreWhereTheyAreDrawnAndFollowTheFocus) {
  auto t = game(true);
  pairfall::SignInDialog& d = open_dialog(t);
  auto f = d.fields();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_TRUE(f[0].focused);
  EXPECT_FALSE(f[1].focused);
  // The name above the e-mail, inside the screen; a press in a box's middle is a press on its pill.
  EXPECT_GT(f[0].w, 100);
  EXPECT_GT(f[0].h, 20);
  EXPECT_LT(f[0].y + f[0].h, f[1].y);
  EXPECT_GE(f[0].x, 0);
  EXPECT_LE(f[0].x + f[0].w, 1080);
  t.app().press(f[1].x + f[1].w / 2, f[1].y + f[1].h / 2);
  t.frame();
  EXPECT_TRUE(d.fields()[1].focused);
  t.app().press(f[0].x + 10, f[0].y + f[0].h / 2);
  t.frame();
  EXPECT_TRUE(d.fields()[0].focused);
  EXPECT_TRUE(d.focus(1));
  f = d.fields();
  EXPECT_TRUE(f[1].focused);
  // Typing goes to the focused field only.
  t.app().text_input("ann@example.org");
  EXPECT_EQ(d.fields()[1].value, "ann@example.org");
  EXPECT_EQ(d.fields()[0].value, "");
  d.cancel();
  EXPECT_TRUE(d.fields().empty());
  EXPECT_FALSE(d.set_field(0, "x"));
}

// The backend refuses a name (400): the player keeps the name the board has, and is told.
TEST(Names, ARefusedNameGoesBackToTheOldOneWithANotice) {
  auto t = game(true);
  t.launch();
  const std::string old = DT::USER_NAME;
  ASSERT_FALSE(old.empty());
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  const std::string too_long = repeat("\xc3\xa9", 26);  // 26 characters, 52 bytes
  ASSERT_TRUE(t.platform().login().finish(true, too_long, "ann@example.org"));
  t.frames(10);
  EXPECT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_NAME, old);
  EXPECT_EQ(PHome::ins->boxInfor2->child(1)->get<eng::Text>()->text, old);
  const auto& h = GCtr::ins->happened;
  EXPECT_NE(std::find(h.begin(), h.end(), "notice 10 " + GCtr::strNoti[GCtr::kNoticeNameRefused]), h.end());
  EXPECT_TRUE(t.logged("display name refused: 400"));
  // The old name is the one saved: the next run shows it too.
  t.launch();
  EXPECT_EQ(DT::USER_NAME, old);
}

// 25 characters of any script are a name the backend takes: it stays, with no notice.
TEST(Names, ANameOfTwentyFiveCharactersInAnyScriptIsKept) {
  auto t = game(true);
  t.launch();
  press(t, "home.tab.1");
  press(t, "login");
  t.frames(3);
  const std::string name = repeat("\xc3\xa9", 24) + "\xf0\x9f\x90\xb8";
  ASSERT_TRUE(t.platform().login().finish(true, name, "ann@example.org"));
  t.frames(10);
  EXPECT_EQ(DT::USER_NAME, name);
  const auto& h = GCtr::ins->happened;
  EXPECT_EQ(std::find(h.begin(), h.end(), "notice 10 " + GCtr::strNoti[GCtr::kNoticeNameRefused]), h.end());
  ASSERT_FALSE(playFabCtr::last_board.empty());
  const auto own = std::find_if(playFabCtr::last_board.begin(), playFabCtr::last_board.end(),
                                [&](const eng::LeaderboardEntry& e) { return e.display_name == name; });
  EXPECT_NE(own, playFabCtr::last_board.end());
}

}  // namespace
