// Protected key storage: keys that live outside the data files they protect.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace eng {

using SecretKey = std::array<std::uint8_t, 32>;

class KeyStorage {
 public:
  virtual ~KeyStorage() = default;
  // Returns the key of that name, creating it from strong random bytes on first use; false if unavailable.
  virtual bool get_or_create(const std::string& name, SecretKey& key) = 0;
};

class StrongRandom;

// Keys kept as owner-only files in a folder of their own (headless and desktop).
class FileKeyStorage : public KeyStorage {
 public:
  FileKeyStorage(std::string folder, StrongRandom& random);
  bool get_or_create(const std::string& name, SecretKey& key) override;

 private:
  std::string folder_;
  StrongRandom& random_;
};

}  // namespace eng
