// Signed-distance shapes and the painters that turn them into anti-aliased pixels.
// Distances are in pixels, negative inside, so one-pixel coverage falls out of
// the distance itself and every edge is crisp at the size it is drawn.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "image.h"

namespace pairfall::assets {

struct Vec2 {
  float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
inline Vec2 rotate(Vec2 p, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

inline float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

using Sdf = std::function<float(Vec2)>;
using Paint = std::function<Colour(Vec2)>;

namespace sdf {

inline float circle(Vec2 p, Vec2 c, float r) { return length(p - c) - r; }

inline float ellipse(Vec2 p, Vec2 c, Vec2 radii) {
  // Scaled-circle approximation; exact enough for soft highlights.
  const Vec2 q{(p.x - c.x) / radii.x, (p.y - c.y) / radii.y};
  return (length(q) - 1.0f) * std::min(radii.x, radii.y);
}

inline float roundRect(Vec2 p, Vec2 c, Vec2 half, float r) {
  const Vec2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
  const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

inline float segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return length(pa - ba * h);
}

inline float capsule(Vec2 p, Vec2 a, Vec2 b, float r) { return segment(p, a, b) - r; }

// Exact signed distance to a closed polygon (any winding).
inline float polygon(Vec2 p, std::span<const Vec2> v) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i], w = p - v[i];
    const Vec2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

inline std::vector<Vec2> starPoints(Vec2 c, float outer, float inner, int points, float turn) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    const float a = turn + static_cast<float>(i) * 3.14159265f / static_cast<float>(points);
    const float r = (i % 2 == 0) ? outer : inner;
    v.push_back({c.x + std::sin(a) * r, c.y - std::cos(a) * r});
  }
  return v;
}

// Distance to a polyline sampled from a cubic Bezier, as a stroke of half-width r.
inline std::vector<Vec2> bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, int steps) {
  std::vector<Vec2> pts;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps), u = 1 - t;
    pts.push_back(a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t));
  }
  return pts;
}
inline float stroke(Vec2 p, std::span<const Vec2> pts, float r) {
  float d = 1e9f;
  for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, segment(p, pts[i - 1], pts[i]));
  return d - r;
}

inline float unite(float a, float b) { return std::min(a, b); }
inline float subtract(float a, float b) { return std::max(a, -b); }
inline float intersect(float a, float b) { return std::max(a, b); }
inline float ring(float d, float halfWidth) { return std::fabs(d) - halfWidth; }

}  // namespace sdf

// One-pixel anti-aliasing straight from the distance.
inline float coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

inline Paint solid(Colour c) {
  return [c](Vec2) { return c; };
}
inline Paint vertical(Colour top, Colour bottom, float y0, float y1) {
  return [=](Vec2 p) { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}
inline Paint radial(Colour inner, Colour outer, Vec2 c, float r) {
  return [=](Vec2 p) { return mix(inner, outer, std::clamp(length(p - c) / r, 0.0f, 1.0f)); };
}

// Fills the shape with anti-aliased edges.
inline void fill(Canvas& canvas, const Sdf& shape, const Paint& paint) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      const float cov = coverage(shape(p));
      if (cov > 0.0f) canvas.blend(x, y, paint(p), cov);
    }
  }
}
inline void fill(Canvas& canvas, const Sdf& shape, Colour c) { fill(canvas, shape, solid(c)); }

// A blurred copy of the shape: coverage ramps smoothly over `blur` pixels
// on each side of the edge, close to a Gaussian-blurred silhouette.
inline void softFill(Canvas& canvas, const Sdf& shape, Colour c, float blur) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      const float cov = 1.0f - smoothstep(-blur, blur, shape(p));
      if (cov > 0.0f) canvas.blend(x, y, c, cov);
    }
  }
}

// Light that falls off outside the shape's edge and fades inside it too.
inline void glow(Canvas& canvas, const Sdf& shape, Colour c, float reach) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Vec2 p{x + 0.5f, y + 0.5f};
      const float d = std::fabs(shape(p));
      const float t = std::max(0.0f, 1.0f - d / reach);
      if (t > 0.0f) canvas.blend(x, y, c, t * t);
    }
  }
}

// Removes the shape from what is already drawn.
inline void cut(Canvas& canvas, const Sdf& shape) {
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const float cov = coverage(shape({x + 0.5f, y + 0.5f}));
      if (cov > 0.0f) canvas.erase(x, y, cov);
    }
  }
}

}  // namespace pairfall::assets
