// The persistent state store DT, its two file records and saveSystem, which writes and reads them.
// All values are static and live for the whole run; code that changes one writes its file at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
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

// The highest value each count may reach. A save is held to these when it is read, and every addition stops
// at them, so no count the game adds to can overflow. Gold stays exact as a double (the state JSON's readers).
constexpr std::int64_t kMaxGold = 1'000'000'000'000'000;
constexpr std::int32_t kMaxCount = 1'000'000'000;   // each item, and the levels counted toward the gift box
constexpr std::int32_t kMaxLevelIndex = 1'000'000;  // far past any table
constexpr std::int32_t kGiftBoxFull = 10;           // the gift box's shown fill, in tenths

// Adds `amount` (not negative) to `value`, stopping at `cap`. A value already at or past the cap (the driver
// may set one) is left as it is: an addition never lowers a count.
template <class T>
constexpr void add_capped(T& value, std::type_identity_t<T> amount, std::type_identity_t<T> cap) {
  if (amount <= 0 || value >= cap) return;
  if (value >= 0 && amount > cap - value) value = cap;
  else value = value + amount > cap ? cap : value + amount;  // a negative value cannot overflow upward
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
  enum class CHECKCALLONE : std::int32_t { FirstSetup = 0, RemindersOffered = 1 };

  // The store's fields; their defaults and files are in the field tables (dt.cpp).
  static inline std::vector<CHECKCALLONE> CheckCallOne{};
  static inline std::int64_t GOLD{};
  static inline std::int32_t LEVEL{};
  static inline std::int32_t ITEM_HINT{};
  static inline std::int32_t ITEM_MAGIC{};
  static inline std::int32_t ITEM_SHUFFLE{};
  static inline std::int32_t GIFT_VALUE_OLD{};
  static inline std::int32_t GIFT_VALUE{};
  static inline std::int32_t ID_THEME{};
  static inline bool SAVEALL{};
  static inline std::int32_t WIDTH{};
  static inline std::int32_t HEIGHT{};
  static inline IntArray ALIGN_DIR{};
  static inline IntArray ALIGN_TURN{};
  static inline std::int32_t GROUP_IMG{};
  static inline IntArray TIME_PLAY{};
  static inline IntArray TURN_BOMB{};
  static inline IntArray TP_BLOCK{};
  static inline BoolArray SQR_SHOW{};
  static inline bool USER_LOGIN{};
  static inline std::int32_t USER_COUNTRY{};
  static inline std::int32_t USER_AVATAR{};
  static inline std::string USER_ID{};
  static inline std::string USER_NAME{};
  static inline std::string USER_MAIL{};
  static inline std::string USER_PASS{};
  // The signed-in player's statistics (country, avatar, level as the board counts it) not yet taken by the
  // backend: kept in the data file so that a run closed offline sends them at the next; null when none wait.
  static inline IntArray UPLOAD_STATS{};
  // The protected form of USER_PASS as the data file holds it, written back when this run cannot seal.
  static inline std::string USER_PASS_sealed_on_file{};
  // What USER_PASS_sealed_on_file protects, when this run knows (it unsealed or sealed it): while USER_PASS
  // stays that, a save writes the same protected form again instead of sealing anew.
  static inline std::optional<std::string> USER_PASS_sealed_plain{};
  static inline std::int32_t MUSIC{};
  static inline bool VIBRATE{};
  static inline std::int32_t RATING{};
  static inline std::int32_t LANGUAGE{};
  // The options for players who need them: a corner mark per picture kind, fades in place of long
  // movements, and a board fitted as large as the screen allows.
  static inline bool COLOR_MARKS{};
  static inline bool REDUCED_MOTION{};
  static inline bool LARGE_TILES{};

  // The password to attach to the online account, or none: while the key store cannot give the key it is
  // sealed under (asked again first), when it turns out lost for good (then replaced, and signed out), and
  // never the configured default, which does not leave the device.
  static std::optional<std::string> account_password();

  static void GAMESETTING(const std::string& _name, int vl1, bool vl2);
  static void SAVEBOARD();
  // Where SAVEBOARD reads the level in play: set by the game controller while it runs; false for none.
  static std::function<bool(BoardInPlay&)> board_in_play;

  void awake() override;

  // Restores every default (the configured user placeholders included); each app run starts here.
  static void reset_statics();

  // A store field as the state JSON shows it: a number, a flag or a text.
  struct StateField {
    const char* name;
    std::variant<std::int64_t, bool, std::string> value;
  };
  // The fields the state JSON shows, in the order its readers expect.
  static std::vector<StateField> state_fields();
};

// The data file's record: a copy of every store field but the settings. Both records take their members,
// the store statics they mirror and their defaults from one field table each (dt.cpp).
struct DTClass {
  DTClass();  // copies the store
  void setData() const;
  eng::record::Record to_record() const;
  // False only when the record is of another kind. A member the file lacks, or holds with another type
  // (logged), keeps its default; members the game does not know are skipped.
  static bool from_record(const eng::record::Record& r, DTClass& out);
  static DTClass empty() { return DTClass(NoCopy{}); }  // every member at its default

  std::vector<std::int32_t> CheckCallOne;
  std::int64_t GOLD{};
  std::int32_t LEVEL{}, ITEM_HINT{}, ITEM_MAGIC{}, ITEM_SHUFFLE{}, GIFT_VALUE_OLD{}, GIFT_VALUE{}, ID_THEME{};
  bool SAVEALL{};
  std::int32_t WIDTH{}, HEIGHT{};
  IntArray ALIGN_DIR, ALIGN_TURN;
  std::int32_t GROUP_IMG{};
  IntArray TURN_BOMB, TIME_PLAY, TP_BLOCK;
  BoolArray SQR_SHOW;
  bool USER_LOGIN{};
  std::int32_t USER_COUNTRY{}, USER_AVATAR{};
  std::string USER_ID, USER_NAME, USER_MAIL;
  std::string USER_PASS;  // the protected form only
  IntArray UPLOAD_STATS;

 private:
  struct NoCopy {};
  explicit DTClass(NoCopy);
};

struct SETTINGClass {
  SETTINGClass();
  void setData() const;
  eng::record::Record to_record() const;
  static bool from_record(const eng::record::Record& r, SETTINGClass& out);  // as DTClass::from_record
  static SETTINGClass empty() { return SETTINGClass(NoCopy{}); }

  std::int32_t MUSIC{};
  bool VIBRATE{};
  std::int32_t RATING{};
  std::int32_t LANGUAGE{};
  bool COLOR_MARKS{}, REDUCED_MOTION{}, LARGE_TILES{};

 private:
  struct NoCopy {};
  explicit SETTINGClass(NoCopy);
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
