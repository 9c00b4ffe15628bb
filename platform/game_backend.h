// The online game backend's client: device login, cloud functions, account writes and reads, statistics
// and leaderboards. The client keeps the session of its last login. Every request is asynchronous: its
// reply is handed to the main loop (pump) and reaches exactly one of the two handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {

struct BackendError {
  int status = 0;  // the HTTP-like status: 0 unreachable, 4xx refused, 5xx failed
  std::string code, message;
  std::string report() const { return std::to_string(status) + " " + code + ": " + message; }
};

struct LeaderboardEntry {
  int position = 0;  // from 0 at the top of the board
  std::string account_id, display_name;
  std::int32_t value = 0;
  int rank = 0;  // from 1, ties sharing one; only leaderboard_around answers it (0 elsewhere)
  bool operator==(const LeaderboardEntry&) const = default;
};

// The player's rank on a board and the rows around it.
struct AroundMe {
  std::optional<int> rank;  // from 1; none while the player has no value on the board
  std::vector<LeaderboardEntry> entries;
};

// The progress an account keeps in the cloud: the save's fields that follow the player to another device.
struct CloudSave {
  std::int32_t level = 1;  // the level the player is on, from 1 (as UserLevel)
  std::int64_t gold = 0;
  std::int64_t hint = 0, magic = 0, shuffle = 0;
  std::int32_t theme = 0;
  std::int64_t gift_value = 0;
  std::int32_t gift_shown = 0;
  bool operator==(const CloudSave&) const = default;
};

// The cloud save the server keeps: the one with the most progress.
struct CloudRecord {
  std::optional<CloudSave> save;  // none: the account has none yet
  int schema = 0;                 // the layout the client that wrote it used
  std::int64_t version = 0;       // writes kept so far
  bool kept_yours = false;        // save_put: the offered save was the one kept
};

struct Statistic {
  std::string name;
  std::int32_t value = 0;
};

// Where the game's calls go now: the in-process stand-in (no server is configured), a configured server
// that has not answered or stopped answering (offline, as without a network), or one that answers.
enum class BackendReach { stand_in, offline, online };

class GameBackend {
 public:
  template <class T>
  using Ok = std::function<void(T)>;
  using Done = std::function<void()>;
  using Fail = std::function<void(BackendError)>;

  virtual ~GameBackend() = default;
  virtual bool has_title() const = 0;
  virtual void set_title(const std::string& title) = 0;
  // The account's backend id on success.
  virtual void login_device(const std::string& device_id, bool create_account, Ok<std::string> ok, Fail fail) = 0;
  virtual void register_user(const std::string& email, const std::string& password, const std::string& username,
                             Ok<std::string> ok, Fail fail) = 0;
  virtual void execute_cloud(const std::string& function, const std::vector<Statistic>& args, bool generate_event,
                             Done ok, Fail fail) = 0;
  virtual void add_username_password(const std::string& email, const std::string& password, const std::string& username,
                                     Done ok, Fail fail) = 0;
  virtual void update_display_name(const std::string& name, Done ok, Fail fail) = 0;
  // The account id of the account with that e-mail (the caller's own).
  virtual void account_info(const std::string& email, Ok<std::string> ok, Fail fail) = 0;
  virtual void leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<LeaderboardEntry>> ok,
                           Fail fail) = 0;
  virtual void update_statistics(const std::vector<Statistic>& stats, Done ok, Fail fail) = 0;
  virtual void get_statistics(Ok<std::vector<Statistic>> ok, Fail fail) = 0;
  // A session of the account with that e-mail and password (the account id); an unknown e-mail and a wrong
  // password fail alike (401 invalid_credentials).
  virtual void login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) = 0;
  // The device logs into the session's account from now on; its own device account is merged into it.
  virtual void link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) = 0;
  // A new ticket for the session, the old one revoked.
  virtual void refresh(Ok<std::string> ok, Fail fail) = 0;
  // Revokes the session's ticket; the client forgets it either way.
  virtual void logout(Done ok, Fail fail) = 0;
  virtual void change_password(const std::string& old_password, const std::string& new_password, Done ok,
                               Fail fail) = 0;
  // Removes the account and everything of it; password empty for an account without one.
  virtual void delete_account(const std::string& password, Done ok, Fail fail) = 0;
  virtual void save_get(Ok<CloudRecord> ok, Fail fail) = 0;
  // Offers a save; the answer is the record the server kept (the higher level wins).
  virtual void save_put(const CloudSave& save, int schema, Ok<CloudRecord> ok, Fail fail) = 0;
  // The session's rank on the all-time board of statistic and up to radius rows either side.
  virtual void leaderboard_around(const std::string& statistic, int radius, Ok<AroundMe> ok, Fail fail) = 0;
  virtual void pump() {}
  virtual BackendReach reach() const { return BackendReach::online; }
};

}  // namespace eng
