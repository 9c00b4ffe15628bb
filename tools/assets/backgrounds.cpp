/*
 * Turns a text file of themes into one full-size picture per theme, in file order. The whole file
 * is parsed before anything is drawn: each layer line becomes a closure that holds its own
 * numbers. Drawing then fills a canvas with the theme's gradient and runs the closures in line
 * order, so later layers paint over earlier ones. Positions and sizes in the file are fractions of
 * the canvas, turned into pixels only when a layer runs.
 */
#include "backgrounds.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "art_random.h"
#include "shapes.h"
#include "textdata.h"

namespace pairfall::assets {

namespace {

constexpr float kW = BackgroundSize::width;
constexpr float kH = BackgroundSize::height;

struct Theme {
  std::string name;
  std::vector<std::pair<Colour, float>> stops;
  float tilt = 0;
  std::vector<std::function<void(Canvas&)>> layers;
};

Colour colourWord(const std::string& w, const std::string& where) {
  if (w.size() != 7 || w[0] != '#') throw std::runtime_error(where + ": expected #RRGGBB, got " + w);
  return Colour::hex(w.c_str());
}

// Needs at least one stop, which parseThemes guarantees, and stops in rising order, since the
// first one at or past v ends the search. Tilt can push v outside the stops, where the end colours
// hold. With stops at 0 and 0.5, v = 0.125 gives k = 0.25 before smoothing.
Colour gradientAt(const Theme& t, float v) {
  const auto& s = t.stops;
  if (v <= s.front().second) return s.front().first;
  for (size_t i = 1; i < s.size(); ++i) {
    if (v <= s[i].second) {
      const float k = (v - s[i - 1].second) / std::max(1e-6f, s[i].second - s[i - 1].second);
      // Smooth the blend so stops never show as creases.
      return mix(s[i - 1].first, s[i].first, smoothstep(0, 1, k));
    }
  }
  return s.back().first;
}

// Pixel loop limited to a box, for shapes much smaller than the screen.
template <class Fn>
void forBox(Canvas& c, float x0, float y0, float x1, float y1, Fn fn) {
  // Clipping here lets shapes hang off the canvas; a box wholly outside gives an empty loop. The +
  // 1 keeps the pixel that holds the far edge: x from 10.7 to 12.3 visits 10, 11 and 12.
  const int ix0 = std::max(0, static_cast<int>(x0)), iy0 = std::max(0, static_cast<int>(y0));
  const int ix1 = std::min(c.width(), static_cast<int>(x1) + 1);
  const int iy1 = std::min(c.height(), static_cast<int>(y1) + 1);
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) fn(x, y, Vec2{x + 0.5f, y + 0.5f});
}

std::function<void(Canvas&)> glowLayer(float x, float y, float r, Colour c) {
  return [=](Canvas& canvas) {
    const Vec2 centre{x * kW, y * kH};
    // Scaled by width alone, also for the vertical extent, so the glow stays a circle on a canvas
    // that isn't square.
    const float radius = r * kW;
    forBox(canvas, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
           [&](int px, int py, Vec2 p) {
             const float t = 1.0f - smoothstep(0.0f, 1.0f, length(p - centre) / radius);
             canvas.blend(px, py, c, t * t);
           });
  };
}

std::function<void(Canvas&)> hillLayer(float y, float amp, float waves, float phase, Colour top, Colour bottom) {
  return [=](Canvas& canvas) {
    const float base = y * kH, height = amp * kH;
    // Starts 2 pixels above the highest crest because the soft edge below reaches 1.25 pixels over
    // it.
    forBox(canvas, 0, base - height - 2, kW, kH, [&](int px, int py, Vec2 p) {
      const float crest = base + height * std::sin(2 * 3.14159265f * (waves * p.x / kW + phase));
      // A 2.5 pixel ramp smooths the outline: coverage is 0 at 1.25 pixels above the crest, 0.5 on
      // it and 1 at 1.25 below.
      const float cov = std::clamp((p.y - crest) / 2.5f + 0.5f, 0.0f, 1.0f);
      if (cov <= 0) return;
      // The floor of 1 keeps the divisor positive where the crest dips to the canvas bottom or
      // beyond.
      const float k = std::clamp((p.y - crest) / std::max(1.0f, kH - crest), 0.0f, 1.0f);
      canvas.blend(px, py, mix(top, bottom, k), cov);
    });
  };
}

std::function<void(Canvas&)> bokehLayer(int seed, int count, float rmin, float rmax, float y0, float y1, Colour c) {
  return [=](Canvas& canvas) {
    // Created inside the closure, so each run repeats the same discs. Adding or reordering draws
    // in the loop changes the picture for every seed.
    Random rng(static_cast<std::uint64_t>(seed) * 7919u + 17u);
    for (int i = 0; i < count; ++i) {
      // Braces fix the order of the two draws, x before y; function arguments would leave it to
      // the compiler.
      const Vec2 centre{rng.range(0, 1) * kW, rng.range(y0, y1) * kH};
      const float radius = rng.range(rmin, rmax) * kW;
      const float strength = rng.range(0.55f, 1.0f);
      forBox(canvas, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius,
             [&](int px, int py, Vec2 p) {
               const float d = length(p - centre) / radius;
               const float cov = 1.0f - smoothstep(0.55f, 1.0f, d);
               if (cov > 0) canvas.blend(px, py, c, cov * strength);
             });
    }
  };
}

std::vector<Theme> parseThemes(const std::string& path) {
  std::vector<Theme> themes;
  for (const DataLine& line : readDataFile(path)) {
    const std::string where = path + ":" + std::to_string(line.number);
    const auto& w = line.words;
    auto num = [&](size_t i) {
      if (i >= w.size()) throw std::runtime_error(where + ": missing value");
      return toFloat(w[i], where);
    };
    auto col = [&](size_t i, size_t alphaAt) {
      if (i >= w.size()) throw std::runtime_error(where + ": missing colour");
      return colourWord(w[i], where).withAlpha(num(alphaAt));
    };
    if (w[0] == "theme") {
      themes.push_back({w.size() > 1 ? w[1] : "", {}, 0, {}});
      continue;
    }
    if (themes.empty()) throw std::runtime_error(where + ": expected 'theme' first");
    Theme& t = themes.back();
    if (w[0] == "gradient") {
      // Appends, so a theme may spread its stops over several gradient lines.
      for (size_t i = 1; i + 1 < w.size(); i += 2) t.stops.push_back({colourWord(w[i], where), num(i + 1)});
    } else if (w[0] == "tilt") {
      t.tilt = num(1);
    } else if (w[0] == "glow") {  // glow X Y RADIUS #RGB ALPHA
      t.layers.push_back(glowLayer(num(1), num(2), num(3), col(4, 5)));
    } else if (w[0] == "hill") {  // hill Y AMPLITUDE WAVES PHASE #TOP ALPHA #BOTTOM ALPHA
      t.layers.push_back(hillLayer(num(1), num(2), num(3), num(4), col(5, 6), col(7, 8)));
    } else if (w[0] == "bokeh") {  // bokeh SEED COUNT RMIN RMAX Y0 Y1 #RGB ALPHA
      t.layers.push_back(
          bokehLayer(toInt(w.at(1), where), toInt(w.at(2), where), num(3), num(4), num(5), num(6), col(7, 8)));
    } else {
      throw std::runtime_error(where + ": unknown keyword " + w[0]);
    }
  }
  // Checked only after the last line, when every theme has all its stops.
  for (const Theme& t : themes)
    if (t.stops.size() < 2) throw std::runtime_error(path + ": theme " + t.name + " needs two gradient stops");
  return themes;
}

}  // namespace

std::vector<Image> drawBackgrounds(const std::string& themesPath) {
  std::vector<Image> out;
  for (const Theme& theme : parseThemes(themesPath)) {
    Canvas canvas(BackgroundSize::width, BackgroundSize::height);
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        // Tilt shifts the gradient across the width and leaves the middle alone: 0.2 moves v by
        // about -0.1 at the left edge and +0.1 at the right.
        const float v = (y + 0.5f) / kH + theme.tilt * ((x + 0.5f) / kW - 0.5f);
        canvas.blend(x, y, gradientAt(theme, v), 1.0f);
      }
    }
    for (const auto& layer : theme.layers) layer(canvas);
    out.push_back(canvas.toImage());
  }
  return out;
}

}  // namespace pairfall::assets
