// The persistent state store DT, its two file records and saveSystem, which writes and reads them.
// All values are static and live for the whole run; code that changes one writes its file at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/board.h"
#include "platform/engine.h"
#include "platform/record.h"

// Arrays the store shares with the game controller (the running clock counts down the saved array itself).
using IntArray = std::shared_ptr<std::vector<std::int32_t>>;
using BoolArray = std::shared_ptr<std::vector<bool>>;
inline IntArray make_int_array(std::vector<std::int32_t> v = {}) {
  return std::make_shared<std::vector<std::int32_t>>(std::move(v));
}

// The level in play as the game controller holds it, for SAVEBOARD.
struct BoardInPlay {
  std::int32_t W = 0, H = 0, group = 0;
  IntArray align_dir, align_turn, time_play;
  const board::Board* board = nullptr;
};

// The store's component: placed in the first scene, it loads both files when it is created.
class DT : public eng::Component {
 public:
  enum class CHECKCALLONE : std::int32_t { FirstSetup = 0 };

  static std::vector<CHECKCALLONE> CheckCallOne;
  static std::int64_t GOLD;
  static std::int32_t LEVEL;
  static std::int32_t ITEM_HINT;
  static std::int32_t ITEM_MAGIC;
  static std::int32_t ITEM_SHUFFLE;
  static std::int32_t GIFT_VALUE_OLD;
  static std::int32_t GIFT_VALUE;
  static std::int32_t ID_THEME;
  static bool SAVEALL;
  static std::int32_t WIDTH;
  static std::int32_t HEIGHT;
  static IntArray ALIGN_DIR;
  static IntArray ALIGN_TURN;
  static std::int32_t GROUP_IMG;
  static IntArray TIME_PLAY;
  static IntArray TURN_BOMB;
  static IntArray TP_BLOCK;
  static BoolArray SQR_SHOW;
  static bool USER_LOGIN;
  static std::int32_t USER_COUNTRY;
  static std::int32_t USER_AVATAR;
  static std::string USER_ID;
  static std::string USER_NAME;
  static std::string USER_MAIL;
  static std::string USER_PASS;
  static std::int32_t MUSIC;
  static bool VIBRATE;
  static std::int32_t RATING;
  static std::int32_t LANGUAGE;

  static void GAMESETTING(const std::string& _name, int vl1, bool vl2);
  static void SAVEBOARD();
  // Where SAVEBOARD reads the level in play: set by the game controller while it runs; false for none.
  static std::function<bool(BoardInPlay&)> board_in_play;

  void awake() override;

  // Restores every default (the configured user placeholders included); each app run starts here.
  static void reset_statics();
};

// The data file's record: a copy of every store field but the settings.
struct DTClass {
  DTClass();  // copies the store
  void setData() const;
  eng::record::Record to_record() const;
  // False when the record is not a readable DTClass (kind, member types).
  static bool from_record(const eng::record::Record& r, DTClass& out);
  static DTClass empty() { return DTClass(NoCopy{}); }

  std::vector<std::int32_t> CheckCallOne;
  std::int64_t GOLD = 0;
  std::int32_t LEVEL = 0, ITEM_HINT = 0, ITEM_MAGIC = 0, ITEM_SHUFFLE = 0, GIFT_VALUE_OLD = 0, GIFT_VALUE = 0,
               ID_THEME = 0;
  bool SAVEALL = true;
  std::int32_t WIDTH = 0, HEIGHT = 0;
  IntArray ALIGN_DIR, ALIGN_TURN;
  std::int32_t GROUP_IMG = 0;
  IntArray TURN_BOMB, TIME_PLAY, TP_BLOCK;
  BoolArray SQR_SHOW;
  bool USER_LOGIN = false;
  std::int32_t USER_COUNTRY = 0, USER_AVATAR = 0;
  std::string USER_ID, USER_NAME, USER_MAIL;
  std::string USER_PASS;  // the protected form only

 private:
  struct NoCopy {};
  explicit DTClass(NoCopy) {}
};

struct SETTINGClass {
  SETTINGClass();
  void setData() const;
  eng::record::Record to_record() const;
  static bool from_record(const eng::record::Record& r, SETTINGClass& out);
  static SETTINGClass empty() { return SETTINGClass(NoCopy{}); }

  std::int32_t MUSIC = 3;
  bool VIBRATE = true;
  std::int32_t RATING = 0;
  std::int32_t LANGUAGE = 0;

 private:
  struct NoCopy {};
  explicit SETTINGClass(NoCopy) {}
};

class saveSystem {
 public:
  static void SaveData();
  static void LoadData();
  static void SaveSetting();
  static void LoadSetting();
  static std::string data_file();
  static std::string setting_file();
};

// Why a saved board cannot be resumed, or empty when it can.
std::string saved_board_problem();
