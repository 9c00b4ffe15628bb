/*
 * Serves HTTP/1.1 connections on Asio threads and runs the service's calls on a separate bounded
 * pool, so that slow calls do not hold up the network threads. An accepted socket becomes a
 * Session, kept alive by the handlers that hold it; it goes from waiting to header, body,
 * dispatch, write and back to waiting. Answers from the pool are posted back to the session's
 * strand before anything is written. A monitor thread keeps the database state that /health reads.
 * The order of use is bind(), then run(), which blocks until stop() has let the open requests
 * finish.
 */
#include "server/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pfs {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Beast stops at this many header bytes; the protocol's own limit (kMaxHeader) is judged on what it parsed,
// so that a long request line can be told apart (414) from a long header (431).
constexpr std::uint32_t kParseLimit = 64 * 1024;
constexpr std::size_t kMaxTarget = std::size_t{8} * 1024;
constexpr auto kWriteTimeout = std::chrono::seconds(10);
// How long a refused connection's unread bytes are drained before it closes, so the client reads the
// refusal instead of a reset.
constexpr auto kLingerTimeout = std::chrono::seconds(1);
// /health says the database is down when its last check is older than this (a check that hangs).
constexpr auto kHealthStale = std::chrono::seconds(10);
constexpr auto kHealthEvery = std::chrono::seconds(1);
// Once this many distinct routes are counted, Metrics::label gives further ones the label "other".
constexpr std::size_t kMaxRoutes = 64;

// Statuses without a case, such as 400, 411 and 415, fall to the default and read "bad_request"; a
// 5xx other than 503 reads "internal".
const char* code_of(int status) {
  switch (status) {
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404:
    case 405: return "not_found";
    case 409: return "conflict";
    case 413:
    case 414:
    case 431: return "too_large";
    case 429: return "rate_limited";
    case 503: return "unavailable";
    default: return status >= 500 ? "internal" : "bad_request";
  }
}

// The id is echoed in a response header and written into a space-separated log line, so spaces,
// line ends and other separators are not accepted.
bool sane_request_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string new_request_id() {
  // One generator per thread needs no lock. Its 64 bits print as 16 hex digits, which with the
  // final zero fill buf.
  thread_local std::mt19937_64 random{std::random_device{}()};
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random()));
  return buf;
}

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // strftime has no milliseconds, so they are taken from the same clock reading: 1500 ms after the
  // epoch ends in 00:00:01.500Z.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", when, static_cast<int>(ms));
  return out;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The service's calls, each run by one of a fixed number of threads; the calls waiting are bounded so that a
// flood is refused at once instead of queueing without end.
class WorkerPool {
 public:
  WorkerPool(int threads, int max_queue) : max_queue_(static_cast<std::size_t>(max_queue)) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  ~WorkerPool() { stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // false, and the job dropped, when the queue is full.
  bool submit(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      // Only waiting jobs count, as a running one has left the deque: with 4 threads and a limit
      // of 10, up to 14 jobs can be in hand.
      if (jobs_.size() >= max_queue_) return false;
      jobs_.push_back(std::move(job));
      queued_ = jobs_.size();
    }
    cv_.notify_one();
    return true;
  }
  // Runs the jobs queued, then ends the threads.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    // Threads already joined are skipped, so stop() can be called again by the destructors after
    // run() has called it.
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t queued() const { return queued_; }
  int busy() const { return busy_; }
  int size() const { return static_cast<int>(threads_.size()); }

 private:
  void work() {
    for (;;) {
      // Declared inside the loop so that what the job captured, such as a session and its work
      // guard, is released before the thread waits again.
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // An empty queue after the wait means stopping. While jobs remain they are still taken,
        // which is how stop() drains the queue.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_ = jobs_.size();
        ++busy_;
      }
      // Runs without the lock, so other workers can take jobs meanwhile. A job must not throw: the
      // exception would leave the thread function and end the process.
      job();
      --busy_;
    }
  }

  std::size_t max_queue_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  // A copy of the queue's length, so that the metrics can read it without taking the mutex.
  std::atomic<std::size_t> queued_{0};
  std::atomic<int> busy_{0};
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

// The mutex guards only the calls map; the other figures are atomics that any thread may change
// without it.
struct Metrics {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::uint64_t> calls;  // by route and status
  std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets{};
  std::atomic<std::uint64_t> count{0}, sum_us{0};
  std::atomic<std::int64_t> open{0};
  std::atomic<std::uint64_t> refused_connections{0}, rejected_calls{0}, database_errors{0}, timeouts{0};

  void call(const std::string& route, int status, std::int64_t us) {
    {
      std::lock_guard lock(mutex);
      ++calls[{route, status}];
    }
    const double s = static_cast<double>(us) / 1e6;
    // The buckets are cumulative, as a Prometheus histogram expects: a call of 0.03 s adds one to
    // the bucket for 0.05 and to each larger one, seven in all.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
      if (s <= kBuckets[i]) ++buckets[i];
    ++count;
    // A negative duration counts as 0, since the cast would make it a huge unsigned number.
    sum_us += static_cast<std::uint64_t>(std::max<std::int64_t>(us, 0));
  }

  // A route seen before, or a new one while there are few: a client's made-up paths never grow the table.
  std::string label(const std::string& route) {
    std::lock_guard lock(mutex);
    for (const auto& [key, n] : calls)
      if (key.first == route) return route;
    // The map is sorted by route first, so entries of one route stand together and a change of
    // name marks a new route: (/a,200), (/a,503), (/b,200) count as two.
    std::size_t routes = 0;
    std::string last;
    for (const auto& [key, n] : calls)
      if (key.first != last) ++routes, last = key.first;
    return routes < kMaxRoutes ? route : std::string("other");
  }
};

// A backslash, a quote or a line end would break the quoted label value in the metrics text.
std::string escape_label(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

class Session;

struct HttpServer::Impl {
  // The acceptor, the timer and the connections use ioc, so ioc must stay declared before them.
  // The pool gets at least one thread and one queue place whatever the options say.
  Impl(Handlers h, HttpOptions o, AccessLog log)
      : handlers(std::move(h)),
        options(std::move(o)),
        access_log(std::move(log)),
        acceptor(ioc),
        accept_retry(ioc),
        pool(std::max(1, options.threads), std::max(1, options.max_queue)) {}

  Handlers handlers;
  HttpOptions options;
  AccessLog access_log;
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::steady_timer accept_retry;
  WorkerPool pool;
  Metrics metrics;

  std::atomic<bool> stopping{false};
  std::mutex sessions_mutex;
  // Weak pointers let stop() find the sessions without keeping them alive; each session removes
  // its entry in its destructor.
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  // The database's state for /health, checked by a thread of its own.
  std::atomic<bool> db_ok{false};
  // Steady clock ticks at the end of the last check.
  std::atomic<std::int64_t> db_checked_ns{0};
  std::thread monitor;
  std::mutex monitor_mutex;
  std::condition_variable monitor_cv;
  bool monitor_stop = false;
  bool monitor_recheck = false;

  void recheck_database() {
    {
      std::lock_guard lock(monitor_mutex);
      // A flag rather than a bare notify, so a request made while the monitor is busy with a check
      // is still seen at its next wait.
      monitor_recheck = true;
    }
    monitor_cv.notify_all();
  }

  void check_database() {
    bool ok = false;
    try {
      // No ready handler, or one that throws, counts as a database that is down.
      ok = handlers.ready && handlers.ready();
    } catch (...) {
      ok = false;
    }
    // Stored after the check returns. A check that hangs leaves the old time in place, and
    // database_ok() turns false once that is too old.
    db_ok = ok;
    db_checked_ns = Clock::now().time_since_epoch().count();
  }
  bool database_ok() const {
    const auto checked = Clock::time_point(Clock::duration(db_checked_ns.load()));
    return db_ok && Clock::now() - checked < kHealthStale;
  }

  void do_accept();
  void refuse_connection(tcp::socket& socket);
  std::string metrics_text();
};

// One connection: it waits for a request, reads its header within the header timeout and its body within
// the body timeout, hands the call to the pool and writes the answer; then waits again (keep-alive).
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    // Paired with the decrement in the destructor; do_accept compares this count with the
    // connection cap.
    ++server_.metrics.open;
    beast::error_code ec;
    // Read once, while the peer is still connected; on an error address_ stays empty.
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) address_ = peer.address().to_string();
  }
  ~Session() {
    --server_.metrics.open;
    // Runs when the last handler holding the session is gone, on whichever thread that is, hence
    // the lock.
    std::lock_guard lock(server_.sessions_mutex);
    server_.sessions.erase(this);
  }

  void start() {
    {
      std::lock_guard lock(server_.sessions_mutex);
      // This cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns
      // the session.
      server_.sessions.emplace(this, weak_from_this());
    }
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->wait_request(); });
  }

  // The server stops: a connection between requests closes now, one with a request under way after its answer.
  void on_stop() {
    // Runs on the session's strand. With a request under way, the flag makes write() end the
    // connection after the answer.
    stopping_ = true;
    if (idle_) shut();
  }
  void post_stop() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->on_stop(); });
  }

 private:
  void wait_request() {
    if (stopping_ || server_.stopping) return shut();
    // Drops the finished request before the next one, so an idle connection does not hold its
    // body.
    parser_.reset();
    if (buffer_.size() > 0) return read_header();  // the client sent the next request already
    buffer_.shrink_to_fit();                       // an idle connection holds no buffer
    idle_ = true;
    // A new connection must begin its first request within the header timeout; later waits use the
    // idle timeout.
    stream_.expires_after(
        std::chrono::seconds(first_ ? server_.options.header_timeout_s : server_.options.idle_timeout_s));
    // Reads a first piece before parsing, so the idle wait and the request have separate deadlines
    // and started_ begins when bytes arrive. The handler holds self, which keeps the session alive
    // during the wait.
    stream_.async_read_some(buffer_.prepare(2048), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->idle_ = false;
      if (ec) {
        if (ec == beast::error::timeout) ++self->server_.metrics.timeouts;
        return self->shut();
      }
      self->buffer_.commit(n);
      self->read_header();
    });
  }

  void read_header() {
    started_ = Clock::now();
    request_id_.clear();
    method_.clear();
    // Stays the label of any request refused before dispatch, whatever its path was.
    route_ = "other";
    path_.clear();
    close_ = false;
    // A Beast parser serves one message, so each request gets a new one, with its limits set
    // again.
    parser_.emplace();
    parser_->header_limit(kParseLimit);
    parser_->body_limit(kMaxBody);
    // The deadline applies to operations started after it, so it is set anew before each step.
    stream_.expires_after(std::chrono::seconds(server_.options.header_timeout_s));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    if (ec == beast::error::timeout) {
      ++server_.metrics.timeouts;
      return shut();
    }
    if (ec == http::error::header_limit) return refuse(431, "the header is at most 16 KiB");
    if (ec == http::error::body_limit) return refuse(413, "bodies are at most 16 KiB");  // its Content-Length
    if (ec) {
      // Beast's own refusals of what it parsed answer 400; a connection that ends or fails just closes.
      const bool parse_error = ec.category() == http::make_error_code(http::error::bad_method).category() &&
                               ec != http::error::end_of_stream && ec != http::error::partial_message;
      // A malformed request still gets an answer; a peer that has gone or a broken connection has
      // no one to read it.
      return parse_error ? refuse(400, "malformed request") : shut();
    }

    const auto& req = parser_->get();
    const auto id = req["X-Request-Id"];
    request_id_ = sane_request_id(id) ? std::string(id) : new_request_id();
    // Method and path are kept before the first check below, so the log line of a refusal names
    // them. The path drops the query: /a?b=1 gives /a.
    method_ = std::string(req.method_string());
    const std::string_view target = req.target();
    path_ = std::string(target.substr(0, target.find('?')));

    if (target.size() > kMaxTarget) return refuse(414, "the path is at most 8 KiB");
    // Rebuilds the size from the parsed parts: 12 covers two spaces, HTTP/1.1 and the line end, so
    // GET /a comes to 3 + 2 + 12 = 17 bytes. Each field adds 4 for its colon, space and line end.
    std::size_t header_bytes = req.method_string().size() + target.size() + 12;
    for (const auto& f : req) header_bytes += f.name_string().size() + f.value().size() + 4;
    if (header_bytes > kMaxHeader) return refuse(431, "the header is at most 16 KiB");

    const bool has_length = req.count(http::field::content_length) > 0;
    if (req.count(http::field::content_length) > 1) return refuse(400, "send one Content-Length");
    if (has_length && !all_digits(req[http::field::content_length]))
      return refuse(400, "Content-Length is not a number");
    // Transfer-Encoding is refused with or without a length, so Content-Length alone decides where
    // a body ends.
    if (req.count(http::field::transfer_encoding) > 0) {
      if (has_length) return refuse(400, "a Content-Length with a Transfer-Encoding");
      return refuse(411, "send the body with a Content-Length");
    }
    const auto encoding = req[http::field::content_encoding];
    // The count is tested first because an absent field reads as empty text, which is not
    // "identity".
    if (req.count(http::field::content_encoding) > 0 && !beast::iequals(encoding, "identity"))
      return refuse(415, "bodies are taken unencoded");
    const auto verb = req.method();
    const bool takes_body =
        verb == http::verb::post || verb == http::verb::put || verb == http::verb::patch || verb == http::verb::delete_;
    // A call without a body must still say Content-Length: 0 with these methods.
    if (takes_body && !has_length) return refuse(411, "send the body with a Content-Length");
    if (has_length) {
      const auto length = parser_->content_length();
      if (!length || *length > kMaxBody) return refuse(413, "bodies are at most 16 KiB");
    }

    // The parser is already done when the header announces no body.
    if (parser_->is_done()) return dispatch();
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      // Static, because async_write only refers to the bytes and they must outlive this function.
      // Such a client holds its body back until told to go on, so the refusals above reach it
      // first.
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(kWriteTimeout);
      return net::async_write(stream_, net::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                if (e) return self->shut();
                                self->read_body();
                              });
    }
    read_body();
  }

  void read_body() {
    stream_.expires_after(std::chrono::seconds(server_.options.body_timeout_s));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) return self->refuse(413, "bodies are at most 16 KiB");
      if (ec == beast::error::timeout) ++self->server_.metrics.timeouts;
      // A body cut short or too slow closes the connection without an answer.
      if (ec) return self->shut();
      self->dispatch();
    });
  }

  void dispatch() {
    const auto& req = parser_->get();
    const auto verb = req.method();
    // Preflight, /health and /metrics are answered on the network thread, so they still work while
    // every worker is busy. The rest, /ready included, goes through the pool.
    if (verb == http::verb::options) {
      route_ = "preflight";
      return write(204, "", "",
                   {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                    {"Access-Control-Allow-Headers", "Authorization, Content-Type, X-Request-Id"},
                    {"Access-Control-Max-Age", "86400"}});
    }
    if (verb == http::verb::get && path_ == "/health") {
      route_ = path_;
      const bool ok = server_.database_ok();
      return write(ok ? 200 : 503, ok ? R"({"ok":true})" : R"({"ok":false})");
    }
    if (verb == http::verb::get && path_ == "/metrics") {
      route_ = path_;
      return write(200, server_.metrics_text(), "text/plain; version=0.0.4");
    }

    const bool ready = verb == http::verb::get && path_ == "/ready";
    Call call{method_, path_, req.body(), std::string(req[http::field::authorization]), client_address(req)};
    // No socket operation is pending while the job waits or runs, so the work guard is what keeps
    // ioc.run() from returning before the answer is posted. The job also holds the session and its
    // own copy of the call.
    auto job = [self = shared_from_this(), work = net::make_work_guard(server_.ioc), call = std::move(call), ready] {
      Answer a;
      try {
        if (ready) {
          const bool ok = self->server_.handlers.ready();
          a = {ok ? 200 : 503, ok ? R"({"ok":true})" : R"({"ok":false})", {}};
        } else {
          a = self->server_.handlers.handle(call);
        }
      } catch (...) {
        a = internal_error();
      }
      // Counts a 5xx from the job whatever its cause; a full queue is counted in rejected_calls
      // instead.
      if (a.status >= 500) ++self->server_.metrics.database_errors;
      // The database may be out of reach (or only the hashing queue full): check it now rather than at the
      // next second, so /health tells a balancer soon.
      if (a.status == 503) self->server_.recheck_database();
      // Back to the session's strand: the worker must not touch the stream or the request's fields
      // itself.
      net::post(self->stream_.get_executor(), [self, a = std::move(a)]() mutable {
        // A 404 keeps the label "other", so unknown paths add no routes to the metrics.
        if (a.status != 404) self->route_ = self->server_.metrics.label(self->path_);
        self->write(a.status, std::move(a.body), "application/json", a.headers);
      });
    };
    // submit() has dropped the job when it returns false, so the answer is written here, directly
    // on the strand.
    if (!server_.pool.submit(std::move(job))) {
      ++server_.metrics.rejected_calls;
      write(503, error_body("unavailable", "the server is busy; try again shortly"), "application/json",
            {{"Retry-After", "1"}});
    }
  }

  std::string client_address(const http::request<http::string_body>& req) const {
    if (server_.options.trust_forwarded_for && req.count("X-Forwarded-For") > 0) {
      // The last entry is the one the nearest proxy added; those before it came in with the
      // request. "a, b" gives b, and an empty last entry falls back to the peer's address.
      std::string_view last = req["X-Forwarded-For"];
      if (auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
      while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
      while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
      if (!last.empty()) return std::string(last);
    }
    return address_;
  }

  // A refusal before the request is read to its end: the rest of it would be taken for the next request, so
  // the connection ends with the answer.
  void refuse(int status, const std::string& message) {
    // The id is still empty when the header did not parse far enough to be read.
    if (request_id_.empty()) request_id_ = new_request_id();
    close_ = true;
    write(status, error_body(code_of(status), message));
  }

  void write(int status, std::string body, const char* type = "application/json",
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // async_write refers to the response until it completes, so the handler shares ownership of
    // it.
    auto res = std::make_shared<http::response<http::string_body>>();
    res->result(static_cast<unsigned>(status));
    // Without a complete header the client's version is unknown: the answer goes out as HTTP/1.1
    // (11) and the connection is not kept.
    const bool parsed = parser_ && parser_->is_header_done();
    res->version(parsed ? parser_->get().version() : 11);
    if (*type) res->set(http::field::content_type, type);
    // Bearer tickets, never cookies, carry the session, so any page may call: the web build is served from
    // a port of its own.
    res->set(http::field::access_control_allow_origin, "*");
    res->set(http::field::access_control_expose_headers, "Retry-After, X-Request-Id");
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("X-Request-Id", request_id_);
    // Set after the defaults, so a header given by the caller replaces one of the same name.
    for (const auto& [k, v] : headers) res->set(k, v);
    res->body() = std::move(body);
    const bool keep = !close_ && !stopping_ && !server_.stopping && parsed && parser_->get().keep_alive();
    res->keep_alive(keep);
    // Works out Content-Length from the body, so it has to follow the body and the keep-alive
    // choice.
    res->prepare_payload();
    status_ = status;
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
      self->written(ec, keep);
    });
  }

  void written(beast::error_code ec, bool keep) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    // Recorded before ec is looked at, so an answer that failed to go out is counted and logged
    // too.
    server_.metrics.call(route_, status_, us);
    if (server_.access_log) {
      std::string line = utc_now();
      line += ' ';
      line += request_id_;
      line += ' ';
      line += method_.empty() ? "-" : method_;
      line += ' ';
      line += path_.empty() ? "-" : path_.substr(0, 256);
      line += ' ';
      line += std::to_string(status_);
      line += ' ';
      line += std::to_string(us);
      line += "us";
      server_.access_log(line);
    }
    if (ec) return shut();
    // Only a refusal can leave unread bytes behind; otherwise the request was read in full and the
    // connection can close at once.
    if (!keep) return close_ ? linger() : shut();
    first_ = false;
    wait_request();
  }

  // Ends the sending side, then reads what the client still sends for a moment before closing: closing with
  // unread bytes would reset the connection, and the client might lose the answer.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return shut();
    // Set once for the whole drain and not renewed in drain(), so a client that keeps sending is
    // cut off after the timeout.
    stream_.expires_after(kLingerTimeout);
    drain();
  }
  void drain() {
    // What arrives is thrown away; the loop ends with the client's close or the deadline.
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16384), [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (e) return self->shut();
      self->drain();
    });
  }

  void shut() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    // Cancels whatever is still pending. Those handlers then run with an error and let go of the
    // session.
    stream_.close();
  }

  // A reference, so Impl has to outlive every session.
  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  // May hold bytes beyond the current request, which wait_request() takes as the start of the
  // next.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string address_;
  // True only while wait_request() has its read pending, when closing loses no request.
  bool idle_ = false;
  bool first_ = true;
  // Set by refuse(): the connection ends after the answer, by way of linger().
  bool close_ = false;
  bool stopping_ = false;
  Clock::time_point started_;
  std::string request_id_, method_, path_, route_;
  int status_ = 0;
};

void HttpServer::Impl::do_accept() {
  // Each connection gets its own strand, so its handlers do not run at the same time although
  // several threads run ioc.
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: the connection waits in the backlog while some close.
      accept_retry.expires_after(std::chrono::milliseconds(50));
      // Accepting again at once would probably fail the same way and spin, so the loop pauses
      // first. stop() cancels this timer.
      accept_retry.async_wait([this](beast::error_code e) {
        if (!e && acceptor.is_open()) do_accept();
      });
      return;
    }
    if (metrics.open >= options.max_connections) {
      refuse_connection(socket);
    } else {
      beast::error_code ignored;
      // Sends small answers at once instead of holding them to be joined with later data.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Session>(*this, std::move(socket))->start();
    }
    do_accept();
  });
}

// Past the connection cap: a 503 the client can read, sent without waiting, and the connection closed.
void HttpServer::Impl::refuse_connection(tcp::socket& socket) {
  ++metrics.refused_connections;
  const std::string body = error_body("unavailable", "the server holds all the connections it takes");
  const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
      "Access-Control-Allow-Origin: *\r\nRetry-After: 1\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  beast::error_code ec;
  // Runs on the accept path, so a peer that does not read must not block it. Errors are ignored,
  // as the socket closes either way.
  socket.non_blocking(true, ec);
  socket.write_some(net::buffer(answer), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

// Builds the Prometheus text format. The atomics are read one after another, so figures in one
// page can be a moment apart.
std::string HttpServer::Impl::metrics_text() {
  std::string out;
  const auto line = [&](const std::string& s) {
    out += s;
    out += '\n';
  };
  // Writes one single-valued metric with its help and type lines; it serves counters as well, by
  // the type passed in.
  const auto gauge = [&](const char* name, const char* type, const char* help, const std::string& value) {
    line(std::string("# HELP ") + name + " " + help);
    line(std::string("# TYPE ") + name + " " + type);
    line(std::string(name) + " " + value);
  };
  line("# HELP pairfall_http_requests_total Calls answered, by route and status.");
  line("# TYPE pairfall_http_requests_total counter");
  {
    std::lock_guard lock(metrics.mutex);
    for (const auto& [key, n] : metrics.calls)
      line("pairfall_http_requests_total{route=\"" + escape_label(key.first) + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(n));
  }
  line("# HELP pairfall_http_request_duration_seconds Time from a request's first byte to its answer written.");
  line("# TYPE pairfall_http_request_duration_seconds histogram");
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    char le[32];
    std::snprintf(le, sizeof le, "%g", kBuckets[i]);
    line(std::string("pairfall_http_request_duration_seconds_bucket{le=\"") + le + "\"} " +
         std::to_string(metrics.buckets[i].load()));
  }
  // Read once, so that the +Inf bucket and the _count line agree within one page.
  const std::uint64_t count = metrics.count;
  line("pairfall_http_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(count));
  char sum[64];
  // Microseconds become seconds: 1500000 prints as 1.500000.
  std::snprintf(sum, sizeof sum, "%.6f", static_cast<double>(metrics.sum_us.load()) / 1e6);
  line(std::string("pairfall_http_request_duration_seconds_sum ") + sum);
  line("pairfall_http_request_duration_seconds_count " + std::to_string(count));
  gauge("pairfall_http_connections_open", "gauge", "Connections open.", std::to_string(metrics.open.load()));
  gauge("pairfall_http_connections_refused_total", "counter", "Connections refused past the connection cap.",
        std::to_string(metrics.refused_connections.load()));
  gauge("pairfall_http_timeouts_total", "counter", "Connections closed by a read timeout.",
        std::to_string(metrics.timeouts.load()));
  gauge("pairfall_pool_workers", "gauge", "Workers that run the service's calls.", std::to_string(pool.size()));
  gauge("pairfall_pool_busy_workers", "gauge", "Workers running a call.", std::to_string(pool.busy()));
  gauge("pairfall_pool_queue_depth", "gauge", "Calls waiting for a worker.", std::to_string(pool.queued()));
  gauge("pairfall_pool_rejected_total", "counter", "Calls refused with 503 because the queue was full.",
        std::to_string(metrics.rejected_calls.load()));
  gauge("pairfall_database_errors_total", "counter", "Calls the service answered with a 5xx.",
        std::to_string(metrics.database_errors.load()));
  return out;
}

// The service is captured by reference and must outlive the server. Readiness asks the service's
// own /health and takes 200 as up.
HttpServer::HttpServer(Service& service, HttpOptions options, AccessLog access_log)
    : HttpServer(Handlers{[&service](const Call& c) { return service.handle(c); },
                          [&service] {
                            const Answer a = service.handle(Call{"GET", "/health", "", "", ""});
                            return a.status == 200;
                          }},
                 std::move(options), std::move(access_log)) {}

HttpServer::HttpServer(Handlers handlers, HttpOptions options, AccessLog access_log)
    : impl_(std::make_unique<Impl>(std::move(handlers), std::move(options), std::move(access_log))) {}

HttpServer::~HttpServer() {
  // For a server whose run() never started, this only empties the pool's threads; after run() both
  // are already ended. run() must have returned before this is called.
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.monitor_mutex);
    s.monitor_stop = true;
  }
  s.monitor_cv.notify_all();
  if (s.monitor.joinable()) s.monitor.join();
  s.pool.stop();
}

int HttpServer::bind() {
  Impl& s = *impl_;
  beast::error_code ec;
  const auto address = net::ip::make_address(s.options.host, ec);
  if (ec) return -1;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(s.options.port));
  s.acceptor.open(endpoint.protocol(), ec);
  if (ec) return -1;
  // SO_REUSEADDR only: SO_REUSEPORT would let a second server on the same port share its connections
  // instead of failing to start.
  s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  s.acceptor.bind(endpoint, ec);
  if (ec) return -1;
  s.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  // A first check here, which may block, gives /health a real state before run() starts the
  // monitor.
  s.check_database();
  // The port actually bound, which matters when the option is 0 and the system picks one.
  return s.acceptor.local_endpoint().port();
}

bool HttpServer::run() {
  Impl& s = *impl_;
  if (!s.acceptor.is_open()) return false;
  s.monitor = std::thread([&s] {
    std::unique_lock lock(s.monitor_mutex);
    for (;;) {
      s.monitor_cv.wait_for(lock, kHealthEvery, [&] { return s.monitor_stop || s.monitor_recheck; });
      if (s.monitor_stop) break;
      // Cleared before the check, so a request that arrives during it leads to another check.
      s.monitor_recheck = false;
      // The check can be slow, and a worker calling recheck_database() would wait on this mutex
      // meanwhile.
      lock.unlock();
      s.check_database();
      lock.lock();
      // A flood of 503s asks again and again: one check every 100 ms at most.
      if (s.monitor_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return s.monitor_stop; })) break;
    }
  });
  // The pending accept gives ioc work; without it run() would return at once.
  s.do_accept();
  std::vector<std::thread> io;
  // Starts at 1 because the calling thread is itself one of the network threads: 4 in the options
  // means 3 more here.
  for (int i = 1; i < std::max(1, s.options.io_threads); ++i) io.emplace_back([&s] { s.ioc.run(); });
  s.ioc.run();
  // The network threads end once the sessions and their work guards are gone, so no connection
  // still needs the pool when it stops.
  for (auto& t : io) t.join();
  s.pool.stop();
  {
    std::lock_guard lock(s.monitor_mutex);
    s.monitor_stop = true;
  }
  s.monitor_cv.notify_all();
  s.monitor.join();
  return true;
}

void HttpServer::stop() {
  Impl& s = *impl_;
  // Only the first call goes on; later ones return at once.
  if (s.stopping.exchange(true)) return;
  net::post(s.ioc, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.accept_retry.cancel();
    // Declared outside the lock's scope on purpose: if one of these is the last reference, the
    // session's destructor takes the same mutex, so it must be released after the lock.
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(s.sessions_mutex);
      for (auto& [p, weak] : s.sessions)
        if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    for (auto& session : open) session->post_stop();
  });
}

}  // namespace pfs
