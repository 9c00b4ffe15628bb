// The service on HTTP/1.1 (cpp-httplib): the limits a client meets before the service sees a call (body
// size, encodings), CORS for the web build's page, and the JSON error body on every refusal, also on those
// the library makes itself.
#pragma once
#include <memory>
#include <string>

#include "server/service.h"

namespace httplib {
class Server;
}

namespace pfs {

constexpr std::size_t kMaxBody = 16 * 1024;

struct HttpOptions {
  std::string host = "127.0.0.1";
  int port = 8765;  // 0: any free port
  int threads = 16;
  // Behind a reverse proxy the peer is the proxy: the client's address is then the last one it added to
  // X-Forwarded-For. Set only where every request comes through such a proxy, as anyone can send the header.
  bool trust_forwarded_for = false;
};

class HttpServer {
 public:
  HttpServer(Service& service, HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  // Binds the address; the port bound, or -1.
  int bind();
  // Serves until stop(); the calls under way when it comes are answered before it returns.
  bool run();
  // From any thread.
  void stop();

 private:
  Service& service_;
  HttpOptions options_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace pfs
