// The backend controller playFabCtr: logs the device in on the online game backend, and once the player
// has logged in with the social login, uploads the country, avatar and level, attaches the e-mail, user
// name, password and display name, and reads the top of the level leaderboard into the home screen.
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
  };
  static Hooks hooks;
  // The last leaderboard answer, for the driver.
  static std::vector<eng::LeaderboardEntry> last_board;
  // The display name the backend last took, or the one the player had before signing in: what the name
  // goes back to when the backend refuses a new one.
  static std::string name_kept;

  void awake() override;
  void start() override;

  static void Login();
  static void SaveStats();
  // Asks for the top kLeaderboardRows of the level leaderboard; the home screen shows every entry answered.
  static constexpr int kLeaderboardRows = 50;
  static void GetLeaderboarder();
  static void Register();
  static void setStats();
  static void GetStats();

  // The daily puzzle's clear waiting in DT::DAILY_PENDING goes to the server; it stays queued while the
  // server cannot be reached, and goes when a login answers again. One the server refuses is dropped.
  static void SubmitDaily();
  // The answers of the last daily submit, for the driver: "sent", "queued" or the refusal's code.
  static std::string daily_status;

  static void OnLoginSuccess(const std::string& account_id);
  static void onGetLeaderboard(const std::vector<eng::LeaderboardEntry>& entries);
  static void OnGetStats(const std::vector<eng::Statistic>& stats);

 private:
  static std::vector<eng::Statistic> stats();
};
