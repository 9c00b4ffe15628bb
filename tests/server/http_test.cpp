// The real pairfall-server binary on 127.0.0.1: every call end to end, a table of bad input, two processes on
// one database, stopping on SIGTERM and SIGKILL. It runs on new SQLite files, or on the PostgreSQL database
// of PAIRFALL_TEST_DATABASE.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "server/http_server.h"
#include "server/secrets.h"
#include "server/tools/client.h"
#include "server/tools/launch.h"
#include "support.h"

namespace pfs {
namespace {

using nlohmann::json;
using testing_support::unique;
using tools::post;
using tools::ServerProcess;

// The build passes in the path of the binary. Tests that start a process run this one; only the
// Blocking class further down uses HttpServer inside the test process.
const std::string kServer = PAIRFALL_SERVER_PATH;

// Without TCP_NODELAY small writes can be held back on a kept connection, which would disturb the
// tests that measure time. The read timeout turns a server that hangs into a failed call after ten
// seconds instead of a test that never ends.
httplib::Client client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(10);
  return c;
}

// The result is false, not an exception, when nothing answers, so it also serves to show that a
// stopping server takes no connections. The body is compared exactly.
bool healthy(int port) {
  auto c = client(port);
  auto r = c.Get("/health");
  return r && r->status == 200 && r->body == R"({"ok":true})";
}

// Reads one answer from fd: up to its headers' end, then Content-Length bytes of body.
std::string read_answer(int fd) {
  std::string in;
  char buf[4096];
  for (;;) {
    const auto end = in.find("\r\n\r\n");
    // The headers have ended; now the body must be complete too. With the blank line at 100 and a
    // Content-Length of 11, the answer is whole at 100 + 4 + 11 = 115 bytes.
    if (end != std::string::npos) {
      const auto at = in.find("Content-Length: ");
      // A header that is not there gives npos, which is not below end, so the length is 0. The
      // same test ignores the words when they first appear in the body. 16 is the length of
      // "Content-Length: ".
      const std::size_t length = at < end ? std::strtoul(in.c_str() + at + 16, nullptr, 10) : 0;
      if (in.size() >= end + 4 + length) return in;
    }
    // Zero is the server closing, a negative value an error or the socket's ten-second timeout. In
    // both cases the caller gets what came so far, possibly nothing.
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return in;
    in.append(buf, static_cast<std::size_t>(n));
  }
}

// Opens a connection to the loopback address and hands the socket to the caller, who must close
// it; -1 if the server does not take it.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bounds every later recv on this socket to ten seconds, so a missing answer ends in a failed
  // check.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Bytes as sent, for requests no HTTP client would make; the status of the answer (0 for none) and its body.
std::pair<int, std::string> raw(int port, const std::string& bytes) {
  // The server may refuse and close before it has taken all the bytes. MSG_NOSIGNAL on the send
  // makes that an error to ignore, where SIGPIPE would end the whole test program.
  const int fd = connect_to(port);
  if (fd < 0) return {0, "no connection"};
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  const std::string in = read_answer(fd);
  ::close(fd);
  if (!in.starts_with("HTTP/1.1 ")) return {0, in};
  const auto body = in.find("\r\n\r\n");
  // The status starts after the nine characters of "HTTP/1.1 ", and atoi stops at the space behind
  // it: "HTTP/1.1 404 Not Found" gives 404.
  return {std::atoi(in.c_str() + 9), body == std::string::npos ? "" : in.substr(body + 4)};
}

// The whole answer (status line, headers, body) to bytes sent on a connection of their own.
std::string answer_to(int port, const std::string& bytes) {
  // An empty string stands for no connection as well as no answer; status_of turns both into 0,
  // which no test accepts as a status.
  const int fd = connect_to(port);
  if (fd < 0) return {};
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string in = read_answer(fd);
  ::close(fd);
  return in;
}

int status_of(const std::string& answer) { return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0; }

// Finds a header by its exact spelling, capitals included. A header that is missing and one with
// an empty value both give an empty string.
std::string header_of(const std::string& answer, const std::string& name) {
  const auto end = answer.find("\r\n\r\n");
  // The line break in front keeps a name from matching the tail of a longer one, such as "Type"
  // within "Content-Type".
  const std::string needle = "\r\n" + name + ": ";
  const auto at = answer.find(needle);
  // A match after the blank line is text of the body, not a header.
  if (at == std::string::npos || at > end) return {};
  const auto from = at + needle.size();
  return answer.substr(from, answer.find("\r\n", from) - from);
}

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Sent as raw bytes where a test has to hold, count or time the connection itself, which httplib
// would manage on its own.
const std::string kHealth = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";

// Builds a POST whose Content-Length is the true byte count of the body. Each line in
// extra_headers must bring its own line break, since the Content-Length line is put directly
// behind it.
std::string request(const std::string& path, const std::string& body, const std::string& extra_headers = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The device id decides the account: a new one creates it, the same one again logs in to the
// account it made. Tests therefore use a new id for each player.
json login_body(const std::string& device) {
  return {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}};
}

// One server for the tests that need nothing of their own.
class Http : public testing::Test {
 protected:
  // Starts one server before the first test of the suite. The tests share its accounts and boards,
  // so each makes its own names with unique() and none may count on being alone there.
  static void SetUpTestSuite() {
    dir_ = new tools::TempDir;
    database_ = testing_support::database(dir_->path());
    server_ =
        new ServerProcess(kServer, {"--database", database_, "--statistics-prefix", "B"}, dir_->path() + "/server.log");
  }
  static void TearDownTestSuite() {
    // The server is asked to stop while its folder still exists, since the log and perhaps the
    // database lie in it. Exit code 0 shows an orderly end; a server that never started was
    // already reported by SetUp.
    if (server_->started()) {
      EXPECT_EQ(server_->stop(SIGTERM), 0) << server_->log();
    }
    delete server_;
    delete dir_;
  }
  // Fails each test with the server's log if the process did not start, which says more than a row
  // of refused connections.
  void SetUp() override { ASSERT_TRUE(server_->started()) << server_->log(); }
  static int port() { return server_->port(); }

  // Static because googletest makes a new fixture object for each test while the server has to
  // live through all of them.
  static tools::TempDir* dir_;
  static std::string database_;
  static ServerProcess* server_;
};
tools::TempDir* Http::dir_ = nullptr;
std::string Http::database_;
ServerProcess* Http::server_ = nullptr;

// Display names in any script are stored and answered as sent, byte for byte.
TEST_F(Http, DisplayNamesInAnyScriptComeBackIntact) {
  auto c = client(port());
  auto r = post(c, "/v1/login/device", login_body("device-" + unique()));
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string ticket = r.body["ticket"];
  const std::string id = r.body["account_id"];
  // Saving a level puts the account on the UserLevel board, which is the second place where the
  // name is read back.
  r = post(c, "/v1/cloud/SaveStats", {{"generate_event", false}, {"args", {{"UserLevel", 3}}}}, ticket);
  ASSERT_EQ(r.status, 200) << r.body;
  std::string longest;
  // This makes 100 bytes and is accepted, while 26 one-byte letters are refused in the table of
  // bad input: the limit of 25 counts characters, not bytes.
  for (int i = 0; i < 25; ++i) longest += "\xf0\x9f\x90\xb8";  // 25 four-byte characters
  for (const std::string& name :
       {std::string("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m"), std::string("\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x99"), longest,
        std::string("x'); DROP TABLE accounts;")}) {
    r = post(c, "/v1/account/display-name", {{"display_name", name}}, ticket);
    ASSERT_EQ(r.status, 200) << name << ": " << r.body;
    EXPECT_EQ(r.body["display_name"], name);
    r = post(c, "/v1/leaderboard", {{"statistic", "UserLevel"}, {"start", 0}, {"max", 100}}, ticket);
    ASSERT_EQ(r.status, 200);
    bool found = false;
    // The account is looked up by id among the first 100 entries. found stays false both when the
    // account is not among them and when its name came back changed.
    for (const json& e : r.body["entries"])
      if (e["account_id"] == id) found = e["display_name"] == name;
    EXPECT_TRUE(found) << name;
  }
}

TEST_F(Http, EveryCallEndToEnd) {
  auto c = client(port());
  auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->get_header_value("Content-Type"), "application/json");

  // The web build's page is served from another origin: its preflight passes and every answer allows it.
  httplib::Headers preflight = {{"Origin", "http://127.0.0.1:8080"},
                                {"Access-Control-Request-Method", "POST"},
                                {"Access-Control-Request-Headers", "authorization, content-type"}};
  // The preflight carries no ticket, as a browser sends it before the real call, and must be
  // answered without one.
  auto options = c.Options("/v1/leaderboard", preflight);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(options->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(options->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);

  const std::string device = "device-" + unique();
  auto r = post(c, "/v1/login/device", login_body(device));
  ASSERT_EQ(r.status, 200) << r.body;
  // A device id never used before must report a created account; the test with two servers checks
  // the opposite on a second login.
  EXPECT_TRUE(r.body["created"].get<bool>());
  const std::string ticket = r.body["ticket"];
  const std::string id = r.body["account_id"];

  r = post(c, "/v1/cloud/SaveStats",
           {{"generate_event", false}, {"args", {{"UserCountry", 7}, {"UserAavatar", 2}, {"UserLevel", 2000000000}}}},
           ticket);
  ASSERT_EQ(r.status, 200) << r.body;
  r = post(c, "/v1/account/display-name", {{"display_name", "Top Player"}}, ticket);
  EXPECT_EQ(r.body, (json{{"display_name", "Top Player"}}));
  const std::string name = unique();
  const std::string password = "pw-" + unique();
  r = post(c, "/v1/account/username", {{"email", name + "@x.io"}, {"password", password}, {"username", name}}, ticket);
  EXPECT_EQ(r.status, 200) << r.body;
  // The address was stored with x.io and is asked for with X.IO, so the lookup must not depend on
  // the capitals in the domain.
  r = post(c, "/v1/account/info", {{"email", name + "@X.IO"}}, ticket);
  EXPECT_EQ(r.body, (json{{"account_id", id}, {"username", name}, {"display_name", "Top Player"}}));
  r = post(c, "/v1/statistics/update", {{"statistics", {{{"name", "BGold"}, {"value", 120}}}}}, ticket);
  EXPECT_EQ(r.body, json::object());
  r = post(c, "/v1/statistics/get", json::object(), ticket);
  // Three statistics came from SaveStats and the fourth is BGold, so the update added to the saved
  // ones and replaced none of them.
  EXPECT_EQ(r.body["statistics"].size(), 4u);

  // A made-up level is held: a new account's burst, far below the table's end.
  r = post(c, "/v1/leaderboard/around", {{"statistic", "UserLevel"}, {"radius", 0}}, ticket);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.body["entries"].size(), 1u);
  // The rank within the entry must equal the one at the top of the answer; the number itself
  // depends on the other accounts in the database.
  EXPECT_EQ(r.body["entries"][0],
            (json{{"rank", r.body["rank"]}, {"account_id", id}, {"display_name", "Top Player"}, {"value", 5}}));
  // Ranks on this board begin at 1, unlike the positions of the daily board, which begin at 0.
  EXPECT_GE(r.body["rank"].get<int>(), 1);

  const std::string other = unique();
  const std::string other_password = "pw-" + unique();
  r = post(c, "/v1/register",
           {{"title", "pairfall"}, {"email", other + "@x.io"}, {"password", other_password}, {"username", other}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_NE(r.body["account_id"], id);
  const std::string other_ticket = r.body["ticket"];
  // An account finds its own address, as above, but another account's address answers 404.
  EXPECT_EQ(post(c, "/v1/account/info", {{"email", name + "@x.io"}}, other_ticket).status, 404);

  // Nothing secret reaches the log.
  const std::string log = server_->log();
  // Both ways to get an account, by device and by registration, have been used by now, so the log
  // is searched for a password and a ticket of each account.
  for (const std::string& secret : {password, other_password, ticket, other_ticket})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(Http, BadInputIsRefusedWith4xxAndTheServerServesOn) {
  auto c = client(port());
  const std::string ticket = tools::login(c, "device-" + unique());
  ASSERT_FALSE(ticket.empty());
  // The victim is a second account with an e-mail address of its own. Some cases below try to
  // reach it with the first account's ticket, and at the end its session must still work.
  const std::string victim_email = unique() + "@x.io";
  const std::string victim = tools::login(c, "device-" + unique());
  ASSERT_EQ(post(c, "/v1/account/username", {{"email", victim_email}, {"password", "secret1"}, {"username", unique()}},
                 victim)
                .status,
            200);
  const std::string victim_id = post(c, "/v1/account/info", {{"email", victim_email}}, victim).body["account_id"];

  // A ticket that expired: from a second server on the same database whose tickets last a second.
  std::string expired;
  {
    // The ticket has to be issued by the server with the short lifetime. The table later shows it
    // to the main server, which was started without that option and must refuse it as well.
    ServerProcess short_lived(kServer, {"--database", database_, "--ticket-lifetime", "1"},
                              dir_->path() + "/short.log");
    ASSERT_TRUE(short_lived.started()) << short_lived.log();
    auto sc = client(short_lived.port());
    expired = tools::login(sc, "device-" + unique());
    ASSERT_FALSE(expired.empty());
    EXPECT_EQ(post(sc, "/v1/statistics/get", json::object(), expired).status, 200);
    // Just over twice the lifetime of one second, so that rounding to whole seconds cannot leave
    // the ticket valid.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(post(sc, "/v1/statistics/get", json::object(), expired).status, 401);
  }

  const std::string auth = "Authorization: Bearer " + ticket + "\r\n";
  // 8,000 opening and 8,000 closing brackets are 16,000 bytes, below the limit of 16,384. The
  // refusal is therefore for the depth and not for the size.
  std::string nested(8000, '[');
  nested += std::string(8000, ']');
  // A well-formed object whose name alone is 17,408 bytes, so the body is past 16 KiB and must
  // answer 413 before its content matters.
  const std::string big = "{\"display_name\":\"" + std::string(17 * 1024, 'a') + "\"}";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  // Each row names the case, the exact bytes to send and the status expected. Rows without a
  // ticket also fix the order of checks: the 100 GB length and the chunked body carry none and
  // answer 413 and 411, not 401. The 100 GB row sends two bytes of body, so the server must answer
  // without waiting for the rest.
  const Case cases[] = {
      // Not JSON, or not an object.
      {"empty body", request("/v1/statistics/get", "", auth), 400},
      {"truncated JSON", request("/v1/statistics/get", "{", auth), 400},
      {"an array", request("/v1/statistics/get", "[]", auth), 400},
      {"a string", request("/v1/statistics/get", "\"{}\"", auth), 400},
      {"a bare word", request("/v1/login/device", "nul"), 400},
      {"a missing value", request("/v1/login/device", R"({"title":})"), 400},
      {"invalid UTF-8", request("/v1/account/display-name", "{\"display_name\":\"\xff\xfe\"}", auth), 400},
      {"nested 8000 deep", request("/v1/statistics/get", nested, auth), 400},
      {"a second document", request("/v1/statistics/get", "{}{}", auth), 400},
      // Wrong types and values out of range.
      {"title a number", request("/v1/login/device", R"({"title":1,"device_id":"d","create_account":true})"), 400},
      {"device id an array", request("/v1/login/device", R"({"title":"pairfall","device_id":["d"]})"), 400},
      {"create_account a string",
       request("/v1/login/device", R"({"title":"pairfall","device_id":"d","create_account":"yes"})"), 400},
      {"max a string", request("/v1/leaderboard", R"({"statistic":"UserLevel","start":0,"max":"6"})", auth), 400},
      {"max 0", request("/v1/leaderboard", R"({"statistic":"UserLevel","start":0,"max":0})", auth), 400},
      {"max 101", request("/v1/leaderboard", R"({"statistic":"UserLevel","start":0,"max":101})", auth), 400},
      {"start -1", request("/v1/leaderboard", R"({"statistic":"UserLevel","start":-1,"max":6})", auth), 400},
      {"start 1e3", request("/v1/leaderboard", R"({"statistic":"UserLevel","start":1e3,"max":6})", auth), 400},
      {"start 2^64",
       request("/v1/leaderboard", R"({"statistic":"UserLevel","start":18446744073709551616,"max":6})", auth), 400},
      {"value 2^31", request("/v1/statistics/update", R"({"statistics":[{"name":"G","value":2147483648}]})", auth),
       400},
      {"value 0.5", request("/v1/statistics/update", R"({"statistics":[{"name":"G","value":0.5}]})", auth), 400},
      {"value null", request("/v1/statistics/update", R"({"statistics":[{"name":"G","value":null}]})", auth), 400},
      {"statistics an object", request("/v1/statistics/update", R"({"statistics":{"G":1}})", auth), 400},
      {"args a list", request("/v1/cloud/SaveStats", R"({"args":[1,2,3]})", auth), 400},
      {"an unknown member", request("/v1/statistics/get", R"({"all":true})", auth), 400},
      // Sizes.
      {"a body over 16 KiB", request("/v1/account/display-name", big, auth), 413},
      {"a Content-Length of 100 GB",
       "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\n{}", 413},
      {"a Content-Length that is no number",
       "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\nContent-Length: 2, 2\r\n\r\n{}", 400},
      {"a chunked body",
       "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411},
      {"no Content-Length", "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n{}", 411},
      {"a gzip body", request("/v1/statistics/get", "{}", auth + "Content-Encoding: gzip\r\n"), 415},
      {"a path of 20000 bytes", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a request line of garbage", "\x01\x02\x03 / HTTP/1.1\r\n\r\n", 400},
      // SQL's metacharacters and other scripts in names.
      {"SQL in a statistic name",
       request("/v1/leaderboard", R"({"statistic":"UserLevel' OR '1'='1","start":0,"max":6})", auth), 400},
      {"SQL in a user name",
       request("/v1/account/username", R"({"email":"q@x.io","password":"secret1","username":"a' OR 1=1 --"})", auth),
       400},
      {"a lone surrogate in a display name",
       request("/v1/account/display-name", R"({"display_name":"a\ud83db"})", auth), 400},
      {"a C1 control in a display name", request("/v1/account/display-name", R"({"display_name":"a\u0085b"})", auth),
       400},
      {"26 characters of display name (52 bytes)",
       request("/v1/account/display-name", "{\"display_name\":\"" + std::string(26, 'x') + "\"}", auth), 400},
      {"a right-to-left override", request("/v1/account/display-name", R"({"display_name":"abc\u202edef"})", auth),
       400},
      {"a NUL in a display name", request("/v1/account/display-name", R"({"display_name":"a\u0000b"})", auth), 400},
      {"a Cyrillic user name",
       request("/v1/account/username", R"({"email":"q@x.io","password":"secret1","username":"\u0430dmin"})", auth),
       400},
      {"a unicode e-mail",
       request("/v1/register",
               R"({"title":"pairfall","email":"\u00e9@x.io","password":"secret1","username":"unicode_mail"})"),
       400},
      {"a device id with a newline", request("/v1/login/device", R"({"title":"pairfall","device_id":"a\nb"})"), 400},
      // Sessions that are not one, and another account.
      {"no ticket", request("/v1/statistics/get", "{}"), 401},
      {"an expired ticket", request("/v1/statistics/get", "{}", "Authorization: Bearer " + expired + "\r\n"), 401},
      {"a forged ticket", request("/v1/statistics/get", "{}", "Authorization: Bearer " + new_ticket() + "\r\n"), 401},
      {"another account's id as the ticket",
       request("/v1/statistics/get", "{}", "Authorization: Bearer " + victim_id + "\r\n"), 401},
      {"the ticket in the body", request("/v1/statistics/get", "{\"ticket\":\"" + ticket + "\"}"), 401},
      {"another account's id in the body",
       request("/v1/statistics/update",
               R"({"account_id":")" + victim_id + R"(","statistics":[{"name":"G","value":1}]})", auth),
       400},
      {"another account's e-mail", request("/v1/account/info", "{\"email\":\"" + victim_email + "\"}", auth), 404},
      {"another account's e-mail for ours",
       request("/v1/account/username",
               "{\"email\":\"" + victim_email + "\",\"password\":\"secret1\",\"username\":\"" + unique() + "\"}", auth),
       409},
      // Calls that do not exist.
      {"an unknown call", request("/v1/account/erase", "{}", auth), 404},
      {"an unknown cloud function", request("/v1/cloud/GrantGold", "{}", auth), 404},
      {"GET of a POST call", "GET /v1/leaderboard HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"an unknown title",
       request("/v1/login/device", R"({"title":"othergame","device_id":"d","create_account":true})"), 404},
  };
  for (const Case& k : cases) {
    const auto [status, body] = raw(port(), k.bytes);
    EXPECT_EQ(status, k.status) << k.what << ": " << body;
    // This repeats nothing for a correct row: it also catches a row whose expected status was
    // written outside the 4xx range.
    EXPECT_TRUE(status >= 400 && status < 500) << k.what;
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() is false, so the check fails with the name of its case.
    const json answer = json::parse(body, nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer["error"]["code"].is_string() && answer["error"]["message"].is_string())
        << k.what << ": " << body;
    // An assertion, because once the server is gone every later row would fail as well and hide
    // which request ended it.
    ASSERT_TRUE(healthy(port())) << "after " << k.what;
  }
  // A device id full of SQL is only text to the database: it logs in, and again to the same account.
  const std::string sql_device = "'; DROP TABLE accounts; -- " + unique();
  auto first = post(c, "/v1/login/device", login_body(sql_device));
  ASSERT_EQ(first.status, 200);
  // The second login must find the account by the same text, so the quotes and dashes were stored
  // and compared unchanged.
  EXPECT_EQ(post(c, "/v1/login/device", login_body(sql_device)).body["account_id"], first.body["account_id"]);
  EXPECT_EQ(post(c, "/v1/statistics/get", json::object(), victim).status, 200) << "the victim's session still works";
}

// What a proxy in front may read differently from the server, and sizes the protocol names: each refused,
// with the JSON error body and a request id, and the server serves on.
TEST_F(Http, HeadersThatCouldBeReadTwoWaysAndOversizedOnesAreRefused) {
  auto c = client(port());
  const std::string ticket = tools::login(c, "device-" + unique());
  ASSERT_FALSE(ticket.empty());
  // Ends after the Authorization line with no blank line, so each case can add its own length
  // headers and then close the header block itself.
  const std::string call = "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + ticket + "\r\n";
  std::string many_headers;
  // Each of these headers is small, about 1,011 bytes, but 17 of them come to about 17,200. The
  // server must therefore limit the sum of the headers and not just the length of one.
  for (int i = 0; i < 17; ++i) many_headers += "X-Pad-" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  // Two lengths are refused even when they agree, and a length next to a Transfer-Encoding is
  // refused in either order. The last row declares and sends 16,385 bytes, one more than 16 ×
  // 1024.
  const Case cases[] = {
      {"two Content-Lengths that differ", call + "Content-Length: 2\r\nContent-Length: 12\r\n\r\n{}", 400},
      {"two Content-Lengths that agree", call + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"a Content-Length, then a Transfer-Encoding", call + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}",
       400},
      {"a chunked Transfer-Encoding, then a Content-Length",
       call + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400},
      {"another Transfer-Encoding with a Content-Length",
       call + "Transfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"one header of 100 KB", call + "X-Big: " + std::string(100 * 1024, 'b') + "\r\nContent-Length: 2\r\n\r\n{}",
       431},
      {"17 headers of 1 KB", call + many_headers + "Content-Length: 2\r\n\r\n{}", 431},
      {"a body one byte over 16 KiB", call + "Content-Length: 16385\r\n\r\n" + std::string(16385, ' '), 413},
  };
  for (const Case& k : cases) {
    // The whole answer is kept here, where the table above needs only status and body, because a
    // refusal must carry the request id and the cross-origin header too.
    const std::string answer = answer_to(port(), k.bytes);
    EXPECT_EQ(status_of(answer), k.status) << k.what << ": " << answer.substr(0, 300);
    const json body = json::parse(body_of(answer), nullptr, false);
    EXPECT_TRUE(body.is_object() && body["error"]["code"].is_string()) << k.what << ": " << body_of(answer);
    EXPECT_FALSE(header_of(answer, "X-Request-Id").empty()) << k.what;
    EXPECT_EQ(header_of(answer, "Access-Control-Allow-Origin"), "*") << k.what;
    ASSERT_TRUE(healthy(port())) << "after " << k.what;
  }
  // At the limits is served: a body of exactly 16 KiB, headers of 15 KB.
  std::string fifteen;
  // Fifteen headers of this kind make about 15,170 bytes. Together with the 17 refused above they
  // hold the limit between the two sums.
  for (int i = 0; i < 15; ++i) fifteen += "X-Pad-" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
  EXPECT_EQ(status_of(answer_to(port(), call + fifteen + "Content-Length: 2\r\n\r\n{}")), 200);
  // The object is 21 characters long, so padding it with kMaxBody - 21 spaces makes a body of
  // exactly kMaxBody bytes. Space after a JSON document is allowed, so the size is the only thing
  // tested.
  EXPECT_EQ(status_of(answer_to(port(), request("/v1/account/display-name",
                                                "{\"display_name\":\"ok\"}" + std::string(kMaxBody - 21, ' '),
                                                "Authorization: Bearer " + ticket + "\r\n"))),
            200);
  // A Range asks nothing of a JSON call: the whole answer, as without it.
  const std::string ranged = answer_to(port(), call + "Range: bytes=0-3\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(status_of(ranged), 200) << ranged;
  // header_of gives an empty string for a missing header: there is no Content-Range, so the answer
  // is not a partial one.
  EXPECT_EQ(header_of(ranged, "Content-Range"), "");
  EXPECT_EQ(header_of(ranged, "Content-Type"), "application/json");
  EXPECT_TRUE(json::parse(body_of(ranged), nullptr, false).contains("statistics")) << ranged;
}

// A server of a test's own, on a database of its own (or the shared PostgreSQL one).
struct Own {
  // Starts the server but does not check that it runs; each test has to assert started() itself,
  // since a constructor cannot use a fatal assertion.
  explicit Own(std::vector<std::string> args = {}, const std::string& db_name = "own.db")
      : database(testing_support::database(dir.path(), db_name)) {
    // The common options go in front of the test's own, which then follow on the command line.
    args.insert(args.begin(), {"--database", database, "--statistics-prefix", "B"});
    server = std::make_unique<ServerProcess>(kServer, args, dir.path() + "/server.log");
  }
  // The order of the members matters: the database's name is made from dir, and on destruction the
  // server goes first, while its folder is still there.
  tools::TempDir dir;
  std::string database;
  std::unique_ptr<ServerProcess> server;
};

TEST(Processes, TwoServersOnOneDatabaseServeTheSameAccounts) {
  tools::TempDir dir;
  // A database that is new even on PostgreSQL, since the point is two servers meeting an empty
  // one.
  const std::string database = testing_support::fresh_database(dir.path());
  // Both start at once on a database neither has seen: the schema is made once.
  ServerProcess a_process(kServer, {"--database", database, "--statistics-prefix", "B"}, dir.path() + "/a.log", false);
  // The last argument leaves the waiting to the two calls below. Were each constructor to wait for
  // its server, the first would have finished the schema before the second began.
  ServerProcess b_process(kServer, {"--database", database, "--statistics-prefix", "B"}, dir.path() + "/b.log", false);
  a_process.wait_until_listening();
  b_process.wait_until_listening();
  ServerProcess* a = &a_process;
  ServerProcess* b = &b_process;
  ASSERT_TRUE(a->started()) << a->log();
  ASSERT_TRUE(b->started()) << b->log();

  auto ca = client(a->port());
  auto cb = client(b->port());
  const std::string device = "device-" + unique();
  auto on_a = post(ca, "/v1/login/device", login_body(device));
  auto on_b = post(cb, "/v1/login/device", login_body(device));
  ASSERT_EQ(on_a.status, 200);
  ASSERT_EQ(on_b.status, 200);
  EXPECT_EQ(on_a.body["account_id"], on_b.body["account_id"]);
  // The account was made through the first server a moment ago, so the second must find it and not
  // make another.
  EXPECT_FALSE(on_b.body["created"].get<bool>());
  EXPECT_EQ(post(cb, "/v1/statistics/get", json::object(), on_a.body["ticket"]).status, 200)
      << "a ticket from one server opens a session on the other";

  // Writers on both at once, each player alternating servers; every write is seen through either.
  const std::string board = "B" + unique();
  constexpr int kPlayers = 8, kWrites = 20;
  std::vector<std::string> devices;
  for (int p = 0; p < kPlayers; ++p) devices.push_back("device-" + unique());
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int p = 0; p < kPlayers; ++p) {
    // p is copied because the loop changes it while the thread runs; the rest is shared by
    // reference and outlives the threads, which are joined below.
    writers.emplace_back([&, p] {
      auto c1 = client(a->port());
      auto c2 = client(b->port());
      // Players with an odd number log in on the first server, the others on the second, so
      // tickets of both servers are used on both.
      const std::string t = tools::login(p % 2 ? c1 : c2, devices[static_cast<std::size_t>(p)]);
      // Odd writes go to the first server and even ones to the second, each after the answer to
      // the one before. Player 3 sends 301 to 320, so the last value is also the highest.
      for (int i = 1; i <= kWrites; ++i) {
        auto& c = i % 2 ? c1 : c2;
        if (post(c, "/v1/statistics/update", {{"statistics", {{{"name", board}, {"value", p * 100 + i}}}}}, t).status !=
            200)
          ++failures;
      }
    });
  }
  // All writers must be done before the failures are read and the boards compared.
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures, 0);
  for (auto* c : {&ca, &cb}) {
    auto r = post(*c, "/v1/leaderboard", {{"statistic", board}, {"start", 0}, {"max", 100}}, on_a.body["ticket"]);
    ASSERT_EQ(r.body["entries"].size(), static_cast<std::size_t>(kPlayers));
    // The board is ordered from the highest value down, so place p belongs to player 7 - p: place
    // 0 holds 720 and place 7 holds 20. Both servers must show the same.
    for (int p = 0; p < kPlayers; ++p)
      EXPECT_EQ(r.body["entries"][static_cast<std::size_t>(p)]["value"], (kPlayers - 1 - p) * 100 + kWrites);
  }
  EXPECT_EQ(a->stop(SIGTERM), 0);
  EXPECT_TRUE(healthy(b->port())) << "one server stopping leaves the other serving";
  EXPECT_EQ(b->stop(SIGTERM), 0);
}

TEST(Processes, SigtermLetsTheCallUnderWayFinishThenStops) {
  Own own;
  ASSERT_TRUE(own.server->started()) << own.server->log();
  auto c = client(own.server->port());
  const std::string ticket = tools::login(c, "device-" + unique());
  const std::string board = "B" + unique();

  // One connection: a first call makes sure a worker holds it, the second is half sent when the signal comes.
  const int fd = connect_to(own.server->port());
  ASSERT_GE(fd, 0);
  const std::string auth = "Authorization: Bearer " + ticket + "\r\n";
  const std::string first = request("/v1/statistics/get", "{}", auth);
  ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
  // Reading the whole first answer also clears the socket, so the next read_answer can only return
  // the answer to the second call.
  ASSERT_TRUE(read_answer(fd).starts_with("HTTP/1.1 200")) << "the first call";

  const std::string second =
      request("/v1/statistics/update", R"({"statistics":[{"name":")" + board + R"(","value":77}]})", auth);
  // All but the last 20 bytes: the headers are complete and the body is cut, so the server knows
  // of the call and is waiting for the rest when the signal comes.
  const std::size_t half = second.size() - 20;
  ::send(fd, second.data(), half, MSG_NOSIGNAL);
  // Gives the half call time to arrive. If the signal came first, the server could close a
  // connection that looks idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(own.server->pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // healthy() opens a new connection, which must fail while the old one is still being served.
  EXPECT_FALSE(healthy(own.server->port())) << "no new connection is taken once stopping";
  ::send(fd, second.data() + half, second.size() - half, MSG_NOSIGNAL);
  const std::string answer = read_answer(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  // The exit code is 0 and not 128 plus the signal's number, so the server ended through its own
  // shutdown.
  EXPECT_EQ(own.server->stop(SIGTERM), 0) << own.server->log();

  // The write it answered is there for the next server.
  ServerProcess again(kServer, {"--database", own.database, "--statistics-prefix", "B"}, own.dir.path() + "/again.log");
  ASSERT_TRUE(again.started()) << again.log();
  auto c2 = client(again.port());
  const auto r = post(c2, "/v1/leaderboard", {{"statistic", board}, {"start", 0}, {"max", 1}}, ticket);
  ASSERT_EQ(r.status, 200) << "sessions outlive the server";
  EXPECT_EQ(r.body["entries"][0]["value"], 77);
}

TEST(Processes, SigkillLosesNoAcknowledgedWrite) {
  // Rates of 0 let the writers send as fast as they can. A limit would end them early, because a
  // writer stops at the first answer that is not 200.
  Own own({"--rate-device", "0", "--rate-address", "0"});
  ASSERT_TRUE(own.server->started()) << own.server->log();
  const std::string board = "B" + unique();
  constexpr int kWriters = 6;
  std::vector<std::string> tickets(kWriters);
  // Atomics cannot be copied or moved, so the vector is made at its full size. Each writer sets
  // its own slot only.
  std::vector<std::atomic<int>> acknowledged(kWriters);
  {
    auto c = client(own.server->port());
    for (auto& t : tickets) {
      t = tools::login(c, "device-" + unique());
      ASSERT_FALSE(t.empty());
    }
  }
  std::atomic<bool> killed{false};
  std::atomic<int> total{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      auto c = client(own.server->port());
      c.set_keep_alive(true);
      // A writer waiting for an answer when the server dies gives up after two seconds at most, so
      // the joins below cannot hang.
      c.set_read_timeout(2);
      for (int value = 1; !killed; ++value) {
        const auto r = post(c, "/v1/statistics/update", {{"statistics", {{{"name", board}, {"value", value}}}}},
                            tickets[static_cast<std::size_t>(w)]);
        // The value is not recorded: without a 200 the client does not know whether it was stored.
        if (r.status != 200) break;
        // Set only after the 200 has arrived, so this is the highest value the server has promised
        // to keep for this writer.
        acknowledged[static_cast<std::size_t>(w)] = value;
        ++total;
      }
    });
  }
  // Kill it in the middle of the stream.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The kill waits for 300 answered writes, so that it falls in the middle of steady traffic. The
  // deadline keeps a slow or failing server from holding the test for ever, and the assertion on
  // total below then reports it.
  while (total < 300 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(own.server->pid(), SIGKILL);
  // Set after the signal, so the writers are still sending when it strikes.
  killed = true;
  for (auto& t : writers) t.join();
  // 128 + 9 = 137, the shell's way to report death by signal: the server had no chance to close
  // its database.
  EXPECT_EQ(own.server->stop(SIGKILL), 128 + SIGKILL);
  ASSERT_GE(total, 300) << "the stream was under way";

  ServerProcess again(kServer, {"--database", own.database, "--statistics-prefix", "B"}, own.dir.path() + "/again.log");
  ASSERT_TRUE(again.started()) << again.log();
  auto c = client(again.port());
  for (int w = 0; w < kWriters; ++w) {
    const auto r = post(c, "/v1/statistics/get", json::object(), tickets[static_cast<std::size_t>(w)]);
    ASSERT_EQ(r.status, 200);
    // Each writer wrote one statistic over and over, so there must be one row and no copies.
    ASSERT_EQ(r.body["statistics"].size(), 1u);
    const int stored = r.body["statistics"][0]["value"];
    // If 57 was the last value acknowledged, 57 or 58 may be stored: 58 means the next write was
    // committed and only its answer was lost. 56 would be a promised write gone, and 59 one that
    // was never sent.
    const int acked = acknowledged[static_cast<std::size_t>(w)];
    // The write under way when the kill came may or may not have been kept; every acknowledged one was.
    EXPECT_TRUE(stored == acked || stored == acked + 1)
        << "writer " << w << ": acknowledged " << acked << ", kept " << stored;
  }
}

TEST(Processes, RateLimitsOverHttpCountTheForwardedAddressOnlyWhenTrusted) {
  // Each pass has a server of its own, so the burst used up in the first does not count in the
  // second.
  for (const bool trusted : {false, true}) {
    // Eight a minute: a burst of two, and the next call 7.5 s later, longer than this test takes.
    std::vector<std::string> args = {"--rate-address", "8", "--rate-device", "100000"};
    if (trusted) args.push_back("--trust-forwarded-for");
    Own own(args);
    ASSERT_TRUE(own.server->started()) << own.server->log();
    auto c = client(own.server->port());
    // Every login uses a new device id and the limit per device is far off, so only the address
    // can cause a refusal. Returns the status and the Retry-After value, or 0 and nothing when no
    // answer came.
    const auto call_from = [&](const std::string& forwarded) {
      httplib::Headers h = {{"X-Forwarded-For", forwarded}};
      auto r = c.Post("/v1/login/device", h, login_body("device-" + unique()).dump(), "application/json");
      return r ? std::make_pair(r->status, r->get_header_value("Retry-After")) : std::make_pair(0, std::string());
    };
    EXPECT_EQ(call_from("198.51.100.1, 203.0.113.9").first, 200);
    EXPECT_EQ(call_from("198.51.100.1, 203.0.113.9").first, 200);
    const auto refused = call_from("198.51.100.1, 203.0.113.9");
    EXPECT_EQ(refused.first, 429) << "trusted " << trusted;
    // Eight calls a minute are one every 60 / 8 = 7.5 seconds. The header holds whole seconds, so
    // 7 or 8 is right, depending on rounding and on the time already passed.
    const int retry = std::atoi(refused.second.c_str());
    EXPECT_TRUE(retry >= 7 && retry <= 8) << "Retry-After: " << refused.second;
    // Another forwarded address is another client only when the proxy is trusted.
    EXPECT_EQ(call_from("203.0.113.10").first, trusted ? 200 : 429);
    EXPECT_TRUE(healthy(own.server->port())) << "health checks are not limited";
  }
}

// A header sent a byte at a time is cut off by the header timeout, which counts from its first byte, not from
// the last read; others are served meanwhile. An idle keep-alive connection ends at its own timeout.
TEST(Timeouts, ASlowHeaderIsCutOffWhileOthersAreServed) {
  Own own({"--header-timeout", "1", "--idle-timeout", "2"});
  ASSERT_TRUE(own.server->started()) << own.server->log();
  const int port = own.server->port();
  const int slow = connect_to(port);
  ASSERT_GE(slow, 0);
  const auto began = std::chrono::steady_clock::now();
  // Stops inside the value of a header, so the header block never ends however many letters
  // follow.
  const std::string start = "POST /v1/statistics/get HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  ::send(slow, start.data(), start.size(), MSG_NOSIGNAL);
  bool closed = false;
  double health_ms_max = 0;
  // Each pass waits up to 250 ms for the server and then sends one more letter. If the timeout
  // were counted from the last read, this would keep the connection open until the loop gives up
  // at six seconds.
  while (!closed && std::chrono::steady_clock::now() - began < std::chrono::seconds(6)) {
    pollfd p{slow, POLLIN, 0};
    if (::poll(&p, 1, 250) > 0) {
      char byte;
      // A readable socket here means a close or data. Only a recv of 0 or less counts as closed;
      // bytes from the server would leave closed false and fail the check below.
      closed = ::recv(slow, &byte, 1, MSG_DONTWAIT) <= 0;
      break;
    }
    ::send(slow, "a", 1, MSG_NOSIGNAL);
    // Times a whole health check on a new connection; the longest one shows whether the slow
    // client ever held up the others.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(healthy(port));
    health_ms_max = std::max(
        health_ms_max, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ::close(slow);
  EXPECT_TRUE(closed) << "the slow header's connection is closed";
  // The timeout is one second. The lower bound shows that the connection was not dropped at once,
  // the upper one leaves room for the poll and a busy machine.
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 2.5) << "the timeout is for the whole header";
  EXPECT_LT(health_ms_max, 500) << "/health from another connection is served meanwhile";

  const int idle = connect_to(port);
  ASSERT_GE(idle, 0);
  ::send(idle, kHealth.data(), kHealth.size(), MSG_NOSIGNAL);
  ASSERT_EQ(status_of(read_answer(idle)), 200);
  const auto answered = std::chrono::steady_clock::now();
  char byte;
  // recv also returns a negative value when the socket's own ten seconds run out. The upper bound
  // on idle_s below is what tells the server's close from that.
  EXPECT_LE(::recv(idle, &byte, 1, 0), 0) << "closed by the server";
  const double idle_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
  ::close(idle);
  // The idle timeout is two seconds, with some allowance on both sides.
  EXPECT_GE(idle_s, 1.8);
  EXPECT_LT(idle_s, 4);
}

TEST(Limits, ConnectionsPastTheCapAreRefusedWithAnAnswer) {
  Own own({"--max-connections", "3"});
  ASSERT_TRUE(own.server->started()) << own.server->log();
  const int port = own.server->port();
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(connect_to(port));
    ::send(held.back(), kHealth.data(), kHealth.size(), MSG_NOSIGNAL);
    // Reading the answer makes sure that the server has taken and counted this connection before
    // the next one is opened. HTTP/1.1 keeps it open afterwards, so it goes on using its place.
    ASSERT_EQ(status_of(read_answer(held.back())), 200) << i;
  }
  const std::string refused = answer_to(port, kHealth);
  // The fourth connection gets a full HTTP answer with a Retry-After, not just a closed socket.
  EXPECT_EQ(status_of(refused), 503) << refused;
  EXPECT_EQ(header_of(refused, "Retry-After"), "1");
  EXPECT_EQ(json::parse(body_of(refused), nullptr, false)["error"]["code"], "unavailable") << refused;
  ::close(held.back());
  held.pop_back();
  bool served = false;
  // The server learns of the close in its own time, so the call is tried up to 50 times, 20 ms
  // apart, which is about a second.
  for (int i = 0; i < 50 && !served; ++i) {
    served = status_of(answer_to(port, kHealth)) == 200;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served) << "a connection that closes makes room";
  for (const int fd : held) ::close(fd);
}

// One value of /metrics: the line that starts with series, or -1.
double metric(int port, const std::string& series) {
  const std::string text = body_of(answer_to(port, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The line break in front and the space behind make the whole name match, so a series is not
  // found inside a longer name. The two characters are added back when the number is read.
  const auto at = text.find("\n" + series + " ");
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + series.size() + 2);
}

// A call is counted once its answer has gone, so a client may read the page a moment before: the series
// is read again, for up to two seconds, until it reaches at least `want`.
double metric_reaching(int port, const std::string& series, double want) {
  double v = metric(port, series);
  for (int i = 0; i < 200 && v < want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    v = metric(port, series);
  }
  // Returns the last value read even if want was never reached, so the caller still has to
  // compare. It suits only series that grow.
  return v;
}

TEST(Operations, RequestIdsMetricsAndAnAccessLogWithoutSecrets) {
  // The log has a folder of its own because its path must be known before Own, which makes its own
  // folder, is built. Declared first, it also outlives the server.
  tools::TempDir logs;
  const std::string log_file = logs.path() + "/access.log";
  Own own({"--access-log", log_file});
  ASSERT_TRUE(own.server->started()) << own.server->log();
  const int port = own.server->port();

  // A sane id is taken and echoed; anything else is replaced by one of the server's.
  const auto id_for = [&](const std::string& sent) {
    return header_of(answer_to(port, "GET /health HTTP/1.1\r\nHost: x\r\nX-Request-Id: " + sent + "\r\n\r\n"),
                     "X-Request-Id");
  };
  EXPECT_EQ(id_for("trace-42.a_B"), "trace-42.a_B");
  const std::regex sane("[A-Za-z0-9._-]{1,64}");
  // One value for each rule: a character that is not allowed, 65 characters where 64 are the most,
  // a slash, and nothing at all.
  for (const std::string& bad : {std::string("two words"), std::string(65, 'a'), std::string("a/b"), std::string("")}) {
    const std::string id = id_for(bad);
    EXPECT_NE(id, bad);
    EXPECT_TRUE(std::regex_match(id, sane)) << id;
  }
  EXPECT_NE(id_for("x y"), id_for("x y")) << "a new id each call";

  // Metrics count a call by route and status, and its latency.
  const std::string series = R"(pairfall_http_requests_total{route="/v1/statistics/get",status="401"})";
  // A series that has not been counted yet gives -1, which has to be taken as 0; otherwise before
  // + 1 would be 0 after the first call.
  const double before = std::max(0.0, metric(port, series));
  const double count_before = metric(port, "pairfall_http_request_duration_seconds_count");
  EXPECT_EQ(status_of(answer_to(port, request("/v1/statistics/get", "{}", "X-Request-Id: no-ticket-call\r\n"))), 401);
  // An exact match is possible because no other call here gets a 401 on this route.
  EXPECT_EQ(metric_reaching(port, series, before + 1), before + 1);
  // At least two more: the refused call and the reading of /metrics itself. Every further reading
  // adds one, hence no exact number.
  EXPECT_GE(metric_reaching(port, "pairfall_http_request_duration_seconds_count", count_before + 2), count_before + 2)
      << "the call and /metrics";
  // The connection that fetches the page is open while the page is written, so the number cannot
  // be 0.
  EXPECT_GE(metric(port, "pairfall_http_connections_open"), 1);
  EXPECT_GT(metric(port, "pairfall_pool_workers"), 0);
  EXPECT_EQ(metric(port, "pairfall_database_errors_total"), 0);

  // The log has a line a call and never a ticket or a password, also one sent in a query.
  auto c = client(port);
  const std::string name = unique();
  const std::string password = "pw-" + unique();
  const auto r = post(c, "/v1/register",
                      {{"title", "pairfall"}, {"email", name + "@x.io"}, {"password", password}, {"username", name}});
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string ticket = r.body["ticket"];
  // The ticket is sent twice, in the query and in the header. The header is what opens the
  // session; the copy in the query is there to be looked for in the log.
  EXPECT_EQ(status_of(answer_to(port, request("/v1/statistics/get?ticket=" + ticket, "{}",
                                              "Authorization: Bearer " + ticket + "\r\nX-Request-Id: with-query\r\n"))),
            200);
  std::string log;
  // The log may be written after the answer has gone. The file is read anew up to 100 times, 20 ms
  // apart, until the line of the last call is in it.
  for (int i = 0; i < 100 && log.find("with-query") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(log_file);
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
  }
  EXPECT_EQ(log.find(ticket), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  // The fields are the time in UTC to the millisecond, the request id, the method, the path, the
  // status and the duration in microseconds. The path may hold no space, so every line splits the
  // same way.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [A-Za-z0-9._-]+ [A-Z]+ \S+ \d{3} \d+us)");
  std::istringstream lines(log);
  std::size_t n = 0;
  for (std::string l; std::getline(lines, l); ++n) EXPECT_TRUE(std::regex_match(l, line)) << l;
  // The test has made at least 17 calls by now, counting its readings of /metrics, so 12 is a low
  // floor. It shows that the loop above did not pass over an empty file.
  EXPECT_GE(n, 12u) << log;
  EXPECT_NE(log.find(" no-ticket-call POST /v1/statistics/get 401 "), std::string::npos) << log;
  // The status follows directly on the path, so the query with the ticket was cut off before the
  // line was written.
  EXPECT_NE(log.find(" with-query POST /v1/statistics/get 200 "), std::string::npos) << log;
}

// The HTTP layer in process, over a stand-in for the service whose calls wait until released.
class Blocking {
 public:
  // Port 0 asks the system for a free port. The connections have two threads of their own beside
  // the workers, so /health and /metrics can be answered while each worker waits.
  Blocking(int workers, int queue) {
    HttpOptions o;
    o.port = 0;
    o.threads = workers;
    o.max_queue = queue;
    o.io_threads = 2;
    // Every call counts itself in and then sleeps until release(). The wait gives up the mutex, so
    // other workers can enter meanwhile. Once released_ is set it stays set, and later calls
    // return at once.
    server_ = std::make_unique<HttpServer>(Handlers{[this](const Call&) {
                                                      std::unique_lock lock(mutex_);
                                                      ++entered_;
                                                      cv_.notify_all();
                                                      cv_.wait(lock, [this] { return released_; });
                                                      return Answer{200, "{}", {}};
                                                    },
                                                    [this] { return database_up_.load(); }},
                                           o);
    // Bound before the thread starts, so port() is valid as soon as the object exists.
    port_ = server_->bind();
    serving_ = std::thread([this] { server_->run(); });
  }
  ~Blocking() {
    // The workers must be let go first: stopping or joining while they still wait for released_
    // would never end. The join comes before the members go, since the handler uses the mutex and
    // the condition.
    release();
    server_->stop();
    serving_.join();
  }
  int port() const { return port_; }
  // Waits until n calls have reached a worker; false if that takes more than five seconds. Calls
  // waiting in the queue are not counted.
  bool wait_entered(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_ >= n; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  // Atomic because the test changes it while the server's threads read it for their database
  // check.
  std::atomic<bool> database_up_{true};

 private:
  // Guards entered_ and released_. Both kinds of waiter share cv_, the test waiting for entries
  // and the workers for the release, so every change has to notify all of them.
  std::mutex mutex_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool released_ = false;
  std::unique_ptr<HttpServer> server_;
  int port_ = -1;
  std::thread serving_;
};

TEST(Pool, HealthIsAnsweredWhileEveryWorkerIsBusyAndAFullQueueAnswers503) {
  Blocking service(2, 2);
  ASSERT_GT(service.port(), 0);
  const std::string call = request("/v1/statistics/get", "{}");
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    waiting.push_back(connect_to(service.port()));
    ::send(waiting.back(), call.data(), call.size(), MSG_NOSIGNAL);
    // The first two calls must be with the workers before the next two are sent. Otherwise the
    // queue, which holds two, could be full while a worker was still free, and one of the four
    // would be refused.
    if (i == 1) {
      ASSERT_TRUE(service.wait_entered(2)) << "both workers hold a call";
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Sending does not mean that the server has queued the calls yet, so the depth is read until it
  // is 2. These readings also show that /metrics needs no worker.
  while (metric(service.port(), "pairfall_pool_queue_depth") != 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(metric(service.port(), "pairfall_pool_queue_depth"), 2);
  EXPECT_EQ(metric(service.port(), "pairfall_pool_busy_workers"), 2);

  // With two calls held and two queued there is no place for a fifth, which is refused at once and
  // not left waiting.
  const std::string refused = answer_to(service.port(), call);
  EXPECT_EQ(status_of(refused), 503) << refused;
  EXPECT_EQ(header_of(refused, "Retry-After"), "1");
  EXPECT_EQ(json::parse(body_of(refused), nullptr, false)["error"]["code"], "unavailable") << refused;
  EXPECT_EQ(metric(service.port(), "pairfall_pool_rejected_total"), 1);

  const auto before = std::chrono::steady_clock::now();
  const std::string health = answer_to(service.port(), kHealth);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(status_of(health), 200) << health;
  EXPECT_EQ(body_of(health), R"({"ok":true})");

  service.release();
  // The two queued calls were never told to come back later, so they must get an ordinary answer
  // once the workers are free.
  for (const int fd : waiting) {
    EXPECT_EQ(status_of(read_answer(fd)), 200) << "every queued call is answered";
    ::close(fd);
  }

  // /ready asks the database now; /health tells what its last check found, a second old at most.
  service.database_up_ = false;
  // Asked first and only once: /ready must see the change at its very next call.
  EXPECT_EQ(status_of(answer_to(service.port(), "GET /ready HTTP/1.1\r\nHost: x\r\n\r\n")), 503);
  int status = 200;
  // Up to 60 tries, 50 ms apart, make three seconds, well over the one second for which /health
  // may still give its older finding.
  for (int i = 0; i < 60 && status == 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = status_of(answer_to(service.port(), kHealth));
  }
  EXPECT_EQ(status, 503) << "/health follows the database";
  service.database_up_ = true;
  EXPECT_EQ(status_of(answer_to(service.port(), "GET /ready HTTP/1.1\r\nHost: x\r\n\r\n")), 200);
}

// SQLite only below: the tests reach into the file.
void sqlite_exec(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  // "sqlite:" is seven characters long; what follows it is the path.
  ASSERT_EQ(sqlite3_open(database.substr(7).c_str(), &db), SQLITE_OK);
  // The server may hold a lock on the file, so the statement waits up to five seconds for it and
  // does not fail at once.
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(Faults, AFaultOverHttpAnswers500WithNothingOfItsCause) {
  if (testing_support::on_postgres()) GTEST_SKIP() << "reaches into the SQLite file";
  Own own;
  ASSERT_TRUE(own.server->started()) << own.server->log();
  auto c = client(own.server->port());
  const std::string ticket = tools::login(c, "device-" + unique());
  // The login above has already stored its session, so the next call passes the ticket check and
  // fails only when it reaches the missing table.
  sqlite_exec(own.database, "DROP TABLE statistics");
  const auto r = post(c, "/v1/statistics/get", json::object(), ticket);
  EXPECT_EQ(r.status, 500);
  // The whole body is compared, so any extra word about the cause would fail the test.
  EXPECT_EQ(r.body, json::parse(R"({"error":{"code":"internal","message":"internal error"}})"));
  EXPECT_NE(own.server->log().find("no such table"), std::string::npos) << "the cause is logged";
  // A login with a new device id must still work, so one broken table neither stops the process
  // nor spoils the calls that can do without it.
  EXPECT_EQ(post(c, "/v1/login/device", login_body("device-" + unique())).status, 200) << "the rest serves on";
}

TEST(Faults, ADatabaseNewerThanTheServerIsNotTouched) {
  if (testing_support::on_postgres()) GTEST_SKIP() << "reaches into the SQLite file";
  tools::TempDir dir;
  // The path is written out here because three servers in turn must open the same file.
  const std::string database = "sqlite:" + dir.path() + "/newer.db";
  {
    ServerProcess first(kServer, {"--database", database}, dir.path() + "/first.log");
    ASSERT_TRUE(first.started()) << first.log();
    EXPECT_EQ(first.stop(SIGTERM), 0);
  }
  {
    // Without this step the refusal below could also come from a server that cannot open any
    // existing database.
    ServerProcess again(kServer, {"--database", database}, dir.path() + "/again.log");
    ASSERT_TRUE(again.started()) << "a second start applies nothing: " << again.log();
  }
  // Adds a version far above the server's own, as a newer server would have left it.
  sqlite_exec(database, "INSERT INTO schema_version (version, applied_at) VALUES (99, 0)");
  ServerProcess refused(kServer, {"--database", database}, dir.path() + "/refused.log");
  EXPECT_FALSE(refused.started());
  // The process has already ended by itself, and stop() hands back its exit code: 1, a failed
  // start.
  EXPECT_EQ(refused.stop(SIGTERM), 1);
  EXPECT_NE(refused.log().find("schema version 99 is newer"), std::string::npos) << refused.log();
}

// Runs the server to its end with a shell's command line after it (prefix before it); its exit code and all it
// wrote. For runs that should exit by themselves: one that serves instead is stopped after 20 s (exit 124).
std::pair<int, std::string> run_to_exit(const tools::TempDir& dir, const std::string& args,
                                        const std::string& prefix = "") {
  const std::string out = dir.path() + "/out";
  // The line goes through a shell, so args is split at spaces and prefix must end with one. Output
  // and errors go to the same file, in which the tests look for messages.
  const int rc = std::system(("timeout 20 " + prefix + kServer + " " + args + " > " + out + " 2>&1").c_str());
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  // std::system returns a wait status, from which the exit code has to be taken.
  return {WEXITSTATUS(rc), s.str()};
}

// A script in dir that runs the server after prefix (a command line that ends in a program taking the server
// and its arguments, as env or setpriv), for ServerProcess, which puts its own options first.
std::string server_wrapped_in(const tools::TempDir& dir, const std::string& name, const std::string& prefix) {
  const std::string path = dir.path() + "/" + name;
  // exec puts the server in the place of the shell, so the process id and the signals of
  // ServerProcess belong to the server itself. "$@" in quotes passes each argument on whole. The
  // stream is a temporary and closes at the end of the statement, before the script is made
  // executable.
  std::ofstream(path) << "#!/bin/sh\nexec " << prefix << kServer << " \"$@\"\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// True for a file as well as a folder; false whenever stat fails, for whatever reason.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(CommandLine, HelpBadOptionsAndABusyPort) {
  tools::TempDir dir;
  const auto run = [&](const std::string& args) { return run_to_exit(dir, args); };
  auto [rc, out] = run("--help");
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(out.starts_with("usage: pairfall-server")) << out;
  // Exit code 2 means a command line the server does not accept; the failures at start further
  // down, with well-formed options, give 1.
  std::tie(rc, out) = run("--listen nowhere");
  EXPECT_EQ(rc, 2);
  EXPECT_NE(out.find("--listen"), std::string::npos) << out;
  std::tie(rc, out) = run("--database mysql://x");
  EXPECT_EQ(rc, 2);

  Own own;
  ASSERT_TRUE(own.server->started());
  // The port is held by the running server, and the database is a new file in another folder, so
  // the port is the only thing in the way.
  std::tie(rc, out) =
      run("--listen 127.0.0.1:" + std::to_string(own.server->port()) + " --database sqlite:" + dir.path() + "/busy.db");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("cannot listen"), std::string::npos) << out;
  std::tie(rc, out) = run("--database postgresql://nobody@127.0.0.1:1/none");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("cannot open the database"), std::string::npos) << out;
}

// A mistyped path must not serve a new, empty database from folders made on the spot.
TEST(CommandLine, ASqliteFolderThatIsMissingIsRefusedUnlessAskedToMakeIt) {
  tools::TempDir dir;
  // Three folders are missing, not one, so that --create-dirs below has to make the whole chain.
  const std::string missing = dir.path() + "/no/such/dir";
  auto [rc, out] = run_to_exit(dir, "--listen 127.0.0.1:0 --database sqlite:" + missing + "/x.db");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("folder " + missing + " does not exist"), std::string::npos) << out;
  EXPECT_NE(out.find("--create-dirs"), std::string::npos) << "it says how to make it: " << out;
  // The first of the missing folders is checked: not even a part of the path may be left behind by
  // a refused start.
  EXPECT_FALSE(exists(dir.path() + "/no")) << "nothing is made";

  // With a file in the folder's place, --create-dirs cannot help and must not replace it.
  std::ofstream(dir.path() + "/plain") << "a file, not a folder";
  std::tie(rc, out) =
      run_to_exit(dir, "--create-dirs --listen 127.0.0.1:0 --database sqlite:" + dir.path() + "/plain/x.db");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("is not a folder"), std::string::npos) << out;

  {
    ServerProcess made(kServer, {"--create-dirs", "--database", "sqlite:" + missing + "/x.db"},
                       dir.path() + "/made.log");
    ASSERT_TRUE(made.started()) << made.log();
    EXPECT_TRUE(healthy(made.port()));
    EXPECT_EQ(made.stop(SIGTERM), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat(missing.c_str(), &st), 0);
  // The mask leaves the permission bits, of which only the owner's three may be set.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folders hold password hashes: the owner's alone";

  // The default file lives in the data folder, which is made without being asked (scripts/server.sh relies
  // on it).
  ServerProcess by_default(server_wrapped_in(dir, "default.sh", "env -u XDG_DATA_HOME HOME=" + dir.path() + "/home "),
                           {}, dir.path() + "/default.log");
  ASSERT_TRUE(by_default.started()) << by_default.log();
  EXPECT_EQ(by_default.stop(SIGTERM), 0);
  EXPECT_TRUE(exists(dir.path() + "/home/.local/share/pairfall/server.db"));
}

// A folder or file the server may not write is refused at start, not at the first call that writes. Root
// writes everywhere, so as root the server runs as nobody.
TEST(CommandLine, AnUnwritableSqliteFileOrFolderIsRefused) {
  std::string as_nobody;
  if (::geteuid() == 0) {
    if (!exists("/usr/bin/setpriv")) GTEST_SKIP() << "root, and no setpriv to run the server as another user";
    as_nobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  tools::TempDir dir;
  // The server may run as another user, who has to be able to pass through this folder to reach
  // the ones inside it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string locked = dir.path() + "/locked";
  const std::string open = dir.path() + "/open";
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  // A file it may write in a folder it may not: SQLite could open it, then fail to make its -wal file.
  std::ofstream(locked + "/writable.db").close();
  ASSERT_EQ(::chmod((locked + "/writable.db").c_str(), 0666), 0);
  // The folder is locked only after the file has been put in it, since without root nothing could
  // be made there any more.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);  // past the umask
  // The reverse case: the folder may be written, the file may not, so the message has to name the
  // file.
  std::ofstream(open + "/read-only.db").close();
  ASSERT_EQ(::chmod((open + "/read-only.db").c_str(), 0444), 0);

  // x.db does not exist and writable.db does, yet both must fail with the same message about the
  // folder.
  for (const std::string file : {"x.db", "writable.db"}) {
    const auto [rc, out] = run_to_exit(dir, "--listen 127.0.0.1:0 --database sqlite:" + locked + "/" + file, as_nobody);
    EXPECT_EQ(rc, 1) << file;
    EXPECT_NE(out.find("cannot write in the folder " + locked + ": Permission denied"), std::string::npos) << out;
  }
  EXPECT_FALSE(exists(locked + "/x.db"));
  ::chmod(locked.c_str(), 0755);  // so that the folder can be removed

  const auto [rc, out] =
      run_to_exit(dir, "--listen 127.0.0.1:0 --database sqlite:" + open + "/read-only.db", as_nobody);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("cannot open " + open + "/read-only.db to read and write: Permission denied"), std::string::npos)
      << out;

  // The same user serves a new file in a folder it may write: the refusals above are the paths'.
  ServerProcess writable(server_wrapped_in(dir, "as-nobody.sh", as_nobody),
                         {"--database", "sqlite:" + open + "/new.db"}, dir.path() + "/writable.log");
  ASSERT_TRUE(writable.started()) << writable.log();
  EXPECT_EQ(writable.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace pfs
