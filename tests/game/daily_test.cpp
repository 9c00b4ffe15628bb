// The daily puzzle from the home screen: the day's board is the deal core gives every player, its clear
// replays on that deal, and it leaves the campaign (level, gift box, the level's saved board) as it was; a
// clear made offline waits and goes with the next login that answers.
#include "harness.h"
#include "platform/device.h"
#include "services/playfab_ctr.h"
#include "ui/pctr.h"
#include "ui/phome.h"

namespace {

using pairfall::PressResult;

// 2027-01-11 12:00 UTC: a day whose board the game reshuffles twice on the way to a clear by the hint.
constexpr std::time_t kNoon = 20829LL * 86400 + 43200;

void fix_clock(test::Game& t) {
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.device().now = [] { return kNoon; }; };
}

daily::Day today() {
  daily::Day day;
  EXPECT_TRUE(GCtr::daily_day("2027-01-11", day));
  return day;
}

// Clears the board on screen by the hint's pairs, tapped as a player taps them.
void clear_board(test::Game& t) {
  for (int step = 0; step < 20000 && GCtr::phase != GCtr::Phase::Won; ++step) {
    if (GCtr::lockClickBlock || (GCtr::phase != GCtr::Phase::Ready && GCtr::phase != GCtr::Phase::Playing)) {
      t.frame();
      continue;
    }
    const board::Pair p = board::first_pair(GCtr::model);
    ASSERT_GE(p.b, 0) << "no move on the day's board";
    const board::Cell a = GCtr::model.cell(p.a), b = GCtr::model.cell(p.b);
    t.tap(a.c, a.r);
    t.tap(b.c, b.r);
    t.frames(2);
  }
  ASSERT_EQ(GCtr::phase, GCtr::Phase::Won);
}

std::string text_of(eng::Object* root, const char* path) {
  eng::Object* o = root ? root->find(path) : nullptr;
  auto* t = o ? o->get<eng::Text>() : nullptr;
  return t ? t->text : "<none>";
}

TEST(Daily, TheHomeButtonPlaysTheDaysBoardAndItsClearKeepsTheCampaign) {
  test::Game t;
  fix_clock(t);
  // A level in progress first: its saved board must outlast the daily.
  t.play();
  t.frames(10);
  const board::Pair first = board::first_pair(GCtr::model);
  t.tap(GCtr::model.cell(first.a).c, GCtr::model.cell(first.a).r);
  t.tap(GCtr::model.cell(first.b).c, GCtr::model.cell(first.b).r);
  t.advance(1);
  ASSERT_FALSE(DT::SAVEALL);
  const auto level = DT::LEVEL, gift = DT::GIFT_VALUE;
  const auto gold = DT::GOLD;
  const std::vector<std::int32_t> saved = *DT::TP_BLOCK;
  const std::vector<bool> shown = *DT::SQR_SHOW;

  t.launch();
  ASSERT_EQ(t.app().press_button("home.daily"), PressResult::Pressed);
  t.frames(20);
  ASSERT_TRUE(GCtr::daily_playing);
  const daily::Day day = today();
  daily::Generator draws(daily::play_seed(day));
  EXPECT_TRUE(GCtr::model == daily::start(day, draws).board) << "the game opens the deal every player gets";
  EXPECT_EQ(t.g()._W, day.row.W);
  EXPECT_EQ(t.g().txLevel->text, "01-11");
  ASSERT_GT(day.row.gold, 0) << "the day's board has gold pairs, which pay nothing here";
  EXPECT_EQ(GCtr::item_badge(0), GCtr::ItemBadge::Lock);
  EXPECT_EQ(GCtr::item_badge(2), GCtr::ItemBadge::Lock);

  t.advance(3.5);  // time the clock counts
  clear_board(t);
  t.advance(2);
  ASSERT_TRUE(PCtr::popCompleted && PCtr::popCompleted->active_self());
  EXPECT_EQ(text_of(PCtr::popCompleted, "panel/title"), "DAILY CLEAR!");
  EXPECT_EQ(text_of(PCtr::popCompleted, "panel/levelLabel"), "TIME");
  EXPECT_EQ(text_of(PCtr::popCompleted, "panel/txLevel"), PCompleted::time_text(DT::DAILY_BEST_MS));

  // The campaign is where it was.
  EXPECT_EQ(DT::LEVEL, level);
  EXPECT_EQ(DT::GIFT_VALUE, gift);
  EXPECT_EQ(DT::GOLD, gold);
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_EQ(*DT::TP_BLOCK, saved);
  EXPECT_EQ(*DT::SQR_SHOW, shown);

  // The time and moves kept replay on the day's deal, and wait for a server (the device is offline).
  EXPECT_EQ(DT::DAILY_DATE, "2027-01-11");
  EXPECT_GT(DT::DAILY_BEST_MS, 3500);
  std::vector<daily::Move> moves;
  for (std::size_t i = 0; i + 1 < GCtr::daily_moves.size(); i += 2)
    moves.push_back({GCtr::daily_moves[i], GCtr::daily_moves[i + 1]});
  const daily::Verdict v = daily::replay(day, moves, DT::DAILY_BEST_MS / 1000.0);
  EXPECT_TRUE(v.accepted()) << daily::refusal_name(v.refusal) << " at move " << v.move;
  EXPECT_EQ(v.moves, day.row.W * day.row.H / 2);
  EXPECT_FALSE(DT::DAILY_PENDING.empty());

  ASSERT_EQ(t.app().press_button("completed.next"), PressResult::Pressed);
  t.advance(2);
  EXPECT_FALSE(GCtr::daily_playing);
  EXPECT_EQ(text_of(&PHome::ins->object(), "pages/tab_home/txDailyBest"),
            "today's best " + PCompleted::time_text(DT::DAILY_BEST_MS));

  // The level's own board resumes from home as it was left.
  ASSERT_EQ(t.app().press_button("home.play"), PressResult::Pressed);
  t.advance(1);
  EXPECT_EQ(DT::LEVEL, level);
  for (int i = 0; i < GCtr::model.size(); ++i) EXPECT_EQ(GCtr::model.shown(i), shown[static_cast<std::size_t>(i)]);

  // Online again: the next start's login sends the queued clear.
  t.options().online = true;
  t.launch();
  t.advance(1);
  EXPECT_TRUE(DT::DAILY_PENDING.empty());
  EXPECT_EQ(playFabCtr::daily_status, "sent");
  const auto& asked = t.platform().backend().requests;
  EXPECT_NE(std::find(asked.begin(), asked.end(), "daily_submit"), asked.end());
}

}  // namespace
