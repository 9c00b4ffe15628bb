// pairfall-server-killwrite: a write load against the server, a SIGKILL in the middle of it, a restart on the
// same database, and a check that every write the server acknowledged is there: each writer's statistic
// holds the last value acknowledged (or the one in flight at the kill), and each device account whose
// creation was acknowledged logs in again without being created anew. Several rounds, each killed anew.
// Fails (exit 1) on any lost write.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/tools/client.h"
#include "server/tools/launch.h"

namespace {

constexpr const char* kUsage =
    "usage: pairfall-server-killwrite --server BINARY [--database URL] [--writers N] [--seconds S] [--rounds N]\n"
    "  runs N writers (default 16) against BINARY (a temporary SQLite file unless --database) for S seconds\n"
    "  (default 2), kills it with SIGKILL, restarts it and checks every acknowledged write; as many rounds as\n"
    "  asked (default 3)\n";

using nlohmann::json;

struct Writer {
  std::string ticket;
  int acknowledged = 0;                                      // the last value the server answered 200 for
  std::vector<std::pair<std::string, std::string>> devices;  // accounts it created: device, account id
};

std::string random_prefix() {
  std::mt19937_64 random{std::random_device{}()};
  return "kw" + std::to_string(random() % 1000000000);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary, database;
  long writers_n = 16, rounds = 3;
  double seconds = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--server" && has_value) {
      binary = argv[++i];
    } else if (a == "--database" && has_value) {
      database = argv[++i];
    } else if (a == "--writers" && has_value) {
      writers_n = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--seconds" && has_value) {
      seconds = std::strtod(argv[++i], nullptr);
    } else if (a == "--rounds" && has_value) {
      rounds = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (binary.empty() || writers_n < 1 || writers_n > 256 || seconds <= 0 || rounds < 1) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }

  pfs::tools::TempDir dir;
  if (database.empty()) database = "sqlite:" + dir.path() + "/killwrite.db";
  const std::vector<std::string> args = {"--database",     database, "--rate-device",       "0",
                                         "--rate-address", "0",      "--statistics-prefix", "K"};
  const std::string prefix = random_prefix();
  const std::string board = "K" + prefix;
  std::vector<Writer> writers(static_cast<std::size_t>(writers_n));
  std::mutex report;
  std::atomic<long> lost{0};
  const auto complain = [&](const std::string& line) {
    std::lock_guard lock(report);
    std::fprintf(stderr, "pairfall-server-killwrite: %s\n", line.c_str());
    ++lost;
  };
  long total = 0;
  const auto began = std::chrono::steady_clock::now();

  for (long round = 1; round <= rounds; ++round) {
    pfs::tools::ServerProcess server(binary, args, dir.path() + "/server.log");
    if (!server.started()) {
      std::fprintf(stderr, "pairfall-server-killwrite: the server did not start:\n%s", server.log().c_str());
      return 1;
    }
    std::atomic<bool> killed{false};
    std::atomic<long> acknowledged{0};
    std::atomic<long> ready{0};  // writers logged in (or failed to): the load's time runs once all are
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < writers.size(); ++w) {
      threads.emplace_back([&, w] {
        Writer& me = writers[w];
        httplib::Client c("127.0.0.1", server.port());
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_read_timeout(5);
        // A loaded machine may refuse or drop the first try (a connection timed out, a 503 while the pool is
        // busy): only a login that never succeeds is a fault.
        for (int attempt = 0; me.ticket.empty() && attempt < 10; ++attempt) {
          if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
          me.ticket = pfs::tools::login(c, prefix + "-writer-" + std::to_string(w));
        }
        ++ready;
        if (me.ticket.empty()) return complain("writer " + std::to_string(w) + " could not log in");
        for (int i = 0; !killed; ++i) {
          if (i % 20 == 19) {
            // A new account: acknowledged, it must log in again as the same one.
            const std::string device = prefix + "-" + std::to_string(w) + "-" + std::to_string(me.devices.size());
            const auto r = pfs::tools::post(c, "/v1/login/device",
                                            {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}});
            if (r.status != 200) break;
            me.devices.emplace_back(device, r.body["account_id"].get<std::string>());
          } else {
            const int value = me.acknowledged + 1;
            const auto r = pfs::tools::post(c, "/v1/statistics/update",
                                            {{"statistics", {{{"name", board}, {"value", value}}}}}, me.ticket);
            if (r.status != 200) break;
            me.acknowledged = value;
          }
          ++acknowledged;
        }
      });
    }
    while (ready < writers_n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    ::kill(server.pid(), SIGKILL);
    killed = true;
    for (auto& t : threads) t.join();
    server.stop(SIGKILL);
    total += acknowledged;

    // The next server on the same database finds all of it.
    pfs::tools::ServerProcess again(binary, args, dir.path() + "/check.log");
    if (!again.started()) {
      std::fprintf(stderr, "pairfall-server-killwrite: the server did not start again:\n%s", again.log().c_str());
      return 1;
    }
    const long lost_before = lost;
    std::atomic<long> accounts{0};
    std::vector<std::thread> checkers;
    for (std::size_t w = 0; w < writers.size(); ++w) {
      checkers.emplace_back([&, w] {
        Writer& me = writers[w];
        if (me.ticket.empty()) return;
        httplib::Client c("127.0.0.1", again.port());
        c.set_keep_alive(true);
        c.set_read_timeout(10);
        // No answer, or a busy answer, says nothing of what was kept: ask again before judging.
        auto definitive = [](int status) { return status != 0 && status != 429 && status != 503; };
        auto ask = [&](const std::string& path, const json& body, const std::string& ticket) {
          pfs::tools::Reply r;
          for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
            r = pfs::tools::post(c, path, body, ticket);
            if (definitive(r.status)) break;
          }
          return r;
        };
        const auto r = ask("/v1/statistics/get", json::object(), me.ticket);
        int stored = 0;
        if (r.status == 200 && r.body["statistics"].size() == 1) stored = r.body["statistics"][0]["value"].get<int>();
        // The write in flight at the kill may or may not have been kept; every acknowledged one was.
        if (r.status != 200 || (stored != me.acknowledged && stored != me.acknowledged + 1)) {
          complain("writer " + std::to_string(w) + ": acknowledged " + std::to_string(me.acknowledged) + ", kept " +
                   std::to_string(stored) + " (status " + std::to_string(r.status) + ")");
        }
        if (r.status == 200) me.acknowledged = stored;
        for (const auto& [device, id] : me.devices) {
          const auto l =
              ask("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", false}}, "");
          ++accounts;
          if (l.status != 200 || l.body["account_id"] != id)
            complain("the account of " + device + " is gone (status " + std::to_string(l.status) + ")");
        }
        me.devices.clear();  // checked: the next round checks its own
      });
    }
    for (auto& t : checkers) t.join();
    std::printf(
        "kill-write: round %ld: %ld writes acknowledged in %.1f s before SIGKILL; %ld statistics and %ld new "
        "accounts checked, %ld lost\n",
        round, acknowledged.load(), seconds, writers_n, accounts.load(), lost - lost_before);
    std::fflush(stdout);
    if (acknowledged == 0) complain("no write was acknowledged");
    if (again.stop(SIGTERM) != 0) complain("the checking server did not stop cleanly");
  }
  std::printf("kill-write: %ld rounds, %ld acknowledged writes, %s (%.1f s in all)\n", rounds, total,
              lost ? "SOME LOST" : "none lost",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  return lost ? 1 : 0;
}
