// The app's entry points for front ends.
#include "ui/game_app.h"

#include <algorithm>

#include "core/path_finder.h"
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "state/audio_ctr.h"
#include "state/config.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/languages.h"
#include "state/lctr.h"
#include "services/screenshot.h"
#include "ui/buttons.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"
#include "ui/scenes.h"
#include "ui/stand_ins.h"
#include "ui/statics.h"

namespace pairfall {

// Turns a front end's calls into actions on one engine and on the game's static state, and answers
// its questions from that same state. Construction fills gaps in the platform, builds the engine
// and registers two scenes; launch loads the first, and frame then has to be called repeatedly to
// advance the engine and the key input. Presses by pixel, cell or button name all end in the
// engine's own press handling. Queries that need a board or a button give an empty or false answer
// while it does not exist.
void reset_game_statics() { statics::reset(/*store=*/true); }

GameApp::GameApp(eng::Platform& platform, int screen_width, int screen_height) : platform_(platform) {
  // A front end without an ad network or a social login plays with the game's own.
  if (!platform.videos && platform.device) {
    sponsor_ = std::make_unique<SponsorBreak>(*platform.device);
    platform.videos = sponsor_.get();
  }
  if (!platform.social) {
    sign_in_ = std::make_unique<SignInDialog>();
    platform.social = sign_in_.get();
  }
  engine_ = std::make_unique<eng::Engine>(platform);
  engine_->screen_width = screen_width;
  engine_->screen_height = screen_height;
  eng::install_ui(*engine_);
  reset_game_statics();
  spoken_ = std::make_unique<Commentary>();
  input_ = std::make_unique<KeyInput>(*this, *spoken_);
  engine_->register_scene("Loading", build_loading_scene);
  // Runs whenever the Game scene is built. The scene comes first because the key input and the
  // commentary attach to what it creates, and GCtr::ins is tested after that.
  engine_->register_scene("Game", [this](eng::Engine& e) {
    build_game_scene(e);
    input_->attach(e);
    if (GCtr::ins) spoken_->attach(*GCtr::ins);
  });
}

// The engine goes first, while the sponsor break, the dialog and the input it may still reach are
// alive. A platform pointer is cleared only if it is still this app's own, so a service the front
// end supplied stays in place.
GameApp::~GameApp() {
  engine_.reset();
  if (platform_.videos == sponsor_.get()) platform_.videos = nullptr;
  if (platform_.social == sign_in_.get()) platform_.social = nullptr;
  // The scene's objects are gone; nothing may keep pointing at them.
  statics::reset(/*store=*/false);
}

void GameApp::launch() { engine_->load_scene_now("Loading"); }

bool GameApp::game_started() const {
  return engine_->scene_name() == "Game" && GCtr::ins && GCtr::ins->is_active_and_enabled() && OB::ins;
}

void GameApp::frame(double real_seconds) {
  engine_->frame(real_seconds);
  input_->after_frame();
}

void GameApp::press(float px, float py) {
  input_->pointer_pressed();
  engine_->pointer_x = px;
  engine_->pointer_y = py;
  engine_->press_screen(px, py);
}

// Takes dy in screen pixels and divides by the layout scale to get the view's own units: 30 pixels
// at scale 1.5 scroll by 20. A missing or non-positive scale counts as 1, which avoids a division
// by zero.
bool GameApp::scroll(float px, float py, float dy) {
  eng::ScrollView* view = eng::scroll_view_at(*engine_, px, py);
  if (!view) return false;
  eng::UiLayout l;
  const float scale = eng::ui_layout(view->object(), l) && l.scale > 0 ? l.scale : 1;
  return view->scroll_by(dy / scale);
}

// There is no dialog when the platform brought its own social login; this and the field calls
// below then report false or an empty list.
bool GameApp::text_input(const std::string& utf8) { return sign_in_ && sign_in_->text_input(utf8); }

std::vector<GameApp::TextField> GameApp::text_fields() const {
  std::vector<TextField> out;
  if (!sign_in_) return out;
  for (const SignInDialog::Field& f : sign_in_->fields())
    out.push_back({f.x, f.y, f.w, f.h, f.value, f.focused, f.kind == SignInDialog::Kind::email,
                   f.kind == SignInDialog::Kind::password});
  return out;
}

bool GameApp::set_text_field(int index, const std::string& utf8) {
  return sign_in_ && sign_in_->set_field(index, utf8);
}

bool GameApp::focus_text_field(int index) { return sign_in_ && sign_in_->focus(index); }

bool GameApp::key(const std::string& name) {
  // The sign-in dialog first: while it is open it keeps every key.
  if (sign_in_ && sign_in_->key(name)) return true;
  return input_->key(name);
}

void GameApp::gamepad(const PadState& pad) { input_->pad(pad, engine_->clock().real_time); }

std::optional<Cell> GameApp::key_cursor() const { return input_->cursor(); }

std::optional<std::string> GameApp::key_focus() const { return input_->focus(); }

// On the game screen keys count only while the board accepts taps; on another screen, only if it
// has something to focus.
bool GameApp::takes_keys() const {
  const std::string top = top_screen(*this);
  if (top.empty()) return false;
  return top == "Game" ? accepts_taps() : !input_->focus_order(top).empty();
}

std::vector<SpokenCue> GameApp::take_spoken() { return spoken_->take_for_front_end(); }

std::string GameApp::language_tag() const { return lang::of(DT::LANGUAGE).tag; }

// The dim is the strongest alpha among the active popups, not their sum: 0.4 and 0.6 give 0.6.
// Before the game has started only the theme is filled in.
GameApp::Backdrop GameApp::backdrop() const {
  Backdrop b;
  b.theme = std::clamp<int>(DT::ID_THEME, 0, 4);
  if (!game_started()) return b;
  for (auto& [name, o] : PCtr::slots())
    if (o && o->active_in_hierarchy())
      if (const auto* img = o->get<eng::Image>()) b.dim = std::max(b.dim, std::clamp(img->color.a, 0.0f, 1.0f));
  return b;
}

// The mode matters to "confirm" alone. Rows without an open name are skipped, which also keeps a
// null pointer out of the string comparison.
bool GameApp::open_popup(const std::string& which, int mode) {
  if (!game_started()) return false;
  if (which == "confirm") {
    PCtr::_PConfirm(true, mode);
    return true;
  }
  for (const PopupKind& k : popup_table())
    if (k.open && which == k.open) {
      show_popup(k, true);
      return true;
    }
  return false;
}

std::string GameApp::screenshot() {
  ScreenshotHandler* h = nullptr;
  if (eng::Object* o = engine_->find("ScreenshotHandler")) h = o->get<ScreenshotHandler>();
  return h ? h->capture() : std::string();
}

void GameApp::set_paused(bool paused) { engine_->set_app_paused(paused); }

void GameApp::set_screen(int width, int height) {
  engine_->screen_width = width;
  engine_->screen_height = height;
}

std::int32_t GameApp::level_index() const { return DT::LEVEL; }

// Sets and saves the index but deals no board; start_level does that. An index of -5 becomes 0.
void GameApp::goto_level(std::int32_t index) {
  // Held as a save's level index is on load: every "level + 1" of the game stays in range.
  DT::LEVEL = std::clamp(index, 0, kMaxLevelIndex);
  DT::SAVEALL = true;
  saveSystem::SaveData();
}

namespace {
// A board has been dealt: its tiles exist, whether or not the board is on screen.
bool board_dealt() { return GCtr::ins && !GCtr::totalBlock.empty(); }

// Tiles are stored column by column: with _H at 8, column 2, row 3 is index 19. Callers must first
// check that a board is dealt and the cell is in range, since a negative value would wrap to a
// huge index.
eng::Object* tile_of(int column, int row) {
  return GCtr::totalBlock[static_cast<std::size_t>(column) * static_cast<std::size_t>(GCtr::ins->_H) +
                          static_cast<std::size_t>(row)];
}
}  // namespace

BoardSize GameApp::board_size() const {
  if (!board_dealt()) return {};
  return {GCtr::ins->_W, GCtr::ins->_H};
}

// Pressed means the press was sent to the tile's position, not that the tile reacted; accepts_taps
// tells whether the board is taking input.
TapResult GameApp::tap_cell(int column, int row) {
  if (!board_dealt()) return TapResult::NoBoard;
  const BoardSize b = board_size();
  if (column < 0 || row < 0 || column >= b.w || row >= b.h) return TapResult::OutsideBoard;
  input_->pointer_pressed();
  engine_->press_world(tile_of(column, row)->position().xy());
  return TapResult::Pressed;
}

bool GameApp::board_on_screen() const {
  GCtr* g = engine_->scene_name() == "Game" ? GCtr::ins : nullptr;
  return g && g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty();
}

// The board check comes first because it also proves GCtr::ins non-null for the mask read below.
bool GameApp::accepts_taps() const {
  if (!board_on_screen() || GCtr::lockClickBlock) return false;
  const eng::Object* mask = GCtr::ins->MaskTransition;
  return !(mask && mask->active_in_hierarchy()) && PCtr::shown_popups().empty();
}

std::optional<eng::Vec2> GameApp::cell_pixel(int column, int row) const {
  if (!board_on_screen()) return std::nullopt;
  const BoardSize b = board_size();
  if (column < 0 || row < 0 || column >= b.w || row >= b.h) return std::nullopt;
  return eng::world_to_screen(*engine_, tile_of(column, row)->position());
}

// Reads the model, so it answers even while the board is hidden; a negative index means no pair
// was found.
std::optional<CellPair> GameApp::hint_pair() const {
  if (!board_dealt()) return std::nullopt;
  const board::Pair p = board::first_pair(GCtr::model);
  if (p.a < 0 || p.b < 0) return std::nullopt;
  return CellPair{GCtr::model.cell(p.a), GCtr::model.cell(p.b)};
}

namespace {
// The layout and the press coordinates count y from opposite edges, hence the flip: on a screen
// 1920 high, a centre at y 500 becomes 1420.
std::optional<eng::Vec2> button_centre(const NamedButton& b) {
  if (!b.object || !b.object->active_in_hierarchy()) return std::nullopt;
  eng::UiLayout l;
  if (!eng::ui_layout(*b.object, l)) return std::nullopt;
  const eng::Vec2 c = l.screen_rect.centre();
  return eng::Vec2{c.x, static_cast<float>(b.object->engine().screen_height) - c.y};
}
}  // namespace

PressResult GameApp::press_button(const std::string& name) {
  NamedButton b;
  if (!find_button(name, b)) return PressResult::Unknown;
  const auto at = button_centre(b);
  if (!at) return PressResult::NotOnScreen;
  press(at->x, at->y);
  return PressResult::Pressed;
}

std::optional<eng::Vec2> GameApp::button_pixel(const std::string& name) const {
  NamedButton b;
  return find_button(name, b) ? button_centre(b) : std::nullopt;
}

// Runs the hit test at the button's centre, so a button covered by another one answers false
// although it is visible.
bool GameApp::button_takes_press(const std::string& name) const {
  NamedButton b;
  if (!find_button(name, b)) return false;
  const auto at = button_centre(b);
  if (!at) return false;
  const eng::UiHit hit = eng::ui_hit(*engine_, at->x, at->y);
  return hit.button && &hit.button->object() == b.object && hit.button->interactable;
}

// A home screen that is absent or inactive does not hold this back; an active one must have
// finished opening.
bool GameApp::settled() const {
  // The controller has started: the tables are read.
  if (!game_started() || GCtr::_strLevel.empty()) return false;
  PHome* home = PHome::ins;
  return !home || !home->object().active_in_hierarchy() || home->opened();
}

bool GameApp::start_level() {
  if (!game_started()) return false;
  GCtr* g = GCtr::ins;
  // Remembered before anything is switched, so that a failed start can go back to the screen the
  // player was on.
  const bool from_home = PHome::ins && PHome::ins->object().active_in_hierarchy();
  // With true, home goes off and the board on. With false, home returns if the start came from
  // there; otherwise the board stays on.
  auto screens = [&](bool board) {
    if (PHome::ins) PHome::ins->object().set_active(!board && from_home);
    for (eng::Object* o : {g->boxBlock, g->uiScreen})
      if (o) o->set_active(board || !from_home);
  };
  screens(true);
  if (g->screenWait) g->screenWait->set_active(true);
  // On failure the wait screen is hidden, the earlier screens return and nothing is saved.
  if (!GCtr::ResetGame()) {
    if (g->screenWait) g->screenWait->set_active(false);
    screens(false);
    return false;
  }
  DT::SAVEALL = false;
  saveSystem::SaveData();
  return true;
}

}  // namespace pairfall
