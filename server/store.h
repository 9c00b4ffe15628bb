// The accounts, sessions and statistics behind the protocol, on SQLite or PostgreSQL. Every operation is
// one transaction and safe to call from any thread; a database fault throws StoreError.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pfs {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The database cannot be reached (down, restarting, every connection busy past the wait): the call may be
// tried again later, and the service answers 503 with Retry-After rather than a fault.
struct StoreUnavailable : StoreError {
  using StoreError::StoreError;
};

struct Stat {
  std::string name;
  std::int32_t value = 0;
  bool operator==(const Stat&) const = default;
};

struct BoardEntry {
  std::int64_t position = 0;  // from 0 in the board's order (leaderboard); the rank from 1 (around)
  std::int64_t account_id = 0;
  std::string display_name;
  std::int32_t value = 0;
};

struct DeviceLogin {
  std::int64_t account_id = 0;
  bool created = false;
};

// E-mail and user name key are already lower case; they are what uniqueness is judged on.
struct Credentials {
  std::string email, username, username_key, password_hash;
};

struct Account {
  std::int64_t id = 0;
  std::string email, username, display_name, password_hash;  // empty where the account has none
  bool banned = false;
  std::int64_t created_s = 0;
};

// One row of the operator's list.
struct AccountSummary {
  std::int64_t id = 0;
  std::string email, username, display_name;
  bool banned = false;
  std::int64_t created_s = 0;
  std::optional<std::int32_t> level;  // its UserLevel, where it has one
};

// The cloud save of an account: the JSON text as sent, with the level it was judged by.
struct SaveRecord {
  std::string body;
  std::int32_t level = 0;
  std::int32_t schema = 0;
  std::int64_t version = 0;  // how many writes were kept; 0 for none
};

// The caller's place on a board: rank counts from 1, ties share it (1, 2, 2, 4); entries carry their rank
// in position.
struct Around {
  std::optional<std::int64_t> rank;  // none when the caller has no value of the statistic
  std::vector<BoardEntry> entries;
};

// A time on a daily puzzle's board: position from 0 in the board's order (fastest first, ties by the time of
// the submit, then account id).
struct DailyEntry {
  std::int64_t position = 0;
  std::int64_t account_id = 0;
  std::string display_name;
  std::int64_t millis = 0;
  std::int32_t moves = 0;
};

// How a device's account went into an account.
enum class LinkResult {
  linked,    // the device now logs into the account; a device account of its own was merged and removed
  same,      // the device already logs into the account
  conflict,  // the device's account has credentials of its own: two accounts of people are never merged
};

// The statistic the leaderboard, the bounds and the merge of two accounts judge progress by.
inline constexpr const char* kLevelStatistic = "UserLevel";

class Store {
 public:
  virtual ~Store() = default;
  // The account of a device, created when create is set; nullopt for an unknown device left uncreated.
  virtual std::optional<DeviceLogin> login_device(const std::string& device_id, bool create, std::int64_t now_s) = 0;
  // A new account with these credentials; nullopt when another account holds the e-mail or user name.
  virtual std::optional<std::int64_t> register_account(const Credentials& c, std::int64_t now_s) = 0;
  virtual void add_session(const std::string& ticket_hash, std::int64_t account_id, std::int64_t expires_s) = 0;
  // login_device, and for an account it makes, that account's session (add_session) with it: a store may write
  // both in one write, so a new device costs one commit, not two. A known device's session is not written
  // here: the caller judges the account first.
  virtual std::optional<DeviceLogin> login_device_with_session(const std::string& device_id, bool create,
                                                               std::int64_t now_s, const std::string& ticket_hash,
                                                               std::int64_t expires_s) {
    auto login = login_device(device_id, create, now_s);
    if (login && login->created) add_session(ticket_hash, login->account_id, expires_s);
    return login;
  }
  // The account of a session that has not expired at now_s.
  virtual std::optional<std::int64_t> session_account(const std::string& ticket_hash, std::int64_t now_s) = 0;
  virtual std::optional<Account> account(std::int64_t id) = 0;
  virtual std::optional<Account> account_by_email(const std::string& email) = 0;
  // Whether another account than account_id (0: any account) holds the e-mail or the user name key: asked
  // before a password is hashed, so a taken name costs no hash (the write still checks, for a race).
  virtual bool credentials_taken(const std::string& email, const std::string& username_key,
                                 std::int64_t account_id) = 0;
  // Gives credentials to an account that has none; false when it has some, or another account holds the
  // e-mail or user name.
  virtual bool attach_credentials(std::int64_t account_id, const Credentials& c) = 0;
  virtual void set_display_name(std::int64_t account_id, const std::string& name) = 0;
  // Writes the values; a value that changes takes now_us as the time it was reached, one written again
  // unchanged keeps its time (and so its place among ties). false, and nothing written, when the account
  // would then hold more than max_stats statistics.
  virtual bool set_statistics(std::int64_t account_id, const std::vector<Stat>& stats, std::int64_t now_us,
                              int max_stats) = 0;
  // The account's statistics by name.
  virtual std::vector<Stat> statistics(std::int64_t account_id) = 0;
  // Raises the statistic to value, held to at most its current value (0 when none) + burst + per_minute for
  // each minute since the last write that raised it (since the account was made, before any): a higher
  // value is cut to that bound, a lower one changes nothing. The value kept.
  virtual std::int32_t raise_statistic(std::int64_t account_id, const std::string& name, std::int32_t value,
                                       std::int64_t now_us, double per_minute, int burst) = 0;
  // Up to max entries from position start: highest value first, ties by the time reached, then account id.
  // since_us > 0 counts only values reached at or after it (the day's and the week's boards).
  virtual std::vector<BoardEntry> leaderboard(const std::string& statistic, std::int64_t start, int max,
                                              std::int64_t since_us = 0) = 0;
  // The account's rank on the all-time board of statistic and up to radius entries either side of it.
  virtual Around around(const std::string& statistic, std::int64_t account_id, int radius) = 0;

  // Sessions: one ended (logout, refresh), or all of an account's but one (a password change; "" for all).
  virtual void remove_session(const std::string& ticket_hash) = 0;
  virtual void remove_sessions(std::int64_t account_id, const std::string& except_hash) = 0;
  virtual void set_password(std::int64_t account_id, const std::string& password_hash) = 0;
  // The device, and the account it logged into unless that is account_id, become account_id's: a device
  // account's statistics go with whichever of the two has the higher UserLevel, its save likewise by level.
  virtual LinkResult link_device(std::int64_t account_id, const std::string& device_id) = 0;
  // The account and everything of it: sessions, devices, statistics, save. false for an unknown account.
  virtual bool remove_account(std::int64_t account_id) = 0;
  // A banned account's statistics leave the boards (kept aside, back on unban) and its sessions end.
  virtual bool set_banned(std::int64_t account_id, bool banned) = 0;
  // Drops one statistic of an account (the operator's reset); false for an unknown account.
  virtual bool reset_statistic(std::int64_t account_id, const std::string& name) = 0;
  // Accounts by id, at most limit, those whose id, e-mail, user name or display name holds search (any case).
  virtual std::vector<AccountSummary> list_accounts(int limit, const std::string& search) = 0;

  virtual std::optional<SaveRecord> save(std::int64_t account_id) = 0;
  // Keeps record unless the one kept has a higher level (equal: the newer write wins); the record kept.
  virtual SaveRecord put_save(std::int64_t account_id, const SaveRecord& record, std::int64_t now_us) = 0;
  // The daily puzzle of day ("YYYY-MM-DD"): the account's time is kept when it is its first or below the one
  // kept; the time kept.
  virtual std::int64_t put_daily(std::int64_t account_id, const std::string& day, std::int64_t millis,
                                 std::int32_t moves, std::int64_t now_us) = 0;
  // Up to max entries of the day's board from position start; banned and removed accounts are left out.
  virtual std::vector<DailyEntry> daily_board(const std::string& day, std::int64_t start, int max) = 0;
  // True while the database answers a query.
  virtual bool healthy() = 0;
  // Drops sessions that expired before now_s.
  virtual void sweep_sessions(std::int64_t now_s) = 0;
};

// What both stores share. The bound of raise_statistic: current + burst + per_minute for each minute from
// since_us to now_us.
std::int64_t raise_bound(std::int64_t current, std::int64_t since_us, std::int64_t now_us, double per_minute,
                         int burst);
// The rows around self in the board's order: up to radius of the nearest above (ties above first, then the
// higher values, each nearest first), self, and up to radius below (ties, then the lower values).
std::vector<BoardEntry> around_rows(const std::vector<BoardEntry>& ties_above, const std::vector<BoardEntry>& higher,
                                    const BoardEntry& self, const std::vector<BoardEntry>& ties_below,
                                    const std::vector<BoardEntry>& lower, int radius);
// Sets each entry's position to its rank, asking rank_of once per distinct value.
void rank_entries(std::vector<BoardEntry>& entries, const std::function<std::int64_t(std::int64_t)>& rank_of);

// "sqlite:FILE" or "postgresql://..." (also "postgres://..."), brought to the newest schema. connections is
// how many calls may run on the database at once (PostgreSQL: the pool's size; SQLite: its readers, beside
// the one writer that commits the queued writes in batches).
std::unique_ptr<Store> open_store(const std::string& url, int connections);

std::unique_ptr<Store> open_sqlite_store(const std::string& file, int connections);
// wait_ms: how long a call waits for one of the pool's connections before the store is unavailable.
std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections, int wait_ms = 5000);

// A database URL or any text about it with the password of user:password@ and of password= replaced by
// "***", for logs. Given the URL the text is about, also each quoted piece of that URL's password: libpq
// quotes the part of a malformed URL it could not read, which may be a piece of the password.
std::string redact_database_url(const std::string& text, const std::string& url = "");

// The schema steps, oldest first; step i brings a database from version i to i + 1.
struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};
const std::vector<Migration>& migrations();
int newest_schema_version();

}  // namespace pfs
