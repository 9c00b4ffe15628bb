// HTTP for the desktop's backend client: cpp-httplib (HTTPS through OpenSSL) on one worker thread, so the
// game's frames never wait for the network. The worker reads a reply's body up to kMaxReplyBytes and parses
// it; replies wait in a queue, already parsed, for pump() on the main loop.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_backend.h"

namespace httplib {
class Client;
}

namespace eng::desktop {

class ThreadHttpTransport : public HttpTransport {
 public:
  struct Timeouts {
    int connect_ms = 3000;
    int read_ms = 10000;
  };
  ThreadHttpTransport() : ThreadHttpTransport(Timeouts{}) {}
  explicit ThreadHttpTransport(Timeouts timeouts);
  // Cuts the request in flight short and joins the worker; replies not yet pumped are dropped.
  ~ThreadHttpTransport() override;
  ThreadHttpTransport(const ThreadHttpTransport&) = delete;
  ThreadHttpTransport& operator=(const ThreadHttpTransport&) = delete;

  void send(HttpRequest request, Done done) override;
  void pump() override;

  // Requests sent and not yet pumped.
  std::size_t in_flight() const { return waiting_.size(); }

 private:
  struct Connection;
  void run();
  std::unique_ptr<httplib::Client> make_client(const std::string& origin) const;

  Timeouts timeouts_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Done> waiting_;  // main thread only

  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, HttpRequest>> todo_;
  std::vector<std::pair<std::uint64_t, HttpReply>> replies_;
  Connection* busy_ = nullptr;  // the connection of the request in flight, for the destructor to cut
  bool stopping_ = false;
  std::thread worker_;
};

// The configured server at url, with the title set, once its first GET /health has answered or wait_ms has
// passed (the link is then still unknown, or down); blocks for at most wait_ms. Null only without a URL. A URL
// the client refuses gives a link that stays down: never a reason to play with another backend.
std::unique_ptr<ServerLink> connect_server(const std::string& url, const std::string& title, Log* log, int wait_ms);

}  // namespace eng::desktop
