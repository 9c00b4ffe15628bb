// pairfall-server-bench, by hand (never in CI). The leaderboard under read load: seeds ACCOUNTS accounts with
// a UserLevel each straight into the database, starts the server on it, and reads pages of the board from
// THREADS sessions: the top page, pages anywhere on the board, and the caller's own rank with the rows
// around it (leaderboard/around, as accounts anywhere on the board). Prints requests per second and the p50
// and p99 latency of each, against the target of 2,000 requests/s with p99 under 50 ms. Then the store's
// writes from THREADS threads at once (committed in groups on SQLite), and the rate limiter's cost of a new
// key once it holds as many keys as it keeps.
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/rate_limit.h"
#include "server/store.h"
#include "server/tools/client.h"
#include "server/tools/launch.h"

namespace {

// Seeds a database, drives a server running on it over HTTP, then times the store and the rate
// limiter inside this process. main opens the store once for the schema, fills the tables by SQL,
// launches the server and runs read_board twice and read_around once, then stops it before
// bench_writes and bench_limiter. In the threaded runs each worker appends only to its own latency
// vector and shares one atomic error count, and the vectors are merged after the join. The device
// names bench-1 to bench-N tie the parts together: the seeding writes them and the readers log in
// with them. Only the leaderboard reads decide the exit code; the other two just print.
constexpr const char* kUsage =
    "usage: pairfall-server-bench --server BINARY [--database URL] [--accounts N] [--requests N] [--threads N]\n"
    "                             [--only board|writes|limiter]\n"
    "  seeds N accounts (default 100000) into URL (default a temporary SQLite file; a PostgreSQL database must\n"
    "  be empty), then reads the leaderboard N times (default 40000) per kind from the threads (default 16);\n"
    "  then N statistics writes through the store from the threads, and the rate limiter at 800,000 keys\n";

// One statement that makes every account and its level, in the database's own SQL.
void seed_sqlite(const std::string& file, long accounts) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
  const std::string n = std::to_string(accounts);
  // sqlite3_exec binds no parameters, so the count is joined into the text; it comes from a long
  // and can only be a number. The recursive part counts from 1 to n, giving bench-1 to bench-n.
  // Levels run from 0 to 1999, so 100,000 accounts put about 50 on each level and the board is
  // full of ties. One transaction around both inserts spares a commit for each.
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < " +
      n +
      ") "
      "INSERT INTO accounts (device_id, display_name, created_at) SELECT 'bench-' || i, 'Player ' || i, 0 FROM g;"
      "INSERT INTO statistics (account_id, name, value, reached_at) "
      "SELECT id, 'UserLevel', abs(random()) % 2000, abs(random()) % 1000000000 FROM accounts;"
      "COMMIT;";
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it; error stays null on success, and
  // freeing null does nothing.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  // Closed before the throw, so a failure does not leave the connection open. If a statement
  // failed after BEGIN, closing rolls back what was inserted.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("seeding: " + message);
}

void seed_postgres(const std::string& url, long accounts) {
  pqxx::connection c(url);
  pqxx::work w(c);
  w.exec_params(
      "INSERT INTO accounts (device_id, display_name, created_at) "
      "SELECT 'bench-' || g, 'Player ' || g, 0 FROM generate_series(1, $1) AS g",
      accounts);
  // Takes its ids from the whole accounts table, not just the rows added above, which is one
  // reason the database must start empty. The ranges match seed_sqlite: levels 0 to 1999, times
  // below 1e9.
  w.exec(
      "INSERT INTO statistics (account_id, name, value, reached_at) "
      "SELECT id, 'UserLevel', floor(random() * 2000)::int, floor(random() * 1e9)::bigint FROM accounts");
  // Must come before the VACUUM, which PostgreSQL refuses inside a transaction block; that is also
  // why a nontransaction runs it.
  w.commit();
  // What autovacuum would do soon after a bulk load: the visibility map lets the board pages be read from the
  // index alone.
  pqxx::nontransaction(c).exec("VACUUM ANALYZE");
}

// Reads pages of 10 rows, from row 0 or from a random start when anywhere is set. Each thread
// makes requests / threads calls, rounded down: 40,000 over 16 is 2,500 each, while 1,000 over 16
// is 62 each, 992 in all. The run's seconds include each thread's connection and login, but no
// latency does.
pfs::tools::Figures read_board(int port, long threads, long requests, long accounts, bool anywhere) {
  // Sized before the threads start and never resized, so each can hold a reference to its own
  // element without a lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> errors{0};
  std::vector<std::thread> pool;
  const auto per_thread = static_cast<std::size_t>(requests / threads);
  const auto started = std::chrono::steady_clock::now();
  for (long t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      // t counts from 0 but the seeded names from 1. A failed login gives an empty ticket, and
      // post then sends no Authorization header.
      const std::string ticket = pfs::tools::login(c, "bench-" + std::to_string(t + 1));
      // Seeded by the thread's number: threads ask for different pages, and a repeated run asks
      // for the same ones.
      std::mt19937 random(static_cast<unsigned>(t));
      // Both ends are included. With 100,000 accounts the last start is 99,990, whose page is rows
      // 99,990 to 99,999, so even the last page is full. main's minimum of 100 accounts keeps the
      // range valid.
      std::uniform_int_distribution<long> start(0, accounts - 10);
      auto& mine = latencies[static_cast<std::size_t>(t)];
      for (std::size_t i = 0; i < per_thread; ++i) {
        const nlohmann::json body = {{"statistic", "UserLevel"}, {"start", anywhere ? start(random) : 0}, {"max", 10}};
        const auto before = std::chrono::steady_clock::now();
        const auto r = pfs::tools::post(c, "/v1/leaderboard", body, ticket);
        // Taken before the answer is judged, so failed calls count in the latencies too. The time
        // covers writing the request's JSON and parsing the answer's.
        mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        // A page short of 10 rows is an error, since every start leaves 10 to read. The status is
        // tested first, so the body is looked into only after a 200.
        if (r.status != 200 || r.body["entries"].size() != 10) ++errors;
      }
    });
  }
  // The latencies and the error count are read only after every thread has ended.
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  return pfs::tools::summarize(std::move(all), seconds, errors);
}

// The caller's rank and 5 rows either side, each thread as 8 accounts drawn anywhere on the board in turn.
pfs::tools::Figures read_around(int port, long threads, long requests, long accounts) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> errors{0};
  std::vector<std::thread> pool;
  const auto per_thread = static_cast<std::size_t>(requests / threads);
  std::vector<std::vector<std::string>> tickets(static_cast<std::size_t>(threads));
  for (long t = 0; t < threads; ++t) {
    httplib::Client c("127.0.0.1", port);
    // Offset by 1000 so that these seeds never meet read_board's, which stay below 256.
    std::mt19937 random(static_cast<unsigned>(1000 + t));
    std::uniform_int_distribution<long> who(1, accounts);
    // These logins happen before the clock starts, so unlike read_board's they are not part of the
    // run's seconds. The draws may repeat an account.
    for (int k = 0; k < 8; ++k)
      tickets[static_cast<std::size_t>(t)].push_back(pfs::tools::login(c, "bench-" + std::to_string(who(random))));
  }
  const auto started = std::chrono::steady_clock::now();
  for (long t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      const auto& mine_tickets = tickets[static_cast<std::size_t>(t)];
      auto& mine = latencies[static_cast<std::size_t>(t)];
      for (std::size_t i = 0; i < per_thread; ++i) {
        const nlohmann::json body = {{"statistic", "UserLevel"}, {"radius", 5}};
        const auto before = std::chrono::steady_clock::now();
        // Takes the 8 tickets in turn: calls 0 to 7 use each once and call 8 starts over. The body
        // names no account; the ticket alone says whose rank is asked.
        const auto r = pfs::tools::post(c, "/v1/leaderboard/around", body, mine_tickets[i % mine_tickets.size()]);
        mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        // The number of rows is not checked exactly, because an account near either end of the
        // board has fewer than 5 neighbours on one side.
        if (r.status != 200 || !r.body["rank"].is_number() || r.body["entries"].empty()) ++errors;
      }
    });
  }
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  return pfs::tools::summarize(std::move(all), seconds, errors);
}

// The store's own writes, without HTTP: each thread writes its account's statistic again and again.
void bench_writes(const std::string& database, long threads, long requests) {
  auto store = pfs::open_store(database, static_cast<int>(threads));
  std::vector<std::int64_t> ids;
  // One account for each thread, made before the clock starts, so the threads never write the same
  // account's statistic.
  for (long t = 0; t < threads; ++t)
    ids.push_back(store->login_device("bench-writer-" + std::to_string(t), true, 0)->account_id);
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> errors{0};
  const auto per_thread = requests / threads;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (long t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (long i = 0; i < per_thread; ++i) {
        const auto before = std::chrono::steady_clock::now();
        // An exception that left the thread's function would end the whole program, so it is
        // caught here and counted. The latency below is recorded either way.
        try {
          if (!store->set_statistics(ids[static_cast<std::size_t>(t)], {{"Bench", static_cast<std::int32_t>(i)}}, i,
                                     100))
            ++errors;
        } catch (const std::exception&) {
          ++errors;
        }
        latencies[static_cast<std::size_t>(t)].push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
      }
    });
  }
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::printf("bench: store writes (each synced before it is acknowledged), %ld threads: %s\n", threads,
              pfs::tools::describe(pfs::tools::summarize(std::move(all), seconds, errors)).c_str());
}

// The limiter full (16 shards of 50,000 keys), then new keys, each pushing the least recently used one out.
void bench_limiter() {
  pfs::RateLimiter limiter(120, 30);
  // 16 * 50,000 is 800,000 keys. The second argument of allow keeps rising through the three
  // loops: from 0, then from 800,000, then from 1,000,000, so it never steps back.
  constexpr long kFull = 16L * 50000, kNew = 200000;
  auto started = std::chrono::steady_clock::now();
  for (long i = 0; i < kFull; ++i) limiter.allow("device-" + std::to_string(i), i);
  const double fill = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  started = std::chrono::steady_clock::now();
  for (long i = 0; i < kNew; ++i) limiter.allow("new-device-" + std::to_string(i), kFull + i);
  const double fresh = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  started = std::chrono::steady_clock::now();
  // The same names as the loop before, so this times keys the limiter has just seen.
  for (long i = 0; i < kNew; ++i) limiter.allow("new-device-" + std::to_string(i), kFull + kNew + i);
  const double known = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Seconds over keys times 1e6 is microseconds a key: 0.8 s for 800,000 keys prints as 1.00.
  std::printf(
      "bench: rate limiter: %ld keys filled at %.2f us a key; at %zu keys a new key costs %.2f us (evicting "
      "one), a known key %.2f us\n",
      kFull, fill / kFull * 1e6, limiter.keys(), fresh / kNew * 1e6, known / kNew * 1e6);
}

}  // namespace

// Returns 0 when the reads met the target or were not asked for, 1 when they missed it or the
// seeding or the server's start failed, and 2 for bad options.
int main(int argc, char** argv) {
  std::string binary, database, only;
  long accounts = 100000, requests = 40000, threads = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value matches no branch below and ends in the usage text.
    const bool has_value = i + 1 < argc;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--server" && has_value) {
      binary = argv[++i];
    } else if (a == "--database" && has_value) {
      database = argv[++i];
    } else if (a == "--accounts" && has_value) {
      accounts = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--requests" && has_value) {
      requests = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--threads" && has_value) {
      threads = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--only" && has_value) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // strtol turns text that is not a number into 0, which these bounds refuse. They also keep the
  // divisions by threads valid and give each reading thread at least one call. The server binary
  // is needed only when the board is read.
  if ((binary.empty() && (only.empty() || only == "board")) || accounts < 100 || requests < threads || threads < 1 ||
      threads > 256 || (!only.empty() && only != "board" && only != "writes" && only != "limiter")) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // Declared before the server, so it is destroyed after it: the folder with the database and the
  // log outlasts the process using them.
  pfs::tools::TempDir dir;
  if (only == "limiter") {
    bench_limiter();
    return 0;
  }
  if (only == "writes") {
    if (database.empty()) database = "sqlite:" + dir.path() + "/writes.db";
    bench_writes(database, threads, requests);
    return 0;
  }
  if (database.empty()) database = "sqlite:" + dir.path() + "/bench.db";
  try {
    const auto seed_start = std::chrono::steady_clock::now();
    // The returned store is not kept, so it is gone before the seeding opens its own connection.
    pfs::open_store(database, 1);  // the schema
    // substr(7) drops the 7 characters of "sqlite:" and leaves the file's path.
    if (database.starts_with("sqlite:")) seed_sqlite(database.substr(7), accounts);
    else seed_postgres(database, accounts);
    std::printf("bench: seeded %ld accounts in %.1f s\n", accounts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_start).count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pairfall-server-bench: %s\n", e.what());
    return 1;
  }
  pfs::tools::ServerProcess server(binary, {"--database", database, "--rate-device", "0", "--rate-address", "0"},
                                   dir.path() + "/server.log");
  if (!server.started()) {
    std::fprintf(stderr, "pairfall-server-bench: the server did not start:\n%s", server.log().c_str());
    return 1;
  }
  bool met = true;
  for (const bool anywhere : {false, true}) {
    const auto f = read_board(server.port(), threads, requests, accounts, anywhere);
    // A single failed call misses the target, however fast the rest were.
    const bool ok = f.errors == 0 && f.per_second() >= 2000 && f.p99_ms < 50;
    met = met && ok;
    std::printf("bench: leaderboard %s, 10 entries, %ld threads: %s — target %s\n",
                anywhere ? "pages anywhere" : "top page", threads, pfs::tools::describe(f).c_str(),
                ok ? "met" : "MISSED");
  }
  {
    const auto f = read_around(server.port(), threads, requests, accounts);
    const bool ok = f.errors == 0 && f.per_second() >= 2000 && f.p99_ms < 50;
    met = met && ok;
    std::printf("bench: own rank and 5 rows either side, accounts anywhere, %ld threads: %s — target %s\n", threads,
                pfs::tools::describe(f).c_str(), ok ? "met" : "MISSED");
  }
  // Stopped first, so the server does not compete with the store for the same database in
  // bench_writes.
  server.stop(SIGTERM);
  if (only.empty()) {
    // A quarter of the requests: by default 10,000 writes, 625 for each of 16 threads.
    bench_writes(database, threads, requests / 4);
    bench_limiter();
  }
  return met ? 0 : 1;
}
