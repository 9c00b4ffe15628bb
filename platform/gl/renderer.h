// The one renderer of the engine's scene tree, for the desktop window and the web page alike
// (OpenGL ES 2 / WebGL 1). It draws the world through the main camera, then the UI canvases.
// The caller owns the GL context; it must be current for init, draw and the destructor.
#pragma once
#include <memory>
#include <string>

#include "platform/gl/decoded_images.h"

namespace eng {
class Engine;
}

namespace eng::gl {

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Reads the atlases, pictures and font of the content folder. Missing content draws as coloured
  // placeholders; false only when GL itself fails (a shader does not build).
  bool init(const std::string& content_dir);
  // Pictures the front end decoded (the browser's), used before reading their files; set before init.
  void set_decoded_images(DecodedImages* images);
  // Whether an atlas (a NAME.txt manifest beside its NAME.png) was read: without one every sprite is a
  // placeholder, which is not meant for players.
  bool content_found() const;
  // Files were added to the content folder (the web page downloads it while the game runs): what was
  // missing is read now, and sprites drawn as placeholders get their pictures.
  void content_changed();
  // The content file a sprite is drawn from: an atlas page's file name, or a standalone picture's name
  // without its extension; empty when no atlas knows it.
  std::string file_of(const std::string& sprite);
  // Reads the picture a sprite is drawn from now, outside a frame's drawing (a screen to come, while the one
  // on screen idles), so that its first frame costs no decode. False while its file is not there.
  bool warm(const std::string& sprite);
  // Draws a frame into the bound framebuffer, at its full resolution.
  void draw(Engine& engine, int framebuffer_w, int framebuffer_h);

  struct Stats {
    int draw_calls = 0;
    int world_items = 0;
    int ui_items = 0;
    bool backdrop_kept = false;  // the background and the board's frame came from the picture kept of them
    bool world_hidden = false;   // an opaque full-screen interface picture hid the world and what came before it
    // Pixels filled, over the frame's own size: 1.0 is one full-screen layer.
    double layers_opaque = 0, layers_blended = 0, layers_general = 0;
  };
  const Stats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::gl
