// pairfall-server: the options, the database, the HTTP server, and a clean stop on SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "server/admin.h"
#include "server/http_server.h"
#include "server/options.h"
#include "server/secrets.h"
#include "server/store.h"

namespace {

std::mutex log_mutex;

void log_line(const std::string& line) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::lock_guard lock(log_mutex);
  std::fprintf(stderr, "%s pairfall-server: %s\n", when, line.c_str());
  std::fflush(stderr);
}

// mkdir -p with the owner's mode only: the database holds password hashes.
bool make_folders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The folder of a sqlite:FILE exists, made first when the options allow it; else says why not. A folder that
// is missing without --create-dirs is most likely a mistyped path: serving a new empty database there would
// hide that.
bool database_folder_ready(const pfs::Options& options) {
  const std::string folder = pfs::sqlite_folder(options.database);
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    log_line("the database's folder " + folder + " is not a folder");
    return false;
  }
  if (errno != ENOENT) {
    log_line("cannot reach the database's folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  if (!options.create_dirs) {
    log_line("the database's folder " + folder + " does not exist: check the path, or give --create-dirs to make it");
    return false;
  }
  if (!make_folders(folder)) {
    log_line("cannot make the folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// Every connection is a descriptor: take the hard limit, as the soft one (often 1024) is far below the
// connections one process holds.
void raise_descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);
}

// One line a call, written whole by one thread at a time.
class AccessLogFile {
 public:
  bool open(const std::string& path) {
    if (path == "-") {
      file_ = stdout;
      return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    owned_ = file_ != nullptr;
    return owned_;
  }
  ~AccessLogFile() {
    if (owned_) std::fclose(file_);
  }
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

// What the log may say of the database: the kind, never a URL that can hold a password.
std::string database_kind(const std::string& url) {
  return url.starts_with("sqlite:") ? "SQLite " + url.substr(7) : std::string("PostgreSQL");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  if (!args.empty() && args[0] == "admin") {
    if (!pfs::init_secrets()) {
      std::fprintf(stderr, "pairfall-server: libsodium cannot start\n");
      return 1;
    }
    return pfs::run_admin({args.begin() + 1, args.end()}, env, stdout, stderr);
  }
  auto parsed = pfs::parse_options(args, env);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "pairfall-server: %s\n", error->c_str());
    return 2;
  }
  const pfs::Options options = std::get<pfs::Options>(parsed);
  if (options.help) {
    std::fputs(pfs::kUsage, stdout);
    return 0;
  }

  // The signals go to one thread that waits for them; every other thread, started below, inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (!pfs::init_secrets()) {
    log_line("libsodium cannot start");
    return 1;
  }
  if (!database_folder_ready(options)) return 1;
  // libpq reads the password from its own variable, and none of the server's threads has started yet.
  if (!options.database_password.empty()) ::setenv("PGPASSWORD", options.database_password.c_str(), 1);
  std::unique_ptr<pfs::Store> store;
  try {
    store = pfs::open_store(options.database, options.database_connections);
  } catch (const std::exception& e) {
    log_line(pfs::redact_database_url(std::string("cannot open the database: ") + e.what()));
    return 1;
  }
  pfs::Service service(*store, options.service, log_line);
  raise_descriptor_limit();
  AccessLogFile access_log;
  pfs::HttpServer::AccessLog access;
  if (!options.access_log.empty()) {
    if (!access_log.open(options.access_log)) {
      log_line("cannot open the access log " + options.access_log + ": " + std::strerror(errno));
      return 1;
    }
    access = [&access_log](const std::string& line) { access_log.write(line); };
  }
  pfs::HttpServer http(service, options.http, access);
  const int port = http.bind();
  if (port < 0) {
    log_line("cannot listen on " + options.http.host + ":" + std::to_string(options.http.port));
    return 1;
  }

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::atomic<bool> run_ended{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    {
      std::lock_guard lock(stop_mutex);
      stopping = true;
    }
    stop_cv.notify_all();
    // A stop that comes before the server's loop has begun is not seen by it: ask again until it ends.
    while (!run_ended) {
      http.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::thread sweeper([&] {
    std::unique_lock lock(stop_mutex);
    while (!stop_cv.wait_for(lock, std::chrono::minutes(15), [&] { return stopping; })) {
      lock.unlock();
      service.sweep();
      lock.lock();
    }
  });

  const std::string host =
      options.http.host.find(':') != std::string::npos ? "[" + options.http.host + "]" : options.http.host;
  log_line("serving " + database_kind(options.database) + " with " + std::to_string(options.http.threads) +
           " workers, " + std::to_string(options.http.io_threads) + " I/O threads and " +
           std::to_string(options.database_connections) + " database connections");
  std::printf("listening on %s:%d\n", host.c_str(), port);
  std::fflush(stdout);
  const bool served = http.run();
  run_ended = true;

  // Wake the signal thread if the server stopped on its own.
  {
    std::lock_guard lock(stop_mutex);
    if (!stopping) ::kill(::getpid(), SIGTERM);
  }
  signals.join();
  sweeper.join();
  log_line(served ? "stopped" : "the server failed");
  return served ? 0 : 1;
}
