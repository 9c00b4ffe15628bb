// The state store, its records and the save files.
#include "state/dt.h"

#include "platform/log.h"
#include "platform/platform.h"
#include "platform/storage.h"
#include "state/config.h"
#include "state/secret.h"

using eng::record::Absent;
using eng::record::Record;
using eng::record::Value;

std::vector<DT::CHECKCALLONE> DT::CheckCallOne;
std::int64_t DT::GOLD;
std::int32_t DT::LEVEL;
std::int32_t DT::ITEM_HINT;
std::int32_t DT::ITEM_MAGIC;
std::int32_t DT::ITEM_SHUFFLE;
std::int32_t DT::GIFT_VALUE_OLD;
std::int32_t DT::GIFT_VALUE;
std::int32_t DT::ID_THEME;
bool DT::SAVEALL;
std::int32_t DT::WIDTH;
std::int32_t DT::HEIGHT;
IntArray DT::ALIGN_DIR;
IntArray DT::ALIGN_TURN;
std::int32_t DT::GROUP_IMG;
IntArray DT::TIME_PLAY;
IntArray DT::TURN_BOMB;
IntArray DT::TP_BLOCK;
BoolArray DT::SQR_SHOW;
bool DT::USER_LOGIN;
std::int32_t DT::USER_COUNTRY;
std::int32_t DT::USER_AVATAR;
std::string DT::USER_ID;
std::string DT::USER_NAME;
std::string DT::USER_MAIL;
std::string DT::USER_PASS;
std::int32_t DT::MUSIC;
bool DT::VIBRATE;
std::int32_t DT::RATING;
std::int32_t DT::LANGUAGE;
std::function<bool(BoardInPlay&)> DT::board_in_play;

void DT::reset_statics() {
  board_in_play = nullptr;
  CheckCallOne.clear();
  GOLD = 0;
  LEVEL = 0;
  ITEM_HINT = ITEM_MAGIC = ITEM_SHUFFLE = 3;
  GIFT_VALUE_OLD = GIFT_VALUE = 0;
  ID_THEME = 0;
  SAVEALL = true;
  WIDTH = HEIGHT = 0;
  ALIGN_DIR = ALIGN_TURN = TIME_PLAY = TURN_BOMB = TP_BLOCK = nullptr;
  SQR_SHOW = nullptr;
  GROUP_IMG = 0;
  USER_LOGIN = false;
  USER_COUNTRY = USER_AVATAR = 0;
  USER_ID = config::get("default_user_id", "00000000000");
  USER_NAME = "";
  USER_MAIL = config::get("default_user_mail", "player@example.invalid");
  USER_PASS = config::get("default_user_pass", "");
  MUSIC = 3;
  VIBRATE = true;
  RATING = 0;
  LANGUAGE = 0;
}

void DT::awake() {
  saveSystem::LoadData();
  saveSystem::LoadSetting();
}

void DT::GAMESETTING(const std::string& _name, int vl1, bool vl2) {
  if (_name == "MUSIC") MUSIC = vl1;
  else if (_name == "VIBRATE") VIBRATE = vl2;
  else if (_name == "RATING") RATING = vl1;
  else if (_name == "LANGUAGE") LANGUAGE = vl1;
  saveSystem::SaveSetting();
}

void DT::SAVEBOARD() {
  BoardInPlay g;
  if (board_in_play && board_in_play(g) && g.board) {
    const board::Board& b = *g.board;
    auto copy = [&b](std::size_t n) {
      for (std::size_t i = 0; i < n && i < static_cast<std::size_t>(b.size()); ++i) {
        const int k = static_cast<int>(i);
        (*TP_BLOCK)[i] = b.type(k);
        (*TURN_BOMB)[i] = b.bomb(k);
        (*SQR_SHOW)[i] = b.shown(k);
      }
    };
    if (SAVEALL) {
      WIDTH = g.W;
      HEIGHT = g.H;
      ALIGN_DIR = g.align_dir;
      ALIGN_TURN = g.align_turn;
      GROUP_IMG = g.group;
      TIME_PLAY = g.time_play;
      const std::size_t n = static_cast<std::size_t>(WIDTH) * static_cast<std::size_t>(HEIGHT);
      TP_BLOCK = make_int_array(std::vector<std::int32_t>(n, 0));
      TURN_BOMB = make_int_array(std::vector<std::int32_t>(n, 0));
      SQR_SHOW = std::make_shared<std::vector<bool>>(n, false);
      copy(n);
    } else {
      TIME_PLAY = g.time_play;
      const std::size_t n = static_cast<std::size_t>(WIDTH) * static_cast<std::size_t>(HEIGHT);
      // The arrays were checked against WIDTH·HEIGHT when they were restored or recorded.
      if (TP_BLOCK && TURN_BOMB && SQR_SHOW && TP_BLOCK->size() >= n && TURN_BOMB->size() >= n &&
          SQR_SHOW->size() >= n)
        copy(n);
    }
  }
  saveSystem::SaveData();
}

// ---- records ----

namespace {

Value int_array_value(const IntArray& a) { return a ? Value(*a) : Value(Absent{}); }
Value bool_array_value(const BoolArray& a) { return a ? Value(*a) : Value(Absent{}); }

template <class T>
bool take(const Record& r, const char* name, T& out) {
  const Value* v = r.find(name);
  if (!v) return false;
  if (auto p = std::get_if<T>(v)) {
    out = *p;
    return true;
  }
  return false;
}

bool take_int_array(const Record& r, const char* name, IntArray& out) {
  const Value* v = r.find(name);
  if (!v) return false;
  if (std::holds_alternative<Absent>(*v)) {
    out = nullptr;
    return true;
  }
  if (auto p = std::get_if<std::vector<std::int32_t>>(v)) {
    out = make_int_array(*p);
    return true;
  }
  return false;
}

bool take_bool_array(const Record& r, const char* name, BoolArray& out) {
  const Value* v = r.find(name);
  if (!v) return false;
  if (std::holds_alternative<Absent>(*v)) {
    out = nullptr;
    return true;
  }
  if (auto p = std::get_if<std::vector<bool>>(v)) {
    out = std::make_shared<std::vector<bool>>(*p);
    return true;
  }
  return false;
}

}  // namespace

DTClass::DTClass() {
  for (auto c : DT::CheckCallOne) CheckCallOne.push_back(static_cast<std::int32_t>(c));
  GOLD = DT::GOLD;
  LEVEL = DT::LEVEL;
  ITEM_HINT = DT::ITEM_HINT;
  ITEM_MAGIC = DT::ITEM_MAGIC;
  ITEM_SHUFFLE = DT::ITEM_SHUFFLE;
  GIFT_VALUE_OLD = DT::GIFT_VALUE_OLD;
  GIFT_VALUE = DT::GIFT_VALUE;
  ID_THEME = DT::ID_THEME;
  SAVEALL = DT::SAVEALL;
  WIDTH = DT::WIDTH;
  HEIGHT = DT::HEIGHT;
  ALIGN_DIR = DT::ALIGN_DIR;
  ALIGN_TURN = DT::ALIGN_TURN;
  GROUP_IMG = DT::GROUP_IMG;
  TURN_BOMB = DT::TURN_BOMB;
  TIME_PLAY = DT::TIME_PLAY;
  TP_BLOCK = DT::TP_BLOCK;
  SQR_SHOW = DT::SQR_SHOW;
  USER_LOGIN = DT::USER_LOGIN;
  USER_COUNTRY = DT::USER_COUNTRY;
  USER_AVATAR = DT::USER_AVATAR;
  USER_ID = DT::USER_ID;
  USER_NAME = DT::USER_NAME;
  USER_MAIL = DT::USER_MAIL;
  USER_PASS = protect_secret(DT::USER_PASS);
}

Record DTClass::to_record() const {
  Record r;
  r.kind = "DTClass";
  r.members = {
      {"CheckCallOne", CheckCallOne},
      {"GOLD", GOLD},
      {"LEVEL", LEVEL},
      {"ITEM_HINT", ITEM_HINT},
      {"ITEM_MAGIC", ITEM_MAGIC},
      {"ITEM_SHUFFLE", ITEM_SHUFFLE},
      {"GIFT_VALUE_OLD", GIFT_VALUE_OLD},
      {"GIFT_VALUE", GIFT_VALUE},
      {"ID_THEME", ID_THEME},
      {"SAVEALL", SAVEALL},
      {"WIDTH", WIDTH},
      {"HEIGHT", HEIGHT},
      {"ALIGN_DIR", int_array_value(ALIGN_DIR)},
      {"ALIGN_TURN", int_array_value(ALIGN_TURN)},
      {"GROUP_IMG", GROUP_IMG},
      {"TURN_BOMB", int_array_value(TURN_BOMB)},
      {"TIME_PLAY", int_array_value(TIME_PLAY)},
      {"TP_BLOCK", int_array_value(TP_BLOCK)},
      {"ID_SPR", Absent{}},
      {"SQR_SHOW", bool_array_value(SQR_SHOW)},
      {"USER_LOGIN", USER_LOGIN},
      {"USER_COUNTRY", USER_COUNTRY},
      {"USER_AVATAR", USER_AVATAR},
      {"USER_ID", USER_ID},
      {"USER_NAME", USER_NAME},
      {"USER_MAIL", USER_MAIL},
      {"USER_PASS", USER_PASS},
  };
  return r;
}

bool DTClass::from_record(const Record& r, DTClass& out) {
  if (r.kind != "DTClass") return false;
  DTClass d{NoCopy{}};
  bool ok = take(r, "CheckCallOne", d.CheckCallOne) && take(r, "GOLD", d.GOLD) && take(r, "LEVEL", d.LEVEL) &&
            take(r, "ITEM_HINT", d.ITEM_HINT) && take(r, "ITEM_MAGIC", d.ITEM_MAGIC) &&
            take(r, "ITEM_SHUFFLE", d.ITEM_SHUFFLE) && take(r, "GIFT_VALUE_OLD", d.GIFT_VALUE_OLD) &&
            take(r, "GIFT_VALUE", d.GIFT_VALUE) && take(r, "ID_THEME", d.ID_THEME) &&
            take(r, "SAVEALL", d.SAVEALL) && take(r, "WIDTH", d.WIDTH) && take(r, "HEIGHT", d.HEIGHT) &&
            take_int_array(r, "ALIGN_DIR", d.ALIGN_DIR) && take_int_array(r, "ALIGN_TURN", d.ALIGN_TURN) &&
            take(r, "GROUP_IMG", d.GROUP_IMG) && take_int_array(r, "TURN_BOMB", d.TURN_BOMB) &&
            take_int_array(r, "TIME_PLAY", d.TIME_PLAY) && take_int_array(r, "TP_BLOCK", d.TP_BLOCK) &&
            take_bool_array(r, "SQR_SHOW", d.SQR_SHOW) && take(r, "USER_LOGIN", d.USER_LOGIN) &&
            take(r, "USER_COUNTRY", d.USER_COUNTRY) && take(r, "USER_AVATAR", d.USER_AVATAR) &&
            take(r, "USER_ID", d.USER_ID) && take(r, "USER_NAME", d.USER_NAME) &&
            take(r, "USER_MAIL", d.USER_MAIL) && take(r, "USER_PASS", d.USER_PASS);
  if (!ok) return false;
  out = std::move(d);
  return true;
}

void DTClass::setData() const {
  DT::CheckCallOne.clear();
  for (auto c : CheckCallOne) DT::CheckCallOne.push_back(static_cast<DT::CHECKCALLONE>(c));
  DT::GOLD = GOLD;
  DT::LEVEL = LEVEL;
  DT::ITEM_HINT = ITEM_HINT;
  DT::ITEM_MAGIC = ITEM_MAGIC;
  DT::ITEM_SHUFFLE = ITEM_SHUFFLE;
  DT::GIFT_VALUE_OLD = GIFT_VALUE_OLD;
  DT::GIFT_VALUE = GIFT_VALUE;
  DT::ID_THEME = ID_THEME;
  DT::SAVEALL = SAVEALL;
  DT::WIDTH = WIDTH;
  DT::HEIGHT = HEIGHT;
  DT::ALIGN_DIR = ALIGN_DIR;
  DT::ALIGN_TURN = ALIGN_TURN;
  DT::GROUP_IMG = GROUP_IMG;
  DT::TURN_BOMB = TURN_BOMB;
  DT::TIME_PLAY = TIME_PLAY;
  DT::TP_BLOCK = TP_BLOCK;
  DT::SQR_SHOW = SQR_SHOW;
  DT::USER_LOGIN = USER_LOGIN;
  DT::USER_COUNTRY = USER_COUNTRY;
  DT::USER_AVATAR = USER_AVATAR;
  DT::USER_ID = USER_ID;
  DT::USER_NAME = USER_NAME;
  DT::USER_MAIL = USER_MAIL;
  std::string plain;
  if (reveal_secret(USER_PASS, plain)) DT::USER_PASS = plain;
  else eng::log_line("data file: the saved password could not be unsealed; the default stays");
}

SETTINGClass::SETTINGClass() : MUSIC(DT::MUSIC), VIBRATE(DT::VIBRATE), RATING(DT::RATING), LANGUAGE(DT::LANGUAGE) {}

void SETTINGClass::setData() const {
  DT::MUSIC = MUSIC;
  DT::VIBRATE = VIBRATE;
  DT::RATING = RATING;
  DT::LANGUAGE = LANGUAGE;
}

Record SETTINGClass::to_record() const {
  Record r;
  r.kind = "SETTINGClass";
  r.members = {{"MUSIC", MUSIC}, {"VIBRATE", VIBRATE}, {"RATING", RATING}, {"LANGUAGE", LANGUAGE}};
  return r;
}

bool SETTINGClass::from_record(const Record& r, SETTINGClass& out) {
  if (r.kind != "SETTINGClass") return false;
  SETTINGClass s{NoCopy{}};
  if (!(take(r, "MUSIC", s.MUSIC) && take(r, "VIBRATE", s.VIBRATE) && take(r, "RATING", s.RATING) &&
        take(r, "LANGUAGE", s.LANGUAGE)))
    return false;
  out = s;
  return true;
}

// ---- saved board check ----

std::string saved_board_problem() {
  if (DT::SAVEALL) return "";
  if (DT::WIDTH < 1 || DT::HEIGHT < 1) return "non-positive board size";
  if (static_cast<long long>(DT::WIDTH) * DT::HEIGHT > board::kMaxCells) return "board larger than the tile pool";
  if (!DT::TP_BLOCK || !DT::TURN_BOMB || !DT::SQR_SHOW) return "board arrays missing";
  const int pictures = DT::GROUP_IMG == 0 || DT::GROUP_IMG == 1 ? board::kPicturesPerSet : 0;
  if (const char* p = board::restore_problem(DT::WIDTH, DT::HEIGHT, *DT::TP_BLOCK, *DT::SQR_SHOW, *DT::TURN_BOMB,
                                             pictures))
    return p;
  if (!DT::ALIGN_DIR || !DT::ALIGN_TURN || DT::ALIGN_DIR->empty() || DT::ALIGN_DIR->size() != DT::ALIGN_TURN->size())
    return "gravity program missing or uneven";
  if (!DT::TIME_PLAY || DT::TIME_PLAY->size() < 2) return "time missing";
  return "";
}

// ---- save files ----

namespace {

eng::Storage& storage() { return *eng::Engine::current().platform().storage; }

std::string folder() { return storage().data_path(); }

void write_record(const std::string& path, const Record& r) {
  if (!storage().write_atomic(path, eng::record::encode(r))) eng::log_line("save: could not write " + path);
}

// Reads a record, or sets an unreadable file aside (".bad") and returns false.
bool read_record(const std::string& path, Record& out) {
  auto bytes = storage().read(path);
  eng::record::DecodeError err = eng::record::DecodeError::Truncated;
  if (bytes) err = eng::record::decode(bytes->data(), bytes->size(), out);
  if (bytes && err == eng::record::DecodeError::None) return true;
  eng::log_line("save: " + path + " is not readable (" + std::string(eng::record::to_string(err)) +
                "); defaults are used and the file is set aside as .bad");
  storage().rename(path, path + ".bad");
  return false;
}

}  // namespace

std::string saveSystem::data_file() { return folder() + "/gdt.dtg"; }
std::string saveSystem::setting_file() { return folder() + "/GameSeting.mlx"; }

void saveSystem::SaveData() { write_record(data_file(), DTClass().to_record()); }

namespace {
// Reads one record file into the store: a missing file is written from the current values; an unreadable
// one or one of another kind is set aside and the defaults stay. Returns true when values were taken.
template <class R>
bool load_record(const std::string& path, const char* kind, void (*save)()) {
  if (!storage().exists(path)) {
    save();
    return false;
  }
  Record r;
  if (!read_record(path, r)) return false;
  R rec = R::empty();
  if (!R::from_record(r, rec)) {
    eng::log_line("save: " + path + " is not a " + kind + " record; defaults are used and the file is set aside as .bad");
    storage().rename(path, path + ".bad");
    return false;
  }
  rec.setData();
  return true;
}
}  // namespace

void saveSystem::LoadData() {
  if (!load_record<DTClass>(data_file(), "DTClass", SaveData)) return;
  const std::string problem = saved_board_problem();
  if (!problem.empty()) {
    // Progress stays; only the board in play is dropped, so the level is dealt fresh.
    eng::log_line("save: saved board dropped (" + problem + ")");
    DT::SAVEALL = true;
  }
}

void saveSystem::SaveSetting() { write_record(setting_file(), SETTINGClass().to_record()); }

void saveSystem::LoadSetting() { load_record<SETTINGClass>(setting_file(), "SETTINGClass", SaveSetting); }
