// Scene content: objects, templates, canvases and their layout, clips and the links between them.
#include "ui/scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/level_table.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "services/nc.h"
#include "services/reminders.h"
#include "services/account_ctr.h"
#include "services/playfab_ctr.h"
#include "services/screenshot.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "state/audio_ctr.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/lctr.h"
#include "state/lm.h"
#include "state/small_behaviours.h"
#include "ui/board_look.h"
#include "ui/notice_banner.h"
#include "ui/options_look.h"
#include "ui/content_kit.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_content.h"

namespace pairfall {

namespace {

// The loading bar follows the loading screen's progress count.
// The name of the level on the board, from its table row, under the top panel: it follows the level number
// the level load writes, so it changes when a board is dealt, not when the completed popup counts the next.
class LevelName : public eng::Component {
 public:
  eng::Text* number = nullptr;
  void update() override {
    auto* t = object().get<eng::Text>();
    if (!t || !number || number->text == shown_) return;
    shown_ = number->text;
    const long n = std::strtol(shown_.c_str(), nullptr, 10);
    t->text.clear();
    if (n >= 1 && n <= static_cast<long>(GCtr::_strLevel.size())) {
      const auto fields = table::split_fields(GCtr::_strLevel[static_cast<std::size_t>(n - 1)]);
      if (!fields.empty()) t->text = fields[0];
    }
  }

 private:
  std::string shown_;
};

class LoadingBar : public eng::Component {
 public:
  void update() override {
    if (auto* img = object().get<eng::Image>(); img && LCtr::ins)
      img->fill_amount = static_cast<float>(std::min<int>(LCtr::ins->n, 100)) / 100.0f;
  }
};

using namespace kit;
using eng::Vec3;

constexpr int kPicturesPerSet = 36;

Object& canvas(eng::Engine& e, const std::string& name, int order) {
  Object& o = e.create(name);
  o.add<eng::Canvas>().sort_order = order;
  o.add<eng::CanvasScaler>();
  return o;
}

std::string sprite_name(const char* atlas, const char* stem, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s/%s_%02d", atlas, stem, i);
  return buf;
}

constexpr int kThemes = 5;
const char* const kPictureSets[] = {"animal", "food"};

}  // namespace

// What the game scene draws first, for the loading screen to wait for: the theme's background, the interface
// and the home screen's own pictures (it opens first: a flat square in place of the gift box is what a player
// would see otherwise). The board's pictures are not among them: they come next (first_board_sprites).
std::vector<std::string> first_screen_sprites() {
  std::vector<std::string> out = {"bg/bg_" + std::to_string(std::clamp<int>(DT::ID_THEME, 0, kThemes - 1)),
                                  "ui/tile_face"};
  for (const char* s : {"tiles/gift_box", "tiles/tab_home", "tiles/tab_top", "tiles/tab_theme", "ui/badge_count_bg",
                        "ui/pill", "ui/white", "ui/coin", "ui/panel_bottom", "ui/circle", "ui/lock", "ui/panel_top",
                        "ui/clock", "ui/gear", "ui/video"})
    out.emplace_back(s);
  return out;
}

namespace {

// What the play button shows next: the gold tile and the pictures the first board can show.
std::vector<std::string> first_board_sprites() {
  std::vector<std::string> out = {"tiles/gold"};
  const LCtr::BoardPictures first = LCtr::first_board();
  if (first.set == 0 || first.set == 1)
    for (int i = 0; i < std::min(first.count, kPicturesPerSet); ++i)
      out.push_back(sprite_name("tiles", kPictureSets[first.set], i));
  return out;
}

// ---- clips ----

// What a tile's clips change: its picture and the outline glow above it, found once when the tile is built.
struct TileParts {
  Object* pic;
  eng::SpriteRenderer* pic_sprite;
  Object* glow;
  eng::SpriteRenderer* glow_sprite;
};

void set_pic(const TileParts& t, float scale, Color c, float dx = 0) {
  t.pic->local_scale = {scale, scale, 1};
  t.pic->local_position = {dx, 0, 0};
  t.pic_sprite->color = c;
}

// The picked and hinted outlines: a glow above the board's tiles, following the picture's scale.
void set_glow(const TileParts& t, const char* sprite, float alpha) {
  t.glow_sprite->set_enabled(alpha > 0);
  t.glow_sprite->sprite = sprite;
  t.glow_sprite->color.a = alpha;
  t.glow->local_scale = t.pic->local_scale;
}

void tile_clips(eng::Animator& a, const TileParts& parts) {
  eng::AnimClip normal;
  normal.length = 0.12f;
  normal.apply = [parts](Object&, float t) {
    // Ease back from whatever state came before.
    const float s = parts.pic->local_scale.x;
    set_pic(parts, s + (1 - s) * std::min(1.0f, t / 0.12f), eng::colors::white);
    set_glow(parts, "", 0);
  };
  a.add_clip(GCtr::animSqrNormal, normal);
  eng::AnimClip pick;
  pick.length = 0.12f;
  pick.apply = [parts](Object&, float t) {
    const float k = std::min(1.0f, t / 0.08f);
    set_pic(parts, 1 + 0.1f * k, {1, 0.96f, 0.78f, 1});
    set_glow(parts, "ui/tile_pick", k);
  };
  a.add_clip(GCtr::animSqrPick, pick);
  eng::AnimClip fall;
  fall.length = 0.25f;
  fall.apply = [parts](Object&, float t) {
    const float k = std::max(0.0f, 1 - t / 0.25f);
    set_pic(parts, 1, {1, 0.85f + 0.15f * (1 - k), 0.85f + 0.15f * (1 - k), 1}, 0.08f * k * std::sin(t * 60));
    set_glow(parts, "", 0);
  };
  a.add_clip(GCtr::animSqrFall, fall);
  eng::AnimClip hint;
  hint.length = 0.8f;
  hint.loop = true;
  hint.apply = [parts](Object&, float t) {
    const float w = 0.5f + 0.5f * std::sin(t * 7.85f);
    set_pic(parts, 1 + 0.07f * w, {0.8f + 0.2f * (1 - w), 1, 0.8f + 0.2f * (1 - w), 1});
    set_glow(parts, "ui/tile_hint", 0.45f + 0.55f * w);
  };
  a.add_clip(GCtr::animSqrHint, hint);
}

void time_clips(eng::Animator& a) {
  eng::AnimClip normal;
  normal.apply = [](Object& o, float) {
    if (auto* t = o.get<eng::Text>()) t->color = eng::colors::white;
    o.local_scale = {1, 1, 1};
  };
  a.add_clip(GCtr::txTimePlayNormal, normal);
  eng::AnimClip warning;
  warning.length = 0.6f;
  warning.loop = true;
  warning.apply = [](Object& o, float t) {
    const float w = 0.5f + 0.5f * std::sin(t * 10.5f);
    if (auto* tx = o.get<eng::Text>()) tx->color = {1, 0.35f + 0.3f * (1 - w), 0.3f, 1};
    const float s = 1 + 0.06f * w;
    o.local_scale = {s, s, 1};
  };
  a.add_clip(GCtr::txTimePlayWarning, warning);
}

// ---- templates ----

Object& tile_template(Object& parent) {
  Object& o = parent.add_child("sqr");
  o.tag = GCtr::tagSqr;
  o.add<eng::BoxCollider2D>().size = {1.5f, 1.5f};
  auto& anim = o.add<eng::Animator>();
  Object& pic = o.add_child("pic");
  auto& spr = pic.add<eng::SpriteRenderer>();
  spr.size = {1.28f, 1.28f};
  spr.backing = "ui/tile_face";
  spr.backing_size = {1.52f, 1.58f};
  spr.order = 0;
  Object& glow_o = o.add_child("glow");
  auto& glow = glow_o.add<eng::SpriteRenderer>();
  glow.size = {2.0f, 2.08f};
  glow.order = 1;
  glow.set_enabled(false);
  tile_clips(anim, {&pic, &spr, &glow_o, &glow});
  // The colour-blind aid's mark in the face's lower left corner, clear of most of the picture; shown by
  // TileMarks while the option is on.
  Object& mark = o.add_child("mark");
  mark.local_position = {-0.5f, -0.5f, 0};
  auto& shape = mark.add<eng::SpriteRenderer>();
  shape.size = {0.46f, 0.46f};
  shape.order = 2;
  Object& number = mark.add_child("n");
  number.local_position = {0, -0.01f, 0};
  number.local_scale = {0.01f, 0.01f, 1};  // world text is sized in hundredths of its object's scale
  auto& digits = number.add<eng::Text>();
  digits.font_size = 30;
  digits.bold = true;
  digits.color = eng::colors::white;
  mark.set_active(false);
  auto& sqr = o.add<SQR>();
  sqr.anim = &anim;
  sqr.spr = &spr;
  return o;
}

// Made at scale 0.01 by the pool, so its parts are sized in hundredths of a world unit. The rules hang it
// 0.4 left of and 0.25 below the picture's centre, so the tile's centre is at (40, 25) here: a tag in the
// upper right corner carries the counter clear of most of the picture, and a frame marks the whole face. The
// counter stays the third child, where the rules write it.
Object& badge_template(Object& parent) {
  constexpr float kTileX = 40, kTileY = 25;
  constexpr float kBodyX = kTileX + 49, kBodyY = kTileY + 49;  // the tag's round body, under the counter
  Object& o = parent.add_child("badge");
  auto& look = o.add<BombBadge>();
  Object& tag = o.add_child("bg");
  tag.local_position = {kBodyX + 4.2f, kBodyY + 4.2f, 0};  // the body sits left of and below the art's centre
  auto& bg = tag.add<eng::SpriteRenderer>();
  bg.sprite = BombBadge::kCalmTag;
  bg.size = {101, 101};
  bg.order = 5;
  Object& fuse = o.add_child("fuse");
  fuse.local_position = {kBodyX + 44.4f, kBodyY + 44.4f, 0};  // the fuse's tip
  auto& spark = fuse.add<eng::SpriteRenderer>();
  spark.sprite = "ui/spark";
  spark.size = {26, 26};
  spark.order = 6;
  fuse.add<Rotate>();
  Object& count = o.add_child("count");
  count.local_position = {kBodyX, kBodyY, 0};
  auto& t = count.add<eng::Text>();
  t.font_size = 50;
  t.bold = true;
  t.color = eng::colors::white;
  Object& frame = o.add_child("frame");
  frame.local_position = {kTileX, kTileY, 0};
  auto& fr = frame.add<eng::SpriteRenderer>();
  fr.sprite = "ui/tile_bomb";
  fr.size = {152, 158};  // the face's size
  // Over the face and picture, and over a shuffle's bare faces (order 0, drawn after every tile); under the
  // tile's own picked and hinted glow, which has the same order and is drawn after its picture.
  fr.order = 1;
  look.tag = &bg;
  look.frame = &fr;
  look.count = &t;
  return o;
}

Object& coin_template(Object& parent) {
  Object& o = parent.add_child("coin");
  auto& s = o.add<eng::SpriteRenderer>();
  s.sprite = "ui/coin";
  s.size = {0.9f, 0.9f};
  s.order = eng::kOverlayOrder;  // it lands on the gold counter of the top panel
  return o;
}

// ---- how the effects look ----

constexpr float kTileExtent = 1.5f;  // world units: the size the board's bursts are drawn around

eng::EffectHalo halo(eng::EffectHalo::Shape shape, Color c, float size, float grow, float edge) {
  eng::EffectHalo h;
  h.shape = shape;
  h.color = c;
  h.size = size;
  h.grow = grow;
  h.edge = edge;
  return h;
}
constexpr auto kGlow = eng::EffectHalo::Shape::Glow;
constexpr auto kRing = eng::EffectHalo::Shape::Ring;

// A tile breaking: a quick flash where it was, a ring thrown outward, and shards falling away.
eng::EffectLook break_look() {
  eng::EffectLook l;
  l.extent = kTileExtent;
  auto flash = halo(kGlow, {1, 0.96f, 0.8f, 1}, 0.45f, 0.35f, 1.4f);
  flash.light = 0.6f;
  flash.fade = 2.2f;
  flash.fade_power = 2;
  auto ring = halo(kRing, {1, 0.95f, 0.6f, 1}, 0.4f, 0.6f, 0.86f);
  ring.curve = eng::EffectHalo::Curve::EaseOut;
  ring.edge_grow = 0.08f;
  ring.light = 0.35f;
  ring.fade = 1;
  ring.fade_power = 2;
  l.halos = {flash, ring};
  eng::EffectBurst& b = l.burst;
  b.count = 14;
  b.sprite = "ui/break_particle";
  b.palette = {{1, 1, 1, 1}, {1, 0.9f, 0.45f, 1}, {1, 0.7f, 0.35f, 1}, {0.75f, 0.92f, 1, 1}};
  b.jitter = 0.35f;
  b.reach_min = 0.55f;
  b.reach_max = 1.05f;
  b.size_min = 0.2f;
  b.size_max = 0.34f;
  b.shrink = 0.5f;
  b.spin_min = -9;
  b.spin_max = 9;
  b.fall = 0.35f;
  b.fade_from = 0.45f;
  b.vary_by_place = true;
  return l;
}

// A coin landing on the gold counter, which lives on the game canvas: a glow, a ring and sparkles.
eng::EffectLook coin_arrive_look() {
  eng::EffectLook l;
  l.overlay = true;
  auto glow = halo(kGlow, {1, 0.85f, 0.3f, 1}, 0.7f, 0.5f, 1.5f);
  glow.light = 0.6f;
  glow.alpha = 0.9f;
  glow.fade = 1;
  auto ring = halo(kRing, {1, 0.92f, 0.55f, 1}, 0.35f, 0.75f, 0.78f);
  ring.curve = eng::EffectHalo::Curve::EaseOut;
  ring.fade = 1;
  l.halos = {glow, ring};
  eng::EffectBurst& b = l.burst;
  b.count = 8;
  b.sprite = "ui/spark";
  b.palette = {{1, 0.95f, 0.7f, 1}};
  b.jitter = 0.2f;
  b.angle = 0.4f;
  b.reach_base = 0.25f;
  b.reach_min = 0.6f;
  b.reach_max = 0.95f;
  b.size_min = 0.3f;
  b.size_max = 0.45f;
  b.shrink = 0.7f;
  b.spin_min = b.spin_max = 4;
  b.fade_from = 0.5f;
  return l;
}

// The magic bolt: a pulsing violet glow with a bright core, a trail and sparks circling it. Its
// coloured parts cover rather than add light, so that they show on the light tile faces.
eng::EffectLook magic_look() {
  const Color tint{0.62f, 0.3f, 1, 1};
  eng::EffectLook l;
  l.trail.length = 12;
  l.trail.color = tint;
  l.trail.size = 0.25f;
  l.trail.grow = 0.45f;
  l.trail.edge = 1.3f;
  l.trail.alpha = 0.7f;
  auto pulse = halo(kGlow, tint, 1.0f, 0, 1.6f);
  pulse.alpha = 0.8f;
  pulse.wobble = 0.12f;
  pulse.wobble_rate = 18;
  auto core = halo(kGlow, {1, 0.95f, 1, 1}, 0.55f, 0, 1.1f);
  core.light = 0.5f;
  l.halos = {pulse, core};
  l.orbit.count = 3;
  l.orbit.sprite = "ui/spark";
  l.orbit.color = {1, 0.9f, 1, 1};
  l.orbit.radius = 0.66f;
  l.orbit.size = 0.34f;
  l.orbit.rate = 7;
  return l;
}

// Around a bomb's warning sprite: a red glow breathing with each beat and a ring sent out per beat.
eng::EffectLook warning_look() {
  eng::EffectLook l;
  l.extent_from_sprite = true;
  l.period = 0.8f;
  auto glow = halo(kGlow, {1, 0.2f, 0.15f, 1}, 1.1f, 0, 2.5f);
  glow.light = 0.3f;
  glow.alpha = 0.25f;
  glow.breathe = 0.3f;
  auto ring = halo(kRing, {1, 0.3f, 0.25f, 1}, 1.0f, 0.3f, 0.86f);
  ring.curve = eng::EffectHalo::Curve::EaseOut;
  ring.alpha = 0.8f;
  ring.fade = 1;
  l.halos = {glow, ring};
  return l;
}

// Made at scale 100 under a badge's counter (scale 0.01), so it is sized in world units. The rules place it
// 0.435 right of and 0.44 above the counter; its ring is drawn round the counter's tag instead.
Object& warning_template(Object& parent) {
  Object& o = parent.add_child("warning");
  Object& ring = o.add_child("ring");
  ring.local_position = {-0.435f, -0.44f, 0};
  auto& s = ring.add<eng::SpriteRenderer>();
  s.sprite = "ui/warning";
  s.size = {1.1f, 1.1f};
  s.order = 7;
  auto& fx = ring.add<eng::Effect>();
  fx.look = warning_look();
  fx.duration = 1e9f;
  return o;
}

Object& ghost_template(Object& parent) {
  Object& o = parent.add_child("ghost");
  auto& s = o.add<eng::SpriteRenderer>();
  s.size = {1.28f, 1.28f};
  s.backing = "ui/tile_face";
  s.backing_size = {1.52f, 1.58f};
  s.order = 20;
  return o;
}

Object& border_strip(Object& parent, const std::string& name, Vec2 size) {
  Object& o = parent.add_child(name);
  o.tag = GCtr::tagSqr;
  o.add<eng::BoxCollider2D>().size = size;
  Object& pic = o.add_child("pic");
  auto& spr = pic.add<eng::SpriteRenderer>();
  spr.set_enabled(false);
  auto& s = o.add<SQR>();
  s.isBorder = true;
  s.spr = &spr;
  return o;
}

Object& effect(eng::Engine& e, Object* parent, const std::string& name, eng::EffectLook look, float seconds,
               const std::string& sprite = "") {
  Object& o = e.create(name, parent);
  auto& fx = o.add<eng::Effect>();
  fx.look = std::move(look);
  fx.order = 65;  // above the tiles, their ghosts and the path line
  fx.duration = seconds;
  if (!sprite.empty()) {
    auto& s = o.add<eng::SpriteRenderer>();
    s.sprite = sprite;
    s.size = {1.1f, 1.1f};
    s.order = 70;
  }
  o.set_active(false);
  return o;
}

// An item button: its icon, and the badge that says what a tap does (the items rule shows one): child 0 the
// price on a coin, child 1 the count, child 2 the lock with its level, child 3 a video's play mark.
Object& item_button(Object& parent, const std::string& name, float x) {
  Object& bt = ui_node(parent, name, {0.5f, 1}, {0.5f, 0.5f}, {x, -150}, {190, 190});
  bt.add<eng::RawImage>();
  bt.add<eng::Button>();
  Object& price = ui_node(bt, "price", {0.5f, 0}, {0.5f, 0.5f}, {0, 6}, {160, 60});
  image(price, "ui/pill", {0.12f, 0.1f, 0.22f, 0.92f});
  Object& price_text = ui_node(price, "text", {0.5f, 0.5f}, {0.5f, 0.5f}, {22, 2}, {104, 56});
  text(price_text, "1", 40, {1, 0.86f, 0.3f, 1});
  Object& coin = ui_node(price, "coin", {0, 0.5f}, {0.5f, 0.5f}, {30, 0}, {50, 50});
  image(coin, "ui/coin");
  Object& count = ui_node(bt, "count", {1, 1}, {0.5f, 0.5f}, {-22, -22}, {64, 64});
  image(count, "ui/circle", {0.9f, 0.22f, 0.2f, 1});
  Object& count_text = ui_node(count, "text", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {64, 64});
  text(count_text, "0", 38);
  Object& lock = ui_node(bt, "lock", {0.5f, 0}, {0.5f, 0.5f}, {0, 6}, {170, 60});
  image(lock, "ui/pill", {0.12f, 0.12f, 0.16f, 0.92f});
  Object& lock_text = ui_node(lock, "text", {0.5f, 0.5f}, {0.5f, 0.5f}, {20, 2}, {116, 56});
  text(lock_text, "Lv 1", 36, {0.92f, 0.92f, 0.95f, 1});
  Object& padlock = ui_node(lock, "icon", {0, 0.5f}, {0.5f, 0.5f}, {30, 2}, {48, 48});
  image(padlock, "ui/lock");
  Object& video = ui_node(bt, "video", {1, 1}, {0.5f, 0.5f}, {-22, -22}, {76, 76});
  image(video, "ui/video");
  return bt;
}

}  // namespace

void build_loading_scene(eng::Engine& e) {
  Object& cam = e.create("Main Camera");
  cam.local_position = {0, 0, -10};
  cam.add<eng::Camera>().background = {0.13f, 0.16f, 0.28f, 1};

  e.create("DT").add<DT>();
  e.create("FScript").add<FScript>();
  // Both live for the whole run: the hub before the loading screen starts its plugins.
  e.create("NC").add<NC>();
  e.create("LM").add<LM>();
  e.create("playFabCtr").add<playFabCtr>();
  e.create("AccountCtr").add<AccountCtr>();
  e.create("MobileNotificationManager").add<MobileNotificationManager>();

  Object& audio = e.create("AudioCtr");
  audio.set_active(false);
  auto& ac = audio.add<AudioCtr>();
  ac.Sound = &audio.add_child("Sound").add<eng::AudioSource>();
  auto& music = audio.add_child("Music").add<eng::AudioSource>();
  music.loop = true;
  ac.Music = &music;
  ac.bgrm = {"music"};
  ac._SD.assign(AudioCtr::kNames.begin(), AudioCtr::kNames.end());
  audio.set_active(true);

  Object& ui = canvas(e, "UI", 0);
  Object& bg = ui_node(ui, "bg", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  bg.get<eng::RectTransform>()->stretch();
  bg.add<eng::RawImage>().texture = "bg/bg_0";
  Object& title = ui_node(ui, "title", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 260}, {1000, 200});
  outlined(text(title, "Pairfall", 150, {1, 0.93f, 0.6f, 1}), 6);
  Object& bar_bg = ui_node(ui, "barBg", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120}, {640, 44});
  image(bar_bg, "ui/pill", {0.1f, 0.2f, 0.45f, 0.45f});
  Object& bar = ui_node(bar_bg, "bar", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {620, 28});
  auto& fill = image(bar, "ui/white", {1, 0.86f, 0.35f, 1});
  fill.fill = eng::Image::Fill::Horizontal;
  fill.fill_amount = 0;
  bar.add<LoadingBar>();
  Object& tx = ui_node(ui, "tx", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -200}, {600, 100});
  text(tx, "0%", 64);

  Object& l = e.create("LCtr");
  l.set_active(false);
  auto& lc = l.add<LCtr>();
  lc.UI = &ui;
  lc.tx = &tx;
  lc.first_screen = first_screen_sprites;
  lc.next_screen = first_board_sprites;
  l.set_active(true);
}

void build_game_scene(eng::Engine& e) {
  Object& cam = e.create("Main Camera");
  cam.local_position = {0, 0, -10};
  auto& camera = cam.add<eng::Camera>();
  camera.orthographic_size = 12.5f;
  camera.background = {0.36f, 0.62f, 0.92f, 1};  // the sky of the backgrounds, beside them on wide windows
  Object& vcam_o = e.create("VCam");
  auto& vcam = vcam_o.add<eng::VirtualCamera>();
  vcam.orthographic_size = 12.5f;

  Object& bgr_o = e.create("BGR");
  auto& bgr = bgr_o.add<eng::SpriteRenderer>();
  bgr.size = {24, 52};
  bgr.order = -100;
  bgr.sprite = "bg/bg_0";

  // The pool first: its start must run before anything takes from it.
  Object& pool_o = e.create("OB");
  pool_o.set_active(false);
  auto& pool = pool_o.add<OB>();
  pool.Objs = {
      {"tile", 0, {"tile", tile_template}, GCtr::kMaxCells},
      {"badge", 1, {"badge", badge_template}, GCtr::kMaxRestoredBombs + 2},
      {"coin", 2, {"coin", coin_template}, 8},
      {"warning", 3, {"warning", warning_template}, GCtr::kMaxRestoredBombs + 2},
      {"ghost", 4, {"ghost", ghost_template}, GCtr::kMaxCells},
  };
  pool_o.set_active(true);

  Object& box_block = e.create("boxBlock");
  box_block.local_position = {0, 1.68f, 0};
  auto& frame = box_block.add<eng::SpriteRenderer>();
  frame.sprite = "ui/board_frame";
  frame.order = -10;
  frame.slice = 0.5f;

  Object& borders = e.create("borders");
  // One cell-wide bands around the board; the top and bottom ones span the corners too.
  const Vec2 band_h{GCtr::kPitch * 16, GCtr::kPitch}, band_v{GCtr::kPitch, GCtr::kPitch * 16};
  Object* strips[4] = {&border_strip(borders, "top", band_h), &border_strip(borders, "bottom", band_h),
                       &border_strip(borders, "left", band_v), &border_strip(borders, "right", band_v)};

  Object& box = e.create("BOX");
  Object& line_o = e.create("LineTemp");
  auto& line = line_o.add<eng::LineRenderer>();
  line.width = 0.2f;
  line.color = {1, 0.92f, 0.35f, 1};
  line_o.set_active(false);

  Object& eff_a = effect(e, nullptr, "effBlockA", break_look(), 0.45f);
  Object& eff_b = effect(e, nullptr, "effBlockB", break_look(), 0.45f);
  Object& gold_a = effect(e, nullptr, "effEatGoldA", coin_arrive_look(), 0.4f);
  Object& gold_b = effect(e, nullptr, "effEatGoldB", coin_arrive_look(), 0.4f);
  Object& magic_a = effect(e, nullptr, "effMagicA", magic_look(), 1e9f, "ui/spark");
  Object& magic_b = effect(e, nullptr, "effMagicB", magic_look(), 1e9f, "ui/spark");

  // ---- game canvas ----
  Object& ui_game = canvas(e, "UI_GAME", 0);
  Object& ui_screen = ui_node(ui_game, "uiScreen", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  ui_screen.get<eng::RectTransform>()->stretch();
  Object& top = ui_node(ui_screen, "panelTop", {0.5f, 1}, {0.5f, 1}, {0, 106}, {1080, 300});
  Object& top_bg = ui_node(top, "bg", {0.5f, 0}, {0.5f, 0}, {0, 14}, {1040, 170});
  image(top_bg, "ui/panel_top");
  Object& level_label = ui_node(top, "levelLabel", {0, 0}, {0.5f, 0.5f}, {170, 128}, {260, 50});
  text(level_label, "LEVEL", 36, {1, 0.9f, 0.6f, 1});
  Object& level = ui_node(top, "txLevel", {0, 0}, {0.5f, 0.5f}, {170, 72}, {260, 70});
  auto& tx_level = text(level, "1", 60);
  Object& clock_icon = ui_node(top, "clock", {0.5f, 0}, {0.5f, 0.5f}, {-120, 96}, {70, 70});
  image(clock_icon, "ui/clock");
  Object& time = ui_node(top, "txTime", {0.5f, 0}, {0.5f, 0.5f}, {40, 96}, {260, 90});
  auto& tx_time = text(time, "00:00", 66);
  time_clips(time.add<eng::Animator>());
  Object& coin_icon = ui_node(top, "coin", {1, 0}, {0.5f, 0.5f}, {-270, 96}, {70, 70});
  image(coin_icon, "ui/coin");
  Object& gold = ui_node(top, "txGold", {1, 0}, {0.5f, 0.5f}, {-140, 96}, {200, 80});
  auto& tx_gold = text(gold, "0", 56, {1, 0.86f, 0.3f, 1});
  Object& level_name = ui_node(top, "txLevelName", {0.5f, 0}, {0.5f, 0.5f}, {0, -22}, {900, 54});
  text(level_name, "", 40, {1, 0.95f, 0.75f, 1});
  level_name.add<LevelName>().number = &tx_level;

  Object& bottom = ui_node(ui_screen, "panelBottom", {0.5f, 0}, {0.5f, 1}, {0, 338}, {1080, 338});
  Object& bottom_bg = ui_node(bottom, "bg", {0.5f, 1}, {0.5f, 1}, {0, -40}, {1040, 220});
  image(bottom_bg, "ui/panel_bottom");
  // The item buttons from the left, a row of the item table each, then the settings button.
  std::array<Object*, items::kItems> item_buttons{};
  for (std::size_t k = 0; k < items::kItems; ++k)
    item_buttons[k] = &item_button(bottom, items::item_table()[k].object, -330 + 220 * static_cast<float>(k));
  Object& bt_settings = ui_node(bottom, "btSetting", {0.5f, 1}, {0.5f, 0.5f}, {330, -150}, {170, 170});
  image(bt_settings, "ui/gear");
  bottom.add<FBC>();
  bt_settings.add<eng::Button>().on_click.emplace_back(FBC::ShowPopSetting);
  for (std::size_t k = 0; k < items::kItems; ++k)
    item_buttons[k]->get<eng::Button>()->on_click.emplace_back(items::item_table()[k].tap);

  Object& coming = ui_node(ui_screen, "txComing", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {1000, 300});
  text(coming, "New levels are coming soon!", 60);
  coming.set_active(false);
  Object& wait = ui_node(ui_game, "screenWait", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  wait.get<eng::RectTransform>()->stretch();
  image(wait, "ui/white", {0.1f, 0.12f, 0.2f, 1}).raycast_target = true;

  // ---- popup canvas ----
  Object& ui_popup = canvas(e, "UI_POPUP", 10);
  Object& root = ui_node(ui_popup, "PCtr", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  root.get<eng::RectTransform>()->stretch();
  auto& pctr = root.add<PCtr>();
  install_popup_templates(pctr);
  PCtr::ins = &pctr;
  // First under the popup root: every popup draws above it. The manager's home "template" is this same
  // screen, so that showing the home through the manager brings back the one the scene started with.
  PHome& home = build_home_screen(root);
  pctr.prePopHome = {"popHome", [&home](Object&) -> Object& { return home.object(); }};

  // In the gap between the board and the bottom panel, which the screen shape decides (the largest board,
  // 8 x 10, leaves about 120 canvas units on a 16:9 screen).
  const float noti_y = LCtr::CM == 1 ? 399.0f : 500.0f;
  Object& noti = ui_node(ui_popup, "boxNoti", {0.5f, 0}, {0.5f, 0.5f}, {0, noti_y}, {900, 112});
  noti.set_active(false);
  image(noti, "ui/noti_banner");
  noti.add<NoticeBanner>();
  Object& noti_text = ui_node(noti, "text", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 2}, {860, 100});
  text(noti_text, "", 46);
  noti.set_active(false);

  Object& mask = ui_node(ui_popup, "MaskTransition", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  mask.get<eng::RectTransform>()->stretch();
  auto& mask_img = image(mask, "ui/white", {0.05f, 0.05f, 0.08f, 1});
  mask_img.shader = eng::kCircularReveal;
  mask_img.floats = {{eng::kRevealCentreX, 0.5f}, {eng::kRevealCentreY, 0.5f}, {eng::kRevealRadius, 1.0f}};
  mask.set_active(false);

  // ---- the controller ----
  Object& g_o = e.create("GCtr");
  g_o.set_active(false);
  g_o.add<eng::BoxCollider2D>();
  auto& g = g_o.add<GCtr>();
  GCtr::screens = {[](bool sw) { PCtr::_PCompleted(sw); },
                   [](bool sw) { PCtr::_PReviva(sw); },
                   [](bool sw) { PCtr::_PSettings(sw); },
                   [] { return PCtr::gamePause; },
                   [](int code, bool rewarded) { PCtr::video_outcome(code, rewarded); },
                   [] {
                     if (GCtr* c = GCtr::ins)
                       for (eng::Object* o : {c->boxBlock, c->uiScreen, c->screenWait})
                         if (o) o->set_active(false);
                     if (PHome::ins) PHome::ins->object().set_active(true);
                   }};
  g.BGR = &bgr;
  for (int i = 0; i < kThemes; ++i) g.sprBGR.push_back("bg/bg_" + std::to_string(i));
  for (int i = 0; i < kPicturesPerSet; ++i) {
    g.sprBlock1.push_back(sprite_name("tiles", kPictureSets[0], i));
    g.sprBlock2.push_back(sprite_name("tiles", kPictureSets[1], i));
  }
  g.sprBlock3 = {"tiles/gold"};
  // The lock, then each item's video, price and count pictures.
  for (std::size_t i = 0; i < 1 + 3 * items::kItems; ++i) g.sprIconBt.push_back("ui/icon_" + std::to_string(i));
  g.txColor = {{1, 0.3f, 0.3f, 1}, {0.3f, 1, 0.4f, 1}};
  g.txGold = &tx_gold;
  g.txLevel = &tx_level;
  g.txTime = &tx_time;
  g.screenWait = &wait;
  g.UI_GAME = &ui_game;
  g.uiScreen = &ui_screen;
  g.UI_POPUP = &ui_popup;
  g.boxBlock = &box_block;
  for (int i = 0; i < 4; ++i) g.border[static_cast<std::size_t>(i)] = strips[i];
  g.VCam = &vcam;
  g.panelTop = &top;
  g.panelBottom = &bottom;
  g.effBlockA = &eff_a;
  g.effBlockB = &eff_b;
  g.effEatGoldA = &gold_a;
  g.effEatGoldB = &gold_b;
  g.effMagicA = &magic_a;
  g.effMagicB = &magic_b;
  g.BOX = &box;
  g.LineTemp = &line_o;
  g.boxNoti = &noti;
  g.MaskTransition = &mask;
  g.txComing = &coming;
  for (std::size_t k = 0; k < items::kItems; ++k) g.*items::item_table()[k].bt = item_buttons[k];
  attach_board_looks(e, g, top);
  attach_option_looks(e, g);
  GCtr::ins = &g;
  g_o.set_active(true);
  e.create("ScreenshotHandler").add<ScreenshotHandler>();
  NC::hooks.profile_loaded = [] {
    if (PHome::ins) PHome::ins->loadLeadBoard();
  };
  playFabCtr::hooks.show_name = [] {
    if (PHome::ins) PHome::ins->show_name();
  };
  playFabCtr::hooks.online = [] {
    if (PHome::ins && PHome::ins->object().active_self()) PHome::ins->show_online();
  };
  AccountCtr::hooks.show_rank = [](int rank) {
    if (PHome::ins) PHome::ins->show_own_rank(rank);
  };
  AccountCtr::hooks.progress_taken = [] {
    if (PHome::ins) PHome::ins->show_progress();
  };
  playFabCtr::hooks.show_entry = [](const eng::LeaderboardEntry& entry, int row, bool own) {
    if (PHome::ins) PHome::ins->show_leaderboard_entry(entry, row, own);
  };
  // Active as the scene starts: its opening sequence hides the board.
  home.object().set_active(true);
}

}  // namespace pairfall
