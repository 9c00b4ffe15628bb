/*
 * Turns the command line and a few environment variables into one checked Options value, or into a
 * message saying what is wrong. A single pass over the arguments stores each value after its own
 * check. What depends on several options, such as the connection count, the default database and
 * the password rules, is settled after that pass, so the order of the arguments does not matter
 * there. The file system is touched only to read a password file; folders are examined later, by
 * the caller, with the help of sqlite_folder.
 */
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/rules.h"
#include "server/store.h"

namespace pfs {

// The defaults and limits here are plain text, not derived from the parser, so a change to either
// in parse_options has to be repeated by hand.
const char* const kUsage =
    R"(usage: pairfall-server [--listen HOST:PORT] [--database sqlite:FILE | --database postgresql://...] [OPTIONS]
       pairfall-server admin list [--limit N] [--search TEXT] [--database ...]
       pairfall-server admin ban|unban|remove|reset-score ACCOUNT_ID [--database ...]

The game's online backend: the HTTP JSON calls of docs/backend-protocol.md.

  --listen HOST:PORT        address to serve on (default 127.0.0.1:8765; port 0 takes any free port;
                            an IPv6 host in brackets, [::1]:8765)
  --database URL            sqlite:FILE (default: server.db in $XDG_DATA_HOME/pairfall, else
                            ~/.local/share/pairfall) or a PostgreSQL URL postgresql://USER@HOST/DB
  --database-connections N  connections to the database, and so calls on it at once (default: the
                            lesser of --threads and 16); a call waits up to 5 s for one, then answers 503
  --database-password-file FILE
                            PostgreSQL's password, the file's first line (or PAIRFALL_DATABASE_PASSWORD;
                            else libpq's own PGPASSWORD or ~/.pgpass): the URL then carries none
  --create-dirs             make the folder of a sqlite:FILE when it is missing (the default file's
                            folder is always made); without it a missing folder is an error
  --title ID                the game title served (default pairfall)
  --threads N               service calls run at once, the database work (default: 2 per core, at least 8)
  --io-threads N            threads that carry every connection's bytes (default: the cores, at most 4)
  --max-queue N             calls waiting for a worker; past it 503 with Retry-After: 1 (default 4096)
  --max-connections N       connections held at once; past it 503 and closed (default 50000)
  --idle-timeout S          seconds a keep-alive connection may wait between requests (default 30)
  --header-timeout S        seconds for a request's whole header (default 10)
  --body-timeout S          seconds for a request's whole body once its header is in (default 10)
  --access-log FILE|-       append one line a call (time, request id, method, path, status, microseconds)
                            to FILE, or standard output for -
  --ticket-lifetime S       seconds a session ticket lasts (default 86400)
  --rate-device N           calls a minute for one device (its account once logged in); 0: no limit (default 120)
  --rate-address N          calls a minute from one address; 0: no limit (default 1200)
  --rate-register N         registrations and credentials a minute per address and per account, after a
                            burst of 10, on a budget of their own; 0: no limit (default 6)
  --trust-forwarded-for     take the client's address from X-Forwarded-For (only behind a reverse proxy)
  --max-level N             the levels of the game's table: UserLevel and a save's level are 1 to N + 1
                            (default 160)
  --level-rate N            UserLevel may rise N levels a minute since its last rise (default 6), after
  --level-burst N           a burst of N (default 5); a faster climb is held to that bound
  --statistics-prefix P     statistics/update also takes the names that start with P (repeatable; by
                            default only the game's UserCountry and UserAavatar)

The operator's commands, on the same --database options (the server may be running):
  admin list                accounts by id: id, banned, UserLevel, created, e-mail, user name, display name
    --limit N               at most N rows (default 100)
    --search TEXT           only those whose id, e-mail, user name or display name holds TEXT (any case)
  admin ban ACCOUNT_ID      its logins answer 403, its sessions end and it leaves the boards
  admin unban ACCOUNT_ID    back on the boards, with the values it had
  admin remove ACCOUNT_ID   the account and all of it (sessions, devices, statistics, save)
  admin reset-score ACCOUNT_ID
                            drops its UserLevel (off the boards until it plays again)
  --help                    print this and exit

It prints "listening on HOST:PORT" when it serves; SIGTERM or SIGINT lets the calls under way finish and stops.
)";

namespace {

// Succeeds only if the whole of s is one decimal number within lo to hi, both included. Empty
// text, "12x", " 12", "+12" and a value too large for long long all fail. On failure out may
// already hold the out-of-range number, so callers use it only after true.
bool number(const std::string& s, long long lo, long long hi, long long& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= lo && out <= hi;
}

// Splits at the last colon, so "[::1]:8765" gives host "::1" and port 8765, while "::1:8765" is
// refused as ambiguous. http is written only once both halves have passed, so a refused address
// leaves it unchanged.
bool listen_address(const std::string& s, HttpOptions& http) {
  const auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = s.substr(0, colon);
  if (host.front() == '[') {
    // Three characters is the least that leaves something between the brackets: "[]" is refused.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 host needs its brackets
  }
  long long port = 0;
  if (!number(s.substr(colon + 1), 0, 65535, port)) return false;
  http.host = host;
  http.port = static_cast<int>(port);
  return true;
}

// A relative XDG_DATA_HOME is ignored like an unset one, since it would make the database's place
// depend on the working directory. An empty result means that HOME gave nothing either, and the
// caller turns that into an error.
std::string default_database(const std::function<std::string(const char*)>& env) {
  std::string data = env("XDG_DATA_HOME");
  if (data.empty() || data.front() != '/') {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    data = home + "/.local/share";
  }
  return "sqlite:" + data + "/pairfall/server.db";
}

}  // namespace

// The variant holds either the finished options or an error text, which main prints before it
// exits with 2. env must give an empty string for an unset variable, so unset and empty are
// treated alike. An option given twice keeps its last value, except --statistics-prefix, which
// collects.
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args,
                                                 const std::function<std::string(const char*)>& env) {
  Options o;
  // hardware_concurrency may return 0 when the count is unknown; the bounds then give 8 workers
  // and 1 I/O thread. With 12 cores they give 24 and 4.
  o.http.threads = static_cast<int>(std::max(8u, 2 * std::thread::hardware_concurrency()));
  o.http.io_threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns at once: later arguments are not looked at and the checks after the loop are
    // skipped, so help works without a usable database setting. A bad argument before it is still
    // reported first.
    if (a == "--help") {
      o.help = true;
      return o;
    }
    if (a == "--trust-forwarded-for") {
      o.http.trust_forwarded_for = true;
      continue;
    }
    if (a == "--create-dirs") {
      o.create_dirs = true;
      continue;
    }
    // Every option from here on takes a value, so the options without one must be handled above.
    // The next argument is consumed whatever it looks like: in "--listen --help" the second word
    // is the address, and is refused as one.
    if (i + 1 >= args.size()) return a + ": unknown option or missing value (see --help)";
    const std::string& v = args[++i];
    long long n = 0;
    if (a == "--listen") {
      if (!listen_address(v, o.http)) return "--listen: HOST:PORT, for example 127.0.0.1:8765";
    } else if (a == "--database") {
      // Only the scheme is checked. sqlite_folder and main's database_kind take whatever lacks
      // "sqlite:" for PostgreSQL, so another scheme let in here would need handling there too.
      if (!v.starts_with("sqlite:") && !v.starts_with("postgresql://") && !v.starts_with("postgres://"))
        return "--database: sqlite:FILE or postgresql://...";
      if (v == "sqlite:") return "--database: sqlite: needs a file";
      o.database = v;
    } else if (a == "--title") {
      if (!valid_title(v)) return "--title: 1 to 32 of A-Z a-z 0-9 _ -";
      o.service.title = v;
    } else if (a == "--threads") {
      if (!number(v, 1, 1024, n)) return "--threads: 1 to 1024";
      o.http.threads = static_cast<int>(n);
    } else if (a == "--io-threads") {
      if (!number(v, 1, 64, n)) return "--io-threads: 1 to 64";
      o.http.io_threads = static_cast<int>(n);
    } else if (a == "--max-queue") {
      if (!number(v, 1, 1000000, n)) return "--max-queue: 1 to 1000000";
      o.http.max_queue = static_cast<int>(n);
    } else if (a == "--max-connections") {
      if (!number(v, 1, 10000000, n)) return "--max-connections: 1 to 10000000";
      o.http.max_connections = static_cast<int>(n);
    } else if (a == "--idle-timeout" || a == "--header-timeout" || a == "--body-timeout") {
      if (!number(v, 1, 3600, n)) return a + ": 1 to 3600 seconds";
      (a == "--idle-timeout"     ? o.http.idle_timeout_s
       : a == "--header-timeout" ? o.http.header_timeout_s
                                 : o.http.body_timeout_s) = static_cast<int>(n);
    } else if (a == "--access-log") {
      if (v.empty()) return "--access-log: a file, or - for standard output";
      o.access_log = v;
    } else if (a == "--ticket-lifetime") {
      if (!number(v, 1, 366LL * 86400, n)) return "--ticket-lifetime: 1 to 31622400 seconds";
      o.service.ticket_seconds = n;
    } else if (a == "--database-connections") {
      // 0 is refused because after the loop it stands for a count that was not given.
      if (!number(v, 1, 1024, n)) return "--database-connections: 1 to 1024";
      o.database_connections = static_cast<int>(n);
    } else if (a == "--database-password-file") {
      std::ifstream in(v);
      std::string line;
      // An empty file fails in getline and counts as unreadable; a file whose first line is blank
      // gets the message below instead.
      if (!in || !std::getline(in, line)) return "--database-password-file: cannot read " + v;
      // getline drops only the newline, so a file with CRLF line ends would otherwise leave a
      // carriage return in the password. Spaces are kept as part of it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) return "--database-password-file: " + v + " has no password on its first line";
      o.database_password = line;
    } else if (a == "--statistics-prefix") {
      if (!valid_statistic_name(v)) return "--statistics-prefix: 1 to 32 of A-Z a-z 0-9 _";
      o.service.statistics_prefixes.push_back(v);
    } else if (a == "--max-level") {
      if (!number(v, 1, 1000000, n)) return "--max-level: 1 to 1000000";
      o.service.max_level = static_cast<int>(n);
    } else if (a == "--level-rate") {
      if (!number(v, 1, 1000000, n)) return "--level-rate: 1 to 1000000 levels a minute";
      o.service.level_per_minute = static_cast<double>(n);
    } else if (a == "--level-burst") {
      if (!number(v, 0, 1000000, n)) return "--level-burst: 0 to 1000000 levels";
      o.service.level_burst = static_cast<int>(n);
    } else if (a == "--rate-register") {
      if (!number(v, 0, 1000000000, n)) return a + ": 0 to 1000000000 a minute";
      o.service.register_per_minute = static_cast<double>(n);
    } else if (a == "--rate-device" || a == "--rate-address") {
      if (!number(v, 0, 1000000000, n)) return a + ": 0 to 1000000000 calls a minute";
      (a == "--rate-device" ? o.service.device_per_minute : o.service.address_per_minute) = static_cast<double>(n);
    } else {
      return a + ": unknown option (see --help)";
    }
  }
  // The variable is only a fallback: a password file wins.
  if (o.database_password.empty()) o.database_password = env("PAIRFALL_DATABASE_PASSWORD");
  // Must follow the loop, when --threads is final: 4 threads give 4 connections, 64 give 16.
  if (o.database_connections == 0) o.database_connections = std::min(o.http.threads, 16);
  if (o.database.empty()) {
    o.database = default_database(env);
    if (o.database.empty()) return "no data folder (neither XDG_DATA_HOME nor HOME is set): give --database";
    // A default path cannot be mistyped, so its folder may be made without --create-dirs.
    o.create_dirs = true;
  }
  if (!o.database_password.empty()) {
    // This also applies to a password from the environment, so with PAIRFALL_DATABASE_PASSWORD set
    // a SQLite database, even the default one, is refused.
    if (o.database.starts_with("sqlite:")) return "a database password is for PostgreSQL only (SQLite has none)";
    // Redaction that changes the URL is the sign that it carries a password.
    if (redact_database_url(o.database) != o.database)
      return "--database: the URL carries a password too; give it one way only";
  }
  return o;
}

// An empty result means there is no folder to check or make: another kind of database, a bare file
// name as in "sqlite:server.db", or a file directly under the root. "sqlite:/srv/game/server.db"
// gives "/srv/game".
std::string sqlite_folder(const std::string& database) {
  if (!database.starts_with("sqlite:")) return {};
  const std::string file = database.substr(7);
  const auto slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : file.substr(0, slash);
}

}  // namespace pfs
