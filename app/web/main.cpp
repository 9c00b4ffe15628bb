// The web front end: the game in a browser canvas (WebGL through GLFW, Web Audio through OpenAL, saves
// in IndexedDB), one frame per animation frame. The browser side lives in web_glue.js.
#include <GLES2/gl2.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/openal/openal_audio.h"
#include "ui/game_app.h"
#ifdef PAIRFALL_WEB_RENDERER
#include "platform/gl/renderer.h"
#endif

const std::map<std::string, std::string>& pairfall_shipped_assets();

extern "C" {
// web_glue.js
void pairfall_js_init();
void pairfall_js_mount(const char* data_folder, const char* key_folder);
void pairfall_js_sync();
void pairfall_js_written(const char* path);
void pairfall_js_renamed(const char* from, const char* to);
void pairfall_js_backing_size(int* width, int* height);
int pairfall_js_language(char* out, int capacity);
void pairfall_js_started();
void pairfall_js_ready();
void pairfall_js_fail(const char* message);
// Keyboard play and the screen reader's cues (web_glue.js).
int pairfall_js_gamepad();
int pairfall_js_prefers_reduced_motion();
void pairfall_js_speak(const char* text, int assertive);
void pairfall_js_set_lang(const char* tag);
}

namespace {

constexpr const char* kDataFolder = "/data";
constexpr const char* kKeyFolder = "/keys";
constexpr const char* kContentFolder = "/content";

// The data folder as FileStorage keeps it, plus a journal entry per written file: the database sync is
// asynchronous and a page that unloads mid-sync would lose the save without one.
class WebStorage : public eng::FileStorage {
 public:
  explicit WebStorage(std::string folder) : FileStorage(std::move(folder)) {
    after_write = [] { pairfall_js_sync(); };
  }
  bool write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) override {
    if (!FileStorage::write_atomic(path, bytes)) return false;
    pairfall_js_written(path.c_str());
    return true;
  }
  bool rename(const std::string& from, const std::string& to) override {
    if (!FileStorage::rename(from, to)) return false;
    pairfall_js_renamed(from.c_str(), to.c_str());
    return true;
  }
};

// Keys in a database of their own, apart from the data they protect, journaled like the data.
class WebKeyStorage : public eng::KeyStorage {
 public:
  WebKeyStorage(WebStorage& files, eng::StrongRandom& random) : files_(files), random_(random) {}
  bool get_or_create(const std::string& name, eng::SecretKey& key) override {
    const std::string path = files_.data_path() + "/" + name + ".key";
    if (auto bytes = files_.read(path); bytes && bytes->size() == key.size()) {
      std::copy(bytes->begin(), bytes->end(), key.begin());
      return true;
    }
    random_.fill(key.data(), key.size());
    return files_.write_atomic(path, std::vector<std::uint8_t>(key.begin(), key.end()));
  }

 private:
  WebStorage& files_;
  eng::StrongRandom& random_;
};

class ConsoleLog : public eng::Log {
 public:
  void write(std::string_view line) override { std::printf("%.*s\n", static_cast<int>(line.size()), line.data()); }
};

// The browser reports a language tag ("pt-BR"); the game wants the engine's language names.
std::string language_name(std::string tag) {
  std::transform(tag.begin(), tag.end(), tag.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string base = tag.substr(0, tag.find_first_of("-_"));
  if (base == "zh") {
    const bool traditional = tag.find("hant") != std::string::npos || tag.find("-tw") != std::string::npos ||
                             tag.find("-hk") != std::string::npos || tag.find("-mo") != std::string::npos;
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
  }
  static const std::map<std::string, std::string> names = {
      {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
      {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
      {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
      {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},        {"el", "Greek"},
      {"he", "Hebrew"},        {"iw", "Hebrew"},        {"is", "Icelandic"},     {"id", "Indonesian"},
      {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},
      {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"no", "Norwegian"},     {"nb", "Norwegian"},
      {"nn", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
      {"ru", "Russian"},       {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"},
      {"sh", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},     {"es", "Spanish"},
      {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},       {"uk", "Ukrainian"},
      {"vi", "Vietnamese"},    {"hu", "Hungarian"},
  };
  auto it = names.find(base);
  return it == names.end() ? "Unknown" : it->second;
}

std::uint32_t random_seed(eng::StrongRandom& strong) {
  std::uint32_t s = 0;
  strong.fill(reinterpret_cast<std::uint8_t*>(&s), sizeof s);
  return s;
}

// Every service the game gets in the browser. Built once the saved data has been read back.
struct WebServices {
  WebStorage storage{kDataFolder};
  WebStorage key_files{kKeyFolder};
  eng::headless::TextAssetFolder assets{pairfall_shipped_assets(), ""};
  eng::SystemStrongRandom strong;
  eng::XorShiftRandom random{random_seed(strong)};
  eng::headless::OfflineWeb web;
  WebKeyStorage keys{key_files, strong};
  ConsoleLog log;
  eng::Device device;
  eng::openal::OpenALAudio audio{kContentFolder};
  eng::Platform platform;

  WebServices() {
    char tag[64] = {0};
    pairfall_js_language(tag, sizeof tag);
    device.language = language_name(tag);
    device.reachable = false;  // no web requests yet: OfflineWeb answers every one with an error
    device.prefers_reduced_motion = pairfall_js_prefers_reduced_motion() != 0;
    eng::SecretKey id{};
    if (keys.get_or_create("device", id)) {
      static const char* hex = "0123456789abcdef";
      device.device_id.clear();
      for (int i = 0; i < 8; ++i) {
        device.device_id += hex[id[static_cast<std::size_t>(i)] >> 4];
        device.device_id += hex[id[static_cast<std::size_t>(i)] & 15];
      }
    }
    platform.audio = &audio;
    platform.storage = &storage;
    platform.assets = &assets;
    platform.random = &random;
    platform.strong_random = &strong;
    platform.web = &web;
    platform.keys = &keys;
    platform.log = &log;
    platform.device = &device;
  }
};

// The page's one app; the browser's callbacks reach it here.
struct WebApp {
  GLFWwindow* window = nullptr;
  int width = 0;  // canvas backing size, device pixels
  int height = 0;
  double last_ms = 0;
  bool ready = false;
  std::string lang;  // the language the page was last told
  std::unique_ptr<WebServices> services;
  std::unique_ptr<pairfall::GameApp> game;
#ifdef PAIRFALL_WEB_RENDERER
  std::unique_ptr<eng::gl::Renderer> renderer;
#endif
};
WebApp* app = nullptr;

void fit_canvas() {
  int w = 0, h = 0;
  pairfall_js_backing_size(&w, &h);
  if (w == app->width && h == app->height) return;
  app->width = w;
  app->height = h;
  emscripten_set_canvas_element_size("#canvas", w, h);
  if (app->game) app->game->set_screen(w, h);
}

void draw() {
  if (!app->window) return;
#ifdef PAIRFALL_WEB_RENDERER
  if (app->renderer && app->game) {
    app->renderer->draw(app->game->engine(), app->width, app->height);
    return;
  }
#endif
  glViewport(0, 0, app->width, app->height);
  glClearColor(0.404f, 0.718f, 0.949f, 1.0f);  // the page's sky, until the first scene draws
  glClear(GL_COLOR_BUFFER_BIT);
}

// ---- keyboard play: the gamepad, the page's live region and its language ----

// The Gamepad API's standard layout, as web_glue.js packs it: one bit a button.
pairfall::PadState pad_of(int bits) {
  auto on = [bits](int b) { return (bits >> b & 1) != 0; };
  pairfall::PadState p;
  p.a = on(0);
  p.b = on(1);
  p.x = on(2);
  p.y = on(3);
  p.lb = on(4);
  p.rb = on(5);
  p.back = on(6);
  p.start = on(7);
  p.up = on(8);
  p.down = on(9);
  p.left = on(10);
  p.right = on(11);
  return p;
}

void speak_and_listen() {
  pairfall::GameApp& g = *app->game;
  g.gamepad(pad_of(pairfall_js_gamepad()));
  for (const pairfall::SpokenCue& c : g.take_spoken()) pairfall_js_speak(c.text.c_str(), c.assertive ? 1 : 0);
  if (const std::string tag = g.language_tag(); tag != app->lang) {
    app->lang = tag;
    pairfall_js_set_lang(tag.c_str());
  }
}

void frame() {
  const double now = emscripten_get_now();
  const double seconds = app->last_ms > 0 ? (now - app->last_ms) / 1000.0 : 1.0 / 60.0;
  app->last_ms = now;
  fit_canvas();
  if (app->game) {
    app->game->frame(seconds);
    speak_and_listen();
    if (!app->ready && app->game->game_started()) {
      app->ready = true;
      pairfall_js_ready();
    }
  }
  draw();
}

}  // namespace

extern "C" {

// The saved data is back from IndexedDB (web_glue.js): the app can start.
EMSCRIPTEN_KEEPALIVE void pairfall_storage_ready() {
  if (app->game) return;
  app->services = std::make_unique<WebServices>();
  fit_canvas();
  app->game = std::make_unique<pairfall::GameApp>(app->services->platform, app->width, app->height);
  app->game->launch();
  pairfall_js_started();
}

// A press at a canvas pixel (device pixels, y down).
EMSCRIPTEN_KEEPALIVE void pairfall_press(float x, float y) {
  if (app && app->game) app->game->press(x, y);
}

// Typed text (UTF-8) and named keys; 1 when the game took them (the page then keeps the browser's default).
EMSCRIPTEN_KEEPALIVE int pairfall_text(const char* utf8) {
  return app && app->game && utf8 && app->game->text_input(utf8) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int pairfall_key(const char* name) {
  return app && app->game && name && app->game->key(name) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void pairfall_set_paused(int paused) {
  if (!app || !app->game) return;
  app->services->audio.set_paused(paused != 0);
  app->game->set_paused(paused != 0);
  // No animation frames arrive while hidden; the time away is not one long frame.
  if (!paused) app->last_ms = 0;
}

// The observable state as one line of JSON; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* pairfall_state_json() {
  static std::string json;
  json = app && app->game ? app->game->state_json() : std::string("{\"scene\":\"\"}");
  return json.c_str();
}

}  // extern "C"

int main() {
  app = new WebApp();
  pairfall_js_init();
  if (glfwInit() == GLFW_TRUE) {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // An opaque canvas: the page never shows through where the scene leaves alpha below one.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    int w = 0, h = 0;
    pairfall_js_backing_size(&w, &h);
    app->window = glfwCreateWindow(w, h, "Pairfall", nullptr, nullptr);
  }
  if (!app->window) {
    // The game still runs (and answers window.pairfall.state()); only nothing is drawn.
    pairfall_js_fail("This browser could not start WebGL.");
  } else {
    glfwMakeContextCurrent(app->window);
#ifdef PAIRFALL_WEB_RENDERER
    app->renderer = std::make_unique<eng::gl::Renderer>();
    if (!app->renderer->init(kContentFolder)) {
      pairfall_js_fail("The graphics could not start (a WebGL shader did not build).");
      app->renderer.reset();
    } else if (!app->renderer->content_found()) {
      std::printf("renderer: no atlases in %s; drawing placeholders\n", kContentFolder);
    }
#endif
  }
  pairfall_js_mount(kDataFolder, kKeyFolder);
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
