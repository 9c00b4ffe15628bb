// The service on HTTP/1.1 (Boost.Beast on Asio): a few I/O threads carry every socket, a bounded pool of
// workers runs the service's calls, and the limits a client meets before the service sees a call (sizes,
// encodings, timeouts, the connection cap) are enforced here. /health and /metrics are answered on the I/O
// threads, so a pool busy with the database never delays them.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/service.h"

namespace pfs {

constexpr std::size_t kMaxBody = 16 * 1024;
// The request line and every header together.
constexpr std::size_t kMaxHeader = 16 * 1024;

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8765;       // 0: any free port
  int threads = 16;      // service calls run at once (the database work)
  int io_threads = 4;    // threads that carry the sockets
  int max_queue = 4096;  // calls waiting for a worker; past it 503 with Retry-After
  int max_connections = 50000;
  int idle_timeout_s = 30;    // a keep-alive connection with no request under way
  int header_timeout_s = 10;  // the whole header, from its first byte (or from the accept)
  int body_timeout_s = 10;    // the whole body, once the header is in
  // Behind a reverse proxy the peer is the proxy: the client's address is then the last one it added to
  // X-Forwarded-For. Set only where every request comes through such a proxy, as anyone can send the header.
  bool trust_forwarded_for = false;
};

// What the server does with a call: Service::handle, or a stand-in in the tests.
struct Handlers {
  std::function<Answer(const Call&)> handle;
  // Whether the database answers; from any thread, called now and then, and for /ready.
  std::function<bool()> ready;
};

class HttpServer {
 public:
  using AccessLog = std::function<void(const std::string& line)>;
  HttpServer(Service& service, HttpOptions options, AccessLog access_log = {});
  HttpServer(Handlers handlers, HttpOptions options, AccessLog access_log = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  // Binds the address and checks the database once; the port bound, or -1.
  int bind();
  // Serves until stop(); the calls under way when it comes are answered before it returns.
  bool run();
  // From any thread, also before run().
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pfs
