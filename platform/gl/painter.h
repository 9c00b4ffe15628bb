// Drawing primitives in framebuffer pixels (y up) on top of the batch: atlas sprites (plain, rotated,
// nine-sliced, filled), procedural shapes, text and the circular reveal. The renderer's scene walk and the
// effects both draw through it. Sprites that the content lacks draw as coloured placeholders.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/batch.h"
#include "platform/gl/decoded_images.h"
#include "platform/gl/font.h"
#include "platform/gl/text_layout.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace eng::gl {

struct Texture {
  GLuint id = 0;
  int w = 0, h = 0;          // the picture
  int tex_w = 0, tex_h = 0;  // the power-of-two texture holding it
  bool opaque = false;       // every texel has alpha 1, padding and smaller mipmaps too
};

struct Sprite {
  const Texture* texture = nullptr;  // nullptr: a placeholder of `placeholder` colour
  AtlasRegion region;
  Color placeholder = colors::white;
  bool found() const { return texture != nullptr; }
};

struct Box {
  float x0, y0, x1, y1;  // framebuffer pixels, y up
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
};

class Painter {
 public:
  Painter();
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool init(const std::string& content_dir);
  // Pictures the front end has decoded, used before their files (set before init; may stay null).
  void set_decoded_images(DecodedImages* images) { decoded_ = images; }
  bool content_found() const { return content_found_; }
  // Files were added to the content folder: the pictures and atlas pages that were missing are read when a
  // sprite next draws from them (a page into the room kept for it in the shared texture), the font now.
  void content_changed();
  // The file a sprite is drawn from: its atlas page's file name, or for a standalone picture its name
  // without the extension (PNG or JPEG); empty when the sprite's atlas does not know the region.
  std::string file_of(const std::string& sprite);
  void begin(int framebuffer_w, int framebuffer_h);
  void end() { batch_.flush(); }
  Batch& batch() { return batch_; }
  // Goes up whenever a texture a sprite may be drawn from is made, filled or replaced: a picture kept from
  // earlier frames is stale once it moves.
  std::uint64_t generation() const { return generation_; }
  // A texture the size of the frame, without mipmaps, drawn over the whole frame opaque, texel for pixel.
  void blit(GLuint texture);
  int width() const { return fb_w_; }
  int height() const { return fb_h_; }

  // "atlas/region"; a folder without a manifest holds standalone pictures ("bg/bg_0" is bg_0.png, else
  // bg_0.jpg).
  const Sprite& sprite(const std::string& name);

  // The whole sprite stretched over a centre and half extents, rotated by angle (radians).
  // Negative half extents mirror it.
  void sprite_quad(const Sprite& s, Vec2 centre, Vec2 half, float angle, Color c);
  void sprite_box(const Sprite& s, const Box& b, Color c);
  // Borders in pixels (left, top, right, bottom); they shrink together when the box is too small.
  void sprite_sliced(const Sprite& s, const Box& b, const float (&border)[4], Color c);
  void sprite_filled(const Sprite& s, const Box& b, Image::Fill fill, float amount, Color c);

  void solid(const Box& b, Color c);
  // Procedural round shapes of a radius in pixels: Disc, Glow (p1 = falloff exponent), Ring (p1 = inner
  // radius as a fraction).
  void shape(Fill kind, Vec2 centre, float radius, Color c, float p1 = 0, float glow = 0);
  // A thick segment with soft long edges (no caps: joins and ends are discs). softness: the fraction
  // of the half width that fades out; 0 means about a pixel and a half.
  void bar(Vec2 a, Vec2 b, float width, Color c, float glow = 0, float softness = 0);

  // Text: in a box (wraps at its width and shrinks to fit, like best-fit), or centred on a point.
  // `flat`: every glyph in c, colour marks of the text ignored (a text's outline pass).
  void text_in_box(std::string_view text, const Box& b, float px, Text::Align align, Color c,
                   Text::Overflow overflow = Text::Overflow::Fit, bool flat = false);
  void text_at(std::string_view text, Vec2 anchor, float px, Text::Align align, Color c);

  // Covers the box except a disc around centre (pixels).
  void circular_reveal(const Box& b, Color c, Vec2 centre, float radius);

 private:
  struct LaidText;
  void layout(std::string_view text, float px, float max_w, float max_h, Color c, LaidText& out);
  void emit(const LaidText& t, float left, float right, float top_baseline, Text::Align align);
  // A standalone picture: STEM.png, else STEM.jpg; null while neither is there.
  Texture* picture(const std::string& stem);
  // A JPEG the front end decoded: a texture of its own size, without mipmaps (WebGL 1 allows no others at
  // sizes other than powers of two); backgrounds draw near one texel a pixel. Null when it has none.
  Texture* decoded_picture(const std::string& file);
  void uv_at(const Sprite& s, float px, float py, float& u, float& v) const;

  Batch batch_;
  Font font_;
  std::string dir_;
  DecodedImages* decoded_ = nullptr;
  bool content_found_ = false;
  int fb_w_ = 1, fb_h_ = 1;
  std::uint64_t generation_ = 0;
  std::map<std::string, std::unique_ptr<Texture>> textures_;  // by file name; a null entry: missing
  struct PageInfo {
    std::string file;            // in the content folder
    int w = 0, h = 0;            // from the manifest, else known once read
    Texture* texture = nullptr;  // the shared sheet or the page's own; null until read
    int x = 0, y = 0;            // where the page starts in its texture
    bool in_sheet = false;       // room is kept for it in the sheet
  };
  struct AtlasInfo {
    bool has_manifest = false;
    std::map<std::string, AtlasRegion> regions;
    std::vector<PageInfo> pages;  // a manifest without page lines has one, NAME.png
  };
  AtlasInfo& atlas(const std::string& folder);
  void build_sheet(const std::vector<std::string>& folders);
  // Reads a page that is not read yet; false while its file is not there.
  bool load_page(PageInfo& page);
  // The mip levels of a page read into the sheet after it was made, from its level-0 pixels (w x h), as
  // far as the page's own texels go: making the whole sheet's mipmaps again would cost a 50 to 100 ms
  // frame where the GPU is software.
  void write_mipmaps(const PageInfo& page, std::vector<unsigned char> px, int w, int h);
  void find_content();
  std::map<std::string, AtlasInfo> atlases_;
  Texture* sheet_ = nullptr;  // the atlases' shared texture, if they fit in one
  // The sheet's pages start on multiples of this many rows, so that their first mip levels (to a
  // 32nd) lie on texels of their own; 1 when that would take a larger texture. Coarser levels of a page
  // read late keep the clear texels the sheet was made with (a sprite drawn at under a 32nd of its size).
  static constexpr int kSheetAlign = 32;
  int sheet_align_ = 1;
  std::unordered_map<std::string, Sprite> sprites_;
  GLuint white_ = 0;
  GLuint reveal_program_ = 0, reveal_vbo_ = 0;
  GLint reveal_scale_ = -1, reveal_centre_ = -1, reveal_radius_ = -1, reveal_color_ = -1;
};

}  // namespace eng::gl
