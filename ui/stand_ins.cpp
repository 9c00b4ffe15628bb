// The sponsor break and the sign-in dialog: their cards, timers and answers.
#include "ui/stand_ins.h"

#include <algorithm>
#include <cmath>

#include "platform/utf8.h"
#include "state/lctr.h"
#include "ui/content_kit.h"
#include "ui/words.h"

namespace pairfall {

using namespace kit;

namespace {

constexpr int kOverEverything = 50;  // canvas order: above the game's popups, notices and the iris

// The object outlives scene changes, so it stays until its owner destroys it. The shade fills the
// screen and catches taps, which keeps them from the game beneath.
Object& overlay(eng::Engine& e, const std::string& name) {
  Object& o = e.create(name);
  e.dont_destroy_on_load(o);
  o.add<eng::Canvas>().sort_order = kOverEverything;
  o.add<eng::CanvasScaler>().match_width_or_height = static_cast<float>(LCtr::CM);
  Object& shade = ui_node(o, "shade", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  shade.get<eng::RectTransform>()->stretch();
  image(shade, "ui/white", {0.02f, 0.03f, 0.08f, 0.94f}).raycast_target = true;
  return o;
}

std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The dot takes several bytes in UTF-8, so the string is built by appending and cannot be made
// from a repeated char.
std::string repeat_dot(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "\u2022";
  return out;
}

}  // namespace

// ---- sponsor break ----

void SponsorBreak::load() {
  // A negative load_done_at_ means that no load is under way. A call while one is running or
  // already finished changes nothing; pump turns the elapsed time into loaded_.
  if (loaded_ || load_done_at_ >= 0) return;
  load_done_at_ = eng::Engine::current().clock().real_time + kLoadSeconds;
}

// Rounded up, so 4.2 seconds left shows 5, and 0 is reached only when the whole countdown is over.
// pump relies on this to give the reward at 0. Without a card the answer is 0 as well, so test the
// card first.
int SponsorBreak::seconds_left() const {
  if (!card_) return 0;
  const double left = kCountdown - (card_->engine().clock().real_time - shown_at_);
  return std::max(0, static_cast<int>(std::ceil(left)));
}

void SponsorBreak::build(eng::Engine& e) {
  Object& o = overlay(e, "SponsorBreak");
  Object& card = ui_node(o, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {940, 1500});
  image(card, "ui/panel_bottom");
  text(top_node(card, "brand", {0, -110}, {860, 80}), "A WORD FROM", 48, kCream);
  text(top_node(card, "title", {0, -220}, {860, 150}), "Pairfall", 140, {1, 0.93f, 0.6f, 1});
  // The game's own pictures: a small board of pairs.
  const char* pictures[6] = {"tiles/animal_00", "tiles/animal_03", "tiles/food_01",
                             "tiles/animal_03", "tiles/food_01",   "tiles/animal_00"};
  // Three columns and two rows: i = 4 is column 1, row 1 and lands at (0, -720).
  for (int i = 0; i < 6; ++i) {
    const int column = i % 3, row = i / 3;
    Object& t = top_node(card, "pic" + std::to_string(i),
                         {-250.0f + 250.0f * static_cast<float>(column), -470.0f - 250.0f * static_cast<float>(row)},
                         {210, 210});
    image(t, "ui/tile_face");
    image(ui_node(t, "p", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 6}, {170, 170}), pictures[i]);
  }
  text(top_node(card, "pitch", {0, -860}, {860, 70}), "Find the pairs. Beat the clock.", 48, eng::colors::white);
  text(top_node(card, "pitch2", {0, -930}, {860, 60}), "Your reward is on its way.", 40, kCream);
  // The text here lasts only until pump writes the real count.
  count_ = &text(top_node(card, "count", {0, -1080}, {300, 150}), "05", 120, kGold);
  // The button works from the start. Pressed before the countdown ends, it closes the card without
  // the rewarded event.
  auto& bt = pill_button(card, "btClose", "CLOSE", {0, -1330}, {520, 150}, kGrey, [this] { close(); });
  close_label_ = bt.object().find_child("label")->get<eng::Text>();
  // A set card_ is what marks the break as open, for pump, show and close alike.
  card_ = &o;
}

// Does nothing without a finished load or while a card is open. Showing uses the load up, so
// load() must be called again before the next break.
void SponsorBreak::show() {
  if (!loaded_ || card_) return;
  eng::Engine& e = eng::Engine::current();
  loaded_ = false;
  rewarded_ = false;
  shown_at_ = e.clock().real_time;
  build(e);
}

void SponsorBreak::close() {
  if (!card_) return;
  card_->engine().destroy(*card_);
  card_ = nullptr;
  // Both labels went with the card, and pump tests count_ and close_label_ before writing to them.
  count_ = close_label_ = nullptr;
  // The event waits for pump and does not run inside the button's own click. A reward was queued
  // earlier than this, so the listener hears rewarded before closed.
  queued_.emplace_back([this] {
    if (events_.closed) events_.closed();
  });
}

// Drive this every frame: it ends the load, counts down and then hands out the queued events, so a
// reward earned now is delivered in the same call.
void SponsorBreak::pump() {
  eng::Engine& e = eng::Engine::current();
  if (load_done_at_ >= 0 && e.clock().real_time >= load_done_at_) {
    load_done_at_ = -1;
    loaded_ = device_.reachable;  // a load that ends offline fails
  }
  if (card_) {
    const int left = seconds_left();
    if (count_) count_->text = two_digits(left);
    // rewarded_ limits the reward to one for each card, although the count stays at 0 until the
    // player closes it.
    if (left == 0 && !rewarded_) {
      rewarded_ = true;
      if (close_label_) close_label_->text = words("ui_continue", "CONTINUE");
      queued_.emplace_back([this] {
        if (events_.rewarded) events_.rewarded();
      });
    }
  }
  // The queue is taken out before it runs, because a callback may queue something itself and would
  // otherwise change the vector being walked. Such an addition runs at the next pump. The clear()
  // gives the moved-from vector a known state.
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

// ---- sign-in dialog ----

void SignInDialog::init(std::function<void()> on_done, std::function<void(bool)> on_visibility) {
  on_visibility_ = std::move(on_visibility);
  // The dialog counts as initialized only once pump has run this, just before on_done is called;
  // init itself never calls back directly.
  queued_.emplace_back([this, on_done = std::move(on_done)] {
    initialized_ = true;
    if (on_done) on_done();
  });
}

namespace {
// Indexed by the number of the Kind, like the pills and fields arrays, so the order must follow
// that enum.
constexpr const char* kCaptions[3] = {"DISPLAY NAME", "E-MAIL", "PASSWORD"};
// Where a field's caption sits in the card, by its row among the fields shown.
float row_y(std::size_t row) { return -250.0f - 200.0f * static_cast<float>(row); }
}  // namespace

// The list gives the order on screen and for the tab key, and set_field and focus count within it.
// Index 0 is therefore the name when creating an account and the e-mail when signing in.
std::vector<SignInDialog::Kind> SignInDialog::shown() const {
  if (mode_ == Mode::create) return {Kind::name, Kind::email, Kind::password};
  return {Kind::email, Kind::password};
}

std::string& SignInDialog::value(Kind k) { return k == Kind::name ? name_ : k == Kind::email ? mail_ : pass_; }
const std::string& SignInDialog::value(Kind k) const {
  return k == Kind::name ? name_ : k == Kind::email ? mail_ : pass_;
}

// All three rows are built in both modes, at no particular place. refresh then hides the ones not
// needed and positions the others, so switching modes creates nothing.
void SignInDialog::build(eng::Engine& e) {
  Object& o = overlay(e, "SignIn");
  Object& card = ui_node(o, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {940, 1240});
  image(card, "ui/panel_bottom");
  title_ = &text(top_node(card, "title", {0, -100}, {860, 110}), "", 76, kGold);
  for (int i = 0; i < 3; ++i) {
    captions_[i] =
        &text(top_node(card, std::string("caption") + std::to_string(i), {0, 0}, {800, 50}), kCaptions[i], 36, kCream);
    auto& field = pill_button(card, std::string("field") + std::to_string(i), "", {0, 0}, {800, 110},
                              {0.08f, 0.1f, 0.22f, 1}, [this, i] {
                                // The row number is cast straight to a Kind, which ties the build
                                // order to the enum.
                                focus_ = static_cast<Kind>(i);
                                refresh();
                              });
    pills_[i] = &field.object();
    fields_[i] = field.object().find_child("label")->get<eng::Text>();
    fields_[i]->font_size = 46;
  }
  error_ = &text(top_node(card, "error", {0, -860}, {860, 60}), "", 36, {1, 0.55f, 0.5f, 1});
  ok_label_ = pill_button(card, "btSignIn", "", {-200, -980}, {360, 140}, kGreen, [this] { submit(); })
                  .object()
                  .find_child("label")
                  ->get<eng::Text>();
  pill_button(card, "btCancel", "CANCEL", {200, -980}, {360, 140}, kGrey, [this] { cancel(); });
  switch_label_ =
      pill_button(card, "btSwitch", "", {0, -1140}, {760, 100}, {0.16f, 0.2f, 0.36f, 1}, [this] { switch_mode(); })
          .object()
          .find_child("label")
          ->get<eng::Text>();
  switch_label_->font_size = 34;
  // Must be set before refresh, which returns at once while there is no dialog.
  dialog_ = &o;
  refresh();
}

// Writes mode, focus and typed values into the widgets. Whatever changes one of these calls it
// afterwards; with the dialog closed it does nothing, so callers need no test of their own.
void SignInDialog::refresh() {
  if (!dialog_) return;
  const bool create = mode_ == Mode::create;
  title_->text = create ? "CREATE ACCOUNT" : "SIGN IN";
  ok_label_->text = create ? "CREATE" : "SIGN IN";
  switch_label_->text = create ? "HAVE AN ACCOUNT? SIGN IN" : "NEW HERE? CREATE ACCOUNT";
  const std::vector<Kind> kinds = shown();
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<Kind>(i);
    const auto at = std::find(kinds.begin(), kinds.end(), k);
    const bool on = at != kinds.end();
    pills_[i]->set_active(on);
    captions_[i]->object().set_active(on);
    if (!on) continue;
    // The row counts only the fields shown, so no gap is left for a hidden name. When signing in,
    // the e-mail caption is at -250 with its pill at -330, and the password follows at -450 and
    // -530.
    const float y = row_y(static_cast<std::size_t>(at - kinds.begin()));
    captions_[i]->object().get<eng::RectTransform>()->anchored_position = {0, y};
    pills_[i]->get<eng::RectTransform>()->anchored_position = {0, y - 80};
    // The password never shows: a dot for each character typed. A bar after the focused field's text
    // stands for the caret.
    const std::string shown_text = k == Kind::password ? repeat_dot(utf8::length(pass_)) : value(k);
    fields_[i]->text = shown_text + (focus_ == k ? "|" : "");
  }
}

// Typed values stay when the mode changes. It may also be called while the dialog is closed and
// then decides how the next one opens.
void SignInDialog::set_mode(Mode m) {
  if (mode_ == m) return;
  mode_ = m;
  const std::vector<Kind> kinds = shown();
  // The focus may be on the name, which signing in does not show; typing would then go into a
  // hidden field.
  if (std::find(kinds.begin(), kinds.end(), focus_) == kinds.end()) focus_ = kinds.front();
  if (error_) error_->text.clear();
  refresh();
}

std::string SignInDialog::error() const { return error_ ? error_->text : std::string(); }

// The first argument is not used. While a dialog is open the call is ignored and its result is not
// kept. The name and e-mail from an earlier dialog are still filled in.
void SignInDialog::login(const std::vector<std::string>&, std::function<void(bool)> result) {
  if (dialog_) return;
  pending_ = std::move(result);
  focus_ = shown().front();
  build(eng::Engine::current());
  // The visibility callback is told false when the dialog opens and true when it closes, meaning
  // the game behind it. It waits for pump like the result.
  if (on_visibility_) queued_.emplace_back([this] { on_visibility_(false); });
}

// Returns whether the dialog took the text, so false means it is closed and the text is free for
// others.
bool SignInDialog::text_input(const std::string& utf8) {
  if (!dialog_) return false;
  const std::size_t cap = focus_ == Kind::name ? kNameChars : focus_ == Kind::email ? kMailChars : kPassChars;
  utf8::append_typed(value(focus_), utf8, cap);
  refresh();
  return true;
}

bool SignInDialog::key(const std::string& name) {
  if (!dialog_) return false;
  const std::vector<Kind> kinds = shown();
  // The focused field is always one of those shown, because login and set_mode see to it; the
  // index is therefore valid.
  const auto at = static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), focus_) - kinds.begin());
  const bool last = at + 1 >= kinds.size();
  if (name == "backspace") {
    utf8::pop_back(value(focus_));
  } else if (name == "tab" || name == "down") {
    // Wraps round in both directions: when signing in, tab on the password leads back to the
    // e-mail.
    focus_ = kinds[last ? 0 : at + 1];
  } else if (name == "shift+tab" || name == "up") {
    focus_ = kinds[at == 0 ? kinds.size() - 1 : at - 1];
  } else if (name == "enter") {
    // Enter works like tab until the last field and submits only there.
    if (!last) focus_ = kinds[at + 1];
    else submit();
  } else if (name == "escape") {
    cancel();
    return true;
  } else {
    return true;  // the dialog keeps every key while it is open
  }
  // After a successful submit the dialog is already gone, and refresh then returns at once.
  refresh();
  return true;
}

// Sets all three values whatever the mode, and also before the dialog is opened. Each goes through
// utf8::typed with the same limit as set_field.
void SignInDialog::fill(const std::string& name, const std::string& mail, const std::string& password) {
  name_ = utf8::typed(name, kNameChars);
  mail_ = utf8::typed(mail, kMailChars);
  pass_ = utf8::typed(password, kPassChars);
  refresh();
}

// Replaces the whole text of a field, where text_input adds to it. The index counts the fields
// shown; one outside them gives false and changes nothing.
bool SignInDialog::set_field(int index, const std::string& utf8) {
  const std::vector<Kind> kinds = shown();
  if (!dialog_ || index < 0 || index >= static_cast<int>(kinds.size())) return false;
  const Kind k = kinds[static_cast<std::size_t>(index)];
  value(k) = utf8::typed(utf8, k == Kind::name ? kNameChars : k == Kind::email ? kMailChars : kPassChars);
  refresh();
  return true;
}

bool SignInDialog::focus(int index) {
  const std::vector<Kind> kinds = shown();
  if (!dialog_ || index < 0 || index >= static_cast<int>(kinds.size())) return false;
  focus_ = kinds[static_cast<std::size_t>(index)];
  refresh();
  return true;
}

std::vector<SignInDialog::Field> SignInDialog::fields() const {
  std::vector<Field> out;
  if (!dialog_) return out;
  for (const Kind k : shown()) {
    // The label fills its pill: the field's box is the pill's.
    const Object* pill = pills_[static_cast<int>(k)];
    eng::UiLayout l;
    // If one pill has no layout the whole list is returned empty. A list with a gap would no
    // longer match the indexes of set_field and focus.
    if (!pill || !eng::ui_layout(*pill, l)) return {};
    // The layout measures from the bottom of the screen and the result from the top. With a height
    // of 1920, a box at y 300 and 110 high has its top at 1510.
    const float top = static_cast<float>(pill->engine().screen_height) - (l.screen_rect.y + l.screen_rect.h);
    // The value is the text as typed, without the dots or the caret bar drawn on the pill.
    out.push_back({l.screen_rect.x, top, l.screen_rect.w, l.screen_rect.h, value(k), focus_ == k, k});
  }
  return out;
}

// On bad input the dialog stays open and only the first problem is named, in the order name,
// e-mail, password.
void SignInDialog::submit() {
  if (!dialog_) return;
  const auto at = mail_.find('@');
  const bool create = mode_ == Mode::create;
  // A name is required only for a new account, and one made of spaces alone does not count.
  const bool name_ok = !create || (!name_.empty() && name_.find_first_not_of(' ') != std::string::npos);
  const bool mail_ok = at != std::string::npos && at > 0 && mail_.find('.', at) != std::string::npos &&
                       mail_.find('@', at + 1) == std::string::npos && mail_.find(' ') == std::string::npos;
  const bool pass_ok = pass_.size() >= kPassMinBytes && pass_.size() <= kPassMaxBytes;
  if (!name_ok || !mail_ok || !pass_ok) {
    if (error_)
      error_->text = !name_ok   ? "Type a name to show on the board"
                     : !mail_ok ? "Type an e-mail like name@example.org"
                                : "A password has 6 characters or more";
    return;
  }
  // A stable id per e-mail: signing in again on another run, or on another device, is the same player.
  std::uint64_t h = 1469598103934665603ull;
  // Letters are lowered first, so an address typed with capitals gives the same id. The cast to
  // unsigned char is needed because tolower is undefined for negative values.
  for (const char c : mail_)
    h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 1099511628211ull;
  // Cut to at most 12 decimal digits, without leading zeros.
  id_ = std::to_string(h % 1000000000000ull);
  // Keeps the mode that was submitted, since set_mode may change mode_ before request is called.
  asked_ = mode_;
  finish(true);
}

void SignInDialog::cancel() { finish(false); }

// The one way out for both submit and cancel. A second call finds no dialog and does nothing, so
// the result is delivered once.
void SignInDialog::finish(bool ok) {
  if (!dialog_) return;
  dialog_->engine().destroy(*dialog_);
  dialog_ = nullptr;
  // The widgets belonged to the destroyed dialog, and a pointer left here would dangle. error()
  // and set_mode test error_ for this reason.
  for (int i = 0; i < 3; ++i) {
    pills_[i] = nullptr;
    fields_[i] = captions_[i] = nullptr;
  }
  title_ = ok_label_ = switch_label_ = error_ = nullptr;
  // Cancelling also ends an earlier login. The password is kept on success only, for the request
  // that follows.
  logged_in_ = ok;
  if (!ok) pass_.clear();
  // Taken out of pending_ before it is queued, so the callback may start a new login without its
  // own result being overwritten.
  auto result = std::move(pending_);
  pending_ = nullptr;
  // The game is told that it is visible again before it gets the answer.
  queued_.emplace_back([this, result = std::move(result), ok] {
    if (on_visibility_) on_visibility_(true);
    if (result) result(ok);
  });
}

void SignInDialog::request(const std::string& path,
                           std::function<void(bool, std::map<std::string, std::string>)> result) {
  // Only paths that begin with "/me" are answered, and only after a login; others get false and no
  // fields.
  const bool ok = logged_in_ && path.rfind("/me", 0) == 0;
  std::map<std::string, std::string> fields;
  if (ok) {
    // The password has to be copied here before it is cleared below. A second request after the
    // same login still succeeds but carries an empty password.
    fields = {
        {"id", id_}, {"email", mail_}, {"password", pass_}, {"account", asked_ == Mode::create ? "create" : "sign_in"}};
    // Signing in takes the account's own name; the one typed names a new account.
    fields["name"] = asked_ == Mode::create ? name_ : std::string();
  }
  // Handed on once: the dialog keeps no password past its answer.
  pass_.clear();
  // Fields are captured by copy, so later typing does not alter an answer still waiting. The
  // callback is called without a test and must be set.
  queued_.emplace_back([result = std::move(result), ok, fields] { result(ok, fields); });
}

// Works on a queue taken out beforehand, as the sponsor break does. A login result that calls
// request therefore gets its answer one pump later.
void SignInDialog::pump() {
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

}  // namespace pairfall
