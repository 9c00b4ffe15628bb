/*
 * Draws the game's interface sprites from formulas instead of image files. A shape is an Sdf, a
 * function giving a point's distance to the shape's edge, negative inside, and small helpers wrap
 * one Sdf in another to grow, shrink, shift or outline it. The drawing functions lay shapes on a
 * Canvas with fill, softFill and glow; later calls cover earlier ones, so call order is the
 * layering from back to front. A finished canvas becomes a named Sprite, appended to the one list
 * that drawInterface returns. Coordinates are pixels, with y growing downwards.
 */
#include "ui_art.h"

#include <cmath>
#include <string>

#include "shapes.h"

namespace pairfall::assets {

namespace {

constexpr float kPi = 3.14159265f;

// One palette for everything so the pieces read as one game.
namespace palette {
const Colour cream = Colour::hex("#FFFCF2");
const Colour creamLow = Colour::hex("#F4E4C1");
const Colour lipTop = Colour::hex("#E2C27F");
const Colour lipLow = Colour::hex("#C29252");
const Colour tileLine = Colour::hex("#9C7338");
const Colour ink = Colour::hex("#24264F");      // sticker outlines
const Colour inkGrey = Colour::hex("#4B4C5C");  // outlines of unavailable icons
// The indigo, sky and coral groups follow one pattern: the plain name is the top of a face's
// gradient, Low its bottom, and Lip the darker strip showing beneath the face.
const Colour indigo = Colour::hex("#5B61D6");
const Colour indigoLow = Colour::hex("#3A3FA6");
const Colour indigoLip = Colour::hex("#262A74");
const Colour indigoEdge = Colour::hex("#8E94F5");
const Colour gold = Colour::hex("#FFD447");
const Colour goldLow = Colour::hex("#F5A623");
const Colour goldRim = Colour::hex("#E58C12");
const Colour goldInk = Colour::hex("#9A530B");
const Colour sky = Colour::hex("#72D2FF");
const Colour skyLow = Colour::hex("#2E87E6");
const Colour skyLip = Colour::hex("#1D5CB0");
// The pick and hint groups each colour one tile ring: the glow around it, the band itself and the
// bright core line along the band's middle.
const Colour pick = Colour::hex("#FFB400");
const Colour pickGlow = Colour::hex("#FF9A00");
const Colour pickCore = Colour::hex("#FFF6C4");
const Colour hint = Colour::hex("#12B8FF");
const Colour hintGlow = Colour::hex("#0A9BFF");
const Colour hintCore = Colour::hex("#D6F6FF");
const Colour danger = Colour::hex("#FF3B30");
const Colour coral = Colour::hex("#FF7A5C");
const Colour coralLow = Colour::hex("#F2456E");
const Colour coralLip = Colour::hex("#B72D55");
const Colour white = Colour::hex("#FFFFFF");
// Used for the tile shadow; the other sprites pass black with an alpha of their own, so a change
// here does not reach them.
const Colour shadow = Colour::hex("#000000", 0.35f);
}  // namespace palette

// Without insets the sprite carries nullopt, which marks art with no nine-slice borders. The
// overload below is for frames whose corners must stay as drawn while the middle stretches.
Sprite sprite(std::string name, Canvas& canvas) { return {std::move(name), canvas.toImage(), std::nullopt}; }
Sprite sprite(std::string name, Canvas& canvas, Insets insets) { return {std::move(name), canvas.toImage(), insets}; }

// `half` is half the size, measured from the centre: {56, 56} about {64, 64} spans 8 to 120. The
// values are captured by copy, so the returned shape outlives the call.
Sdf roundRect(Vec2 c, Vec2 half, float r) {
  return [=](Vec2 p) { return sdf::roundRect(p, c, half, r); };
}
Sdf circle(Vec2 c, float r) {
  return [=](Vec2 p) { return sdf::circle(p, c, r); };
}
// Grows the shape by `by` pixels (an outline's footprint).
Sdf offset(const Sdf& s, float by) {
  // Lowering every distance moves the zero line outwards: a point 2 px outside reads 2, and with
  // `by` at 3 it reads -1, which is inside. A negative `by` shrinks the shape. On a polygon this
  // also rounds the corners, which is why several polygons below are offset by a pixel or so.
  return [=](Vec2 p) { return s(p) - by; };
}
// Shrinks the shape by `by` pixels (rims and bevels just inside an edge).
Sdf inset(const Sdf& s, float by) {
  return [=](Vec2 p) { return s(p) + by; };
}
Sdf moved(const Sdf& s, Vec2 delta) {
  // The sample point moves the opposite way to the drawing: the result at p is whatever the shape
  // had at p - delta, so {0, 3} lowers it by 3 px.
  return [=](Vec2 p) { return s(p - delta); };
}
// The band straddles the edge and is twice `halfWidth` thick. To keep it within the shape, inset
// the shape by at least `halfWidth` first: an inset of 3.5 with a half width of 1.6 covers depths
// 1.9 to 5.1.
Sdf outlineOf(const Sdf& s, float halfWidth) {
  return [=](Vec2 p) { return sdf::ring(s(p), halfWidth); };
}
Sdf polygonShape(std::vector<Vec2> pts) {
  // The points are moved into the closure, which then owns them, so callers can pass a temporary
  // list.
  return [pts = std::move(pts)](Vec2 p) { return sdf::polygon(p, pts); };
}
Sdf star(Vec2 c, float outer, float inner, int points, float turn = 0) {
  return polygonShape(sdf::starPoints(c, outer, inner, points, turn));
}
// Light that is strongest at the top of a shape and gone by `fadeAt`.
Paint topLight(Colour c, float y0, float fadeAt) {
  return [=](Vec2 p) {
    // Full strength at y0 and above, zero at `fadeAt` and below. With 4 and 70, as on the tile
    // face, y = 37 gives t = 0.5 and half the colour's alpha. The two heights must differ, since
    // their difference is the divisor.
    const float t = 1.0f - std::clamp((p.y - y0) / (fadeAt - y0), 0.0f, 1.0f);
    return c.withAlpha(c.a * t);
  };
}

// ---------------------------------------------------------------- tiles

void tileFace(std::vector<Sprite>& out) {
  const float w = TileFaceLayout::width, h = TileFaceLayout::height;
  const float lip = TileFaceLayout::lip, r = 24;
  Canvas c(TileFaceLayout::width, TileFaceLayout::height);
  const Sdf whole = roundRect({w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, r);
  // Shares its top edge with `whole` but stops `lip` pixels higher at the bottom, so the strip of
  // `whole` left uncovered reads as the tile's thickness. Both keep 1 px clear of the canvas
  // border to leave room for a smooth edge.
  const Sdf face = roundRect({w / 2, (h - lip) / 2}, {w / 2 - 1, (h - lip) / 2 - 1}, r);

  // The tile's full outline goes down first; filled after the face it would hide it. Its gradient
  // starts 20 px above the lip, mostly under the face, so the visible strip shows the darker end.
  fill(c, whole, vertical(palette::lipTop, palette::lipLow, h - lip - 20, h));
  fill(c, face, vertical(palette::cream, palette::creamLow, 0, h - lip));
  // Bevel: a bright rim catching light from above and a warm shade near the bottom.
  fill(c, outlineOf(inset(face, 3.5f), 1.6f), topLight(palette::white.withAlpha(0.95f), 4, 70));
  const Sdf lowRim = outlineOf(inset(face, 1.5f), 1.4f);
  // The second distance is negative below h - lip - 40, so the intersection keeps the rim in the
  // face's lowest 40 px. The paint starts at zero alpha on that same height, so the cut leaves no
  // visible line.
  fill(
      c, [&](Vec2 p) { return sdf::intersect(lowRim(p), (h - lip - 40) - p.y); },
      vertical(palette::creamLow.withAlpha(0.0f), shade(palette::lipTop, -0.05f).withAlpha(0.8f), h - lip - 40,
               h - lip));
  fill(c, outlineOf(face, 0.7f), palette::tileLine.withAlpha(0.35f));
  fill(c, outlineOf(whole, 0.8f), palette::tileLine.withAlpha(0.7f));
  out.push_back(sprite("tile_face", c));
}

void tileOverlays(std::vector<Sprite>& out) {
  const float tw = TileFaceLayout::width, th = TileFaceLayout::height;
  {
    Canvas c(160, 170);
    // Slightly smaller than the tile, 2 px in on each side, with the blur carrying it outwards.
    // The larger canvas leaves room for that blur; the shape sits at its centre, as the rings
    // below do on theirs.
    const Sdf s = roundRect({80, 85}, {tw / 2 - 2, th / 2 - 2}, 24);
    softFill(c, s, palette::shadow, 7);
    out.push_back(sprite("tile_shadow", c));
  }
  auto ring = [&](const char* name, Colour glowColour, Colour band, Colour core) {
    Canvas c(184, 194);
    // One pixel outside the tile on each side, with the corner radius raised to 26 to follow the
    // tile's 24.
    const Sdf edge = roundRect({92, 97}, {tw / 2 + 1, th / 2 + 1}, 26);
    // Two glows of the same colour add up: the wide one gives the reach, the narrow one makes the
    // light denser next to the band.
    glow(c, edge, glowColour, 21);
    glow(c, edge, glowColour, 10);
    fill(c, outlineOf(edge, 5.5f), band);
    fill(c, outlineOf(edge, 2.0f), core);
    out.push_back(sprite(name, c));
  };
  ring("tile_pick", palette::pickGlow, palette::pick, palette::pickCore);
  ring("tile_hint", palette::hintGlow, palette::hint, palette::hintCore);
}

// ---------------------------------------------------------------- panels

void panels(std::vector<Sprite>& out) {
  {
    // Translucent so the theme shows through around the tiles.
    Canvas c(128, 128);
    // Spans 8 to 120 on the 128 px canvas, leaving 8 px for the shadow. Its corners end at 8 + 30
    // = 38, inside the 40 px insets, so stretching the middle does not bend them.
    const Sdf body = roundRect({64, 64}, {56, 56}, 30);
    softFill(c, moved(body, {0, 3}), Colour::hex("#000000", 0.16f), 6);
    fill(c, body, Colour::hex("#FFFFFF", 0.30f));
    fill(c, outlineOf(inset(body, 4), 1.2f), Colour::hex("#FFFFFF", 0.25f));
    fill(c, outlineOf(inset(body, 1.5f), 1.5f), Colour::hex("#FFFFFF", 0.85f));
    out.push_back(sprite("board_frame", c, {40, 40, 40, 40}));
  }
  auto panel = [&](const char* name, Colour top, Colour low, float radius) {
    Canvas c(128, 128);
    const float lip = 7;
    const Sdf whole = roundRect({64, 63}, {57, 57}, radius);
    // Moving the centre up by lip / 2 and shortening the half height by the same amount keeps the
    // top edge fixed and raises the bottom. Here both tops are at y = 6, while the bottoms are at
    // 120 for `whole` and 113 for `face`, which leaves the 7 px lip.
    const Sdf face = roundRect({64, 63 - lip / 2}, {57, 57 - lip / 2}, radius);
    softFill(c, moved(whole, {0, 3}), Colour::hex("#000000", 0.3f), 4);
    fill(c, whole, palette::indigoLip);
    fill(c, face, vertical(top, low, 6, 114));
    fill(c, outlineOf(inset(face, 3), 1.3f), topLight(palette::white.withAlpha(0.45f), 6, 40));
    fill(c, outlineOf(inset(face, 0.8f), 1.5f), palette::indigoEdge.withAlpha(0.9f));
    fill(c, outlineOf(inset(whole, 0.5f), 1.0f), Colour::hex("#161845", 0.8f));
    // The margin around the body is at most 8 px, so radius + 12 puts the cut past the end of the
    // corner curve: 40 for panel_top, 46 for panel_bottom. From here on the name hides the inset()
    // helper, so calls to that must stay above this line.
    const int inset = static_cast<int>(radius) + 12;
    out.push_back(sprite(name, c, {inset, inset, inset, inset}));
  };
  panel("panel_top", palette::indigo, palette::indigoLow, 28);
  panel("panel_bottom", shade(palette::indigo, 0.08f), palette::indigoLow, 34);
  {
    Canvas c(320, 104);
    const float lip = 6;
    const Sdf whole = roundRect({160, 52}, {152, 42}, 42);
    // The radius equals the face's half height, 42 - 3 = 39, which keeps the ends fully round.
    // Using 42, as for `whole`, would ask for more rounding than the shorter face has height.
    const Sdf face = roundRect({160, 52 - lip / 2}, {152, 42 - lip / 2}, 39);
    softFill(c, moved(whole, {0, 3}), Colour::hex("#000000", 0.3f), 5);
    fill(c, whole, palette::coralLip);
    fill(c, face, vertical(palette::coral, palette::coralLow, 10, 90));
    fill(c, outlineOf(inset(face, 4), 1.4f), topLight(palette::white.withAlpha(0.5f), 10, 45));
    fill(c, outlineOf(inset(face, 1), 2.0f), palette::white.withAlpha(0.95f));
    // The end curves finish at 8 + 42 = 50, so a cut at 52 leaves the straight middle to stretch.
    out.push_back(sprite("noti_banner", c, {52, 48, 52, 52}));
  }
  {
    Canvas c(64, 32);
    fill(c, roundRect({32, 16}, {31, 15}, 15), palette::white);
    out.push_back(sprite("pill", c, {16, 15, 16, 15}));
  }
}

// ---------------------------------------------------------------- buttons

void button(std::vector<Sprite>& out) {
  Canvas c(128, 128);
  // Sits 4 px above the canvas centre to make room below: the disc ends at y = 116, its lip at 121
  // and its shadow, before blurring, at 123 of 128.
  const Vec2 centre{64, 60};
  const Sdf outer = circle(centre, 56);
  softFill(c, moved(outer, {0, 7}), Colour::hex("#000000", 0.3f), 4);
  fill(c, moved(outer, {0, 5}), palette::goldInk);
  fill(c, outer, vertical(palette::gold, palette::goldRim, 6, 118));
  const Sdf inner = circle(centre, 47);
  // The same disc 3 px lower in a darker blue, filled before the blue face, so a thin crescent
  // stays visible at the bottom. It lies on the gold ring, which is 56 - 47 = 9 px wide.
  fill(c, moved(inner, {0, 3}), palette::skyLip);
  fill(c, inner, vertical(palette::sky, palette::skyLow, 14, 106));
  fill(c, outlineOf(inset(inner, 2.5f), 1.4f), topLight(palette::white.withAlpha(0.6f), 14, 60));
  fill(
      c,
      [&](Vec2 p) {
        // A glossy patch from y = 20 to 48. The gradient covers the same range, so the patch has
        // faded out by the time it reaches its lower edge.
        return sdf::ellipse(p, {64, 34}, {30, 14});
      },
      vertical(palette::white.withAlpha(0.38f), palette::white.withAlpha(0.0f), 20, 48));
  fill(c, outlineOf(outer, 1.0f), palette::goldInk.withAlpha(0.8f));
  out.push_back(sprite("button", c));
}

// ---------------------------------------------------------------- stickers

struct Part {
  Sdf shape;
  Paint paint;
};

// The order matters to icons(), which numbers its files by walking these states in sequence.
enum class Look { Disabled, Buy, Owned };

// Icons are drawn as stickers: one dark outline around the union of the parts,
// so they stay legible on the blue button and on any theme.
void sticker(Canvas& c, const std::vector<Part>& parts, float outline, bool disabled) {
  // The smallest distance to any part is the distance to their union, so edges between touching
  // parts get no outline. It starts at 1e9, far outside, so an empty list would draw nothing.
  // `parts` is held by reference, which works because all the drawing ends before this function
  // returns.
  const Sdf all = [&parts](Vec2 p) {
    float d = 1e9f;
    for (const Part& part : parts) d = std::min(d, part.shape(p));
    return d;
  };
  softFill(c, moved(offset(all, outline), {0, 2.5f}), Colour::hex("#000000", 0.28f), 2.0f);
  fill(c, offset(all, outline), disabled ? palette::inkGrey : palette::ink);
  for (const Part& part : parts) {
    if (!disabled) {
      fill(c, part.shape, part.paint);
      continue;
    }
    const Paint base = part.paint;
    // Greys and darkens the part's own paint instead of using one flat colour, so gradients still
    // show. Putting k.a back keeps translucent highlights translucent.
    fill(c, part.shape, [base](Vec2 p) {
      const Colour k = base(p);
      return shade(greyed(k, 0.0f), -0.3f).withAlpha(k.a);
    });
  }
}

// All sizes scale with r: at 14 the rim is 14, the inner disc 10.64 and the star's points 7. The
// parts are ordered from the outside in, since each covers the middle of the one before.
std::vector<Part> coinParts(Vec2 c, float r) {
  std::vector<Part> parts;
  parts.push_back({circle(c, r), vertical(palette::goldLow, palette::goldRim, c.y - r, c.y + r)});
  parts.push_back({circle(c, r * 0.76f), vertical(Colour::hex("#FFF1A6"), palette::gold, c.y - r, c.y + r)});
  parts.push_back({star(c, r * 0.5f, r * 0.22f, 5), solid(palette::goldRim)});
  return parts;
}

std::vector<Part> bulbParts() {
  std::vector<Part> p;
  const Vec2 c{48, 43};
  // Rays first so the glass overlaps their inner ends.
  for (int i = -2; i <= 2; ++i) {
    const float a = static_cast<float>(i) * 0.62f;
    // An angle of zero points straight up because y grows downwards. The five rays fan out to 1.24
    // radians on either side. The top one ends at y = 43 - 36 = 7; its 3 px radius and the 3.5 px
    // sticker outline bring that to 0.5, just within the canvas.
    const Vec2 dir{std::sin(a), -std::cos(a)};
    const Vec2 from = c + dir * 29, to = c + dir * 36;
    p.push_back({[=](Vec2 q) { return sdf::capsule(q, from, to, 3); }, solid(palette::gold)});
  }
  const Sdf glass = [c](Vec2 q) {
    const float ball = sdf::circle(q, c, 21);
    const std::vector<Vec2> neck{{36, 52}, {60, 52}, {56, 67}, {40, 67}};
    // Joined into one shape so that a single radial gradient runs across ball and neck without a
    // seam. Taking 1.5 off the polygon's distance rounds the neck's corners.
    return sdf::unite(ball, sdf::polygon(q, neck) - 1.5f);
  };
  p.push_back({glass, radial(Colour::hex("#FFF7B8"), Colour::hex("#FFB81F"), {42, 35}, 33)});
  p.push_back({[](Vec2 q) {
                 const auto curl = sdf::bezier({40, 62}, {40, 46}, {56, 46}, {56, 62}, 16);
                 return sdf::stroke(q, curl, 1.8f);
               },
               solid(Colour::hex("#F08A1C"))});
  p.push_back({[](Vec2 q) { return sdf::ellipse(q, {39, 34}, {5.5f, 8.5f}); }, solid(palette::white.withAlpha(0.9f))});
  const Paint metal = vertical(Colour::hex("#E6E9F2"), Colour::hex("#9BA2B5"), 68, 82);
  p.push_back({roundRect({48, 72}, {11, 4}, 3.5f), metal});
  p.push_back({roundRect({48, 79}, {10, 3.5f}, 3), metal});
  p.push_back({roundRect({48, 85}, {6, 3}, 3), solid(Colour::hex("#6D7388"))});
  return p;
}

std::vector<Part> wandParts() {
  std::vector<Part> p;
  const Vec2 grip{22, 78}, tip{58, 42};
  p.push_back({[=](Vec2 q) { return sdf::capsule(q, grip, tip, 6.5f); },
               vertical(Colour::hex("#6B4FC8"), Colour::hex("#3C2A86"), 40, 80)});
  // 78% of the way from grip to tip, about (50, 50). The white capsule painted from here covers
  // the wand's end, and the star then covers the tip itself.
  const Vec2 band = grip + (tip - grip) * 0.78f;
  p.push_back({[=](Vec2 q) { return sdf::capsule(q, band, tip, 6.5f); }, solid(palette::white)});
  p.push_back(
      {star({66, 32}, 22, 9.5f, 5, 0.2f), radial(Colour::hex("#FFF6B0"), Colour::hex("#FFB41F"), {62, 27}, 26)});
  p.push_back({star({28, 30}, 10, 3, 4), solid(palette::white)});
  p.push_back({star({78, 66}, 8, 2.5f, 4), solid(Colour::hex("#FFE066"))});
  return p;
}

std::vector<Part> shuffleParts() {
  std::vector<Part> p;
  auto arrow = [&](Vec2 a, Vec2 b, Vec2 c, Vec2 d, Colour top, Colour low) {
    const auto path = sdf::bezier(a, b, c, d, 24);
    // A cubic curve arrives at its end along the line from c to d, so this unit vector aligns the
    // head with the stroke. c and d must differ, or the length divided by is zero.
    const Vec2 dir = (d - c) * (1.0f / length(d - c));
    const Vec2 side{-dir.y, dir.x};
    const Vec2 head = d + dir * 13;
    // The base corners lie 2 px behind d so that the triangle overlaps the stroke and no gap
    // opens. For the first arrow, ending at (70, 30), the tip is at (83, 30) and the base corners
    // at (68, 43) and (68, 17).
    const std::vector<Vec2> tri{head, d + side * 13 - dir * 2, d - side * 13 - dir * 2};
    p.push_back({[=](Vec2 q) { return sdf::unite(sdf::stroke(q, path, 5.5f), sdf::polygon(q, tri) - 1.0f); },
                 vertical(top, low, 14, 84)});
  };
  // The second arrow is drawn over the first, so the crossing reads as over/under.
  arrow({12, 68}, {40, 68}, {48, 30}, {70, 30}, Colour::hex("#FFE066"), Colour::hex("#FFAA1F"));
  arrow({12, 30}, {40, 30}, {48, 68}, {70, 68}, palette::white, Colour::hex("#CFE9FF"));
  return p;
}

std::vector<Part> padlockParts(float s, Vec2 o) {
  // Maps the 96 px design to the wanted size and place. Positions go through here, while sizes and
  // radii are multiplied by s alone, as they must not pick up the offset. With s = 0.62 and o =
  // (2.2, 1.5), the body's centre (48, 64) lands at (31.96, 41.18).
  auto at = [=](Vec2 v) { return o + v * s; };
  std::vector<Part> p;
  const Vec2 ringCentre = at({48, 42});
  p.push_back({[=](Vec2 q) {
                 const float arch = sdf::ring(sdf::roundRect(q, ringCentre, Vec2{17, 22} * s, 16 * s), 5 * s);
                 // Keeps the part of the ring above design height 56, which turns the closed loop
                 // into an arch. The cut stays hidden because the body, painted next, begins at
                 // 43.
                 return sdf::intersect(arch, q.y - at({0, 56}).y);
               },
               vertical(Colour::hex("#F2F4F8"), Colour::hex("#9CA3B6"), at({0, 18}).y, at({0, 56}).y)});
  p.push_back({roundRect(at({48, 64}), Vec2{27, 21} * s, 8 * s),
               vertical(palette::gold, palette::goldRim, at({0, 43}).y, at({0, 85}).y)});
  p.push_back({[=](Vec2 q) {
                 const std::vector<Vec2> slot{at({45, 62}), at({51, 62}), at({53, 75}), at({43, 75})};
                 return sdf::unite(sdf::circle(q, at({48, 60}), 6 * s), sdf::polygon(q, slot));
               },
               solid(palette::goldInk)});
  p.push_back({[=](Vec2 q) {
                 return sdf::capsule(q, at({30, 50}), at({66, 50}), 1.5f * s);
               },
               solid(palette::white.withAlpha(0.55f))});
  return p;
}

void icons(std::vector<Sprite>& out) {
  const int size = 96;
  {
    Canvas c(size, size);
    sticker(c, padlockParts(1.0f, {0, 0}), 3.5f, false);
    out.push_back(sprite("icon_0", c));
  }
  using Maker = std::vector<Part> (*)();
  // Three looks per icon, starting at 1, so a file's number is 1 + 3 * maker + look: the wand
  // offered for sale is 1 + 3 + 1 = icon_5. Adding a look or reordering this list renumbers the
  // files after it.
  const Maker makers[] = {bulbParts, wandParts, shuffleParts};
  int index = 1;
  for (Maker make : makers) {
    for (Look look : {Look::Disabled, Look::Buy, Look::Owned}) {
      Canvas c(size, size);
      sticker(c, make(), 3.5f, look == Look::Disabled);
      // A second sticker on the same canvas gives the coin its own outline, which separates it
      // from the icon beneath.
      if (look == Look::Buy) sticker(c, coinParts({76, 76}, 14), 3.0f, false);
      out.push_back(sprite("icon_" + std::to_string(index++), c));
    }
  }
}

// ---------------------------------------------------------------- badges & small art

void badges(std::vector<Sprite>& out) {
  {
    Canvas c(40, 40);
    const Sdf disc = circle({20, 20}, 17.5f);
    softFill(c, moved(disc, {0, 1.5f}), Colour::hex("#000000", 0.3f), 1.5f);
    fill(c, disc, palette::white);
    // Insetting the disc leaves the white below it showing as a 2.6 px rim.
    fill(c, inset(disc, 2.6f), vertical(Colour::hex("#FF6A5E"), Colour::hex("#E0262E"), 4, 36));
    out.push_back(sprite("badge_count_bg", c, {18, 18, 18, 18}));
  }
  {
    Canvas c(176, 176);
    const Sdf ring = circle({88, 88}, 70);
    glow(c, ring, palette::danger.withAlpha(0.85f), 16);
    fill(c, outlineOf(ring, 4.5f), palette::danger);
    fill(c, outlineOf(ring, 1.5f), Colour::hex("#FFD0C8"));
    out.push_back(sprite("warning", c));
  }
  {
    Canvas c(64, 64);
    softFill(c, circle({32, 34}, 28), Colour::hex("#000000", 0.25f), 2);
    fill(c, circle({32, 32}, 29), palette::goldInk);
    fill(c, circle({32, 32}, 27.5f), vertical(palette::gold, palette::goldRim, 6, 58));
    fill(c, circle({32, 32}, 21), vertical(palette::goldRim, palette::goldLow, 12, 52));
    // Centred 1 px lower than the darker disc under it, so that disc shows as a 2.5 px crescent at
    // the top and 0.5 px at the bottom, which makes the middle look sunken.
    fill(c, circle({32, 33}, 19.5f), vertical(Colour::hex("#FFF0A0"), palette::gold, 14, 52));
    // The star is painted twice, first darker and 1.5 px lower, which gives the pale one a shadow.
    fill(c, star({32, 35}, 12, 5.5f, 5), palette::goldRim.withAlpha(0.8f));
    fill(c, star({32, 33.5f}, 12, 5.5f, 5), Colour::hex("#FFF8D2"));
    // Glint along the upper-left of the rim.
    fill(
        c,
        [](Vec2 p) {
          // The second term is the distance to the diagonal x + y = 46, negative on its upper-left
          // side; 0.7071, one over the square root of two, turns the sum into pixels. The coin's
          // centre has a sum of 64, so only the arc beyond about 12.7 px towards the corner
          // remains.
          return sdf::intersect(sdf::ring(sdf::circle(p, {32, 32}, 24.3f), 1.3f), (p.x + p.y - 46) * 0.7071f);
        },
        palette::white.withAlpha(0.75f));
    out.push_back(sprite("coin", c));
  }
  {
    // A play mark on a coral disc: the item button's offer of a free use for a video.
    Canvas c(64, 64);
    const Sdf disc = circle({32, 32}, 27);
    softFill(c, moved(disc, {0, 2}), Colour::hex("#000000", 0.3f), 2);
    fill(c, offset(disc, 2.5f), palette::white);
    fill(c, disc, vertical(palette::coral, palette::coralLow, 6, 58));
    // The corners average to (32, 32), so the triangle balances on the disc's centre, although its
    // bounding box sits to the right.
    const Sdf play = offset(polygonShape({{25, 19}, {46, 32}, {25, 45}}), 1.5f);
    fill(c, moved(play, {0, 1.5f}), palette::coralLip.withAlpha(0.6f));
    fill(c, play, palette::white);
    out.push_back(sprite("video", c));
  }
  {
    Canvas c(32, 32);
    const Sdf s = offset(star({16, 17}, 13.5f, 6, 5), -0.5f);
    fill(c, offset(s, 1.0f), palette::white.withAlpha(0.35f));
    fill(c, s, palette::white);
    out.push_back(sprite("break_particle", c));
  }
  {
    Canvas c(32, 32);
    // With a radius of zero the distance is measured from the centre point, so the light falls off
    // evenly from there.
    glow(c, circle({16, 16}, 0), palette::white.withAlpha(0.9f), 14);
    fill(c, star({16, 16}, 15, 2.2f, 4), palette::white.withAlpha(0.8f));
    fill(c, circle({16, 16}, 3), palette::white);
    out.push_back(sprite("spark", c));
  }
}

// Two beamed notes: heads tilted as engraved, stems up from their right side, one thick beam.
std::vector<Part> noteParts(Paint paint) {
  std::vector<Part> p;
  const Sdf note = [](Vec2 q) {
    // Rotating the sample point about the head's centre tilts the ellipse, which is itself defined
    // upright at the origin.
    auto head = [&q](Vec2 c) { return sdf::ellipse(rotate(q - c, 0.38f), {0, 0}, {12.5f, 9}); };
    const float heads = sdf::unite(head({30, 72}), head({70, 64}));
    const float stems =
        sdf::unite(sdf::capsule(q, {40, 70}, {40, 26}, 3.6f), sdf::capsule(q, {80, 62}, {80, 18}, 3.6f));
    // The beam's left and right sides match the outer edges of the stems: 40 - 3.6 = 36.4 and 80 +
    // 3.6 = 83.6. If the stems move or change thickness, these corners must follow.
    const std::vector<Vec2> beamCorners{{36.4f, 19}, {83.6f, 9}, {83.6f, 23}, {36.4f, 33}};
    const float beam = sdf::polygon(q, beamCorners);
    return sdf::unite(sdf::unite(heads, stems), beam);
  };
  // One part for the whole note, so the gradient runs unbroken from beam to heads.
  p.push_back({note, paint});
  return p;
}

// The music switch: bright gold notes when it plays; the same notes greyed and struck through when it is off,
// so that off never reads as merely dim.
void musicIcons(std::vector<Sprite>& out) {
  {
    Canvas c(112, 96);
    sticker(c, noteParts(vertical(Colour::hex("#FFF3A0"), palette::goldLow, 10, 84)), 3.5f, false);
    fill(
        c,
        [](Vec2 q) {
          return sdf::ellipse(q, {27, 68}, {4.5f, 3});
        },
        palette::white.withAlpha(0.8f));
    out.push_back(sprite("music_on", c));
  }
  {
    Canvas c(112, 96);
    sticker(c, noteParts(vertical(Colour::hex("#D9DBE6"), Colour::hex("#9A9DB0"), 10, 84)), 3.5f, true);
    const Sdf bar = [](Vec2 q) { return sdf::capsule(q, {16, 14}, {96, 84}, 6); };
    // Painted after the sticker and outside its greying, so the bar keeps its red. Its own dark
    // outline separates it from the notes it crosses.
    fill(c, offset(bar, 3.5f), palette::ink);
    fill(c, bar, vertical(Colour::hex("#FF6B60"), palette::danger, 14, 84));
    out.push_back(sprite("music_off", c));
  }
}

void smallIcons(std::vector<Sprite>& out) {
  musicIcons(out);
  {
    Canvas c(64, 64);
    const Sdf gear = [](Vec2 p) {
      const Vec2 q = p - Vec2{32, 32};
      const float a = std::atan2(q.y, q.x);
      const float sector = 2 * kPi / 8;
      // Folds the angle to within half a sector of the nearest tooth, from -22.5 to 22.5 degrees.
      // Turning the point back by a - local then lets one tooth on the x axis stand for all eight:
      // at 50 degrees local is 5, so the point turns back by 45.
      const float local = std::remainder(a, sector);
      const Vec2 r = rotate(q, -(a - local));
      const float tooth = sdf::roundRect(r, {20, 0}, {6, 5}, 2);
      return sdf::subtract(sdf::unite(sdf::circle(q, {0, 0}, 19), tooth), sdf::circle(q, {0, 0}, 7.5f));
    };
    softFill(c, moved(offset(gear, 2.5f), {0, 2}), Colour::hex("#000000", 0.3f), 1.5f);
    // Growing the gear also narrows its hole from 7.5 to 5 px, so the dark outline appears around
    // the hole as well as around the teeth.
    fill(c, offset(gear, 2.5f), palette::ink);
    fill(c, gear, vertical(palette::white, Colour::hex("#C9CEE6"), 6, 58));
    out.push_back(sprite("gear", c));
  }
  {
    Canvas c(64, 64);
    sticker(c, padlockParts(0.62f, {2.2f, 1.5f}), 2.5f, false);
    out.push_back(sprite("lock", c));
  }
  {
    Canvas c(64, 64);
    std::vector<Part> parts;
    const Vec2 centre{32, 35};
    parts.push_back({roundRect({32, 8}, {5, 3}, 2), solid(Colour::hex("#E0453A"))});
    parts.push_back({[](Vec2 p) { return sdf::capsule(p, {12, 16}, {18, 11}, 3.5f); }, solid(Colour::hex("#E0453A"))});
    parts.push_back({[](Vec2 p) { return sdf::capsule(p, {52, 16}, {46, 11}, 3.5f); }, solid(Colour::hex("#E0453A"))});
    parts.push_back({circle(centre, 24), vertical(Colour::hex("#FF7468"), Colour::hex("#D8322B"), 11, 59)});
    parts.push_back({circle(centre, 18), vertical(palette::white, Colour::hex("#EDE6D8"), 17, 53)});
    sticker(c, parts, 2.5f, false);
    // Ticks and hands go on after the sticker, so they take no part in its outline. The angle runs
    // clockwise from twelve in steps of 30 degrees, with longer ticks at every third: i = 3 draws
    // from x = 47 in to 43.5.
    for (int i = 0; i < 12; ++i) {
      const float a = static_cast<float>(i) * kPi / 6;
      const Vec2 dir{std::sin(a), -std::cos(a)};
      const float len = (i % 3 == 0) ? 3.5f : 1.8f;
      fill(
          c, [=](Vec2 p) { return sdf::capsule(p, centre + dir * 15, centre + dir * (15 - len), 1.0f); },
          Colour::hex("#8A8397"));
    }
    fill(
        c,
        [=](Vec2 p) {
          return sdf::capsule(p, centre, centre + Vec2{0, -12}, 2.0f);
        },
        palette::ink);
    fill(
        c,
        [=](Vec2 p) {
          return sdf::capsule(p, centre, centre + Vec2{8, 4}, 2.0f);
        },
        palette::ink);
    fill(c, circle(centre, 2.6f), Colour::hex("#E0453A"));
    out.push_back(sprite("clock", c));
  }
  {
    Canvas c(4, 4);
    // A constant distance well inside the shape covers every pixel fully. A real rectangle's edge
    // on the canvas border could leave soft pixels there.
    fill(
        c, [](Vec2) { return -10.0f; }, palette::white);
    out.push_back(sprite("white", c));
  }
  {
    Canvas c(64, 64);
    softFill(c, circle({32, 32}, 29), palette::white, 2.5f);
    out.push_back(sprite("circle", c));
  }
}

// ---------------------------------------------------------------- cues on the board

// A bomb tile's frame, drawn over its face at the face's size: a band round the whole tile and a wash that
// fades in from the edges, white so that the game tints it (warm, then red when the bomb is close).
void bombFrame(std::vector<Sprite>& out) {
  const float w = TileFaceLayout::width, h = TileFaceLayout::height;
  Canvas c(TileFaceLayout::width, TileFaceLayout::height);
  // The same size and radius as the outline in tileFace, and the two must change together for the
  // frame to fit the tile.
  const Sdf whole = roundRect({w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 24);
  fill(c, whole, [&](Vec2 p) {
    // t is 1 at the edge and 0 from 26 px inwards. Squaring it makes the wash drop quickly: alpha
    // is 0.55 at the edge, about 0.14 at 13 px and nothing beyond 26, which leaves the middle of
    // the picture clear.
    const float t = std::max(0.0f, 1.0f - (-whole(p)) / 26.0f);
    return palette::white.withAlpha(0.55f * t * t);
  });
  fill(c, outlineOf(inset(whole, 4.2f), 3.6f), palette::white);
  // Overlaps the outer part of the white band with grey, which stays the darker of the two under
  // the same tint.
  fill(c, outlineOf(inset(whole, 0.8f), 0.9f), Colour::hex("#6E6E6E"));
  out.push_back(sprite("tile_bomb", c));
}

// The bomb's corner tag: a round body the counter is written on, a white rim and a lit fuse off its upper
// right. 96x96, the body centred at (44, 52) with its outline 35 across.
void bombTag(std::vector<Sprite>& out) {
  auto tag = [&](const char* name, Colour top, Colour low, Colour spark) {
    Canvas c(96, 96);
    const Vec2 body{44, 52};
    // Starts about 31 px from the body's centre, inside its 35 px radius, so the body painted
    // later hides the fuse's root.
    const auto fuse = sdf::bezier({66, 30}, {72, 22}, {80, 22}, {85, 11}, 14);
    softFill(c, circle(body + Vec2{0, 2.5f}, 35), Colour::hex("#000000", 0.35f), 2.5f);
    fill(
        c, [&](Vec2 p) { return sdf::stroke(p, fuse, 4.4f); }, Colour::hex("#2A1C12"));
    fill(
        c, [&](Vec2 p) { return sdf::stroke(p, fuse, 2.4f); }, Colour::hex("#E8C48A"));
    // Three discs, each covering the last: radius 35 leaves a 1.5 px dark outline, 33.5 a 4.5 px
    // white rim, and 29 is the coloured body. Its gradient is centred up and to the left, on the
    // same side as the highlight.
    fill(c, circle(body, 35), Colour::hex("#1E1420"));
    fill(c, circle(body, 33.5f), palette::white);
    fill(c, circle(body, 29), radial(top, low, {body.x - 9, body.y - 11}, 38));
    fill(
        c,
        [&](Vec2 p) {
          return sdf::ellipse(p, {body.x - 11, body.y - 16}, {10, 5});
        },
        palette::white.withAlpha(0.45f));
    glow(c, circle({86, 10}, 1), spark.withAlpha(0.9f), 11);
    fill(c, star({86, 10}, 9.5f, 3.8f, 6), Colour::hex("#FFF3B0"));
    out.push_back(sprite(name, c));
  };
  tag("bomb_tag", Colour::hex("#FF9A3C"), Colour::hex("#D9480F"), Colour::hex("#FF9A1F"));
  tag("bomb_tag_hot", Colour::hex("#FF5A4E"), Colour::hex("#B0101C"), Colour::hex("#FF3B30"));
}

// Which way the board slides next: a well for the top panel and an arrow into a wall for each direction.
void slideCues(std::vector<Sprite>& out) {
  {
    Canvas c(88, 88);
    const Sdf well = roundRect({44, 44}, {40, 40}, 20);
    fill(c, well, Colour::hex("#1C1F5E", 0.85f));
    fill(c, outlineOf(inset(well, 1.5f), 1.5f), palette::indigoEdge.withAlpha(0.9f));
    fill(
        c, [&](Vec2 p) { return sdf::intersect(well(p), p.y - 30); }, Colour::hex("#000000", 0.18f));
    out.push_back(sprite("slide_chip", c));
  }
  // Drawn pointing down, then turned: a bold arrow into the wall the tiles slide to.
  const char* names[] = {"slide_left", "slide_up", "slide_right", "slide_down"};
  // Paired with `names` by position. Each angle turns the sample point, not the drawing, so the
  // picture appears turned the other way: for slide_left the angle must bring the screen's left
  // round to the design's downward direction.
  const float turns[] = {-kPi / 2, kPi, kPi / 2, 0};
  for (int k = 0; k < 4; ++k) {
    Canvas c(72, 72);
    const float a = turns[k];
    auto down = [a](Vec2 p) { return rotate(p - Vec2{36, 36}, a); };
    const std::vector<Vec2> head = {{-19, 2}, {19, 2}, {0, 21}};
    const Sdf arrow = [&, head](Vec2 p) {
      const Vec2 q = down(p);
      return sdf::unite(sdf::capsule(q, {0, -26}, {0, 3}, 7), sdf::polygon(q, head));
    };
    const Sdf wall = [&](Vec2 p) { return sdf::roundRect(down(p), {0, 29.5f}, {27, 4}, 4); };
    // Both outlines go down before either face. The arrow's tip is at 21 and the wall starts at
    // 25.5, so outlines of 2.5 px overlap by half a pixel, and an outline drawn later could cut
    // into the other's fill.
    fill(c, offset(arrow, 2.5f), palette::ink);
    fill(c, offset(wall, 2.5f), palette::ink);
    fill(c, wall, palette::gold);
    fill(c, arrow, palette::white);
    out.push_back(sprite(names[k], c));
  }
}

// ---------------------------------------------------------------- keyboard play and the colour-blind aid

// The board cursor and the focus ring: a white band between two dark rims, so that it shows on the cream
// tile faces, the blue panels and every theme alike. Only the band is drawn; what it surrounds stays clear.
void keyRings(std::vector<Sprite>& out) {
  const float tw = TileFaceLayout::width, th = TileFaceLayout::height;
  auto band = [](Canvas& c, const Sdf& edge) {
    // The full band is 19 px thick; the 12 px of white on top leaves 3.5 px of dark rim on both
    // sides.
    fill(c, outlineOf(edge, 9.5f), palette::ink);
    fill(c, outlineOf(edge, 6.0f), palette::white);
  };
  {
    // The same size as tile_pick, centred on the face; the band runs just outside the face's edge.
    Canvas c(184, 194);
    band(c, roundRect({92, 97}, {tw / 2 + 9, th / 2 + 9}, 32));
    out.push_back(sprite("key_cursor", c));
  }
  {
    // Nine-slice: the corners keep their radius and the band its width at any button size.
    Canvas c(80, 80);
    band(c, roundRect({40, 40}, {28, 28}, 18));
    // The edge starts at 12 and its 18 px corner ends at 30, so cuts at 36 leave 8 px of straight
    // band to stretch.
    out.push_back(sprite("focus_ring", c, {36, 36, 36, 36}));
  }
}

// A corner mark per picture kind: six shapes (disc, square, triangle, diamond, cross, star), each drawn dark with a
// white rim, the kind's number going on top (written by the game); the gold tile's mark is a hollow ring. 64x64, the
// shape centred.
void pictureMarks(std::vector<Sprite>& out) {
  const Vec2 m{32, 32};
  // A shape's position here becomes the number in its file name, from mark_0 for the disc to
  // mark_5 for the star, so new shapes belong at the end.
  std::vector<Sdf> shapes;
  shapes.push_back(circle(m, 24));
  shapes.push_back(roundRect(m, {21, 21}, 4));
  shapes.push_back(offset(polygonShape({{32, 5}, {59, 54}, {5, 54}}), 1.5f));
  shapes.push_back(offset(polygonShape({{32, 4}, {60, 32}, {32, 60}, {4, 32}}), 0.5f));
  shapes.push_back([m](Vec2 p) {
    const float bar = sdf::roundRect(p, m, {26, 11}, 3);
    return sdf::unite(bar, sdf::roundRect(p, m, {11, 26}, 3));
  });
  shapes.push_back(star({32, 34}, 29, 15, 5));
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    Canvas c(64, 64);
    // The triangle comes closest to the border: its corner at 59, grown by 1.5 and then by this 3,
    // reaches 63.5 of 64.
    fill(c, offset(shapes[k], 3.0f), palette::white);
    fill(c, shapes[k], palette::ink);
    out.push_back(sprite("mark_" + std::to_string(k), c));
  }
  // Hollow, so that it stays apart from the disc.
  Canvas c(64, 64);
  // Three bands on one circle of radius 19, each narrower than the last: white from 10 to 28, dark
  // from 13 to 25, gold from 17.5 to 20.5. Inside 10 px nothing is drawn.
  fill(c, outlineOf(circle(m, 19), 9.0f), palette::white);
  fill(c, outlineOf(circle(m, 19), 6.0f), palette::ink);
  fill(c, outlineOf(circle(m, 19), 1.5f), palette::gold);
  out.push_back(sprite("mark_gold", c));
}

}  // namespace

// Each step draws on canvases of its own and appends to `out`, so the order here sets the order of
// the list and not how any sprite looks.
std::vector<Sprite> drawInterface() {
  std::vector<Sprite> out;
  tileFace(out);
  tileOverlays(out);
  panels(out);
  button(out);
  badges(out);
  icons(out);
  smallIcons(out);
  bombFrame(out);
  bombTag(out);
  slideCues(out);
  keyRings(out);
  pictureMarks(out);
  return out;
}

}  // namespace pairfall::assets
