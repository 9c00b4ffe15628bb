// UI of the engine stand-in: canvases with a scaler, anchored rectangles, text, images and buttons.
// Canvas units have y up with the origin at the bottom-left, as the engine's UI does.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace eng {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // x, y: bottom-left
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 centre() const { return {x + w / 2, y + h / 2}; }
};

// A field of a UI component that what is worked out from the UI follows (Engine::ui_generation): it reads
// as its value, and setting a new value counts as a change of the UI. Assign whole values: a part written
// on its own (x alone) goes unseen.
template <class V>
class UiField : public V {
 public:
  UiField(Component* owner, V v) : V(v), owner_(owner) {}
  UiField(const UiField&) = delete;
  UiField& operator=(const V& v) {
    if (!(v == static_cast<const V&>(*this))) {
      V::operator=(v);
      if (owner_->attached()) owner_->engine().ui_changed();
    }
    return *this;
  }
  UiField& operator=(const UiField& f) {
    if (this != &f) *this = static_cast<const V&>(f);
    return *this;
  }

 private:
  Component* owner_;
};

// The same for a switch.
class UiFlag {
 public:
  UiFlag(Component* owner, bool on) : on_(on), owner_(owner) {}
  UiFlag(const UiFlag&) = delete;
  UiFlag& operator=(bool on) {
    if (on != on_) {
      on_ = on;
      if (owner_->attached()) owner_->engine().ui_changed();
    }
    return *this;
  }
  UiFlag& operator=(const UiFlag& f) {
    if (this != &f) *this = f.on_;
    return *this;
  }
  operator bool() const { return on_; }  // NOLINT: reads as the switch it is

 private:
  bool on_;
  Component* owner_;
};

class RectTransform : public Component {
 public:
  UiField<Vec2> anchor_min{this, {0.5f, 0.5f}};
  UiField<Vec2> anchor_max{this, {0.5f, 0.5f}};
  UiField<Vec2> pivot{this, {0.5f, 0.5f}};
  UiField<Vec2> anchored_position{this, {0, 0}};
  UiField<Vec2> size_delta{this, {100, 100}};
  bool lays_out() const override { return true; }
  void stretch() {
    anchor_min = {0, 0};
    anchor_max = {1, 1};
    size_delta = {0, 0};
    anchored_position = {0, 0};
  }
};

class Canvas : public Component {
 public:
  int sort_order = 0;
  bool lays_out() const override { return true; }
};

class CanvasScaler : public Component {
 public:
  Vec2 reference_resolution{1080, 1920};
  float match_width_or_height = 0;  // 0 matches width, 1 matches height
  float scale_factor(int screen_w, int screen_h) const;
};

class Text : public Component {
 public:
  enum class Align { Left, Center, Right };
  std::string text;
  float font_size = 48;  // canvas units, or world units * 100 for world text
  Color color = colors::white;
  Align align = Align::Center;
  // Fit: wraps onto lines and shrinks (down to half) to fit its box. Ellipsis: one line at its size, cut
  // with "…" where it would leave the box.
  enum class Overflow { Fit, Ellipsis };
  Overflow overflow = Overflow::Fit;
  bool bold = false;
  // A rim of this colour round every glyph, outline_width canvas units wide (none while transparent): keeps a
  // title legible on any background.
  Color outline{0, 0, 0, 0};
  float outline_width = 0;
  void set_int(long long v) { text = std::to_string(v); }
};

class Image : public Component {
 public:
  enum class Fill { None, Horizontal, Vertical, Radial };
  std::string sprite;
  Color color = colors::white;
  Fill fill = Fill::None;
  float fill_amount = 1;
  UiFlag raycast_target{this, false};
  std::string shader;                   // empty: plain; "iris": the transition mask
  std::map<std::string, float> floats;  // material float properties
  float get_float(const std::string& k) const {
    auto it = floats.find(k);
    return it == floats.end() ? 0.0f : it->second;
  }
};

class RawImage : public Component {
 public:
  std::string texture;
  Color color = colors::white;
};

class Button : public Component {
 public:
  UiFlag interactable{this, true};
  std::vector<std::function<void()>> on_click;
  void click() {
    auto handlers = on_click;  // a handler may add listeners
    for (auto& h : handlers) h();
  }
};

// A window onto a taller column: its content child slides up and down inside the view's own rectangle,
// and what lies outside that rectangle is neither drawn nor pressed.
class ScrollView : public Component {
 public:
  Object* content = nullptr;  // anchored at the view's top; its height is content_height
  float content_height = 0;   // canvas units
  float offset() const { return offset_; }
  // How far the content can move: 0 when it fits.
  float max_offset() const;
  // Moves the content by dy canvas units (positive: further down the column), held to the ends; false
  // when it did not move.
  bool scroll_by(float dy);
  // Brings the offset back within the ends, after the content changed size.
  void clamp() { scroll_by(0); }

 private:
  float offset_ = 0;
};

// Layout: the rectangle of a UI object in canvas units of its canvas, and in screen pixels (y up).
struct UiLayout {
  const Canvas* canvas = nullptr;
  float scale = 1;   // pixels per canvas unit
  Rect rect;         // canvas units
  Rect screen_rect;  // pixels, y up from the bottom of the screen
};
bool ui_layout(const Object& o, UiLayout& out);
// What a press at a screen pixel (y down) meets first in the UI: found when anything there takes or swallows
// presses; button is the enabled button on top, or null when something else covers the point.
struct UiHit {
  bool found = false;
  Button* button = nullptr;
};
UiHit ui_hit(Engine& e, float px, float py);
// Whether a UI object lies where it can be seen and pressed: inside the rectangle of every scroll view
// that holds it.
bool ui_unclipped(const Object& o, Vec2 screen_point_y_up);
// The innermost active scroll view under a screen pixel (y down), or null.
ScrollView* scroll_view_at(Engine& e, float px, float py);

// What presses may land on in the UI, in draw order: every active object with a button or with an enabled
// raycast image, and where it is. Made again only when the UI has changed (Engine::ui_generation) or the
// screen has another size, so that a press, and a frame, need not walk the scene.
class UiIndex {
 public:
  struct Target {
    Object* object;
    Button* button;  // null for a raycast image
    int order;       // its canvas's sort order
    Rect screen_rect;
  };
  const std::vector<Target>& targets(Engine& e);

 private:
  void add(Object& o);
  std::vector<Target> targets_;
  std::uint64_t generation_ = 0;
  int width_ = -1, height_ = -1;
};
// Installs the UI hooks of the engine (world positions of UI objects, presses on buttons).
void install_ui(Engine& e);

}  // namespace eng
