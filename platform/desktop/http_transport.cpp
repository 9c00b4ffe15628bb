// The worker thread and its cpp-httplib clients. This file alone is built with exceptions: the library may
// throw from inside a call, and nothing may unwind into the game's code, so every call is caught here.
#include "platform/desktop/http_transport.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace eng::desktop {

namespace {

std::string reason(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return "no connection (refused or no route)";
    case httplib::Error::ConnectionTimeout: return "the connection timed out";
    case httplib::Error::Read: return "no reply (timed out or cut)";
    case httplib::Error::Write: return "the request could not be sent";
    case httplib::Error::SSLConnection: return "the TLS handshake failed";
    case httplib::Error::SSLLoadingCerts: return "the system's certificates could not be loaded";
    case httplib::Error::SSLServerVerification: return "the server's certificate was not accepted";
    default: return "the request failed (" + httplib::to_string(e) + ")";
  }
}

// scheme://host:port and the rest.
std::pair<std::string, std::string> split_url(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t path_at = scheme_end == std::string::npos ? std::string::npos : url.find('/', scheme_end + 3);
  if (path_at == std::string::npos) return {url, "/"};
  return {url.substr(0, path_at), url.substr(path_at)};
}

}  // namespace

// client is null until the first request, after a failed make_client() and after a broken call;
// run() tries to make it again when the origin is next used.
struct ThreadHttpTransport::Connection {
  std::string origin;
  std::unique_ptr<httplib::Client> client;
};

std::unique_ptr<httplib::Client> ThreadHttpTransport::make_client(const std::string& origin) const {
  std::unique_ptr<httplib::Client> c;
  try {
    c = std::make_unique<httplib::Client>(origin);
  } catch (...) {
    return nullptr;
  }
  const auto seconds = [](int ms) { return static_cast<time_t>(ms / 1000); };
  // The library takes seconds and microseconds apart: 3500 ms becomes 3 s and 500000 us.
  const auto micros = [](int ms) { return static_cast<time_t>(ms % 1000) * 1000; };
  c->set_connection_timeout(seconds(timeouts_.connect_ms), micros(timeouts_.connect_ms));
  c->set_read_timeout(seconds(timeouts_.read_ms), micros(timeouts_.read_ms));
  c->set_write_timeout(seconds(timeouts_.read_ms), micros(timeouts_.read_ms));
  c->set_keep_alive(true);
  // A redirect could carry the ticket to another host or down to plain HTTP.
  c->set_follow_location(false);
  return c;
}

ThreadHttpTransport::ThreadHttpTransport(Timeouts timeouts) : timeouts_(timeouts) {
  worker_ = std::thread([this] { run(); });
}

ThreadHttpTransport::~ThreadHttpTransport() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the worker cannot test the flag, miss the change and then sleep
    // through the wake-up.
    stopping_ = true;
    if (busy_) {
      try {
        busy_->client->stop();
      } catch (...) {
        // Stopping only closes a socket; a failure leaves the timeouts to end the call.
      }
    }
  }
  wake_.notify_all();
  // Joined with the lock released, because the worker needs mutex_ to finish its last call.
  worker_.join();
}

void ThreadHttpTransport::send(HttpRequest request, Done done) {
  const std::uint64_t id = next_id_++;
  waiting_.emplace(id, std::move(done));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    todo_.emplace_back(id, std::move(request));
  }
  wake_.notify_one();
}

void ThreadHttpTransport::pump() {
  std::vector<std::pair<std::uint64_t, HttpReply>> arrived;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the swap needs the lock. Callbacks run after it is released, since they may call
    // send(), which takes the same mutex.
    arrived.swap(replies_);
  }
  for (auto& [id, reply] : arrived) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) continue;
    Done done = std::move(it->second);
    // Erased before the call, so in_flight() no longer counts this request and the callback can
    // add new ones.
    waiting_.erase(it);
    if (done) done(std::move(reply));
  }
}

void ThreadHttpTransport::run() {
  std::vector<std::unique_ptr<Connection>> connections;  // one per origin, kept for keep-alive
  for (;;) {
    std::pair<std::uint64_t, HttpRequest> job;
    Connection* conn = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
      if (stopping_) return;
      job = std::move(todo_.front());
      todo_.pop_front();
      const auto [origin, path] = split_url(job.second.url);
      for (auto& c : connections)
        if (c->origin == origin) conn = c.get();
      if (!conn) {
        auto c = std::make_unique<Connection>();
        c->origin = origin;
        connections.push_back(std::move(c));
        conn = connections.back().get();
      }
      // Made under the lock: the destructor may stop the client of the request in flight.
      if (!conn->client) conn->client = make_client(conn->origin);
      busy_ = conn;
    }
    HttpReply reply;
    bool broken = false;
    try {
      const HttpRequest& req = job.second;
      httplib::Request hr;
      hr.method = req.method;
      hr.path = split_url(req.url).second;
      hr.headers.emplace("Accept", "application/json");
      if (!req.bearer.empty()) hr.headers.emplace("Authorization", "Bearer " + req.bearer);
      if (req.method == "POST") {
        hr.headers.emplace("Content-Type", "application/json");
        hr.body = req.body;
      }
      // The body is read here, up to the cap: a declared length past it is refused before a byte is read,
      // and a stream without one is cut where it passes it.
      int status = 0;
      bool over = false;
      std::string body;
      hr.response_handler = [&](const httplib::Response& res) {
        status = res.status;
        if (res.has_header("Content-Length")) {
          // strtoull saturates, so a length too long to hold is past the cap too.
          const unsigned long long n = std::strtoull(res.get_header_value("Content-Length").c_str(), nullptr, 10);
          if (n > kMaxReplyBytes) over = true;
        }
        return !over;
      };
      hr.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
        if (n > kMaxReplyBytes - body.size()) {
          over = true;
          return false;
        }
        body.append(data, n);
        return true;
      };
      httplib::Result res = conn->client ? conn->client->send(hr) : httplib::Result(nullptr, httplib::Error::Unknown);
      if (over) {
        reply = too_large_reply(status);
        broken = true;  // the rest of the body is still on the connection
      } else if (res) {
        // Parsed here, on the worker: pump() hands the main loop a value.
        reply = read_reply(res->status, body);
      } else {
        reply = no_answer(reason(res.error()));
        broken = true;
      }
    } catch (...) {
      reply = no_answer("the HTTP library failed");
      broken = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = nullptr;
    // A connection that failed once is not used again: the next request opens a fresh one.
    if (broken) conn->client.reset();
    if (stopping_) return;
    replies_.emplace_back(job.first, std::move(reply));
  }
}

std::unique_ptr<ServerLink> connect_server(const std::string& url, const std::string& title, Log* log, int wait_ms) {
  if (url.empty()) return nullptr;
  ThreadHttpTransport::Timeouts t;
  t.connect_ms = std::min(t.connect_ms, wait_ms);
  auto backend = std::make_unique<HttpBackend>(url, std::make_unique<ThreadHttpTransport>(t), log);
  backend->set_title(title);
  auto link = std::make_unique<ServerLink>(std::move(backend), log);
  link->check();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (link->checking() && std::chrono::steady_clock::now() < until) {
    link->backend().pump();
    if (link->checking()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return link;
}

}  // namespace eng::desktop
