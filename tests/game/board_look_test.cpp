// The board screen's cues: the bomb badges, the coming slide, the frame of an empty board, the dimmed item
// buttons and the shuffle's flights. They must follow the game without changing it.
#include <algorithm>
#include <cmath>
#include <set>

#include "harness.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "ui/board_look.h"

namespace {

using pairfall::BombBadge;
using pairfall::ShuffleLook;
using pairfall::SlideIndicator;
using test::E;

test::Game game() {
  test::AppOptions o;
  o.levels = test::level_table({"x,4,4,0-1,0,0,0,9,0,9:00", "y,4,4,0-1,0,0,0,9,0,9:00"});
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,5,5,5";
  return test::Game(o);
}

// Starts level index 1 (no automatic first-level hint) on the given board.
void start(test::Game& t, const std::vector<std::vector<int>>& rows, std::vector<test::Game::Bomb> bombs = {},
           std::vector<std::int32_t> dirs = {0}, std::vector<std::int32_t> turns = {1}) {
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore(rows, bombs, dirs, turns));
  t.frames(7);  // past the level-start check
}

// Taps two tiles and lets the removal, the slide and the landing run.
void remove_pair(test::Game& t, int ac, int ar, int bc, int br) {
  t.tap(ac, ar);
  t.tap(bc, br);
  t.frames(30);
}

// Removes the first pair the hint search finds.
void remove_any_pair(test::Game& t) {
  const board::Pair p = board::first_pair(GCtr::model);
  ASSERT_GE(p.b, 0);
  const board::Cell a = GCtr::model.cell(p.a), b = GCtr::model.cell(p.b);
  remove_pair(t, a.c, a.r, b.c, b.r);
}

SlideIndicator& indicator(test::Game& t) {
  return *t.app().engine().find("UI_GAME/uiScreen/panelTop/slideCue")->get<SlideIndicator>();
}
ShuffleLook& shuffle_look(test::Game& t) { return *t.app().engine().find("ShuffleLook")->get<ShuffleLook>(); }
BombBadge& badge_of(test::Game& t, int bomb) {
  return *t.g().textBomb[static_cast<std::size_t>(bomb)]->object().parent()->get<BombBadge>();
}

const std::string& picture_of_cell(int i) { return GCtr::sqr(GCtr::tile_at(i))->spr->sprite; }
std::string model_picture(test::Game& t, int i) {
  return t.g().sprBlock1[static_cast<std::size_t>(GCtr::model.type(i))];
}

int active_children(const eng::Object& o) {
  int n = 0;
  for (std::size_t i = 0; i < o.child_count(); ++i) n += o.child(i)->active_self();
  return n;
}

float apart(eng::Vec3 a, eng::Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---- the coming slide ----

TEST(SlideIndicator, ShowsTheProgramsCurrentEntryAndNothingForNoSlideOrNoTiles) {
  auto t = game();
  t.launch();
  // Codes 0 and 9 slide nothing; one removal per entry, wrapping round.
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}}, {}, {3, 0, 2, 1, 4, 9}, {1, 1, 1, 1, 1, 1});
  const int expected[] = {3, 0, 2, 1, 4, 0, 3, 0};
  SlideIndicator& ind = indicator(t);
  for (int removal = 0; removal < 8; ++removal) {
    t.frame();
    const int code = expected[removal];
    EXPECT_EQ(ind.shown(), code) << "after " << removal << " removals";
    EXPECT_EQ(ind.chip->active_self(), code != 0) << "after " << removal << " removals";
    if (code != 0) {
      EXPECT_EQ(ind.arrow->sprite, pairfall::slide_sprite(code)) << "after " << removal;
    }
    remove_any_pair(t);
  }
  // The board is empty: the next entry (2) has nothing to slide.
  ASSERT_TRUE(GCtr::model.cleared());
  EXPECT_EQ(pairfall::coming_slide(t.g()), 2);
  t.frame();
  EXPECT_EQ(ind.shown(), 0);
  EXPECT_FALSE(ind.chip->active_self());

  // A level loading shows its own program's first entry.
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}}, {}, {4, 1}, {2, 2});
  EXPECT_EQ(ind.shown(), 4);
  EXPECT_EQ(ind.arrow->sprite, "ui/slide_down");
  // A program position past its entries (an edited save, say) shows nothing rather than reading past them.
  t.g().alignNArr = 7;
  t.frame();
  EXPECT_EQ(ind.shown(), 0);
}

// ---- bombs ----

TEST(BombBadge, ShowsTheLiveCounterAndTurnsUrgentAtThree) {
  auto t = game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 8, 7, 8}}, {{0, 3, 5}});
  BombBadge& b = badge_of(t, 0);
  const int bomb_cell = GCtr::model.index(0, 3);
  auto check = [&](int counter, const char* when) {
    t.frame();
    EXPECT_EQ(GCtr::model.bomb(bomb_cell), counter) << when;
    EXPECT_EQ(b.counter(), counter) << when;
    EXPECT_EQ(b.count->text, std::to_string(counter)) << when;
    const bool urgent = counter <= BombBadge::kUrgentAt;
    EXPECT_EQ(b.urgent(), urgent) << when;
    EXPECT_EQ(b.tag->sprite, urgent ? BombBadge::kHotTag : BombBadge::kCalmTag) << when;
    EXPECT_EQ(b.frame->color.g < 0.3f, urgent) << when;  // red rather than orange
  };
  check(5, "dealt");
  remove_pair(t, 0, 0, 1, 0);
  check(4, "one removal");
  remove_pair(t, 2, 0, 3, 0);
  check(3, "two removals");
  remove_pair(t, 0, 1, 1, 1);
  check(2, "three removals");
}

TEST(BombBadge, FollowsItsTileThroughASlideAndIsUrgentOnARestoredBoard) {
  auto t = game();
  t.launch();
  // The bomb tile on top of a pair that goes; code 4 lets it fall to the bottom, under a new picture's place.
  start(t, {{5, 6, 8}, {1, 7, E}, {1, 6, E}, {E, 7, E}}, {{0, 0, 9}}, {4});
  BombBadge& b = badge_of(t, 0);
  remove_pair(t, 0, 1, 0, 2);
  ASSERT_EQ(GCtr::model.bomb(GCtr::model.index(0, 3)), 8);
  EXPECT_EQ(b.object().parent(), &t.sqr(0, 3).picture());
  EXPECT_EQ(b.counter(), 8);
  EXPECT_FALSE(b.urgent());

  // A board resumed with a bomb already at 2 never passes 3 in play: its badge is urgent all the same.
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}}, {{3, 1, 2}});
  t.frame();
  EXPECT_EQ(badge_of(t, 0).counter(), 2);
  EXPECT_TRUE(badge_of(t, 0).urgent());
  EXPECT_EQ(badge_of(t, 0).tag->sprite, BombBadge::kHotTag);
}

// ---- the frame of an empty board ----

TEST(FrameFade, TheFrameLeavesWithTheLastTileAndComesBackWithTheNextBoard) {
  auto t = game();
  t.launch();
  start(t, {{1, 1, E}, {E, E, E}});
  auto* frame = t.g().boxBlock->get<eng::SpriteRenderer>();
  t.frames(30);
  EXPECT_FLOAT_EQ(frame->color.a, 1.0f);
  remove_pair(t, 0, 0, 1, 0);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  EXPECT_FLOAT_EQ(frame->color.a, 0.0f);
  start(t, {{1, 1, 2}, {2, E, E}});
  t.frames(30);
  EXPECT_FLOAT_EQ(frame->color.a, 1.0f);
}

// ---- item buttons ----

TEST(ItemButtonsLook, DimmedWhileTheClockIsIdleOrInputLockedIconsLeftAlone) {
  auto t = game();
  t.launch();
  start(t, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}});
  auto& look = *t.g().panelBottom->get<pairfall::ItemButtonsLook>();
  eng::Object* buttons[] = {t.g().btHint, t.g().btMagic, t.g().btShuffle};
  std::vector<std::string> icons;
  for (eng::Object* bt : buttons) icons.push_back(bt->get<eng::RawImage>()->texture);
  auto colour_of = [&](int k) { return buttons[k]->get<eng::RawImage>()->color; };

  t.frames(20);
  ASSERT_FALSE(t.g().timeGo);
  EXPECT_FLOAT_EQ(look.dim(), 1.0f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(colour_of(k).a, 1.0f) << k;
    EXPECT_EQ(buttons[k]->get<eng::RawImage>()->texture, icons[static_cast<std::size_t>(k)]) << k;
  }
  // A press now does nothing, which is what the look says.
  const auto before = t.rows();
  GCtr::_btShuffle();
  EXPECT_EQ(t.rows(), before);

  // The first removal starts the clock; once the board has settled the buttons are live again.
  remove_pair(t, 0, 0, 1, 0);
  ASSERT_TRUE(t.g().timeGo);
  ASSERT_FALSE(GCtr::lockClickBlock);
  EXPECT_FLOAT_EQ(look.dim(), 0.0f);
  for (int k = 0; k < 3; ++k) {
    const eng::Color c = colour_of(k);
    EXPECT_TRUE(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) << k << ": back to the colour it was built with";
  }
  // A removal locks input until its board has settled, with the clock running.
  t.tap(2, 0);
  t.tap(3, 0);
  t.frames(9);  // of the 0.2 s it stays locked with no slide to show
  ASSERT_TRUE(GCtr::lockClickBlock);
  EXPECT_FLOAT_EQ(look.dim(), 1.0f);
  t.frames(30);
  EXPECT_FLOAT_EQ(look.dim(), 0.0f);
}

// ---- shuffles ----

// A board whose pictures are all different but for the pairs, with a bomb, and the clock started.
void start_shuffle_board(test::Game& t) {
  t.launch();
  start(t, {{1, 1, 2, 3}, {4, 5, 2, 3}, {6, 7, 4, 5}, {6, 7, 8, 8}}, {{1, 2, 30}});
  remove_pair(t, 0, 0, 1, 0);
  ASSERT_TRUE(t.g().timeGo);
  ASSERT_FALSE(GCtr::lockClickBlock);
}

TEST(ShuffleLook, EachMovedPictureFliesFromItsOldCellAndEveryTileEndsOnItsModelPicture) {
  auto t = game();
  start_shuffle_board(t);
  ShuffleLook& look = shuffle_look(t);
  const int n = GCtr::model.size();
  std::vector<std::string> before(static_cast<std::size_t>(n));
  std::vector<eng::Vec3> place(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    before[static_cast<std::size_t>(i)] = picture_of_cell(i);
    place[static_cast<std::size_t>(i)] = GCtr::tile_at(i)->position();
  }
  eng::Object* badge = t.g().textBomb[0]->object().parent();
  eng::Object* badge_pic = badge->parent();

  FBC::ShuffleBlock();
  ASSERT_FALSE(look.flights().empty());
  std::set<int> origins, destinations;
  for (const ShuffleLook::Flight& f : look.flights()) {
    EXPECT_NE(f.origin, f.to);
    EXPECT_TRUE(GCtr::model.shown(f.to));
    const std::string& carried = f.ghost->get<eng::SpriteRenderer>()->sprite;
    EXPECT_EQ(carried, before[static_cast<std::size_t>(f.origin)]) << "the picture its old cell showed";
    EXPECT_EQ(carried, picture_of_cell(f.to)) << "the picture the model now has there";
    EXPECT_LT(apart(f.ghost->position(), place[static_cast<std::size_t>(f.origin)]), 1e-4f);
    EXPECT_TRUE(look.covered(f.to));
    origins.insert(f.origin);
    destinations.insert(f.to);
  }
  EXPECT_EQ(origins.size(), look.flights().size());
  EXPECT_EQ(destinations.size(), look.flights().size());
  for (int i = 0; i < n; ++i) {
    const bool changed = picture_of_cell(i) != before[static_cast<std::size_t>(i)];
    if (changed) {
      EXPECT_TRUE(destinations.count(i)) << "cell " << i << " changed picture with nothing flying in";
    }
    if (!destinations.count(i)) {
      EXPECT_FALSE(look.covered(i)) << "cell " << i;
    }
  }

  t.frames(13);  // about half way
  for (const ShuffleLook::Flight& f : look.flights()) {
    const eng::Vec3 from = place[static_cast<std::size_t>(f.origin)], to = place[static_cast<std::size_t>(f.to)];
    EXPECT_GT(apart(f.ghost->position(), from), 0.2f * apart(from, to));
    EXPECT_GT(apart(f.ghost->position(), to), 0.2f * apart(from, to));
  }
  EXPECT_EQ(badge->parent(), badge_pic) << "the bomb stays on its cell";

  t.frames(20);
  EXPECT_TRUE(look.flights().empty());
  EXPECT_EQ(active_children(look.object()), 0);
  for (int i = 0; i < n; ++i)
    if (GCtr::model.shown(i)) {
      EXPECT_EQ(picture_of_cell(i), model_picture(t, i)) << "cell " << i;
      EXPECT_FALSE(look.covered(i));
    }
}

TEST(ShuffleLook, ShufflesInARowCarryEachPictureToWhereItEndsUp) {
  auto t = game();
  start_shuffle_board(t);
  ShuffleLook& look = shuffle_look(t);
  std::vector<std::string> before;
  for (int i = 0; i < GCtr::model.size(); ++i) before.push_back(picture_of_cell(i));
  auto each_ghost_carries_what_lands = [&](const char* when) {
    for (const ShuffleLook::Flight& f : look.flights()) {
      EXPECT_EQ(f.ghost->get<eng::SpriteRenderer>()->sprite, picture_of_cell(f.to)) << when;
      EXPECT_EQ(f.ghost->get<eng::SpriteRenderer>()->sprite, before[static_cast<std::size_t>(f.origin)]) << when;
      EXPECT_TRUE(look.covered(f.to)) << when;
    }
  };
  // The dead-board check may permute several times before it finds a move, all in one frame.
  GCtr::permute_shown();
  GCtr::permute_shown();
  each_ghost_carries_what_lands("two in one frame");
  t.frames(10);
  GCtr::permute_shown();  // while the first flights are in the air
  each_ghost_carries_what_lands("a third mid-flight");
  t.frames(40);
  EXPECT_EQ(active_children(look.object()), 0);
  for (int i = 0; i < GCtr::model.size(); ++i)
    if (GCtr::model.shown(i)) {
      EXPECT_EQ(picture_of_cell(i), model_picture(t, i)) << "cell " << i;
    }
}

TEST(ShuffleLook, ARemovalDuringTheFlightsEndsThem) {
  auto t = game();
  start_shuffle_board(t);
  ShuffleLook& look = shuffle_look(t);
  FBC::ShuffleBlock();
  ASSERT_FALSE(look.flights().empty());
  const board::Pair p = board::first_pair(GCtr::model);
  ASSERT_GE(p.b, 0);
  const board::Cell a = GCtr::model.cell(p.a), b = GCtr::model.cell(p.b);
  t.tap(a.c, a.r);
  t.tap(b.c, b.r);
  t.frames(8);  // the pair has gone (0.1 s) while the flights had 0.45 s to run
  ASSERT_FALSE(GCtr::model.shown(p.a));
  EXPECT_TRUE(look.flights().empty());
  EXPECT_EQ(active_children(look.object()), 0);
}

}  // namespace
