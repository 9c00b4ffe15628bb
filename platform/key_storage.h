// Protected key storage: keys that live outside the data files they protect.
#pragma once
#include <array>
#include <cstdint>
#include <map>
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

// Keys kept as owner-only files in a folder of their own (headless and desktop). A key is read from its
// file (or made) once; later asks are answered from memory. A failure is not kept: the next ask tries again.
class FileKeyStorage : public KeyStorage {
 public:
  FileKeyStorage(std::string folder, StrongRandom& random);
  bool get_or_create(const std::string& name, SecretKey& key) override;

 private:
  bool read_or_create(const std::string& name, SecretKey& key);
  std::string folder_;
  StrongRandom& random_;
  std::map<std::string, SecretKey, std::less<>> known_;
};

}  // namespace eng
