// The store on PostgreSQL: a bounded pool of connections, each with the statements prepared, so that any
// number of server processes can share one database. A call waits a bounded time for a connection; a
// connection that broke (the database restarted, or ended it) is dropped with the idle ones of its time, and
// a call that only reads or writes the same thing again is tried once more on a new one. The schema steps
// run under an advisory lock: processes that start together apply each step once.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <pqxx/pqxx>

#include "server/store.h"

namespace pfs {

namespace {

constexpr std::int64_t kMigrationLock = 0x7061697266616c6c;  // any fixed number the servers agree on

const std::pair<const char*, const char*> kStatements[] = {
    {"select_device", "SELECT id FROM accounts WHERE device_id = $1"},
    {"credentials_taken",
     "SELECT EXISTS (SELECT 1 FROM accounts WHERE (email = $1 OR username_key = $2) AND id <> $3)"},
    {"insert_device",
     "INSERT INTO accounts (device_id, created_at) VALUES ($1, $2) ON CONFLICT (device_id) DO NOTHING RETURNING id"},
    {"insert_credentials",
     "INSERT INTO accounts (email, username, username_key, password_hash, created_at) VALUES ($1, $2, $3, $4, $5) "
     "RETURNING id"},
    {"attach_credentials",
     "UPDATE accounts SET email = $2, username = $3, username_key = $4, password_hash = $5 "
     "WHERE id = $1 AND email IS NULL"},
    {"insert_session", "INSERT INTO sessions (ticket_hash, account_id, expires_at) VALUES ($1, $2, $3)"},
    {"select_session", "SELECT account_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2"},
    {"sweep_sessions", "DELETE FROM sessions WHERE expires_at <= $1"},
    {"select_account",
     "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, '') "
     "FROM accounts WHERE id = $1"},
    {"select_account_by_email",
     "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, '') "
     "FROM accounts WHERE email = $1"},
    {"update_display_name", "UPDATE accounts SET display_name = $2 WHERE id = $1"},
    {"lock_account", "SELECT id FROM accounts WHERE id = $1 FOR UPDATE"},
    {"upsert_statistic",
     "INSERT INTO statistics (account_id, name, value, reached_at) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (account_id, name) DO UPDATE SET "
     "reached_at = CASE WHEN statistics.value = EXCLUDED.value THEN statistics.reached_at "
     "ELSE EXCLUDED.reached_at END, value = EXCLUDED.value"},
    {"count_statistics", "SELECT COUNT(*) FROM statistics WHERE account_id = $1"},
    {"select_statistics", "SELECT name, value FROM statistics WHERE account_id = $1 ORDER BY name"},
    // The page is cut from the index first, so the rows skipped by the offset are never joined.
    {"leaderboard",
     "SELECT s.account_id, s.value, a.display_name FROM "
     "(SELECT account_id, value, reached_at FROM statistics WHERE name = $1 "
     " ORDER BY value DESC, reached_at, account_id LIMIT $2 OFFSET $3) AS s "
     "JOIN accounts AS a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_at, s.account_id"},
};

// libpq's own text names the server and the user: it goes to the log, never to a client, and never with a
// password (a malformed URL comes back whole in libpq's message).
std::string message_of(const std::exception& e, const std::string& url) {
  return redact_database_url(std::string("postgresql: ") + e.what(), url);
}
[[noreturn]] void rethrow(const std::exception& e, const std::string& url) { throw StoreError(message_of(e, url)); }

// The call may run again after its connection broke: it reads, or writes what it would write again.
enum class Idempotent : bool { no, yes };

// Errors that end the connection rather than the statement: the server shutting down or ending the backend
// (class 57P), or the connection failing (class 08).
bool connection_ended(const pqxx::sql_error& e) {
  const std::string& state = e.sqlstate();
  return state.starts_with("57P") || state.starts_with("08");
}

class PostgresStore final : public Store {
 public:
  PostgresStore(std::string url, int connections, int wait_ms)
      : url_(std::move(url)), capacity_(connections), wait_(wait_ms) {
    auto c = connect();
    migrate(*c);
    idle_.push_back(std::move(c));
    open_ = 1;
  }

  // Again after a break: the insert is ON CONFLICT DO NOTHING, so a second try finds the account the first made.
  std::optional<DeviceLogin> login_device(const std::string& device_id, bool create, std::int64_t now_s) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) -> std::optional<DeviceLogin> {
      pqxx::work w(c);
      auto r = w.exec_prepared("select_device", device_id);
      if (!r.empty()) return DeviceLogin{r[0][0].as<std::int64_t>(), false};
      if (!create) return std::nullopt;
      r = w.exec_prepared("insert_device", device_id, now_s);
      DeviceLogin out{0, true};
      if (r.empty()) {  // another server created it between the two statements
        r = w.exec_prepared("select_device", device_id);
        if (r.empty()) throw StoreError("postgresql: device account vanished");
        out.created = false;
      }
      out.account_id = r[0][0].as<std::int64_t>();
      w.commit();
      return out;
    });
  }

  bool credentials_taken(const std::string& email, const std::string& username_key, std::int64_t account_id) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return w.exec_prepared("credentials_taken", email, username_key, account_id).at(0).at(0).as<bool>();
    });
  }

  std::optional<std::int64_t> register_account(const Credentials& cr, std::int64_t now_s) override {
    return run(Idempotent::no, [&](pqxx::connection& c) -> std::optional<std::int64_t> {
      pqxx::work w(c);
      try {
        auto r = w.exec_prepared("insert_credentials", cr.email, cr.username, cr.username_key, cr.password_hash, now_s);
        const auto id = r.at(0).at(0).as<std::int64_t>();
        w.commit();
        return id;
      } catch (const pqxx::unique_violation&) {
        return std::nullopt;
      }
    });
  }

  void add_session(const std::string& ticket_hash, std::int64_t account_id, std::int64_t expires_s) override {
    run(Idempotent::no, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("insert_session", ticket_hash, account_id, expires_s);
      w.commit();
      return 0;
    });
  }

  std::optional<std::int64_t> session_account(const std::string& ticket_hash, std::int64_t now_s) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) -> std::optional<std::int64_t> {
      pqxx::read_transaction w(c);
      auto r = w.exec_prepared("select_session", ticket_hash, now_s);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::int64_t>();
    });
  }

  std::optional<Account> account(std::int64_t id) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return read_account(w.exec_prepared("select_account", id));
    });
  }

  std::optional<Account> account_by_email(const std::string& email) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return read_account(w.exec_prepared("select_account_by_email", email));
    });
  }

  bool attach_credentials(std::int64_t account_id, const Credentials& cr) override {
    return run(Idempotent::no, [&](pqxx::connection& c) {
      pqxx::work w(c);
      try {
        auto r =
            w.exec_prepared("attach_credentials", account_id, cr.email, cr.username, cr.username_key, cr.password_hash);
        if (r.affected_rows() != 1) return false;
        w.commit();
        return true;
      } catch (const pqxx::unique_violation&) {
        return false;
      }
    });
  }

  void set_display_name(std::int64_t account_id, const std::string& name) override {
    run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("update_display_name", account_id, name);
      w.commit();
      return 0;
    });
  }

  bool set_statistics(std::int64_t account_id, const std::vector<Stat>& stats, std::int64_t now_us,
                      int max_stats) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      // Two updates of one account count its statistics one after the other.
      w.exec_prepared("lock_account", account_id);
      for (const Stat& s : stats) w.exec_prepared("upsert_statistic", account_id, s.name, int{s.value}, now_us);
      if (w.exec_prepared("count_statistics", account_id).at(0).at(0).as<std::int64_t>() > max_stats) return false;
      w.commit();
      return true;
    });
  }

  std::vector<Stat> statistics(std::int64_t account_id) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<Stat> out;
      for (const auto& row : w.exec_prepared("select_statistics", account_id))
        out.push_back({row[0].as<std::string>(), row[1].as<std::int32_t>()});
      return out;
    });
  }

  std::vector<BoardEntry> leaderboard(const std::string& statistic, std::int64_t start, int max) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<BoardEntry> out;
      for (const auto& row : w.exec_prepared("leaderboard", statistic, std::int64_t{max}, start)) {
        out.push_back({start + static_cast<std::int64_t>(out.size()), row[0].as<std::int64_t>(),
                       row[2].as<std::string>(), row[1].as<std::int32_t>()});
      }
      return out;
    });
  }

  bool healthy() override {
    try {
      return run(Idempotent::yes, [](pqxx::connection& c) {
        pqxx::read_transaction w(c);
        return !w.exec("SELECT MAX(version) FROM schema_version").empty();
      });
    } catch (const StoreError&) {
      return false;
    }
  }

  void sweep_sessions(std::int64_t now_s) override {
    run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("sweep_sessions", now_s);
      w.commit();
      return 0;
    });
  }

 private:
  // A new connection; the database not answering makes the store unavailable, not faulty.
  std::unique_ptr<pqxx::connection> connect() {
    try {
      auto c = std::make_unique<pqxx::connection>(url_);
      c->set_variable("client_min_messages", "warning");
      for (const auto& [name, sql] : kStatements) c->prepare(name, sql);
      return c;
    } catch (const pqxx::broken_connection& e) {
      throw StoreUnavailable(message_of(e, url_));
    } catch (const pqxx::failure& e) {
      rethrow(e, url_);
    }
  }

  // Runs fn on a pooled connection. A connection that broke is dropped; an idempotent call then runs once
  // more on a new connection, and a break that stays is the database being unavailable.
  template <class Fn>
  std::invoke_result_t<Fn&, pqxx::connection&> run(Idempotent idempotent, Fn&& fn) {
    for (int attempt = 0;; ++attempt) {
      auto c = take();
      std::string broke;
      try {
        auto out = fn(*c);
        give_back(std::move(c));
        return out;
      } catch (const pqxx::broken_connection& e) {
        broke = message_of(e, url_);
      } catch (const pqxx::sql_error& e) {
        if (!connection_ended(e)) {
          give_back(std::move(c));
          rethrow(e, url_);
        }
        broke = message_of(e, url_);
      } catch (const pqxx::failure& e) {
        give_back(std::move(c));
        rethrow(e, url_);
      } catch (...) {
        give_back(std::move(c));
        throw;
      }
      c.reset();
      drop_broken();
      if (idempotent == Idempotent::no || attempt > 0) throw StoreUnavailable(broke);
    }
  }

  std::unique_ptr<pqxx::connection> take() {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, wait_, [this] { return !idle_.empty() || open_ < capacity_; }))
      throw StoreUnavailable("postgresql: all " + std::to_string(capacity_) + " connections stayed busy");
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    try {
      return connect();
    } catch (...) {
      release_one();
      throw;
    }
  }
  void give_back(std::unique_ptr<pqxx::connection> c) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(c));
    }
    ready_.notify_one();
  }
  void release_one() {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    ready_.notify_one();
  }
  // One connection broke: the idle ones most likely went with it (a restart ends them all), so they are
  // closed too, and the calls after open new ones instead of meeting each its own broken connection.
  void drop_broken() {
    std::vector<std::unique_ptr<pqxx::connection>> stale;
    {
      std::lock_guard lock(mutex_);
      --open_;
      stale.swap(idle_);
      open_ -= static_cast<int>(stale.size());
    }
    ready_.notify_all();
  }

  static std::optional<Account> read_account(const pqxx::result& r) {
    if (r.empty()) return std::nullopt;
    const auto& row = r[0];
    return Account{row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::string>(),
                   row[3].as<std::string>(), row[4].as<std::string>()};
  }

  void migrate(pqxx::connection& c) {
    try {
      pqxx::work w(c);
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
      const int version = w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0).as<int>();
      if (version > newest_schema_version()) {
        throw StoreError("the database's schema version " + std::to_string(version) + " is newer than this server's " +
                         std::to_string(newest_schema_version()));
      }
      for (const Migration& m : migrations()) {
        if (m.version <= version) continue;
        w.exec(m.postgres);
        w.exec_params("INSERT INTO schema_version (version, applied_at) VALUES ($1, EXTRACT(EPOCH FROM now())::BIGINT)",
                      m.version);
      }
      w.commit();
    } catch (const pqxx::failure& e) {
      rethrow(e, url_);
    }
  }

  std::string url_;
  int capacity_;
  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int open_ = 0;  // connections in use or idle
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections, int wait_ms) {
  return std::make_unique<PostgresStore>(url, connections < 1 ? 1 : connections, wait_ms < 1 ? 1 : wait_ms);
}

}  // namespace pfs
