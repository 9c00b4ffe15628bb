/*
 * Runs the server as a child process and turns measured latencies into the figures that get
 * printed. The constructor forks and executes the binary with its standard output on a pipe;
 * wait_until_listening reads the port from that pipe, and until it has, started is false. stop
 * ends and reaps the child, and the destructor falls back on it with SIGKILL. pid_ and out_ hold
 * -1 when there is no child or pipe left to deal with.
 */
#include "server/tools/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pfs::tools {

ServerProcess::ServerProcess(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& log_file, bool wait)
    : log_file_(log_file) {
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2 makes on
  // standard output lacks the flag and survives.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<std::string> all = {binary, "--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  // The argument array is built before the fork, since allocating in the child of a multithreaded
  // process can deadlock. Its pointers refer into all, which must not change afterwards.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies takes its servers along (the parent's process, whichever thread started it).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that.
    if (::getppid() != parent) std::_Exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    const int err = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execv(binary.c_str(), argv.data());
    // _Exit skips the exit handlers and the buffered output copied from the parent.
    std::_Exit(127);
  }
  ::close(out[1]);
  // With the write end closed here, a server that exits early ends the pipe, and the wait stops
  // without using its 30 seconds.
  out_ = out[0];
  if (pid_ < 0) {
    ::close(out_);
    out_ = -1;
    return;
  }
  if (wait) wait_until_listening();
}

bool ServerProcess::wait_until_listening() {
  // The pipe is read only once; later calls return the stored outcome.
  if (out_ < 0) return started();
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    // Polling in slices of 100 ms lets the loop check the deadline again.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out_);
  out_ = -1;
  const auto colon = line.rfind(':');
  if (line.starts_with("listening on ") && colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  return started();
}

ServerProcess::~ServerProcess() {
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0) stop(SIGKILL, 10);
}

int ServerProcess::stop(int sig, double timeout_s) {
  // Besides making a second stop harmless, this keeps -1 from reaching kill, where it would
  // address every process the user may signal.
  if (pid_ <= 0) return -1;
  ::kill(pid_, sig);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once reaped, the process id may be reused, so it must be forgotten.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by SIGKILL, signal 9, gives 137.
  return 128 + WTERMSIG(status);
}

std::string ServerProcess::log() const {
  std::ifstream in(log_file_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pairfall-server-XXXXXX").string();
  // mkdtemp fills in the X characters in place; on failure the path stays empty and the destructor
  // removes nothing.
  if (::mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Figures summarize(std::vector<double> latencies_us, double seconds, std::size_t errors) {
  Figures f;
  f.seconds = seconds;
  f.requests = latencies_us.size();
  f.errors = errors;
  if (latencies_us.empty()) return f;
  std::sort(latencies_us.begin(), latencies_us.end());
  const auto at = [&](double q) {
    // Nearest rank: for 150 sorted values, 0.99 gives 148.5, rounded up to rank 149, which is
    // index 148.
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(latencies_us.size()))) - 1;
    return latencies_us[std::min(i, latencies_us.size() - 1)] / 1000.0;
  };
  f.p50_ms = at(0.50);
  f.p99_ms = at(0.99);
  f.max_ms = latencies_us.back() / 1000.0;
  return f;
}

std::string describe(const Figures& f) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%zu requests in %.2f s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms, %zu errors",
                f.requests, f.seconds, f.per_second(), f.p50_ms, f.p99_ms, f.max_ms, f.errors);
  return buf;
}

}  // namespace pfs::tools
