// The online game backend's client: device login, cloud functions, account writes and reads, statistics
// and leaderboards. The client keeps the session of its last login. Every request is asynchronous: its
// reply is handed to the main loop (pump) and reaches exactly one of the two handlers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng {

struct BackendError {
  int status = 0;  // the HTTP-like status: 0 unreachable, 4xx refused, 5xx failed
  std::string code, message;
  std::string report() const { return std::to_string(status) + " " + code + ": " + message; }
};

struct LeaderboardEntry {
  int position = 0;
  std::string account_id, display_name;
  std::int32_t value = 0;
  bool operator==(const LeaderboardEntry&) const = default;
};

struct Statistic {
  std::string name;
  std::int32_t value = 0;
};

// A clear of the day's puzzle as the server kept it: the time sent and the account's best of that day.
struct DailyResult {
  std::string date;
  double seconds = 0, best_seconds = 0;
  int moves = 0;
};

struct DailyEntry {
  int position = 0;  // from 0, fastest first
  std::string account_id, display_name;
  double seconds = 0;
  int moves = 0;
};

// A removed pair of the daily puzzle, as cell indices.
struct DailyMove {
  int a = -1, b = -1;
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
  // The day's clear (date "YYYY-MM-DD", UTC): the server replays the moves on the day's deal and refuses a
  // time they do not support (400 implausible).
  virtual void daily_submit(const std::string& date, double seconds, const std::vector<DailyMove>& moves,
                            Ok<DailyResult> ok, Fail fail) = 0;
  virtual void daily_board(const std::string& date, int start, int max, Ok<std::vector<DailyEntry>> ok, Fail fail) = 0;
  virtual void pump() {}
  virtual BackendReach reach() const { return BackendReach::online; }
};

}  // namespace eng
