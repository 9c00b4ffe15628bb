// The store on PostgreSQL: a bounded pool of connections, each with the statements prepared, so that any
// number of server processes can share one database. A call waits a bounded time for a connection; a
// connection that broke (the database restarted, or ended it) is dropped with the idle ones of its time, and
// a call that only reads or writes the same thing again is tried once more on a new one. The schema steps
// run under an advisory lock: processes that start together apply each step once.
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <condition_variable>
#include <mutex>
#include <type_traits>
#include <pqxx/pqxx>

#include "server/store.h"

namespace pfs {

namespace {

// It keys a transaction-scoped advisory lock in migrate(). Servers with different numbers would
// not wait for each other and could run the same schema step at once, so a change here must reach
// all servers of a database together.
constexpr std::int64_t kMigrationLock = 0x7061697266616c6c;  // any fixed number the servers agree on

// connect() prepares every row on each new connection, and the methods below run them by name. A
// name in exec_prepared must match one here, and the arguments must come in the order of $1, $2
// and so on; a mismatch shows only when the call runs. Readers take columns by position, so the
// order of a SELECT list matters too.
const std::pair<const char*, const char*> kStatements[] = {
    // A linked device logs into the account it was linked to; any other into the account it made.
    {"select_device",
     "SELECT account_id FROM device_links WHERE device_id = $1 UNION ALL "
     "SELECT id FROM accounts WHERE device_id = $1 LIMIT 1"},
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
     "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, ''), banned, "
     "created_at FROM accounts WHERE id = $1 AND NOT removed"},
    {"select_account_by_email",
     "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, ''), banned, "
     "created_at FROM accounts WHERE email = $1"},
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
    {"leaderboard_since",
     "SELECT s.account_id, s.value, a.display_name FROM "
     "(SELECT account_id, value, reached_at FROM statistics WHERE name = $1 AND reached_at >= $4 "
     " ORDER BY value DESC, reached_at, account_id LIMIT $2 OFFSET $3) AS s "
     "JOIN accounts AS a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_at, s.account_id"},
    {"select_statistic", "SELECT value, reached_at FROM statistics WHERE account_id = $1 AND name = $2"},
    {"level_clock", "SELECT COALESCE(level_at, created_at * 1000000) FROM accounts WHERE id = $1"},
    {"set_level_clock", "UPDATE accounts SET level_at = $2 WHERE id = $1"},
    {"rank_of", "SELECT 1 + COALESCE(SUM(n), 0)::BIGINT FROM board_counts WHERE name = $1 AND value > $2"},
    // The rows either side of (value $2, reached $3, account $4), nearest first, each an index range.
    {"ties_above",
     "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
     "WHERE s.name = $1 AND s.value = $2 AND (s.reached_at, s.account_id) < ($3, $4) "
     "ORDER BY s.reached_at DESC, s.account_id DESC LIMIT $5"},
    {"higher",
     "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
     "WHERE s.name = $1 AND s.value > $2 AND $3::BIGINT IS NOT NULL AND $4::BIGINT IS NOT NULL "
     "ORDER BY s.value, s.reached_at DESC, s.account_id DESC LIMIT $5"},
    {"ties_below",
     "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
     "WHERE s.name = $1 AND s.value = $2 AND (s.reached_at, s.account_id) > ($3, $4) "
     "ORDER BY s.reached_at, s.account_id LIMIT $5"},
    {"lower",
     "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
     "WHERE s.name = $1 AND s.value < $2 AND $3::BIGINT IS NOT NULL AND $4::BIGINT IS NOT NULL "
     "ORDER BY s.value DESC, s.reached_at, s.account_id LIMIT $5"},
    {"delete_session", "DELETE FROM sessions WHERE ticket_hash = $1"},
    {"delete_sessions_but", "DELETE FROM sessions WHERE account_id = $1 AND ticket_hash <> $2"},
    {"set_password", "UPDATE accounts SET password_hash = $2 WHERE id = $1"},
    {"account_has_email", "SELECT email IS NOT NULL FROM accounts WHERE id = $1"},
    {"insert_link",
     "INSERT INTO device_links (device_id, account_id) VALUES ($1, $2) "
     "ON CONFLICT (device_id) DO UPDATE SET account_id = EXCLUDED.account_id"},
    {"move_links", "UPDATE device_links SET account_id = $2 WHERE account_id = $1"},
    {"delete_statistics", "DELETE FROM statistics WHERE account_id = $1"},
    {"move_statistics", "UPDATE statistics SET account_id = $2 WHERE account_id = $1"},
    {"take_level_clock", "UPDATE accounts SET level_at = (SELECT level_at FROM accounts WHERE id = $1) WHERE id = $2"},
    {"take_display_name",
     "UPDATE accounts SET display_name = (SELECT display_name FROM accounts WHERE id = $1) "
     "WHERE id = $2 AND display_name = ''"},
    {"select_save_level", "SELECT level FROM saves WHERE account_id = $1"},
    {"delete_save", "DELETE FROM saves WHERE account_id = $1"},
    {"move_save", "UPDATE saves SET account_id = $2 WHERE account_id = $1"},
    {"delete_links", "DELETE FROM device_links WHERE account_id = $1"},
    {"delete_all_sessions", "DELETE FROM sessions WHERE account_id = $1"},
    {"delete_banned_statistics", "DELETE FROM banned_statistics WHERE account_id = $1"},
    // The row stays, empty, as on SQLite: an id is never another account's.
    {"delete_account",
     "UPDATE accounts SET device_id = NULL, email = NULL, username = NULL, username_key = NULL, "
     "password_hash = NULL, display_name = '', banned = false, level_at = NULL, removed = true "
     "WHERE id = $1 AND NOT removed"},
    {"set_banned", "UPDATE accounts SET banned = $2 WHERE id = $1 AND NOT removed"},
    {"hide_statistics",
     "INSERT INTO banned_statistics SELECT account_id, name, value, reached_at FROM statistics WHERE account_id = $1"},
    {"show_statistics",
     "INSERT INTO statistics SELECT account_id, name, value, reached_at FROM banned_statistics WHERE account_id = $1 "
     "ON CONFLICT DO NOTHING"},
    {"delete_statistic", "DELETE FROM statistics WHERE account_id = $1 AND name = $2"},
    {"delete_banned_statistic", "DELETE FROM banned_statistics WHERE account_id = $1 AND name = $2"},
    {"clear_level_clock", "UPDATE accounts SET level_at = NULL WHERE id = $1"},
    {"list_accounts",
     "SELECT a.id, COALESCE(a.email, ''), COALESCE(a.username, ''), a.display_name, a.banned, a.created_at, "
     "COALESCE((SELECT value FROM statistics WHERE account_id = a.id AND name = 'UserLevel'), "
     "(SELECT value FROM banned_statistics WHERE account_id = a.id AND name = 'UserLevel')) FROM accounts AS a "
     "WHERE NOT a.removed AND ($2 = '' OR a.id::TEXT = $2 OR strpos(lower(COALESCE(a.email, '')), lower($2)) > 0 "
     "OR strpos(lower(COALESCE(a.username, '')), lower($2)) > 0 OR strpos(lower(a.display_name), lower($2)) > 0) "
     "ORDER BY a.id LIMIT $1"},
    {"select_save", "SELECT body, level, save_schema, version FROM saves WHERE account_id = $1"},
    {"upsert_save",
     "INSERT INTO saves (account_id, level, save_schema, body, version, written_at) VALUES ($1, $2, $3, $4, 1, $5) "
     "ON CONFLICT (account_id) DO UPDATE SET level = EXCLUDED.level, save_schema = EXCLUDED.save_schema, "
     "body = EXCLUDED.body, version = saves.version + 1, written_at = EXCLUDED.written_at "
     "WHERE EXCLUDED.level >= saves.level"},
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
  // The codes are matched by prefix: 57P01 and 08006 end the connection, while 57014 (a cancelled
  // query) and 23505 (a duplicate key) leave it usable. An error without a code matches neither
  // and counts as the statement's own.
  const std::string& state = e.sqlstate();
  return state.starts_with("57P") || state.starts_with("08");
}

// Each method hands run() a lambda that opens its own transaction on the connection it is given. A
// transaction destroyed without commit() is rolled back, so an early return or an exception in a
// lambda undoes all its writes. A lambda marked Idempotent::yes may run twice and must not leave
// half-changed state in what it captures.
class PostgresStore final : public Store {
 public:
  // The first connection is opened here, so a database that does not answer fails the construction
  // rather than the first call.
  PostgresStore(std::string url, int connections, int wait_ms)
      : url_(std::move(url)), capacity_(connections), wait_(wait_ms) {
    auto c = connect();
    migrate(*c);
    idle_.push_back(std::move(c));
    // The connection just parked in idle_ takes up a slot. Left at 0, the count would let take()
    // open one connection more than capacity_.
    open_ = 1;
  }

  // Again after a break: the insert is ON CONFLICT DO NOTHING, so a second try finds the account the first made.
  std::optional<DeviceLogin> login_device(const std::string& device_id, bool create, std::int64_t now_s) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) -> std::optional<DeviceLogin> {
      pqxx::work w(c);
      auto r = w.exec_prepared("select_device", device_id);
      // Nothing has been written yet, so leaving without commit() loses nothing; the same holds
      // for the return below.
      if (!r.empty()) return DeviceLogin{r[0][0].as<std::int64_t>(), false};
      if (!create) return std::nullopt;
      // ON CONFLICT DO NOTHING returns no row when the device already has an account, so an empty
      // result means the insert lost a race, not that it failed.
      r = w.exec_prepared("insert_device", device_id, now_s);
      DeviceLogin out{0, true};
      if (r.empty()) {  // another server created it between the two statements
        // At PostgreSQL's default isolation each statement sees what was committed before it
        // began, so this second look finds the row that the first one missed.
        r = w.exec_prepared("select_device", device_id);
        if (r.empty()) throw StoreError("postgresql: device account vanished");
        // Of two servers racing on one new device, only the one whose insert returned a row
        // reports the account as created.
        out.created = false;
      }
      out.account_id = r[0][0].as<std::int64_t>();
      w.commit();
      return out;
    });
  }

  bool credentials_taken(const std::string& email, const std::string& username_key, std::int64_t account_id) override {
    // The account given is left out of the search, so its own email and username do not count as
    // taken. The answer can be out of date by the time of a write; register_account and
    // attach_credentials therefore rely on the unique constraints instead.
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return w.exec_prepared("credentials_taken", email, username_key, account_id).at(0).at(0).as<bool>();
    });
  }

  std::optional<std::int64_t> register_account(const Credentials& cr, std::int64_t now_s) override {
    // Not repeated after a break: if the first commit did go through, a second insert would
    // collide with the account it made and report the credentials as taken.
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
    // A repeat could meet the row that the first try left behind, so a break is reported to the
    // caller instead.
    run(Idempotent::no, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("insert_session", ticket_hash, account_id, expires_s);
      w.commit();
      // run() keeps the lambda's result in a variable, which cannot be void, so lambdas with
      // nothing to say return a 0 that is ignored.
      return 0;
    });
  }

  std::optional<std::int64_t> session_account(const std::string& ticket_hash, std::int64_t now_s) override {
    // A session is valid while expires_at is greater than now_s, and sweep_sessions deletes those
    // at or below it. One that expires at 100 is refused at 100 and swept at 100, so the two never
    // disagree.
    return run(Idempotent::yes, [&](pqxx::connection& c) -> std::optional<std::int64_t> {
      pqxx::read_transaction w(c);
      auto r = w.exec_prepared("select_session", ticket_hash, now_s);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::int64_t>();
    });
  }

  std::optional<Account> account(std::int64_t id) override {
    // The statement skips removed accounts, so a removed id gives nullopt just as an unknown one
    // does.
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return read_account(w.exec_prepared("select_account", id));
    });
  }

  std::optional<Account> account_by_email(const std::string& email) override {
    // There is no test for removed accounts here, since delete_account sets their email to NULL
    // and they can no longer match.
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return read_account(w.exec_prepared("select_account_by_email", email));
    });
  }

  bool attach_credentials(std::int64_t account_id, const Credentials& cr) override {
    // Not repeated after a break: the UPDATE needs email to be NULL, so a second try would find
    // the email set by the first and wrongly answer false.
    return run(Idempotent::no, [&](pqxx::connection& c) {
      pqxx::work w(c);
      try {
        auto r =
            w.exec_prepared("attach_credentials", account_id, cr.email, cr.username, cr.username_key, cr.password_hash);
        // No row changes when the account does not exist or already has an email.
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
      // The upsert keeps reached_at when the value is unchanged, so sending the same score again
      // does not cost a player the earlier place among ties. That also makes a second run after a
      // break harmless.
      for (const Stat& s : stats) w.exec_prepared("upsert_statistic", account_id, s.name, int{s.value}, now_us);
      // The count comes after the writes because only then is it known which names were new. With
      // max_stats 3, two stored and two new ones sent, it is 4: returning without commit() undoes
      // the whole batch, including values that were only updated. Exactly 3 is accepted.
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

  std::int32_t raise_statistic(std::int64_t account_id, const std::string& name, std::int32_t value,
                               std::int64_t now_us, double per_minute, int burst) override {
    // Again after a break: the second try reads what the first may have written and keeps the higher.
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      // The row lock makes raises of one account take turns. Without it two calls could read the
      // same current value and clock, and each be granted a raise from them.
      w.exec_prepared("lock_account", account_id);
      const auto current_row = w.exec_prepared("select_statistic", account_id, name);
      const bool had = !current_row.empty();
      const std::int64_t current = had ? current_row[0][0].as<std::int64_t>() : 0;
      const auto clock = w.exec_prepared("level_clock", account_id);
      // The clock is in microseconds: level_at when set, otherwise the account's creation time,
      // which is stored in seconds and multiplied by 1000000. Without an account row it is now, so
      // no time has passed.
      const std::int64_t since = clock.empty() ? now_us : clock[0][0].as<std::int64_t>();
      const std::int64_t next = std::min<std::int64_t>(value, raise_bound(current, since, now_us, per_minute, burst));
      // The value asked for is first cut to the bound, then kept from falling below what is
      // stored. Asked 50 with a bound of 14 and 10 stored, it keeps 14; asked 7 with 10 stored, it
      // keeps 10. With no stored row the cut value is taken as it is.
      const auto kept = static_cast<std::int32_t>(had ? std::max(current, next) : next);
      // Nothing rose, so neither reached_at nor the level clock is touched. Moving the clock here
      // would restart the measured time on a call that gained nothing.
      if (had && kept == current) return kept;
      w.exec_prepared("upsert_statistic", account_id, name, int{kept}, now_us);
      w.exec_prepared("set_level_clock", account_id, now_us);
      w.commit();
      return kept;
    });
  }

  Around around(const std::string& statistic, std::int64_t account_id, int radius) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      Around out;
      const auto mine = w.exec_prepared("select_statistic", account_id, statistic);
      // An account without this statistic is not on the board and gets the default Around, with no
      // entries.
      if (mine.empty()) return out;
      const auto value = mine[0][0].as<std::int32_t>();
      const auto reached = mine[0][1].as<std::int64_t>();
      // One helper serves all four neighbour statements, so each must accept the same five
      // parameters. That is why higher and lower contain the IS NOT NULL tests on $3 and $4: they
      // need neither, but PostgreSQL must see a parameter used with a type to prepare the
      // statement.
      const auto rows = [&](const char* name) {
        std::vector<BoardEntry> got;
        if (radius <= 0) return got;
        for (const auto& row : w.exec_prepared(name, statistic, value, reached, account_id, std::int64_t{radius}))
          got.push_back({0, row[0].as<std::int64_t>(), row[2].as<std::string>(), row[1].as<std::int32_t>()});
        return got;
      };
      // A rank is 1 plus the sum of n over all higher values, so equal values share a rank. If 900
      // has n = 2 and 800 has n = 1, then 900 ranks 1, 800 ranks 3 and 700 ranks 4.
      const auto rank_of = [&](std::int64_t v) {
        return w.exec_prepared("rank_of", statistic, static_cast<std::int32_t>(v)).at(0).at(0).as<std::int64_t>();
      };
      const auto self_row = w.exec_prepared("select_account", account_id);
      // The name is left empty when select_account finds no row; the value still comes from the
      // statistic read above.
      const BoardEntry self{0, account_id, self_row.empty() ? "" : self_row[0][3].as<std::string>(), value};
      // The lists arrive nearest first and each holds up to radius rows, since either side alone
      // may have to fill the space. The order in which the four queries run is unspecified and
      // does not matter, as they only read.
      out.entries = around_rows(rows("ties_above"), rows("higher"), self, rows("ties_below"), rows("lower"), radius);
      out.rank = rank_of(value);
      rank_entries(out.entries, rank_of);
      return out;
    });
  }

  void remove_session(const std::string& ticket_hash) override {
    run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("delete_session", ticket_hash);
      w.commit();
      return 0;
    });
  }

  void remove_sessions(std::int64_t account_id, const std::string& except_hash) override {
    run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      // The session whose hash equals except_hash stays; all others of the account end.
      w.exec_prepared("delete_sessions_but", account_id, except_hash);
      w.commit();
      return 0;
    });
  }

  void set_password(std::int64_t account_id, const std::string& password_hash) override {
    run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("set_password", account_id, password_hash);
      w.commit();
      return 0;
    });
  }

  LinkResult link_device(std::int64_t account_id, const std::string& device_id) override {
    // Links the device to account_id and, if the device already leads to another account, merges
    // that one into it in the same transaction. A second run after a commit that did go through
    // finds the device already there and answers same.
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("lock_account", account_id);
      const auto found = w.exec_prepared("select_device", device_id);
      if (!found.empty()) {
        const auto other = found[0][0].as<std::int64_t>();
        if (other == account_id) return LinkResult::same;
        // Both rows are locked before any level is compared. set_statistics, raise_statistic and
        // reset_statistic take the same lock, so they cannot change either side during the merge.
        w.exec_prepared("lock_account", other);
        // An account with an email is never merged away. Nothing has been written by this point,
        // so the conflict leaves both accounts as they were.
        if (w.exec_prepared("account_has_email", other).at(0).at(0).as<bool>()) return LinkResult::conflict;
        const auto level_of = [&](const char* statement, std::int64_t id) -> std::optional<std::int64_t> {
          // The two statements differ in their parameters: select_statistic also needs the
          // statistic's name, select_save_level only the account. Passing the wrong number would
          // make the call fail.
          const auto r = std::string(statement) == "select_statistic"
                             ? w.exec_prepared(statement, id, std::string(kLevelStatistic))
                             : w.exec_prepared(statement, id);
          if (r.empty()) return std::nullopt;
          return r[0][0].as<std::int64_t>();
        };
        // An empty optional is less than any value, so an account without a level loses to one
        // that has it, and two without compare as not greater. At 12 against 9 the other account's
        // statistics win; at 9 against 9 those of account_id stay. The winner's statistics are
        // kept as a whole, not name by name.
        if (level_of("select_statistic", other) > level_of("select_statistic", account_id)) {
          // Deleted before the move, because a name held by both accounts would break the unique
          // key on account and name.
          w.exec_prepared("delete_statistics", account_id);
          w.exec_prepared("move_statistics", other, account_id);
          // The clock follows the statistics, so raise_statistic goes on measuring from the time
          // that belongs to the level now kept.
          w.exec_prepared("take_level_clock", other, account_id);
        } else {
          w.exec_prepared("delete_statistics", other);
        }
        // Saves are judged by their own level, apart from the statistics, so the merged account
        // may keep the statistics of one and the save of the other.
        if (level_of("select_save_level", other) > level_of("select_save_level", account_id)) {
          w.exec_prepared("delete_save", account_id);
          w.exec_prepared("move_save", other, account_id);
        } else {
          w.exec_prepared("delete_save", other);
        }
        // Fills the name only where account_id has none. This and the clock above must be copied
        // before delete_account, which blanks both on the other row.
        w.exec_prepared("take_display_name", other, account_id);
        // Other devices linked to the account being emptied follow to account_id; otherwise they
        // would still log into a removed account.
        w.exec_prepared("move_links", other, account_id);
        for (const char* statement : {"delete_banned_statistics", "delete_all_sessions", "delete_account"})
          w.exec_prepared(statement, other);
      }
      // A device that had made its own account has no link row yet and gets one; a link that
      // move_links has just changed is set to the same account again.
      w.exec_prepared("insert_link", device_id, account_id);
      w.commit();
      return LinkResult::linked;
    });
  }

  bool remove_account(std::int64_t account_id) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      for (const char* statement :
           {"delete_all_sessions", "delete_links", "delete_statistics", "delete_banned_statistics", "delete_save"})
        w.exec_prepared(statement, account_id);
      // The statement skips rows already removed, so the answer is false for an unknown id and for
      // an account removed before.
      const bool found = w.exec_prepared("delete_account", account_id).affected_rows() == 1;
      w.commit();
      return found;
    });
  }

  bool set_banned(std::int64_t account_id, bool banned) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      // An unknown or removed account changes no row, and the statistics are left alone.
      if (w.exec_prepared("set_banned", account_id, banned).affected_rows() != 1) return false;
      // The order matters in both lists: rows are copied to the other table before they are
      // deleted from the first. They keep their reached_at, so lifting a ban restores the old
      // place among ties. If a live row of the same name exists by then, it wins over the hidden
      // one. Sessions ended by a ban do not come back.
      const std::initializer_list<const char*> ban = {"hide_statistics", "delete_statistics", "delete_all_sessions"};
      const std::initializer_list<const char*> unban = {"show_statistics", "delete_banned_statistics"};
      // The lists are named variables because an initializer_list does not own its elements; the
      // arrays behind them last only as long as these variables do.
      for (const char* statement : banned ? ban : unban) w.exec_prepared(statement, account_id);
      w.commit();
      return true;
    });
  }

  bool reset_statistic(std::int64_t account_id, const std::string& name) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::work w(c);
      // lock_account also finds the emptied row of a removed account, so select_account, which
      // skips those, has to confirm that the account is still in use.
      if (w.exec_prepared("lock_account", account_id).empty() || !w.exec_prepared("select_account", account_id).size())
        return false;
      // The statistic is in one table or the other depending on a ban, so both are cleared. An
      // account that never had it still gets true.
      w.exec_prepared("delete_statistic", account_id, name);
      w.exec_prepared("delete_banned_statistic", account_id, name);
      // With level_at NULL, level_clock falls back to the account's creation time, as for an
      // account whose level was never raised.
      if (name == kLevelStatistic) w.exec_prepared("clear_level_clock", account_id);
      w.commit();
      return true;
    });
  }

  std::vector<AccountSummary> list_accounts(int limit, const std::string& search) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<AccountSummary> out;
      // The search ignores case and looks inside email, username and display name, but an id must
      // match in full: 12 finds account 12 by id, not 112. strpos takes % and _ as plain
      // characters, unlike LIKE. Rows come in id order, so the limit keeps the lowest ids.
      for (const auto& row : w.exec_prepared("list_accounts", std::int64_t{limit}, search)) {
        AccountSummary a{row[0].as<std::int64_t>(),
                         row[1].as<std::string>(),
                         row[2].as<std::string>(),
                         row[3].as<std::string>(),
                         row[4].as<bool>(),
                         row[5].as<std::int64_t>(),
                         {}};
        // The level comes from the live statistics or, for a banned account, the hidden ones. With
        // neither, it stays unset, which differs from a level of 0.
        if (!row[6].is_null()) a.level = row[6].as<std::int32_t>();
        out.push_back(std::move(a));
      }
      return out;
    });
  }

  std::optional<SaveRecord> save(std::int64_t account_id) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return read_save(w.exec_prepared("select_save", account_id));
    });
  }

  SaveRecord put_save(std::int64_t account_id, const SaveRecord& r, std::int64_t now_us) override {
    // Not repeated after a break: each accepted write adds 1 to the version, so a second run could
    // count one save twice.
    return run(Idempotent::no, [&](pqxx::connection& c) {
      pqxx::work w(c);
      w.exec_prepared("upsert_save", account_id, int{r.level}, int{r.schema}, r.body, now_us);
      // The upsert silently skips a save of a lower level, so the row is read back to return what
      // is really stored. With level 8 at version 3 stored, a put of level 7 returns level 8 and
      // version 3, while a put of level 8 is written as version 4. A first save gets version 1.
      auto kept = read_save(w.exec_prepared("select_save", account_id));
      if (!kept) throw StoreError("postgresql: the save vanished");
      w.commit();
      return *kept;
    });
  }

  std::vector<BoardEntry> leaderboard(const std::string& statistic, std::int64_t start, int max,
                                      std::int64_t since_us) override {
    return run(Idempotent::yes, [&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<BoardEntry> out;
      // A since_us of 0 or less means the whole board. Both statements sort twice, because a join
      // need not keep the order of the page cut inside it.
      const auto rows = since_us > 0
                            ? w.exec_prepared("leaderboard_since", statistic, std::int64_t{max}, start, since_us)
                            : w.exec_prepared("leaderboard", statistic, std::int64_t{max}, start);
      for (const auto& row : rows) {
        // The position counts from start, using the size of out before this row is added: with
        // start 20, the third row gets 22.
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
        // MAX without GROUP BY gives one row even on an empty table, so the real test is whether
        // the query runs at all. Failures arrive as the exception below.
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
      // Silences notices such as the one CREATE TABLE IF NOT EXISTS gives when the table is
      // already there.
      c->set_variable("client_min_messages", "warning");
      // Prepared statements belong to one database session, so every new connection needs the full
      // set before it enters the pool.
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
      // Outside the try block: when no connection can be had, take() has already settled the slot
      // count, and its exception goes straight to the caller.
      auto c = take();
      std::string broke;
      try {
        // The transaction lives inside fn and is finished when fn returns or throws, so a
        // connection never goes back to the pool with one still open.
        auto out = fn(*c);
        give_back(std::move(c));
        return out;
      } catch (const pqxx::broken_connection& e) {
        broke = message_of(e, url_);
      } catch (const pqxx::sql_error& e) {
        if (!connection_ended(e)) {
          // The statement failed but the connection still works, so it is kept. A path that
          // neither returned nor dropped it would leave open_ too high and lose that slot for
          // good.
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
      // The broken connection is closed before drop_broken() frees its slot, so that no
      // replacement is opened while it still exists.
      c.reset();
      drop_broken();
      // An idempotent call that breaks at attempt 0 loops once and gives up at attempt 1; any
      // other call gives up at its first break.
      if (idempotent == Idempotent::no || attempt > 0) throw StoreUnavailable(broke);
    }
  }

  std::unique_ptr<pqxx::connection> take() {
    std::unique_lock lock(mutex_);
    // The condition is tested again on every wake-up, since another thread may have taken the
    // connection or slot that was announced. It is false at the deadline only if nothing is idle
    // and no slot is free.
    if (!ready_.wait_for(lock, wait_, [this] { return !idle_.empty() || open_ < capacity_; }))
      throw StoreUnavailable("postgresql: all " + std::to_string(capacity_) + " connections stayed busy");
    if (!idle_.empty()) {
      // The connection returned last is used first. Its slot was counted when it was opened, so
      // open_ does not change.
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // The slot is claimed before the lock is released, so threads arriving during the slow connect
    // cannot exceed capacity_, yet they can still take and return other connections.
    ++open_;
    lock.unlock();
    try {
      return connect();
    } catch (...) {
      // The failed connect gives its slot back and wakes a waiter; otherwise each failure would
      // shrink the pool by one.
      release_one();
      throw;
    }
  }
  // Puts a working connection back. open_ stays as it is, because it counts idle connections as
  // well as busy ones.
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
    // Declared outside the locked block so that the old connections are closed when the function
    // ends, without holding up other threads on the mutex.
    std::vector<std::unique_ptr<pqxx::connection>> stale;
    {
      std::lock_guard lock(mutex_);
      --open_;
      stale.swap(idle_);
      // With 5 open, 3 of them idle and 1 broken, this leaves 5 - 1 - 3 = 1, the one still in use
      // elsewhere. That one is not touched; its own call finds out whether it broke.
      open_ -= static_cast<int>(stale.size());
    }
    // Several slots may have come free at once, so all waiters are woken, not just one.
    ready_.notify_all();
  }

  // Shared by select_account and select_account_by_email, whose column lists must stay the same
  // and in this order. They turn NULL email, username and password hash into empty text, so
  // as<std::string>() never meets a NULL.
  static std::optional<Account> read_account(const pqxx::result& r) {
    if (r.empty()) return std::nullopt;
    const auto& row = r[0];
    return Account{row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::string>(),
                   row[3].as<std::string>(),  row[4].as<std::string>(), row[5].as<bool>(),
                   row[6].as<std::int64_t>()};
  }
  static std::optional<SaveRecord> read_save(const pqxx::result& r) {
    if (r.empty()) return std::nullopt;
    const auto& row = r[0];
    return SaveRecord{row[0].as<std::string>(), row[1].as<std::int32_t>(), row[2].as<std::int32_t>(),
                      row[3].as<std::int64_t>()};
  }

  // All steps run in one transaction, and PostgreSQL can roll back schema changes, so a step that
  // fails leaves the schema as it was before the first.
  void migrate(pqxx::connection& c) {
    try {
      pqxx::work w(c);
      // Taken before anything else, so the table's creation and the version check are covered too.
      // The lock ends with the transaction, whether it commits or fails.
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
      w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
      // Read after the lock is held, so a server that had to wait sees the steps the other one
      // committed. A new database gives 0.
      const int version = w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0).as<int>();
      if (version > newest_schema_version()) {
        // Not a pqxx exception, so it passes the catch below with its text unchanged.
        throw StoreError("the database's schema version " + std::to_string(version) + " is newer than this server's " +
                         std::to_string(newest_schema_version()));
      }
      for (const Migration& m : migrations()) {
        // At version 3, steps 1 to 3 are skipped and later ones run, each recording its own row.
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

  // Used to open connections and to redact the messages built from their errors.
  std::string url_;
  // The limit on open_, counting connections that are idle, in use or still being opened.
  int capacity_;
  std::chrono::milliseconds wait_;
  // Guards idle_ and open_. It is never held while a query runs or a connection is opened.
  std::mutex mutex_;
  std::condition_variable ready_;
  // Connections that no call is using. One in use is owned by the run() that took it.
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int open_ = 0;  // connections in use or idle
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, int connections, int wait_ms) {
  // Values below 1 become 1. With a capacity of 0, take() could never open a connection to replace
  // one that broke.
  return std::make_unique<PostgresStore>(url, connections < 1 ? 1 : connections, wait_ms < 1 ? 1 : wait_ms);
}

}  // namespace pfs
