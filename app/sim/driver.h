// pairfall-sim: the real game on the headless platform, driven by one command per line.
#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/frame_capture.h"
#include "platform/headless/headless.h"
#include "ui/game_app.h"

namespace sim {

// The largest screen side --screen takes: the largest a screenshot can be made at.
constexpr int kMaxScreenSide = eng::kMaxCaptureSide;

class Driver {
 public:
  Driver(eng::headless::Options options, std::ostream& out, std::ostream& err);
  ~Driver();
  // Runs one command line; false when the process should end (quit).
  bool run_line(const std::string& line);
  static bool parse_options(int argc, char** argv, eng::headless::Options& options, std::string& script,
                            std::string& error);

 private:
  void launch();
  void frames(long n);
  bool need_app(const std::string& cmd);
  void error(const std::string& cmd, const std::string& what);
  void flush_log();
  std::string notifications_json() const;
  void screenshot(const std::string& copy_to);

  eng::headless::Options options_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<eng::headless::HeadlessPlatform> platform_;
  std::unique_ptr<pairfall::GameApp> app_;
  std::size_t log_seen_ = 0;
};

}  // namespace sim
