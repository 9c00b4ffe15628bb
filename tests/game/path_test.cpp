// The path finder: the listed cases, and the grid search against a literal transcription of the probe
// order and against a brute-force enumeration of every path of at most three segments.
#include <random>

#include "harness.h"
#include "platform/render.h"

namespace {

using test::E;

// Level 0: 8 x 10, no gravity, no bombs, no gold; level 1: 12 x 2, for runs longer than nine cells.
test::Game board_game() {
  test::AppOptions o;
  // Index 0 is 8 columns by 10 rows, index 1 is 12 columns by 2. The second has to be wider than
  // ten columns, because the segment limit is tested with two tiles ten cells apart in one row.
  o.levels = test::level_table({"big,8,10,0-1,0,0,0,9,0,9:00", "wide,12,2,0-1,0,0,0,1,0,9:00"});
  return test::Game(o);
}

// The search leaves its route in the line renderer as four points, so read them only after a
// search that returned true.
eng::Vec3 line_point(int i) {
  return GCtr::ins->LineTemp->get<eng::LineRenderer>()->points[static_cast<std::size_t>(i)];
}

// Only x and y are compared. The tolerance absorbs the rounding of positions that are built by
// adding multiples of the pitch.
void expect_near(eng::Vec3 a, eng::Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
}

// The search takes its two ends from the static blockA and blockB rather than from arguments. Both
// are cleared before returning so that no selection leaks into the next step of a test; the drawn
// points stay readable through line_point().
bool connect(test::Game& t, int ac, int ar, int bc, int br) {
  GCtr::blockA = t.tile(ac, ar);
  GCtr::blockB = t.tile(bc, br);
  const bool ok = GCtr::Checklineconnect();
  GCtr::blockA = GCtr::blockB = nullptr;
  return ok;
}

// Boards are indexed row first while tile(), sqr() and connect() take the column first, so b[4][3]
// is tile(3, 4). The eight-column cases fill with type 5 as a wall and then open just the cells a
// route may use.
std::vector<std::vector<int>> filled(int W, int H, int type) {
  return std::vector<std::vector<int>>(static_cast<std::size_t>(H),
                                       std::vector<int>(static_cast<std::size_t>(W), type));
}

TEST(PathFinder, NeighboursAndStraightRunsDrawTheDirectLine) {
  auto t = board_game();
  t.play();
  auto b = filled(8, 10, 5);
  b[4][3] = 1;
  b[4][4] = 1;  // neighbours
  b[2][0] = 2;
  b[2][6] = 2;  // same row, empty between
  for (int c = 1; c < 6; ++c) b[2][static_cast<std::size_t>(c)] = E;
  t.set_board(b);
  ASSERT_TRUE(connect(t, 3, 4, 4, 4));
  // A direct connection still fills four points, with each end doubled: A, A, B, B.
  expect_near(line_point(0), t.tile(3, 4)->position());
  expect_near(line_point(1), t.tile(3, 4)->position());
  expect_near(line_point(2), t.tile(4, 4)->position());
  expect_near(line_point(3), t.tile(4, 4)->position());
  // Running the pair both ways covers the rightward and the leftward first phase; the points must
  // follow the order of the ends, not the columns.
  for (auto [a, bb] : {std::pair{0, 6}, std::pair{6, 0}}) {
    ASSERT_TRUE(connect(t, a, 2, bb, 2));
    expect_near(line_point(1), t.tile(a, 2)->position());
    expect_near(line_point(2), t.tile(bb, 2)->position());
  }
}

TEST(PathFinder, DownPhaseComesBeforeUp) {
  auto t = board_game();
  t.play();
  auto b = filled(8, 10, 5);
  b[5][2] = 1;
  b[5][4] = 1;
  // The 3 between the pair blocks the straight run, which leaves two detours of equal length,
  // through row 6 and through row 4. Rows grow downward while y grows upward, so the route through
  // row 6 is the one the down phase finds.
  b[5][3] = 3;
  for (int c = 2; c <= 4; ++c) b[6][static_cast<std::size_t>(c)] = b[4][static_cast<std::size_t>(c)] = E;
  t.set_board(b);
  ASSERT_TRUE(connect(t, 2, 5, 4, 5));
  expect_near(line_point(0), t.tile(2, 5)->position());
  expect_near(line_point(1), t.tile(2, 6)->position());
  expect_near(line_point(2), t.tile(4, 6)->position());
  expect_near(line_point(3), t.tile(4, 5)->position());
}

TEST(PathFinder, DiagonalWithEmptyCornerTurnsOnce) {
  auto t = board_game();
  t.play();
  auto b = filled(8, 10, 5);
  b[3][3] = 1;
  b[4][4] = 1;
  b[3][4] = E;  // the corner right of A
  t.set_board(b);
  ASSERT_TRUE(connect(t, 3, 3, 4, 4));
  // The left neighbour of A is a wall, so the right phase finds the route: one cell right to (4,
  // 3), then down onto B. Two segments need a single corner, so B fills both remaining points.
  expect_near(line_point(1), t.tile(4, 3)->position());
  expect_near(line_point(2), t.tile(4, 4)->position());
  expect_near(line_point(3), t.tile(4, 4)->position());
}

TEST(PathFinder, TopRowJoinsThroughTheMarginAboveTheBoard) {
  auto t = board_game();
  t.play();
  auto b = filled(8, 10, 5);
  b[0][1] = 1;
  b[0][6] = 1;
  t.set_board(b);
  ASSERT_TRUE(connect(t, 1, 0, 6, 0));
  const eng::Vec3 a = t.tile(1, 0)->position();
  // The first corner lies one pitch above row 0, outside the board, where no tile can block the
  // run.
  expect_near(line_point(1), {a.x, a.y + GCtr::kPitch, 0});
  // The same pair one row lower has no margin above it.
  b = filled(8, 10, 5);
  b[1][1] = 1;
  b[1][6] = 1;
  t.set_board(b);
  EXPECT_FALSE(connect(t, 1, 1, 6, 1));
}

TEST(PathFinder, ASegmentEndsAfterNineCells) {
  auto t = board_game();
  // The level index has to be changed before the level starts, hence launch() and start_level()
  // here where the other cases call play().
  t.launch();
  DT::LEVEL = 1;
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  // Ten cells apart in the top row of a 12 x 2 board, the row below full: neither the straight run nor the
  // run through the margin above may be that long.
  auto b = filled(12, 2, 1);
  for (int c = 1; c < 10; ++c) b[0][static_cast<std::size_t>(c)] = E;
  // With ends in columns 0 and 10, a run of nine from either end stops one cell short of the
  // other. Column 11 and row 1 keep the filler type.
  b[0][0] = b[0][10] = 0;
  t.set_board(b);
  EXPECT_FALSE(connect(t, 0, 0, 10, 0));
  // Nine cells apart: one straight segment.
  b[0][10] = 1;
  // Column 10 goes back to filler and the partner moves to column 9, exactly at the limit.
  b[0][9] = 0;
  t.set_board(b);
  ASSERT_TRUE(connect(t, 0, 0, 9, 0));
  expect_near(line_point(1), t.tile(0, 0)->position());
  expect_near(line_point(2), t.tile(9, 0)->position());
}

TEST(PathFinder, CheckLIgnoresHiddenPartnersAndTakesTheFirstMet) {
  auto t = board_game();
  t.play();
  auto b = filled(8, 10, 5);
  b[4][4] = 2;
  b[4][5] = b[4][6] = E;
  b[4][7] = 2;  // reachable to the right
  b[3][4] = b[2][4] = E;
  b[1][4] = 2;  // reachable upward too; the right phase comes first
  t.set_board(b);
  ASSERT_TRUE(GCtr::checkL(t.tile(4, 4)->position().xy(), 2));
  // Left is a wall, so the right phase reaches (7, 4) before the upward phase could reach (4, 1).
  // The partner is returned through obBtemp, not through the result.
  EXPECT_EQ(GCtr::obBtemp, t.tile(7, 4));
  // Both partners hidden: nothing, a hidden tile of the type is just an empty cell.
  t.remove(7, 4);
  t.remove(4, 1);
  // obBtemp still holds the partner of the previous search. Clearing it shows that a failed search
  // leaves it untouched.
  GCtr::obBtemp = nullptr;
  EXPECT_FALSE(GCtr::checkL(t.tile(4, 4)->position().xy(), 2));
  EXPECT_EQ(GCtr::obBtemp, nullptr);
}

// ---- against the obvious versions ----

struct Reference {
  static constexpr float P = GCtr::kPitch;
  // The pair search as its steps read, on world offsets through the probes.
  static bool connect(std::vector<eng::Vec3>& line) {
    const eng::Vec3 A = GCtr::blockA->position(), B = GCtr::blockB->position();
    // All four neighbours give the same line, so the order of this first pass cannot be seen in
    // the result. It has to come before the phases, because a pair that touches must be joined
    // directly.
    const eng::Vec3 around[4] = {{-P, 0}, {0, P}, {P, 0}, {0, -P}};
    for (auto d : around)
      if (GCtr::cp(d.x, d.y) == 2) {
        line = {A, A, B, B};
        return true;
      }
    // The order of the phases is left, right, down, up, and the first hit returns. This decides
    // which route is drawn when several exist.
    const eng::Vec3 phases[4] = {{-P, 0}, {P, 0}, {0, -P}, {0, P}};
    for (int ph = 0; ph < 4; ++ph) {
      const eng::Vec3 d = phases[ph];
      const bool horizontal = ph < 2;
      for (int s = 1; s <= 9; ++s) {
        // c1, c2 and c3 are offsets from A, not positions; A is added only when a line is stored.
        // check_l() below works on positions instead.
        const eng::Vec3 c1 = d * static_cast<float>(s);
        const int code = GCtr::cp(c1.x, c1.y);
        if (code == 2) {
          line = {A, A, B, B};
          return true;
        }
        // A blocked cell ends this phase, since nothing behind it can be reached in a straight
        // line. Any code other than 0 and 2 lets the run continue.
        if (code == 0) break;
        // The second segment heads only toward B. The third runs parallel to the first and cannot
        // change the row (or column) again, so a second segment leading away from B could not
        // arrive. With equal rows, a horizontal start that turns off the row cannot come back, and
        // the vertical phases find the detour.
        const eng::Vec3 e = horizontal ? (A.y > B.y ? eng::Vec3{0, -P} : eng::Vec3{0, P})
                                       : (A.x > B.x ? eng::Vec3{-P, 0} : eng::Vec3{P, 0});
        for (int tt = 1; tt <= 9; ++tt) {
          const eng::Vec3 c2 = c1 + e * static_cast<float>(tt);
          const int code2 = GCtr::cp(c2.x, c2.y);
          if (code2 == 2) {
            line = {A, A + c1, B, B};
            return true;
          }
          if (code2 == 0) break;
          const eng::Vec3 scans[2] = {horizontal ? eng::Vec3{P, 0} : eng::Vec3{0, P},
                                      horizontal ? eng::Vec3{-P, 0} : eng::Vec3{0, -P}};
          // Both directions are tried, but their order does not show: the stored line depends on
          // c1 and B alone.
          for (auto f : scans)
            for (int u = 1; u <= 9; ++u) {
              const eng::Vec3 c3 = c2 + f * static_cast<float>(u);
              const int code3 = GCtr::cp(c3.x, c3.y);
              if (code3 == 0) break;
              if (code3 == 2) {
                const eng::Vec3 p1 = A + c1;
                // The second corner combines the first corner with B's own coordinate. From (2, 5)
                // to (4, 5) by way of row 6, p1 is (2, 6) and the second corner takes B's column
                // and p1's row: (4, 6).
                line = {A, p1, horizontal ? eng::Vec3{p1.x, B.y} : eng::Vec3{B.x, p1.y}, B};
                return true;
              }
            }
        }
      }
    }
    return false;
  }

  // Returns only whether a partner was met; which one is read from GCtr::obBtemp afterwards. There
  // is no known target to head for, so both second directions are searched, unlike in connect().
  static bool check_l(eng::Vec3 pos, int tp) {
    const eng::Vec3 L{-P, 0}, R{P, 0}, D{0, -P}, U{0, P};
    const eng::Vec3 phases[4] = {L, R, D, U};
    for (int ph = 0; ph < 4; ++ph) {
      const bool horizontal = ph < 2;
      for (int s = 1; s <= 9; ++s) {
        const eng::Vec3 c1 = pos + phases[ph] * static_cast<float>(s);
        const int code = GCtr::cp1(c1.x, c1.y, tp);
        if (code == 2) return true;
        if (code == 0) break;
        const eng::Vec3 seconds[2] = {horizontal ? D : L, horizontal ? U : R};
        for (int k = 0; k < 2; ++k) {
          for (int tt = 1; tt <= 9; ++tt) {
            const eng::Vec3 c2 = c1 + seconds[k] * static_cast<float>(tt);
            const int code2 = GCtr::cp1(c2.x, c2.y, tp);
            if (code2 == 2) return true;
            if (code2 == 0) break;
            // The table of scan orders, row by row.
            eng::Vec3 f1, f2;
            // Only left-then-down scans left first; the other horizontal starts scan right first
            // and the vertical ones scan up first. The order matters here because the first tile
            // met becomes the reported partner.
            if (ph == 0 && k == 0) f1 = L, f2 = R;
            else if (ph < 2) f1 = R, f2 = L;
            else f1 = U, f2 = D;
            for (auto f : {f1, f2})
              for (int u = 1; u <= 9; ++u) {
                const eng::Vec3 c3 = c2 + f * static_cast<float>(u);
                const int code3 = GCtr::cp1(c3.x, c3.y, tp);
                if (code3 == 0) break;
                if (code3 == 2) return true;
              }
          }
        }
      }
    }
    return false;
  }
};

// Every path of at most three segments, each at most nine cells, through passable cells only.
bool exists_path(test::Game& t, int ac, int ar, int bc, int br) {
  const int W = t.g()._W, H = t.g()._H;
  // The margin is one cell wide on each side: columns -1 to W and rows -1 to H are open outside
  // the board, and anything beyond is closed.
  auto passable = [&](int c, int r) {
    if (c < -1 || c > W || r < -1 || r > H) return false;
    if (c < 0 || c >= W || r < 0 || r >= H) return true;
    return !t.sqr(c, r).shown();
  };
  const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (auto& d1 : dirs)
    for (int s = 1; s <= 9; ++s) {
      const int c1 = ac + d1[0] * s, r1 = ar + d1[1] * s;
      // The target is tested before passable(), because it is a shown tile itself and would
      // otherwise end the run.
      if (c1 == bc && r1 == br) return true;
      if (!passable(c1, r1)) break;
      for (auto& d2 : dirs) {
        // A nonzero dot product means the directions are parallel. Skipping those forces a turn;
        // without it, two runs in line could pass for one longer than nine cells.
        if (d2[0] * d1[0] + d2[1] * d1[1] != 0) continue;
        for (int u = 1; u <= 9; ++u) {
          const int c2 = c1 + d2[0] * u, r2 = r1 + d2[1] * u;
          if (c2 == bc && r2 == br) return true;
          if (!passable(c2, r2)) break;
          for (auto& d3 : dirs) {
            if (d3[0] * d2[0] + d3[1] * d2[1] != 0) continue;
            for (int v = 1; v <= 9; ++v) {
              const int c3 = c2 + d3[0] * v, r3 = r2 + d3[1] * v;
              if (c3 == bc && r3 == br) return true;
              if (!passable(c3, r3)) break;
            }
          }
        }
      }
    }
  return false;
}

TEST(PathFinder, MatchesTheProbeOrderAndFindsEveryPathOnRandomBoards) {
  auto t = board_game();
  t.play();
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(12345);
  int joined = 0, apart = 0;
  for (int round = 0; round < 300; ++round) {
    std::uniform_real_distribution<double> density(0.2, 0.8);
    // The share of empty cells changes from round to round, from crowded to open boards, so that
    // both outcomes turn up.
    const double empty = density(rng);
    auto b = filled(8, 10, 0);
    for (auto& row : b)
      for (auto& v : row)
        v = std::uniform_real_distribution<double>(0, 1)(rng) < empty ? E : static_cast<int>(rng() % 4);
    t.set_board(b);
    for (int q = 0; q < 10; ++q) {
      const int ac = static_cast<int>(rng() % 8), ar = static_cast<int>(rng() % 10);
      const int bc = static_cast<int>(rng() % 8), br = static_cast<int>(rng() % 10);
      // The two tiles may differ in type: neither the reference nor exists_path() compares types
      // for a pair, so the search must judge the route alone.
      if ((ac == bc && ar == br) || !t.sqr(ac, ar).shown() || !t.sqr(bc, br).shown()) continue;
      GCtr::blockA = t.tile(ac, ar);
      GCtr::blockB = t.tile(bc, br);
      std::vector<eng::Vec3> want;
      const bool ref = Reference::connect(want);
      const bool got = GCtr::Checklineconnect();
      ASSERT_EQ(got, ref) << "round " << round;
      // The reference goes through the same probes as the search and would share their errors.
      // This second check reads the board directly.
      ASSERT_EQ(got, exists_path(t, ac, ar, bc, br)) << "round " << round;
      if (got) {
        ++joined;
        for (int i = 0; i < 4; ++i) expect_near(line_point(i), want[static_cast<std::size_t>(i)]);
      } else {
        ++apart;
      }
      const int tp = t.sqr(ac, ar).type();
      // Cleared before each of the two searches, so that a partner left over from one cannot pass
      // for the result of the other.
      GCtr::obBtemp = nullptr;
      const bool ref_l = Reference::check_l(t.tile(ac, ar)->position(), tp);
      eng::Object* ref_partner = GCtr::obBtemp;
      GCtr::obBtemp = nullptr;
      ASSERT_EQ(GCtr::checkL(t.tile(ac, ar)->position().xy(), tp), ref_l);
      ASSERT_EQ(GCtr::obBtemp, ref_partner);
      // Any other shown tile of the same type that can be reached will do, because checkL()
      // promises a partner but the choice among several is already compared above.
      bool any = false;
      for (int c = 0; c < 8 && !any; ++c)
        for (int r = 0; r < 10 && !any; ++r)
          if ((c != ac || r != ar) && t.sqr(c, r).shown() && t.sqr(c, r).type() == tp)
            any = exists_path(t, ac, ar, c, r);
      ASSERT_EQ(ref_l, any) << "round " << round;
    }
  }
  GCtr::blockA = GCtr::blockB = nullptr;
  // The random boards must exercise both outcomes.
  EXPECT_GT(joined, 100);
  EXPECT_GT(apart, 100);
}

}  // namespace
