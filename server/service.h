// The protocol of docs/backend-protocol.md over a Store, free of any socket: a call in, an answer out. The
// HTTP layer only carries bytes to and from handle().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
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
};

// The answer to a fault: the same for every cause, so nothing of it leaks.
Answer internal_error();
// The JSON error body of a refusal.
std::string error_body(const char* code, const std::string& message);

class Service {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds since the epoch
  using Log = std::function<void(const std::string&)>;
  Service(Store& store, ServiceOptions options, Log log, Clock clock = {});

  // Never throws: a refusal is a 4xx answer, a fault a 500 with nothing of its cause.
  Answer handle(const Call& call);
  // Drops expired sessions; the server calls it now and then.
  void sweep();

 private:
  Answer route(const Call& call);

  Store& store_;
  ServiceOptions options_;
  Log log_;
  Clock clock_;
  RateLimiter devices_;
  RateLimiter addresses_;
};

}  // namespace pfs
