// The popup manager PCtr: one slot per popup, created on first show and afterwards only shown and hidden,
// and the pause flag that stops play while a popup is open.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"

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

  void start() override { ins = this; }
  static void reset_statics();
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

// Result and defeat popups; their content comes with the popup screens.
class PCompleted : public Popup {
 public:
  void setUI(int _sw) override;
};
class PGameOvers : public Popup {
 public:
  void setUI(int _sw) override;
};
class PRevive : public Popup {
 public:
  void setUI(int _sw) override;
};
class PSettings : public Popup {
 public:
  void setUI(int _sw) override;
};
