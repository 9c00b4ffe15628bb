// A social-login client: initialise, the app-activation event, log in with read permissions, the profile
// request, log out. Callbacks are handed to the main loop (pump), never run inside the call that asked.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng {

class SocialLogin {
 public:
  virtual ~SocialLogin() = default;
  // on_done runs when initialisation ends (ok or not); on_visibility(shown) when the client's login screen
  // uncovers (true) or covers (false) the game.
  virtual void init(std::function<void()> on_done, std::function<void(bool)> on_visibility) = 0;
  virtual bool is_initialized() const = 0;
  virtual void activate_app() = 0;
  // result(logged_in): false for a cancelled or failed login.
  virtual void login(const std::vector<std::string>& permissions, std::function<void(bool)> result) = 0;
  virtual bool is_logged_in() const = 0;
  // GET of a graph path; the reply's fields by name, or ok false.
  virtual void request(const std::string& path,
                       std::function<void(bool ok, std::map<std::string, std::string> fields)> result) = 0;
  virtual void logout() = 0;
  virtual void pump() {}
};

}  // namespace eng
