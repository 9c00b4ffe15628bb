// The web front end: the game in a browser canvas (WebGL through GLFW, Web Audio through OpenAL, saves
// in IndexedDB), one frame per animation frame, with the browser's outside services: analytics and
// reminders in localStorage, links, sharing, vibration, captures of the canvas, and the game backend over
// fetch when the configured server answers. The page downloads the content while the game runs: the app
// starts once the loading screen's files are in, and the rest lands in the content folder as it comes.
// The browser side lives in web_glue.js and index.html.
#include <GLES2/gl2.h>
#include <GLFW/glfw3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backing_scale.h"
#include "platform/frame_capture.h"
#include "platform/content.h"
#include "platform/headless/headless.h"
#include "platform/http_backend.h"
#include "platform/json.h"
#include "platform/local_backend.h"
#include "platform/openal/openal_audio.h"
#include "state/languages.h"
#include "state/lctr.h"
#include "ui/game_app.h"
#ifdef PAIRFALL_WEB_RENDERER
#include "platform/gl/renderer.h"
#endif

const std::map<std::string, std::string>& pairfall_shipped_assets();

extern "C" {
// web_glue.js
void pairfall_js_init(const char* content_folder);
void pairfall_js_mount(const char* data_folder, const char* key_folder);
void pairfall_js_sync();
void pairfall_js_written(const char* path);
void pairfall_js_renamed(const char* from, const char* to);
void pairfall_js_backing_size(int* width, int* height);
float pairfall_js_device_ratio();
void pairfall_js_set_backing_scale(float ratio);
int pairfall_js_language(char* out, int capacity);
int pairfall_js_permission_unasked();
void pairfall_js_ask_permission();
void pairfall_js_set_backdrop(int theme, float dim);
int pairfall_js_online();
int pairfall_js_backend(char* out, int capacity, char* source, int source_capacity, char* error, int error_capacity);
void pairfall_js_started();
void pairfall_js_ready();
void pairfall_js_fail(const char* message);
void pairfall_js_analytics(const char* name);
int pairfall_js_open_url(const char* url);
void pairfall_js_share(const char* text);
void pairfall_js_vibrate(int milliseconds);
int pairfall_js_reminder_status(int id);
void pairfall_js_reminder_send(int id, const char* channel, const char* title, const char* body, int has_fire,
                               double fire);
void pairfall_js_reminder_cancel(int id);
void pairfall_js_fetch(int id, const char* method, const char* url, const char* body, const char* bearer,
                       int timeout_ms, int max_bytes);
int pairfall_js_content_count();
int pairfall_js_content_want(const char* names);
void pairfall_js_content_soon(const char* names);
int pairfall_js_image_size(const char* name, int* width, int* height);
int pairfall_js_image_upload(const char* name, int x, int y, int whole);
void pairfall_js_drawn(const char* scene);
// Keyboard play and the screen reader's cues (web_glue.js).
int pairfall_js_gamepad();
int pairfall_js_prefers_reduced_motion();
void pairfall_js_speak(const char* text, int assertive);
void pairfall_js_set_lang(const char* tag);
void pairfall_js_fields(const char* fields_json);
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

// Keys in a database of their own, apart from the data they protect, journaled like the data. Each is read
// (or made) once a run.
class WebKeyStorage : public eng::KeyStorage {
 public:
  WebKeyStorage(WebStorage& files, eng::StrongRandom& random) : files_(files), random_(random) {}
  bool get_or_create(const std::string& name, eng::SecretKey& key) override {
    if (auto it = known_.find(name); it != known_.end()) {
      key = it->second;
      return true;
    }
    const std::string path = files_.data_path() + "/" + name + ".key";
    if (auto bytes = files_.read(path); bytes && bytes->size() == key.size()) {
      std::copy(bytes->begin(), bytes->end(), key.begin());
    } else {
      random_.fill(key.data(), key.size());
      if (!files_.write_atomic(path, std::vector<std::uint8_t>(key.begin(), key.end()))) return false;
    }
    known_.emplace(name, key);
    return true;
  }

 private:
  WebStorage& files_;
  eng::StrongRandom& random_;
  std::map<std::string, eng::SecretKey> known_;
};

class ConsoleLog : public eng::Log {
 public:
  void write(std::string_view line) override { std::printf("%.*s\n", static_cast<int>(line.size()), line.data()); }
};

class WebAnalytics : public eng::Analytics {
 public:
  void log_event(const std::string& name) override { pairfall_js_analytics(name.c_str()); }
  void log_login() override { pairfall_js_analytics("(login)"); }
};

class WebDeviceServices : public eng::DeviceServices {
 public:
  explicit WebDeviceServices(eng::Log& log) : log_(log) {}
  void request_review() override { log_.write("review: there is no store review in the browser"); }
  void open_url(const std::string& url) override {
    if (!pairfall_js_open_url(url.c_str())) log_.write("open_url: only http and https links open");
  }
  void share(const std::string& text) override { pairfall_js_share(text.c_str()); }
  // The device's default for a negative length, as a phone's short buzz.
  void vibrate(int milliseconds) override { pairfall_js_vibrate(milliseconds < 0 ? 200 : milliseconds); }

 private:
  eng::Log& log_;
};

// Reminders kept in localStorage by web_glue.js, which shows them when due (with the player's permission).
class WebNotifications : public eng::LocalNotifications {
 public:
  void register_channel(const eng::NotificationChannel&) override {}
  Status status(int id) const override {
    switch (pairfall_js_reminder_status(id)) {
      case -1: return Status::Unavailable;
      case 1: return Status::Scheduled;
      case 2: return Status::Delivered;
      default: return Status::Unknown;
    }
  }
  void cancel(int id) override { pairfall_js_reminder_cancel(id); }
  bool permission_unasked() const override { return pairfall_js_permission_unasked() != 0; }
  void ask_permission() override { pairfall_js_ask_permission(); }
  void send(const eng::Notification& n, const std::string& channel) override {
    pairfall_js_reminder_send(n.id, channel.c_str(), n.title.c_str(), n.body.c_str(), n.has_fire_time ? 1 : 0,
                              static_cast<double>(n.fire_time));
  }
};

// The backend's requests over the browser's fetch; replies wait for pump() like every outside reply.
// One request in flight at a time, in the order the game made them, as the desktop's single worker sends
// them: the game's account writes are sent one after another without waiting, and the account read after
// them must find the e-mail the write before it attached.
class FetchTransport : public eng::HttpTransport {
 public:
  static constexpr int kTimeoutMs = 15000;
  void send(eng::HttpRequest request, Done done) override {
    const int id = next_id_++;
    waiting_.emplace(id, std::move(done));
    queue_.emplace_back(id, std::move(request));
    if (!in_flight_) send_next();
  }
  void pump() override {
    auto ready = std::move(arrived_);
    arrived_.clear();
    for (auto& [id, reply] : ready) {
      auto it = waiting_.find(id);
      if (it == waiting_.end()) continue;
      Done done = std::move(it->second);
      waiting_.erase(it);
      if (done) done(std::move(reply));
    }
  }
  void arrived(int id, eng::HttpReply reply) {
    arrived_.emplace_back(id, std::move(reply));
    if (id == in_flight_) {
      in_flight_ = 0;
      send_next();
    }
  }
  int timeout_ms = kTimeoutMs;

 private:
  void send_next() {
    if (queue_.empty()) return;
    auto [id, request] = std::move(queue_.front());
    queue_.pop_front();
    in_flight_ = id;
    pairfall_js_fetch(id, request.method.c_str(), request.url.c_str(), request.body.c_str(), request.bearer.c_str(),
                      timeout_ms, static_cast<int>(eng::kMaxReplyBytes));
  }
  int next_id_ = 1;
  int in_flight_ = 0;
  std::deque<std::pair<int, eng::HttpRequest>> queue_;
  std::map<int, Done> waiting_;
  std::vector<std::pair<int, eng::HttpReply>> arrived_;
};
FetchTransport* g_fetch = nullptr;  // the page's one transport, for the replies from web_glue.js

std::uint32_t random_seed(eng::StrongRandom& strong) {
  std::uint32_t s = 0;
  strong.fill(reinterpret_cast<std::uint8_t*>(&s), sizeof s);
  return s;
}

// The page's downloads as the game sees them: a sprite's picture is the file the renderer draws it from.
class WebContent : public eng::ContentFiles {
 public:
  std::function<std::string(const std::string&)> file_of;
  float want(const std::vector<std::string>& sprites) override {
    if (!file_of) return 1;  // nothing is drawn: nothing to wait for
    return static_cast<float>(pairfall_js_content_want(files_of(sprites).c_str())) / 1e6f;
  }
  void soon(const std::vector<std::string>& sprites) override {
    if (!file_of) return;
    pairfall_js_content_soon(files_of(sprites).c_str());
    to_warm.insert(to_warm.end(), sprites.begin(), sprites.end());
  }
  // The next screen's sprites whose pictures the renderer has not read yet.
  std::vector<std::string> to_warm;

 private:
  std::string files_of(const std::vector<std::string>& sprites) const {
    std::string names;
    for (const std::string& s : sprites) {
      const std::string f = file_of(s);
      if (!f.empty()) names += f + "\n";
    }
    return names;
  }
};

#ifdef PAIRFALL_WEB_RENDERER
// The first screen's pictures as the browser decoded them (index.html, web_glue.js).
class BrowserImages : public eng::gl::DecodedImages {
 public:
  bool size(const std::string& file, int& w, int& h) override {
    return pairfall_js_image_size(file.c_str(), &w, &h) != 0;
  }
  bool write(const std::string& file, int x, int y) override {
    return pairfall_js_image_upload(file.c_str(), x, y, 0) != 0;
  }
  bool make(const std::string& file) override { return pairfall_js_image_upload(file.c_str(), 0, 0, 1) != 0; }
};
BrowserImages g_browser_images;
#endif

// The sound device opens once the first frame is drawn: making the browser's audio context takes a while
// (tens of milliseconds for a browser's first), and the loading screen plays nothing. Until then the game's
// calls are kept, the last play or stop per source and the effects in order, and the device gets them when
// it opens.
class DeferredAudio : public eng::AudioBackend {
 public:
  explicit DeferredAudio(std::string content_folder) : folder_(std::move(content_folder)) {}
  void open() {
    if (device_) return;
    device_ = std::make_unique<eng::openal::OpenALAudio>(folder_);
    if (paused_) device_->set_paused(true);
    for (const auto& [source, p] : plays_)
      if (p.playing) device_->play(source, p.clip, p.loop);
    for (const auto& [source, clip] : shots_) device_->play_one_shot(source, clip);
    plays_.clear();
    shots_.clear();
  }
  bool opened() const { return device_ != nullptr; }

  void play_one_shot(int source, std::string_view clip) override {
    if (device_) device_->play_one_shot(source, clip);
    else shots_.emplace_back(source, std::string(clip));
  }
  void play(int source, std::string_view clip, bool loop) override {
    if (device_) device_->play(source, clip, loop);
    else plays_[source] = {std::string(clip), loop, true};
  }
  void stop(int source) override {
    if (device_) device_->stop(source);
    else plays_[source] = {};
  }
  void update() {
    if (device_) device_->update();
  }
  void content_changed() {
    if (device_) device_->content_changed();
  }
  void set_paused(bool paused) {
    paused_ = paused;
    if (device_) device_->set_paused(paused);
  }

 private:
  struct Play {
    std::string clip;
    bool loop = false;
    bool playing = false;
  };
  std::string folder_;
  std::unique_ptr<eng::openal::OpenALAudio> device_;
  std::map<int, Play> plays_;
  std::vector<std::pair<int, std::string>> shots_;
  bool paused_ = false;
};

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
  DeferredAudio audio{kContentFolder};
  WebAnalytics analytics;
  WebDeviceServices device_services{log};
  WebNotifications notifications;
  eng::FrameCapture capture;
  std::unique_ptr<eng::ServerLink> server;   // the configured server, answering or not
  std::unique_ptr<eng::LocalBackend> local;  // only when no server is configured
  bool backend_known = false;                // the page has said which server (config.json)
  bool backend_chosen = false;               // ... and its first health answer is in: the game may start
  bool network = false;                      // the browser's own word
  std::string backend_title;
  WebContent content;
  eng::Platform platform;

  WebServices() {
    char tags[512] = {0};
    pairfall_js_language(tags, sizeof tags);
    std::istringstream lines(tags);
    for (std::string tag; std::getline(lines, tag);)
      if (!tag.empty()) device.languages.push_back(tag);
    device.language = lang::platform_name(device.languages.empty() ? "en" : device.languages.front());
    network = pairfall_js_online() != 0;
    device.reachable = network;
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
    platform.content = &content;
    platform.analytics = &analytics;
    platform.device_services = &device_services;
    platform.notifications = &notifications;
    platform.capture = &capture;

    backend_title = eng::settings_value(assets.load("SETTINGS").value_or(""), "backend_title");
    know_backend();
  }
  ~WebServices() { g_fetch = nullptr; }

  // The server the page names, once config.json has answered: the stand-in only when it names none; a server
  // that does not answer (or is not the game's) leaves the game offline, asked again now and then.
  void know_backend() {
    if (backend_known) return;
    char url[2048] = {0}, source[128] = {0}, error[256] = {0};
    if (pairfall_js_backend(url, sizeof url, source, sizeof source, error, sizeof error) < 0) return;
    backend_known = true;
    const std::string why = error;
    const eng::BackendChoice c = eng::choose_backend(url, nullptr, "");
    if (why.empty() && !c.configured()) {
      local = std::make_unique<eng::LocalBackend>(device);
      local->set_title(backend_title);
      platform.backend = local.get();
      backend_chosen = true;
      log.write(std::string("backend: no server configured (") + source + "); the in-process backend stands in");
      return;
    }
    if (!why.empty()) log.write("backend: " + why);
    else if (!c.error.empty()) log.write(std::string("backend: ") + source + ": " + eng::parse_backend_url(url).error);
    log.write(std::string("backend: the server is ") + (why.empty() ? url : "unknown") + " (from " + source + ")");
    auto transport = std::make_unique<FetchTransport>();
    transport->timeout_ms = 3000;  // the start waits for the first answer
    g_fetch = transport.get();
    // A config.json that cannot be read names no URL: a client that refuses every call, as offline.
    auto http =
        std::make_unique<eng::HttpBackend>(why.empty() ? std::string(url) : std::string(), std::move(transport), &log);
    http->set_title(backend_title);
    server = std::make_unique<eng::ServerLink>(std::move(http), &log);
    server->changed = [this](eng::ServerLink::State s) {
      backend_chosen = true;
      device.reachable = network && s == eng::ServerLink::State::up;
      if (s != eng::ServerLink::State::up) return;
      if (g_fetch) g_fetch->timeout_ms = FetchTransport::kTimeoutMs;
      // A game already running went online now, as when the network comes back at its launch.
      if (network) LCtr::CONNECT = true;
    };
    platform.backend = &server->backend();
    device.reachable = false;
    server->poll(eng::ServerLink::Clock::now());
  }
  // Once a frame: a configured server that does not answer is asked again, the pause growing each time.
  void retry_server() {
    if (server) server->poll(eng::ServerLink::Clock::now());
  }
  void set_network(bool online) {
    network = online;
    device.reachable = online && (!server || server->up());
    if (online && server && !server->up()) server->check();
  }
};

// The page's one app; the browser's callbacks reach it here.
struct WebApp {
  GLFWwindow* window = nullptr;
  int width = 0;  // canvas backing size, device pixels
  int height = 0;
  double last_ms = 0;
  double work_ms = 0;  // the previous frame's own time on the main thread
  eng::BackingScale scale;
  bool ready = false;
  int content_files = 0;  // arrived files the renderer and the sound have seen
  std::string drawn_scene;
  std::string lang;           // the language the page was last told
  std::string fields = "[]";  // the text fields the page was last told of
  int backdrop = -1;          // the theme and dim the page was last told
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
    const std::string& scene = app->game->engine().scene_name();
    if (scene != app->drawn_scene) {
      app->drawn_scene = scene;
      pairfall_js_drawn(scene.c_str());
    }
    return;
  }
#endif
  glViewport(0, 0, app->width, app->height);
  glClearColor(0.404f, 0.718f, 0.949f, 1.0f);  // the page's sky, until the first scene draws
  glClear(GL_COLOR_BUFFER_BIT);
}

void start_game() {
  app->game = std::make_unique<pairfall::GameApp>(app->services->platform, app->width, app->height);
  app->game->launch();
  pairfall_js_started();
}

// The canvas is read in the frame that drew it, before the browser composites and clears it, so the
// context needs no preserved drawing buffer.
void read_frame_for_capture() {
  if (!app->services || !app->services->capture.wanted()) return;
  eng::FrameCapture& capture = app->services->capture;
  if (!app->window || app->width <= 0 || app->height <= 0) {
    capture.frame_failed("nothing is drawn in this browser");
    return;
  }
  std::vector<unsigned char> px(static_cast<std::size_t>(app->width) * static_cast<std::size_t>(app->height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, app->width, app->height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  capture.frame_drawn(px.data(), app->width, app->height);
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
  // The page's margins beside the column: the theme's colours, dimmed with the popups (in steps of 1/64).
  const pairfall::GameApp::Backdrop b = g.backdrop();
  if (const int key = b.theme * 100 + static_cast<int>(b.dim * 64); key != app->backdrop) {
    app->backdrop = key;
    pairfall_js_set_backdrop(b.theme, b.dim);
  }
  if (const std::string tag = g.language_tag(); tag != app->lang) {
    app->lang = tag;
    pairfall_js_set_lang(tag.c_str());
  }
}

// The page lays real text inputs over the game's text fields (a phone's keyboard opens only for an
// editable element): told of them when they open, move, change or close.
void report_fields() {
  eng::json::Value list = eng::json::Value::array();
  for (const pairfall::GameApp::TextField& f : app->game->text_fields()) {
    eng::json::Value o = eng::json::Value::object();
    o.set("x", static_cast<double>(f.x));
    o.set("y", static_cast<double>(f.y));
    o.set("w", static_cast<double>(f.w));
    o.set("h", static_cast<double>(f.h));
    o.set("value", f.value);
    o.set("focused", f.focused);
    o.set("email", f.email);
    o.set("password", f.password);
    list.push(std::move(o));
  }
  std::string json = list.dump();
  if (json == app->fields) return;
  app->fields = std::move(json);
  pairfall_js_fields(app->fields.c_str());
}

// The backing scale follows the frames' pace. A frame late because the game's own work on the main thread
// took the period says nothing of the fill, and lowering the scale would not help it.
void pace_backing(double interval_ms) {
  eng::BackingScale& s = app->scale;
  s.set_device_ratio(pairfall_js_device_ratio());
  if (s.period_ms() > 0 && app->work_ms > 0.75 * s.period_ms()) s.skip_next();
  if (app->last_ms > 0 && s.frame(interval_ms)) pairfall_js_set_backing_scale(s.ratio());
}

// While the home screen waits, the first board's pictures are read one a frame as they arrive, so that the
// board's first frames decode nothing. A frame that reads one is not counted by the backing scale.
void warm_next_screen() {
#ifdef PAIRFALL_WEB_RENDERER
  std::vector<std::string>& list = app->services->content.to_warm;
  if (!app->ready || !app->renderer || list.empty()) return;
  const std::string sprite = list.back();
  list.pop_back();
  // Sprites of one page are one read: the others find it done.
  if (app->renderer->warm(sprite)) app->scale.skip_next();
  else list.insert(list.begin(), sprite);  // not there yet: after the others
#endif
}

void frame() {
  const double now = emscripten_get_now();
  const double seconds = app->last_ms > 0 ? (now - app->last_ms) / 1000.0 : 1.0 / 60.0;
  pace_backing(now - app->last_ms);
  app->last_ms = now;
  fit_canvas();
  // The game starts once it knows its backend: the health answer (or its time-out) comes first.
  if (app->services && !app->game) {
    WebServices& s = *app->services;
    s.know_backend();
    if (s.server) s.server->backend().pump();
    if (s.backend_chosen) start_game();
  }
  if (app->services) app->services->retry_server();
  if (const int n = pairfall_js_content_count(); n != app->content_files && app->game) {
    app->content_files = n;
    app->scale.skip_next();  // reading the new files is this frame's one-off work
#ifdef PAIRFALL_WEB_RENDERER
    if (app->renderer) app->renderer->content_changed();
#endif
    app->services->audio.content_changed();
  }
  // The frame after the first one drawn: the loading screen is up. Its one-off work is not the fill's.
  if (app->services && !app->drawn_scene.empty() && !app->services->audio.opened()) {
    app->services->audio.open();
    app->scale.skip_next();
  }
  if (app->game) {
    app->game->frame(seconds);
    app->services->audio.update();
    speak_and_listen();
    report_fields();
    // Ready once the home screen waits for the player (its opening has run and the tables are read).
    if (!app->ready && app->game->settled()) {
      app->ready = true;
      pairfall_js_ready();
    }
    warm_next_screen();
  }
  draw();
  read_frame_for_capture();
  app->work_ms = emscripten_get_now() - now;
}

}  // namespace

extern "C" {

// The saved data is back from IndexedDB and the loading screen's files are in (web_glue.js): the app can
// start.
EMSCRIPTEN_KEEPALIVE void pairfall_storage_ready() {
  if (app->services) return;
  app->services = std::make_unique<WebServices>();
#ifdef PAIRFALL_WEB_RENDERER
  if (app->window) {
    app->renderer = std::make_unique<eng::gl::Renderer>();
    app->renderer->set_decoded_images(&g_browser_images);
    if (!app->renderer->init(kContentFolder)) {
      pairfall_js_fail("The graphics could not start (a WebGL shader did not build).");
      app->renderer.reset();
    } else if (!app->renderer->content_found()) {
      std::printf("renderer: no atlases in %s; drawing placeholders\n", kContentFolder);
    }
    if (app->renderer) app->services->content.file_of = [](const std::string& s) { return app->renderer->file_of(s); };
  }
#endif
  app->content_files = pairfall_js_content_count();
  fit_canvas();
  if (app->services->backend_chosen) start_game();
}

// A backend reply from web_glue.js, called from the browser's event loop between frames: the body is parsed
// here, so the client's next pump hands out a value. too_large: the page stopped reading it at the cap.
EMSCRIPTEN_KEEPALIVE void pairfall_fetch_done(int id, int status, const char* body, const char* error, int too_large) {
  if (!g_fetch) return;
  if (too_large) g_fetch->arrived(id, eng::too_large_reply(status));
  else if (status == 0) g_fetch->arrived(id, eng::no_answer(error ? error : ""));
  else g_fetch->arrived(id, eng::read_reply(status, body ? body : ""));
}

// A reminder through the page's notification service, as the game sends one (window.pairfall.remind).
EMSCRIPTEN_KEEPALIVE void pairfall_remind(int id, const char* channel, const char* title, const char* body,
                                          double seconds) {
  if (!app || !app->services) return;
  eng::Notification n;
  n.id = id;
  n.title = title;
  n.body = body;
  n.has_fire_time = true;
  n.fire_time = app->services->device.now() + static_cast<std::time_t>(seconds);
  app->services->notifications.send(n, channel);
}

EMSCRIPTEN_KEEPALIVE int pairfall_reminder_status(int id) {
  if (!app || !app->services) return 0;
  return static_cast<int>(app->services->notifications.status(id));
}

// The driver's "set" and "goto" on the page (window.pairfall.set: tests, debugging): gold, an item's count
// (0 hint, 1 magic, 2 shuffle) or the level index; 0 for anything else.
EMSCRIPTEN_KEEPALIVE int pairfall_set(const char* what, double value) {
  if (!app || !app->game || !what || !(value >= 0 && value <= 1e7)) return 0;
  const std::string w = what;
  const auto n = static_cast<std::int32_t>(value);
  if (w == "gold") app->game->set_gold(n);
  else if (w == "hint" || w == "magic" || w == "shuffle")
    app->game->set_item(w == "hint" ? 0 : w == "magic" ? 1 : 2, n);
  else if (w == "level") app->game->goto_level(n);
  else return 0;
  return 1;
}

// A press at a canvas pixel (device pixels, y down).
EMSCRIPTEN_KEEPALIVE void pairfall_press(float x, float y) {
  if (app && app->game) app->game->press(x, y);
}

// A drag or a wheel turn over a list at a canvas pixel: dy device pixels, positive to see further down.
EMSCRIPTEN_KEEPALIVE int pairfall_scroll(float x, float y, float dy) {
  return app && app->game && app->game->scroll(x, y, dy) ? 1 : 0;
}

// Typed text (UTF-8) and named keys; 1 when the game took them (the page then keeps the browser's default).
EMSCRIPTEN_KEEPALIVE int pairfall_text(const char* utf8) {
  return app && app->game && utf8 && app->game->text_input(utf8) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int pairfall_key(const char* name) {
  return app && app->game && name && app->game->key(name) ? 1 : 0;
}
// A text input laid over a field (report_fields): its whole text on each change, and its focus.
EMSCRIPTEN_KEEPALIVE int pairfall_field_text(int index, const char* utf8) {
  return app && app->game && utf8 && app->game->set_text_field(index, utf8) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int pairfall_field_focus(int index) {
  return app && app->game && app->game->focus_text_field(index) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void pairfall_set_online(int online) {
  if (app && app->services) app->services->set_network(online != 0);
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
  pairfall_js_init(kContentFolder);
  if (glfwInit() == GLFW_TRUE) {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // An opaque canvas: the page never shows through where the scene leaves alpha below one.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    // The scene is drawn in order, without depth or stencil tests: buffers for them would only be cleared
    // for nothing every frame.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    int w = 0, h = 0;
    pairfall_js_backing_size(&w, &h);
    app->window = glfwCreateWindow(w, h, "Pairfall", nullptr, nullptr);
  }
  if (!app->window) {
    // The game still runs (and answers window.pairfall.state()); only nothing is drawn.
    pairfall_js_fail("This browser could not start WebGL.");
  } else {
    glfwMakeContextCurrent(app->window);
  }
  pairfall_js_mount(kDataFolder, kKeyFolder);
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
