// The reference page of the start-up and frame-rate benches: an Emscripten WebGL page that only clears its
// canvas, built at -O2 and served as the game is. Its first frame is the floor a page's start can reach in
// that browser; a frame of it is the floor of filling the canvas.
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>

static int frames = 0;

static void frame(void) {
  int w = 0, h = 0;
  emscripten_get_canvas_element_size("#canvas", &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.404f, 0.718f, 0.949f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (++frames == 1) EM_ASM({ (window.minimal = window.minimal || {}).first = performance.now(); });
}

int main(void) {
  EmscriptenWebGLContextAttributes a;
  emscripten_webgl_init_context_attributes(&a);
  a.alpha = 0;
  a.depth = 0;
  a.stencil = 0;
  a.antialias = 0;
  // The backing store at the page's device pixels, as the game's canvas is at its full ratio.
  double cw = 0, ch = 0;
  emscripten_get_element_css_size("#canvas", &cw, &ch);
  const double ratio = emscripten_get_device_pixel_ratio();
  emscripten_set_canvas_element_size("#canvas", (int)(cw * ratio + 0.5), (int)(ch * ratio + 0.5));
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &a);
  emscripten_webgl_make_context_current(gl);
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
