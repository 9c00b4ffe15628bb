// The accounts, sessions and statistics behind the protocol, on SQLite or PostgreSQL. Every operation is
// one transaction and safe to call from any thread; a database fault throws StoreError.
#pragma once
#include <cstdint>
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
  std::int64_t position = 0;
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
};

class Store {
 public:
  virtual ~Store() = default;
  // The account of a device, created when create is set; nullopt for an unknown device left uncreated.
  virtual std::optional<DeviceLogin> login_device(const std::string& device_id, bool create, std::int64_t now_s) = 0;
  // A new account with these credentials; nullopt when another account holds the e-mail or user name.
  virtual std::optional<std::int64_t> register_account(const Credentials& c, std::int64_t now_s) = 0;
  virtual void add_session(const std::string& ticket_hash, std::int64_t account_id, std::int64_t expires_s) = 0;
  // login_device and then, for the account it gives, add_session. A store may do both in one write, so a new
  // device's account and its session cost one commit, not two.
  virtual std::optional<DeviceLogin> login_device_with_session(const std::string& device_id, bool create,
                                                               std::int64_t now_s, const std::string& ticket_hash,
                                                               std::int64_t expires_s) {
    auto login = login_device(device_id, create, now_s);
    if (login) add_session(ticket_hash, login->account_id, expires_s);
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
  // Up to max entries from position start: highest value first, ties by the time reached, then account id.
  virtual std::vector<BoardEntry> leaderboard(const std::string& statistic, std::int64_t start, int max) = 0;
  // True while the database answers a query.
  virtual bool healthy() = 0;
  // Drops sessions that expired before now_s.
  virtual void sweep_sessions(std::int64_t now_s) = 0;
};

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
