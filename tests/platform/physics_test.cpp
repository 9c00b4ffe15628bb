// The collider grid: queries find what a search of every collider in scene order finds, before and after
// the colliders and the objects above them move, grow, change parents, go inactive or are destroyed.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

// The first active collider at the point in scene order, found the slow way.
eng::Object* every_collider_at(eng::Engine& e, eng::Vec2 p) {
  eng::Object* found = nullptr;
  e.visit([&](eng::Object& o) {
    // visit() goes on through the whole scene, so once something is found the remaining objects
    // are passed over. That keeps the first in scene order.
    if (found || !o.active_in_hierarchy()) return;
    for (auto& c : o.components())
      if (auto* b = dynamic_cast<eng::BoxCollider2D*>(c.get()); b && b->enabled() && b->contains(p)) {
        found = &o;
        return;
      }
  });
  return found;
}

struct Grid : ::testing::Test {
  eng::Platform platform;
  eng::Engine e{platform};
  // A fixed seed gives the same run of random numbers each time, so a failure can be repeated.
  std::mt19937 rng{5};
  std::vector<eng::Object*> objects;  // every object made, by creation; null once destroyed

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  eng::Object& any() {
    // Draws again when it hits a destroyed object. This ends because the board at index 0 is never
    // destroyed.
    for (;;)
      if (eng::Object* o = objects[rng() % objects.size()]) return *o;
  }
  // A board of overlapping colliders under moved and scaled parents, a few without colliders between.
  void build() {
    eng::Object& board = e.create("board");
    board.local_position = {1, -2, 0};
    board.local_scale = {1.5f, 0.8f, 1};
    objects.push_back(&board);
    for (int i = 0; i < 60; ++i) {
      // One object in three hangs directly from the board and the others from any object made so
      // far, which gives chains of parents whose moves and scales add up.
      eng::Object& parent = i % 3 == 0 ? board : any();
      eng::Object& o = parent.add_child("o" + std::to_string(i));
      o.local_position = {uniform(-8, 8), uniform(-8, 8), 0};
      if (i % 4 == 0) o.local_scale = {uniform(0.5f, 2), uniform(0.5f, 2), 1};
      // Leaves 12 of the 60 objects without a collider, some of them as parents of objects that
      // have one.
      if (i % 5 != 0) {
        auto& c = o.add<eng::BoxCollider2D>();
        c.size = {uniform(0.5f, 3), uniform(0.5f, 3)};
        if (i % 7 == 0) c.offset = {uniform(-1, 1), uniform(-1, 1)};
      }
      objects.push_back(&o);
    }
  }
  // Every query agrees with the slow search, over the board and around it.
  void agree(const std::string& after) {
    // The points reach well past the ±8 of the local positions, so misses are compared as well as
    // hits.
    for (int i = 0; i < 400; ++i) {
      const eng::Vec2 p{uniform(-20, 20), uniform(-20, 20)};
      ASSERT_EQ(eng::physics_point(e, p, ""), every_collider_at(e, p)) << after << " at " << p.x << ", " << p.y;
    }
  }
};

TEST_F(Grid, FindsWhatASearchOfEveryColliderFindsAsTheSceneChanges) {
  build();
  agree("building");
  struct Change {
    const char* name;
    std::function<void(Grid&)> apply;
  };
  const std::vector<Change> changes = {
      {"a collider's object moves",
       [](Grid& g) {
         // Written straight to the field, with no call that could tell the grid about it. The next
         // query has to notice the move by itself.
         g.any().local_position = {g.uniform(-9, 9), g.uniform(-9, 9), 0};
       }},
      {"set_position",
       [](Grid& g) {
         g.any().set_position({g.uniform(-9, 9), g.uniform(-9, 9), 0});
       }},
      {"the board moves and shrinks",
       [](Grid& g) {
         // Nothing below the board is touched, yet each collider under it now lies elsewhere in
         // the world.
         g.objects[0]->local_position = {-3, 1, 0};
         g.objects[0]->local_scale = {0.7f, 1.2f, 1};
       }},
      {"a collider grows",
       [](Grid& g) {
         for (;;)
           if (auto* c = g.any().get<eng::BoxCollider2D>()) {
             c->size = {6, 0.5f};
             c->offset = {2, 0};
             return;
           }
       }},
      {"a subtree changes parent",
       [](Grid& g) {
         eng::Object& o = g.any();
         eng::Object& to = g.any();
         // Walks from the new parent up to the root. Meeting o on the way, or at once when both
         // picks are the same object, means the move would make a loop.
         for (const eng::Object* a = &to; a; a = a->parent())
           if (a == &o) return;  // not under itself
         o.set_parent(&to, g.rng() % 2 == 0);
       }},
      {"the order changes", [](Grid& g) { g.any().set_as_last_sibling(); }},
      {"objects go inactive and colliders off",
       [](Grid& g) {
         // Neither is switched back on, so later changes and rounds work with what is left active.
         g.any().set_active(false);
         if (auto* c = g.any().get<eng::BoxCollider2D>()) c->set_enabled(false);
       }},
      {"a subtree is destroyed",
       [](Grid& g) {
         eng::Object& o = g.any();
         // The board stays, since any() relies on at least one living object.
         if (&o == g.objects[0]) return;
         // The subtree is listed while it still exists. After the frame these pointers are only
         // compared with those in objects, not followed.
         std::vector<eng::Object*> gone;
         eng::visit_tree(o, [&](eng::Object& x) { gone.push_back(&x); });
         g.e.destroy(o);
         g.e.frame(1.0 / 60);
         for (auto*& x : g.objects)
           for (auto* d : gone)
             if (x == d) x = nullptr;
       }},
      {"a collider is added",
       [](Grid& g) {
         // The new object is not put into objects, so any() cannot pick it, but both searches
         // still meet it in the scene.
         g.any().add_child("late").add<eng::BoxCollider2D>().size = {4, 4};
       }},
  };
  for (int round = 0; round < 3; ++round)
    for (const Change& c : changes) {
      // Changes pile up on the same scene, and the searches are compared after each one, so a
      // failure names the change that came just before it.
      c.apply(*this);
      agree(c.name);
    }
}

TEST_F(Grid, BoxQueriesAndTagsAgreeWithTheSlowSearch) {
  build();
  objects[3]->tag = "a";
  objects[9]->tag = "a";
  for (int i = 0; i < 200; ++i) {
    // The width can be negative and the height close to zero, so the grid must agree with
    // overlaps() on such boxes too.
    const eng::Vec2 c{uniform(-15, 15), uniform(-15, 15)}, s{uniform(-4, 6), uniform(0, 6)};
    eng::Object* slow = nullptr;
    e.visit([&](eng::Object& o) {
      if (slow || !o.active_in_hierarchy() || o.tag != "a") return;
      // Looking at one collider per object is enough here, because build() gives an object at most
      // one.
      if (auto* b = o.get<eng::BoxCollider2D>(); b && b->enabled() && b->overlaps(c, s)) slow = &o;
    });
    ASSERT_EQ(eng::physics_box(e, c, s, "a"), slow) << c.x << ", " << c.y;
  }
  // Points no finite grid holds.
  for (float v : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e30f})
    EXPECT_EQ(eng::physics_point(e, {v, 0}, ""), every_collider_at(e, {v, 0}));
}

TEST_F(Grid, AColliderPlacedByTheInterfaceFollowsItsLayout) {
  eng::install_ui(e);
  e.create("cam").add<eng::Camera>().orthographic_size = 10;
  eng::Object& canvas = e.create("canvas");
  canvas.add<eng::Canvas>();
  canvas.add<eng::CanvasScaler>();
  eng::Object& button = canvas.add_child("button");
  auto& rt = button.add<eng::RectTransform>();
  rt.size_delta = {100, 100};
  button.add<eng::BoxCollider2D>().size = {2, 2};
  // The button starts in the middle of the screen, at 540 across. Moving its anchor by 540 puts it
  // at 1080, where the second query looks.
  const eng::Vec2 centre = eng::screen_to_world(e, 540, 960);
  EXPECT_EQ(eng::physics_point(e, centre, ""), &button);
  rt.anchored_position = {540, 0};  // no field the grid watches: the layout moves it
  const eng::Vec2 right = eng::screen_to_world(e, 1080, 960);
  EXPECT_EQ(eng::physics_point(e, right, ""), &button);
  // The old place must be empty as well: a grid that only added the new position would still find
  // the button here.
  EXPECT_EQ(eng::physics_point(e, centre, ""), nullptr);
}

}  // namespace
