// The desktop front end: a portrait GLFW window with an OpenGL ES 2 context, real-time frames, mouse
// taps, pause on focus loss and F12 / Print Screen for a screenshot; and scripted runs with fixed frames,
// taps and a screenshot at the end.
#define GLFW_INCLUDE_ES2
#include <GLFW/glfw3.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/options.h"
#include "platform/gl/renderer.h"
#include "state/languages.h"
#include "state/lctr.h"
#include "ui/game_app.h"

// Opens the window, builds the renderer, the platform and the game on top of it, and then drives
// frames until the run ends. Both kinds of run share one step: poll events, follow the
// framebuffer's size, advance the game, feed the sound, draw, and let the platform do its periodic
// work. In a windowed run the GLFW callbacks find the game through a Session stored as the
// window's user pointer, and frames follow the clock. In a scripted run those callbacks ignore
// input; the action list presses and types instead, each step lasting 1/60 second. The step leaves
// the buffer swap to its caller, so a finished frame can still be read from the back buffer. The
// exit code is 2 for bad options, 3 when the window or renderer does not start, and 1 when a
// script fails.
const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

// A signal handler may do very little, so it only sets this flag; the windowed loop looks at it
// between frames and then closes in the ordinary way.
volatile std::sig_atomic_t g_quit = 0;
void on_signal(int) { g_quit = 1; }

constexpr int kPortraitW = 540, kPortraitH = 960;  // screen units before the monitor's content scale
constexpr double kStep = 1.0 / 60.0;
// 1800 frames, which is 30 seconds of game time at kStep however fast the machine runs them.
constexpr long kReadyLimit = 60L * 30;  // frames a scripted run waits for the board

struct Session {
  pairfall::GameApp* app = nullptr;
  desktop::DesktopPlatform* platform = nullptr;
  bool scripted = false;
  bool focused = true, iconified = false, paused = false;
  double drag_y = 0;  // the pointer's last height while the button is held: a drag scrolls a list under it
};

Session* session(GLFWwindow* w) { return static_cast<Session*>(glfwGetWindowUserPointer(w)); }

// Window coordinates to framebuffer pixels: they differ on HiDPI screens.
void to_framebuffer(GLFWwindow* w, double& x, double& y) {
  int ww = 0, wh = 0, fw = 0, fh = 0;
  glfwGetWindowSize(w, &ww, &wh);
  glfwGetFramebufferSize(w, &fw, &fh);
  // A window without a size would divide by zero, so its coordinates stay as they are. For a
  // window 540 wide with a framebuffer 1080 wide, x = 100 becomes 200.
  if (ww > 0 && wh > 0) {
    x *= static_cast<double>(fw) / ww;
    y *= static_cast<double>(fh) / wh;
  }
}

// Focus and iconify events both end up here, and only a change of the combined state is passed on.
// Losing focus and then being iconified pauses the game once; it resumes only when the window is
// both restored and focused.
void update_pause(Session& s) {
  const bool paused = !s.focused || s.iconified;
  if (paused == s.paused) return;
  s.paused = paused;
  s.app->set_paused(paused);
  s.platform->set_paused(paused);
}

void on_mouse_button(GLFWwindow* w, int button, int action, int) {
  Session* s = session(w);
  if (!s || s->scripted || button != GLFW_MOUSE_BUTTON_LEFT) return;
  double x = 0, y = 0;
  glfwGetCursorPos(w, &x, &y);
  to_framebuffer(w, x, y);
  eng::Engine& e = s->app->engine();
  e.pointer_held = action == GLFW_PRESS;
  s->drag_y = y;
  if (action == GLFW_PRESS) s->app->press(static_cast<float>(x), static_cast<float>(y));
}

void on_cursor(GLFWwindow* w, double x, double y) {
  Session* s = session(w);
  if (!s || s->scripted) return;
  to_framebuffer(w, x, y);
  eng::Engine& e = s->app->engine();
  e.pointer_x = static_cast<float>(x);
  e.pointer_y = static_cast<float>(y);
  if (e.pointer_held) {
    // Dragging upward shows what is further down, as a finger moves a list.
    s->app->scroll(static_cast<float>(x), static_cast<float>(y), static_cast<float>(s->drag_y - y));
    s->drag_y = y;
  }
}

void on_wheel(GLFWwindow* w, double, double dy) {
  Session* s = session(w);
  if (!s || s->scripted) return;
  double x = 0, y = 0, one = 60;
  glfwGetCursorPos(w, &x, &y);
  to_framebuffer(w, x, y);
  double unused = 0;
  to_framebuffer(w, unused, one);  // a notch moves 60 window pixels
  s->app->scroll(static_cast<float>(x), static_cast<float>(y), static_cast<float>(-dy * one));
}

// Typed characters, as UTF-8, for text fields.
void on_char(GLFWwindow* w, unsigned int cp) {
  Session* s = session(w);
  if (!s || s->scripted) return;
  std::string u;
  // The lead byte tells how many bytes follow, and each following byte carries six bits. U+00E9
  // becomes C3 A9, and U+20AC becomes E2 82 AC.
  if (cp < 0x80) {
    u.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    u.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    u.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    u.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    u.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    u.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    u.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    u.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    u.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    u.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  s->app->text_input(u);
}

void on_key(GLFWwindow* w, int key, int, int action, int mods) {
  Session* s = session(w);
  if (!s || s->scripted || (action != GLFW_PRESS && action != GLFW_REPEAT)) return;
  if (key == GLFW_KEY_F12 || key == GLFW_KEY_PRINT_SCREEN) {
    // Holding the key down repeats it; only the first press takes a screenshot. The other keys
    // below do act on repeats.
    if (action == GLFW_PRESS) {
      const std::string name = s->app->screenshot();
      if (!name.empty()) std::fprintf(stderr, "pairfall: screenshot %s\n", name.c_str());
    }
    return;
  }
  const char* name = nullptr;
  switch (key) {
    case GLFW_KEY_BACKSPACE: name = "backspace"; break;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: name = "enter"; break;
    case GLFW_KEY_TAB: name = (mods & GLFW_MOD_SHIFT) ? "shift+tab" : "tab"; break;
    case GLFW_KEY_ESCAPE: name = "escape"; break;
    case GLFW_KEY_LEFT: name = "left"; break;
    case GLFW_KEY_RIGHT: name = "right"; break;
    case GLFW_KEY_UP: name = "up"; break;
    case GLFW_KEY_DOWN: name = "down"; break;
    // Keyboard play; while the sign-in dialog is open it keeps these and the character callback types them.
    case GLFW_KEY_SPACE: name = "space"; break;
    case GLFW_KEY_W: name = "w"; break;
    case GLFW_KEY_A: name = "a"; break;
    case GLFW_KEY_D: name = "d"; break;
    case GLFW_KEY_H: name = "h"; break;
    case GLFW_KEY_M: name = "m"; break;
    case GLFW_KEY_S: name = "s"; break;
    default: return;
  }
  s->app->key(name);
}

// ---- keyboard play: gamepads, scripted keys and the spoken cues ----

// Every connected gamepad at once, in GLFW's standard layout; the left stick counts as the d-pad. The game
// turns new presses into keys.
void poll_gamepads(pairfall::GameApp& app) {
  // Rebuilt on every call and handed over even when no gamepad is connected, so a button that was
  // let go, or a pad that was unplugged, shows up as no longer pressed.
  pairfall::PadState pad;
  for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id) {
    GLFWgamepadstate g;
    if (!glfwJoystickIsGamepad(id) || !glfwGetGamepadState(id, &g)) continue;
    auto down = [&g](int b) { return g.buttons[b] == GLFW_PRESS; };
    const float x = g.axes[GLFW_GAMEPAD_AXIS_LEFT_X], y = g.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
    pad.a = pad.a || down(GLFW_GAMEPAD_BUTTON_A);
    pad.b = pad.b || down(GLFW_GAMEPAD_BUTTON_B);
    pad.x = pad.x || down(GLFW_GAMEPAD_BUTTON_X);
    pad.y = pad.y || down(GLFW_GAMEPAD_BUTTON_Y);
    pad.lb = pad.lb || down(GLFW_GAMEPAD_BUTTON_LEFT_BUMPER);
    pad.rb = pad.rb || down(GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER);
    pad.back = pad.back || down(GLFW_GAMEPAD_BUTTON_BACK);
    pad.start = pad.start || down(GLFW_GAMEPAD_BUTTON_START);
    // The stick must pass half its travel, which keeps a slightly off-centre stick from steering.
    // GLFW's vertical axis is negative upwards.
    pad.up = pad.up || down(GLFW_GAMEPAD_BUTTON_DPAD_UP) || y < -0.5f;
    pad.down = pad.down || down(GLFW_GAMEPAD_BUTTON_DPAD_DOWN) || y > 0.5f;
    pad.left = pad.left || down(GLFW_GAMEPAD_BUTTON_DPAD_LEFT) || x < -0.5f;
    pad.right = pad.right || down(GLFW_GAMEPAD_BUTTON_DPAD_RIGHT) || x > 0.5f;
  }
  app.gamepad(pad);
}

// The desktop has no screen reader of its own: scripted runs print the cues, --log sends them to the log.
void print_spoken(pairfall::GameApp& app, bool scripted, bool log) {
  // The cues are taken in every run; without a script or --log they are dropped here.
  for (const pairfall::SpokenCue& c : app.take_spoken()) {
    if (scripted) std::printf("said: %s%s\n", c.assertive ? "[!] " : "", c.text.c_str());
    else if (log) std::fprintf(stderr, "log: said: %s\n", c.text.c_str());
  }
}

// The level has ended: won or lost, its popup is up.
bool level_over(const pairfall::GameApp& app) {
  for (const std::string& p : app.state().popups)
    if (p == "Completed" || p == "GameOver" || p == "Reviva") return true;
  return false;
}

// A scripted pair by keys alone: the arrows walk the cursor to each tile of the pair the hint search finds
// and Enter picks it. False when the cursor cannot get there.
bool key_pair(pairfall::GameApp& app) {
  // The pair is looked up once and both tiles are walked to from that answer, so the target does
  // not change after the first tile is picked.
  const auto pair = app.hint_pair();
  if (!pair) return false;
  for (const pairfall::Cell to : {pair->a, pair->b}) {
    bool there = false;
    // The column is matched first, then the row. From column 2, row 5 to column 4, row 3 the keys
    // are right, right, up, up, and a fifth pass sees that the cursor has arrived. The limit of 64
    // ends the walk if the cursor is blocked or never appears.
    for (int i = 0; i < 64 && !there; ++i) {
      const auto at = app.key_cursor();
      if (!at) app.key("right");  // the first key only shows the cursor
      else if (*at == to) there = true;
      else app.key(at->c < to.c ? "right" : at->c > to.c ? "left" : at->r < to.r ? "down" : "up");
    }
    if (!there || !app.key("enter")) return false;
  }
  return true;
}

void on_focus(GLFWwindow* w, int focused) {
  Session* s = session(w);
  if (!s || s->scripted) return;
  s->focused = focused == GLFW_TRUE;
  update_pause(*s);
}

void on_iconify(GLFWwindow* w, int iconified) {
  Session* s = session(w);
  if (!s || s->scripted) return;
  s->iconified = iconified == GLFW_TRUE;
  update_pause(*s);
}

// Hands the frame just drawn (still in the back buffer) to a waiting capture.
void read_frame_for_capture(eng::FrameCapture& capture, int w, int h) {
  // Reading pixels back makes the CPU wait for the GPU, so frames nobody asked for return at once.
  // This has to run before the swap, after which the back buffer's content is undefined.
  if (!capture.wanted()) return;
  if (w <= 0 || h <= 0) {
    capture.frame_failed("the window has no size");
    return;
  }
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // An earlier call's error must not be taken for the read's own.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {}
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  if (glGetError() != GL_NO_ERROR) capture.frame_failed("the framebuffer could not be read");
  else capture.frame_drawn(px.data(), w, h);
}

void on_glfw_error(int code, const char* what) { std::fprintf(stderr, "pairfall: glfw %d: %s\n", code, what); }

std::string find_content(const desktop::Options& o) {
  std::string exe_dir;
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe_dir.assign(exe, static_cast<std::size_t>(n));
    exe_dir = exe_dir.substr(0, exe_dir.rfind('/'));
  }
  return desktop::find_content_dir(o.content_dir, exe_dir, PAIRFALL_BUILD_CONTENT_REL);
}

GLFWwindow* open_window(const desktop::Options& o) {
  int w = o.width, h = o.height;
  // A width of 0 asks for an automatic size; any other size is used as given.
  const bool fitted = w == 0;
  if (fitted) {
    // Portrait, as large as the default allows while leaving room for the desktop's panels.
    float scale = 1;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
      float sx = 1, sy = 1;
      glfwGetMonitorContentScale(m, &sx, &sy);
      glfwGetMonitorWorkarea(m, &ax, &ay, &aw, &ah);
      // GLFW will multiply a fitted window by the content scale, so the work area is divided by it
      // here. With a 1920x1032 work area at scale 1, the height limits: 0.92 * 1032 / 960 = 0.989,
      // giving a window of 534x949. Without a monitor the scale stays 1 and the window is 540x960.
      const float cs = std::max(sx, sy) > 0 ? std::max(sx, sy) : 1;
      if (aw > 0 && ah > 0)
        scale = std::min({1.0f, 0.92f * static_cast<float>(ah) / (kPortraitH * cs),
                          0.92f * static_cast<float>(aw) / (kPortraitW * cs)});
    }
    w = static_cast<int>(std::lround(kPortraitW * scale));
    h = static_cast<int>(std::lround(kPortraitH * scale));
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // Only the automatic size follows the monitor's scale; an explicit size must not grow on a HiDPI
  // screen.
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, fitted ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  // EGL first: Mesa offers GLES through it everywhere, Xvfb included; the native API is the fallback.
  for (int api : {GLFW_EGL_CONTEXT_API, GLFW_NATIVE_CONTEXT_API}) {
    // Hints persist between attempts, so only the API changes. A failed first attempt still prints
    // through the error callback even if the second one succeeds.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
    if (GLFWwindow* win = glfwCreateWindow(w, h, "Pairfall", nullptr, nullptr)) return win;
  }
  return nullptr;
}

// Reads the back buffer, so it must be called after drawing and before any swap. The size must be
// positive and match the framebuffer.
bool write_screenshot(const std::string& path, int w, int h) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL rows run bottom-up; PNG rows top-down. The window has no use for alpha.
  std::vector<unsigned char> out(px.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    // With h = 960, output row 0 is copied from row 959 and output row 959 from row 0.
    std::copy_n(px.data() + static_cast<std::size_t>(h - 1 - y) * row, row,
                out.data() + static_cast<std::size_t>(y) * row);
  }
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return stbi_write_png(path.c_str(), w, h, 4, out.data(), static_cast<int>(row)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  desktop::Options o;
  std::string error;
  if (!desktop::parse_options(argc, argv, o, error)) {
    std::fprintf(stderr, "pairfall: %s\n%s", error.c_str(), desktop::usage());
    return 2;
  }
  if (o.help) {
    std::fputs(desktop::usage(), stdout);
    return 0;
  }
  if (!o.language_chosen) {
    // Without --language the system's locale speaks, as it does for any program run there.
    o.languages = lang::system_preferences();
    if (!o.languages.empty()) o.language = lang::platform_name(o.languages.front());
  }
  {
    // The server may come from the environment or the built-in setting too: a URL the client refuses is an
    // error there as well, before any window opens.
    const auto& shipped = pairfall_shipped_assets();
    const auto settings = shipped.find("SETTINGS");
    const eng::BackendChoice backend = desktop::backend_choice(
        o, std::getenv("PAIRFALL_BACKEND"),
        eng::settings_value(settings == shipped.end() ? std::string() : settings->second, "backend_url"));
    if (!backend.error.empty()) {
      std::fprintf(stderr, "pairfall: %s\n%s", backend.error.c_str(), desktop::usage());
      return 2;
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) return 3;
  GLFWwindow* win = open_window(o);
  if (!win) {
    std::fprintf(stderr, "pairfall: no OpenGL ES 2 context\n");
    glfwTerminate();
    return 3;
  }
  glfwMakeContextCurrent(win);
  glfwSetWindowSizeLimits(win, 180, 320, GLFW_DONT_CARE, GLFW_DONT_CARE);
  const bool scripted = o.frames >= 0;
  glfwSwapInterval(scripted ? 0 : 1);

  const std::string content = find_content(o);
  int exit_code = 0;
  {
    eng::gl::Renderer renderer;
    if (!renderer.init(content)) {
      std::fprintf(stderr, "pairfall: the renderer did not start\n");
      glfwDestroyWindow(win);
      glfwTerminate();
      return 3;
    }
    if (!renderer.content_found())
      std::fprintf(stderr, "pairfall: no art in %s (build pairfall_content); drawing placeholders\n", content.c_str());

    desktop::DesktopPlatform platform(o, content, pairfall_shipped_assets());
    // A server that answers only after the launch puts the game online then, as a network that was there.
    platform.server_answered = [] { LCtr::CONNECT = true; };
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(win, &fw, &fh);
    pairfall::GameApp app(platform.platform(), std::max(1, fw), std::max(1, fh));
    Session s;
    s.app = &app;
    s.platform = &platform;
    s.scripted = scripted;
    glfwSetWindowUserPointer(win, &s);
    glfwSetMouseButtonCallback(win, on_mouse_button);
    glfwSetCursorPosCallback(win, on_cursor);
    glfwSetScrollCallback(win, on_wheel);
    glfwSetCharCallback(win, on_char);
    glfwSetKeyCallback(win, on_key);
    glfwSetWindowFocusCallback(win, on_focus);
    glfwSetWindowIconifyCallback(win, on_iconify);
    platform.device_services().set_clipboard = [win](const std::string& text) {
      glfwSetClipboardString(win, text.c_str());
    };
    if (scripted)
      std::printf("pairfall: %s, framebuffer %dx%d, content %s%s, sound %s\n",
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)), fw, fh, content.c_str(),
                  renderer.content_found() ? "" : " (missing)", platform.has_sound() ? "on" : "off");

    auto step = [&](double dt, bool draw) {
      glfwPollEvents();
      glfwGetFramebufferSize(win, &fw, &fh);
      if (fw > 0 && fh > 0 && (fw != app.engine().screen_width || fh != app.engine().screen_height))
        app.set_screen(fw, fh);
      if (!scripted) poll_gamepads(app);
      app.frame(dt);
      platform.update_sound();
      print_spoken(app, scripted, o.log);
      if (draw && fw > 0 && fh > 0) {
        renderer.draw(app.engine(), fw, fh);
        read_frame_for_capture(platform.capture(), fw, fh);
      }
      platform.tick();
    };

    app.launch();
    if (scripted) {
      // Frames before the last few are not drawn: nothing drawn depends on them but the magic bolt's
      // trail, and llvmpipe is slow at full resolution.
      constexpr long kDrawnTail = 30;
      bool ok = true;
      auto press = [&](float x, float y) {
        app.engine().pointer_x = x;
        app.engine().pointer_y = y;
        app.press(x, y);
      };
      for (const desktop::Action& act : o.actions) {
        // A pair action also waits for the hint search to find one (a dealt board may need its shuffle).
        auto ready = [&] {
          if (act.kind == desktop::Action::Button) return app.settled() && app.button_takes_press(act.name);
          if (act.kind == desktop::Action::Open) return app.settled();
          if (act.kind == desktop::Action::Key) return app.takes_keys();
          if (act.kind == desktop::Action::KeyPair && level_over(app)) return true;
          const bool pair = act.kind == desktop::Action::Pair || act.kind == desktop::Action::KeyPair;
          return app.accepts_taps() && (!pair || app.hint_pair());
        };
        long waited = 0;
        while (waited++ < kReadyLimit && !ready()) step(kStep, false);
        if (act.kind == desktop::Action::Key || act.kind == desktop::Action::KeyPair) {
          // Keys only: a level over early leaves the remaining pairs out.
          const bool done = act.kind == desktop::Action::KeyPair && level_over(app);
          const bool ok_key = act.kind == desktop::Action::Key ? app.takes_keys() && app.key(act.name)
                                                               : done || (app.takes_keys() && key_pair(app));
          if (!ok_key) {
            std::fprintf(stderr, "pairfall: the key %s was not taken\n",
                         act.kind == desktop::Action::Key ? act.name.c_str() : "pair");
            ok = false;
            break;
          }
        } else if (act.kind == desktop::Action::Open) {
          const bool confirm = act.name.rfind("confirm", 0) == 0;
          if (!app.open_popup(confirm ? "confirm" : act.name, confirm ? act.name.back() - '0' : 0)) {
            std::fprintf(stderr, "pairfall: %s cannot be opened\n", act.name.c_str());
            ok = false;
            break;
          }
        } else if (act.kind == desktop::Action::Button) {
          if (!ready() || app.press_button(act.name) != pairfall::PressResult::Pressed) {
            std::fprintf(stderr, "pairfall: the button %s does not take presses\n", act.name.c_str());
            ok = false;
            break;
          }
        } else if (!app.accepts_taps()) {
          std::fprintf(stderr, "pairfall: the board does not take taps\n");
          ok = false;
          break;
        }
        if (act.kind == desktop::Action::Button || act.kind == desktop::Action::Open ||
            act.kind == desktop::Action::Key || act.kind == desktop::Action::KeyPair) {
          // done above
        } else if (act.kind == desktop::Action::Pixel) {
          press(act.a, act.b);
        } else if (act.kind == desktop::Action::Cell) {
          const auto at = app.cell_pixel(static_cast<int>(act.a), static_cast<int>(act.b));
          if (!at) {
            std::fprintf(stderr, "pairfall: no cell %g,%g on the board\n", act.a, act.b);
            ok = false;
            break;
          }
          press(at->x, at->y);
        } else {
          const auto pair = app.hint_pair();
          const auto at_a = pair ? app.cell_pixel(pair->a.c, pair->a.r) : std::nullopt;
          const auto at_b = pair ? app.cell_pixel(pair->b.c, pair->b.r) : std::nullopt;
          if (!at_a || !at_b) {
            std::fprintf(stderr, "pairfall: the game has no pair to offer\n");
            ok = false;
            break;
          }
          press(at_a->x, at_a->y);
          step(kStep, false);
          press(at_b->x, at_b->y);
        }
        for (long i = 0; i < o.tap_gap; ++i) step(kStep, false);
      }
      for (long i = 0; ok && i < o.frames; ++i) {
        const bool draw = i + kDrawnTail >= o.frames;
        step(kStep, draw);
        if (draw && i + 1 < o.frames) glfwSwapBuffers(win);
      }
      if (ok && o.frames == 0) step(0, true);
      if (const GLenum err = glGetError(); err != GL_NO_ERROR) std::fprintf(stderr, "pairfall: GL error 0x%x\n", err);
      if (ok && !o.screenshot.empty()) {
        if (write_screenshot(o.screenshot, fw, fh)) {
          const auto& st = renderer.stats();
          std::printf(
              "pairfall: wrote %s (%dx%d, %d draw calls, layers filled: %.2f opaque, %.2f blended, %.2f "
              "through the full shader)\n",
              o.screenshot.c_str(), fw, fh, st.draw_calls, st.layers_opaque, st.layers_blended, st.layers_general);
        } else {
          std::fprintf(stderr, "pairfall: cannot write %s\n", o.screenshot.c_str());
          ok = false;
        }
      }
      if (ok && !o.state_file.empty()) {
        std::FILE* f = std::fopen(o.state_file.c_str(), "wb");
        const std::string json = app.state_json();
        ok = f && std::fwrite(json.data(), 1, json.size(), f) == json.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        if (!ok) std::fprintf(stderr, "pairfall: cannot write %s\n", o.state_file.c_str());
      }
      exit_code = ok ? 0 : 1;
    } else {
      double last = glfwGetTime();
      while (!glfwWindowShouldClose(win) && !g_quit) {
        if (s.paused) {
          // In the background, as a phone app is: no game frames, only a redraw of the still picture.
          glfwWaitEventsTimeout(0.1);
          glfwGetFramebufferSize(win, &fw, &fh);
          if (fw > 0 && fh > 0) {
            renderer.draw(app.engine(), fw, fh);
            glfwSwapBuffers(win);
          }
          platform.tick();
          last = glfwGetTime();
          continue;
        }
        const double now = glfwGetTime();
        step(now - last, true);  // the engine clamps long gaps
        last = now;
        glfwSwapBuffers(win);
      }
      // Closing is the app going to the background for good: the game saves its board there.
      if (!s.paused) app.set_paused(true);
    }
    glfwSetWindowUserPointer(win, nullptr);
  }
  glfwDestroyWindow(win);
  glfwTerminate();
  return exit_code;
}
