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

// A dialog with a display name and an e-mail; signing in answers the profile request with them (and an id
// made from the e-mail), cancel is a cancelled login.
class SignInDialog : public eng::SocialLogin {
 public:
  // Field lengths in characters (code points), not bytes.
  static constexpr std::size_t kNameChars = 25, kMailChars = 254;
  // One of the dialog's two fields as it is drawn: where (screen pixels, y down), what it holds, whether
  // typing goes to it. The web page lays its own text inputs over these.
  struct Field {
    float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
    std::string value;
    bool focused = false;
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
  // Typing goes to the focused field while the dialog is open; false when it is not.
  bool text_input(const std::string& utf8);
  bool key(const std::string& name);
  void submit();
  void cancel();
  // Sets both fields, as typing them would (tests and the driver).
  void fill(const std::string& name, const std::string& mail);
  // Replaces one field's text (0 the name, 1 the e-mail) as an editor that holds the whole text sends it;
  // kept to the field's rules. False while the dialog is closed or for another index.
  bool set_field(int index, const std::string& utf8);
  bool focus(int index);
  // Both fields while the dialog is open and laid out; empty otherwise.
  std::vector<Field> fields() const;

 private:
  void build(eng::Engine& e);
  void finish(bool ok);
  void refresh();
  bool initialized_ = false, logged_in_ = false;
  std::string name_, mail_, id_;
  int focus_ = 0;  // 0 the name, 1 the e-mail
  std::function<void(bool)> pending_, on_visibility_;
  eng::Object* dialog_ = nullptr;
  eng::Text* fields_[2] = {nullptr, nullptr};
  eng::Text* error_ = nullptr;
  std::vector<std::function<void()>> queued_;
};

}  // namespace pairfall
