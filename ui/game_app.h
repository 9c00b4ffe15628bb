// The app as a front end sees it: start it, feed it frames, presses and pause changes, read its state.
// Front ends (desktop window, web page, headless driver) only talk to the game through this class.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "platform/engine.h"
#include "platform/platform.h"
#include "ui/input.h"
#include "ui/spoken.h"

namespace pairfall {

class SponsorBreak;
class SignInDialog;

// A board cell by column and row (row 0 on top); the cell index is column x height + row.
using Cell = board::Cell;

struct CellPair {
  Cell a, b;
};

struct BoardSize {
  int w = 0, h = 0;
};

enum class TapResult { Pressed, NoBoard, OutsideBoard };
enum class PressResult { Pressed, Unknown, NotOnScreen };

// One cell of the board on screen.
struct CellView {
  std::int32_t type = 0;
  bool shown = false;
  std::int32_t bomb = 0;
  int state = 0;  // the last display state: 0 normal, 1 picked, 2 removed, 3 dropped, 4 hint
  eng::Vec2 px;   // the tile's centre in screen pixels (y down)
};

// What front ends and tools read of the app, as values; state_json() prints these and more.
struct GameState {
  std::string scene;
  std::uint64_t frame = 0;
  double real_time = 0;
  float time_scale = 1;
  // The game scene runs with its controller; everything below is empty or false otherwise.
  bool in_game = false;
  bool locked = false;        // GCtr::lockClickBlock: the board ignores taps
  bool popup_paused = false;  // PCtr::gamePause
  // The board on screen: 0 x 0 and no cells while it is not.
  BoardSize board;
  std::vector<CellView> cells;  // in cell index order
  // Tiles by their place in the board's tile list; empty for none, or for a tile not on this board.
  std::optional<Cell> picked_a, picked_b;  // GCtr::blockA, blockB
  std::optional<Cell> found_a, found_b;    // GCtr::obAtemp, obBtemp: the pair the game's own search found last
  bool mask_active = false;                // the iris is up
  float mask_radius = 1;                   // 1 fully open, 0 closed
  std::vector<std::string> popups;         // names of the popups on screen
  bool accepts_taps = false;               // as GameApp::accepts_taps()
};

class GameApp {
 public:
  GameApp(eng::Platform& platform, int screen_width, int screen_height);
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Opens the loading scene, as a device starting the app does.
  void launch();
  // One frame of real_seconds (clamped by the engine).
  void frame(double real_seconds);
  // A press at a screen pixel (y down).
  void press(float px, float py);
  // A wheel turn or a drag over a scrolling list at a screen pixel (y down): dy pixels, positive to see
  // further down the list (a finger dragging upward). False when no list is there or it cannot move.
  bool scroll(float px, float py, float dy);
  // Typed text (UTF-8) and named keys from a keyboard; false when nothing on screen takes them. Keys go to
  // the game's sign-in dialog while it is open, else to keyboard play (ui/input.h): "left", "right", "up",
  // "down" (and "w", "a", "d"), "enter" or "space", "escape", "tab", "shift+tab", "h", "m", "s".
  bool text_input(const std::string& utf8);
  bool key(const std::string& name);
  // The text fields on screen, for a front end that lays its own editors over them (the web page's inputs,
  // which bring up a phone's keyboard and its input methods): the game's sign-in dialog's two, while it is
  // open; empty otherwise. Boxes in screen pixels (y down, top-left corner). A password's value is the
  // text typed (the page's input masks it; the canvas draws dots).
  struct TextField {
    float x = 0, y = 0, w = 0, h = 0;
    std::string value;
    bool focused = false;
    bool email = false;     // an e-mail address
    bool password = false;  // a password; neither: a display name
  };
  std::vector<TextField> text_fields() const;
  // Replaces a field's whole text (UTF-8), as such an editor holds it; the field keeps its own limits.
  bool set_text_field(int index, const std::string& utf8);
  bool focus_text_field(int index);
  // The gamepad's buttons, once a frame: each new press is a key, a held direction repeats.
  void gamepad(const PadState& pad);
  // Where the keys act, while the cursor or the focus ring is shown (a mouse or touch press hides them).
  std::optional<Cell> key_cursor() const;
  std::optional<std::string> key_focus() const;
  // Whether a key would act now: the screen on top takes input (the board takes taps, or a button of the
  // popup or the home screen takes presses). Scripted drivers wait for this before each key.
  bool takes_keys() const;
  // The spoken cues since the last call, for the front end's speech (a screen reader's live region).
  std::vector<SpokenCue> take_spoken();
  // The language the game shows and speaks, as a language tag for the page ("en", "fr").
  std::string language_tag() const;
  // What a page lays round the game's column: the theme on screen (0 to 4) and how far the popups on top dim
  // the screen (their backdrop's opacity, 0 to 1), so that the page's margins look and dim as the game does.
  struct Backdrop {
    int theme = 0;
    float dim = 0;
  };
  Backdrop backdrop() const;
  // Opens a popup that nothing in the game opens: "confirm" (with its mode), "rating" or "stage". False
  // for another name or while the game scene is not up.
  bool open_popup(const std::string& which, int mode = 0);
  // Starts a capture of the next drawn frame into the data folder; the file name it will have.
  std::string screenshot();
  // The game's own stand-ins, when the front end brought no such service (else null).
  SponsorBreak* sponsor_break() { return sponsor_.get(); }
  SignInDialog* sign_in() { return sign_in_.get(); }
  // The app went to the background (true) or came back (false).
  void set_paused(bool paused);
  void set_screen(int width, int height);
  // What the home screen's play button does at level indices 0 to 3, at any index: the home screen leaves,
  // the level is built (fresh or resumed as the store says) and its board marked as the one to resume.
  // False, with the home screen back, when the level cannot be started.
  bool start_level();

  // The current level's index (0-based), the one start_level() plays.
  std::int32_t level_index() const;
  // Sets the level index, marks the next load as a fresh deal, and saves.
  void goto_level(std::int32_t index);
  // Set the player's gold, or the count of an item (0 hint, 1 magic, 2 shuffle), and save; a game on
  // screen shows them at once (ui/store_edit.cpp).
  void set_gold(std::int64_t gold);
  void set_item(int item, std::int32_t count);
  // The items' names ("hint", "magic", "shuffle"), in the order set_item numbers them.
  static std::vector<std::string> item_names();
  // A press on the tile collider of a cell, as a finger on that tile would make (whether it takes the
  // press is the game's affair). NoBoard until a board is dealt; OutsideBoard for a cell past its edges.
  TapResult tap_cell(int column, int row);
  // A press on a named button (see ui/buttons.h) where it is on the screen, as a finger there would make:
  // whatever covers it takes the press instead. NotOnScreen while the button is hidden or not built.
  PressResult press_button(const std::string& name);
  // Whether a press on the named button now reaches it and it is interactable.
  bool button_takes_press(const std::string& name) const;
  // The centre of a named button on the screen (pixels, y down); empty while it is not on the screen.
  std::optional<eng::Vec2> button_pixel(const std::string& name) const;

  eng::Engine& engine() { return *engine_; }
  bool game_started() const;
  // The game scene is up and waits for the player: the home screen's opening sequence has ended (or the home
  // screen is not up). Drivers step frames until this holds before they press anything.
  bool settled() const;
  // The dealt board's size, on screen or not; 0 x 0 before a deal.
  BoardSize board_size() const;
  // Whether a tap on the board is taken now: the game scene with its board on screen, the board not
  // locked, no popup up and the iris gone.
  bool accepts_taps() const;
  // Where a cell's tile is on the screen (pixels, y down); empty when no board is on screen or the cell is
  // outside it.
  std::optional<eng::Vec2> cell_pixel(int column, int row) const;
  // The first pair the hint search finds on the board in play; empty when none joins or no board is dealt.
  std::optional<CellPair> hint_pair() const;
  GameState state() const;
  // The observable state as one line of JSON.
  std::string state_json(const std::vector<std::string>* sounds = nullptr);

 private:
  // The board's tiles are up in the game scene: what the state JSON lists as the board.
  bool board_on_screen() const;

  eng::Platform& platform_;
  // Before the engine: it goes first and must not outlive the services it was given.
  std::unique_ptr<SponsorBreak> sponsor_;
  std::unique_ptr<SignInDialog> sign_in_;
  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<Commentary> spoken_;
  std::unique_ptr<KeyInput> input_;
  std::size_t events_seen_ = 0;  // analytics events already reported by state_json
};

// Resets every static of the game's classes; each app starts from here.
void reset_game_statics();

}  // namespace pairfall
