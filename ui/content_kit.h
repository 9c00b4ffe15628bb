// Small builders of the scene's UI content: anchored nodes, texts, images, buttons, and the colours the
// screens share. Used by the scene builders only.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "ui/words.h"

namespace pairfall::kit {

using eng::Color;
using eng::Object;
using eng::Vec2;

inline Object& ui_node(Object& parent, const std::string& name, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
  Object& o = parent.add_child(name);
  auto& t = o.add<eng::RectTransform>();
  t.anchor_min = t.anchor_max = anchor;
  t.pivot = pivot;
  t.anchored_position = pos;
  t.size_delta = size;
  return o;
}

// A node centred on a point of its parent's top edge: the layouts below are written from the top down.
inline Object& top_node(Object& parent, const std::string& name, Vec2 pos, Vec2 size) {
  return ui_node(parent, name, {0.5f, 1}, {0.5f, 0.5f}, pos, size);
}

inline eng::Text& text(Object& o, const std::string& s, float size, Color c = eng::colors::white, bool bold = true) {
  auto& t = o.add<eng::Text>();
  t.text = s;
  t.font_size = size;
  t.color = c;
  t.bold = bold;
  localize(t);
  return t;
}

// A title drawn straight on a theme's background gets a dark rim, so that it reads on the palest of them.
inline eng::Text& outlined(eng::Text& t, float width) {
  t.outline = {0.14f, 0.15f, 0.31f, 0.92f};
  t.outline_width = width;
  return t;
}

inline eng::Image& image(Object& o, const std::string& sprite, Color c = eng::colors::white) {
  auto& i = o.add<eng::Image>();
  i.sprite = sprite;
  i.color = c;
  return i;
}

inline constexpr Color kGreen{0.3f, 0.75f, 0.35f, 1}, kBlue{0.25f, 0.55f, 0.95f, 1}, kGrey{0.5f, 0.5f, 0.58f, 1},
    kOrange{0.98f, 0.6f, 0.2f, 1}, kGold{1, 0.86f, 0.3f, 1}, kCream{1, 0.9f, 0.6f, 1}, kInk{0.16f, 0.18f, 0.32f, 1};

// A pill button with a centred label (its first child).
inline eng::Button& pill_button(Object& parent, const std::string& name, const std::string& label, Vec2 pos, Vec2 size,
                                Color color, std::function<void()> fn) {
  Object& b = top_node(parent, name, pos, size);
  image(b, "ui/pill", color);
  auto& button = b.add<eng::Button>();
  if (fn) button.on_click.push_back(std::move(fn));
  Object& l = ui_node(b, "label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 4}, size);
  text(l, label, size.y * 0.42f);
  return button;
}

}  // namespace pairfall::kit
