// The quad batcher and its shader.
#include "platform/gl/batch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace eng::gl {

namespace {

// Gathers quads and fans into one vertex list and one index list and sends them to GL in as few
// draws as their state allows. A batch shares one texture and one blending choice, so a change of
// either, or running out of 16-bit indices, flushes what is queued before the new primitive goes
// in. init runs once with a GL context current, begin opens each frame, and the last primitives of
// a frame are drawn only when flush is called. Colours travel premultiplied from Paint::of to the
// blend, and the covered area is summed on the CPU as primitives arrive.
const char* kVertex = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
attribute vec3 a_shape;
uniform vec2 u_scale;
varying vec2 v_uv;
varying vec4 v_color;
varying vec3 v_shape;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_shape = a_shape;
  gl_Position = vec4(a_pos * u_scale - 1.0, 0.0, 1.0);
}
)";

// Atlas coordinates need more than mediump's ten bits on a 2048-texel atlas.
const char* kFragment = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
varying vec3 v_shape;
void main() {
  float mode = v_shape.x;
  if (mode < 0.5) {
    gl_FragColor = texture2D(u_tex, v_uv) * v_color;
  } else if (mode < 1.5) {
    gl_FragColor = v_color * texture2D(u_tex, v_uv).a;
  } else if (mode < 2.5) {
    float d = length(v_uv);
    gl_FragColor = v_color * (1.0 - smoothstep(1.0 - v_shape.y, 1.0, d));
  } else if (mode < 3.5) {
    float d = clamp(1.0 - length(v_uv), 0.0, 1.0);
    gl_FragColor = v_color * pow(d, v_shape.y);
  } else if (mode < 4.5) {
    float d = length(v_uv);
    float a = smoothstep(v_shape.y - v_shape.z, v_shape.y, d) * (1.0 - smoothstep(1.0 - v_shape.z, 1.0, d));
    gl_FragColor = v_color * a;
  } else if (mode < 5.5) {
    gl_FragColor = v_color * (1.0 - smoothstep(1.0 - v_shape.y, 1.0, abs(v_uv.y)));
  } else {
    gl_FragColor = v_color;
  }
}
)";

// The general shader's mode 0 without its branches. The two formulas must stay the same, since
// flush picks between the programs per batch and the choice must not show in the picture.
const char* kTexturedFragment = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(u_tex, v_uv) * v_color; }
)";

// Returns 0 after logging when the source does not compile; the failed shader is deleted here, a
// good one belongs to the caller.
GLuint compile(GLenum kind, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "gl: shader compile failed: %s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The highest index is then 65535, the last one a uint16_t can hold.
constexpr int kMaxVertices = 65536;

// Of a convex polygon (quads and fans are) inside the frame, in framebuffer pixels; corners are clamped
// to the frame, which is exact for the upright rectangles that cover most of it.
double polygon_area(const Vertex* v, int count, int fb_w, int fb_h) {
  // Shoelace sum, which gives twice the signed area. A quad from x -5 to 5 and y 0 to 10 is
  // clamped to x 0 to 5: the cross terms are 0, 50, 50 and 0, so the area is 50.
  double twice = 0;
  auto at = [&](int i, double& x, double& y) {
    x = std::clamp(static_cast<double>(v[i].x), 0.0, static_cast<double>(fb_w));
    y = std::clamp(static_cast<double>(v[i].y), 0.0, static_cast<double>(fb_h));
  };
  for (int i = 0; i < count; ++i) {
    double ax, ay, bx, by;
    at(i, ax, ay);
    at((i + 1) % count, bx, by);
    twice += ax * by - bx * ay;
  }
  // The sign only tells the winding, so corners in either direction count alike.
  return std::fabs(twice) / 2;
}

}  // namespace

// Links the two sources into a program the caller owns, or logs and returns 0. The attribute names
// are bound before the link because GL applies such bindings only when a program is linked.
GLuint compile_program(const char* vertex_src, const char* fragment_src) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_src), fs = compile(GL_FRAGMENT_SHADER, fragment_src);
  if (!vs || !fs) return 0;
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  // Fixed locations, so that programs sharing the vertex stream agree on them.
  glBindAttribLocation(p, 0, "a_pos");
  glBindAttribLocation(p, 1, "a_uv");
  glBindAttribLocation(p, 2, "a_color");
  glBindAttribLocation(p, 3, "a_shape");
  glLinkProgram(p);
  // GL keeps attached shaders alive until the program goes, so deleting them here only gives up
  // this function's hold.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::fprintf(stderr, "gl: program link failed: %s\n", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Colour {1, 0.5, 0, 0.5} becomes bytes 128, 64, 0 and alpha 128; with glow 1 the alpha byte is 0
// while the colour bytes stay. Alpha is clamped before it multiplies the channels, and each
// product is clamped again before it is rounded to a byte.
Paint Paint::of(Color c, float glow) {
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return {byte(c.r * a), byte(c.g * a), byte(c.b * a), byte(a * (1 - glow))};
}

// Needs the GL context still current. The ids are 0 until init makes them, so a batch that was
// never set up deletes nothing.
Batch::~Batch() {
  if (general_.id) glDeleteProgram(general_.id);
  if (textured_.id) glDeleteProgram(textured_.id);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
}

// False as soon as either program fails to build; flush then draws nothing if the general one is
// missing.
bool Batch::init() {
  for (auto [program, fragment] : {std::pair{&general_, kFragment}, std::pair{&textured_, kTexturedFragment}}) {
    program->id = compile_program(kVertex, fragment);
    if (!program->id) return false;
    program->u_scale = glGetUniformLocation(program->id, "u_scale");
    program->u_tex = glGetUniformLocation(program->id, "u_tex");
  }
  // Asked of the general program only: compile_program fixes the locations, so they hold for the
  // textured one too.
  a_pos_ = glGetAttribLocation(general_.id, "a_pos");
  a_uv_ = glGetAttribLocation(general_.id, "a_uv");
  a_color_ = glGetAttribLocation(general_.id, "a_color");
  a_shape_ = glGetAttribLocation(general_.id, "a_shape");
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  // Room for 1024 quads at four vertices and six indices each; the lists grow beyond that if
  // needed.
  vertices_.reserve(4096);
  indices_.reserve(6144);
  return true;
}

void Batch::begin(int w, int h) {
  // At least 1, as flush divides by both sizes.
  fb_w_ = std::max(1, w);
  fb_h_ = std::max(1, h);
  // Whatever is still queued is dropped, not drawn.
  vertices_.clear();
  indices_.clear();
  texture_ = 0;
  draw_calls_ = 0;
  fill_ = {};
  pending_area_ = 0;
  textured_only_ = true;
  opaque_ = false;
}

// Only notes the texture; flush binds it. What is queued was laid out for the old texture, so it
// has to be drawn before the name changes.
void Batch::use_texture(GLuint texture) {
  if (texture == texture_) return;
  flush();
  texture_ = texture;
}

// Indices are 16 bits: a batch holds at most 65536 vertices.
void Batch::reserve(int vertices) {
  if (static_cast<int>(vertices_.size()) + vertices > kMaxVertices) flush();
}

// Blending is GL state for a whole draw, so opaque and blended primitives cannot share a batch.
// Flushing at each change also keeps the painting order.
void Batch::set_opaque(bool opaque) {
  if (opaque == opaque_) return;
  flush();
  opaque_ = opaque;
}

void Batch::quad(const Vertex (&v)[4], bool opaque) {
  bool clear = true;
  // All four channels have to be zero. An additive paint has alpha 0 but still adds its colour, so
  // it must not be skipped.
  for (const Vertex& x : v) clear = clear && x.r == 0 && x.g == 0 && x.b == 0 && x.a == 0;
  if (clear) return;
  set_opaque(opaque);
  for (const Vertex& x : v) textured_only_ = textured_only_ && x.mode == static_cast<float>(Fill::Texture);
  reserve(4);
  // Counted after reserve, whose flush books the pending area to the batch before this one and
  // sets it to zero.
  pending_area_ += polygon_area(v, 4, fb_w_, fb_h_);
  // Read after reserve too: a flush empties the list, and the indices must start from where the
  // corners really land.
  const auto base = static_cast<std::uint16_t>(vertices_.size());
  vertices_.insert(vertices_.end(), v, v + 4);
  // Two triangles sharing the diagonal from corner 0 to corner 2.
  for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(static_cast<std::uint16_t>(base + i));
}

// Fewer than three points, or more than one batch can index, draw nothing. A fan is blended,
// whatever was set before.
void Batch::fan(const Vertex* v, int count) {
  if (count < 3 || count > kMaxVertices) return;
  set_opaque(false);
  for (int i = 0; i < count; ++i) textured_only_ = textured_only_ && v[i].mode == static_cast<float>(Fill::Texture);
  reserve(count);
  pending_area_ += polygon_area(v, count, fb_w_, fb_h_);
  const auto base = static_cast<std::uint16_t>(vertices_.size());
  vertices_.insert(vertices_.end(), v, v + count);
  // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4, so count - 2 in all.
  for (int i = 1; i + 1 < count; ++i) {
    indices_.push_back(base);
    indices_.push_back(static_cast<std::uint16_t>(base + i));
    indices_.push_back(static_cast<std::uint16_t>(base + i + 1));
  }
}

// Sends the queue as one draw and empties it. The texture and the opaque setting outlive the
// flush, so later primitives go on under the same state. With nothing queued, or no program, the
// lists are just cleared and no draw is counted.
void Batch::flush() {
  if (indices_.empty() || !general_.id) {
    vertices_.clear();
    indices_.clear();
    textured_only_ = true;
    pending_area_ = 0;
    return;
  }
  (opaque_ ? fill_.opaque : fill_.blended) += pending_area_;
  if (!textured_only_) fill_.general += pending_area_;
  pending_area_ = 0;
  const Program& p = textured_only_ ? textured_ : general_;
  glUseProgram(p.id);
  // Set after glUseProgram, since uniforms go to the program in use. In a frame 800 wide the scale
  // is 0.0025, so x = 400 becomes 400 * 0.0025 - 1 = 0, the middle of clip space.
  glUniform2f(p.u_scale, 2.0f / static_cast<float>(fb_w_), 2.0f / static_cast<float>(fb_h_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glUniform1i(p.u_tex, 0);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint16_t)),
               indices_.data(), GL_STREAM_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  // The attributes are set up again at each flush because other drawing, such as
  // Painter::circular_reveal, points location 0 at its own buffer and disables 1 to 3. A location
  // of -1 means the linked program has no such attribute.
  auto attrib = [&](GLint loc, int n, GLenum type, bool norm, std::size_t offset) {
    if (loc < 0) return;
    glEnableVertexAttribArray(static_cast<GLuint>(loc));
    glVertexAttribPointer(
        static_cast<GLuint>(loc), n, type, norm ? GL_TRUE : GL_FALSE, stride,
        reinterpret_cast<const void*>(offset));  // NOLINT(performance-no-int-to-ptr): GL takes offsets so
  };
  attrib(a_pos_, 2, GL_FLOAT, false, offsetof(Vertex, x));
  attrib(a_uv_, 2, GL_FLOAT, false, offsetof(Vertex, u));
  // Normalised, so that byte 255 reaches the shader as 1.0.
  attrib(a_color_, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, r));
  attrib(a_shape_, 3, GL_FLOAT, false, offsetof(Vertex, mode));
  // The renderer keeps blending on; an opaque batch turns it off for its own draw only.
  if (opaque_) glDisable(GL_BLEND);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT, nullptr);
  if (opaque_) glEnable(GL_BLEND);
  ++draw_calls_;
  vertices_.clear();
  indices_.clear();
  textured_only_ = true;
}

}  // namespace eng::gl
