// Textures, atlas lookups and the drawing primitives.
#include "platform/gl/painter.h"

#include <dirent.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace eng::gl {

namespace {

constexpr float kPi = 3.14159265358979f;

const char* kRevealVertex = R"(
attribute vec2 a_pos;
uniform vec2 u_scale;
void main() { gl_Position = vec4(a_pos * u_scale - 1.0, 0.0, 1.0); }
)";

const char* kRevealFragment = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec2 u_centre;
uniform float u_radius;
uniform vec4 u_color;
void main() {
  float d = distance(gl_FragCoord.xy, u_centre);
  // A soft rim a few pixels wide reads as a lens closing rather than a cut-out; closed, it covers all.
  float a = smoothstep(u_radius - min(6.0, u_radius), u_radius + 1.0, d);
  gl_FragColor = u_color * a;
}
)";

int next_pow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

bool read_file(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[8192];
  std::size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

// The atlas manifests of a content folder (dir empty or ending in '/'): each NAME.txt, by name.
std::vector<std::string> atlas_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string f = e->d_name;
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".txt") == 0) names.push_back(f.substr(0, f.size() - 4));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A steady, well-saturated colour per name, so that missing pictures stay distinguishable.
Color placeholder_color(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (const char ch : name) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
  const float hue = static_cast<float>(h % 360) / 60.0f;
  const float s = 0.55f, v = 0.92f;
  const float c = v * s, x = c * (1 - std::fabs(std::fmod(hue, 2.0f) - 1)), m = v - c;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {r + m, g + m, b + m, 1};
}

Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

Vertex vtx(float x, float y, float u, float v, Paint p, Fill m, float p1 = 0, float p2 = 0) {
  return {x, y, u, v, p.r, p.g, p.b, p.a, static_cast<float>(m), p1, p2};
}

}  // namespace

struct Painter::LaidText {
  std::vector<RichGlyph> glyphs;
  std::vector<TextLine> lines;
  float px = 0;      // final pixel size after fitting
  float scale = 0;   // font units to pixels
  float line_h = 0;  // pixels
  float cap = 0;     // pixels
};

Painter::Painter() = default;

Painter::~Painter() {
  for (auto& [name, t] : textures_)
    if (t && t->id) glDeleteTextures(1, &t->id);
  if (white_) glDeleteTextures(1, &white_);
  if (reveal_program_) glDeleteProgram(reveal_program_);
  if (reveal_vbo_) glDeleteBuffers(1, &reveal_vbo_);
}

bool Painter::init(const std::string& content_dir) {
  dir_ = content_dir;
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  if (!batch_.init()) return false;
  reveal_program_ = compile_program(kRevealVertex, kRevealFragment);
  if (!reveal_program_) return false;
  reveal_scale_ = glGetUniformLocation(reveal_program_, "u_scale");
  reveal_centre_ = glGetUniformLocation(reveal_program_, "u_centre");
  reveal_radius_ = glGetUniformLocation(reveal_program_, "u_radius");
  reveal_color_ = glGetUniformLocation(reveal_program_, "u_color");
  glGenBuffers(1, &reveal_vbo_);

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  std::vector<std::string> fonts{dir_ + "font.ttf"};
#ifndef __EMSCRIPTEN__
  fonts.emplace_back("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf");
  fonts.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
#endif
  if (font_.load(fonts)) font_.create_texture();
  else std::fprintf(stderr, "gl: no font found in %s; text is not drawn\n", dir_.c_str());

  // The atlases share one texture when it fits, so that sprites from different atlases drawn together
  // (a picture on its backing, the frame around them) go out in one draw.
  build_sheet(atlas_names(dir_));
  find_content();
  return true;
}

void Painter::find_content() {
  content_found_ = false;
  for (const auto& [name, info] : atlases_)
    for (const PageInfo& page : info.pages)
      if (!info.regions.empty() && page.texture) content_found_ = true;
}

void Painter::content_changed() {
  // Nothing is read here: a page or picture is read when a sprite first draws from it. The pages keep
  // arriving while the player plays, most of them of picture sets the board does not show, and reading one
  // costs a decode and an upload, a frame's worth where the GPU is software.
  // The sprites are looked up again, so those drawn as placeholders pick up what came.
  for (auto it = atlases_.begin(); it != atlases_.end();) {
    // A folder read as standalone pictures may have had its manifest arrive.
    it = it->second.has_manifest ? std::next(it) : atlases_.erase(it);
  }
  for (auto it = textures_.begin(); it != textures_.end();) it = it->second ? std::next(it) : textures_.erase(it);
  if (!font_.ok()) {
    if (font_.load({dir_ + "font.ttf"})) {
      font_.create_texture();
      ++generation_;
    }
  }
  sprites_.clear();
  find_content();
}

std::string Painter::file_of(const std::string& name) {
  const auto slash = name.find('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  std::string region = slash == std::string::npos ? name : name.substr(slash + 1);
  const AtlasInfo& at = atlas(folder);
  if (!at.has_manifest) return region;
  auto r = at.regions.find(region);
  if (r == at.regions.end() || r->second.page < 0 || r->second.page >= static_cast<int>(at.pages.size())) return {};
  return at.pages[static_cast<std::size_t>(r->second.page)].file;
}

namespace {

struct Decoded {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // premultiplied RGBA
};

bool decode(const std::string& path, Decoded& out) {
  int n = 0;
  unsigned char* px = stbi_load(path.c_str(), &out.w, &out.h, &n, 4);
  if (!px) return false;
  const std::size_t count = static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h);
  out.px.assign(px, px + count * 4);
  stbi_image_free(px);
  if (n == 3) return true;  // no alpha in the file: nothing to premultiply
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* p = out.px.data() + i * 4;
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
  }
  return true;
}

int max_texture_size() {
  GLint max_size = 2048;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  return max_size;
}

// Mipmapped and clamped; WebGL 1 needs power-of-two sizes for both. Null pixels: a clear texture, to be
// filled by parts and its mipmaps made then.
std::unique_ptr<Texture> upload(const unsigned char* px, int w, int h, int tw, int th) {
  auto t = std::make_unique<Texture>();
  t->w = w;
  t->h = h;
  t->tex_w = tw;
  t->tex_h = th;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
#ifdef __EMSCRIPTEN__
  // WebGL hands out new textures cleared: no need to build and send a buffer of zeros.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
#else
  // GLES leaves a texture made without pixels undefined, and mipmaps would carry that into the edges.
  std::vector<unsigned char> clear;
  if (!px) clear.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, px ? px : clear.data());
#endif
  if (px) glGenerateMipmap(GL_TEXTURE_2D);
  // Bilinear in the nearest mip level: blending two levels per pixel (trilinear) costs a software
  // rasterizer a quarter of its frame rate on a full board, for a difference no one sees at these scales.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace

namespace {

// Mipmapped and clamped, in a power-of-two texture as WebGL 1 needs for both. The padding repeats the last
// row and column, so that sampling at the picture's edge never blends in the padding. Null when the GPU
// cannot hold it.
std::unique_ptr<Texture> padded_texture(const Decoded& d, const std::string& file) {
  const int tw = next_pow2(d.w), th = next_pow2(d.h), max_size = max_texture_size();
  if (tw > max_size || th > max_size) {
    std::fprintf(stderr, "gl: %s is %dx%d, more than this GPU's %d texels\n", file.c_str(), d.w, d.h, max_size);
    return nullptr;
  }
  if (tw == d.w && th == d.h) return upload(d.px.data(), d.w, d.h, tw, th);
  const auto row = static_cast<std::size_t>(tw) * 4, picture_row = static_cast<std::size_t>(d.w) * 4;
  std::vector<unsigned char> buf(row * static_cast<std::size_t>(th));
  for (int y = 0; y < d.h; ++y) {
    unsigned char* dst = buf.data() + static_cast<std::size_t>(y) * row;
    std::memcpy(dst, d.px.data() + static_cast<std::size_t>(y) * picture_row, picture_row);
    for (std::size_t x = picture_row; x < row; x += 4) std::memcpy(dst + x, dst + picture_row - 4, 4);
  }
  for (int y = d.h; y < th; ++y)
    std::memcpy(buf.data() + static_cast<std::size_t>(y) * row, buf.data() + static_cast<std::size_t>(d.h - 1) * row,
                row);
  return upload(buf.data(), d.w, d.h, tw, th);
}

}  // namespace

Texture* Painter::decoded_picture(const std::string& file) {
  int w = 0, h = 0;
  if (!decoded_ || !decoded_->size(file, w, h) || w <= 0 || h <= 0) return nullptr;
  const int max_size = max_texture_size();
  if (w > max_size || h > max_size) return nullptr;
  auto t = std::make_unique<Texture>();
  t->w = t->tex_w = w;
  t->h = t->tex_h = h;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  if (!decoded_->make(file)) {
    glDeleteTextures(1, &t->id);
    return nullptr;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  t->opaque = true;  // a JPEG has no alpha
  auto& slot = textures_[file.substr(0, file.rfind('.'))];
  slot = std::move(t);
  ++generation_;
  return slot.get();
}

Texture* Painter::picture(const std::string& stem) {
  auto it = textures_.find(stem);
  if (it != textures_.end()) return it->second.get();
  if (Texture* t = decoded_picture(stem + ".jpg")) return t;
  Decoded d;
  std::string file = stem + ".png";
  if (!decode(dir_ + file, d)) {
    file = stem + ".jpg";
    // Not there (yet): the null entry saves looking again until the content changes.
    if (!decode(dir_ + file, d)) return textures_[stem].get();
  }
  auto& slot = textures_[stem];
  slot = padded_texture(d, file);
  ++generation_;
  if (slot) {
    // A picture without a see-through texel (a background) draws without blending.
    bool opaque = true;
    for (std::size_t i = 3; opaque && i < d.px.size(); i += 4) opaque = d.px[i] == 255;
    slot->opaque = opaque;
  }
  return slot.get();
}

void Painter::build_sheet(const std::vector<std::string>& folders) {
  struct Part {
    PageInfo* page;
    Decoded d;
    bool read;
    bool decoded;  // the front end holds its pixels: d is empty
  };
  std::vector<Part> parts;
  int w = 0;
  ++generation_;
  for (const auto& f : folders) {
    AtlasInfo& info = atlas(f);
    if (!info.has_manifest) continue;
    for (PageInfo& page : info.pages) {
      if (page.file.empty()) continue;
      Decoded d;
      int dw = 0, dh = 0;
      const bool decoded = decoded_ && decoded_->size(page.file, dw, dh) && dw > 0 && dh > 0;
      const bool read = decoded || decode(dir_ + page.file, d);
      if (read) {
        page.w = decoded ? dw : d.w;
        page.h = decoded ? dh : d.h;
      } else if (page.w <= 0 || page.h <= 0) {
        continue;  // neither there nor sized: it gets a texture of its own when it comes
      }
      w = std::max(w, page.w);
      parts.push_back({&page, std::move(d), read, decoded});
    }
  }
  // The pages' rows, each page starting on a multiple of `align` rows.
  auto rows = [&parts](int align) {
    int h = 0;
    for (const Part& p : parts) h = (h + align - 1) / align * align + p.page->h;
    return h;
  };
  // Aligned where that costs no larger texture.
  sheet_align_ = next_pow2(rows(kSheetAlign)) == next_pow2(rows(1)) ? kSheetAlign : 1;
  const int tw = next_pow2(w), th = next_pow2(rows(sheet_align_)), max_size = max_texture_size();
  if (parts.size() < 2 || tw > max_size || th > max_size) {
    // Each page keeps its own texture.
    for (Part& p : parts) {
      if (p.decoded && !decode(dir_ + p.page->file, p.d)) continue;  // its own texture is padded from pixels
      if (!p.read) continue;
      auto& slot = textures_[p.page->file];
      slot = padded_texture(p.d, p.page->file);
      p.page->texture = slot.get();
    }
    return;
  }
  // Pages not there yet keep their room: they are written into it when they come.
  auto& slot = textures_["<sheet>"];
  slot = upload(nullptr, w, rows(sheet_align_), tw, th);
  sheet_ = slot.get();
  int y0 = 0;
  for (Part& p : parts) {
    y0 = (y0 + sheet_align_ - 1) / sheet_align_ * sheet_align_;
    p.page->x = 0;
    p.page->y = y0;
    p.page->in_sheet = true;
    if (p.decoded && decoded_->write(p.page->file, 0, y0)) {
      p.page->texture = sheet_;
    } else if (p.decoded ? decode(dir_ + p.page->file, p.d) : p.read) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, p.d.w, p.d.h, GL_RGBA, GL_UNSIGNED_BYTE, p.d.px.data());
      p.page->texture = sheet_;
    }
    y0 += p.page->h;
  }
  glGenerateMipmap(GL_TEXTURE_2D);
}

void Painter::write_mipmaps(const PageInfo& page, std::vector<unsigned char> px, int w, int h) {
  // Each texel the mean of the four under it, what lies beyond the page being the sheet's clear padding:
  // what making the whole sheet's mipmaps would give on the page's texels.
  for (int level = 1; (1 << level) <= sheet_align_; ++level) {
    const int nw = (w + 1) / 2, nh = (h + 1) / 2;
    const auto sw = static_cast<std::size_t>(w), sh = static_cast<std::size_t>(h);
    const auto dw = static_cast<std::size_t>(nw), dh = static_cast<std::size_t>(nh);
    std::vector<unsigned char> next(dw * dh * 4);
    for (std::size_t y = 0; y < dh; ++y)
      for (std::size_t x = 0; x < dw; ++x)
        for (std::size_t c = 0; c < 4; ++c) {
          unsigned sum = 2;
          for (std::size_t sy = 2 * y; sy < std::min(2 * y + 2, sh); ++sy)
            for (std::size_t sx = 2 * x; sx < std::min(2 * x + 2, sw); ++sx) sum += px[(sy * sw + sx) * 4 + c];
          next[(y * dw + x) * 4 + c] = static_cast<unsigned char>(sum / 4);
        }
    glTexSubImage2D(GL_TEXTURE_2D, level, page.x >> level, page.y >> level, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE,
                    next.data());
    px = std::move(next);
    w = nw;
    h = nh;
  }
}

bool Painter::load_page(PageInfo& page) {
  if (page.texture) return true;
  if (page.file.empty()) return false;
  Decoded d;
  if (!decode(dir_ + page.file, d)) return false;
  ++generation_;
  if (page.in_sheet && sheet_ && d.w <= page.w && d.h <= page.h) {
    glBindTexture(GL_TEXTURE_2D, sheet_->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, page.x, page.y, d.w, d.h, GL_RGBA, GL_UNSIGNED_BYTE, d.px.data());
    if (sheet_align_ > 1) write_mipmaps(page, std::move(d.px), d.w, d.h);
    else glGenerateMipmap(GL_TEXTURE_2D);
    page.texture = sheet_;
    return true;
  }
  // Larger than its manifest said, or no room kept: a texture of its own.
  auto& slot = textures_[page.file];
  slot = padded_texture(d, page.file);
  page.texture = slot.get();
  page.in_sheet = false;
  page.x = page.y = 0;
  page.w = d.w;
  page.h = d.h;
  return page.texture != nullptr;
}

Painter::AtlasInfo& Painter::atlas(const std::string& folder) {
  auto at = atlases_.find(folder);
  if (at != atlases_.end()) return at->second;
  AtlasInfo info;
  std::string text;
  if (!folder.empty() && read_file(dir_ + folder + ".txt", text)) {
    info.has_manifest = true;
    AtlasManifest m = parse_atlas_manifest(text);
    info.regions = std::move(m.regions);
    if (m.pages.empty()) info.pages.push_back({folder + ".png"});
    for (const AtlasPage& p : m.pages) info.pages.push_back({p.file, p.w, p.h});
  }
  return atlases_.emplace(folder, std::move(info)).first->second;
}

const Sprite& Painter::sprite(const std::string& name) {
  auto it = sprites_.find(name);
  if (it != sprites_.end()) return it->second;
  Sprite s;
  const auto slash = name.find('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  const std::string region = slash == std::string::npos ? name : name.substr(slash + 1);
  AtlasInfo& at = atlas(folder);
  if (at.has_manifest) {
    auto r = at.regions.find(region);
    if (r != at.regions.end() && r->second.page >= 0 && r->second.page < static_cast<int>(at.pages.size())) {
      PageInfo& page = at.pages[static_cast<std::size_t>(r->second.page)];
      if (load_page(page)) {
        s.texture = page.texture;
        s.region = r->second;
        s.region.x += page.x;
        s.region.y += page.y;
      }
    }
  } else if (Texture* t = picture(region)) {
    s.texture = t;
    s.region = {0, 0, t->w, t->h};
  }
  s.placeholder = region == "white" ? colors::white : placeholder_color(name);
  return sprites_.emplace(name, s).first->second;
}

void Painter::begin(int w, int h) {
  fb_w_ = std::max(1, w);
  fb_h_ = std::max(1, h);
  batch_.begin(fb_w_, fb_h_);
  batch_.use_texture(white_);
}

void Painter::uv_at(const Sprite& s, float px, float py, float& u, float& v) const {
  // Half a texel inside the region, so that bilinear sampling never reaches a neighbour.
  const AtlasRegion& r = s.region;
  const float x = std::clamp(px, static_cast<float>(r.x) + 0.5f, static_cast<float>(r.x + r.w) - 0.5f);
  const float y = std::clamp(py, static_cast<float>(r.y) + 0.5f, static_cast<float>(r.y + r.h) - 0.5f);
  u = x / static_cast<float>(s.texture->tex_w);
  v = y / static_cast<float>(s.texture->tex_h);
}

void Painter::sprite_quad(const Sprite& s, Vec2 c, Vec2 half, float angle, Color col) {
  const float ca = std::cos(angle), sa = std::sin(angle);
  const float cx[4] = {-half.x, half.x, half.x, -half.x}, cy[4] = {-half.y, -half.y, half.y, half.y};
  Vertex q[4];
  if (!s.found()) {
    const Paint p = Paint::of(mul(s.placeholder, col));
    for (int i = 0; i < 4; ++i)
      q[i] = vtx(c.x + cx[i] * ca - cy[i] * sa, c.y + cx[i] * sa + cy[i] * ca, 0, 0, p, Fill::Solid);
    batch_.quad(q);
    return;
  }
  batch_.use_texture(s.texture->id);
  const Paint p = Paint::of(col);
  const AtlasRegion& r = s.region;
  const float tx[4] = {0, 1, 1, 0}, ty[4] = {1, 1, 0, 0};  // texture y runs down
  for (int i = 0; i < 4; ++i) {
    float u, v;
    uv_at(s, static_cast<float>(r.x) + tx[i] * static_cast<float>(r.w),
          static_cast<float>(r.y) + ty[i] * static_cast<float>(r.h), u, v);
    q[i] = vtx(c.x + cx[i] * ca - cy[i] * sa, c.y + cx[i] * sa + cy[i] * ca, u, v, p, Fill::Texture);
  }
  batch_.quad(q, s.texture->opaque && p.a == 255);
}

void Painter::blit(GLuint texture) {
  batch_.use_texture(texture);
  const Paint p = Paint::of(colors::white);
  const auto w = static_cast<float>(fb_w_), h = static_cast<float>(fb_h_);
  // A texture rendered to has its first row at the bottom, as the frame's y runs.
  const Vertex q[4] = {vtx(0, 0, 0, 0, p, Fill::Texture), vtx(w, 0, 1, 0, p, Fill::Texture),
                       vtx(w, h, 1, 1, p, Fill::Texture), vtx(0, h, 0, 1, p, Fill::Texture)};
  batch_.quad(q, true);
}

void Painter::sprite_box(const Sprite& s, const Box& b, Color c) {
  sprite_quad(s, {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}, {b.w() / 2, b.h() / 2}, 0, c);
}

void Painter::sprite_sliced(const Sprite& s, const Box& b, const float (&border)[4], Color col) {
  if (!s.found()) {
    solid(b, mul(s.placeholder, col));
    return;
  }
  const AtlasRegion& r = s.region;
  float src[4] = {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                  static_cast<float>(r.bottom)};
  if (!r.sliced()) {
    src[0] = src[2] = static_cast<float>(r.w) * 0.25f;
    src[1] = src[3] = static_cast<float>(r.h) * 0.25f;
  }
  float l = border[0], t = border[1], rt = border[2], bt = border[3];
  if (l + rt > b.w() && l + rt > 0) {
    const float k = b.w() / (l + rt);
    l *= k;
    rt *= k;
  }
  if (t + bt > b.h() && t + bt > 0) {
    const float k = b.h() / (t + bt);
    t *= k;
    bt *= k;
  }
  const float xs[4] = {b.x0, b.x0 + l, b.x1 - rt, b.x1};
  const float ys[4] = {b.y0, b.y0 + bt, b.y1 - t, b.y1};
  const float rx = static_cast<float>(r.x), ry = static_cast<float>(r.y);
  const float us[4] = {rx, rx + src[0], rx + static_cast<float>(r.w) - src[2], rx + static_cast<float>(r.w)};
  const float vs[4] = {ry + static_cast<float>(r.h), ry + static_cast<float>(r.h) - src[3], ry + src[1], ry};
  batch_.use_texture(s.texture->id);
  const Paint p = Paint::of(col);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (xs[i + 1] - xs[i] <= 0.01f || ys[j + 1] - ys[j] <= 0.01f) continue;
      // Inner texel edges must not be pulled half a texel in, or the seams would show.
      auto uv = [&](int ii, int jj, float& u, float& v) {
        const float px = us[ii], py = vs[jj];
        const bool outer_x = ii == 0 || ii == 3, outer_y = jj == 0 || jj == 3;
        uv_at(s, px, py, u, v);
        if (!outer_x) u = px / static_cast<float>(s.texture->tex_w);
        if (!outer_y) v = py / static_cast<float>(s.texture->tex_h);
      };
      Vertex q[4];
      const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
      for (int k = 0; k < 4; ++k) {
        float u, v;
        uv(ci[k], cj[k], u, v);
        q[k] = vtx(xs[ci[k]], ys[cj[k]], u, v, p, Fill::Texture);
      }
      batch_.quad(q);
    }
}

void Painter::sprite_filled(const Sprite& s, const Box& b, Image::Fill fill, float amount, Color col) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (amount <= 0) return;
  if (fill == Image::Fill::None || amount >= 1) {
    sprite_box(s, b, col);
    return;
  }
  const Paint p = s.found() ? Paint::of(col) : Paint::of(mul(s.placeholder, col));
  const Fill mode = s.found() ? Fill::Texture : Fill::Solid;
  if (s.found()) batch_.use_texture(s.texture->id);
  // Position in the box as fractions (fx right, fy up) to texture coordinates.
  auto point = [&](float fx, float fy) {
    float u = 0, v = 0;
    if (s.found())
      uv_at(s, static_cast<float>(s.region.x) + fx * static_cast<float>(s.region.w),
            static_cast<float>(s.region.y) + (1 - fy) * static_cast<float>(s.region.h), u, v);
    return vtx(b.x0 + fx * b.w(), b.y0 + fy * b.h(), u, v, p, mode);
  };
  if (fill == Image::Fill::Horizontal || fill == Image::Fill::Vertical) {
    const float fx = fill == Image::Fill::Horizontal ? amount : 1, fy = fill == Image::Fill::Vertical ? amount : 1;
    Vertex q[4] = {point(0, 0), point(fx, 0), point(fx, fy), point(0, fy)};
    batch_.quad(q);
    return;
  }
  // Radial: clockwise from the top, as a fan from the centre over the box outline.
  const float end = amount * 2 * kPi;
  auto outline = [&](float a) {
    const float dx = std::sin(a), dy = std::cos(a);
    const float t = std::min(std::fabs(dx) > 1e-6f ? 0.5f / std::fabs(dx) : 1e9f,
                             std::fabs(dy) > 1e-6f ? 0.5f / std::fabs(dy) : 1e9f);
    return point(0.5f + dx * t, 0.5f + dy * t);
  };
  std::vector<Vertex> v{point(0.5f, 0.5f), outline(0)};
  const float corners[4] = {kPi / 4, 3 * kPi / 4, 5 * kPi / 4, 7 * kPi / 4};
  for (float c : corners)
    if (c < end) v.push_back(point(c < kPi ? 1.0f : 0.0f, (c < kPi / 2 || c > 3 * kPi / 2) ? 1.0f : 0.0f));
  v.push_back(outline(end));
  batch_.fan(v.data(), static_cast<int>(v.size()));
}

void Painter::solid(const Box& b, Color c) {
  const Paint p = Paint::of(c);
  Vertex q[4] = {vtx(b.x0, b.y0, 0, 0, p, Fill::Solid), vtx(b.x1, b.y0, 0, 0, p, Fill::Solid),
                 vtx(b.x1, b.y1, 0, 0, p, Fill::Solid), vtx(b.x0, b.y1, 0, 0, p, Fill::Solid)};
  batch_.quad(q);
}

void Painter::shape(Fill kind, Vec2 c, float radius, Color col, float p1, float glow) {
  if (radius <= 0.05f || col.a <= 0.002f) return;
  const Paint p = Paint::of(col, glow);
  const float soft = std::min(1.0f, 1.5f / radius);  // about a pixel and a half of edge
  float a1 = p1, a2 = 0;
  if (kind == Fill::Disc) a1 = soft;
  if (kind == Fill::Glow && a1 <= 0) a1 = 2;
  if (kind == Fill::Ring) a2 = soft;
  Vertex q[4] = {
      vtx(c.x - radius, c.y - radius, -1, -1, p, kind, a1, a2), vtx(c.x + radius, c.y - radius, 1, -1, p, kind, a1, a2),
      vtx(c.x + radius, c.y + radius, 1, 1, p, kind, a1, a2), vtx(c.x - radius, c.y + radius, -1, 1, p, kind, a1, a2)};
  batch_.quad(q);
}

void Painter::bar(Vec2 a, Vec2 b, float width, Color col, float glow, float softness) {
  const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-3f || width <= 0) return;
  const float h = width / 2, nx = -dy / len * h, ny = dx / len * h;
  const float soft = softness > 0 ? std::min(1.0f, softness) : std::min(1.0f, 1.5f / h);
  const Paint p = Paint::of(col, glow);
  Vertex q[4] = {vtx(a.x - nx, a.y - ny, 0, -1, p, Fill::Bar, soft), vtx(b.x - nx, b.y - ny, 0, -1, p, Fill::Bar, soft),
                 vtx(b.x + nx, b.y + ny, 0, 1, p, Fill::Bar, soft), vtx(a.x + nx, a.y + ny, 0, 1, p, Fill::Bar, soft)};
  batch_.quad(q);
}

void Painter::layout(std::string_view text, float px, float max_w, float max_h, Color c, LaidText& out) {
  out.glyphs = parse_rich_text(text, c);
  substitute_missing(out.glyphs, [this](char32_t cp) { return font_.has(cp); });
  auto advance = [this](char32_t prev, char32_t cp) { return font_.advance(prev, cp); };
  float size = px;
  for (;;) {
    const float s = font_.scale(size);
    out.lines = break_lines(out.glyphs, max_w > 0 ? max_w / s : 0, advance);
    out.px = size;
    out.scale = s;
    out.line_h = (font_.ascent() - font_.descent() + font_.line_gap()) * s;
    out.cap = font_.cap_height() * s;
    float widest = 0;
    for (auto& l : out.lines) widest = std::max(widest, l.width * s);
    const float height = static_cast<float>(out.lines.size()) * out.line_h;
    const bool fits =
        (max_w <= 0 || widest <= max_w + 0.5f) && (max_h <= 0 || out.lines.size() <= 1 || height <= max_h * 1.2f);
    // Best fit, down to half size: beyond that it is better to overflow than to be unreadable.
    if (fits || size <= px * 0.5f) break;
    size *= 0.93f;
  }
}

void Painter::emit(const LaidText& t, float left, float right, float baseline, Text::Align align) {
  const int raster = std::max(1, static_cast<int>(std::lround(t.px)));
  const float f = t.px / static_cast<float>(raster);
  const bool snap = std::fabs(f - 1) < 1e-3f;
  batch_.use_texture(font_.texture());
  for (const TextLine& line : t.lines) {
    const float w = line.width * t.scale;
    float pen = align == Text::Align::Left ? left : align == Text::Align::Right ? right - w : (left + right - w) / 2;
    const float base = snap ? std::round(baseline) : baseline;
    char32_t prev = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const RichGlyph& rg = t.glyphs[i];
      if (prev) pen += font_.kern(prev, rg.cp) * t.scale;
      const Font::Glyph& g = font_.glyph(rg.cp, raster, batch_);
      if (g.w > 0 && g.h > 0 && rg.color.a > 0.002f) {
        batch_.use_texture(font_.texture());
        const float x0 = (snap ? std::round(pen) : pen) + static_cast<float>(g.x0) * f;
        const float y1 = base - static_cast<float>(g.y0) * f;
        const float x1 = x0 + static_cast<float>(g.w) * f, y0 = y1 - static_cast<float>(g.h) * f;
        const Paint p = Paint::of(rg.color);
        Vertex q[4] = {vtx(x0, y0, g.u0, g.v1, p, Fill::Glyph), vtx(x1, y0, g.u1, g.v1, p, Fill::Glyph),
                       vtx(x1, y1, g.u1, g.v0, p, Fill::Glyph), vtx(x0, y1, g.u0, g.v0, p, Fill::Glyph)};
        batch_.quad(q);
      }
      pen += font_.advance(0, rg.cp) * t.scale;
      prev = rg.cp;
    }
    baseline -= t.line_h;
  }
}

void Painter::text_in_box(std::string_view text, const Box& b, float px, Text::Align align, Color c,
                          Text::Overflow overflow, bool flat) {
  if (!font_.ok() || px < 1 || text.empty()) return;
  LaidText t;
  if (overflow == Text::Overflow::Ellipsis) {
    // One line at its own size: never wrapped, never shrunk.
    const float s = font_.scale(px);
    auto advance = [this](char32_t prev, char32_t cp) { return font_.advance(prev, cp); };
    t.glyphs = ellipsize(parse_rich_text(text, c), s > 0 ? b.w() / s : 0, advance);
    t.lines = break_lines(t.glyphs, 0, advance);
    t.px = px;
    t.scale = s;
    t.line_h = (font_.ascent() - font_.descent() + font_.line_gap()) * s;
    t.cap = font_.cap_height() * s;
  } else {
    layout(text, px, b.w(), b.h(), c, t);
  }
  if (flat)
    for (RichGlyph& g : t.glyphs) g.color = c;
  const float block = static_cast<float>(t.lines.size() - 1) * t.line_h + t.cap;
  const float top = (b.y0 + b.y1) / 2 + block / 2 - t.cap;
  emit(t, b.x0, b.x1, top, align);
}

void Painter::text_at(std::string_view text, Vec2 anchor, float px, Text::Align align, Color c) {
  if (!font_.ok() || px < 1 || text.empty()) return;
  LaidText t;
  layout(text, px, 0, 0, c, t);
  const float block = static_cast<float>(t.lines.size() - 1) * t.line_h + t.cap;
  emit(t, anchor.x, anchor.x, anchor.y + block / 2 - t.cap, align);
}

void Painter::circular_reveal(const Box& b, Color c, Vec2 centre, float radius) {
  if (radius < 0.5f) {
    solid(b, c);  // closed: not even a pixel's worth of rim may show through
    return;
  }
  batch_.flush();
  glUseProgram(reveal_program_);
  glUniform2f(reveal_scale_, 2.0f / static_cast<float>(fb_w_), 2.0f / static_cast<float>(fb_h_));
  glUniform2f(reveal_centre_, centre.x, centre.y);
  glUniform1f(reveal_radius_, radius);
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  glUniform4f(reveal_color_, c.r * a, c.g * a, c.b * a, a);
  const float v[12] = {b.x0, b.y0, b.x1, b.y0, b.x1, b.y1, b.x0, b.y0, b.x1, b.y1, b.x0, b.y1};
  glBindBuffer(GL_ARRAY_BUFFER, reveal_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  for (GLuint i = 1; i < 4; ++i) glDisableVertexAttribArray(i);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace eng::gl
