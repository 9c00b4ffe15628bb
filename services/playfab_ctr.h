// The backend controller playFabCtr: logs the device in on the online game backend once per run and reuses
// that session for every call (a call the server answers 401 logs in once more and goes again). Once the
// player has signed in it uploads the country, avatar and level at the game's save moments (and once a
// run), attaches the e-mail, user name, password and display name when they change, and reads the top of
// the level leaderboard into the home screen. While the backend cannot be reached the upload waits in the
// data file (only the latest counts) and goes when it answers again, as does the login.
// It lives for the whole run; every request is asynchronous and its replies come on the main loop.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/game_backend.h"

class playFabCtr : public eng::Component {
 public:
  static playFabCtr* ins;
  static std::string idUserPlayFab;
  // The screen that shows the leaderboard: rows and the player's rank (set by the home screen's scene).
  struct Hooks {
    std::function<void(const eng::LeaderboardEntry& entry, int row, bool own)> show_entry;
    std::function<void()> show_name;  // the player's name changed back: the screens show it again
    std::function<void()> online;     // the backend answered after it could not be reached: screens update
  };
  static Hooks hooks;
  // The last leaderboard answer, for the driver.
  static std::vector<eng::LeaderboardEntry> last_board;
  // The display name the backend last took, or the one the player had before signing in: what the name
  // goes back to when the backend refuses a new one.
  static std::string name_kept;

  // The run's session with the backend.
  enum class Session { none, asking, in };
  static Session session;
  // What waits for the session: each runs with true once it is in, with false when the login failed.
  static std::vector<std::function<void(bool)>> waiting;
  // Whether the backend could be reached at the last frame (a change to reachable connects).
  static bool was_reachable;
  // A statistics upload is in flight (the next waits for its answer).
  static bool sending;
  // The profile (e-mail, name, whether a password went) the backend was last sent this run.
  static std::string profile_sent;

  void awake() override;
  void start() override;
  void update() override;

  // Logs in unless this run has a session, then uploads what waits and reads the leaderboard.
  static void Login();
  // A save moment: the signed-in player's statistics wait in the data file (the caller saves it) and go
  // now, or when the backend answers again.
  static void SaveStats();
  // Asks for the top kLeaderboardRows of the level leaderboard; the home screen shows every entry answered.
  static constexpr int kLeaderboardRows = 50;
  static void GetLeaderboarder();
  static void Register();
  static void setStats();
  static void GetStats();

  static void OnLoginSuccess(const std::string& account_id);
  static void onGetLeaderboard(const std::vector<eng::LeaderboardEntry>& entries);
  static void OnGetStats(const std::vector<eng::Statistic>& stats);

  // Where calls go now, as the driver reports it: "stand-in", "offline" or "online".
  static const char* reach_name();
  // Uploads waiting to be sent (0 or 1: only the latest statistics count).
  static int queued();

 private:
  static std::vector<eng::Statistic> stats();
  static bool reachable();
  // Runs call(fail) once the session is in; a 401 answer logs in once more and runs it again.
  static void with_session(std::function<void(eng::GameBackend::Fail)> call, eng::GameBackend::Fail fail,
                           bool again = false);
  static void ensure_session(std::function<void(bool)> then);
  static void queue_stats();
  static void flush();
  static void send_profile();
};
