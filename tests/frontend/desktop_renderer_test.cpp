// The renderer against pixels: small scenes drawn into an offscreen framebuffer of a hidden GLES2
// window (run under Xvfb), then read back. Without content it draws placeholders, which keeps
// colours exact: "ui/white" stays white and takes its tint.
#define GLFW_INCLUDE_ES2
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/gl/renderer.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

constexpr int kW = 200, kH = 300;

struct Rgb {
  int r, g, b;
  friend bool operator==(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
  }
};
std::ostream& operator<<(std::ostream& o, Rgb c) { return o << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

const eng::Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kSky{0.2f, 0.4f, 0.6f, 1};
const Rgb kRedPx{255, 0, 0}, kGreenPx{0, 255, 0}, kBluePx{0, 0, 255}, kSkyPx{51, 102, 153};

GLFWwindow* g_window = nullptr;

class RendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    for (int api : {GLFW_EGL_CONTEXT_API, GLFW_NATIVE_CONTEXT_API}) {
      glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
      if ((g_window = glfwCreateWindow(32, 32, "renderer test", nullptr, nullptr))) break;
    }
  }
  static void TearDownTestSuite() {
    if (g_window) glfwDestroyWindow(g_window);
    glfwTerminate();
  }

  void SetUp() override {
    ASSERT_NE(g_window, nullptr) << "no GLES2 context (run under xvfb-run)";
    glfwMakeContextCurrent(g_window);
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    renderer_ = std::make_unique<eng::gl::Renderer>();
    ASSERT_TRUE(renderer_->init("/nonexistent-content"));
    engine_ = std::make_unique<eng::Engine>(platform_);
    engine_->screen_width = kW;
    engine_->screen_height = kH;
    eng::Object& cam = engine_->create("Main Camera");
    camera_ = &cam.add<eng::Camera>();
    camera_->orthographic_size = 5;  // 30 pixels per world unit
    camera_->background = kSky;
  }
  void TearDown() override {
    engine_.reset();
    renderer_.reset();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (tex_) glDeleteTextures(1, &tex_);
  }

  void draw() {
    renderer_->draw(*engine_, kW, kH);
    pixels_.assign(static_cast<std::size_t>(kW) * kH * 4, 0);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // Screen pixel, y down as the engine's screen coordinates.
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  Rgb at_world(eng::Vec3 p) const {
    const eng::Vec2 s = eng::world_to_screen(*engine_, p);
    return at(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  int count(Rgb c, int x0 = 0, int y0 = 0, int x1 = kW, int y1 = kH) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y) == c;
    return n;
  }

  eng::SpriteRenderer& sprite(const std::string& name, eng::Vec3 pos, eng::Vec2 size, eng::Color c, int order = 0,
                              eng::Object* parent = nullptr) {
    eng::Object& o = engine_->create(name, parent);
    o.local_position = pos;
    auto& s = o.add<eng::SpriteRenderer>();
    s.sprite = "ui/white";
    s.size = size;
    s.color = c;
    s.order = order;
    return s;
  }
  eng::Object& canvas(int sort_order) {
    eng::Object& o = engine_->create("canvas");
    o.add<eng::Canvas>().sort_order = sort_order;
    o.add<eng::CanvasScaler>();  // 1080 canvas units across the 200 pixels
    return o;
  }
  eng::Object& ui(eng::Object& parent, eng::Vec2 pos, eng::Vec2 size, eng::Vec2 pivot = {0.5f, 0.5f}) {
    eng::Object& o = parent.add_child("ui");
    auto& t = o.add<eng::RectTransform>();
    t.pivot = pivot;
    t.anchored_position = pos;
    t.size_delta = size;
    return o;
  }
  eng::Image& image(eng::Object& o, eng::Color c) {
    auto& i = o.add<eng::Image>();
    i.sprite = "ui/white";
    i.color = c;
    return i;
  }

  eng::Platform platform_;
  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::gl::Renderer> renderer_;
  eng::Camera* camera_ = nullptr;
  GLuint fbo_ = 0, tex_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Taps go through the engine's mapping; what is drawn must sit where a tap finds it.
TEST_F(RendererTest, WorldIsDrawnWhereTheEngineMapsIt) {
  camera_->object().local_position = {1, 1, -10};
  sprite("a", {3, -2, 0}, {0.5f, 0.5f}, kRed);
  sprite("b", {-2, 3, 0}, {0.5f, 0.5f}, kGreen);
  draw();
  EXPECT_EQ(at_world({3, -2, 0}), kRedPx);
  EXPECT_EQ(at_world({-2, 3, 0}), kGreenPx);
  EXPECT_EQ(at_world({3.5f, -2, 0}), kSkyPx);  // past the sprite's half size
  // 0.5 world units at 30 pixels each.
  EXPECT_NEAR(count(kRedPx), 15 * 15, 40);
}

TEST_F(RendererTest, WorldDrawsByOrderThenSceneOrder) {
  auto& first = sprite("first", {0, 0, 0}, {2, 2}, kGreen, 5);
  sprite("low", {0, 0, 0}, {2, 2}, kRed, 0);  // later in the scene, but lower
  auto& last = sprite("last", {0, 0, 0}, {1, 1}, kBlue, 5);
  draw();
  EXPECT_EQ(at_world({0, 0, 0}), kBluePx);      // same order: the later one is on top
  EXPECT_EQ(at_world({0.8f, 0, 0}), kGreenPx);  // higher order beats later scene order
  last.object().set_active(false);
  first.order = -1;
  draw();
  EXPECT_EQ(at_world({0, 0, 0}), kRedPx);
}

TEST_F(RendererTest, CanvasesCoverTheWorldBySortOrder) {
  auto& world = sprite("world", {0, 0, 0}, {20, 20}, kRed, eng::kOverlayOrder - 1);
  eng::Object& top = canvas(5);  // first in the scene, drawn last
  image(ui(top, {0, 0}, {540, 540}), kBlue);
  eng::Object& base = canvas(0);
  ui(base, {0, 0}, {0, 0}).get<eng::RectTransform>()->stretch();
  image(*base.child(0), kGreen);
  draw();
  EXPECT_EQ(at(kW / 2, kH / 2), kBluePx);
  EXPECT_EQ(at(5, 5), kGreenPx);
  EXPECT_EQ(count(kRedPx), 0);
  // Overlay orders come above the game's own canvas (sort order 0), still below the others.
  world.order = eng::kOverlayOrder;
  draw();
  EXPECT_EQ(at(kW / 2, kH / 2), kBluePx);
  EXPECT_EQ(at(5, 5), kRedPx);
}

TEST_F(RendererTest, UiScaleWorksAboutThePivotAndCarriesToChildren) {
  eng::Object& c = canvas(0);
  // 540 canvas units = 100 pixels, bottom-left corner at the pivot: the screen's centre.
  eng::Object& box = ui(c, {0, 0}, {540, 540}, {0, 0});
  image(box, kRed);
  eng::Object& child = box.add_child("child");
  child.add<eng::RectTransform>().stretch();
  auto& inner = image(child, kBlue);
  box.local_scale = {0.5f, 0.5f, 1};
  child.local_scale = {0.5f, 0.5f, 1};  // about its own centre, inside the halved box
  draw();
  const int cx = kW / 2, cy = kH / 2;
  EXPECT_EQ(at(cx + 3, cy - 3), kRedPx);     // the pivot corner stays put
  EXPECT_EQ(at(cx + 25, cy - 25), kBluePx);  // the child's centre: a quarter of the full size
  EXPECT_EQ(at(cx + 60, cy - 60), kSkyPx);   // the unscaled box would reach here
  EXPECT_NEAR(count(kBluePx), 25 * 25, 60);
  inner.set_enabled(false);
  draw();
  EXPECT_EQ(count(kBluePx), 0);
}

TEST_F(RendererTest, FillAmountCutsTheImage) {
  eng::Object& c = canvas(0);
  auto& img = image(ui(c, {0, 0}, {540, 540}), kRed);  // pixels 50..150 across, 100..200 down
  struct Case {
    eng::Image::Fill fill;
    float amount;
    bool top_left, top_right, bottom_left, bottom_right;
  };
  using F = eng::Image::Fill;
  const Case cases[] = {
      {F::None, 0.3f, true, true, true, true},  // no fill mode: the amount does nothing
      {F::Horizontal, 0.5f, true, false, true, false}, {F::Vertical, 0.5f, false, false, true, true},
      {F::Radial, 0.25f, false, true, false, false},  // clockwise from the top
      {F::Radial, 0.75f, false, true, true, true},     {F::Horizontal, 0, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.fill) * 100 + static_cast<int>(k.amount * 100));
    img.fill = k.fill;
    img.fill_amount = k.amount;
    draw();
    EXPECT_EQ(at(75, 125) == kRedPx, k.top_left);
    EXPECT_EQ(at(125, 125) == kRedPx, k.top_right);
    EXPECT_EQ(at(75, 175) == kRedPx, k.bottom_left);
    EXPECT_EQ(at(125, 175) == kRedPx, k.bottom_right);
  }
}

TEST_F(RendererTest, ACircularRevealOpensADiscOverTheCoveredScreen) {
  eng::Object& c = canvas(10);
  eng::Object& mask = ui(c, {0, 0}, {0, 0});
  mask.get<eng::RectTransform>()->stretch();
  auto& img = image(mask, kGreen);
  img.shader = eng::kCircularReveal;
  img.floats = {{eng::kRevealCentreX, 0.5f}, {eng::kRevealCentreY, 0.5f}, {eng::kRevealRadius, 0.0f}};
  draw();
  EXPECT_EQ(count(kGreenPx), kW * kH);  // closed: nothing shows through, not even at the centre
  img.floats[eng::kRevealRadius] = 0.5f;
  draw();
  EXPECT_EQ(at(kW / 2, kH / 2), kSkyPx);
  EXPECT_EQ(at(2, 2), kGreenPx);
  EXPECT_EQ(at(kW / 2, 30), kGreenPx);  // 120 px from the centre; the disc is 90 px
  // Off centre: the disc follows the centre properties (y up from the bottom).
  img.floats[eng::kRevealCentreX] = 0.25f;
  img.floats[eng::kRevealCentreY] = 0.75f;
  draw();
  EXPECT_EQ(at(kW / 4, kH / 4), kSkyPx);
  EXPECT_EQ(at(kW * 3 / 4, kH * 3 / 4), kGreenPx);
  img.floats[eng::kRevealRadius] = 1.0f;  // open past the farthest corner
  draw();
  EXPECT_EQ(count(kGreenPx), 0);
}

TEST_F(RendererTest, MissingPicturesDrawAsDistinctPlaceholders) {
  auto& a = sprite("a", {-2, 0, 0}, {1, 1}, eng::colors::white);
  auto& b = sprite("b", {2, 0, 0}, {1, 1}, eng::colors::white);
  a.sprite = "tiles/animal_00";
  b.sprite = "tiles/animal_01";
  draw();
  const Rgb pa = at_world({-2, 0, 0}), pb = at_world({2, 0, 0});
  EXPECT_FALSE(pa == kSkyPx);
  EXPECT_FALSE(pb == kSkyPx);
  EXPECT_FALSE(pa == pb);
}

// Four red squares half a world unit wide, thrown straight up, left, down and right to reach x extent.
eng::Effect& burst(eng::Engine& e, float extent) {
  eng::Object& o = e.create("burst");
  auto& fx = o.add<eng::Effect>();
  fx.duration = 1;
  fx.look.extent = extent;
  eng::EffectBurst& b = fx.look.burst;
  b.count = 4;
  b.sprite = "ui/white";
  b.palette = {kRed};
  b.reach_min = b.reach_max = 2;
  b.size_min = b.size_max = 0.5f;
  return fx;
}

TEST_F(RendererTest, BurstPiecesFlyToTheirReachInExtentsThenLeaveNothing) {
  eng::Effect& fx = burst(*engine_, 1);
  fx.age = 0.999f;  // all but there: 2 world units, 60 pixels out
  draw();
  const int cx = kW / 2, cy = kH / 2;
  for (auto [x, y] : {std::pair{cx + 60, cy}, std::pair{cx - 60, cy}, std::pair{cx, cy - 60}, std::pair{cx, cy + 60}})
    EXPECT_EQ(at(x, y), kRedPx) << x << "," << y;
  EXPECT_EQ(at(cx, cy), kSkyPx);
  EXPECT_NEAR(count(kRedPx), 4 * 15 * 15, 80);
  // Twice the extent: twice as far, and each piece twice as large.
  fx.look.extent = 2;
  draw();
  EXPECT_EQ(at(cx, cy - 120), kRedPx);
  EXPECT_EQ(at(cx, cy - 60), kSkyPx);
  EXPECT_NEAR(count(kRedPx, 0, 0, kW, cy), 30 * 30, 120);  // the upper piece, whole
  fx.age = 0.1f;                                           // early: still near the centre
  draw();
  EXPECT_EQ(at(cx, cy - 120), kSkyPx);
  fx.age = 1;  // done
  draw();
  EXPECT_EQ(count(kSkyPx), kW * kH);
}

// A ring of one world unit growing to two, its inner edge at 0.8 of the outer one.
TEST_F(RendererTest, HalosGrowOverTheProgressAndAPeriodRepeatsIt) {
  eng::Object& o = engine_->create("ring");
  auto& fx = o.add<eng::Effect>();
  fx.duration = 1e9f;
  fx.look.period = 0.5f;
  eng::EffectHalo ring;
  ring.shape = eng::EffectHalo::Shape::Ring;
  ring.color = kRed;
  ring.size = 1;
  ring.grow = 1;
  ring.edge = 0.8f;
  fx.look.halos = {ring};
  const int cx = kW / 2, cy = kH / 2;
  struct Case {
    float age;
    int red_at;  // pixels from the centre: inside the band
    int sky_at;
  };
  // Bands: 24..30 pixels at the start, 36..45 halfway, 48..60 near the end; a period later, the start again.
  const Case cases[] = {{0, 27, 40}, {0.25f, 40, 27}, {0.49f, 55, 40}, {0.5f, 27, 55}, {1.25f, 40, 55}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.age);
    fx.age = k.age;
    draw();
    EXPECT_EQ(at(cx + k.red_at, cy), kRedPx);
    EXPECT_EQ(at(cx, cy - k.red_at), kRedPx);
    EXPECT_EQ(at(cx + k.sky_at, cy), kSkyPx);
    EXPECT_EQ(at(cx, cy), kSkyPx);
  }
}

TEST_F(RendererTest, OverlayEffectsComeAboveTheGameCanvas) {
  eng::Object& base = canvas(0);
  ui(base, {0, 0}, {0, 0}).get<eng::RectTransform>()->stretch();
  image(*base.child(0), kGreen);
  eng::Effect& fx = burst(*engine_, 1);
  fx.age = 0.999f;
  draw();
  EXPECT_EQ(count(kRedPx), 0);
  fx.look.overlay = true;
  draw();
  EXPECT_EQ(at(kW / 2 + 60, kH / 2), kRedPx);
}

// One red pixel, and one green.
const std::string red_png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0"
    "\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);
const std::string green_png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\x60\xf8\xcf\xf0"
    "\x1f\x00\x04\x01\x01\xff\x71\xeb\x47\xe5\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// A content folder of the test's own, removed when the test ends, also when an assertion ends it early.
class ContentDir {
 public:
  explicit ContentDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("pairfall-" + name + "-" + std::to_string(::getpid()))) {
    remove();
    std::filesystem::create_directories(path_);
  }
  ~ContentDir() { remove(); }
  ContentDir(const ContentDir&) = delete;
  ContentDir& operator=(const ContentDir&) = delete;
  std::string str() const { return path_.string(); }
  void write(const std::string& file, const std::string& bytes) const {
    std::ofstream(path_ / file, std::ios::binary) << bytes;
  }
  void remove() const {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

// Content is whatever atlases the folder holds: a manifest beside its picture.
TEST_F(RendererTest, ContentIsFoundByAnyAtlasInTheFolder) {
  EXPECT_FALSE(renderer_->content_found());
  const ContentDir dir("atlas");
  dir.write("notes.txt", "a manifest without its picture\n");
  dir.write("lone.png", red_png);  // a picture without a manifest
  {
    eng::gl::Renderer r;
    ASSERT_TRUE(r.init(dir.str()));
    EXPECT_FALSE(r.content_found());
  }
  dir.write("pics.txt", "dot 0 0 1 1\n");
  dir.write("pics.png", red_png);
  renderer_ = std::make_unique<eng::gl::Renderer>();
  ASSERT_TRUE(renderer_->init(dir.str()));
  dir.remove();  // read at init
  EXPECT_TRUE(renderer_->content_found());
  sprite("dot", {0, 0, 0}, {1, 1}, eng::colors::white).sprite = "pics/dot";
  draw();
  EXPECT_EQ(at_world({0, 0, 0}), kRedPx);
}

// A paged atlas whose second and third pages, and a standalone picture, come after the renderer started (the
// web page downloads them): placeholders until the content changes, the pictures after; the pages go into
// the room the shared texture kept for them, with their smaller mip levels.
TEST_F(RendererTest, PagesAndPicturesThatComeLateAreDrawnOnceTheContentChanged) {
  const ContentDir dir("pages");
  dir.write(
      "pics.txt",
      "page first.png 1 1\nred 0 0 1 1\npage second.png 1 1\ngreen 0 0 1 1\npage big.png 64 160\nbig 0 0 64 160\n");
  dir.write("first.png", red_png);
  dir.write("other.txt", "dot 0 0 1 1\n");  // a second atlas, so the pages share one texture
  dir.write("other.png", red_png);
  renderer_ = std::make_unique<eng::gl::Renderer>();
  ASSERT_TRUE(renderer_->init(dir.str()));
  EXPECT_TRUE(renderer_->content_found());
  EXPECT_EQ(renderer_->file_of("pics/green"), "second.png");
  EXPECT_EQ(renderer_->file_of("other/dot"), "other.png");
  EXPECT_EQ(renderer_->file_of("bg/sky"), "sky");
  EXPECT_EQ(renderer_->file_of("pics/nothing"), "");

  sprite("red", {-2, 0, 0}, {1, 1}, eng::colors::white).sprite = "pics/red";
  sprite("green", {0, 0, 0}, {1, 1}, eng::colors::white).sprite = "pics/green";
  sprite("sky", {2, 0, 0}, {1, 1}, eng::colors::white).sprite = "bg/sky";
  draw();
  EXPECT_EQ(at_world({-2, 0, 0}), kRedPx);
  const Rgb green_before = at_world({0, 0, 0}), sky_before = at_world({2, 0, 0});
  EXPECT_NE(green_before, kGreenPx);
  EXPECT_NE(sky_before, kGreenPx);

  dir.write("second.png", green_png);
  dir.write("sky.png", green_png);
  draw();
  EXPECT_EQ(at_world({0, 0, 0}), green_before) << "read before the content was said to change";
  renderer_->content_changed();
  draw();
  EXPECT_EQ(at_world({-2, 0, 0}), kRedPx);
  EXPECT_EQ(at_world({0, 0, 0}), kGreenPx);
  EXPECT_EQ(at_world({2, 0, 0}), kGreenPx);

  // Drawn at a quarter of its size and less, a late page samples its coarser levels.
  eng::RgbImage big{64, 160, {}};
  for (int i = 0; i < 64 * 160; ++i) big.rgb.insert(big.rgb.end(), {0, 255, 0});
  const std::vector<std::uint8_t> big_png = eng::encode_png(big);
  dir.write("big.png", std::string(big_png.begin(), big_png.end()));
  renderer_->content_changed();
  sprite("big", {0, -3, 0}, {0.5f, 1.25f}, eng::colors::white).sprite = "pics/big";
  sprite("tiny", {2, -3, 0}, {0.1f, 0.25f}, eng::colors::white).sprite = "pics/big";
  draw();
  EXPECT_EQ(at_world({0, -3, 0}), kGreenPx) << "15 pixels: the level of a quarter";
  EXPECT_EQ(at_world({2, -3, 0}), kGreenPx) << "3 pixels: the level of a 16th";
}

// A full-screen background and a translucent frame over it are drawn once into a kept picture, which stands
// in for them while they hold still: the pixels are those of drawing them, and any change shows at once.
TEST_F(RendererTest, TheKeptBackdropDrawsWhatDrawingItWouldAndNeverGoesStale) {
  const ContentDir dir("backdrop");
  dir.write("sky.png", green_png);  // "bg/sky": a picture of its own
  dir.write("glass.png", red_png);
  dir.write("dusk.png", red_png);
  renderer_ = std::make_unique<eng::gl::Renderer>();
  ASSERT_TRUE(renderer_->init(dir.str()));
  auto& sky = sprite("sky", {0, 0, 0}, {20, 20}, eng::colors::white, -100);
  sky.sprite = "bg/sky";
  auto& glass = sprite("glass", {0, 0, 0}, {2, 2}, {1, 1, 1, 0.5f}, eng::kBackdropOrder);
  glass.sprite = "bg/glass";
  sprite("tile", {2, 2, 0}, {1, 1}, kBlue, 0);
  const Rgb mixed{128, 128, 0};

  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    draw();
    EXPECT_EQ(renderer_->stats().backdrop_kept, frame > 0) << "kept once it held still for a frame";
    EXPECT_EQ(at_world({0, 0, 0}), mixed);
    EXPECT_EQ(at_world({2, 2, 0}), kBluePx);
    EXPECT_EQ(at_world({-3, 3, 0}), kGreenPx);
  }
  // A change draws directly at once, and is kept from the next frame.
  glass.color.a = 1;
  draw();
  EXPECT_FALSE(renderer_->stats().backdrop_kept);
  EXPECT_EQ(at_world({0, 0, 0}), kRedPx);
  draw();
  EXPECT_TRUE(renderer_->stats().backdrop_kept);
  EXPECT_EQ(at_world({0, 0, 0}), kRedPx);
  camera_->object().local_position = {1, 0, -10};
  draw();
  draw();
  EXPECT_TRUE(renderer_->stats().backdrop_kept);
  EXPECT_EQ(at_world({0.9f, 0, 0}), kRedPx);
  EXPECT_EQ(at_world({1.5f, 0, 0}), kGreenPx) << "the frame moved with the camera";
  // Another background (a theme changed).
  sky.sprite = "bg/dusk";
  draw();
  EXPECT_EQ(at_world({-3, 3, 0}), kRedPx);
  draw();
  EXPECT_TRUE(renderer_->stats().backdrop_kept);
  EXPECT_EQ(at_world({-3, 3, 0}), kRedPx);
  // Content that nothing draws yet comes in (the page downloads the other picture sets during play): the
  // frame is not disturbed, and the picture is read when a sprite first draws it.
  dir.write("late.png", green_png);
  renderer_->content_changed();
  draw();
  EXPECT_TRUE(renderer_->stats().backdrop_kept) << "nothing the frame draws changed";
  sprite("late", {2, -2, 0}, {1, 1}, eng::colors::white, 0).sprite = "bg/late";
  draw();
  EXPECT_EQ(at_world({2, -2, 0}), kGreenPx);
}

// An opaque picture over the whole screen (a menu's background) hides the world and what came before it in
// the interface, which is then not drawn; what comes after it is.
TEST_F(RendererTest, AnOpaqueFullScreenPictureHidesWhatIsUnderIt) {
  const ContentDir dir("cover");
  dir.write("sky.png", green_png);  // "bg/sky"
  renderer_ = std::make_unique<eng::gl::Renderer>();
  ASSERT_TRUE(renderer_->init(dir.str()));
  sprite("world", {0, 0, 0}, {4, 4}, kRed);
  sprite("overlay", {-2, -3, 0}, {1, 1}, kRed, eng::kOverlayOrder);
  eng::Object& c = canvas(0);
  image(ui(c, {0, 300}, {200, 200}), kBlue);  // before the cover: hidden
  eng::Object& cover = ui(c, {0, 0}, {0, 0});
  cover.get<eng::RectTransform>()->stretch();
  auto& picture = cover.add<eng::RawImage>();
  picture.texture = "bg/sky";
  image(ui(c, {0, 0}, {200, 200}), kBlue);  // after it: drawn

  draw();
  EXPECT_TRUE(renderer_->stats().world_hidden);
  EXPECT_EQ(at(kW / 2, kH / 2), kBluePx);
  EXPECT_EQ(at(kW / 2, kH / 2 - 60), kGreenPx) << "the earlier box is under the cover";
  EXPECT_EQ(at(kW / 2 + 45, kH / 2), kGreenPx) << "the world is under the cover";
  EXPECT_EQ(at_world({-2, -3, 0}), kRedPx) << "the overlay is drawn after this canvas";
  // Not opaque, or not over the whole screen: everything is drawn.
  picture.color.a = 0.5f;
  draw();
  EXPECT_FALSE(renderer_->stats().world_hidden);
  EXPECT_EQ(at(kW / 2 + 45, kH / 2), (Rgb{128, 128, 0})) << "the world through the cover";
  picture.color.a = 1;
  cover.local_scale = {0.5f, 0.5f, 1};
  draw();
  EXPECT_FALSE(renderer_->stats().world_hidden);
  EXPECT_EQ(at(kW / 2, 10), kSkyPx) << "the sky round the smaller cover";
}

class TextTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Text needs a font: the content's, else a system one.
    eng::Object& c = canvas(0);
    eng::Object& box = ui(c, {0, 0}, {1080, 300});
    text_ = &box.add<eng::Text>();
    text_->font_size = 200;
    text_->text = "IIII";
    draw();
    if (count(kSkyPx) == kW * kH) GTEST_SKIP() << "no font on this machine";
  }
  eng::Text* text_ = nullptr;
};

TEST_F(TextTest, ColourTagsColourTheirLettersInsideTheBox) {
  text_->color = eng::colors::white;
  text_->text = "II<color=#FF0000>II</color>";
  draw();
  const int white = count({255, 255, 255}), red = count(kRedPx);
  EXPECT_GT(white, 100);
  EXPECT_GT(red, 100);
  EXPECT_NEAR(white, red, white / 4);  // the same letters, half each
  // Everything stays within the 300 canvas units (56 pixels) of the box's height.
  EXPECT_EQ(count(kSkyPx, 0, 0, kW, kH / 2 - 30), kW * (kH / 2 - 30));
  EXPECT_EQ(count(kSkyPx, 0, kH / 2 + 30, kW, kH), kW * (kH - kH / 2 - 30));
}

TEST_F(TextTest, TextWiderThanItsBoxShrinksIntoIt) {
  // The columns with ink, as [first, last].
  auto ink = [this](int& first, int& last) {
    first = kW;
    last = -1;
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < kH; ++y)
        if (!(at(x, y) == kSkyPx)) {
          first = std::min(first, x);
          last = std::max(last, x);
          break;
        }
  };
  text_->text = "IIIIIIII";
  draw();
  int first = 0, last = 0;
  ink(first, last);
  const int natural = last - first + 1;
  ASSERT_GT(natural, 40);
  // A box 60% as wide as the line: the line must shrink to stay inside it, still centred.
  const float box_px = 0.6f * static_cast<float>(natural);
  text_->object().get<eng::RectTransform>()->size_delta.x = box_px * 1080.0f / kW;
  draw();
  ink(first, last);
  const float left = (kW - box_px) / 2;
  EXPECT_GE(static_cast<float>(first), left - 1);
  EXPECT_LE(static_cast<float>(last), left + box_px + 1);
  EXPECT_GT(last - first, natural / 3);
}

// A character the font lacks is a hollow box where it stands; letters of Latin Extended-A draw, the ones
// the font lacks through their compatibility form.
TEST_F(TextTest, AMissingCharacterIsABoxAndExtendedLatinDraws) {
  auto ink_box = [this](int& x0, int& y0, int& x1, int& y1) {
    x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!(at(x, y) == kSkyPx))
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  };
  text_->color = eng::colors::white;
  text_->text = "\xE6\x9D\x8E";  // a CJK character: not in the font
  draw();
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ink_box(x0, y0, x1, y1);
  ASSERT_GT(x1 - x0, 6) << "the box is drawn";
  ASSERT_GT(y1 - y0, 6);
  EXPECT_EQ(at((x0 + x1) / 2, (y0 + y1) / 2), kSkyPx) << "hollow";
  EXPECT_EQ(at(x0, (y0 + y1) / 2), (Rgb{255, 255, 255})) << "its left side";
  EXPECT_EQ(at((x0 + x1) / 2, y1), (Rgb{255, 255, 255})) << "its bottom";
  // The letter the font lacks draws as its compatibility form does.
  text_->text = "\xC5\x89";  // ŉ
  draw();
  const int drawn = count(kSkyPx);
  text_->text = "\xCA\xBCn";  // ʼn
  draw();
  EXPECT_LT(count(kSkyPx), kW * kH - 20);
  EXPECT_EQ(drawn, count(kSkyPx));
  text_->text = "\xC5\x81\xC4\x9F";  // Łğ: the font's own
  draw();
  EXPECT_LT(count(kSkyPx), kW * kH - 20);
}

// A badge's counter is world text: it must stay readable over its badge and the warning hung below it.
TEST_F(TextTest, WorldTextSitsOverItsGroup) {
  text_->text.clear();
  eng::Object& badge = engine_->create("badge");
  badge.local_scale = {0.01f, 0.01f, 1};
  sprite("bg", {0, 0, 0}, {300, 300}, kBlue, 5, &badge);
  eng::Object& count_o = badge.add_child("count");
  auto& t = count_o.add<eng::Text>();
  t.text = "8";
  t.font_size = 200;  // 2 world units tall
  t.color = kGreen;
  eng::Object& warning = count_o.add_child("warning");
  warning.local_scale = {100, 100, 1};
  sprite("ring", {0, 0, 0}, {2.5f, 2.5f}, kRed, 7, &warning);
  draw();
  EXPECT_GT(count(kGreenPx), 100);
}

}  // namespace
