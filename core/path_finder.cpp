// The connection path finder in grid form. The board is extended by a margin of one cell on every side,
// corners included, which is what the border strips cover; cells beyond the margin are blocked. Probes are
// array lookups in the fixed order of first, second and third segments, so the first path met (and the
// partner left in obBtemp) is exactly the one the point-probe search would meet.
#include <cmath>

#include "core/gctr.h"
#include "core/sqr.h"
#include "platform/render.h"

namespace {

constexpr int kMaxRun = 9;  // cells per segment

struct Dir {
  int dc, dr;
};
// Phases in search order; "down" on screen is row + 1.
constexpr Dir kLeft{-1, 0}, kRight{1, 0}, kDown{0, 1}, kUp{0, -1};
constexpr Dir kPhases[4] = {kLeft, kRight, kDown, kUp};

struct Board {
  int W, H;
  eng::Object* const* tiles;
  bool on_board(int c, int r) const { return c >= 0 && c < W && r >= 0 && r < H; }
  bool in_margin(int c, int r) const { return c >= -1 && c <= W && r >= -1 && r <= H; }
  eng::Object* tile(int c, int r) const { return tiles[c * H + r]; }
};

Board board() {
  return {GCtr::ins->_W, GCtr::ins->_H, GCtr::totalBlock.data()};
}

bool shown(eng::Object* o) {
  const SQR* s = o ? o->get<SQR>() : nullptr;
  return s && s->shown();
}

// Probe against blockB (the pair test).
int probe_b(const Board& b, int c, int r) {
  if (!b.in_margin(c, r)) return 0;
  if (!b.on_board(c, r)) return 1;
  eng::Object* t = b.tile(c, r);
  if (t == GCtr::blockB) return 2;
  return shown(t) ? 0 : 1;
}

// Probe for any shown tile of type tp; a hit is left in obBtemp.
int probe_type(const Board& b, int c, int r, int tp) {
  if (!b.in_margin(c, r)) return 0;
  if (!b.on_board(c, r)) return 1;
  eng::Object* t = b.tile(c, r);
  const SQR* s = t ? t->get<SQR>() : nullptr;
  if (!s || !s->shown()) return 1;
  if (s->_TPBlock != tp) return 0;
  GCtr::obBtemp = t;
  return 2;
}

// The cell whose centre is at world point p, or false when p is not on a cell centre of the grid.
bool cell_at(eng::Vec2 p, int& c, int& r) {
  if (GCtr::totalBlock.empty() || !GCtr::totalBlock[0]) return false;
  const eng::Vec3 o = GCtr::totalBlock[0]->position();
  const float fc = (p.x - o.x) / GCtr::kPitch, fr = (o.y - p.y) / GCtr::kPitch;
  c = static_cast<int>(std::lround(fc));
  r = static_cast<int>(std::lround(fr));
  return std::fabs(fc - static_cast<float>(c)) < 0.25f && std::fabs(fr - static_cast<float>(r)) < 0.25f;
}

bool cell_of(eng::Object* tile, int& c, int& r) { return tile && cell_at(tile->position().xy(), c, r); }

eng::Object* object_at(const Board& b, int c, int r) {
  if (b.on_board(c, r)) return b.tile(c, r);
  if (!b.in_margin(c, r)) return nullptr;
  // Margin rows belong to the top and bottom strips (corners included), margin columns to the side strips.
  if (r == -1) return GCtr::ins->border[0];
  if (r == b.H) return GCtr::ins->border[1];
  if (c == -1) return GCtr::ins->border[2];
  return GCtr::ins->border[3];
}

void write_line(eng::Vec3 p0, eng::Vec3 p1, eng::Vec3 p2, eng::Vec3 p3) {
  if (!GCtr::ins->LineTemp) return;
  auto* line = GCtr::ins->LineTemp->get<eng::LineRenderer>();
  if (!line) return;
  line->points.resize(4);
  line->points[0] = {p0.x, p0.y, 0};
  line->points[1] = {p1.x, p1.y, 0};
  line->points[2] = {p2.x, p2.y, 0};
  line->points[3] = {p3.x, p3.y, 0};
}

// Third-segment scan orders of the type search, per phase and second direction.
struct ThirdOrder {
  Dir first, second;
};
ThirdOrder third_order(int phase, Dir e) {
  switch (phase) {
    case 0: return e.dr > 0 ? ThirdOrder{kLeft, kRight} : ThirdOrder{kRight, kLeft};
    case 1: return {kRight, kLeft};
    default: return {kUp, kDown};
  }
}

}  // namespace

int GCtr::cp(float X, float Y) {
  if (!blockA) return 0;
  const eng::Vec3 a = blockA->position();
  int c, r;
  if (!cell_at({a.x + X, a.y + Y}, c, r)) return 0;
  return probe_b(board(), c, r);
}

int GCtr::cp1(float X, float Y, int _tp) {
  int c, r;
  if (!cell_at({X, Y}, c, r)) return 0;
  return probe_type(board(), c, r, _tp);
}

bool GCtr::Checklineconnect() {
  if (!blockA || !blockB) return false;
  const Board b = board();
  int ac, ar, bc, br;
  if (!cell_of(blockA, ac, ar) || !cell_of(blockB, bc, br)) return false;
  const eng::Vec3 A = blockA->position(), B = blockB->position();

  // Neighbour test, left, up, right, down.
  const Dir around[4] = {kLeft, kUp, kRight, kDown};
  bool neighbour = false;
  for (int k = 0; k < 4; ++k) {
    eng::Object* o = object_at(b, ac + around[k].dc, ar + around[k].dr);
    ins->obCheckTemp[static_cast<std::size_t>(k)] = o;
    if (o == blockB) neighbour = true;
  }
  if (neighbour) {
    write_line(A, A, B, B);
    return true;
  }

  eng::Vec3 p1 = A;
  for (int phase = 0; phase < 4; ++phase) {
    const Dir d = kPhases[phase];
    const bool horizontal = d.dr == 0;
    for (int s = 1; s <= kMaxRun; ++s) {
      const int c1 = ac + d.dc * s, r1 = ar + d.dr * s;
      const int code = probe_b(b, c1, r1);
      if (code == 2) {
        write_line(A, A, B, B);
        return true;
      }
      if (code == 0) break;
      p1 = {A.x + kPitch * static_cast<float>(d.dc * s), A.y - kPitch * static_cast<float>(d.dr * s), 0};
      // The second segment runs toward B only.
      const Dir e = horizontal ? (A.y > B.y ? kDown : kUp) : (A.x > B.x ? kLeft : kRight);
      for (int t = 1; t <= kMaxRun; ++t) {
        const int c2 = c1 + e.dc * t, r2 = r1 + e.dr * t;
        const int code2 = probe_b(b, c2, r2);
        if (code2 == 2) {
          write_line(A, p1, B, B);
          return true;
        }
        if (code2 == 0) break;
        const Dir scans[2] = {horizontal ? kRight : kUp, horizontal ? kLeft : kDown};
        for (const Dir f : scans) {
          for (int u = 1; u <= kMaxRun; ++u) {
            const int code3 = probe_b(b, c2 + f.dc * u, r2 + f.dr * u);
            if (code3 == 0) break;
            if (code3 == 2) {
              const eng::Vec3 corner = horizontal ? eng::Vec3{p1.x, B.y, 0} : eng::Vec3{B.x, p1.y, 0};
              write_line(A, p1, corner, B);
              return true;
            }
          }
        }
      }
    }
  }
  return false;
}

bool GCtr::checkL(eng::Vec2 pos, int tp) {
  const Board b = board();
  int sc, sr;
  if (!cell_at(pos, sc, sr)) return false;
  for (int phase = 0; phase < 4; ++phase) {
    const Dir d = kPhases[phase];
    const bool horizontal = d.dr == 0;
    for (int s = 1; s <= kMaxRun; ++s) {
      const int c1 = sc + d.dc * s, r1 = sr + d.dr * s;
      const int code = probe_type(b, c1, r1, tp);
      if (code == 2) return true;
      if (code == 0) break;
      const Dir seconds[2] = {horizontal ? kDown : kLeft, horizontal ? kUp : kRight};
      for (const Dir e : seconds) {
        for (int t = 1; t <= kMaxRun; ++t) {
          const int c2 = c1 + e.dc * t, r2 = r1 + e.dr * t;
          const int code2 = probe_type(b, c2, r2, tp);
          if (code2 == 2) return true;
          if (code2 == 0) break;
          const ThirdOrder order = third_order(phase, e);
          for (const Dir f : {order.first, order.second}) {
            for (int u = 1; u <= kMaxRun; ++u) {
              const int code3 = probe_type(b, c2 + f.dc * u, r2 + f.dr * u, tp);
              if (code3 == 0) break;
              if (code3 == 2) return true;
            }
          }
        }
      }
    }
  }
  return false;
}
