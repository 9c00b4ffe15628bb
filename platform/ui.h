// UI of the engine stand-in: canvases with a scaler, anchored rectangles, text, images and buttons.
// Canvas units have y up with the origin at the bottom-left, as the engine's UI does.
#pragma once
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

class RectTransform : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{0, 0};
  Vec2 size_delta{100, 100};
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
  bool raycast_target = false;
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
  bool interactable = true;
  std::vector<std::function<void()>> on_click;
  void click() {
    auto handlers = on_click;  // a handler may add listeners
    for (auto& h : handlers) h();
  }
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
// Installs the UI hooks of the engine (world positions of UI objects, presses on buttons).
void install_ui(Engine& e);

}  // namespace eng
