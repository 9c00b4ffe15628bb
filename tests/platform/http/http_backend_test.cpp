// The desktop's HTTP backend client against a small fake server on 127.0.0.1 (an ephemeral port): real
// sockets, the worker thread, replies handed over at pump().
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/http_transport.h"
#include "platform/http_backend.h"
#include "platform/json.h"
#include "platform/log.h"

namespace {

using eng::BackendError;
using eng::HttpBackend;

// What the server saw of one request.
struct Seen {
  std::string method, path, authorization, content_type, body;
};

// The server listens on a thread of its own and httplib runs the handlers off the test's thread,
// so seen_ is touched only under mutex_. Handlers capture this, which ties them to the object's
// address and lifetime. Routes are added while the server is already listening, so a test adds
// them before its client sends the first request.
class FakeServer {
 public:
  FakeServer() {
    // Binding comes apart from listening so that the port is known before the thread starts. The
    // wait below holds the constructor until the server runs, so a request sent right after it
    // finds a listener and the destructor's stop() has a running server to stop.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeServer() {
    // stop() makes listen_after_bind() return, which lets the join end. Without the join,
    // destroying a thread that is still joinable would terminate the process.
    server_.stop();
    thread_.join();
  }
  // Answers POST path with a status and a JSON body.
  void post(const std::string& path, int status, std::string body) {
    // status and body are captured by value: the handler runs later, on another thread, when the
    // arguments of this call are gone.
    server_.Post(path, [this, status, body](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  void get(const std::string& path, int status, std::string body) {
    server_.Get(path, [this, status, body](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  // Answers POST path with a chunked body the provider writes, no length declared.
  void post_stream(const std::string& path, std::function<bool(std::size_t, httplib::DataSink&)> provider) {
    // httplib calls the provider again and again with the count of bytes sent so far, until it
    // calls sink.done() or returns false.
    server_.Post(path, [this, provider](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_chunked_content_provider("application/json", provider);
    });
  }
  // A session call that answers only with the right ticket, as the real server does.
  void post_with_ticket(const std::string& path, const std::string& ticket, std::string body) {
    server_.Post(path, [this, ticket, body](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (req.get_header_value("Authorization") != "Bearer " + ticket) {
        res.status = 401;
        res.set_content(R"({"error":{"code":"unauthorized","message":"no session"}})", "application/json");
        return;
      }
      // No status is set on this path, so httplib sends its default of 200.
      res.set_content(body, "application/json");
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<Seen> seen() {
    // The caller gets a copy made under the lock, so it can look through the requests while a
    // handler adds another.
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  // Kept before the answer goes out, so the test sees it once the client has its reply.
  void record(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(
        {req.method, req.path, req.get_header_value("Authorization"), req.get_header_value("Content-Type"), req.body});
  }
  httplib::Server server_;
  int port_ = 0;
  // Started in the constructor's body, when the members declared below exist too, so a handler
  // finds mutex_ and seen_ ready.
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

struct Client {
  // Declared before backend because the backend is given a pointer to it: members are destroyed in
  // reverse order, so the log outlives the backend that writes to it.
  eng::MemoryLog log;
  std::unique_ptr<HttpBackend> backend;
  std::vector<std::string> results;

  explicit Client(const std::string& url) {
    eng::desktop::ThreadHttpTransport::Timeouts t;
    // The read timeout of 5 s is longer than the 2 s allowed in the test that closes with a
    // request in flight, so running into this timeout cannot make that test pass.
    t.connect_ms = 2000;
    t.read_ms = 5000;
    backend = std::make_unique<HttpBackend>(url, std::make_unique<eng::desktop::ThreadHttpTransport>(t), &log);
    backend->set_title("pairfall");
  }
  eng::GameBackend::Fail fail() {
    // The text puts status, code and message in one line, such as "fail 409 conflict: that user
    // name is taken", so a test can compare successes and failures in one list. The handler holds
    // this, so the Client must stay where it is until the reply is in.
    return [this](BackendError e) {
      results.push_back("fail " + std::to_string(e.status) + " " + e.code + ": " + e.message);
    };
  }
  // Pumps as a frame loop does until n results are in (or 5 s pass).
  void wait_for(std::size_t n) {
    // n is the total since the Client was made, not the number of new results: a test that waited
    // for 1 waits for 2 after its next call. The callbacks run inside pump(), on this thread, so
    // results needs no lock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (results.size() < n && std::chrono::steady_clock::now() < until) {
      backend->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // ASSERT_EQ returns from this helper only; the calling test goes on, which is why some tests
    // check the size again before they index results.
    ASSERT_EQ(results.size(), n) << "the replies did not arrive";
  }
};

// A port with nothing listening on it: bound to find a free one, then closed.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // sin_port stays 0, which asks the kernel to pick a free port; getsockname() then writes the
  // chosen one into addr. The socket never listens, and after the close a connection to that port
  // finds nobody.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The statistics call is made only after the login's reply is in, because the ticket it must carry
// comes from that reply. The same wait fixes the order of the requests in seen.
TEST(HttpBackendOverTheNetwork, LoginThenTheTicketRidesEverySessionCall) {
  FakeServer server;
  server.post("/v1/login/device", 200, R"({"account_id":"A7","ticket":"tk-42","expires_in":3600,"created":true})");
  server.post_with_ticket("/v1/statistics/get", "tk-42", R"({"statistics":[{"name":"UserLevel","value":9}]})");
  Client c(server.url());
  c.backend->login_device(
      "device-1", true, [&](std::string id) { c.results.push_back("login " + id); }, c.fail());
  EXPECT_TRUE(c.results.empty());  // never answered from inside the call
  c.wait_for(1);
  c.backend->get_statistics(
      [&](std::vector<eng::Statistic> s) {
        c.results.push_back("stats " +
                            (s.empty() ? std::string("none") : s[0].name + "=" + std::to_string(s[0].value)));
      },
      c.fail());
  c.wait_for(2);
  EXPECT_EQ(c.results, (std::vector<std::string>{"login A7", "stats UserLevel=9"}));

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/login/device");
  EXPECT_EQ(seen[0].authorization, "");
  EXPECT_EQ(seen[0].content_type, "application/json");
  // The body is parsed and not compared as text, so the order and spacing of its members are left
  // open.
  const auto body = eng::json::Value::parse(seen[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->string_at("device_id"), "device-1");
  EXPECT_EQ(body->string_at("title"), "pairfall");
  EXPECT_EQ(seen[1].authorization, "Bearer tk-42");
}

// The three calls after the login are sent without a wait between them, and the expected list is
// ordered, so this also holds the replies to the order of the calls. These routes do not look at
// the ticket; each answers with its fixed refusal.
TEST(HttpBackendOverTheNetwork, RefusalsReachTheFailureHandlerWithTheServersCode) {
  FakeServer server;
  server.post("/v1/login/device", 200, R"({"account_id":"A7","ticket":"tk","expires_in":3600,"created":false})");
  server.post("/v1/account/username", 409, R"({"error":{"code":"conflict","message":"that user name is taken"}})");
  server.post("/v1/account/info", 403, R"({"error":{"code":"forbidden","message":"another account"}})");
  server.post("/v1/leaderboard", 500, R"({"error":{"code":"internal","message":"internal error"}})");
  Client c(server.url());
  c.backend->login_device(
      "d", false, [&](std::string) { c.results.push_back("login"); }, c.fail());
  c.wait_for(1);
  c.backend->add_username_password(
      "a@b.c", "password1", "ann", [&] { c.results.push_back("ok"); }, c.fail());
  c.backend->account_info(
      "other@b.c", [&](std::string) { c.results.push_back("ok"); }, c.fail());
  c.backend->leaderboard(
      "UserLevel", 0, 6, [&](std::vector<eng::LeaderboardEntry>) { c.results.push_back("ok"); }, c.fail());
  c.wait_for(4);
  EXPECT_EQ(c.results,
            (std::vector<std::string>{"login", "fail 409 conflict: that user name is taken",
                                      "fail 403 forbidden: another account", "fail 500 internal: internal error"}));
}

TEST(HttpBackendOverTheNetwork, NoServerIsStatusZeroInTheFailureHandler) {
  Client c("http://127.0.0.1:" + std::to_string(closed_port()));
  c.backend->login_device(
      "d", true, [&](std::string) { c.results.push_back("login"); }, c.fail());
  // The health check reports through its own callback and adds nothing to results, so wait_for()
  // cannot see it. healthy starts as true so that the last check passes only if the callback
  // really set it to false.
  bool healthy = true, answered = false;
  c.backend->check_health([&](bool ok) {
    healthy = ok;
    answered = true;
  });
  c.wait_for(1);
  ASSERT_EQ(c.results.size(), 1u);
  // rfind with position 0 matches only at the start, so this tests a prefix and leaves the message
  // after the code open.
  EXPECT_EQ(c.results[0].rfind("fail 0 unreachable", 0), 0u) << c.results[0];
  // Up to 100 rounds of 10 ms give the health answer about a second more after the login has
  // failed.
  for (int i = 0; i < 100 && !answered; ++i) {
    c.backend->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(answered);
  EXPECT_FALSE(healthy);
}

TEST(HttpBackendOverTheNetwork, PlainHttpToAnotherNameNeverLeavesTheClient) {
  // localhost reaches the same server, so a request that went out would be seen there.
  FakeServer server;
  server.post("/v1/login/device", 200, R"({"account_id":"A7","ticket":"tk","expires_in":3600,"created":true})");
  Client c("http://localhost:" + std::to_string(server.port()));
  c.backend->login_device(
      "d", true, [&](std::string) { c.results.push_back("login"); }, c.fail());
  c.wait_for(1);
  // A refused request takes the same way back as a failed one: it arrives through pump(), in the
  // failure handler, with status 0. The log carries the reason.
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_EQ(c.results[0].rfind("fail 0 refused", 0), 0u) << c.results[0];
  EXPECT_TRUE(server.seen().empty());
  ASSERT_FALSE(c.log.lines.empty());
  EXPECT_NE(c.log.lines[0].find("only to 127.0.0.1"), std::string::npos) << c.log.lines[0];
}

TEST(HttpBackendOverTheNetwork, TheFrontEndTakesTheServerOnlyWhenItsHealthAnswers) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool taken;
  };
  // Both the status and the body count: 200 alone is not enough when the body says false or is not
  // JSON, as the last two cases show.
  const Case cases[] = {
      {"healthy", 200, R"({"ok":true})", true},
      {"database down", 503, R"({"ok":false})", false},
      {"says no", 200, R"({"ok":false})", false},
      {"not the game's server", 200, "<html></html>", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakeServer server;
    server.get("/health", k.status, k.body);
    eng::MemoryLog log;
    // checking() is false as soon as this returns, so connect_server() itself waits for the health
    // answer, here with a limit of 3000 ms, and leaves nothing pending for the caller to pump.
    auto link = eng::desktop::connect_server(server.url(), "pairfall", &log, 3000);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->checking());
    EXPECT_EQ(link->up(), k.taken);
    EXPECT_TRUE(link->backend().has_title());
  }
  eng::MemoryLog log;
  EXPECT_EQ(eng::desktop::connect_server("", "pairfall", &log, 3000), nullptr);
  // Nothing listens, or a URL the client refuses: a link that is down, not a missing one.
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(closed_port()), std::string("http://example.com")}) {
    SCOPED_TRACE(url);
    auto link = eng::desktop::connect_server(url, "t", &log, 3000);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->state(), eng::ServerLink::State::down);
  }
}

TEST(HttpBackendOverTheNetwork, ClosingWithARequestInFlightReturnsPromptly) {
  // A server that never answers in time: the client's destructor cuts the call instead of waiting it out.
  httplib::Server slow;
  // Atomic because the test's thread sets it while the handler's thread reads it. The handler
  // gives up by itself after 500 rounds of 10 ms, about 5 s.
  std::atomic<bool> release{false};
  slow.Post("/v1/login/device", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("{}", "application/json");
  });
  const int port = slow.bind_to_any_port("127.0.0.1");
  std::thread t([&] { slow.listen_after_bind(); });
  while (!slow.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  {
    Client c("http://127.0.0.1:" + std::to_string(port));
    c.backend->login_device(
        "d", true, [](std::string) {}, c.fail());
    // Gives the request time to reach the handler, so that the Client is destroyed at the brace
    // below while its call is waiting for an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(2));
  // Set before stop() and join(): the listening thread ends only after its handlers do, and this
  // one would otherwise sleep out the rest of its 5 s.
  release = true;
  slow.stop();
  t.join();
}

// A login reply of exactly n bytes, padded with the whitespace JSON allows after a value.
std::string login_reply_of_size(std::size_t n) {
  // n must be at least the length of this text, as the unsigned subtraction below would wrap
  // otherwise. The callers ask for 65536 bytes or more.
  std::string text = R"({"account_id":"A7","ticket":"tk","expires_in":3600,"created":true})";
  text.append(n - text.size(), ' ');
  return text;
}

TEST(HttpBackendOverTheNetwork, AReplyPastTheCapIsRefusedAndOneAtTheCapIsRead) {
  struct Case {
    std::size_t size;
    const char* want;
  };
  // The two sizes lie on either side of the limit: 1048576 bytes are read, 1048577 are refused.
  // The failure keeps the server's status of 200 and tells the cause by its code.
  const Case cases[] = {
      {eng::kMaxReplyBytes, "login A7"},
      {eng::kMaxReplyBytes + 1, "fail 200 reply_too_large: the reply passed the cap of 1048576 bytes"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    FakeServer server;
    server.post("/v1/login/device", 200, login_reply_of_size(k.size));
    Client c(server.url());
    c.backend->login_device(
        "d", true, [&](std::string id) { c.results.push_back("login " + id); }, c.fail());
    c.wait_for(1);
    EXPECT_EQ(c.results[0], k.want);
    // The oversized reply holds a valid login in its first bytes, so this shows that a refused
    // reply is not used in part.
    EXPECT_EQ(c.backend->logged_in(), k.size <= eng::kMaxReplyBytes);
  }
}

TEST(HttpBackendOverTheNetwork, AStreamWithoutALengthIsCutAtTheCap) {
  // A chunked reply declares no length: the worker must stop reading where it passes the cap instead of
  // taking in all of it (64 MiB here, endless from a hostile server).
  constexpr std::size_t kTotal = std::size_t{64} << 20;
  // Counts the bytes the sink accepted. The provider adds to it on the server's side while the
  // test reads it here, hence atomic.
  std::atomic<std::size_t> written{0};
  FakeServer server;
  server.post_stream("/v1/login/device", [&](std::size_t offset, httplib::DataSink& sink) {
    if (offset >= kTotal) {
      sink.done();
      return true;
    }
    // Each call writes 64 KiB, so 16 chunks make exactly the cap of 1048576 bytes and the 17th
    // passes it; the full 64 MiB would take 1024. The login sits in the first chunk, so a client
    // that parsed what it had when it stopped would end up logged in.
    std::string chunk = offset == 0 ? login_reply_of_size(64 << 10) : std::string(64 << 10, ' ');
    // The write fails once the client has closed the connection. Returning false then ends the
    // response, and the failed chunk is not counted.
    if (!sink.write(chunk.data(), chunk.size())) return false;
    written += chunk.size();
    return true;
  });
  Client c(server.url());
  c.backend->login_device(
      "d", true, [&](std::string id) { c.results.push_back("login " + id); }, c.fail());
  c.wait_for(1);
  EXPECT_EQ(c.results[0], "fail 200 reply_too_large: the reply passed the cap of 1048576 bytes");
  EXPECT_FALSE(c.backend->logged_in());
  ASSERT_FALSE(c.log.lines.empty());
  EXPECT_NE(c.log.lines.back().find("POST /v1/login/device: 200 reply_too_large"), std::string::npos)
      << c.log.lines.back();
  // The connection was cut: the server could not send the rest (what sits in the sockets' buffers aside).
  EXPECT_LT(written.load(), kTotal / 2);
}

TEST(HttpBackendOverTheNetwork, RepliesReachTheMainLoopAlreadyParsed) {
  // The worker parses; the main loop's pump is handed a value and no body to read.
  FakeServer server;
  server.get("/health", 200, R"({"ok":true,"version":"7"})");
  eng::desktop::ThreadHttpTransport transport;
  // Stays without a value until the handler runs inside transport.pump(), so it also serves as the
  // loop's end condition.
  std::optional<eng::HttpReply> got;
  transport.send({"GET", server.url() + "/health", "", ""}, [&](eng::HttpReply r) { got = std::move(r); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!got && std::chrono::steady_clock::now() < until) {
    transport.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, 200);
  ASSERT_TRUE(got->json.has_value());
  EXPECT_EQ(got->json->string_at("version"), "7");
}

}  // namespace
