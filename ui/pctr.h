// The popup manager PCtr: one slot per popup, created on first show and afterwards only shown and hidden,
// and the pause flag that stops play while a popup is open.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/sequence.h"
#include "platform/tween.h"
#include "platform/ui.h"

class PCtr : public eng::Component {
 public:
  static PCtr* ins;
  static eng::Object* popConfirm;
  static eng::Object* popGameOver;
  static eng::Object* popSetting;
  static eng::Object* popClaim;
  static eng::Object* popReviva;
  static eng::Object* popCompleted;
  static eng::Object* popRating;
  static eng::Object* popHome;
  static eng::Object* popChoiceStage;
  static bool gamePause;

  eng::Prefab prePopConfirm, prePopGameOver, prePopSetting, prePopClaim, prePopReviva, prePopCompleted, prePopRating,
      prePopHome, prePopChoiceStage;
  std::vector<std::string> sprIconItem;
  std::vector<int> txValueItem = std::vector<int>(4, 0);

  static void _PHome(bool sw);
  static void _PChoiceStage(bool sw);
  static void _PSettings(bool sw);
  static void _PClaim(bool sw);
  static void _PGameOver(bool sw);
  static void _PCompleted(bool sw);
  static void _PReviva(bool sw);
  static void _PRating(bool sw);
  // The confirm popup in mode csw, faded in over the whole screen; false fades it out (csw is then ignored).
  static void _PConfirm(bool sw, int csw);
  // After the first level is won, the confirm popup (mode 3) asks whether the game may send reminders,
  // when the device has not asked the player yet; the system's prompt follows a yes. True when shown.
  static bool offer_reminders();
  // A level was won since the home screen last opened: the offer waits for it to open (not over the result).
  static bool reminders_after_home;

  void start() override { ins = this; }
  // Hands a closed video of codes 3 to 5 to the popup that asked for it.
  static void video_outcome(int code, bool rewarded);
  // Every slot with its name, in the popup table's order ("Home", "ChoiceStage", "Settings", "Claim",
  // "GameOver", "Completed", "Reviva", "Rating", "Confirm"); an empty slot is null.
  static std::vector<std::pair<const char*, eng::Object*>> slots();
  // Names of the popups on screen, in slot order, for the driver and tests.
  static std::vector<std::string> shown_popups();
};

// The protocol every popup follows: setUI(0) prepares and shows, setUI(1) finishes a hide.
class Popup : public eng::Component {
 public:
  virtual void setUI(int _sw) = 0;
  virtual void setTx() {}
  void on_enable() override { setUI(0); }
};

// What both result popups share: the level, the gold, the rate button and the rewarded-video gift.
class ResultPopup : public Popup {
 public:
  eng::Animator* anim = nullptr;
  eng::Text* txLevel = nullptr;
  eng::Text* txGold = nullptr;
  eng::Text* txGoldPlus = nullptr;
  eng::Button* btRate = nullptr;
  eng::Button* btGift = nullptr;
  eng::RawImage* iconGift = nullptr;
  int nGift = 0;
  void BTLike();
  void BTGift();
  void SetGift();

 protected:
  // Draws the gift and fills the popup as it opens.
  void show_result();
  void finish_hide();
  virtual int gift_video() const = 0;
};

// The level-completed popup: counts the level as passed when it opens; its main button starts the next one.
class PCompleted : public ResultPopup {
 public:
  std::uint8_t nShowRate = 5;
  void setUI(int _sw) override;
  void BTPlayNext();

 protected:
  int gift_video() const override { return 5; }
};

// The game-over popup: the lost level is dealt anew; its main button restarts it.
class PGameOvers : public ResultPopup {
 public:
  void setUI(int _sw) override;
  void BTPlayAgain();

 protected:
  int gift_video() const override { return 4; }
};

// The second-chance offer after a defeat: a ten-second countdown, then the game-over popup.
class PRevive : public Popup {
 public:
  std::array<std::string, 2> str{"Watch Ad to defuse the Bomb!", "Watch Video To Add More 60s"};
  eng::Animator* anim = nullptr;
  eng::Text* txDec = nullptr;
  eng::Text* txNumCount = nullptr;
  int num = 0;
  eng::Tween tw;
  void setUI(int _sw) override;
  void countDown();
  void BTAd();
  void BTNo();
  void continuePlay();
};

// The pause menu: back to the game, play again, go home, the music and sound switches, the three options
// (colour-blind marks, reduced motion, larger tiles) and the version.
class PSettings : public Popup {
 public:
  eng::Animator* anim = nullptr;
  eng::Text* txVer = nullptr;
  eng::Button* btMusic = nullptr;
  eng::Button* btSound = nullptr;
  eng::Button* btMarks = nullptr;
  eng::Button* btMotion = nullptr;
  eng::Button* btZoom = nullptr;
  eng::Button* btLanguage = nullptr;
  std::array<std::string, 4> iconBt;  // music on, music off, sound on, sound off
  void setUI(int _sw) override;
  void BTBack();
  void BTPlayAgain();
  void BTGohome();
  void BTMusic();
  void BTSound();
  // Each turns its option over and saves the settings at once.
  void BTMarks();
  void BTMotion();
  void BTZoom();
  // The next language of the table: saved, and every text on screen and spoken after it follows at once.
  void BTLanguage();
  // After a hide that skipped setUI(1) (the confirm popup's no in mode 0): game time and the clock go on;
  // the pause flag is the confirm popup's to clear when its fade-out ends.
  void closed_without_animation();

 private:
  void set_icon(eng::Button* bt, std::size_t i);
  void toggle(eng::Button* bt, const char* field, bool& value);
  static void show_option(eng::Button* bt, bool on);
  void show_language();
};

// The stage selection: a page of stage buttons and a back button, whose sequence returns to the home screen
// behind the circular mask.
class PChoiceStage : public Popup {
 public:
  eng::Object* uncl = nullptr;
  eng::RealWait tm{0.6};
  bool checkClick = true;
  void setUI(int _sw) override;
  void on_disable() override { setUI(1); }
  void BTBack();
  void BTChoiceStage(int sw);
  void changePage(int sw);
  eng::Sequence off(std::uint8_t sw);
};

// What the gift box of the home screen has just granted; the grant is already made, closing is all it does.
class PClaim : public Popup {
 public:
  std::array<eng::Object*, 3> item{};  // rows: hint, magic, shuffle; the first child of each is its amount
  std::array<eng::Object*, 2> boxs{};  // the items box, the gold box
  eng::Text* txGold = nullptr;
  void setUI(int _sw) override;
  void BTClaim();
};

// Sends the player to the app's store page.
class PRating : public Popup {
 public:
  eng::Animator* anim = nullptr;
  void setUI(int _sw) override;
  void BTRating();
  void BTNo();
};

// A yes/no question in one of three modes: 0 restart the level, 1 rate the game, 2 a magic item for a video.
// Shown and hidden by PCtr::_PConfirm, which also wires its buttons.
class PConfirm : public Popup {
 public:
  eng::Text* txContent = nullptr;
  eng::Text* txNo = nullptr;
  eng::Text* txYes = nullptr;
  eng::Image* imgIcon = nullptr;
  eng::Button* btNo = nullptr;
  eng::Button* btYes = nullptr;
  int confirmSw = 0;
  std::vector<std::string> sprIcon;
  void setTx() override;
  void setUI(int _sw) override;
  void BTYes();
  void BTNo();
  // The builder prepares it itself; activation prepares nothing.
  void on_enable() override {}
};
