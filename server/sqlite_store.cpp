// The store on SQLite: WAL, so readers never wait for the writer and several processes may share the file;
// synchronous=FULL, so a call is answered only after its transaction is on disk; reader connections for the
// calls that only read, and cached prepared statements.
//
// Writes are committed in groups: each call queues its write, one writer thread runs everything queued in
// one transaction (each write inside a savepoint of its own, so one that fails or refuses leaves the others),
// and answers the calls only once that commit is synced. One fsync then carries many calls' writes. The
// writer takes the lock at BEGIN (IMMEDIATE), so writers of other processes queue on the busy timeout
// instead of one failing at the upgrade from reading.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/store.h"

namespace pfs {

namespace {

// Keeps accounts, device links, sessions, statistics, saves and daily times in one SQLite file
// behind the Store interface. A read leases an idle Connection, runs a cached Statement through a
// Use, and gives the connection back on return. A change goes to write() as a lambda, which the
// committer thread runs while the caller waits, so the lambda can fill the caller's locals by
// reference. When it returns false its changes are undone and those locals carry the refusal; an
// exception is thrown again in the calling thread. SQLite's error codes become exception types
// first, so that methods can tell a broken constraint or a held lock from other failures.
struct ConstraintError : StoreError {
  using StoreError::StoreError;
};
// Another process held the lock for longer than the busy timeout: worth trying again later.
struct BusyError : StoreUnavailable {
  using StoreUnavailable::StoreUnavailable;
};

// The low byte of an extended code is its primary code, so one test covers a whole family:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. The type thrown
// decides what follows: registration and attaching credentials turn a ConstraintError into a
// refusal, and the constructor of the store retries on a BusyError.
[[noreturn]] void fail_with(int code, const std::string& message) {
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError(message);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) throw BusyError(message);
  throw StoreError(message);
}

// Takes the code and the text of the connection's latest failure, so it must run before another
// call on the same connection replaces them.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  fail_with(sqlite3_extended_errcode(db), std::string("sqlite: ") + what + ": " + sqlite3_errmsg(db));
}

// One prepared statement, kept as long as its Connection and run again with new values. The order
// of use is bind, then step while rows are wanted, then reset, which Use takes care of. Parameters
// count from 1, columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // The persistent flag tells SQLite that the statement will be kept for long, and -1 makes it
    // read the SQL up to its terminating null. If preparing fails, the constructor throws with
    // stmt_ still null, so there is nothing to finalize.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds are kept by reference (SQLITE_STATIC): the values outlive the statement's use, which ends in
  // reset() before the caller's arguments go.
  Statement& bind(int i, std::int64_t v) {
    if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) fail(db_, "bind");
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
      fail(db_, "bind");
    return *this;
  }
  // A temporary would be gone before the statement reads it.
  Statement& bind(int i, std::string&& v) = delete;
  // true for a row, false when done.
  bool step() {
    // Errors leave through fail(), which does not return, so false means that the rows have run
    // out and never that the statement broke.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  bool null(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) {
    // The text is asked for before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the bytes of that converted form. The result is copied
    // because SQLite's pointer dies at the next step or reset. A NULL column reads as an empty
    // string, so a caller that must tell the two apart asks null() first.
    const auto* p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  void reset() {
    // Resetting also ends the read that an unfinished SELECT holds open; many callers stop after
    // the first row, and a connection left like that would keep seeing an old snapshot. Clearing
    // the bindings then drops the pointers into the caller's strings.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement in use: reset when the use ends, however it ends.
class Use {
 public:
  // Holds a reference only: the Statement belongs to the Connection's cache and must outlive this
  // object. Use cannot be copied, so one use means one reset.
  explicit Use(Statement& s) : s_(s) {}
  ~Use() { s_.reset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Statement* operator->() { return &s_; }

 private:
  Statement& s_;
};

// One SQLite connection with its own cache of prepared statements. One thread at a time may use
// it: a Lease ensures that for readers, and the committer thread for the writer.
class Connection {
 public:
  explicit Connection(const std::string& file) {
    // NOMUTEX turns off SQLite's own locking of the connection, which relies on no two threads
    // using it at once.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and has to be closed.
      // The message is copied first, since closing frees it; without a handle, closing null does
      // nothing.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("sqlite: open " + file + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Milliseconds: a statement that meets another process's lock keeps trying for up to 10
    // seconds before it fails as busy.
    sqlite3_busy_timeout(db_, 10000);
    // Both settings belong to the connection and not to the file, so they are made again for each
    // one opened. SQLite ignores a change of foreign_keys inside a transaction, so this has to
    // come before the first BEGIN.
    exec("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
  }
  ~Connection() {
    // Statements must be finalized before the close: sqlite3_close refuses while some remain, and
    // the map itself would be destroyed only after this body has run.
    statements_.clear();
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The text from sqlite3_exec is allocated by SQLite, so it is copied and then released with
      // sqlite3_free before the throw.
      const std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      fail_with(sqlite3_extended_errcode(db_), std::string("sqlite: ") + message);
    }
  }
  // The statements are string constants, so their address names them.
  Use use(const char* sql) {
    // A statement is prepared at its first use on this connection and reused afterwards; if
    // preparing throws, the slot stays null and the next call tries again. Two live Uses of the
    // same SQL on one connection would share one Statement, and the first to end would reset the
    // other. That is why callers close a scope before they run the same SQL again.
    auto& s = statements_[sql];
    if (!s) s = std::make_unique<Statement>(db_, sql);
    return Use(*s);
  }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
};

// A write transaction; rolls back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock now, so what the transaction reads cannot be changed by another
  // writer before it commits. If BEGIN itself fails, the constructor throws and the destructor
  // does not run, so no ROLLBACK is sent.
  explicit Transaction(Connection& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // The result is ignored on purpose: a destructor must not throw, and after some errors SQLite
    // has already rolled the transaction back, so that this ROLLBACK finds nothing to undo.
    if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    // done_ is set only after COMMIT succeeds. A COMMIT that fails as busy leaves the transaction
    // open, and the destructor then rolls it back.
    c_.exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

// A linked device logs into the account it was linked to; any other into the account it made.
constexpr const char* kSelectDevice =
    "SELECT account_id FROM device_links WHERE device_id = ?1 UNION ALL "
    "SELECT id FROM accounts WHERE device_id = ?1 LIMIT 1";
// ?3 leaves one account out of the search, so an account's own email or username does not count as
// taken. A NULL column never equals a value, so accounts without credentials do not match.
constexpr const char* kCredentialsTaken =
    "SELECT EXISTS (SELECT 1 FROM accounts WHERE (email = ?1 OR username_key = ?2) AND id <> ?3)";
// A device that already has an account yields no row instead of an error, and insert_device takes
// the missing row as the sign to look the account up.
constexpr const char* kInsertDevice =
    "INSERT INTO accounts (device_id, created_at) VALUES (?1, ?2) ON CONFLICT (device_id) DO NOTHING RETURNING id";
constexpr const char* kInsertCredentials =
    "INSERT INTO accounts (email, username, username_key, password_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "RETURNING id";
// The test for a NULL email makes this a one-time step: an account that has credentials matches no
// row, and attach_credentials sees a change count of 0.
constexpr const char* kAttachCredentials =
    "UPDATE accounts SET email = ?2, username = ?3, username_key = ?4, password_hash = ?5 "
    "WHERE id = ?1 AND email IS NULL";
constexpr const char* kInsertSession = "INSERT INTO sessions (ticket_hash, account_id, expires_at) VALUES (?1, ?2, ?3)";
// A session ends at the very second it expires: with expires_at 500 it is found at 499 and not at
// 500. kSweepSessions uses the exact opposite test, so it never deletes a session that this would
// still accept.
constexpr const char* kSelectSession = "SELECT account_id FROM sessions WHERE ticket_hash = ?1 AND expires_at > ?2";
constexpr const char* kSweepSessions = "DELETE FROM sessions WHERE expires_at <= ?1";
constexpr const char* kSelectAccount =
    "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, ''), banned, "
    "created_at FROM accounts WHERE id = ?1 AND removed = 0";
// Needs no test of removed, unlike kSelectAccount: kDeleteAccount sets the email to NULL, so a
// removed account cannot match.
constexpr const char* kSelectAccountByEmail =
    "SELECT id, COALESCE(email, ''), COALESCE(username, ''), display_name, COALESCE(password_hash, ''), banned, "
    "created_at FROM accounts WHERE email = ?1";
constexpr const char* kUpdateDisplayName = "UPDATE accounts SET display_name = ?2 WHERE id = ?1";
// Sending the same value again keeps the time it was first reached, so a player does not lose a
// tie by reporting twice. With 40 stored at time 100, another 40 at 200 keeps 100, while 41 at
// 200, or a drop to 39, takes 200. Both SET expressions see the row as it was before the update,
// so their order does not matter.
constexpr const char* kUpsertStatistic =
    "INSERT INTO statistics (account_id, name, value, reached_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (account_id, name) DO UPDATE SET "
    "reached_at = CASE WHEN statistics.value = excluded.value THEN statistics.reached_at ELSE excluded.reached_at END, "
    "value = excluded.value";
constexpr const char* kCountStatistics = "SELECT COUNT(*) FROM statistics WHERE account_id = ?1";
constexpr const char* kSelectStatistics = "SELECT name, value FROM statistics WHERE account_id = ?1 ORDER BY name";
// The page is cut from the index first, so the rows skipped by the offset are never joined.
constexpr const char* kLeaderboard =
    "SELECT s.account_id, s.value, a.display_name FROM "
    "(SELECT account_id, value, reached_at FROM statistics WHERE name = ?1 "
    " ORDER BY value DESC, reached_at, account_id LIMIT ?2 OFFSET ?3) AS s "
    "JOIN accounts AS a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_at, s.account_id";
// Filters on when the present value was reached, not on when it was last sent: repeating an
// unchanged value does not bring a row into the period. The order is given again outside the
// subquery because a join does not promise to keep it.
constexpr const char* kLeaderboardSince =
    "SELECT s.account_id, s.value, a.display_name FROM "
    "(SELECT account_id, value, reached_at FROM statistics WHERE name = ?1 AND reached_at >= ?4 "
    " ORDER BY value DESC, reached_at, account_id LIMIT ?2 OFFSET ?3) AS s "
    "JOIN accounts AS a ON a.id = s.account_id ORDER BY s.value DESC, s.reached_at, s.account_id";
constexpr const char* kSelectStatistic = "SELECT value, reached_at FROM statistics WHERE account_id = ?1 AND name = ?2";
// The clock counts in microseconds while created_at is in seconds, hence the factor. An account
// whose level was never written, or was reset, is measured from its creation.
constexpr const char* kLevelClock = "SELECT COALESCE(level_at, created_at * 1000000) FROM accounts WHERE id = ?1";
constexpr const char* kSetLevelClock = "UPDATE accounts SET level_at = ?2 WHERE id = ?1";
// One more than the number of entries with a higher value, so equal values share a rank. If
// board_counts holds two entries at 50 and three at 40, then 50 ranks 1, 40 ranks 3 and 30 ranks
// 6.
constexpr const char* kRankOf = "SELECT 1 + COALESCE(SUM(n), 0) FROM board_counts WHERE name = ?1 AND value > ?2";
// The rows either side of (value ?2, reached ?3, account ?4), nearest first, each an index range.
constexpr const char* kTiesAbove =
    "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
    "WHERE s.name = ?1 AND s.value = ?2 AND (s.reached_at, s.account_id) < (?3, ?4) "
    "ORDER BY s.reached_at DESC, s.account_id DESC LIMIT ?5";
// Skips ?3 and ?4 but still numbers its limit ?5, so that around() can bind all four neighbour
// queries the same way. SQLite accepts a value for a skipped number below the highest one used.
constexpr const char* kHigher =
    "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
    "WHERE s.name = ?1 AND s.value > ?2 ORDER BY s.value, s.reached_at DESC, s.account_id DESC LIMIT ?5";
constexpr const char* kTiesBelow =
    "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
    "WHERE s.name = ?1 AND s.value = ?2 AND (s.reached_at, s.account_id) > (?3, ?4) "
    "ORDER BY s.reached_at, s.account_id LIMIT ?5";
constexpr const char* kLower =
    "SELECT s.account_id, s.value, a.display_name FROM statistics AS s JOIN accounts AS a ON a.id = s.account_id "
    "WHERE s.name = ?1 AND s.value < ?2 ORDER BY s.value DESC, s.reached_at, s.account_id LIMIT ?5";
constexpr const char* kDeleteSession = "DELETE FROM sessions WHERE ticket_hash = ?1";
constexpr const char* kDeleteSessionsBut = "DELETE FROM sessions WHERE account_id = ?1 AND ticket_hash <> ?2";
constexpr const char* kSetPassword = "UPDATE accounts SET password_hash = ?2 WHERE id = ?1";
constexpr const char* kAccountExists = "SELECT EXISTS (SELECT 1 FROM accounts WHERE id = ?1 AND removed = 0)";
constexpr const char* kInsertLink =
    "INSERT INTO device_links (device_id, account_id) VALUES (?1, ?2) "
    "ON CONFLICT (device_id) DO UPDATE SET account_id = excluded.account_id";
constexpr const char* kMoveLinks = "UPDATE device_links SET account_id = ?2 WHERE account_id = ?1";
constexpr const char* kDeleteStatistics = "DELETE FROM statistics WHERE account_id = ?1";
// Keeps the names, so the receiving account's own statistics must be deleted first, or a name held
// by both would break the unique pair of account and name.
constexpr const char* kMoveStatistics = "UPDATE statistics SET account_id = ?2 WHERE account_id = ?1";
constexpr const char* kTakeLevelClock =
    "UPDATE accounts SET level_at = (SELECT level_at FROM accounts WHERE id = ?1) WHERE id = ?2";
// Fills in a name only where the receiving account has none; a name already chosen stays.
constexpr const char* kTakeDisplayName =
    "UPDATE accounts SET display_name = (SELECT display_name FROM accounts WHERE id = ?1) "
    "WHERE id = ?2 AND display_name = ''";
constexpr const char* kSelectSaveLevel = "SELECT level FROM saves WHERE account_id = ?1";
constexpr const char* kDeleteSave = "DELETE FROM saves WHERE account_id = ?1";
constexpr const char* kMoveSave = "UPDATE saves SET account_id = ?2 WHERE account_id = ?1";
constexpr const char* kDeleteLinks = "DELETE FROM device_links WHERE account_id = ?1";
constexpr const char* kDeleteAllSessions = "DELETE FROM sessions WHERE account_id = ?1";
constexpr const char* kDeleteBannedStatistics = "DELETE FROM banned_statistics WHERE account_id = ?1";
// The row stays, empty, so that SQLite never gives its id to a new account.
constexpr const char* kDeleteAccount =
    "UPDATE accounts SET device_id = NULL, email = NULL, username = NULL, username_key = NULL, password_hash = NULL, "
    "display_name = '', banned = 0, level_at = NULL, removed = 1 WHERE id = ?1 AND removed = 0";
constexpr const char* kSetBanned = "UPDATE accounts SET banned = ?2 WHERE id = ?1 AND removed = 0";
// Copies the rows aside with their reached_at, so a lifted ban can bring back the same places in
// ties. The leaderboard queries read statistics alone and need no test for banned accounts.
constexpr const char* kHideStatistics =
    "INSERT INTO banned_statistics SELECT account_id, name, value, reached_at FROM statistics WHERE account_id = ?1";
// A statistic the account already holds wins over the copy set aside for the same name.
constexpr const char* kShowStatistics =
    "INSERT INTO statistics SELECT account_id, name, value, reached_at FROM banned_statistics WHERE account_id = ?1 "
    "ON CONFLICT DO NOTHING";
constexpr const char* kDeleteStatistic = "DELETE FROM statistics WHERE account_id = ?1 AND name = ?2";
constexpr const char* kDeleteBannedStatistic = "DELETE FROM banned_statistics WHERE account_id = ?1 AND name = ?2";
constexpr const char* kClearLevelClock = "UPDATE accounts SET level_at = NULL WHERE id = ?1";
// The level comes from statistics or, for a banned account, from the rows set aside; with neither
// it is NULL. The search text matches an id as a whole and the email, username and display name in
// part, without regard to ASCII case: 12 finds account 12 and a player called x12, but not account
// 112 by its id.
constexpr const char* kListAccounts =
    "SELECT a.id, COALESCE(a.email, ''), COALESCE(a.username, ''), a.display_name, a.banned, a.created_at, "
    "COALESCE((SELECT value FROM statistics WHERE account_id = a.id AND name = 'UserLevel'), "
    "(SELECT value FROM banned_statistics WHERE account_id = a.id AND name = 'UserLevel')) FROM accounts AS a "
    "WHERE a.removed = 0 AND (?2 = '' OR CAST(a.id AS TEXT) = ?2 OR instr(lower(COALESCE(a.email, '')), lower(?2)) > 0 "
    "OR instr(lower(COALESCE(a.username, '')), lower(?2)) > 0 OR instr(lower(a.display_name), lower(?2)) > 0) "
    "ORDER BY a.id LIMIT ?1";
constexpr const char* kSelectSave = "SELECT body, level, save_schema, version FROM saves WHERE account_id = ?1";
// A save of a lower level than the stored one changes nothing, not even the version. With level 12
// stored as version 3, another save at level 12 becomes version 4, while one at level 11 leaves
// version 3 as it was.
constexpr const char* kUpsertSave =
    "INSERT INTO saves (account_id, level, save_schema, body, version, written_at) VALUES (?1, ?2, ?3, ?4, 1, ?5) "
    "ON CONFLICT (account_id) DO UPDATE SET level = excluded.level, save_schema = excluded.save_schema, "
    "body = excluded.body, version = saves.version + 1, written_at = excluded.written_at "
    "WHERE excluded.level >= saves.level";
// Only a strictly faster time replaces the stored one. An equal time keeps the earlier
// submitted_at, which decides ties on the board.
constexpr const char* kUpsertDaily =
    "INSERT INTO daily_times (account_id, day, millis, moves, submitted_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (account_id, day) DO UPDATE SET millis = excluded.millis, moves = excluded.moves, "
    "submitted_at = excluded.submitted_at WHERE excluded.millis < daily_times.millis";
constexpr const char* kSelectDaily = "SELECT millis FROM daily_times WHERE account_id = ?1 AND day = ?2";
// Daily times are not moved aside when an account is banned, as statistics are, so the board
// itself leaves out banned accounts. They show again once the ban is lifted.
constexpr const char* kDailyBoard =
    "SELECT d.account_id, d.millis, d.moves, a.display_name FROM daily_times AS d "
    "JOIN accounts AS a ON a.id = d.account_id WHERE d.day = ?1 AND a.banned = 0 AND a.removed = 0 "
    "ORDER BY d.millis, d.submitted_at, d.account_id LIMIT ?2 OFFSET ?3";
// A merged account's daily times: each day's faster one is kept.
constexpr const char* kMergeDaily =
    "INSERT INTO daily_times (account_id, day, millis, moves, submitted_at) "
    "SELECT ?2, day, millis, moves, submitted_at FROM daily_times WHERE account_id = ?1 "
    "ON CONFLICT (account_id, day) DO UPDATE SET millis = excluded.millis, moves = excluded.moves, "
    "submitted_at = excluded.submitted_at WHERE excluded.millis < daily_times.millis";
constexpr const char* kDeleteDaily = "DELETE FROM daily_times WHERE account_id = ?1";
constexpr const char* kHealth = "SELECT MAX(version) FROM schema_version";

// The lambdas given to write() run on the committer thread and must work through the Connection
// they receive. One that called write() itself would wait for ever, because the thread it waits
// for is the one it is running on; one that took a lease would read outside its own transaction.
class SqliteStore final : public Store {
 public:
  SqliteStore(const std::string& file, int connections) {
    // Password hashes live here: the file is the owner's alone (SQLite gives its -wal and -shm the same mode).
    // SQLite makes its -wal and -shm files beside the database, and would open a file it cannot write read-only
    // and fail only at the first write: check both up front, with the system's reason.
    const auto slash = file.rfind('/');
    // The folder part of the path: /data/game.db gives /data, /game.db gives /, and a bare game.db
    // gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      throw StoreError("sqlite: cannot write in the folder " + folder + ": " + std::strerror(errno));
    // Creating the file here, before SQLite does, is what gives it mode 0600. The mode applies
    // only to a new file; one that already exists keeps its own.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError("sqlite: cannot open " + file + " to read and write: " + std::strerror(errno));
    ::close(fd);
    writer_ = std::make_unique<Connection>(file);
    // Processes that open a new file together meet here: switching to WAL takes the file to itself, and
    // SQLite answers "locked" at once rather than wait when another is reading the schema. Try again.
    for (int attempt = 0;; ++attempt) {
      try {
        {
          auto mode = writer_->use("PRAGMA journal_mode = WAL");
          if (!mode->step() || mode->text(0) != "wal") throw StoreError("sqlite: " + file + " cannot use WAL");
        }
        migrate(*writer_);
        break;
      } catch (const BusyError&) {
        // Attempts 0 to 199 each sleep 50 ms, about 10 seconds in all besides the time spent
        // inside SQLite; the failure of attempt 200 is passed on. Trying again is harmless, since
        // a failed migrate() has rolled its transaction back.
        if (attempt == 200) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    // The readers are opened after the migration, so the tables their statements name are there.
    for (int i = 0; i < connections; ++i) idle_.push_back(std::make_unique<Connection>(file));
    // Started last: from here on the writer connection belongs to this thread, and a throw earlier
    // in the constructor leaves no running thread behind, which std::thread's destructor would
    // answer by ending the process.
    committer_ = std::thread([this] { commit_queued(); });
  }

  ~SqliteStore() override {
    {
      // The flag changes under the mutex so that the committer cannot miss it between testing its
      // condition and going to sleep. The join then waits until writes still in the queue are
      // committed.
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queued_.notify_one();
    committer_.join();
  }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::optional<DeviceLogin> login_device(const std::string& device_id, bool create, std::int64_t now_s) override {
    {
      // The inner scope gives the reader back before the write is queued, so a call waiting for
      // its commit does not keep a connection from other readers.
      auto c = lease();
      auto s = c->use(kSelectDevice);
      s->bind(1, device_id);
      if (s->step()) return DeviceLogin{s->integer(0), false};
    }
    if (!create) return std::nullopt;
    std::optional<DeviceLogin> out;
    write([&](Connection& c) {
      out = insert_device(c, device_id, now_s);
      return true;
    });
    return out;
  }

  // A known device (the common case) is found on a reader; a new one's account and session are one write, so
  // one commit, where two in turn would wait for two batches.
  std::optional<DeviceLogin> login_device_with_session(const std::string& device_id, bool create, std::int64_t now_s,
                                                       const std::string& ticket_hash,
                                                       std::int64_t expires_s) override {
    {
      auto c = lease();
      auto s = c->use(kSelectDevice);
      s->bind(1, device_id);
      if (s->step()) return DeviceLogin{s->integer(0), false};
    }
    if (!create) return std::nullopt;
    std::optional<DeviceLogin> out;
    write([&](Connection& c) {
      out = insert_device(c, device_id, now_s);
      // With created false no session is stored, here as in the read above, so a caller must check
      // the flag and add the session itself.
      if (!out->created) return true;  // made by another call since the read: known, its session the caller's
      auto s = c.use(kInsertSession);
      s->bind(1, ticket_hash).bind(2, out->account_id).bind(3, expires_s);
      s->step();
      return true;
    });
    return out;
  }

  bool credentials_taken(const std::string& email, const std::string& username_key, std::int64_t account_id) override {
    auto c = lease();
    auto s = c->use(kCredentialsTaken);
    s->bind(1, email).bind(2, username_key).bind(3, account_id);
    return s->step() && s->integer(0) != 0;
  }

  // Returns nothing when the email or username is already taken. The table's unique constraints
  // decide this at the moment of the insert, so two registrations that both passed
  // credentials_taken() still cannot both succeed.
  std::optional<std::int64_t> register_account(const Credentials& cr, std::int64_t now_s) override {
    std::optional<std::int64_t> id;
    write([&](Connection& c) {
      try {
        auto s = c.use(kInsertCredentials);
        s->bind(1, cr.email).bind(2, cr.username).bind(3, cr.username_key).bind(4, cr.password_hash).bind(5, now_s);
        // SQLite makes the insert in full on the first step, before it hands out the RETURNING
        // row, so one step is enough.
        if (!s->step()) throw StoreError("sqlite: insert returned no id");
        id = s->integer(0);
      } catch (const ConstraintError&) {
        return false;
      }
      return true;
    });
    return id;
  }

  void add_session(const std::string& ticket_hash, std::int64_t account_id, std::int64_t expires_s) override {
    write([&](Connection& c) {
      auto s = c.use(kInsertSession);
      s->bind(1, ticket_hash).bind(2, account_id).bind(3, expires_s);
      s->step();
      return true;
    });
  }

  std::optional<std::int64_t> session_account(const std::string& ticket_hash, std::int64_t now_s) override {
    auto c = lease();
    auto s = c->use(kSelectSession);
    s->bind(1, ticket_hash).bind(2, now_s);
    if (!s->step()) return std::nullopt;
    return s->integer(0);
  }

  std::optional<Account> account(std::int64_t id) override {
    auto c = lease();
    auto s = c->use(kSelectAccount);
    s->bind(1, id);
    return read_account(s);
  }

  std::optional<Account> account_by_email(const std::string& email) override {
    auto c = lease();
    auto s = c->use(kSelectAccountByEmail);
    s->bind(1, email);
    return read_account(s);
  }

  bool attach_credentials(std::int64_t account_id, const Credentials& cr) override {
    bool attached = false;
    write([&](Connection& c) {
      try {
        auto s = c.use(kAttachCredentials);
        s->bind(1, account_id)
            .bind(2, cr.email)
            .bind(3, cr.username)
            .bind(4, cr.username_key)
            .bind(5, cr.password_hash);
        s->step();
      } catch (const ConstraintError&) {
        return false;
      }
      // Counts the rows of the UPDATE just run, so it must be read before another statement writes
      // on this connection. Zero means no such account, or one that already has an email.
      attached = sqlite3_changes(c.db()) == 1;
      return attached;
    });
    return attached;
  }

  void set_display_name(std::int64_t account_id, const std::string& name) override {
    write([&](Connection& c) {
      auto s = c.use(kUpdateDisplayName);
      s->bind(1, account_id).bind(2, name);
      s->step();
      return true;
    });
  }

  bool set_statistics(std::int64_t account_id, const std::vector<Stat>& stats, std::int64_t now_us,
                      int max_stats) override {
    bool written = false;
    write([&](Connection& c) {
      // All values go in first and the limit is checked on the result, so names the account
      // already holds, or names sent twice, are not counted as new. With a limit of 100 and 99
      // held, two new names make 101: the lambda returns false and the whole call is undone,
      // updates included.
      for (const Stat& st : stats) {
        auto s = c.use(kUpsertStatistic);
        s->bind(1, account_id).bind(2, st.name).bind(3, std::int64_t{st.value}).bind(4, now_us);
        s->step();
      }
      auto s = c.use(kCountStatistics);
      s->bind(1, account_id);
      written = s->step() && s->integer(0) <= max_stats;
      return written;
    });
    return written;
  }

  std::vector<Stat> statistics(std::int64_t account_id) override {
    auto c = lease();
    auto s = c->use(kSelectStatistics);
    s->bind(1, account_id);
    std::vector<Stat> out;
    while (s->step()) out.push_back({s->text(0), static_cast<std::int32_t>(s->integer(1))});
    return out;
  }

  // Raises a statistic but never lowers it, and holds a fast climb to what raise_bound() allows.
  // Reading the old value, deciding and writing happen in one turn on the writer, so two calls at
  // once cannot both spend the same allowance.
  std::int32_t raise_statistic(std::int64_t account_id, const std::string& name, std::int32_t value,
                               std::int64_t now_us, double per_minute, int burst) override {
    std::int32_t kept = 0;
    write([&](Connection& c) {
      std::int64_t current = 0, since = now_us;
      bool had = false;
      {
        auto s = c.use(kSelectStatistic);
        s->bind(1, account_id).bind(2, name);
        if (s->step()) {
          current = s->integer(0);
          had = true;
        }
      }
      {
        auto s = c.use(kLevelClock);
        s->bind(1, account_id);
        if (s->step()) since = s->integer(0);
      }
      const std::int64_t bound = raise_bound(current, since, now_us, per_minute, burst);
      const std::int64_t next = std::min<std::int64_t>(value, bound);
      // With 10 stored and a bound of 12, a request for 20 keeps 12, one for 11 keeps 11 and one
      // for 8 keeps 10. An account without the statistic takes the held value as it is.
      kept = static_cast<std::int32_t>(had ? std::max(current, next) : next);
      // Nothing is raised, so the clock is left alone too: moving it would cost the player the
      // allowance gathered since the last raise. A first value is written even when it is 0.
      if (had && kept == current) return true;
      {
        auto s = c.use(kUpsertStatistic);
        s->bind(1, account_id).bind(2, name).bind(3, std::int64_t{kept}).bind(4, now_us);
        s->step();
      }
      // The clock is set in the same write as the value, so the next call measures its allowance
      // from this raise.
      auto s = c.use(kSetLevelClock);
      s->bind(1, account_id).bind(2, now_us);
      s->step();
      return true;
    });
    return kept;
  }

  Around around(const std::string& statistic, std::int64_t account_id, int radius) override {
    auto c = lease();
    Around out;
    std::int64_t value = 0, reached = 0;
    {
      auto s = c->use(kSelectStatistic);
      s->bind(1, account_id).bind(2, statistic);
      // An account without this statistic has no place on the board, and the result stays as it
      // was constructed.
      if (!s->step()) return out;
      value = s->integer(0);
      reached = s->integer(1);
    }
    const auto rows = [&](const char* sql, int limit) {
      std::vector<BoardEntry> got;
      // SQLite takes a negative LIMIT as no limit at all, so a radius below 1 must not reach the
      // query. The entries get rank 0 here, and rank_entries() fills it in later.
      if (limit <= 0) return got;
      auto s = c->use(sql);
      s->bind(1, statistic).bind(2, value).bind(3, reached).bind(4, account_id).bind(5, std::int64_t{limit});
      while (s->step()) got.push_back({0, s->integer(0), s->text(2), static_cast<std::int32_t>(s->integer(1))});
      return got;
    };
    const auto rank_of = [&](std::int64_t v) {
      auto s = c->use(kRankOf);
      s->bind(1, statistic).bind(2, v);
      return s->step() ? s->integer(0) : std::int64_t{1};
    };
    std::string name;
    {
      auto s = c->use(kSelectAccount);
      s->bind(1, account_id);
      if (s->step()) name = s->text(3);
    }
    const BoardEntry self{0, account_id, name, static_cast<std::int32_t>(value)};
    // The two lists above come nearest first, running upwards from the account, and the two below
    // run downwards. Up to radius rows are fetched from each, because either list of a pair may be
    // empty or hold all that is needed.
    out.entries = around_rows(rows(kTiesAbove, radius), rows(kHigher, radius), self, rows(kTiesBelow, radius),
                              rows(kLower, radius), radius);
    out.rank = rank_of(value);
    rank_entries(out.entries, rank_of);
    return out;
  }

  void remove_session(const std::string& ticket_hash) override {
    write([&](Connection& c) {
      auto s = c.use(kDeleteSession);
      s->bind(1, ticket_hash);
      s->step();
      return true;
    });
  }

  void remove_sessions(std::int64_t account_id, const std::string& except_hash) override {
    write([&](Connection& c) {
      auto s = c.use(kDeleteSessionsBut);
      s->bind(1, account_id).bind(2, except_hash);
      s->step();
      return true;
    });
  }

  void set_password(std::int64_t account_id, const std::string& password_hash) override {
    write([&](Connection& c) {
      auto s = c.use(kSetPassword);
      s->bind(1, account_id).bind(2, password_hash);
      s->step();
      return true;
    });
  }

  // Makes device_id log into account_id. If the device already leads to another account without an
  // email, that account is merged into this one and removed; one with an email is a conflict, and
  // nothing is written. All of it is one write, so a failure midway leaves both accounts as they
  // were.
  LinkResult link_device(std::int64_t account_id, const std::string& device_id) override {
    LinkResult result = LinkResult::linked;
    write([&](Connection& c) {
      const auto one = [&](const char* sql, std::int64_t a, std::int64_t b = 0) {
        auto s = c.use(sql);
        s->bind(1, a);
        // The deletes have a single parameter, and SQLite refuses a value for one that does not
        // exist, so the second id is bound only when given.
        if (b != 0) s->bind(2, b);
        s->step();
      };
      std::optional<std::int64_t> other;
      {
        auto s = c.use(kSelectDevice);
        s->bind(1, device_id);
        if (s->step()) other = s->integer(0);
      }
      if (other == account_id) {
        result = LinkResult::same;
        return true;
      }
      if (other) {
        {
          auto s = c.use("SELECT email IS NOT NULL FROM accounts WHERE id = ?1");
          s->bind(1, *other);
          if (s->step() && s->integer(0) != 0) {
            result = LinkResult::conflict;
            return false;
          }
        }
        const std::string level_name(kLevelStatistic);  // bound by reference: it outlives the statement's use
        const auto level_of = [&](const char* sql, std::int64_t id) -> std::optional<std::int64_t> {
          auto s = c.use(sql);
          s->bind(1, id);
          // Compares addresses, not texts: the query for the save's level has no second parameter
          // to bind.
          if (sql == kSelectStatistic) s->bind(2, level_name);
          if (!s->step()) return std::nullopt;
          return s->integer(0);
        };
        // An empty optional is less than any value, so an account without a level loses to one
        // that has it, and a tie keeps account_id's own. With 30 against 25 the other account's
        // statistics replace the whole set, not just the level, and its clock comes along so that
        // the allowance carries on from its last raise.
        if (level_of(kSelectStatistic, *other) > level_of(kSelectStatistic, account_id)) {
          one(kDeleteStatistics, account_id);
          one(kMoveStatistics, *other, account_id);
          one(kTakeLevelClock, *other, account_id);
        } else {
          one(kDeleteStatistics, *other);
        }
        // Decided apart from the statistics, so the merged account may end up with the statistics
        // of one and the save of the other. The losing save is deleted before the move, since an
        // account holds one save.
        if (level_of(kSelectSaveLevel, *other) > level_of(kSelectSaveLevel, account_id)) {
          one(kDeleteSave, account_id);
          one(kMoveSave, *other, account_id);
        } else {
          one(kDeleteSave, *other);
        }
        // The name, the daily times and the links are taken over before kDeleteAccount, which
        // blanks the row they belong to. Daily times are merged day by day: 61000 ms here and
        // 58000 ms there for the same day leave 58000.
        one(kTakeDisplayName, *other, account_id);
        one(kMergeDaily, *other, account_id);
        one(kDeleteDaily, *other);
        one(kMoveLinks, *other, account_id);
        one(kDeleteBannedStatistics, *other);
        one(kDeleteAllSessions, *other);
        one(kDeleteAccount, *other);
      }
      // A device whose link was moved above already has a row here, and the upsert leaves it
      // pointing at account_id.
      auto s = c.use(kInsertLink);
      s->bind(1, device_id).bind(2, account_id);
      s->step();
      return true;
    });
    return result;
  }

  bool remove_account(std::int64_t account_id) override {
    bool found = false;
    write([&](Connection& c) {
      // kDeleteAccount has to stay last, because the change count read after the loop is that of
      // the latest statement. It matches only a row not yet removed, so removing an account twice
      // reports false the second time.
      for (const char* sql : {kDeleteAllSessions, kDeleteLinks, kDeleteStatistics, kDeleteBannedStatistics, kDeleteSave,
                              kDeleteDaily, kDeleteAccount}) {
        auto s = c.use(sql);
        s->bind(1, account_id);
        s->step();
      }
      found = sqlite3_changes(c.db()) == 1;
      return true;
    });
    return found;
  }

  bool set_banned(std::int64_t account_id, bool banned) override {
    bool found = false;
    write([&](Connection& c) {
      {
        auto s = c.use(kSetBanned);
        s->bind(1, account_id).bind(2, std::int64_t{banned ? 1 : 0});
        s->step();
        // SQLite counts the rows matched, even when the value stays the same, so banning a banned
        // account still reports it as found.
        found = sqlite3_changes(c.db()) == 1;
      }
      if (!found) return true;
      const auto run = [&](const char* sql) {
        auto s = c.use(sql);
        s->bind(1, account_id);
        s->step();
      };
      if (banned) {
        // The copy must come before the delete. Sessions are ended as well and do not return with
        // the statistics, so the player has to log in again after the ban is lifted.
        run(kHideStatistics);
        run(kDeleteStatistics);
        run(kDeleteAllSessions);
      } else {
        run(kShowStatistics);
        run(kDeleteBannedStatistics);
      }
      return true;
    });
    return found;
  }

  bool reset_statistic(std::int64_t account_id, const std::string& name) override {
    bool found = false;
    write([&](Connection& c) {
      {
        // Asked separately because an account that lacks the statistic still counts as found,
        // which a count of deleted rows would not show.
        auto s = c.use(kAccountExists);
        s->bind(1, account_id);
        found = s->step() && s->integer(0) != 0;
      }
      for (const char* sql : {kDeleteStatistic, kDeleteBannedStatistic}) {
        auto s = c.use(sql);
        s->bind(1, account_id).bind(2, name);
        s->step();
      }
      // Without its clock the level is measured from the account's creation again, like one that
      // was never written.
      if (name == kLevelStatistic) {
        auto s = c.use(kClearLevelClock);
        s->bind(1, account_id);
        s->step();
      }
      return true;
    });
    return found;
  }

  std::vector<AccountSummary> list_accounts(int limit, const std::string& search) override {
    auto c = lease();
    auto s = c->use(kListAccounts);
    s->bind(1, std::int64_t{limit}).bind(2, search);
    std::vector<AccountSummary> out;
    while (s->step()) {
      AccountSummary a{s->integer(0), s->text(1), s->text(2), s->text(3), s->integer(4) != 0, s->integer(5), {}};
      // The level stays empty when neither table has one, so a missing level is not mistaken for
      // level 0.
      if (!s->null(6)) a.level = static_cast<std::int32_t>(s->integer(6));
      out.push_back(std::move(a));
    }
    return out;
  }

  std::optional<SaveRecord> save(std::int64_t account_id) override {
    auto c = lease();
    auto s = c->use(kSelectSave);
    s->bind(1, account_id);
    if (!s->step()) return std::nullopt;
    return SaveRecord{s->text(0), static_cast<std::int32_t>(s->integer(1)), static_cast<std::int32_t>(s->integer(2)),
                      s->integer(3)};
  }

  // Returns the save that stands afterwards, which is the stored one when r has a lower level.
  // Reading it back in the same write means the answer matches this call's outcome and not a later
  // call's.
  SaveRecord put_save(std::int64_t account_id, const SaveRecord& r, std::int64_t now_us) override {
    SaveRecord kept;
    write([&](Connection& c) {
      {
        auto s = c.use(kUpsertSave);
        s->bind(1, account_id)
            .bind(2, std::int64_t{r.level})
            .bind(3, std::int64_t{r.schema})
            .bind(4, r.body)
            .bind(5, now_us);
        s->step();
      }
      auto s = c.use(kSelectSave);
      s->bind(1, account_id);
      if (!s->step()) throw StoreError("sqlite: the save vanished");
      kept = {s->text(0), static_cast<std::int32_t>(s->integer(1)), static_cast<std::int32_t>(s->integer(2)),
              s->integer(3)};
      return true;
    });
    return kept;
  }

  std::vector<BoardEntry> leaderboard(const std::string& statistic, std::int64_t start, int max,
                                      std::int64_t since_us) override {
    auto c = lease();
    // The query without a period has three parameters, so the fourth may be bound only when the
    // other is chosen.
    auto s = c->use(since_us > 0 ? kLeaderboardSince : kLeaderboard);
    s->bind(1, statistic).bind(2, std::int64_t{max}).bind(3, start);
    if (since_us > 0) s->bind(4, since_us);
    std::vector<BoardEntry> out;
    while (s->step()) {
      // A position and not a shared rank: the first row gets start itself, so start 10 numbers the
      // rows 10, 11, 12, even where values are equal.
      out.push_back({start + static_cast<std::int64_t>(out.size()), s->integer(0), s->text(2),
                     static_cast<std::int32_t>(s->integer(1))});
    }
    return out;
  }

  std::int64_t put_daily(std::int64_t account_id, const std::string& day, std::int64_t millis, std::int32_t moves,
                         std::int64_t now_us) override {
    std::int64_t kept = millis;
    write([&](Connection& c) {
      {
        auto s = c.use(kUpsertDaily);
        s->bind(1, account_id).bind(2, day).bind(3, millis).bind(4, std::int64_t{moves}).bind(5, now_us);
        s->step();
      }
      // The upsert does not say which time won, so the standing one is read back: 58000 stored and
      // 61000 sent returns 58000.
      auto s = c.use(kSelectDaily);
      s->bind(1, account_id).bind(2, day);
      if (s->step()) kept = s->integer(0);
      return true;
    });
    return kept;
  }

  std::vector<DailyEntry> daily_board(const std::string& day, std::int64_t start, int max) override {
    auto c = lease();
    auto s = c->use(kDailyBoard);
    s->bind(1, day).bind(2, std::int64_t{max}).bind(3, start);
    std::vector<DailyEntry> out;
    while (s->step())
      out.push_back({start + static_cast<std::int64_t>(out.size()), s->integer(0), s->text(3), s->integer(1),
                     static_cast<std::int32_t>(s->integer(2))});
    return out;
  }

  bool healthy() override {
    try {
      auto c = lease();
      auto s = c->use(kHealth);
      // MAX gives a row even over an empty table, so false comes from an error and not from
      // missing data. This uses a reader and tells nothing about the writer.
      return s->step();
    } catch (const StoreError&) {
      return false;
    }
  }

  void sweep_sessions(std::int64_t now_s) override {
    write([&](Connection& c) {
      auto s = c.use(kSweepSessions);
      s->bind(1, now_s);
      s->step();
      return true;
    });
  }

 private:
  // A connection taken from the idle list for one call, returned when the call ends.
  class Lease {
   public:
    Lease(SqliteStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
    // A Use declared after the Lease is destroyed before it, so its statement is reset by the time
    // another thread can take the connection.
    ~Lease() { store_.give_back(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    SqliteStore& store_;
    std::unique_ptr<Connection> c_;
  };

  // Waits until a connection is free. A call must not hold two leases: with a single connection
  // the second would wait for the first for ever. The connection returned last is taken first, as
  // its caches are the most likely to be filled.
  Lease lease() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !idle_.empty(); });
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  void give_back(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(c));
    }
    ready_.notify_one();
  }

  // One call's write: fn runs on the writer's connection inside the batch's transaction and says whether its
  // changes stand (false rolls back its own, as a refusal writes nothing). done once the batch's commit
  // has synced, or failed (error).
  struct Write {
    std::function<bool(Connection&)> fn;
    std::exception_ptr error;
    bool done = false;
  };

  // Queues fn and returns once the commit that holds it is on disk; its exception, or the commit's, is
  // thrown here.
  void write(std::function<bool(Connection&)> fn) {
    // Lives on the caller's stack while the queue holds a bare pointer to it, so this function
    // must not return before done is set. The same wait keeps valid what fn captured by reference.
    Write w{std::move(fn), nullptr, false};
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(&w);
    }
    queued_.notify_one();
    std::unique_lock lock(queue_mutex_);
    // One condition serves the callers of a whole batch, so each checks its own done flag.
    committed_.wait(lock, [&] { return w.done; });
    if (w.error) std::rethrow_exception(w.error);
  }

  void commit_queued() {
    for (;;) {
      std::vector<Write*> batch;
      {
        std::unique_lock lock(queue_mutex_);
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything queued was committed
        // Takes what gathered while the previous commit was being synced, so batches grow with the
        // load and a lone write does not wait for company. With 600 writes queued, 512 go now and
        // 88 in the next round.
        while (!queue_.empty() && batch.size() < kMaxBatch) {
          batch.push_back(queue_.front());
          queue_.pop_front();
        }
      }
      commit(batch);
      {
        std::lock_guard lock(queue_mutex_);
        // Set under the mutex that the callers wait with, so no wake-up is lost. After this a
        // Write may be gone at any moment, and the batch's pointers must not be used again.
        for (Write* w : batch) w->done = true;
      }
      committed_.notify_all();
    }
  }

  // Does not throw: failures end up in the error fields, because an exception leaving the
  // committer thread would end the process.
  void commit(const std::vector<Write*>& batch) {
    Connection& c = *writer_;
    try {
      Transaction t(c);
      for (Write* w : batch) {
        // This and the line that closes the savepoint stand outside the inner try, so a failure
        // there fails the whole batch and not just one call.
        c.exec("SAVEPOINT call");
        bool keep = false;
        try {
          keep = w->fn(c);
        } catch (...) {
          w->error = std::current_exception();
        }
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so a RELEASE has to
        // follow, or savepoints would pile up across the batch.
        c.exec(keep ? "RELEASE call" : "ROLLBACK TO call; RELEASE call");
      }
      t.commit();
    } catch (...) {
      // Nothing of the batch is on disk: every call in it fails, those that had not already.
      const std::exception_ptr e = std::current_exception();
      // By now the Transaction has been destroyed and has rolled back. A call whose fn refused
      // carries no error of its own, so it too reports the failure.
      for (Write* w : batch)
        if (!w->error) w->error = e;
    }
  }

  // On the writer, inside a batch: the device's new account, or the one made since the caller's read.
  static DeviceLogin insert_device(Connection& c, const std::string& device_id, std::int64_t now_s) {
    {
      auto s = c.use(kInsertDevice);
      s->bind(1, device_id).bind(2, now_s);
      if (s->step()) return DeviceLogin{s->integer(0), true};
    }
    // No row came back, so the device already had an account when the insert ran. This looks it up
    // on the same connection, within the same transaction.
    auto s = c.use(kSelectDevice);
    s->bind(1, device_id);
    if (!s->step()) throw StoreError("sqlite: device account vanished");
    return DeviceLogin{s->integer(0), false};
  }

  // Reads the columns by position in the order that kSelectAccount and kSelectAccountByEmail
  // share, so a change to one list must be made in both and here.
  static std::optional<Account> read_account(Use& s) {
    if (!s->step()) return std::nullopt;
    return Account{s->integer(0), s->text(1), s->text(2), s->text(3), s->text(4), s->integer(5) != 0, s->integer(6)};
  }

  // The steps this file lacks, in one transaction: a second process opening the same new file waits on the
  // write lock and then finds them applied.
  static void migrate(Connection& c) {
    Transaction t(c);
    c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
    std::int64_t version = 0;
    {
      auto s = c.use("SELECT COALESCE(MAX(version), 0) FROM schema_version");
      if (s->step()) version = s->integer(0);
    }
    // The tables of a newer schema may not fit the statements here, so the store does not open.
    // The throw rolls back everything this transaction did.
    if (version > newest_schema_version()) {
      throw StoreError("the database's schema version " + std::to_string(version) + " is newer than this server's " +
                       std::to_string(newest_schema_version()));
    }
    for (const Migration& m : migrations()) {
      // Runs the missing steps in the order of the list: a file at version 3 skips steps 1 to 3
      // and gets 4 and 5. Each step records its version in the same transaction, so the two cannot
      // disagree after a crash.
      if (m.version <= version) continue;
      c.exec(m.sqlite);
      auto s = c.use("INSERT INTO schema_version (version, applied_at) VALUES (?1, strftime('%s', 'now'))");
      s->bind(1, std::int64_t{m.version});
      s->step();
    }
    t.commit();
  }

  static constexpr std::size_t kMaxBatch = 512;  // writes in one transaction: bounds how long it holds the lock

  std::mutex mutex_;  // the idle list
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Connection>> idle_;

  std::unique_ptr<Connection> writer_;  // the committer's alone
  // Guards queue_, stopping_ and the done flag of each queued Write.
  std::mutex queue_mutex_;
  // The first wakes the committer when there is work or a stop, the second wakes callers after a
  // batch.
  std::condition_variable queued_, committed_;
  std::deque<Write*> queue_;
  bool stopping_ = false;
  std::thread committer_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& file, int connections) {
  if (file.empty()) throw StoreError("sqlite: no file named");
  // At least one reader is needed, or lease() would wait for ever. The writer comes on top, so
  // connections of 4 opens five.
  return std::make_unique<SqliteStore>(file, connections < 1 ? 1 : connections);
}

}  // namespace pfs
