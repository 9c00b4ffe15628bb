// pairfall-server-load: a fixed number of calls from a few threads, each with a session of its own, as a
// mix of leaderboard reads, statistics writes and reads. Prints requests per second and the p50 and p99
// latency; fails on any error. CI runs it bounded; run it by hand for longer.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/tools/client.h"
#include "server/tools/launch.h"

namespace {

// Runs the given server binary against parallel client threads and turns their timings into one
// verdict. Each thread logs in under its own device name, takes its calls from a shared count and
// keeps its latencies in a vector of its own, so while running the threads meet only at the atomic
// counters. After the join the vectors are merged and summarised, and the server is stopped. A
// load run exits with 0 when it was complete and free of errors, 1 when it failed and 2 for bad
// arguments.
constexpr const char* kUsage =
    "usage: pairfall-server-load --server BINARY [--database URL] [--requests N] [--threads N]\n"
    "  starts BINARY on 127.0.0.1 (a temporary SQLite file unless --database), sends N calls in all\n"
    "  (default 4000) from the threads (default 8), prints the figures; fails on any error\n";

}  // namespace

int main(int argc, char** argv) {
  std::string binary, database;
  long requests = 4000, threads = 8;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last has no value, so it ends in the usage error instead of reading past
    // argv.
    const bool has_value = i + 1 < argc;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--server" && has_value) {
      binary = argv[++i];
    } else if (a == "--database" && has_value) {
      database = argv[++i];
    } else if (a == "--requests" && has_value) {
      requests = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--threads" && has_value) {
      threads = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // strtol gives 0 for text that is not a number, so the lower bounds reject that as well.
  if (binary.empty() || requests < 1 || threads < 1 || threads > 256) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }

  // Declared before the server, so it is destroyed after it and the folder outlives the process
  // using it.
  pfs::tools::TempDir dir;
  if (database.empty()) database = "sqlite:" + dir.path() + "/load.db";
  pfs::tools::ServerProcess server(
      binary, {"--database", database, "--rate-device", "0", "--rate-address", "0", "--threads", "32"},
      dir.path() + "/server.log");
  if (!server.started()) {
    std::fprintf(stderr, "pairfall-server-load: the server did not start:\n%s", server.log().c_str());
    return 1;
  }

  // Rounded up: 10 requests on 4 threads give (10 + 3) / 4 = 3 each, 12 in all, and the sent
  // counter then stops the threads at 10.
  const auto per_thread = static_cast<std::size_t>((requests + threads - 1) / threads);
  // Sized before the threads start: the outer vector never moves, and each thread fills only its
  // own slot, so no lock is needed.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(threads));
  std::atomic<std::size_t> errors{0};
  std::atomic<std::size_t> sent{0};
  std::vector<std::thread> pool;
  const auto started = std::chrono::steady_clock::now();
  for (long t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", server.port());
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      const std::string ticket = pfs::tools::login(c, "load-device-" + std::to_string(t));
      if (ticket.empty()) {
        errors += per_thread;
        return;
      }
      auto& mine = latencies[static_cast<std::size_t>(t)];
      mine.reserve(per_thread);
      // The share is tested first, so a thread that has finished it takes no further number from
      // sent.
      for (std::size_t i = 0; i < per_thread && sent++ < static_cast<std::size_t>(requests); ++i) {
        const auto before = std::chrono::steady_clock::now();
        pfs::tools::Reply r;
        // Of four calls in a row, one writes, one reads statistics and two read the leaderboard.
        switch (i % 4) {
          case 0:
            r = pfs::tools::post(c, "/v1/cloud/SaveStats",
                                 {{"args", {{"UserLevel", static_cast<int>(i)}, {"UserCountry", 1}}}}, ticket);
            break;
          case 2: r = pfs::tools::post(c, "/v1/statistics/get", nlohmann::json::object(), ticket); break;
          default:
            r = pfs::tools::post(c, "/v1/leaderboard", {{"statistic", "UserLevel"}, {"start", 0}, {"max", 10}}, ticket);
        }
        mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        if (r.status != 200) {
          if (errors++ < 5) std::fprintf(stderr, "pairfall-server-load: call answered %d\n", r.status);
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  const auto figures = pfs::tools::summarize(std::move(all), seconds, errors);
  std::printf("load: %ld threads, a quarter writes: %s\n", threads, pfs::tools::describe(figures).c_str());
  const int stopped = server.stop(SIGTERM);
  if (stopped != 0) std::fprintf(stderr, "pairfall-server-load: the server stopped with %d\n", stopped);
  // The request count also catches a thread that could not log in, as no other thread takes over
  // its share.
  return figures.errors == 0 && figures.requests == static_cast<std::size_t>(requests) && stopped == 0 ? 0 : 1;
}
