// Small value types shared by the engine stand-in: vectors and colours.
#pragma once
#include <cmath>

namespace eng {

// Equality is exact on both floats, with no tolerance, so a value reached by arithmetic can differ
// from the same point written as a constant.
struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Being implicit, this lets a Vec2 go straight into distance() or lerp() at z = 0. The way back
  // is the explicit xy(), because it drops z.
  Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: mirrors the engine's implicit 2D/3D conversion
  Vec2 xy() const { return {x, y}; }
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// Multiplies component by component, as for a scale; it is neither a dot nor a cross product.
inline Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
// t is not clamped: from 2 to 6, t = 0.5 gives 4 and t = 1.5 overshoots to 8.
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color p, Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; }
};

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color gray{0.5f, 0.5f, 0.5f, 1};
}  // namespace colors

}  // namespace eng
