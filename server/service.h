// The protocol of docs/backend-protocol.md over a Store, free of any socket: a call in, an answer out. The
// HTTP layer only carries bytes to and from handle().
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/rate_limit.h"
#include "server/store.h"

namespace pfs {

struct Call {
  std::string method;  // "GET", "POST", "OPTIONS"
  std::string path;
  std::string body;
  std::string authorization;  // the Authorization header, as sent
  std::string address;        // the client's address, which the per-address limit counts by
};

struct Answer {
  int status = 200;
  std::string body;  // JSON
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ServiceOptions {
  std::string title = "pairfall";       // the one title served; a login under another is refused
  std::int64_t ticket_seconds = 86400;  // how long a session lasts
  double device_per_minute = 120;       // calls of one device (its account once logged in); 0: no limit
  double address_per_minute = 1200;     // calls from one address; 0: no limit
  int max_statistics = 100;             // statistics one account may hold
  // Calls that hash a new password (a registration, credentials attached to an account), per address and
  // per account, on a budget of their own: a flood of them spends neither the address's ordinary calls nor
  // the hashing that others wait for. 0: no limit.
  double register_per_minute = 6;
  double register_burst = 10;
  int unavailable_retry_s = 5;  // the Retry-After of a 503 while the database cannot be reached
  // UserLevel: at most the level table's size, and no faster than level_per_minute levels a minute since the
  // last write that raised it, after a burst of level_burst; a faster climb is held to that bound.
  int max_level = 160;
  double level_per_minute = 6;
  int level_burst = 5;
  std::size_t max_save_bytes = 8192;  // a cloud save's JSON, as sent
  // statistics/update takes the game's own names (UserCountry, UserAavatar) and those that start with one of
  // these: an operator's own statistics. Never UserLevel, which SaveStats alone writes within its bounds.
  std::vector<std::string> statistics_prefixes{};
};

// The answer to a fault: the same for every cause, so nothing of it leaks.
Answer internal_error();
// The answer while the database or the password hashing cannot take the call: 503, try again after retry_s.
Answer unavailable(int retry_s);
// The JSON error body of a refusal.
std::string error_body(const char* code, const std::string& message);

class Service {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds since the epoch
  using Log = std::function<void(const std::string&)>;
  Service(Store& store, ServiceOptions options, Log log, Clock clock = {});

  // Never throws: a refusal is a 4xx answer, a database out of reach or a full hashing queue a 503 with
  // Retry-After, a fault a 500 with nothing of its cause.
  Answer handle(const Call& call);
  // Drops expired sessions; the server calls it now and then.
  void sweep();

 private:
  Answer route(const Call& call);
  // Whether password matches the credentials of account (whose hash is hash), verifying with Argon2id only
  // the first time this process sees them: a home visit sends the same credentials again each time.
  bool same_password(std::int64_t account, const std::string& password, const std::string& hash);
  // A real check of the password (Argon2id), for a login and for the calls that change or end an account.
  bool verify_password(std::int64_t account, const std::string& password, const std::string& hash);
  void forget_password(std::int64_t account);
  void remember_password(std::int64_t account, const std::string& password, const std::string& hash);

  Store& store_;
  ServiceOptions options_;
  Log log_;
  Clock clock_;
  RateLimiter devices_;
  RateLimiter addresses_;
  RateLimiter registrations_;
  std::mutex known_mutex_;
  std::unordered_map<std::int64_t, std::string> known_passwords_;  // account: password_fingerprint of it
};

}  // namespace pfs
