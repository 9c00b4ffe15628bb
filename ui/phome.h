// The home screen PHome: level label, gold, the gift box, the play button and three tabs (home, the
// leaderboard, themes). Part of the game scene and active when it starts; others activate and deactivate it
// through PHome::ins, and each activation runs its opening sequence.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/game_backend.h"
#include "platform/sequence.h"
#include "platform/ui.h"

class PHome : public eng::Component {
 public:
  static PHome* ins;
  // Selectable when DT.LEVEL has reached the theme's entry.
  static constexpr int kThemeLevel[5] = {0, 15, 40, 75, 120};

  eng::Object* imgSelect = nullptr;
  eng::Object* btHome = nullptr;
  eng::Object* btTop = nullptr;
  eng::Object* btTheme = nullptr;
  std::vector<eng::Object*> tabPage;
  eng::Text* txGold = nullptr;
  eng::Text* txValue = nullptr;
  eng::Text* txLvl = nullptr;
  eng::Image* imgValue = nullptr;
  eng::Object* boxLeaderboard = nullptr;
  eng::Object* btfacebook2 = nullptr;
  eng::Object* boxInfor1 = nullptr;
  eng::Object* boxInfor2 = nullptr;
  std::vector<eng::Object*> P;
  // The leaderboard rows live in a scrolling column: as many as the backend answers, built as they are
  // needed by make_row (the layout's), kRowPitch apart.
  static constexpr int kFirstRows = 5;
  static constexpr float kRowPitch = 100;
  static constexpr int kMaxRows = 100;  // the most one leaderboard page of the backend holds
  eng::ScrollView* rows_view = nullptr;
  std::function<eng::Object&(int)> make_row;
  void grow_rows(std::size_t n);
  eng::Object* imgCheckBox = nullptr;
  std::vector<eng::Object*> btSelect;
  std::vector<std::string> sprAvatar;
  eng::Color cl{0.75f, 0.8f, 0.95f, 1};
  int nTab = -1;
  eng::GameWait tm{0.1};
  eng::GameWait tm1{0.1};
  bool lockButton = false;
  int ntemp = 0;
  // The draw of the last pay-out (0 to 3), for the driver; -1 before any.
  int last_draw = -1;

  void awake() override { ins = this; }
  void start() override { ins = this; }
  void on_enable() override;
  void on_disable() override {
    animating_ = false;
    opened_ = false;
  }

  eng::Sequence fo();
  void ChangeTab(int tab);
  eng::Sequence boxGiftAdd();
  void playGame();
  // The profile and the leaderboard when the game is online (the tab keeps its offline state otherwise).
  void show_online();
  void loadLeadBoard();
  // The player's name where the home screen shows it.
  void show_name();
  void ChangeThem(int idTheme);
  static bool theme_open(int idTheme);
  // The player's own rank (from 1), as the server counted it.
  void show_own_rank(int rank);
  // The level and name again, after the cloud's progress replaced the local one.
  void show_progress();
  // One entry of the leaderboard answer into row `row`; the player's own entry also sets the rank text.
  void show_leaderboard_entry(const eng::LeaderboardEntry& entry, int row, bool own);
  // The opening sequence has run to its end since the screen last became active.
  bool opened() const { return opened_; }
  // The reminder offer of a level won, once the screen is open and its gift box still.
  void offer_reminders_when_idle();

 private:
  void pay_out();
  bool animating_ = false;
  bool opened_ = false;
};
