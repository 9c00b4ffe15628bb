// The sponsor break and the sign-in dialog: their cards, timers and answers.
#include "ui/stand_ins.h"

#include <algorithm>
#include <cmath>

#include "core/utf8.h"
#include "state/lctr.h"
#include "ui/content_kit.h"
#include "ui/words.h"

namespace pairfall {

using namespace kit;

namespace {

constexpr int kOverEverything = 50;  // canvas order: above the game's popups, notices and the iris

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

}  // namespace

// ---- sponsor break ----

void SponsorBreak::load() {
  if (loaded_ || load_done_at_ >= 0) return;
  load_done_at_ = eng::Engine::current().clock().real_time + kLoadSeconds;
}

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
  count_ = &text(top_node(card, "count", {0, -1080}, {300, 150}), "05", 120, kGold);
  auto& bt = pill_button(card, "btClose", "CLOSE", {0, -1330}, {520, 150}, kGrey, [this] { close(); });
  close_label_ = bt.object().find_child("label")->get<eng::Text>();
  card_ = &o;
}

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
  count_ = close_label_ = nullptr;
  queued_.emplace_back([this] {
    if (events_.closed) events_.closed();
  });
}

void SponsorBreak::pump() {
  eng::Engine& e = eng::Engine::current();
  if (load_done_at_ >= 0 && e.clock().real_time >= load_done_at_) {
    load_done_at_ = -1;
    loaded_ = device_.reachable;  // a load that ends offline fails
  }
  if (card_) {
    const int left = seconds_left();
    if (count_) count_->text = two_digits(left);
    if (left == 0 && !rewarded_) {
      rewarded_ = true;
      if (close_label_) close_label_->text = words("ui_continue", "CONTINUE");
      queued_.emplace_back([this] {
        if (events_.rewarded) events_.rewarded();
      });
    }
  }
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

// ---- sign-in dialog ----

void SignInDialog::init(std::function<void()> on_done, std::function<void(bool)> on_visibility) {
  on_visibility_ = std::move(on_visibility);
  queued_.emplace_back([this, on_done = std::move(on_done)] {
    initialized_ = true;
    if (on_done) on_done();
  });
}

void SignInDialog::build(eng::Engine& e) {
  Object& o = overlay(e, "SignIn");
  Object& card = ui_node(o, "card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {940, 1000});
  image(card, "ui/panel_bottom");
  text(top_node(card, "title", {0, -100}, {860, 110}), "SIGN IN", 84, kGold);
  const char* captions[2] = {"DISPLAY NAME", "E-MAIL"};
  for (int i = 0; i < 2; ++i) {
    const float y = -260.0f - 210.0f * static_cast<float>(i);
    text(top_node(card, std::string("caption") + std::to_string(i), {0, y}, {800, 50}), captions[i], 36, kCream);
    auto& field = pill_button(card, std::string("field") + std::to_string(i), "", {0, y - 80}, {800, 110},
                              {0.08f, 0.1f, 0.22f, 1}, [this, i] {
                                focus_ = i;
                                refresh();
                              });
    fields_[i] = field.object().find_child("label")->get<eng::Text>();
    fields_[i]->font_size = 46;
  }
  error_ = &text(top_node(card, "error", {0, -720}, {860, 60}), "", 36, {1, 0.55f, 0.5f, 1});
  pill_button(card, "btSignIn", "SIGN IN", {-200, -860}, {360, 140}, kGreen, [this] { submit(); });
  pill_button(card, "btCancel", "CANCEL", {200, -860}, {360, 140}, kGrey, [this] { cancel(); });
  dialog_ = &o;
  refresh();
}

void SignInDialog::refresh() {
  if (!dialog_) return;
  // A bar after the focused field's text stands for the caret.
  fields_[0]->text = name_ + (focus_ == 0 ? "|" : "");
  fields_[1]->text = mail_ + (focus_ == 1 ? "|" : "");
}

void SignInDialog::login(const std::vector<std::string>&, std::function<void(bool)> result) {
  if (dialog_) return;
  pending_ = std::move(result);
  focus_ = 0;
  build(eng::Engine::current());
  if (on_visibility_) queued_.emplace_back([this] { on_visibility_(false); });
}

bool SignInDialog::text_input(const std::string& utf8) {
  if (!dialog_) return false;
  utf8::append_typed(focus_ == 0 ? name_ : mail_, utf8, focus_ == 0 ? kNameChars : kMailChars);
  refresh();
  return true;
}

bool SignInDialog::key(const std::string& name) {
  if (!dialog_) return false;
  std::string& f = focus_ == 0 ? name_ : mail_;
  if (name == "backspace") {
    utf8::pop_back(f);
  } else if (name == "tab" || name == "shift+tab" || name == "down" || name == "up") {
    focus_ = 1 - focus_;
  } else if (name == "enter") {
    if (focus_ == 0) focus_ = 1;
    else submit();
  } else if (name == "escape") {
    cancel();
    return true;
  } else {
    return true;  // the dialog keeps every key while it is open
  }
  refresh();
  return true;
}

void SignInDialog::fill(const std::string& name, const std::string& mail) {
  name_ = utf8::typed(name, kNameChars);
  mail_ = utf8::typed(mail, kMailChars);
  refresh();
}

bool SignInDialog::set_field(int index, const std::string& utf8) {
  if (!dialog_ || index < 0 || index > 1) return false;
  (index == 0 ? name_ : mail_) = utf8::typed(utf8, index == 0 ? kNameChars : kMailChars);
  refresh();
  return true;
}

bool SignInDialog::focus(int index) {
  if (!dialog_ || index < 0 || index > 1) return false;
  focus_ = index;
  refresh();
  return true;
}

std::vector<SignInDialog::Field> SignInDialog::fields() const {
  std::vector<Field> out;
  if (!dialog_) return out;
  for (int i = 0; i < 2; ++i) {
    // The label fills its pill: the field's box is the pill's.
    const Object* pill = fields_[i] ? fields_[i]->object().parent() : nullptr;
    eng::UiLayout l;
    if (!pill || !eng::ui_layout(*pill, l)) return {};
    const float top = static_cast<float>(pill->engine().screen_height) - (l.screen_rect.y + l.screen_rect.h);
    out.push_back({l.screen_rect.x, top, l.screen_rect.w, l.screen_rect.h, i == 0 ? name_ : mail_, focus_ == i});
  }
  return out;
}

void SignInDialog::submit() {
  if (!dialog_) return;
  const auto at = mail_.find('@');
  const bool name_ok = !name_.empty() && name_.find_first_not_of(' ') != std::string::npos;
  const bool mail_ok = at != std::string::npos && at > 0 && mail_.find('.', at) != std::string::npos &&
                       mail_.find('@', at + 1) == std::string::npos && mail_.find(' ') == std::string::npos;
  if (!name_ok || !mail_ok) {
    if (error_) error_->text = !name_ok ? "Type a name to show on the board" : "Type an e-mail like name@example.org";
    return;
  }
  // A stable id per e-mail: signing in again on another run is the same player.
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : mail_)
    h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 1099511628211ull;
  id_ = std::to_string(h % 1000000000000ull);
  finish(true);
}

void SignInDialog::cancel() { finish(false); }

void SignInDialog::finish(bool ok) {
  if (!dialog_) return;
  dialog_->engine().destroy(*dialog_);
  dialog_ = nullptr;
  fields_[0] = fields_[1] = nullptr;
  error_ = nullptr;
  logged_in_ = ok;
  auto result = std::move(pending_);
  pending_ = nullptr;
  queued_.emplace_back([this, result = std::move(result), ok] {
    if (on_visibility_) on_visibility_(true);
    if (result) result(ok);
  });
}

void SignInDialog::request(const std::string& path,
                           std::function<void(bool, std::map<std::string, std::string>)> result) {
  const bool ok = logged_in_ && path.rfind("/me", 0) == 0;
  std::map<std::string, std::string> fields;
  if (ok) fields = {{"id", id_}, {"name", name_}, {"email", mail_}};
  queued_.emplace_back([result = std::move(result), ok, fields] { result(ok, fields); });
}

void SignInDialog::pump() {
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

}  // namespace pairfall
