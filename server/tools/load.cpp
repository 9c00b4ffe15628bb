// pairfall-server-load: simulated players against a server it starts. Each player holds one keep-alive
// connection, logs its device in and then, after a think time, makes one of the game's calls (device login,
// statistics update, leaderboard page, account information) again and again. Beside them it can hold idle
// keep-alive connections, slowloris connections (a header byte every 4 s), silent ones (never a byte) and a
// registration flood from the same address, and it probes /health all along. With --processes N it starts N
// servers on one database and spreads everything over them; --throughput saturates one process and then N
// with players that never think, and compares their calls/s. Prints calls/s, latencies, the players left
// waiting past 2 s, /health's p99, the servers' resident memory, and the targets met or not. Exits 1 when a
// call failed.
#include <sys/resource.h>
#include <signal.h>

#include <utility>  // before Asio's awaitable, which uses std::exchange without it

// Asio 1.74 turns its coroutines on for g++ alone; clang 14 (the linter's compiler) runs them as well on
// libstdc++'s <coroutine>.
#if defined(__clang__) && defined(__cpp_impl_coroutine) && !defined(BOOST_ASIO_HAS_CO_AWAIT)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#define BOOST_ASIO_HAS_STD_COROUTINE 1
#endif

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/tools/launch.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using net::awaitable;

constexpr const char* kUsage =
    "usage: pairfall-server-load --server BINARY [--database URL] [--players N] [--duration S] [--think S]\n"
    "                            [--ramp S] [--idle N] [--slowloris N] [--silent N] [--register-flood N]\n"
    "                            [--processes N] [--throughput] [--rounds N] [--server-threads N]\n"
    "                            [--client-threads N] [--server-arg ARG]...\n"
    "  starts BINARY on 127.0.0.1 (a temporary SQLite file unless --database) and runs N players (default 2000)\n"
    "  for S seconds (default 60), each making a call every think time (default 3 s) on one keep-alive\n"
    "  connection, arriving spread over --ramp seconds (default one think time); beside them --idle keep-alive\n"
    "  connections that wait, --slowloris connections that send a header byte every 4 s, --silent connections\n"
    "  that never send one, --register-flood connections that register new accounts from the same address as\n"
    "  fast as they are answered. --processes starts that many servers on the one database (default 1), the\n"
    "  players and connections spread over them in turn. --throughput runs the players with no think time and\n"
    "  no ramp, on one process and then on --processes (default 2), --rounds times in turn (default 3), and\n"
    "  compares their calls/s; each process is then a slice of 1 I/O thread, 4 workers and 4 database\n"
    "  connections (a --server-arg overrides them).\n"
    "  --server-threads is each server's --threads; each --server-arg is passed to the servers as it is.\n"
    "  Prints the figures and the targets; exits 1 when a call failed\n";

struct Settings {
  std::string binary, database;
  long players = 2000, idle = 0, slowloris = 0, silent = 0, flood = 0, processes = 1, rounds = 3, server_threads = 0,
       client_threads = 4;
  double duration = 60, think = 3, ramp = -1;
  bool throughput = false;
  std::vector<std::string> server_args;
};

struct Run {
  std::vector<tcp::endpoint> servers;  // connection i goes to servers[i % size]
  const tcp::endpoint& server(long i) const { return servers[static_cast<std::size_t>(i) % servers.size()]; }
  Clock::time_point deadline;
  double think = 3, ramp = 3;
  std::atomic<std::size_t> errors{0}, unanswered_players{0}, idle_held{0}, idle_opened{0}, slowloris_closed{0},
      silent_closed{0}, flood_accepted{0}, flood_limited{0}, flood_busy{0}, flood_other{0}, flood_unanswered{0};
  std::mutex mutex;
  std::vector<double> latencies_us;  // players' calls
  std::vector<double> later_us;      // the same but each player's first, which makes its account
  std::vector<double> first_us;      // each player's first
  std::vector<double> health_us;     // the probe's
  std::size_t health_missed = 0;
  void error(const std::string& what) {
    if (errors++ < 5) std::fprintf(stderr, "pairfall-server-load: %s\n", what.c_str());
  }
};

struct Conn {
  explicit Conn(const net::any_io_executor& ex) : stream(ex) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
};

// One call on a keep-alive connection: the status (0 when it failed), its body in out.
const std::string kNone;
const std::string kHealth = "/health";
const std::string kRegister = "/v1/register";

// (g++ 12 cannot pass a string literal to a coroutine: every argument is a std::string.)
awaitable<int> call(Conn& c, http::verb verb, const std::string& target, const std::string& body,
                    const std::string& ticket, std::string* out = nullptr) {
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  if (!ticket.empty()) req.set(http::field::authorization, "Bearer " + ticket);
  if (verb == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  req.keep_alive(true);
  req.prepare_payload();
  beast::error_code ec;
  c.stream.expires_after(std::chrono::seconds(10));
  co_await http::async_write(c.stream, req, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return 0;
  http::response<http::string_body> res;
  co_await http::async_read(c.stream, c.buffer, res, net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return 0;
  if (out) *out = std::move(res.body());
  co_return static_cast<int>(res.result_int());
}

awaitable<bool> connect(Conn& c, const tcp::endpoint& to) {
  beast::error_code ec;
  c.stream.expires_after(std::chrono::seconds(10));
  co_await c.stream.async_connect(to, net::redirect_error(net::use_awaitable, ec));
  if (!ec) c.stream.socket().set_option(tcp::no_delay(true), ec);
  co_return !ec;
}

awaitable<void> sleep_for(double seconds) {
  net::steady_timer t(co_await net::this_coro::executor);
  t.expires_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  beast::error_code ec;
  co_await t.async_wait(net::redirect_error(net::use_awaitable, ec));
}

std::string login_body(const std::string& device) {
  return nlohmann::json{{"title", "pairfall"}, {"device_id", device}, {"create_account", true}}.dump();
}

awaitable<void> player(Run& run, long index, unsigned seed) {
  auto ex = co_await net::this_coro::executor;
  // A generator of the player's own: seeded alike, every player would arrive and think in step, one burst
  // of all of them each think time instead of calls spread over it.
  std::seed_seq seeds{seed, static_cast<unsigned>(index)};
  std::mt19937 random(seeds);
  std::uniform_real_distribution<double> jitter(0.5, 1.5);
  const std::string device = "load-" + std::to_string(seed) + "-" + std::to_string(index);
  std::vector<double> mine;
  bool late = false;
  co_await sleep_for(run.ramp * std::uniform_real_distribution<double>(0, 1)(random));
  auto conn = std::make_unique<Conn>(ex);
  std::string ticket;
  for (long step = 0; Clock::now() < run.deadline; ++step) {
    if (!conn->stream.socket().is_open() && !co_await connect(*conn, run.server(index))) {
      run.error("cannot connect");
      late = true;
      co_await sleep_for(1);
      conn = std::make_unique<Conn>(ex);
      continue;
    }
    const int kind = ticket.empty() ? 0 : static_cast<int>(step % 4);
    std::string out;
    int expected = 200;
    std::string target, body;
    switch (kind) {
      case 0:
        target = "/v1/login/device";
        body = login_body(device);
        break;
      case 1:
        // The game's own upload of a level passed (the only way UserLevel is written).
        target = "/v1/cloud/SaveStats";
        body = nlohmann::json{{"args", {{"UserLevel", static_cast<int>(1 + step % 160)}}}}.dump();
        break;
      case 2:
        target = "/v1/leaderboard";
        body = R"({"statistic":"UserLevel","start":0,"max":6})";
        break;
      default:
        // A device's account has no e-mail: the lookup answers 404, the game's answer to "not signed up".
        expected = 404;
        target = "/v1/account/info";
        body = nlohmann::json{{"email", device + "@load.invalid"}}.dump();
    }
    const auto before = Clock::now();
    const int status = co_await call(*conn, http::verb::post, target, body, kind == 0 ? kNone : ticket, &out);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    mine.push_back(us);
    if (us > 2e6) late = true;
    if (status != expected) {
      late = true;
      run.error("a call answered " + std::to_string(status));
      conn = std::make_unique<Conn>(ex);
    } else if (kind == 0) {
      const auto j = nlohmann::json::parse(out, nullptr, false);
      if (j.is_object() && j.contains("ticket")) ticket = j["ticket"].get<std::string>();
    }
    // The last think ends at the deadline, so the run's seconds are the calls' seconds.
    const double left = std::chrono::duration<double>(run.deadline - Clock::now()).count();
    co_await sleep_for(std::min(run.think * jitter(random), std::max(0.0, left)));
  }
  if (late) ++run.unanswered_players;
  std::lock_guard lock(run.mutex);
  run.latencies_us.insert(run.latencies_us.end(), mine.begin(), mine.end());
  if (!mine.empty()) {
    run.first_us.push_back(mine.front());
    run.later_us.insert(run.later_us.end(), mine.begin() + 1, mine.end());
  }
}

// A /health probe every 20 ms on a connection of its own, as a load balancer would.
awaitable<void> probe(Run& run, long index) {
  auto ex = co_await net::this_coro::executor;
  std::vector<double> mine;
  std::size_t missed = 0;
  auto conn = std::make_unique<Conn>(ex);
  while (Clock::now() < run.deadline) {
    const auto before = Clock::now();
    int status = 0;
    if (conn->stream.socket().is_open() || co_await connect(*conn, run.server(index)))
      status = co_await call(*conn, http::verb::get, kHealth, kNone, kNone);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    if (status == 200) {
      mine.push_back(us);
    } else {
      ++missed;
      conn = std::make_unique<Conn>(ex);
    }
    co_await sleep_for(0.02);
  }
  std::lock_guard lock(run.mutex);
  run.health_us.insert(run.health_us.end(), mine.begin(), mine.end());
  run.health_missed += missed;
}

// A keep-alive connection that made one call and then waits; at the end, whether it still answers.
awaitable<void> idle(Run& run, long index) {
  auto ex = co_await net::this_coro::executor;
  Conn conn(ex);
  if (!co_await connect(conn, run.server(index))) co_return;
  if (co_await call(conn, http::verb::get, kHealth, kNone, kNone) != 200) co_return;
  ++run.idle_opened;
  const double left = std::chrono::duration<double>(run.deadline - Clock::now()).count();
  co_await sleep_for(std::max(0.0, left));
  if (co_await call(conn, http::verb::get, kHealth, kNone, kNone) == 200) ++run.idle_held;
}

// Sends a request line, then one header byte every 4 s; reconnects when the server closes it.
awaitable<void> slowloris(Run& run, long index) {
  auto ex = co_await net::this_coro::executor;
  while (Clock::now() < run.deadline) {
    Conn conn(ex);
    if (!co_await connect(conn, run.server(index))) {
      co_await sleep_for(1);
      continue;
    }
    static const std::string kSlowByte = "a";
    static const std::string kStart = "POST /v1/statistics/get HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    beast::error_code ec;
    co_await net::async_write(conn.stream.socket(), net::buffer(kStart), net::redirect_error(net::use_awaitable, ec));
    while (!ec && Clock::now() < run.deadline) {
      co_await sleep_for(std::min(4.0, std::chrono::duration<double>(run.deadline - Clock::now()).count()));
      if (Clock::now() >= run.deadline) break;
      co_await net::async_write(conn.stream.socket(), net::buffer(kSlowByte),
                                net::redirect_error(net::use_awaitable, ec));
    }
    if (ec) ++run.slowloris_closed;
  }
}

// Connects and never sends a byte; reconnects when the server closes it.
awaitable<void> silent(Run& run, long index) {
  auto ex = co_await net::this_coro::executor;
  while (Clock::now() < run.deadline) {
    Conn conn(ex);
    if (!co_await connect(conn, run.server(index))) {
      co_await sleep_for(1);
      continue;
    }
    char byte = 0;
    beast::error_code ec;
    conn.stream.expires_at(run.deadline);
    co_await conn.stream.async_read_some(net::buffer(&byte, 1), net::redirect_error(net::use_awaitable, ec));
    if (ec != beast::error::timeout) ++run.silent_closed;
  }
}

// Registers new accounts one after the other on one connection, as fast as they are answered, all from the
// players' address: most are refused by the registration budget (429), and past the hashing queue's bound
// the server answers 503. Counts the answers; none of them is a failed call of the load.
awaitable<void> register_flood(Run& run, long index, unsigned seed) {
  auto ex = co_await net::this_coro::executor;
  auto conn = std::make_unique<Conn>(ex);
  for (long n = 0; Clock::now() < run.deadline; ++n) {
    if (!conn->stream.socket().is_open() && !co_await connect(*conn, run.server(index))) {
      ++run.flood_unanswered;
      co_await sleep_for(0.1);
      conn = std::make_unique<Conn>(ex);
      continue;
    }
    const std::string name =
        "f" + std::to_string(seed % 100000) + "x" + std::to_string(index) + "x" + std::to_string(n);
    const std::string body = nlohmann::json{
        {"title", "pairfall"},
        {"email", name + "@flood.invalid"},
        {"password", "flood-password"},
        {"username", name}}.dump();
    const int status = co_await call(*conn, http::verb::post, kRegister, body, kNone);
    if (status == 200) ++run.flood_accepted;
    else if (status == 429) ++run.flood_limited;
    else if (status == 503) ++run.flood_busy;
    else if (status != 0) ++run.flood_other;
    if (status == 0) {
      ++run.flood_unanswered;
      conn = std::make_unique<Conn>(ex);
    }
  }
}

double percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)] / 1000.0;
}

long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void raise_descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);
}

const char* met(bool ok) { return ok ? "met" : "MISSED"; }

}  // namespace

namespace {

struct Result {
  bool started = false;
  std::size_t calls = 0, errors = 0, unanswered = 0, health_probes = 0, health_missed = 0;
  double seconds = 0, p50 = 0, p99 = 0, max_ms = 0, later_p99 = 0, first_p50 = 0, first_p99 = 0, health_p99 = 0,
         health_max = 0;
  double peak_mib = 0, peak_all_mib = 0, end_mib = 0;  // the largest process's, every process's together
  std::size_t idle_opened = 0, idle_held = 0, slowloris_closed = 0, silent_closed = 0;
  std::size_t flood_accepted = 0, flood_limited = 0, flood_busy = 0, flood_other = 0, flood_unanswered = 0;
  int stopped = 0;  // the first non-zero exit of a server, else 0
  double per_second() const { return seconds > 0 ? static_cast<double>(calls) / seconds : 0; }
};

// Starts `processes` servers on the database, runs the load against them for s.duration, stops them.
Result measure(const Settings& s, const std::string& database, long processes, const std::string& folder) {
  Result out;
  std::vector<std::string> args = {
      "--database",        database, "--rate-device",  "0",
      "--rate-address",    "0",      "--idle-timeout", std::to_string(static_cast<long>(s.duration) + 60),
      "--max-connections", "100000"};
  // Saturated, each process is a slice of the same size, so one process is held by its own threads and
  // connections, not by what else runs on the machine; N processes then show whether the database and the
  // protocol let N slices add up. The options given after these override them.
  if (s.throughput) args.insert(args.end(), {"--io-threads", "1", "--threads", "4", "--database-connections", "4"});
  if (s.server_threads > 0) args.insert(args.end(), {"--threads", std::to_string(s.server_threads)});
  args.insert(args.end(), s.server_args.begin(), s.server_args.end());
  std::vector<std::unique_ptr<pfs::tools::ServerProcess>> servers;
  // Started one after the other: servers that start together on a new database make its schema once, but
  // the first to listen would be measured alone for a moment.
  for (long p = 0; p < processes; ++p) {
    servers.push_back(std::make_unique<pfs::tools::ServerProcess>(
        s.binary, args, folder + "/server-" + std::to_string(servers.size()) + ".log"));
    if (!servers.back()->started()) {
      std::fprintf(stderr, "pairfall-server-load: the server did not start:\n%s", servers.back()->log().c_str());
      return out;
    }
  }
  out.started = true;

  Run run;
  for (const auto& server : servers)
    run.servers.emplace_back(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server->port()));
  run.think = s.think;
  run.ramp = s.ramp >= 0 ? s.ramp : s.think;
  const auto started = Clock::now();
  run.deadline = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.duration));

  net::io_context io;
  net::io_context probe_io;  // a thread of its own, so the players' load never delays the probe's clock
  const unsigned seed = std::random_device{}();
  for (long i = 0; i < s.players; ++i) net::co_spawn(net::make_strand(io), player(run, i, seed), net::detached);
  for (long i = 0; i < s.idle; ++i) net::co_spawn(net::make_strand(io), idle(run, i), net::detached);
  for (long i = 0; i < s.slowloris; ++i) net::co_spawn(net::make_strand(io), slowloris(run, i), net::detached);
  for (long i = 0; i < s.silent; ++i) net::co_spawn(net::make_strand(io), silent(run, i), net::detached);
  for (long i = 0; i < s.flood; ++i) net::co_spawn(net::make_strand(io), register_flood(run, i, seed), net::detached);
  for (long p = 0; p < processes; ++p) net::co_spawn(probe_io, probe(run, p), net::detached);

  std::atomic<bool> done{false};
  std::atomic<long> peak_kib{0}, peak_all_kib{0};
  std::thread memory([&] {
    while (!done) {
      long all = 0;
      for (const auto& server : servers) {
        const long kib = resident_kib(server->pid());
        all += kib;
        peak_kib = std::max(peak_kib.load(), kib);
      }
      peak_all_kib = std::max(peak_all_kib.load(), all);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  std::vector<std::thread> threads;
  for (long t = 0; t < s.client_threads; ++t) threads.emplace_back([&] { io.run(); });
  threads.emplace_back([&] { probe_io.run(); });
  for (auto& t : threads) t.join();
  long end_kib = 0;
  for (const auto& server : servers) end_kib = std::max(end_kib, resident_kib(server->pid()));
  done = true;
  memory.join();
  out.seconds = std::chrono::duration<double>(Clock::now() - started).count();

  out.calls = run.latencies_us.size();
  out.errors = run.errors;
  out.unanswered = run.unanswered_players;
  out.p50 = percentile(run.latencies_us, 0.50);
  out.p99 = percentile(run.latencies_us, 0.99);
  out.max_ms = run.latencies_us.empty() ? 0 : run.latencies_us.back() / 1000.0;
  out.later_p99 = percentile(run.later_us, 0.99);
  out.first_p50 = percentile(run.first_us, 0.50);
  out.first_p99 = percentile(run.first_us, 0.99);
  out.health_probes = run.health_us.size();
  out.health_missed = run.health_missed;
  out.health_p99 = percentile(run.health_us, 0.99);
  out.health_max = run.health_us.empty() ? 0 : run.health_us.back() / 1000.0;
  out.peak_mib = static_cast<double>(peak_kib.load()) / 1024.0;
  out.peak_all_mib = static_cast<double>(peak_all_kib.load()) / 1024.0;
  out.end_mib = static_cast<double>(end_kib) / 1024.0;
  out.idle_opened = run.idle_opened;
  out.idle_held = run.idle_held;
  out.slowloris_closed = run.slowloris_closed;
  out.silent_closed = run.silent_closed;
  out.flood_accepted = run.flood_accepted;
  out.flood_limited = run.flood_limited;
  out.flood_busy = run.flood_busy;
  out.flood_other = run.flood_other;
  out.flood_unanswered = run.flood_unanswered;
  for (auto& server : servers) {
    const int stopped = server->stop(SIGTERM);
    if (stopped != 0) std::fprintf(stderr, "pairfall-server-load: a server stopped with %d\n", stopped);
    if (out.stopped == 0) out.stopped = stopped;
  }
  return out;
}

void report(const Settings& s, const Result& r, long processes, bool postgres) {
  const char* db = postgres ? "PostgreSQL" : "SQLite";
  const double ramp = s.ramp >= 0 ? s.ramp : s.think;
  std::printf(
      "load: %ld players arriving over %.1f s, think %.1f s, %.0f s on %s, %ld server process%s; %ld idle, %ld "
      "slowloris, %ld silent, %ld registration flood connections\n",
      s.players, ramp, s.think, s.duration, db, processes, processes == 1 ? "" : "es", s.idle, s.slowloris, s.silent,
      s.flood);
  std::printf("load: %zu calls in %.1f s: %.0f calls/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms, %zu errors\n", r.calls,
              r.seconds, r.per_second(), r.p50, r.p99, r.max_ms, r.errors);
  std::printf(
      "load: each player's first call (the login that makes its account): p50 %.2f ms, p99 %.2f ms; the "
      "calls after it: p99 %.2f ms\n",
      r.first_p50, r.first_p99, r.later_p99);
  std::printf("load: players with a call unanswered within 2 s: %zu of %ld\n", r.unanswered, s.players);
  std::printf("load: /health during the load: %zu probes, p99 %.2f ms, max %.2f ms, %zu unanswered\n", r.health_probes,
              r.health_p99, r.health_max, r.health_missed);
  if (s.idle > 0)
    std::printf("load: idle keep-alive connections: %zu opened, %zu still answering at the end, of %ld\n",
                r.idle_opened, r.idle_held, s.idle);
  if (s.slowloris > 0 || s.silent > 0)
    std::printf("load: closed by the server's timeouts: %zu slowloris, %zu silent connections\n", r.slowloris_closed,
                r.silent_closed);
  if (s.flood > 0)
    std::printf("load: registration flood: %zu accepted, %zu refused 429, %zu refused 503, %zu other, %zu unanswered\n",
                r.flood_accepted, r.flood_limited, r.flood_busy, r.flood_other, r.flood_unanswered);
  if (processes == 1)
    std::printf("load: server resident memory: peak %.1f MiB, at the end %.1f MiB\n", r.peak_mib, r.end_mib);
  else
    std::printf("load: server resident memory: peak %.1f MiB (the largest process), %.1f MiB all together\n",
                r.peak_mib, r.peak_all_mib);
  const double p99_target = postgres ? 100 : 250;
  if (s.players > 0) {
    std::printf("target: 0 players unanswered within 2 s: %s\n", met(r.unanswered == 0));
    std::printf("target: p99 under %.0f ms on %s: %s\n", p99_target, db, met(r.p99 < p99_target));
    std::printf("target: p99 under %.0f ms once the players have their accounts: %s\n", p99_target,
                met(r.later_p99 < p99_target));
  }
  std::printf("target: /health p99 under 10 ms: %s\n", met(r.health_missed == 0 && r.health_p99 < 10));
  if (s.idle > 0)
    std::printf("target: %ld idle keep-alive connections held with under 500 MiB resident: %s\n", s.idle,
                met(r.idle_held == static_cast<std::size_t>(s.idle) && r.peak_all_mib < 500));
  if (s.slowloris > 0 || s.silent > 0 || s.flood > 0)
    std::printf("target: /health and every player's call answered within 1 s beside them: %s\n",
                met(r.health_missed == 0 && r.health_max < 1000 && r.max_ms < 1000));
}

int run_load(int argc, char** argv) {
  Settings s;
  bool think_given = false, processes_given = false, client_threads_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    const auto number = [&](long& out) { out = std::strtol(argv[++i], nullptr, 10); };
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--server" && has_value) {
      s.binary = argv[++i];
    } else if (a == "--database" && has_value) {
      s.database = argv[++i];
    } else if (a == "--players" && has_value) {
      number(s.players);
    } else if (a == "--duration" && has_value) {
      s.duration = std::strtod(argv[++i], nullptr);
    } else if (a == "--think" && has_value) {
      s.think = std::strtod(argv[++i], nullptr);
      think_given = true;
    } else if (a == "--ramp" && has_value) {
      s.ramp = std::strtod(argv[++i], nullptr);
    } else if (a == "--idle" && has_value) {
      number(s.idle);
    } else if (a == "--slowloris" && has_value) {
      number(s.slowloris);
    } else if (a == "--silent" && has_value) {
      number(s.silent);
    } else if (a == "--register-flood" && has_value) {
      number(s.flood);
    } else if (a == "--processes" && has_value) {
      number(s.processes);
      processes_given = true;
    } else if (a == "--rounds" && has_value) {
      number(s.rounds);
    } else if (a == "--throughput") {
      s.throughput = true;
    } else if (a == "--server-threads" && has_value) {
      number(s.server_threads);
    } else if (a == "--server-arg" && has_value) {
      s.server_args.emplace_back(argv[++i]);
    } else if (a == "--client-threads" && has_value) {
      number(s.client_threads);
      client_threads_given = true;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (s.throughput) {
    if (think_given && s.think != 0) {
      std::fprintf(stderr, "pairfall-server-load: --throughput runs with no think time\n");
      return 2;
    }
    s.think = 0;
    if (s.ramp < 0) s.ramp = 0;
    if (!processes_given) s.processes = 2;
    if (!client_threads_given) s.client_threads = 8;  // so the client is not what holds N processes back
  }
  if (s.binary.empty() || s.players < 0 || s.duration <= 0 || s.think < 0 || s.idle < 0 || s.slowloris < 0 ||
      s.silent < 0 || s.flood < 0 || s.processes < 1 || s.processes > 64 || s.rounds < 1 || s.client_threads < 1 ||
      s.client_threads > 64 || (s.throughput && (s.processes < 2 || s.players < 1))) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  raise_descriptor_limit();
  ::signal(SIGPIPE, SIG_IGN);

  pfs::tools::TempDir dir;
  const std::string database = s.database.empty() ? "sqlite:" + dir.path() + "/load.db" : s.database;
  const bool postgres = !database.starts_with("sqlite:");
  if (!s.throughput) {
    const Result r = measure(s, database, s.processes, dir.path());
    if (!r.started) return 1;
    report(s, r, s.processes, postgres);
    return r.errors == 0 && r.stopped == 0 ? 0 : 1;
  }

  // The same load on one process and then on N, each on servers of its own over the same database, in
  // rounds that take turns: what else runs on the machine drifts, and each side then meets as much of it.
  double one_calls = 0, one_seconds = 0, many_calls = 0, many_seconds = 0;
  bool clean = true;
  for (long round = 1; round <= s.rounds; ++round) {
    for (const long n : {1L, s.processes}) {
      const Result r = measure(s, database, n, dir.path());
      if (!r.started) return 1;
      std::printf(
          "throughput: round %ld, %ld process%s: %zu calls in %.1f s, %.0f calls/s, p50 %.2f ms, p99 %.2f ms, "
          "%zu errors, /health p99 %.2f ms, resident %.1f MiB all together\n",
          round, n, n == 1 ? "" : "es", r.calls, r.seconds, r.per_second(), r.p50, r.p99, r.errors, r.health_p99,
          r.peak_all_mib);
      (n == 1 ? one_calls : many_calls) += static_cast<double>(r.calls);
      (n == 1 ? one_seconds : many_seconds) += r.seconds;
      clean = clean && r.errors == 0 && r.stopped == 0;
    }
  }
  const double one = one_seconds > 0 ? one_calls / one_seconds : 0;
  const double many = many_seconds > 0 ? many_calls / many_seconds : 0;
  const double ratio = one > 0 ? many / one : 0;
  std::printf(
      "throughput: %ld players with no think time on %s, %ld rounds: 1 process %.0f calls/s, %ld processes "
      "%.0f calls/s: %.2f times\n",
      s.players, postgres ? "PostgreSQL" : "SQLite", s.rounds, one, s.processes, many, ratio);
  if (postgres)
    std::printf("target: %ld processes on one PostgreSQL database at least 1.7 times one process's calls/s: %s\n",
                s.processes, met(ratio >= 1.7));
  else std::printf("throughput: (the processes share SQLite's one write lock; the 1.7 times target is PostgreSQL's)\n");
  return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run_load(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pairfall-server-load: %s\n", e.what());
    return 1;
  }
}
