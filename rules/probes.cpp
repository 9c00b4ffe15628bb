// The path finder's named entry points on the model: the point probes cp and cp1, the pair test with
// its neighbour slots and path line, and checkL. The search itself is board::connect and board::partner.
#include <cmath>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/render.h"

namespace {

// The cell whose centre is at world point p, or false when p is not on a cell centre of the grid.
bool cell_at(eng::Vec2 p, int& c, int& r) {
  const eng::Vec2 o = GCtr::_posAlign[0];
  const float fc = (p.x - o.x) / GCtr::kPitch, fr = (o.y - p.y) / GCtr::kPitch;
  c = static_cast<int>(std::lround(fc));
  r = static_cast<int>(std::lround(fr));
  return std::fabs(fc - static_cast<float>(c)) < 0.25f && std::fabs(fr - static_cast<float>(r)) < 0.25f;
}

bool in_margin(const board::Board& b, int c, int r) {
  return c >= -board::kMargin && c < b.W() + board::kMargin && r >= -board::kMargin && r < b.H() + board::kMargin;
}

// What a point query meets at cell (c, r): its tile, a border strip in the margin, or nothing.
eng::Object* object_at(const board::Board& b, int c, int r) {
  if (b.on_board(c, r)) return GCtr::tile_at(b.index(c, r));
  if (!in_margin(b, c, r)) return nullptr;
  // Margin rows belong to the top and bottom strips (corners included), margin columns to the side strips.
  if (r == -1) return GCtr::ins->border[0];
  if (r == b.H()) return GCtr::ins->border[1];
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

// The probe codes of a grid value, as both point probes give them.
int probe(int c, int r, int target, const std::int32_t* tp) {
  const board::Board& b = GCtr::model;
  if (!in_margin(b, c, r)) return 0;
  if (!b.on_board(c, r)) return 1;
  const int i = b.index(c, r);
  if (!b.shown(i)) return 1;
  if (tp) {
    if (b.type(i) != *tp) return 0;
    GCtr::obBtemp = GCtr::tile_at(i);
    return 2;
  }
  return i == target ? 2 : 0;
}

}  // namespace

int GCtr::cp(float X, float Y) {
  const int a = cell_of(blockA), b = cell_of(blockB);
  if (a < 0) return 0;
  const eng::Vec3 p = blockA->position();
  int c, r;
  if (!cell_at({p.x + X, p.y + Y}, c, r)) return 0;
  // blockB is a target even when hidden.
  if (b >= 0 && model.on_board(c, r) && model.index(c, r) == b) return 2;
  return probe(c, r, b, nullptr);
}

int GCtr::cp1(float X, float Y, int _tp) {
  int c, r;
  if (!cell_at({X, Y}, c, r)) return 0;
  const std::int32_t tp = _tp;
  return probe(c, r, -1, &tp);
}

bool GCtr::Checklineconnect() {
  const int a = cell_of(blockA), b = cell_of(blockB);
  if (a < 0 || b < 0) return false;
  // The neighbour slots, left, up, right, down.
  const board::Cell ac = model.cell(a);
  const board::Cell around[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (std::size_t k = 0; k < 4; ++k) ins->obCheckTemp[k] = object_at(model, ac.c + around[k].c, ac.r + around[k].r);

  board::Path path;
  if (!board::connect(model, a, b, &path)) return false;
  const eng::Vec3 A = blockA->position(), B = blockB->position();
  switch (path.kind) {
    case board::Path::Kind::Direct: write_line(A, A, B, B); break;
    case board::Path::Kind::OneTurn:
    case board::Path::Kind::TwoTurns: {
      const eng::Vec3 p1{A.x + kPitch * static_cast<float>(path.c1.c - ac.c),
                         A.y - kPitch * static_cast<float>(path.c1.r - ac.r), 0};
      if (path.kind == board::Path::Kind::OneTurn) {
        write_line(A, p1, B, B);
      } else {
        const eng::Vec3 corner = path.horizontal ? eng::Vec3{p1.x, B.y, 0} : eng::Vec3{B.x, p1.y, 0};
        write_line(A, p1, corner, B);
      }
      break;
    }
  }
  return true;
}

bool GCtr::checkL(eng::Vec2 pos, int tp) {
  int c, r;
  if (!cell_at(pos, c, r) || !model.on_board(c, r)) return false;
  const int found = board::partner(model, model.index(c, r), tp);
  if (found < 0) return false;
  obBtemp = tile_at(found);
  return true;
}
