/*
 * Builds two pictures for people to look at, by compositing atlas regions, text and plain colour
 * onto a float Canvas that is turned into an Image at the end. The contact sheet lays out the
 * listed pictures set by set, with the interface atlas below them; the mock board imitates a game
 * in progress on a given background. Both go through the small helpers at the top, where
 * drawScaled does the resizing and blending for region art. Each blend covers what is already
 * there, so the order of the calls is the stacking order from back to front.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "art_random.h"
#include "shapes.h"
#include "ui_art.h"

namespace pairfall::assets {

namespace {

// Position and size are rounded separately to whole pixels, since blendImage takes integer
// offsets. `piece` becomes resize's clampEdges: pass true for a cut-out of a larger picture, whose
// borders would otherwise fade toward transparent.
void drawScaled(Canvas& c, const Image& src, float x, float y, float w, float h, float opacity = 1.0f,
                bool piece = false) {
  // At least one pixel, so a region scaled down to almost nothing still gives resize a valid size.
  const int iw = std::max(1, static_cast<int>(std::lround(w)));
  const int ih = std::max(1, static_cast<int>(std::lround(h)));
  c.blendImage(resize(src, iw, ih, piece), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), opacity);
}

// Copies the four RGBA bytes of each pixel unblended. The rectangle must lie inside src, because
// at() does no range check.
Image cropImage(const Image& src, int x, int y, int w, int h) {
  Image out(w, h);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) std::copy_n(src.at(x + col, y + row), 4, out.at(col, row));
  return out;
}

// Draws a region the way the renderer does: corners fixed, edges and centre stretched.
void drawNineSlice(Canvas& c, const Atlas& ui, const std::string& name, float x, float y, float w, float h) {
  const Region* r = ui.find(name);
  const Image src = ui.crop(name);
  // Insets are read as left, top, right, bottom. Without any, the outer rows and columns have no
  // size and the centre piece alone stretches over the whole target.
  const Insets in = r->insets.value_or(Insets{0, 0, 0, 0});
  const int sx[4] = {0, in[0], r->w - in[2], r->w};
  const int sy[4] = {0, in[1], r->h - in[3], r->h};
  // Source and target share the same corner sizes, so just the middle span changes. With insets of
  // 20, a target at x 16 and 688 wide has its cuts at 16, 36, 684 and 704.
  const float dx[4] = {x, x + in[0], x + w - in[2], x + w};
  const float dy[4] = {y, y + in[1], y + h - in[3], y + h};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const int cw = sx[i + 1] - sx[i], ch = sy[j + 1] - sy[j];
      if (cw <= 0 || ch <= 0) continue;
      // Slice edges land on whole pixels so neighbouring pieces meet without seams.
      const float x0 = std::round(dx[i]), y0 = std::round(dy[j]);
      // Width is the difference of two rounded edges, not a rounded width. Edges at 10.4 and 20.6
      // become 10 and 21, giving 11 pixels, and the next piece starts at exactly 21.
      drawScaled(c, cropImage(src, sx[i], sy[j], cw, ch), x0, y0, std::round(dx[i + 1]) - x0,
                 std::round(dy[j + 1]) - y0, 1.0f, true);
    }
  }
}

// (cx, cy) is the centre of the scaled region, unlike the top-left corner that drawScaled takes.
void drawRegion(Canvas& c, const Atlas& atlas, const std::string& name, float cx, float cy, float scale,
                float opacity = 1.0f) {
  const Region* r = atlas.find(name);
  drawScaled(c, atlas.crop(name), cx - r->w * scale / 2, cy - r->h * scale / 2, r->w * scale, r->h * scale, opacity);
}

void paintAll(Canvas& c, Colour colour) {
  // A constant distance of -1 counts as inside everywhere, and coverage() clamps it to 1, so each
  // pixel gets the full colour.
  fill(
      c, [](Vec2) { return -1.0f; }, colour);
}

void centredText(Canvas& c, const TextFont& font, const std::string& s, float cx, float baseline, int px, Colour colour,
                 bool shadow = true) {
  // `cx` is the middle of the text, but `baseline` is the line the letters stand on, so callers
  // add a few pixels to centre text vertically.
  const float x = cx - font.measure(s, px) / 2;
  if (shadow) font.draw(c, s, x, baseline + 2, px, Colour::hex("#000000", 0.35f));
  font.draw(c, s, x, baseline, px, colour);
}

}  // namespace

Image drawContactSheet(const Atlas& tiles, const std::vector<PictureEntry>& entries, const Atlas& ui,
                       const TextFont& font) {
  const int columns = 12, pitchX = 96, pitchY = 100, margin = 24;
  // Group pictures by set, keeping file order.
  std::vector<std::string> sets;
  for (const PictureEntry& e : entries)
    if (std::find(sets.begin(), sets.end(), e.set) == sets.end()) sets.push_back(e.set);

  // The canvas size is fixed before drawing, so the rows are counted first. Rounding up gives 13
  // pictures two rows: (13 + 11) / 12 = 2.
  int rowsTotal = 0;
  for (const std::string& s : sets) {
    const auto n = std::count_if(entries.begin(), entries.end(), [&](const PictureEntry& e) { return e.set == s; });
    rowsTotal += static_cast<int>((n + columns - 1) / columns);
  }
  const int width = std::max(margin * 2 + columns * pitchX, ui.image.width + margin * 2);
  // The 40 per set heading and the 50 for the atlas heading must match the steps added to y below,
  // or the drawing runs past the canvas.
  const int tilesHeight = margin + static_cast<int>(sets.size()) * 40 + rowsTotal * pitchY;
  const int height = tilesHeight + 50 + ui.image.height + margin;

  Canvas c(width, height);
  paintAll(c, Colour::hex("#EDE3CF"));
  const Image face = ui.crop("tile_face");
  int y = margin;
  for (const std::string& s : sets) {
    font.draw(c, s, margin, y + 26, 24, Colour::hex("#3A3550"));
    y += 40;
    int i = 0;
    for (const PictureEntry& e : entries) {
      if (e.set != s) continue;
      // `i` counts within the set. Picture 13 lands in column 1 of row 1, at x = 24 + 96 = 120 and
      // 100 pixels below the set's first row.
      const float x = margin + (i % columns) * pitchX;
      const float top = y + (i / columns) * pitchY;
      // The picture at 64 px on a face the size it has on a phone board.
      drawScaled(c, face, x + 8, top, 76, 81);
      // Face and picture share the centre line x + 46: 8 + 76 / 2 and 14 + 64 / 2.
      drawScaled(c, tiles.crop(e.name), x + 14, top + 3, 64, 64);
      const bool early = i < 12;
      // Takes the last two characters of the name, so animal_07 is labelled "07" plus its label.
      // The size test keeps the unsigned subtraction from wrapping on shorter names.
      const std::string label = e.name.substr(e.name.size() > 2 ? e.name.size() - 2 : 0) + " " + e.label;
      font.draw(c, e.set == e.name ? e.label : label, x + 4, top + 95, 11,
                early ? Colour::hex("#B0420E") : Colour::hex("#4A4560"));
      ++i;
    }
    // Integer division comes before the multiplication, so a partly filled row still takes its
    // full height.
    y += (i + columns - 1) / columns * pitchY;
  }
  font.draw(c, "ui atlas", margin, y + 34, 24, Colour::hex("#3A3550"));
  y += 50;
  // Checks so white and translucent shapes stay visible.
  for (int py = 0; py < ui.image.height; ++py)
    for (int px = 0; px < ui.image.width; ++px) {
      const bool dark = ((px / 16) + (py / 16)) % 2 == 0;
      c.blend(margin + px, y + py, dark ? Colour::hex("#6F6A86") : Colour::hex("#8B86A3"), 1.0f);
    }
  c.blendImage(ui.image, margin, y);
  return c.toImage();
}

Image drawMockBoard(const Atlas& tiles, const std::vector<PictureEntry>& entries, const Atlas& ui,
                    const Image& background, const TextFont& font) {
  Canvas c(background.width, background.height);
  c.blendImage(background, 0, 0);
  const Colour white = Colour::hex("#FFFFFF");

  // Top bar: level, clock, gold, settings.
  drawNineSlice(c, ui, "panel_top", 16, 48, 688, 132);
  centredText(c, font, "Level 7", 150, 124, 40, white);
  drawRegion(c, ui, "clock", 330, 112, 0.9f);
  font.draw(c, "1:24", 362, 126, 36, white);
  drawRegion(c, ui, "coin", 500, 112, 0.75f);
  font.draw(c, "250", 528, 126, 32, white);
  drawRegion(c, ui, "gear", 650, 112, 0.9f);

  // Board.
  const int cols = 8, rows = 10;
  // Tiles are 80 wide on a pitch of 82, which leaves a gap of 2. The height follows from the
  // proportions of the face art.
  const float step = 82, faceW = 80, faceH = faceW * TileFaceLayout::height / TileFaceLayout::width;
  const float scale = faceW / TileFaceLayout::width;
  // Rows advance by the same pitch as columns, so taller faces overlap the row below; the added
  // faceH - faceW makes room for the bottom row's excess.
  const float boardW = cols * step, boardH = rows * step + (faceH - faceW);
  const float bx = (c.width() - boardW) / 2, by = 236;
  drawNineSlice(c, ui, "board_frame", bx - 20, by - 20, boardW + 40, boardH + 40);

  std::vector<std::string> names;
  for (const PictureEntry& e : entries)
    if (e.set == "animal" && names.size() < 24) names.push_back(e.name);
  std::vector<std::string> cells;
  // Fills 39 pairs and leaves two cells for gold, 80 in total. With 24 names, pairs 24 to 38 reuse
  // the first 15; at least one animal must be listed for the modulo to work.
  for (int i = 0; i < cols * rows / 2 - 1; ++i) {
    cells.push_back(names[static_cast<size_t>(i) % names.size()]);
    cells.push_back(names[static_cast<size_t>(i) % names.size()]);
  }
  cells.push_back("gold");
  cells.push_back("gold");
  // A fixed seed keeps the arrangement the same from run to run, so two sheets can be compared.
  Random rng(7);
  for (size_t i = cells.size() - 1; i > 0; --i) std::swap(cells[i], cells[rng.next() % (i + 1)]);
  // A game in progress: a few cleared cells.
  for (int hole : {3, 4, 12, 27, 35, 36, 44, 58, 66, 71}) cells[static_cast<size_t>(hole)].clear();

  // Cells are numbered row by row: 21 is column 5 of row 2.
  auto centre = [&](int i) { return Vec2{bx + (i % cols) * step + step / 2, by + (i / cols) * step + faceH / 2}; };
  // Shadows get a pass of their own, so that none falls on a neighbouring face.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    const Vec2 p = centre(static_cast<int>(i));
    drawRegion(c, ui, "tile_shadow", p.x + 2, p.y + 4, scale);
  }
  // These indices must avoid the cleared cells above, because empty cells are skipped along with
  // their marks.
  const int picked = 21, hintA = 30, hintB = 62, bomb = 49, urgent = 14;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    const Vec2 p = centre(static_cast<int>(i));
    const bool lifted = static_cast<int>(i) == picked;
    const float lift = lifted ? -4.0f : 0.0f;
    drawRegion(c, ui, "tile_face", p.x, p.y + lift, scale);
    // The lip takes up the bottom of the face art, so the picture is centred on the part above it,
    // half a lip higher than the tile's centre.
    const float faceCentreY = p.y + lift - TileFaceLayout::lip * scale / 2;
    drawRegion(c, tiles, cells[i], p.x, faceCentreY, scale * 0.9f);
    if (lifted) drawRegion(c, ui, "tile_pick", p.x, p.y + lift, scale);
    if (static_cast<int>(i) == hintA || static_cast<int>(i) == hintB) drawRegion(c, ui, "tile_hint", p.x, p.y, scale);
    if (static_cast<int>(i) == bomb || static_cast<int>(i) == urgent) {
      // The game's corner tag: its body a third of the face right of the centre and as far up.
      const bool hot = static_cast<int>(i) == urgent;
      const float tag = 0.89f * scale;
      const Vec2 body{p.x + 0.33f * TileFaceLayout::width * scale, p.y - 0.32f * TileFaceLayout::height * scale};
      if (hot) drawRegion(c, ui, "warning", body.x, body.y, tag * 0.6f);
      // The tag art is shifted right and up from `body`, while the number is centred on `body`
      // itself.
      drawRegion(c, ui, hot ? "bomb_tag_hot" : "bomb_tag", body.x + 4 * tag, body.y - 4 * tag, tag);
      centredText(c, font, hot ? "2" : "9", body.x, body.y + 8, 22, white, false);
    }
  }
  // A pop in flight, to judge the particles over the board.
  const Vec2 pop = centre(35);
  drawRegion(c, ui, "spark", pop.x, pop.y, 2.0f, 0.9f);
  for (int k = 0; k < 6; ++k) {
    // Steps of 1.047 radians are about 60 degrees, so six particles go once round the circle; 0.3
    // tilts the ring.
    const float a = static_cast<float>(k) * 1.047f + 0.3f;
    drawRegion(c, ui, "break_particle", pop.x + std::cos(a) * 30, pop.y + std::sin(a) * 30, 0.7f, 0.85f);
  }

  drawNineSlice(c, ui, "noti_banner", 150, by + boardH + 34, 420, 104);
  centredText(c, font, "Great match!", 360, by + boardH + 96, 34, white);

  // Item bar: hint owned (with count), magic to buy, shuffle unaffordable, one locked.
  drawNineSlice(c, ui, "panel_bottom", 16, 1330, 688, 180);
  const char* icons[] = {"icon_3", "icon_5", "icon_7", "icon_0"};
  for (int k = 0; k < 4; ++k) {
    // The centres 120, 280, 440 and 600 are symmetric about x 360, the middle of the 688-wide bar
    // that starts at 16.
    const float x = 120 + k * 160.0f, y = 1418;
    drawRegion(c, ui, "button", x, y, 1.0f);
    drawRegion(c, ui, icons[k], x, y - 4, 0.85f);
    if (k == 0) {
      drawRegion(c, ui, "badge_count_bg", x + 40, y - 40, 1.0f);
      centredText(c, font, "3", x + 40, y - 32, 22, white, false);
    }
  }
  return c.toImage();
}

}  // namespace pairfall::assets
