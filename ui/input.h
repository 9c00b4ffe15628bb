// Keyboard and gamepad play: the one input layer behind GameApp::key for every front end. On the board a
// cursor moves cell by cell and Enter (Space, gamepad A) picks the tile under it through the tile's own
// press; on the home screen and the popups a focus ring walks the named buttons that take presses and
// Enter presses the focused one through its click. Escape (gamepad B, Start) opens the settings popup in
// play and closes the popup on top with its own way out; H, M and S use the three items. The first key
// after a mouse or touch press only shows where the cursor or the ring is; a press hides them again.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace pairfall {

class GameApp;
class Commentary;

// What a gamepad's buttons do this frame, as a front end reads them from its own API (standard layout; the
// left stick may count as the d-pad).
struct PadState {
  bool a = false, b = false, x = false, y = false;
  bool lb = false, rb = false, back = false, start = false;
  bool up = false, down = false, left = false, right = false;
};

// The screen that takes keys now: "Sponsor" (the game's own sponsor break), "SignIn" (its sign-in dialog,
// which takes the keys itself), a popup by its slot's name
// ("Settings", "Completed", ...), "Home", "Game" (the board), or "" while nothing may be pressed (the iris,
// the wait screen, loading).
std::string top_screen(const GameApp& app);

// A UI object's rectangle as drawn, in screen pixels with y up: its layout with the scale of every object
// above it applied about their pivots (a popup's card as it grows in).
std::optional<eng::Rect> drawn_rect(const eng::Object& o);

class KeyInput {
 public:
  // A held d-pad repeats after kRepeatDelay, every kRepeatEvery seconds.
  static constexpr double kRepeatDelay = 0.4, kRepeatEvery = 0.12;

  KeyInput(GameApp& app, Commentary& spoken) : app_(app), spoken_(spoken) {}
  // A key by name (see README: left, right, up, down, w, a, d, enter, space, escape, tab, shift+tab, h, m,
  // s); false for a name the game does not use, or before the game scene is up.
  bool key(const std::string& name);
  // Called once a frame with the pad's buttons: each new press is a key, a held direction repeats.
  void pad(const PadState& now, double real_time);
  // A mouse or touch press: the cursor and the ring hide until the next key.
  void pointer_pressed() { shown_ = false; }
  // Where the keys act, while it is shown: the board cursor's cell, or the focused button's name.
  std::optional<board::Cell> cursor() const;
  std::optional<std::string> focus() const;
  // The buttons Tab walks through on a screen, in reading order (for "Game", after the board itself).
  std::vector<std::string> focus_order(const std::string& screen) const;
  // Builds the cursor and the ring in a new game scene.
  void attach(eng::Engine& e);
  // After each frame: follows the screen on top, keeps the focus on a button that takes presses, lets the
  // commentary watch, and places the cursor and the ring.
  void after_frame();

 private:
  void screen_changed(const std::string& from, const std::string& to);
  void move(int dx, int dy);
  void step_focus(int by);
  void activate();
  void escape();
  void use_item(const std::string& button);
  bool click(const std::string& button);
  void tell_focus();
  void tell_cursor();
  void reset_cursor();
  void place_rings();
  std::string default_focus(const std::string& screen, const std::vector<std::string>& order) const;
  // The focus order of the screen on top, worked out again only when the UI has changed since (the engine's
  // count of its changes, the screen's size) or another screen is on top: every frame asks for it.
  const std::vector<std::string>& current_order();

  GameApp& app_;
  Commentary& spoken_;
  bool shown_ = false;
  std::string top_;
  std::string focus_;  // a button's name; empty on the board
  board::Cell cursor_{0, 0};
  bool cursor_set_ = false;
  PadState held_;
  double repeat_at_ = 0;
  eng::Object* cursor_ring_ = nullptr;  // in the world, over the board
  eng::Object* focus_ring_ = nullptr;   // on a canvas above the popups
  std::vector<std::string> order_;      // current_order()'s, for order_screen_ at these:
  std::string order_screen_;
  std::uint64_t order_generation_ = 0;
  int order_width_ = 0, order_height_ = 0;
  bool order_known_ = false;
};

}  // namespace pairfall
