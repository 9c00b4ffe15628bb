// The persistent data folder and whole-file reads and writes in it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Storage {
 public:
  virtual ~Storage() = default;
  virtual std::string data_path() const = 0;
  virtual bool exists(const std::string& path) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> read(const std::string& path) const = 0;
  // Writes a temporary file in the same folder and renames it over the old one, so a crash mid-write
  // leaves the previous file whole.
  virtual bool write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
};

// Storage on the local file system (headless and desktop; the web build's virtual file system too).
class FileStorage : public Storage {
 public:
  explicit FileStorage(std::string folder);
  std::string data_path() const override { return folder_; }
  bool exists(const std::string& path) const override;
  std::optional<std::vector<std::uint8_t>> read(const std::string& path) const override;
  bool write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) override;
  bool rename(const std::string& from, const std::string& to) override;
  // Called after every completed write (the web build syncs its database here).
  std::function<void()> after_write;

  // The steps of an atomic write, in order. Tests stop the program at each of them, or make one fail as a
  // full disk or a read-only folder would, to show that the previous file always survives.
  enum class WriteStep { Open, Write, Sync, Close, Rename, SyncFolder };
  // Asked before each step; false fails the step (the write is abandoned and the old file kept).
  std::function<bool(WriteStep step, const std::string& path)> before_step;

 private:
  std::string folder_;
};

}  // namespace eng
