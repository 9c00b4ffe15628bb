// Starts pairfall-server as a child process on 127.0.0.1 with any free port, for the tests, the load client
// and the benchmark. Its standard error goes to a file, so a test can read what it logged.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace pfs::tools {

class ServerProcess {
 public:
  // Runs binary with args and --listen 127.0.0.1:0, and (unless told not to) waits for it to listen. The
  // server is killed if the process that started it dies.
  ServerProcess(const std::string& binary, const std::vector<std::string>& args, const std::string& log_file,
                bool wait = true);
  ~ServerProcess();  // kills it if still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits up to 30 s for "listening on HOST:PORT"; whether it came.
  bool wait_until_listening();
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Sends sig and waits up to timeout_s for the exit: the exit code, 128 + the signal that ended it, or -1
  // when it did not end in time (it is then killed).
  int stop(int sig, double timeout_s = 30);
  // What it wrote to standard error so far.
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  int out_ = -1;  // its standard output, until the listening line is read
  std::string log_file_;
};

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Latencies of calls, in microseconds, and their summary.
struct Figures {
  double seconds = 0;
  std::size_t requests = 0, errors = 0;
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
  double per_second() const { return seconds > 0 ? static_cast<double>(requests) / seconds : 0; }
};
Figures summarize(std::vector<double> latencies_us, double seconds, std::size_t errors);
std::string describe(const Figures& f);

}  // namespace pfs::tools
