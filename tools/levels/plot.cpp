// The progression plot: a small raster canvas of its own (rectangles, lines, dots, text from a TrueType
// font, see plot_font.h), written as PNG with stb.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/turn.h"
#include "tools/levels/plot_font.h"
#include "tools/levels/report.h"

namespace levels {

namespace {

// Three bytes in the order the canvas stores them and the PNG takes them.
struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255}, kInk{40, 40, 48}, kGrid{222, 222, 228}, kMuted{120, 120, 130};
// Each curve and its swatch in the key use the same constant, so a colour changed here changes in
// both places.
constexpr Rgb kWin{38, 110, 200}, kWinItems{40, 160, 80}, kSolve{150, 150, 160}, kTime{235, 140, 30};
constexpr Rgb kCasual{200, 50, 90}, kCasualItems{150, 90, 200}, kGold{190, 150, 20};
// Backgrounds for whole columns, pale so that curves stay readable on them. The key has its own
// darker literals for these two, which have to be changed by hand alongside them.
constexpr Rgb kHard{252, 226, 226}, kBreather{226, 244, 230};
// Gravity codes: none, left, up, right, down.
// A colour a gravity code, in the enum's order.
constexpr Rgb kDir[turn::kGravityCodes] = {
    {200, 200, 205}, {66, 133, 244}, {52, 168, 83}, {251, 140, 0}, {156, 39, 176}};

// Pixels are RGB, row by row from the top, so y grows downward; the sheet starts white. All
// drawing ends in blend, which drops what falls outside, so the shapes need no clipping of their
// own.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w * h * 3), 255) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Mixes c over what is there: a share a of the new colour, the rest of the old. A channel at 255
  // blended with 40 at a = 0.5 gives 147.5, stored as 148. Shares above 1 count as 1, and zero or
  // less leaves the pixel alone.
  void blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    a = std::min(1.0, a);
    std::uint8_t* p =
        &px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 3];
    const std::uint8_t rgb[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::lround(p[k] * (1 - a) + rgb[k] * a));
  }
  // The corners may come in either order. Edges grow outward to whole pixels with no soft border:
  // x from 10.2 to 12.5 fills columns 10, 11 and 12, so rectangles that share a fractional edge
  // overlap there and the later one shows.
  void rect(double x0, double y0, double x1, double y1, Rgb c, double a = 1) {
    for (int y = static_cast<int>(std::floor(std::min(y0, y1))); y < static_cast<int>(std::ceil(std::max(y0, y1))); ++y)
      for (int x = static_cast<int>(std::floor(std::min(x0, x1))); x < static_cast<int>(std::ceil(std::max(x0, x1)));
           ++x)
        blend(x, y, c, a);
  }
  // A line of a given width, drawn as a run of overlapping dots.
  void line(double x0, double y0, double x1, double y1, Rgb c, double width, bool dashed = false) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Two dots a pixel leave no gaps: a 10-pixel line takes 20 steps. At least one step keeps the
    // division below defined when both ends coincide.
    const int steps = std::max(1, static_cast<int>(len * 2));
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      // Six pixels drawn, six skipped, measured from this line's own start; a curve made of
      // several calls starts the pattern again at each segment.
      if (dashed && static_cast<int>(t * len / 6) % 2) continue;
      dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
    }
  }
  // The edge fades over one pixel: with r = 2, a pixel centre at distance 1.5 gets full colour, at
  // 2 half, at 2.5 none. The box is a pixel wider than the radius to take in that fringe.
  void dot(double cx, double cy, double r, Rgb c) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        blend(x, y, c, std::clamp(r + 0.5 - d, 0.0, 1.0));
      }
  }
  bool write(const std::string& path) const { return stbi_write_png(path.c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// Joins the glyph reader to the canvas. width and draw add up the same scaled advances, without
// kerning, so a measured width is where the pen stops; right-aligned and centred text depends on
// that.
class Font {
 public:
  bool load(const std::string& path, std::string& error) { return font_.load_file(path, error); }
  double width(const std::string& s, double px) const {
    const double scale = font_.scale_for(px);
    double w = 0;
    // Each byte is one character code. The cast keeps bytes above 127 from turning negative and
    // then into huge codes.
    for (char c : s) w += font_.advance(font_.glyph_index(static_cast<unsigned char>(c))) * scale;
    return w;
  }
  // Text with its baseline at y; vertical text reads upward from (x, y).
  void draw(Canvas& cv, const std::string& s, double x, double y, double px, Rgb c, bool vertical = false) const {
    const double scale = font_.scale_for(px);
    double pen = 0;
    GlyphBitmap g;
    for (char letter : s) {
      const int glyph = font_.glyph_index(static_cast<unsigned char>(letter));
      // A damaged letter outside the ASCII the font was checked for is left blank.
      if (font_.bitmap(glyph, scale, g))
        for (int j = 0; j < g.h; ++j)
          for (int i = 0; i < g.w; ++i) {
            const double a =
                g.coverage[static_cast<std::size_t>(j) * static_cast<std::size_t>(g.w) + static_cast<std::size_t>(i)] /
                255.0;
            // g.x and g.y place the bitmap's top left corner relative to the pen; gy is negative
            // above the baseline.
            const double gx = pen + g.x + i, gy = g.y + j;  // in the text's own frame, baseline at 0
            // A quarter turn to the left: along the text becomes up the canvas, and above the
            // baseline becomes left. From (100, 200), gx = 10 and gy = -3 land on (97, 190).
            if (vertical) cv.blend(static_cast<int>(x + gy), static_cast<int>(y - gx), c, a);
            else cv.blend(static_cast<int>(x + gx), static_cast<int>(y + gy), c, a);
          }
      // The pen moves on even when nothing was drawn, so a blank letter keeps its space and the
      // total still equals width().
      pen += font_.advance(glyph) * scale;
    }
  }

 private:
  TrueType font_;
};

}  // namespace

// Works from back to front, since later drawing covers earlier: column backgrounds, grid, curves,
// axis, then lanes and labels. The font is loaded before anything else, so a bad one fails before
// any image is written. casual may be null, which leaves out the gold curve and its axis.
bool write_plot(const std::string& png_path, const std::vector<Row>& rows, const ItemTable& items,
                const EconomyResult* casual, const std::string& caption, const std::string& font_path,
                std::string& error) {
  Font font;
  std::string why;
  if (!font.load(font_path, why)) {
    error = "cannot use the font " + font_path + ": " + why;
    return false;
  }
  const int n = static_cast<int>(rows.size());
  // Column width shrinks as levels are added, within limits: 100 levels get 15 pixels each, 30 are
  // held at 40, and 200 are held at 9, which makes the image wider instead.
  const double step = std::clamp(1500.0 / std::max(n, 1), 9.0, 40.0);
  const double left = 150, right = 80, top = 70, chart_h = 380;
  const int lanes = 6;
  const double lane_h = 24, lane_gap = 6, lanes_top = top + chart_h + 34;
  // The labels of what each row brings first, read upward under the lanes: as tall as the longest.
  const double label_px = std::min(13.0, step + 2);
  // The labels are built and measured before the canvas exists, because the longest one sets the
  // image's height.
  std::vector<std::string> labels(rows.size());
  double firsts_h = 20;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t k = 0; k < rows[i].firsts.size(); ++k) labels[i] += (k ? ", " : "") + rows[i].firsts[k];
    firsts_h = std::max(firsts_h, font.width(labels[i], label_px) + 16);
  }
  const double firsts_top = lanes_top + lanes * (lane_h + lane_gap) + 6;
  // With 100 levels the width is 150 + 1500 + 80 = 1730. The last 40 pixels of the height leave
  // room for the legend line at the bottom.
  const int W = static_cast<int>(left + step * n + right), H = static_cast<int>(firsts_top + firsts_h + 40);
  Canvas cv(W, H);
  // x_of gives the middle of a column, not its left edge; the bands and bars step half a width to
  // each side of it.
  auto x_of = [&](int i) { return left + step * (i + 0.5); };
  // Shares run upward while y runs downward: 0 is the chart's bottom edge, 1 its top, and 0.5
  // gives 70 + 190 = 260.
  auto y_of = [&](double share) { return top + chart_h * (1 - share); };

  font.draw(cv, "Pairfall levels: both players' win rates, level by level", left, 28, 20, kInk);
  // The caption starts where the title ends, found by measuring the same words again, so both
  // copies of the title have to stay identical.
  font.draw(cv, caption, left + font.width("Pairfall levels: both players' win rates, level by level", 20) + 24, 28, 14,
            kMuted);
  struct Key {
    const char* text;
    Rgb c;
  };
  const Key keys[] = {{"good, no items", kWin},
                      {"good, items", kWinItems},
                      {"casual, no items", kCasual},
                      {"casual, items", kCasualItems},
                      {"clearable", kSolve},
                      {"casual's clock left", kTime},
                      {"casual campaign's gold (right axis)", kGold},
                      {"hard", {240, 170, 170}},
                      {"breather", {160, 210, 170}}};
  double kx = left;
  for (const Key& k : keys) {
    cv.rect(kx, 42, kx + 18, 52, k.c);
    font.draw(cv, k.text, kx + 24, 53, 14, kInk);
    kx += 40 + font.width(k.text, 14);
  }

  // Painted before the grid and the curves, which would otherwise be hidden. A level that is_hard
  // accepts gets the hard colour whatever its note says.
  for (int i = 0; i < n; ++i) {
    const Level& l = *rows[static_cast<std::size_t>(i)].level;
    if (is_hard(l)) cv.rect(x_of(i) - step / 2, top, x_of(i) + step / 2, top + chart_h, kHard);
    else if (l.note == "breather") cv.rect(x_of(i) - step / 2, top, x_of(i) + step / 2, top + chart_h, kBreather);
  }
  for (int pct = 0; pct <= 100; pct += 10) {
    const double y = y_of(pct / 100.0);
    cv.line(left, y, left + step * n, y, kGrid, pct % 50 == 0 ? 1.6 : 1.0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", pct);
    font.draw(cv, buf, left - 12 - font.width(buf, 13), y + 5, 13, kMuted);
  }
  for (double target : {0.5, 0.7, 0.9}) cv.line(left, y_of(target), left + step * n, y_of(target), kMuted, 1.2, true);

  // Joins neighbouring rows that have data and breaks the line at one that has none; value is not
  // called for such a row. The dots keep a lone row between two gaps visible.
  auto series = [&](auto value, bool (*has)(const Row&), Rgb c, double width, bool dashed = false) {
    bool have_prev = false;
    double px = 0, py = 0;
    for (int i = 0; i < n; ++i) {
      const Row& r = rows[static_cast<std::size_t>(i)];
      if (!has(r)) {
        have_prev = false;
        continue;
      }
      const double x = x_of(i), y = y_of(value(r));
      if (have_prev) cv.line(px, py, x, y, c, width, dashed);
      if (!dashed) cv.dot(x, y, width, c);
      px = x;
      py = y;
      have_prev = true;
    }
  };
  auto solved = [](const Row& r) { return r.solved; };
  auto played = [](const Row& r) { return r.played; };
  series([](const Row& r) { return r.solve.share(); }, solved, kSolve, 1.6);
  series([](const Row& r) { return r.casual.time_left; }, played, kTime, 1.6);
  // The casual campaign's gold held after each level, on its own scale (the right axis).
  if (casual && !casual->levels.empty()) {
    double most = 1;
    for (const LevelEconomy& e : casual->levels) most = std::max(most, e.gold_after);
    // The top of the gold axis is rounded up to a multiple of 50: 230 becomes 250. As most starts
    // at 1, the divisor is at least 50 even if no gold was ever held.
    most = std::ceil(most / 50) * 50;
    // Campaign levels and rows are matched by position, and the line stops at the end of the
    // shorter list.
    for (std::size_t i = 0; i + 1 < casual->levels.size() && i + 1 < rows.size(); ++i)
      cv.line(x_of(static_cast<int>(i)), y_of(casual->levels[i].gold_after / most), x_of(static_cast<int>(i) + 1),
              y_of(casual->levels[i + 1].gold_after / most), kGold, 1.6, true);
    for (int k = 0; k <= 2; ++k) {
      const std::string s = std::to_string(static_cast<int>(most * k / 2)) + " gold";
      font.draw(cv, s, left + step * n + 6, y_of(k / 2.0) + 5, 12, kGold);
    }
  }
  // The casual player's lines over the good one's, thinner, so that both show where they agree.
  series([](const Row& r) { return r.play.win_items(); }, played, kWinItems, 2.6);
  series([](const Row& r) { return r.play.win(); }, played, kWin, 3.0);
  series([](const Row& r) { return r.casual.win_items(); }, played, kCasualItems, 1.4);
  series([](const Row& r) { return r.casual.win(); }, played, kCasual, 1.6);

  // The level axis.
  const double axis_y = top + chart_h;
  cv.line(left, axis_y, left + step * n, axis_y, kInk, 1.4);
  for (int i = 0; i < n; ++i) {
    const int number = rows[static_cast<std::size_t>(i)].level->number;
    // Labels go by the level's own number, not its position, so they stay right if the rows skip a
    // number.
    if (number % 10 != 0 && number != 1) continue;
    cv.line(x_of(i), axis_y, x_of(i), axis_y + 6, kInk, 1.2);
    const std::string s = std::to_string(number);
    font.draw(cv, s, x_of(i) - font.width(s, 13) / 2, axis_y + 20, 13, kInk);
  }

  // The mechanics, lane by lane under the axis.
  const char* lane_names[lanes] = {"board cells", "gravity", "bombs", "gold pairs", "pairs a kind", "seconds a pair"};
  // The position of a name in lane_names is the lane number that the drawing below uses. The
  // backdrops come first so that the bars lie on them.
  for (int k = 0; k < lanes; ++k) {
    const double y0 = lanes_top + k * (lane_h + lane_gap);
    font.draw(cv, lane_names[k], left - 12 - font.width(lane_names[k], 13), y0 + lane_h - 7, 13, kInk);
    cv.rect(left, y0, left + step * n, y0 + lane_h, {246, 246, 248});
  }
  const double cell_w = std::max(1.0, step - 2);
  for (int i = 0; i < n; ++i) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    const table::LevelRow& w = r.level->row;
    const double x0 = x_of(i) - cell_w / 2, x1 = x_of(i) + cell_w / 2;
    // Bars grow up from the lane's floor. A share below 0.05 is raised to it, so small values
    // still show, and one above 1 is cut at the lane's top.
    auto bar = [&](int lane, double share, Rgb c) {
      const double y1 = lanes_top + lane * (lane_h + lane_gap) + lane_h;
      cv.rect(x0, y1 - lane_h * std::clamp(share, 0.05, 1.0), x1, y1, c);
    };
    bar(0, w.W * w.H / 80.0, w.group_img == 1 ? Rgb{230, 120, 90} : Rgb{110, 140, 190});
    // The program: one coloured slice per entry, as wide as its share of the removals.
    {
      const double y0 = lanes_top + (lane_h + lane_gap);
      double total = 0;
      // A turn count below 1 weighs as 1, here and in the slice widths, so the slices fill the
      // cell exactly. Turns 3, 1 and 0 weigh 3, 1 and 1: in a 10-pixel cell they take 6, 2 and 2
      // pixels.
      for (auto t : w.align_turn) total += std::max(1, t);
      double x = x0;
      for (std::size_t e = 0; e < w.align_dir.size(); ++e) {
        const double wdt = cell_w * std::max(1, w.align_turn[e]) / total;
        // Keeps a code that is no gravity from indexing past kDir; it is drawn as entry 0, grey.
        const int d = turn::is_gravity(w.align_dir[e]) ? w.align_dir[e] : 0;
        cv.rect(x, y0, x + wdt, y0 + lane_h, kDir[d]);
        x += wdt;
      }
    }
    if (w.num_bomb > 0) {
      int lowest = 1 << 30;
      for (std::int32_t b = 0; b < w.num_bomb; ++b) lowest = std::min(lowest, w.turn_bomb[static_cast<std::size_t>(b)]);
      // Redder the sooner the first bomb goes off against the pairs there are.
      const double urgency = std::clamp(1.0 - static_cast<double>(lowest) / pairs_of(w), 0.0, 1.0);
      // With 20 pairs and the lowest count at 5, urgency is 0.75 and the red channel 210.
      bar(2, w.num_bomb / 6.0, {static_cast<std::uint8_t>(120 + 120 * urgency), 60, 60});
    }
    if (w.gold > 0) bar(3, w.gold / 6.0, {220, 180, 40});
    bar(4, pairs_per_kind(w) / 4.0, {120, 160, 120});
    // A 2:30 clock lasts 148 seconds, so 40 pairs get 3.7 each, about 0.31 of the lane's 12.
    const double spp = pairs_of(w) ? static_cast<double>(clock_seconds(w.time_play)) / pairs_of(w) : 0;
    bar(5, spp / 12.0, {180, 140, 200});
  }
  // The item unlocks, as letters on the axis.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < n; ++i)
      if (rows[static_cast<std::size_t>(i)].level->number == items.unlock[static_cast<std::size_t>(k)]) {
        // k follows the order of the Item enum. An item whose unlock level is not among the rows
        // gets no mark.
        const char* s = k == 0 ? "H" : k == 1 ? "M" : "S";
        cv.dot(x_of(i), axis_y - 10, 8, kInk);
        font.draw(cv, s, x_of(i) - font.width(s, 12) / 2, axis_y - 5, 12, kWhite);
      }
  font.draw(cv, "new", left - 12 - font.width("new", 13), firsts_top + 16, 13, kInk);
  for (int i = 0; i < n; ++i) {
    const std::string& text = labels[static_cast<std::size_t>(i)];
    if (text.empty()) continue;
    cv.line(x_of(i), firsts_top - 4, x_of(i), firsts_top + 2, kInk, 1);
    // Vertical text climbs from its start, so the start is lowered by the text's own width and
    // every label ends at the same height under the lanes.
    font.draw(cv, text, x_of(i) - label_px / 3, firsts_top + 6 + font.width(text, label_px), label_px, kInk, true);
  }
  // Puts the colours of kDir and of the first lane's bars into words; a change to either belongs
  // here too.
  const char* legend =
      "gravity: grey still, blue left, green up, orange right, purple down; board cells: red bars "
      "use the food pictures; H M S: hint, magic, shuffle unlock";
  font.draw(cv, legend, left, H - 14, 13, kMuted);
  if (!cv.write(png_path)) {
    error = "cannot write " + png_path;
    return false;
  }
  return true;
}

}  // namespace levels
