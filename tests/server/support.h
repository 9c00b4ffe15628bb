// What the server's tests share: the database they run on, and names no other run has used.
#pragma once
#include <cstdlib>
#include <random>
#include <string>

namespace pfs::testing_support {

// PAIRFALL_TEST_DATABASE (scripts/test.sh sets it to a PostgreSQL database of its own), else a new SQLite
// file in folder.
inline std::string database(const std::string& folder, const std::string& name = "test.db") {
  const char* url = std::getenv("PAIRFALL_TEST_DATABASE");
  return url && *url ? std::string(url) : "sqlite:" + folder + "/" + name;
}

// A database no server has opened yet: PAIRFALL_TEST_FRESH_DATABASE (an empty PostgreSQL database, for one
// test only), else a new SQLite file in folder.
inline std::string fresh_database(const std::string& folder) {
  const char* url = std::getenv("PAIRFALL_TEST_FRESH_DATABASE");
  return url && *url ? std::string(url) : "sqlite:" + folder + "/fresh.db";
}

inline bool on_postgres() {
  const char* url = std::getenv("PAIRFALL_TEST_DATABASE");
  return url && std::string(url).starts_with("postgres");
}

// Letters and digits not used before, so tests on one shared database never meet each other's accounts.
inline std::string unique(std::size_t n = 12) {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += kChars[random() % (sizeof kChars - 1)];
  return out;
}

}  // namespace pfs::testing_support
