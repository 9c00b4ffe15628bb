// The board screen's cues: bomb badges, the coming slide, the frame of an empty board, dimmed item buttons
// and the shuffle's flights (fades with reduced motion).
#include "ui/board_look.h"

#include <algorithm>
#include <cmath>

#include "core/turn.h"
#include "rules/sqr.h"
#include "state/audio_ctr.h"
#include "state/lm.h"

namespace pairfall {

namespace {

// Turns the state of the controller and the model into cues by polling: the badge, slide, frame
// and button components read GCtr's statics on each update and set or ease their look to match.
// ShuffleLook is pushed instead: the controller's callback hands play() the moves, play() builds
// flights and records the board, and update() advances them until they land or the board differs
// from that record. attach_board_looks must run once the controller's board, bottom panel and item
// buttons are set, since it reads them at that moment.
constexpr float kPi = 3.14159265f;

float seconds_of_frame(const eng::Engine& e) { return static_cast<float>(e.clock().unscaled_delta); }

// Moves v toward target by at most step.
float approach(float v, float target, float step) {
  // The clamp lands exactly on the target, so a long frame cannot overshoot and make a fade
  // flicker around its end.
  return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

eng::Color mix(eng::Color a, eng::Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Greyed and faded toward the panel, as a control that is switched off.
eng::Color dimmed(eng::Color c) {
  // The weights add up to 1, so the grey keeps the colour's brightness: opaque white gives l = 1
  // and becomes {0.72, 0.72, 0.8, 0.7}.
  const float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  return {l * 0.72f, l * 0.72f, l * 0.8f, c.a * 0.7f};
}

eng::Object& ui_child(eng::Object& parent, const std::string& name, eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size) {
  eng::Object& o = parent.add_child(name);
  auto& t = o.add<eng::RectTransform>();
  t.anchor_min = t.anchor_max = anchor;
  t.anchored_position = pos;
  t.size_delta = size;
  return o;
}

}  // namespace

// ---- bombs ----

int BombBadge::counter() const {
  const eng::Object* pic = object().parent();
  const eng::Object* tile = pic ? pic->parent() : nullptr;
  const SQR* s = tile ? tile->get<SQR>() : nullptr;
  // The model and the tile list are separate containers, so the cell is checked against both
  // before it indexes either.
  if (!s || s->isBorder || s->cell < 0 || s->cell >= GCtr::model.size() ||
      static_cast<std::size_t>(s->cell) >= GCtr::totalBlock.size())
    return 0;
  // A pooled tile of an earlier board may still carry a cell number: only this board's tiles count.
  if (GCtr::tile_at(s->cell) != tile) return 0;
  return GCtr::model.bomb(s->cell);
}

void BombBadge::update() {
  const bool hot = urgent();
  const auto t = static_cast<float>(engine().clock().real_time);
  // Swings between 0 and 1, 2.2 times a second. At 1 the scale is 1.16 and the frame's alpha 1, at
  // 0 they are 1 and 0.7. A calm badge holds 0, which also brings its scale back to 1.
  const float beat = hot ? 0.5f + 0.5f * std::sin(t * 2 * kPi * 2.2f) : 0.0f;
  const float s = 1 + 0.16f * beat;
  if (tag) {
    tag->sprite = hot ? kHotTag : kCalmTag;
    tag->object().local_scale = {s, s, 1};
  }
  if (count) {
    count->object().local_scale = {s, s, 1};
    count->color = hot ? eng::Color{1, 0.96f, 0.78f, 1} : eng::colors::white;
  }
  if (frame) frame->color = hot ? eng::Color{1, 0.2f, 0.14f, 0.7f + 0.3f * beat} : eng::Color{1, 0.55f, 0.12f, 0.95f};
}

// ---- the coming slide ----

int coming_slide(const GCtr& g) {
  const std::vector<std::int32_t>* dirs = g._AlignDir.get();
  if (!dirs || g.alignNArr < 0 || static_cast<std::size_t>(g.alignNArr) >= dirs->size()) return 0;
  return (*dirs)[static_cast<std::size_t>(g.alignNArr)];
}

const char* slide_sprite(int code) {
  if (!turn::slides(code)) return nullptr;
  switch (static_cast<turn::Gravity>(code)) {
    case turn::Gravity::Left: return "ui/slide_left";
    case turn::Gravity::Up: return "ui/slide_up";
    case turn::Gravity::Right: return "ui/slide_right";
    case turn::Gravity::Down: return "ui/slide_down";
    case turn::Gravity::None: break;
  }
  return nullptr;
}

void SlideIndicator::update() {
  GCtr* g = GCtr::ins;
  const bool board =
      g && g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty() && !GCtr::model.cleared();
  const int code = board ? coming_slide(*g) : 0;
  const char* sprite = slide_sprite(code);
  // A code without an arrow becomes 0 here, so a nonzero shown_ always has a sprite and a visible
  // chip.
  const int now = sprite ? code : 0;
  const double t = engine().clock().real_time;
  if (now != shown_) {
    shown_ = now;
    changed_at_ = t;
    if (chip) chip->set_active(now != 0);
    if (arrow && sprite) arrow->sprite = sprite;
  }
  if (!chip || now == 0) return;
  // A pop when the direction changes, then the arrow leans into its wall now and then.
  const float k = std::min(1.0f, static_cast<float>(t - changed_at_) / 0.35f);
  // Falls from 1.35 to 1 over 0.35 s, fast at first: halfway, k = 0.5 gives 1.0875.
  const float pop = 1 + 0.35f * (1 - k) * (1 - k);
  chip->local_scale = {pop, pop, 1};
  if (auto* rt = arrow ? arrow->object().get<eng::RectTransform>() : nullptr) {
    // Runs from 0 to 5 and back every 1.2 s. It is never negative, so the arrow moves only toward
    // its wall; for code 2 that is y from 0 up to 5.
    const float lean = 5 * (0.5f - 0.5f * std::cos(static_cast<float>(t) * 2 * kPi / 1.2f));
    const eng::Vec2 dir = now == 1   ? eng::Vec2{-1, 0}
                          : now == 2 ? eng::Vec2{0, 1}
                          : now == 3 ? eng::Vec2{1, 0}
                                     : eng::Vec2{0, -1};
    rt->anchored_position = {dir.x * lean, dir.y * lean};
  }
}

// ---- the board frame ----

void FrameFade::update() {
  auto* sr = object().get<eng::SpriteRenderer>();
  if (!sr) return;
  const bool empty = GCtr::totalBlock.empty() || GCtr::model.cleared();
  const float step = seconds_of_frame(engine()) / kFadeSeconds;
  // Starting from the current alpha lets a fade turn back midway without a jump. A 0.03 s frame
  // moves it by 0.1.
  alpha_ = approach(alpha_, empty ? 0.0f : 1.0f, step);
  sr->color.a = alpha_;
}

// ---- item buttons ----

bool ItemButtonsLook::presses_do_nothing() { return GCtr::ins && (!GCtr::ins->timeGo || GCtr::lockClickBlock); }

namespace {
// A sentence of the language table with {0}, {1} filled in; the fallback when the table lacks it.
std::string filled(const std::string& key, const std::string& fallback, std::initializer_list<std::string> args) {
  std::string s = LM::GV(key);
  if (s.empty()) s = fallback;
  std::size_t i = 0;
  for (const std::string& a : args) {
    const std::string mark = "{" + std::to_string(i++) + "}";
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + a.size()))
      s.replace(at, mark.size(), a);
  }
  return s;
}
}  // namespace

bool ItemButtonsLook::refuse(int k) {
  GCtr* g = GCtr::ins;
  if (!g || k < 0 || k >= static_cast<int>(items::kItems)) return false;
  const auto ku = static_cast<std::size_t>(k);
  const std::string item = filled(std::string("btn_item.") + GCtr::item_key(k), GCtr::item_key(k), {});
  if (DT::LEVEL + 1 < g->_LvUnlockItem[ku]) {
    GCtr::ShowNotice("item_opens",
                     filled("item_opens", "{0} opens at level {1}", {item, std::to_string(g->_LvUnlockItem[ku])}));
  } else if (!g->timeGo && GCtr::phase == GCtr::Phase::Ready) {
    // Items act only while the clock runs, which the level's first pair starts.
    GCtr::ShowNotice("item_waits", filled("item_waits", "{0} works once the clock runs", {item}));
  } else {
    return false;
  }
  AudioCtr::Plays(AudioCtr::NameSd::_noCoin);
  shake_at_[ku] = engine().clock().real_time;
  return true;
}

bool ItemButtonsLook::shaking(int k) const {
  const double at = shake_at_[static_cast<std::size_t>(k)];
  return at >= 0 && engine().clock().real_time - at < kShakeSeconds;
}

void ItemButtonsLook::update() {
  if (!captured_) {
    // Every image and text of each button, with the colour it was built with.
    captured_ = true;
    for (std::size_t k = 0; k < items::kItems; ++k) {
      eng::Object* bt = buttons[k];
      if (!bt) continue;
      if (auto* rt = bt->get<eng::RectTransform>()) base_x_[k] = rt->anchored_position.x;
      std::vector<Part>& parts = parts_[k];
      eng::visit_tree(*bt, [&parts](eng::Object& o) {
        if (auto* raw = o.get<eng::RawImage>()) parts.push_back({&raw->color, raw->color});
        if (auto* img = o.get<eng::Image>()) parts.push_back({&img->color, img->color});
        if (auto* tx = o.get<eng::Text>()) parts.push_back({&tx->color, tx->color});
      });
    }
  }
  GCtr* g = GCtr::ins;
  // A video that loads (or is used up) changes what an unaffordable item offers without a payment.
  if (g)
    for (int k = 0; k < static_cast<int>(items::kItems); ++k)
      if (GCtr::item_badge(k) != g->shown_badges[static_cast<std::size_t>(k)]) {
        GCtr::SetUIBtItem(0);
        break;
      }
  const float step = seconds_of_frame(engine()) / kFadeSeconds;
  dim_ = approach(dim_, presses_do_nothing() ? 1.0f : 0.0f, step);
  const double now = engine().clock().real_time;
  for (std::size_t k = 0; k < items::kItems; ++k) {
    const bool dead = g && g->shown_badges[k] == GCtr::ItemBadge::Dim;
    own_dim_[k] = approach(own_dim_[k], dead || presses_do_nothing() ? 1.0f : 0.0f, step);
    // A refused tap: a quick shake from side to side, or with reduced motion a red flash where it stands.
    float flash = 0, dx = 0;
    const double at = shake_at_[k];
    if (at >= 0 && now - at < kShakeSeconds) {
      const float u = static_cast<float>(now - at) / kShakeSeconds;
      if (DT::REDUCED_MOTION) flash = 1 - u;
      else dx = 16 * (1 - u) * std::sin(u * 2 * kPi * 3);
    }
    if (buttons[k])
      if (auto* rt = buttons[k]->get<eng::RectTransform>())
        rt->anchored_position = eng::Vec2{base_x_[k] + dx, rt->anchored_position.y};
    for (const Part& p : parts_[k]) {
      const eng::Color c = mix(p.base, dimmed(p.base), own_dim_[k]);
      *p.color = mix(c, {1, 0.35f, 0.3f, c.a}, 0.6f * flash);
    }
  }
}

// ---- shuffles ----

eng::Object& ShuffleLook::spare(std::vector<eng::Object*>& pool, bool cover) {
  for (eng::Object* o : pool)
    if (!o->active_self()) {
      // An inactive object is a free one, so ending a flight or a cover only means deactivating
      // it. Scale and alpha are reset because the last flight may have left them changed; sprite
      // and position are the caller's to set.
      o->set_active(true);
      o->local_scale = {1, 1, 1};
      if (auto* sr = o->get<eng::SpriteRenderer>()) sr->color.a = 1;
      return *o;
    }
  eng::Object& o = object().add_child(cover ? "cover" : "ghost");
  auto& s = o.add<eng::SpriteRenderer>();
  s.size = {1.28f, 1.28f};
  s.backing = "ui/tile_face";
  s.backing_size = {1.52f, 1.58f};
  // A cover is a bare face over the tile, under its glow; a ghost flies above every tile, under the badges.
  s.order = cover ? 0 : 3;
  pool.push_back(&o);
  return o;
}

bool ShuffleLook::covered(int cell) const {
  return cell >= 0 && static_cast<std::size_t>(cell) < cover_of_.size() && cover_of_[static_cast<std::size_t>(cell)];
}

bool ShuffleLook::board_unchanged() const {
  const board::Board& m = GCtr::model;
  if (static_cast<std::size_t>(m.size()) != types_.size() || GCtr::totalBlock.size() != types_.size()) return false;
  for (int i = 0; i < m.size(); ++i) {
    const auto u = static_cast<std::size_t>(i);
    // The type counts only on shown cells, so a hidden cell whose type changes does not end the
    // flights.
    if (m.shown(i) != shown_[u] || (shown_[u] && m.type(i) != types_[u])) return false;
  }
  return true;
}

void ShuffleLook::drop_covers() {
  for (eng::Object*& c : cover_of_)
    if (c) {
      c->set_active(false);
      c = nullptr;
    }
}

void ShuffleLook::finish() {
  for (const Flight& f : flights_) f.ghost->set_active(false);
  flights_.clear();
  drop_covers();
}

void ShuffleLook::play(const std::vector<board::Move>& moves) {
  const board::Board& m = GCtr::model;
  const auto cells = static_cast<std::size_t>(m.size());
  if (GCtr::totalBlock.size() != cells) return;
  // Flights of a board that has changed since cannot be carried on.
  bool same_tiles = types_.size() == cells;
  // Compares which cells are shown but not their types, because a shuffle changes the types
  // itself. A removal or a slide between two shuffles shows up here.
  for (std::size_t i = 0; same_tiles && i < cells; ++i) same_tiles = shown_[i] == m.shown(static_cast<int>(i));
  if (!same_tiles) finish();

  // A picture still in the air when it moves again turns toward its new cell from where it is.
  std::vector<int> carrier(cells, -1);
  for (std::size_t k = 0; k < flights_.size(); ++k)
    carrier[static_cast<std::size_t>(flights_[k].to)] = static_cast<int>(k);
  const double now = engine().clock().real_time;
  std::vector<Flight> next;
  for (const board::Move& mv : moves) {
    if (mv.from < 0 || mv.to < 0 || static_cast<std::size_t>(mv.from) >= cells ||
        static_cast<std::size_t>(mv.to) >= cells)
      continue;
    // If a picture is flying from 4 to 9 and the new shuffle moves 9 to 2, carrier[9] finds that
    // flight and sends it on to 2. A move with from == to keeps a flight already bound for that
    // cell, with its start time, and otherwise starts nothing.
    const int k = carrier[static_cast<std::size_t>(mv.from)];
    if (k >= 0) {
      Flight f = flights_[static_cast<std::size_t>(k)];
      if (mv.to != f.to) {
        f.from = f.ghost->position();
        f.start = now;
        f.to = mv.to;
      }
      next.push_back(f);
    } else if (mv.from != mv.to) {
      eng::Object& ghost = spare(ghosts_, false);
      // The tiles already hold the result of the shuffle, so the picture is copied from the
      // destination tile.
      if (auto* gs = ghost.get<eng::SpriteRenderer>()) gs->sprite = GCtr::sqr(GCtr::tile_at(mv.to))->spr->sprite;
      const eng::Vec3 from = GCtr::tile_at(mv.from)->position();
      ghost.set_position(DT::REDUCED_MOTION ? GCtr::tile_at(mv.to)->position() : from);
      // Starts invisible, or the finished picture would flash on its cell before update() begins
      // the fade.
      if (auto* gs = ghost.get<eng::SpriteRenderer>(); gs && DT::REDUCED_MOTION) gs->color.a = 0;
      next.push_back({&ghost, mv.from, mv.to, from, now});
    }
  }
  flights_ = std::move(next);

  // Must come before the assign below, which would wipe the pointers and leave the old covers
  // active, never to be reused.
  drop_covers();
  cover_of_.assign(cells, nullptr);
  for (const Flight& f : flights_) {
    eng::Object& cover = spare(covers_, true);
    cover.set_position(GCtr::tile_at(f.to)->position());
    cover_of_[static_cast<std::size_t>(f.to)] = &cover;
  }

  // Recorded after the permutation; board_unchanged() measures every later frame against this
  // copy.
  types_.assign(cells, 0);
  shown_.assign(cells, false);
  for (int i = 0; i < m.size(); ++i) {
    types_[static_cast<std::size_t>(i)] = m.type(i);
    shown_[static_cast<std::size_t>(i)] = m.shown(i);
  }
}

void ShuffleLook::update() {
  if (flights_.empty()) return;
  if (!board_unchanged()) {
    finish();
    return;
  }
  const double now = engine().clock().real_time;
  const bool calm = DT::REDUCED_MOTION;
  auto landed = [&](Flight& f) {
    const float k = static_cast<float>(now - f.start) / (calm ? kFadeSeconds : kFlightSeconds);
    if (k >= 1) {
      f.ghost->set_active(false);
      // Ghost and cover go in the same step, so the tile's own picture takes over without a gap,
      // and covered() turns false for the cell.
      eng::Object*& cover = cover_of_[static_cast<std::size_t>(f.to)];
      if (cover) cover->set_active(false);
      cover = nullptr;
      return true;
    }
    const eng::Vec3 to = GCtr::tile_at(f.to)->position();
    if (calm) {
      // Reduced motion: the new picture fades in on its cell, over the bare face.
      f.ghost->set_position(to);
      f.ghost->local_scale = {1, 1, 1};
      if (auto* sr = f.ghost->get<eng::SpriteRenderer>()) sr->color.a = std::max(0.0f, k);
      return false;
    }
    // Needed when reduced motion is switched off during a fade, which would leave the ghost half
    // transparent.
    if (auto* sr = f.ghost->get<eng::SpriteRenderer>()) sr->color.a = 1;
    // Eased in and out, and lifted a little on the way, as a tile picked up and put down.
    const float e = k < 0.5f ? 4 * k * k * k : 1 - std::pow(-2 * k + 2, 3.0f) / 2;
    f.ghost->set_position({f.from.x + (to.x - f.from.x) * e, f.from.y + (to.y - f.from.y) * e, 0});
    const float lift = 1 + 0.12f * std::sin(kPi * k);
    f.ghost->local_scale = {lift, lift, 1};
    return false;
  };
  flights_.erase(std::remove_if(flights_.begin(), flights_.end(), landed), flights_.end());
}

// ---- wiring ----

void attach_board_looks(eng::Engine& e, GCtr& g, eng::Object& top_panel) {
  if (g.boxBlock) g.boxBlock->add<FrameFade>();
  if (g.panelBottom) {
    auto& looks = g.panelBottom->add<ItemButtonsLook>();
    for (std::size_t k = 0; k < items::kItems; ++k) looks.buttons[k] = g.*items::item_table()[k].bt;
    // A tap the item cannot answer is refused here, with its reason shown, before the item's own handler.
    for (int k = 0; k < static_cast<int>(items::kItems); ++k)
      if (auto* bt = looks.buttons[static_cast<std::size_t>(k)]
                         ? looks.buttons[static_cast<std::size_t>(k)]->get<eng::Button>()
                         : nullptr) {
        std::vector<std::function<void()>> own = std::move(bt->on_click);
        bt->on_click = {[&looks, k, own] {
          if (looks.refuse(k)) return;
          for (const auto& h : own) h();
        }};
      }
  }

  // Between the level number and the clock.
  eng::Object& cue = ui_child(top_panel, "slideCue", {0, 0}, {308, 96}, {92, 92});
  auto& indicator = cue.add<SlideIndicator>();
  eng::Object& chip = ui_child(cue, "chip", {0.5f, 0.5f}, {0, 0}, {92, 92});
  chip.add<eng::Image>().sprite = "ui/slide_chip";
  eng::Object& arrow = ui_child(chip, "arrow", {0.5f, 0.5f}, {0, 0}, {74, 74});
  indicator.chip = &chip;
  indicator.arrow = &arrow.add<eng::Image>();
  chip.set_active(false);

  auto& shuffle = e.create("ShuffleLook").add<ShuffleLook>();
  g.shuffled = [&shuffle](const std::vector<board::Move>& moves) { shuffle.play(moves); };
}

}  // namespace pairfall
