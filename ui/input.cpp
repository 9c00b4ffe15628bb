// The keyboard and gamepad layer: the screen on top, focus and cursor, and the rings that show them.
#include "ui/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/render.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "state/lctr.h"
#include "ui/board_look.h"
#include "ui/buttons.h"
#include "ui/game_app.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"
#include "ui/spoken.h"
#include "ui/stand_ins.h"

namespace pairfall {

namespace {

constexpr int kRingCanvasOrder = 60;  // over the popups, the iris and the game's own stand-ins (50)
constexpr float kRingPad = 12;        // canvas units between a button's edge and the ring's band

// Nulls a pointer to its object when the object goes with its scene.
class Forget : public eng::Component {
 public:
  eng::Object** slot = nullptr;
  void on_destroy() override {
    if (slot) *slot = nullptr;
  }
};

bool board_up() {
  GCtr* g = GCtr::ins;
  return g && g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty() &&
         GCtr::model.size() == static_cast<int>(GCtr::totalBlock.size());
}

bool is_popup(const std::string& screen) { return !screen.empty() && screen != "Game"; }

// Escape on each screen: its own way out (a popup's is its row's in the popup table).
const char* escape_button(const std::string& screen) {
  if (const PopupKind* k = popup_kind(screen)) return k->escape;
  if (screen == "Game") return "settings";
  if (screen == "Sponsor") return "sponsor.close";
  return nullptr;
}

// Where the focus starts on each screen: the button a player most likely wants.
const char* main_button(const std::string& screen) {
  if (const PopupKind* k = popup_kind(screen)) return k->main;
  if (screen == "Sponsor") return "sponsor.close";
  return nullptr;
}

std::string normalised(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "w") return "up";
  if (name == "a") return "left";
  if (name == "d") return "right";
  if (name == " " || name == "space") return "enter";
  return name;
}

std::optional<eng::Rect> rect_of(const std::string& button) {
  NamedButton b;
  if (!find_button(button, b) || !b.object) return std::nullopt;
  return drawn_rect(*b.object);
}

// How far b lies beyond a in a key's direction (edge to edge, y up), and how far beside that way (0 while
// they overlap across it).
struct Apart {
  float along, beside;
};
Apart apart(const eng::Rect& a, const eng::Rect& b, int dx, int dy) {
  auto gap = [](float lo0, float hi0, float lo1, float hi1) { return std::max({0.0f, lo1 - hi0, lo0 - hi1}); };
  if (dx > 0) return {b.x - (a.x + a.w), gap(a.y, a.y + a.h, b.y, b.y + b.h)};
  if (dx < 0) return {a.x - (b.x + b.w), gap(a.y, a.y + a.h, b.y, b.y + b.h)};
  if (dy > 0) return {a.y - (b.y + b.h), gap(a.x, a.x + a.w, b.x, b.x + b.w)};
  return {b.y - (a.y + a.h), gap(a.x, a.x + a.w, b.x, b.x + b.w)};
}

}  // namespace

namespace {
// The scale of o and of each object above it up to its canvas, each about its pivot as the renderer draws
// it, carried over to the children: screen = s * laid out + t. r is o's laid out rectangle.
bool drawn_transform(const eng::Object& o, eng::Rect& r, float& sx, float& sy, float& tx, float& ty) {
  const eng::Object* p = o.parent();
  if (p && !p->get<eng::Canvas>() && !drawn_transform(*p, r, sx, sy, tx, ty)) return false;
  eng::UiLayout l;
  const auto* t = o.get<eng::RectTransform>();
  if (!t || !eng::ui_layout(o, l)) return false;
  r = l.screen_rect;
  const float px = r.x + r.w * t->pivot.x, py = r.y + r.h * t->pivot.y;
  const eng::Vec3 s = o.local_scale;
  tx = sx * px * (1 - s.x) + tx;
  ty = sy * py * (1 - s.y) + ty;
  sx *= s.x;
  sy *= s.y;
  return true;
}
}  // namespace

std::optional<eng::Rect> drawn_rect(const eng::Object& o) {
  if (o.get<eng::Canvas>()) return std::nullopt;
  float sx = 1, sy = 1, tx = 0, ty = 0;
  eng::Rect r;
  if (!drawn_transform(o, r, sx, sy, tx, ty)) return std::nullopt;
  float x0 = sx * r.x + tx, x1 = sx * (r.x + r.w) + tx, y0 = sy * r.y + ty, y1 = sy * (r.y + r.h) + ty;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return eng::Rect{x0, y0, x1 - x0, y1 - y0};
}

std::string top_screen(const GameApp& app) {
  GameApp& a = const_cast<GameApp&>(app);
  if (SponsorBreak* s = a.sponsor_break(); s && s->showing()) return "Sponsor";
  // The sign-in dialog keeps every key while it is open (GameApp::key): nothing else is on top.
  if (SignInDialog* d = a.sign_in(); d && d->open()) return "SignIn";
  if (!app.game_started()) return "";
  GCtr* g = GCtr::ins;
  if (g->MaskTransition && g->MaskTransition->active_in_hierarchy()) return "";
  if (PCtr::ins) {
    // The last drawn child of the popup root is the one on top.
    const eng::Object& root = PCtr::ins->object();
    for (std::size_t i = root.child_count(); i-- > 0;) {
      const eng::Object* c = root.child(i);
      if (!c->active_in_hierarchy()) continue;
      for (auto [name, o] : PCtr::slots()) {
        // The home screen is the scene's own, whether or not the manager has shown it yet.
        if (std::string_view(name) == "Home") o = PHome::ins ? &PHome::ins->object() : nullptr;
        if (o == c) return name;
      }
    }
  }
  if (g->screenWait && g->screenWait->active_in_hierarchy()) return "";
  return board_up() && g->uiScreen && g->uiScreen->active_in_hierarchy() ? "Game" : "";
}

// ---- focus ----

std::vector<std::string> KeyInput::focus_order(const std::string& screen) const {
  struct Found {
    std::string name;
    eng::Rect at;  // y up
  };
  std::vector<Found> found;
  std::vector<const eng::Object*> seen;
  for (const NamedButton& b : named_buttons()) {
    if (b.screen != screen || !b.object || !b.object->active_in_hierarchy() || b.name == "login") continue;
    if (std::find(seen.begin(), seen.end(), b.object) != seen.end() || !app_.button_takes_press(b.name)) continue;
    const auto r = drawn_rect(*b.object);
    if (!r) continue;
    seen.push_back(b.object);
    found.push_back({b.name, *r});
  }
  // Reading order: rows from the top, left to right within a row; two buttons share a row when their
  // centres are closer in height than half the smaller one.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const float ya = a.at.centre().y, yb = b.at.centre().y;
    if (std::fabs(ya - yb) >= std::min(a.at.h, b.at.h) / 2) return ya > yb;
    return a.at.centre().x < b.at.centre().x;
  });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const Found& f : found) out.push_back(f.name);
  return out;
}

const std::vector<std::string>& KeyInput::current_order() {
  const eng::Engine& e = app_.engine();
  if (order_screen_ != top_ || order_generation_ != e.ui_generation() || order_width_ != e.screen_width ||
      order_height_ != e.screen_height || !order_known_) {
    order_ = focus_order(top_);
    order_screen_ = top_;
    order_generation_ = e.ui_generation();
    order_width_ = e.screen_width;
    order_height_ = e.screen_height;
    order_known_ = true;
  }
  return order_;
}

std::string KeyInput::default_focus(const std::string& screen, const std::vector<std::string>& order) const {
  if (order.empty()) return "";
  const char* main = main_button(screen);
  if (main && std::find(order.begin(), order.end(), main) != order.end()) return main;
  return order.front();
}

std::optional<board::Cell> KeyInput::cursor() const {
  if (!shown_ || top_ != "Game" || !focus_.empty() || !cursor_set_) return std::nullopt;
  return cursor_;
}

std::optional<std::string> KeyInput::focus() const {
  if (!shown_ || focus_.empty() || top_.empty() || top_ == "SignIn") return std::nullopt;
  return focus_;
}

void KeyInput::tell_focus() {
  if (shown_ && !focus_.empty()) spoken_.say(button_description(focus_));
}

void KeyInput::tell_cursor() {
  if (shown_ && top_ == "Game" && cursor_set_ && board_up()) spoken_.say(cell_description(GCtr::model.index(cursor_)));
}

void KeyInput::reset_cursor() {
  cursor_set_ = false;
  if (!board_up()) return;
  const board::Board& m = GCtr::model;
  cursor_ = {0, 0};
  cursor_set_ = true;
  // The first tile in reading order.
  for (int r = 0; r < m.H(); ++r)
    for (int c = 0; c < m.W(); ++c)
      if (m.shown(m.index(c, r))) {
        cursor_ = {c, r};
        return;
      }
}

// ---- keys ----

bool KeyInput::key(const std::string& raw) {
  static constexpr const char* kKnown[] = {"left", "right", "up", "down", "enter", "escape", "tab", "shift+tab"};
  const std::string name = normalised(raw);
  // The items' keys are their rows' in the item table.
  const items::ItemKind* item = nullptr;
  for (const items::ItemKind& k : items::item_table())
    if (name == k.key) item = &k;
  if ((!item && std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) || !app_.game_started())
    return false;
  const std::string top = top_screen(app_);
  if (top.empty()) return true;  // the game's keys, while nothing on screen may be pressed
  if (top != top_) {
    const std::string from = top_;
    top_ = top;
    screen_changed(from, top);
  }
  const bool was_shown = shown_;
  shown_ = true;
  if (name == "escape") {
    escape();
  } else if (item) {
    if (top_ == "Game") use_item(item->button);
  } else if (!was_shown) {
    // The first key after a press only shows where the keys act.
    if (focus_.empty()) tell_cursor();
    else tell_focus();
  } else if (name == "tab" || name == "shift+tab") {
    step_focus(name == "tab" ? 1 : -1);
  } else if (name == "enter") {
    activate();
  } else {
    move(name == "left" ? -1 : name == "right" ? 1 : 0, name == "up" ? -1 : name == "down" ? 1 : 0);
  }
  place_rings();
  return true;
}

void KeyInput::pad(const PadState& now, double real_time) {
  struct Map {
    bool PadState::*button;
    const char* key;
  };
  static constexpr Map kButtons[] = {
      {&PadState::a, "enter"}, {&PadState::b, "escape"}, {&PadState::start, "escape"}, {&PadState::x, "h"},
      {&PadState::y, "m"},     {&PadState::back, "s"},   {&PadState::lb, "shift+tab"}, {&PadState::rb, "tab"}};
  static constexpr Map kDirections[] = {
      {&PadState::up, "up"}, {&PadState::down, "down"}, {&PadState::left, "left"}, {&PadState::right, "right"}};
  for (const Map& m : kButtons)
    if (now.*m.button && !(held_.*m.button)) key(m.key);
  bool any_held = false;
  for (const Map& m : kDirections) {
    if (!(now.*m.button)) continue;
    if (!(held_.*m.button)) {
      key(m.key);
      repeat_at_ = real_time + kRepeatDelay;
    } else if (real_time >= repeat_at_) {
      key(m.key);
      repeat_at_ = real_time + kRepeatEvery;
    }
    any_held = true;
  }
  if (!any_held) repeat_at_ = 0;
  held_ = now;
}

bool KeyInput::click(const std::string& button) {
  NamedButton b;
  if (!find_button(button, b) || !b.object || !app_.button_takes_press(button)) return false;
  auto* bt = b.object->get<eng::Button>();
  if (!bt || !bt->interactable) return false;
  bt->click();
  return true;
}

void KeyInput::use_item(const std::string& button) {
  // The button's own press: before the clock runs it shakes and its notice says why, which is then heard.
  click(button);
}

void KeyInput::escape() {
  if (top_ == "Home") {
    // Home: back to the first tab; on it, Escape does nothing.
    if (PHome::ins && PHome::ins->nTab != 0) click("home.tab.0");
    return;
  }
  if (const char* way = escape_button(top_)) click(way);
}

void KeyInput::activate() {
  if (!focus_.empty()) {
    // A switch or a tab stays focused with a new state: say it, as the eye sees the switch turn.
    const bool stays = focus_.rfind("settings.", 0) == 0
                           ? focus_ != "settings.resume" && focus_ != "settings.again" && focus_ != "settings.home"
                           : focus_.rfind("home.tab.", 0) == 0 || focus_.rfind("home.theme.", 0) == 0;
    if (click(focus_) && stays) tell_focus();
    return;
  }
  if (top_ != "Game" || !cursor_set_ || !board_up()) return;
  const int i = GCtr::model.index(cursor_);
  if (!GCtr::model.shown(i)) {
    tell_cursor();  // nothing there to pick
    return;
  }
  // The tile's own press: the same handler a tap on it reaches.
  if (SQR* s = GCtr::sqr(GCtr::tile_at(i))) s->on_press();
}

void KeyInput::step_focus(int by) {
  std::vector<std::string> order = focus_order(top_);
  if (top_ == "Game") order.insert(order.begin(), "");  // the board first
  if (order.empty()) return;
  const auto at = std::find(order.begin(), order.end(), focus_);
  const auto n = static_cast<long>(order.size());
  long i = at == order.end() ? (by > 0 ? -1 : 0) : at - order.begin();
  i = ((i + by) % n + n) % n;
  focus_ = order[static_cast<std::size_t>(i)];
  if (focus_.empty()) tell_cursor();
  else tell_focus();
}

void KeyInput::move(int dx, int dy) {
  if (top_ == "Game") {
    if (!focus_.empty()) {
      // From a game button the arrows go back to the board, where the cursor was.
      focus_.clear();
      tell_cursor();
      return;
    }
    if (!board_up()) return;
    if (!cursor_set_) reset_cursor();
    // One cell at a time, empty cells too: which cells are empty is what decides the paths.
    const board::Board& m = GCtr::model;
    const board::Cell to{cursor_.c + dx, cursor_.r + dy};
    if (to.c < 0 || to.r < 0 || to.c >= m.W() || to.r >= m.H()) {
      spoken_.say(sentence("cue_edge"));
      return;
    }
    cursor_ = to;
    tell_cursor();
    return;
  }
  // On the leaderboard the up and down keys scroll its rows a row at a time while there is more that way;
  // at either end they move the focus as elsewhere.
  if (top_ == "Home" && dy != 0 && PHome::ins && PHome::ins->nTab == 1 && PHome::ins->rows_view &&
      PHome::ins->rows_view->object().active_in_hierarchy() &&
      PHome::ins->rows_view->scroll_by(static_cast<float>(dy) * PHome::kRowPitch))
    return;
  // Popups and the home screen: the nearest button that way; one off the line counts double its distance.
  const std::vector<std::string> order = focus_order(top_);
  if (order.empty()) return;
  if (std::find(order.begin(), order.end(), focus_) == order.end()) focus_ = default_focus(top_, order);
  const auto from = rect_of(focus_);
  if (!from) return;
  std::string best;
  float best_score = 0;
  for (const std::string& b : order) {
    const auto at = rect_of(b);
    if (!at || b == focus_) continue;
    const Apart d = apart(*from, *at, dx, dy);
    if (d.along < 0 || d.beside > d.along) continue;  // wholly that way, within 45 degrees of it
    // Nearest first, one off to the side counting double; between equals, the one whose middle is nearest.
    const float across = dx != 0 ? at->centre().y - from->centre().y : at->centre().x - from->centre().x;
    const float score = d.along + 2 * d.beside + 0.01f * std::fabs(across);
    if (best.empty() || score < best_score) {
      best = b;
      best_score = score;
    }
  }
  if (best.empty()) return;
  focus_ = best;
  tell_focus();
}

// ---- frames ----

void KeyInput::screen_changed(const std::string& from, const std::string& to) {
  if (to == "Game") {
    focus_.clear();
    // A board coming on (not one uncovered by a closing popup) starts with the cursor on its first tile.
    if (!is_popup(from) || from == "Home" || !cursor_set_) reset_cursor();
    tell_cursor();
  } else if (!to.empty()) {
    focus_ = default_focus(to, focus_order(to));
    tell_focus();
  }
}

void KeyInput::after_frame() {
  const std::string top = top_screen(app_);
  // The commentary first: a popup's title is heard before its focused button.
  spoken_.watch(top);
  if (top != top_) {
    const std::string from = top_;
    top_ = top;
    screen_changed(from, top);
  }
  if (is_popup(top_)) {
    const std::vector<std::string>& order = current_order();
    if (!order.empty() && std::find(order.begin(), order.end(), focus_) == order.end()) {
      focus_ = default_focus(top_, order);
      tell_focus();
    }
  } else if (top_ == "Game") {
    if (!focus_.empty()) {
      const std::vector<std::string>& order = current_order();
      if (std::find(order.begin(), order.end(), focus_) == order.end()) focus_.clear();
    }
    const board::Board& m = GCtr::model;
    if (cursor_set_ && (cursor_.c >= m.W() || cursor_.r >= m.H())) reset_cursor();
  }
  place_rings();
}

void KeyInput::attach(eng::Engine& e) {
  eng::Object& cursor = e.create("KeyCursor");
  auto& sr = cursor.add<eng::SpriteRenderer>();
  sr.sprite = "ui/key_cursor";
  sr.size = {2.0f, 2.08f};  // tile_pick's size: the art is drawn round the face at the same scale
  sr.order = 4;             // over the tiles and their glow, under the bomb tags and a sliding picture
  cursor.add<Forget>().slot = &cursor_ring_;
  cursor.set_active(false);
  cursor_ring_ = &cursor;

  eng::Object& canvas = e.create("KeyFocus");
  canvas.add<eng::Canvas>().sort_order = kRingCanvasOrder;
  canvas.add<eng::CanvasScaler>().match_width_or_height = static_cast<float>(LCtr::CM);
  eng::Object& ring = canvas.add_child("ring");
  auto& t = ring.add<eng::RectTransform>();
  t.anchor_min = t.anchor_max = {0, 0};
  t.pivot = {0, 0};
  ring.add<eng::Image>().sprite = "ui/focus_ring";  // never a raycast target: presses go through
  ring.add<Forget>().slot = &focus_ring_;
  ring.set_active(false);
  focus_ring_ = &ring;
  top_.clear();
  cursor_set_ = false;
  order_known_ = false;
}

void KeyInput::place_rings() {
  if (cursor_ring_) {
    const auto at = cursor();
    const bool on = at && board_up();
    if (on) cursor_ring_->set_position(GCtr::tile_at(GCtr::model.index(*at))->position());
    if (cursor_ring_->active_self() != on) cursor_ring_->set_active(on);
  }
  if (focus_ring_) {
    std::optional<eng::Rect> r;
    NamedButton b;
    const auto f = focus();
    if (f && find_button(*f, b) && b.object && b.object->active_in_hierarchy()) r = drawn_rect(*b.object);
    auto* t = focus_ring_->get<eng::RectTransform>();
    const eng::Object* canvas = focus_ring_->parent();
    const auto* scaler = canvas ? canvas->get<eng::CanvasScaler>() : nullptr;
    const eng::Engine& e = focus_ring_->engine();
    const float s = scaler ? scaler->scale_factor(e.screen_width, e.screen_height) : 1.0f;
    if (r && t && s > 0) {
      t->anchored_position = {r->x / s - kRingPad, r->y / s - kRingPad};
      t->size_delta = {r->w / s + 2 * kRingPad, r->h / s + 2 * kRingPad};
    }
    const bool on = r.has_value();
    if (focus_ring_->active_self() != on) focus_ring_->set_active(on);
  }
}

}  // namespace pairfall
