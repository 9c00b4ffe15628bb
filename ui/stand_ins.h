// The game's own stand-ins for outside services a front end does not have: a "sponsor break" in place of
// an ad network's rewarded video, and a sign-in dialog in place of a social login. Both are drawn by the
// game above every screen and speak the platform interfaces, so the screens cannot tell them apart from
// the real clients. Events go out through pump(), never from inside a call into them.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/social_login.h"
#include "platform/ui.h"

namespace pairfall {

// A full-screen card about the game with a countdown: the reward is earned when the countdown ends; closed
// early, the video closes without it. A load takes a moment and needs the network when it ends.
class SponsorBreak : public eng::RewardedVideo {
 public:
  static constexpr double kLoadSeconds = 1.5;
  static constexpr int kCountdown = 5;
  explicit SponsorBreak(const eng::Device& device) : device_(device) {}
  void set_events(Events events) override { events_ = std::move(events); }
  void load() override;
  bool is_loaded() const override { return loaded_; }
  void show() override;
  bool showing() const override { return card_ != nullptr; }
  void pump() override;
  // The card's close button: the reward if the countdown has ended, else nothing.
  void close();
  int seconds_left() const;

 private:
  void build(eng::Engine& e);
  const eng::Device& device_;
  Events events_;
  bool loaded_ = false, rewarded_ = false;
  double load_done_at_ = -1, shown_at_ = 0;
  eng::Object* card_ = nullptr;
  eng::Text* count_ = nullptr;
  eng::Text* close_label_ = nullptr;
  std::vector<std::function<void()>> queued_;
};

// A dialog that signs the player in to an account that follows them to other devices: CREATE ACCOUNT
// (a display name, an e-mail and a password) or SIGN IN (the e-mail and password of an account made
// elsewhere), one switch between the two. Submitting answers the profile request with them (an id made
// from the e-mail, and which of the two was asked); cancel is a cancelled login. The password is drawn
// masked, handed on once and then forgotten by the dialog.
class SignInDialog : public eng::SocialLogin {
 public:
  enum class Mode { create, sign_in };
  enum class Kind { name, email, password };
  // Field lengths in characters (code points), not bytes; a password is 6 to 128 bytes, as the server takes.
  static constexpr std::size_t kNameChars = 25, kMailChars = 254, kPassChars = 128;
  static constexpr std::size_t kPassMinBytes = 6, kPassMaxBytes = 128;
  // One of the dialog's fields as it is drawn: where (screen pixels, y down), what it holds, whether typing
  // goes to it. The web page lays its own text inputs over these.
  struct Field {
    float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
    std::string value;
    bool focused = false;
    Kind kind = Kind::name;
  };
  void init(std::function<void()> on_done, std::function<void(bool)> on_visibility) override;
  bool is_initialized() const override { return initialized_; }
  void activate_app() override {}
  void login(const std::vector<std::string>& permissions, std::function<void(bool)> result) override;
  bool is_logged_in() const override { return logged_in_; }
  void request(const std::string& path, std::function<void(bool, std::map<std::string, std::string>)> result) override;
  void logout() override { logged_in_ = false; }
  void pump() override;
  bool open() const { return dialog_ != nullptr; }
  Mode mode() const { return mode_; }
  // Switches between creating an account and signing in to one; the typed e-mail and password stay.
  void set_mode(Mode m);
  void switch_mode() { set_mode(mode_ == Mode::create ? Mode::sign_in : Mode::create); }
  // Typing goes to the focused field while the dialog is open; false when it is not.
  bool text_input(const std::string& utf8);
  bool key(const std::string& name);
  void submit();
  void cancel();
  // Sets the fields, as typing them would (tests and the driver).
  void fill(const std::string& name, const std::string& mail, const std::string& password);
  // Replaces one shown field's text (its index in fields()) as an editor that holds the whole text sends
  // it; kept to the field's rules. False while the dialog is closed or for another index.
  bool set_field(int index, const std::string& utf8);
  bool focus(int index);
  // The fields the mode shows while the dialog is open and laid out, top to bottom; empty otherwise.
  std::vector<Field> fields() const;
  // What the error line says (empty for nothing).
  std::string error() const;

 private:
  void build(eng::Engine& e);
  void finish(bool ok);
  void refresh();
  std::vector<Kind> shown() const;
  std::string& value(Kind k);
  const std::string& value(Kind k) const;
  bool initialized_ = false, logged_in_ = false;
  Mode mode_ = Mode::create;
  std::string name_, mail_, pass_, id_;
  Mode asked_ = Mode::create;  // the mode of the last submit, for the profile request
  Kind focus_ = Kind::name;
  std::function<void(bool)> pending_, on_visibility_;
  eng::Object* dialog_ = nullptr;
  eng::Object* pills_[3] = {nullptr, nullptr, nullptr};
  eng::Text* fields_[3] = {nullptr, nullptr, nullptr};
  eng::Text* captions_[3] = {nullptr, nullptr, nullptr};
  eng::Text* title_ = nullptr;
  eng::Text* ok_label_ = nullptr;
  eng::Text* switch_label_ = nullptr;
  eng::Text* error_ = nullptr;
  std::vector<std::function<void()>> queued_;
};

}  // namespace pairfall
