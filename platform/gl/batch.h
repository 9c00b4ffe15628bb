// The quad batcher: every primitive of a frame goes through one vertex stream and one shader whose
// per-vertex mode picks a textured, glyph or procedural (disc, glow, ring, bar) fill. GLES2 / WebGL 1.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace eng::gl {

enum class Fill : std::uint8_t {
  Texture = 0,  // texel x colour (both premultiplied)
  Glyph = 1,    // colour x texel alpha (the glyph atlas)
  Disc = 2,     // uv in [-1,1]^2; p1 = edge softness in uv units
  Glow = 3,     // soft radial falloff; p1 = falloff exponent
  Ring = 4,     // p1 = inner radius, p2 = edge softness (uv units)
  Bar = 5,      // uv.y in [-1,1] across the bar; p1 = edge softness
  Solid = 6,
};

struct Vertex {
  float x, y;  // framebuffer pixels, y up
  float u, v;
  std::uint8_t r, g, b, a;  // premultiplied
  float mode, p1, p2;
};

// Premultiplied colour. glow = 1 makes it additive (alpha 0) under the premultiplied blend.
struct Paint {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  static Paint of(Color c, float glow = 0);
};

class Batch {
 public:
  Batch() = default;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  bool init();
  void begin(int framebuffer_w, int framebuffer_h);
  // Textured fills need their texture bound; procedural fills draw with whatever is bound.
  void use_texture(GLuint texture);
  // A quad from corners in order bottom-left, bottom-right, top-right, top-left. Opaque: it covers what is
  // beneath it whole (alpha 1 everywhere), so it is drawn without blending. A quad of no colour at all is
  // left out: it would change no pixel.
  void quad(const Vertex (&v)[4], bool opaque = false);
  // Triangles as a fan around v[0].
  void fan(const Vertex* v, int count);
  void flush();
  int draw_calls() const { return draw_calls_; }
  // Pixels covered this frame (sum of primitive areas): what a software rasterizer pays for.
  struct Fillrate {
    double opaque = 0, blended = 0, general = 0;  // general: through the full program's branches
  };
  const Fillrate& fillrate() const { return fill_; }

 private:
  void reserve(int vertices);
  void set_opaque(bool opaque);
  // The full program and one for batches that only sample their texture, the most of a frame's pixels:
  // a software rasterizer runs every branch of a shader for every pixel.
  struct Program {
    GLuint id = 0;
    GLint u_scale = -1, u_tex = -1;
  };
  Program general_, textured_;
  GLuint vbo_ = 0, ibo_ = 0;
  GLint a_pos_ = -1, a_uv_ = -1, a_color_ = -1, a_shape_ = -1;
  GLuint texture_ = 0;
  bool textured_only_ = true;  // every quad of the batch is a plain textured one
  bool opaque_ = false;
  int fb_w_ = 1, fb_h_ = 1;
  std::vector<Vertex> vertices_;
  std::vector<std::uint16_t> indices_;
  int draw_calls_ = 0;
  Fillrate fill_;
  double pending_area_ = 0;  // of the vertices not yet flushed
};

GLuint compile_program(const char* vertex_src, const char* fragment_src);

}  // namespace eng::gl
