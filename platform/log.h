// The engine's debug log.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Log {
 public:
  virtual ~Log() = default;
  virtual void write(std::string_view line) = 0;
};

// Keeps every line; optionally echoes to standard error.
class MemoryLog : public Log {
 public:
  bool echo = false;
  std::vector<std::string> lines;
  void write(std::string_view line) override;
};

void log_line(std::string_view line);

}  // namespace eng
