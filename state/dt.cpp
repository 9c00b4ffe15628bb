// The state store, its records and the save files.
#include "state/dt.h"

#include <limits>

#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/storage.h"
#include "state/config.h"
#include "state/languages.h"
#include "state/secret.h"

using eng::record::Absent;
using eng::record::Record;
using eng::record::Value;

std::function<bool(BoardInPlay&)> DT::board_in_play;

void DT::awake() {
  saveSystem::LoadData();
  saveSystem::LoadSetting();
}

void DT::GAMESETTING(const std::string& _name, int vl1, bool vl2) {
  if (_name == "MUSIC") MUSIC = vl1;
  else if (_name == "VIBRATE") VIBRATE = vl2;
  else if (_name == "RATING") RATING = vl1;
  else if (_name == "LANGUAGE") LANGUAGE = vl1;
  else if (_name == "COLOR_MARKS") COLOR_MARKS = vl2;
  else if (_name == "REDUCED_MOTION") REDUCED_MOTION = vl2;
  else if (_name == "LARGE_TILES") LARGE_TILES = vl2;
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
      if (TP_BLOCK && TURN_BOMB && SQR_SHOW && TP_BLOCK->size() >= n && TURN_BOMB->size() >= n && SQR_SHOW->size() >= n)
        copy(n);
    }
  }
  saveSystem::SaveData();
}

// ---- records ----

namespace {

// A member's value as T; nullptr when the file lacks it, or holds it as another type (logged: a damaged
// file, or a type changed between versions). Either way the member keeps its default.
template <class T>
const T* find_as(const Record& r, const char* file, const char* name) {
  const Value* v = r.find(name);
  if (!v) return nullptr;
  if (const T* p = std::get_if<T>(v)) return p;
  eng::log_line(std::string(file) + ": member " + name + " has another type; its default is used");
  return nullptr;
}

// The kinds of field. Each names the member as the file spells it, the store static it mirrors and the
// record member holding its copy, and moves the value between the three:
//   reset        store = default            set_default  record = default
//   copy_store   record = store             set_store    store = record (setData)
//   write, read  record <-> file member     state        the value the state JSON shows, if any

// A number or a flag, copied as it is. A number read from a file is held to its range (an edited or damaged
// file must not give negative gold, a level past any table, or a count the game's additions would overflow).
template <class R, class T>
struct Plain {
  const char* name;
  T* store;
  T R::*member;
  T initial;
  T lo = std::numeric_limits<T>::lowest();
  T hi = std::numeric_limits<T>::max();

  void reset() const { *store = initial; }
  void set_default(R& rec) const { rec.*member = initial; }
  void copy_store(R& rec) const { rec.*member = *store; }
  void set_store(const R& rec) const { *store = rec.*member; }
  void write(const R& rec, Record& r) const { r.members.push_back({name, rec.*member}); }
  void read(const Record& r, const char* file, R& rec) const {
    const T* v = find_as<T>(r, file, name);
    if (!v) return;
    rec.*member = *v < lo ? lo : *v > hi ? hi : *v;
    if (rec.*member != *v)
      eng::log_line(std::string(file) + ": member " + name + " is out of range; " + std::to_string(rec.*member) +
                    " is used");
  }
  std::optional<DT::StateField> state() const {
    if constexpr (std::is_same_v<T, bool>) return DT::StateField{name, *store};
    else return DT::StateField{name, static_cast<std::int64_t>(*store)};
  }
};

constexpr const char* kDefaultPassKey = "default_user_pass";

// The file holds a sealed password this run has not opened yet, and no other has been set since.
bool password_pending() {
  return !DT::USER_PASS_sealed_on_file.empty() && !DT::USER_PASS_sealed_plain && DT::USER_PASS.empty();
}

enum class Settled { Known, Unknown, Replaced };

// Opens a pending password. One that can never be opened (its key is gone or was replaced, the text is
// damaged or edited) is replaced by a fresh one, never by the configured default, and the sign-in made
// with the old one is undone: the account holds the old password, so the player is asked to sign in again.
// One whose key store cannot answer now stays pending: the key may be back at the next try.
Settled settle_password() {
  if (!password_pending()) return Settled::Known;
  std::string plain;
  switch (unseal_secret(DT::USER_PASS_sealed_on_file, plain)) {
    case Unsealed::Opened:
      DT::USER_PASS = plain;
      DT::USER_PASS_sealed_plain = std::move(plain);
      return Settled::Known;
    case Unsealed::Unavailable: return Settled::Unknown;
    case Unsealed::Lost: break;
  }
  eng::log_line(
      "data file: the saved password could not be unsealed; a new one is drawn and the player signs in "
      "again");
  DT::USER_PASS = draw_account_password();
  DT::USER_LOGIN = false;
  DT::USER_PASS_sealed_on_file.clear();
  return Settled::Replaced;
}

// A text, whose default may be a configuration value. A sealed text (the password) is in the record and
// the file only in protected form.
struct Text {
  const char* name;
  std::string* store;
  std::string DTClass::*member;
  const char* initial;
  const char* config_key = nullptr;  // when set, the configuration's value replaces initial
  bool sealed = false;

  std::string default_value() const { return config_key ? config::get(config_key, initial) : initial; }
  void reset() const { *store = default_value(); }
  // No protected form of the default is made (it would draw a nonce): an empty one fails to unseal, and
  // set_store then leaves the store's default.
  void set_default(DTClass& rec) const { rec.*member = sealed ? std::string() : default_value(); }
  void copy_store(DTClass& rec) const {
    if (!sealed) {
      rec.*member = *store;
      return;
    }
    // Still not opened this run (the key store did not answer again): the file keeps what it held.
    if (password_pending()) {
      rec.*member = DT::USER_PASS_sealed_on_file;
      return;
    }
    // The configured default is never sealed: the file keeps what it held, before the first-run setup
    // nothing, and that setup draws the installation's own.
    if (store->empty() || *store == default_value()) {
      rec.*member = DT::USER_PASS_sealed_on_file;
      protected_secret_withheld();
      return;
    }
    if (!DT::USER_PASS_sealed_on_file.empty() && DT::USER_PASS_sealed_plain == *store) {
      rec.*member = DT::USER_PASS_sealed_on_file;
      protected_secret_kept();
      return;
    }
    rec.*member = protect_secret(*store);
    // Without a usable key store nothing can be sealed this run: keep what the file held, which a later run
    // can unseal, rather than write nothing and lose the password for good.
    if ((rec.*member).empty()) {
      rec.*member = DT::USER_PASS_sealed_on_file;
      return;
    }
    DT::USER_PASS_sealed_on_file = rec.*member;
    DT::USER_PASS_sealed_plain = *store;
  }
  void set_store(const DTClass& rec) const {
    if (!sealed) {
      *store = rec.*member;
      return;
    }
    // Opened once the whole record is in the store (settle_password): a password lost for good also
    // undoes the sign-in, which the same record sets.
    DT::USER_PASS_sealed_on_file = rec.*member;
    DT::USER_PASS_sealed_plain.reset();
    if ((rec.*member).empty()) {
      eng::log_line(
          "data file: the saved password could not be unsealed (there is none); the first run's setup "
          "draws one");
      *store = default_value();
    } else {
      store->clear();  // not known until it is opened
    }
  }
  void write(const DTClass& rec, Record& r) const { r.members.push_back({name, rec.*member}); }
  void read(const Record& r, const char* file, DTClass& rec) const {
    if (const auto* v = find_as<std::string>(r, file, name)) rec.*member = *v;
  }
  std::optional<DT::StateField> state() const {
    if (sealed) return std::nullopt;
    return DT::StateField{name, *store};
  }
};

// An array the store may hold none of: null by default, written absent. Store and record share it (the
// running clock counts down TIME_PLAY in place).
template <class E>
struct Array {
  using Ptr = std::shared_ptr<std::vector<E>>;
  const char* name;
  Ptr* store;
  Ptr DTClass::*member;

  void reset() const { *store = nullptr; }
  void set_default(DTClass& rec) const { rec.*member = nullptr; }
  void copy_store(DTClass& rec) const { rec.*member = *store; }
  void set_store(const DTClass& rec) const { *store = rec.*member; }
  void write(const DTClass& rec, Record& r) const {
    const Ptr& a = rec.*member;
    r.members.push_back({name, a ? Value(*a) : Value(Absent{})});
  }
  void read(const Record& r, const char* file, DTClass& rec) const {
    const Value* v = r.find(name);
    if (v && std::holds_alternative<Absent>(*v)) rec.*member = nullptr;
    else if (const auto* a = find_as<std::vector<E>>(r, file, name)) rec.*member = std::make_shared<std::vector<E>>(*a);
  }
  std::optional<DT::StateField> state() const { return std::nullopt; }
};

// The one-time actions done: CHECKCALLONE values in the store, their numbers in the file.
struct Calls {
  const char* name;
  std::vector<DT::CHECKCALLONE>* store;
  std::vector<std::int32_t> DTClass::*member;

  void reset() const { store->clear(); }
  void set_default(DTClass& rec) const { (rec.*member).clear(); }
  void copy_store(DTClass& rec) const {
    auto& out = rec.*member;
    out.clear();
    for (auto c : *store) out.push_back(static_cast<std::int32_t>(c));
  }
  void set_store(const DTClass& rec) const {
    store->clear();
    for (auto c : rec.*member) store->push_back(static_cast<DT::CHECKCALLONE>(c));
  }
  void write(const DTClass& rec, Record& r) const { r.members.push_back({name, rec.*member}); }
  void read(const Record& r, const char* file, DTClass& rec) const {
    if (const auto* v = find_as<std::vector<std::int32_t>>(r, file, name)) rec.*member = *v;
  }
  std::optional<DT::StateField> state() const { return std::nullopt; }
};

// A member the file layout keeps but nothing uses: always written absent, never read.
struct Reserved {
  const char* name;

  void reset() const {}
  void set_default(DTClass&) const {}
  void copy_store(DTClass&) const {}
  void set_store(const DTClass&) const {}
  void write(const DTClass&, Record& r) const { r.members.push_back({name, Absent{}}); }
  void read(const Record&, const char*, DTClass&) const {}
  std::optional<DT::StateField> state() const { return std::nullopt; }
};

using I32 = Plain<DTClass, std::int32_t>;
using I64 = Plain<DTClass, std::int64_t>;
using Flag = Plain<DTClass, bool>;
using Ints = Array<std::int32_t>;
using Bools = Array<bool>;
using DataField = std::variant<I32, I64, Flag, Text, Ints, Bools, Calls, Reserved>;

// The data file's members in the order they are written, with the store's defaults.
constexpr DataField kDataFields[] = {
    Calls{"CheckCallOne", &DT::CheckCallOne, &DTClass::CheckCallOne},
    I64{"GOLD", &DT::GOLD, &DTClass::GOLD, 0, 0, kMaxGold},
    I32{"LEVEL", &DT::LEVEL, &DTClass::LEVEL, 0, 0, kMaxLevelIndex},
    I32{"ITEM_HINT", &DT::ITEM_HINT, &DTClass::ITEM_HINT, 3, 0, kMaxCount},
    I32{"ITEM_MAGIC", &DT::ITEM_MAGIC, &DTClass::ITEM_MAGIC, 3, 0, kMaxCount},
    I32{"ITEM_SHUFFLE", &DT::ITEM_SHUFFLE, &DTClass::ITEM_SHUFFLE, 3, 0, kMaxCount},
    I32{"GIFT_VALUE_OLD", &DT::GIFT_VALUE_OLD, &DTClass::GIFT_VALUE_OLD, 0, 0, kGiftBoxFull},
    I32{"GIFT_VALUE", &DT::GIFT_VALUE, &DTClass::GIFT_VALUE, 0, 0, kMaxCount},
    I32{"ID_THEME", &DT::ID_THEME, &DTClass::ID_THEME, 0, 0, 4},
    Flag{"SAVEALL", &DT::SAVEALL, &DTClass::SAVEALL, true},
    I32{"WIDTH", &DT::WIDTH, &DTClass::WIDTH, 0},
    I32{"HEIGHT", &DT::HEIGHT, &DTClass::HEIGHT, 0},
    Ints{"ALIGN_DIR", &DT::ALIGN_DIR, &DTClass::ALIGN_DIR},
    Ints{"ALIGN_TURN", &DT::ALIGN_TURN, &DTClass::ALIGN_TURN},
    I32{"GROUP_IMG", &DT::GROUP_IMG, &DTClass::GROUP_IMG, 0},
    Ints{"TURN_BOMB", &DT::TURN_BOMB, &DTClass::TURN_BOMB},
    Ints{"TIME_PLAY", &DT::TIME_PLAY, &DTClass::TIME_PLAY},
    Ints{"TP_BLOCK", &DT::TP_BLOCK, &DTClass::TP_BLOCK},
    Reserved{"ID_SPR"},
    Bools{"SQR_SHOW", &DT::SQR_SHOW, &DTClass::SQR_SHOW},
    Flag{"USER_LOGIN", &DT::USER_LOGIN, &DTClass::USER_LOGIN, false},
    I32{"USER_COUNTRY", &DT::USER_COUNTRY, &DTClass::USER_COUNTRY, 0},
    I32{"USER_AVATAR", &DT::USER_AVATAR, &DTClass::USER_AVATAR, 0},
    Text{"USER_ID", &DT::USER_ID, &DTClass::USER_ID, "00000000000", "default_user_id"},
    Text{"USER_NAME", &DT::USER_NAME, &DTClass::USER_NAME, ""},
    Text{"USER_MAIL", &DT::USER_MAIL, &DTClass::USER_MAIL, "player@example.invalid", "default_user_mail"},
    Text{"USER_PASS", &DT::USER_PASS, &DTClass::USER_PASS, "", kDefaultPassKey, /*sealed=*/true},
    Ints{"UPLOAD_STATS", &DT::UPLOAD_STATS, &DTClass::UPLOAD_STATS},
};

using SettingField = std::variant<Plain<SETTINGClass, std::int32_t>, Plain<SETTINGClass, bool>>;

// The settings file's members in the order they are written, with the store's defaults.
constexpr SettingField kSettingFields[] = {
    Plain<SETTINGClass, std::int32_t>{"MUSIC", &DT::MUSIC, &SETTINGClass::MUSIC, 3},
    Plain<SETTINGClass, bool>{"VIBRATE", &DT::VIBRATE, &SETTINGClass::VIBRATE, true},
    Plain<SETTINGClass, std::int32_t>{"RATING", &DT::RATING, &SETTINGClass::RATING, 0},
    Plain<SETTINGClass, std::int32_t>{"LANGUAGE", &DT::LANGUAGE, &SETTINGClass::LANGUAGE, 0},
    Plain<SETTINGClass, bool>{"COLOR_MARKS", &DT::COLOR_MARKS, &SETTINGClass::COLOR_MARKS, false},
    Plain<SETTINGClass, bool>{"REDUCED_MOTION", &DT::REDUCED_MOTION, &SETTINGClass::REDUCED_MOTION, false},
    Plain<SETTINGClass, bool>{"LARGE_TILES", &DT::LARGE_TILES, &SETTINGClass::LARGE_TILES, false},
};

// The fields the state JSON shows, in the order the driver has always printed them, so that recorded runs
// of two builds compare line for line.
constexpr const char* kStateFields[] = {
    "LEVEL",   "GOLD",      "ITEM_HINT",   "ITEM_MAGIC",   "ITEM_SHUFFLE", "GIFT_VALUE", "GIFT_VALUE_OLD", "ID_THEME",
    "SAVEALL", "USER_NAME", "USER_AVATAR", "USER_COUNTRY", "MUSIC",        "VIBRATE",    "RATING",         "LANGUAGE"};

template <class Table, class F>
void each(const Table& table, F&& f) {
  for (const auto& field : table) std::visit(f, field);
}

template <class R, class Table>
Record write_fields(const Table& table, const char* kind, const R& rec) {
  Record r;
  r.kind = kind;
  each(table, [&](const auto& f) { f.write(rec, r); });
  return r;
}

// Starts from the defaults, so a file of an older version, or one with a damaged member, keeps the rest.
template <class R, class Table>
bool read_fields(const Table& table, const char* kind, const char* file, const Record& r, R& out) {
  if (r.kind != kind) return false;
  R rec = R::empty();
  each(table, [&](const auto& f) { f.read(r, file, rec); });
  out = std::move(rec);
  return true;
}

}  // namespace

void DT::reset_statics() {
  board_in_play = nullptr;
  USER_PASS_sealed_on_file.clear();
  USER_PASS_sealed_plain.reset();
  each(kDataFields, [](const auto& f) { f.reset(); });
  each(kSettingFields, [](const auto& f) { f.reset(); });
}

std::optional<std::string> DT::account_password() {
  switch (settle_password()) {
    case Settled::Unknown:
      eng::log_line("account: the password is sealed under a key the key store cannot give now; it is not sent");
      return std::nullopt;
    case Settled::Replaced:  // and signed out: nothing is attached until the player signs in again
      saveSystem::SaveData();
      return std::nullopt;
    case Settled::Known: break;
  }
  // Only a password the data file holds sealed: one that could not be sealed this run would be gone at
  // the next, while the account kept it.
  if (USER_PASS.empty() || USER_PASS == config::get(kDefaultPassKey, "") || USER_PASS_sealed_on_file.empty() ||
      USER_PASS_sealed_plain != USER_PASS) {
    eng::log_line("account: the password is not sealed in the data file; it is not sent");
    return std::nullopt;
  }
  return USER_PASS;
}

std::vector<DT::StateField> DT::state_fields() {
  std::vector<StateField> out;
  for (const char* name : kStateFields) {
    auto show = [&](const auto& f) {
      if (std::strcmp(f.name, name) != 0) return;
      if (auto s = f.state()) out.push_back(std::move(*s));
    };
    each(kDataFields, show);
    each(kSettingFields, show);
  }
  return out;
}

DTClass::DTClass() {
  // A password the key store could not open before is tried again, so that a store that answers again
  // keeps it, and one found lost is replaced in this very save.
  settle_password();
  each(kDataFields, [this](const auto& f) { f.copy_store(*this); });
}

DTClass::DTClass(NoCopy) {
  each(kDataFields, [this](const auto& f) { f.set_default(*this); });
}

Record DTClass::to_record() const { return write_fields(kDataFields, "DTClass", *this); }

bool DTClass::from_record(const Record& r, DTClass& out) {
  return read_fields(kDataFields, "DTClass", "data file", r, out);
}

void DTClass::setData() const {
  each(kDataFields, [this](const auto& f) { f.set_store(*this); });
}

SETTINGClass::SETTINGClass() {
  each(kSettingFields, [this](const auto& f) { f.copy_store(*this); });
}

SETTINGClass::SETTINGClass(NoCopy) {
  each(kSettingFields, [this](const auto& f) { f.set_default(*this); });
}

void SETTINGClass::setData() const {
  each(kSettingFields, [this](const auto& f) { f.set_store(*this); });
}

Record SETTINGClass::to_record() const { return write_fields(kSettingFields, "SETTINGClass", *this); }

bool SETTINGClass::from_record(const Record& r, SETTINGClass& out) {
  return read_fields(kSettingFields, "SETTINGClass", "settings file", r, out);
}

// ---- saved board check ----

std::string saved_board_problem() {
  if (DT::SAVEALL) return "";
  if (DT::WIDTH < 1 || DT::HEIGHT < 1) return "non-positive board size";
  if (static_cast<long long>(DT::WIDTH) * DT::HEIGHT > board::kMaxCells) return "board larger than the tile pool";
  if (!DT::TP_BLOCK || !DT::TURN_BOMB || !DT::SQR_SHOW) return "board arrays missing";
  // Only the two picture sets exist; a tile of another would be drawn with no picture.
  if (DT::GROUP_IMG != 0 && DT::GROUP_IMG != 1) return "picture set other than 0 or 1";
  const int pictures = board::kPicturesPerSet;
  if (const char* p =
          board::restore_problem(DT::WIDTH, DT::HEIGHT, *DT::TP_BLOCK, *DT::SQR_SHOW, *DT::TURN_BOMB, pictures))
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

// Moves an unreadable file out of the way under the first free name of path.bad, path.bad.1, ..., so that
// every earlier one is kept too: each may hold progress someone can still recover. Returns the name.
std::string set_aside(const std::string& path) {
  constexpr int kKept = 100;
  std::string to = path + ".bad";
  for (int n = 1; n < kKept && storage().exists(to); ++n) to = path + ".bad." + std::to_string(n);
  if (!storage().rename(path, to)) eng::log_line("save: " + path + " could not be set aside");
  return to;
}

// Reads a record, or sets an unreadable file aside and returns false.
bool read_record(const std::string& path, Record& out) {
  auto bytes = storage().read(path);
  eng::record::DecodeError err = eng::record::DecodeError::Truncated;
  if (bytes) err = eng::record::decode(bytes->data(), bytes->size(), out);
  if (bytes && err == eng::record::DecodeError::None) return true;
  eng::log_line("save: " + path + " is not readable (" + std::string(eng::record::to_string(err)) +
                "); defaults are used and the file is set aside as " + set_aside(path));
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
    eng::log_line("save: " + path + " is not a " + kind + " record; defaults are used and the file is set aside as " +
                  set_aside(path));
    return false;
  }
  rec.setData();
  return true;
}
}  // namespace

void saveSystem::LoadData() {
  if (!load_record<DTClass>(data_file(), "DTClass", SaveData)) return;
  switch (settle_password()) {
    case Settled::Unknown:
      eng::log_line("data file: the key store is unavailable; the saved password stays sealed until it answers");
      break;
    case Settled::Replaced:  // saved at once: a run that ends early must not come back to the lost one
      SaveData();
      break;
    case Settled::Known: break;
  }
  const std::string problem = saved_board_problem();
  if (!problem.empty()) {
    // Progress stays; only the board in play is dropped, so the level is dealt fresh.
    eng::log_line("save: saved board dropped (" + problem + ")");
    DT::SAVEALL = true;
  }
}

void saveSystem::SaveSetting() { write_record(setting_file(), SETTINGClass().to_record()); }

void saveSystem::LoadSetting() {
  // A first run takes what the device asks for before the file is written; afterwards the file decides.
  const eng::Device* d = eng::Engine::current().platform().device;
  if (d && !storage().exists(setting_file())) {
    DT::REDUCED_MOTION = d->prefers_reduced_motion;
    const int spoken =
        lang::first_supported(d->languages.empty() ? std::vector<std::string>{d->language} : d->languages);
    DT::LANGUAGE = spoken < 0 ? 0 : spoken;
  }
  load_record<SETTINGClass>(setting_file(), "SETTINGClass", SaveSetting);
  // A language named on the command line is the player's choice now, kept for the runs after.
  if (d && d->language_chosen)
    if (const int named = lang::find(d->language); named >= 0 && named != DT::LANGUAGE) {
      DT::LANGUAGE = named;
      SaveSetting();
    }
}
