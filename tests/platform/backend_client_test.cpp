// The HTTP backend client without a network: the URL rule, the settings reader, and the requests it builds
// and the replies it reads, through a transport the test answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_backend.h"
#include "platform/log.h"

namespace {

using eng::BackendError;
using eng::HttpBackend;
using eng::HttpReply;
using eng::HttpRequest;
using eng::json::Value;

// Each row is parsed on its own. An accepted URL is compared by its normal form: scheme and host
// in lower case, the port written out even when the URL leaves it off (80 for http, 443 for
// https), and the path kept as a prefix without its trailing slash, so /api/ becomes /api and a
// lone / becomes empty.
TEST(BackendUrl, PlainHttpOnlyToThisMachinesAddress) {
  struct Case {
    const char* url;
    bool ok;
    const char* origin;
    const char* prefix;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765", true, "http://127.0.0.1:8765", ""},
      {"http://127.0.0.1", true, "http://127.0.0.1:80", ""},
      {"HTTP://127.0.0.1:8765/", true, "http://127.0.0.1:8765", ""},
      {"https://play.example.com", true, "https://play.example.com:443", ""},
      {"https://Play.Example.com:8443/api/", true, "https://play.example.com:8443", "/api"},
      {"https://[::1]:9000", true, "https://[::1]:9000", ""},
      // Plain HTTP anywhere else: another name for this machine, another loopback address, a LAN, IPv6.
      {"http://localhost:8765", false, "", ""},
      {"http://127.0.0.2:8765", false, "", ""},
      {"http://192.168.1.5", false, "", ""},
      {"http://[::1]:8765", false, "", ""},
      // Tricks that put another host behind the allowed one.
      {"http://127.0.0.1@evil.example/", false, "", ""},
      {"http://user:pw@127.0.0.1/", false, "", ""},
      {"http://127.0.0.1.evil.example/", false, "", ""},
      {"http://127.0.0.1:80:81/", false, "", ""},
      // Not a URL the client can use.
      {"", false, "", ""},
      {"ftp://127.0.0.1/", false, "", ""},
      {"127.0.0.1:8765", false, "", ""},
      {"https://", false, "", ""},
      {"https://host:/", false, "", ""},
      {"https://host:0", false, "", ""},
      {"https://host:65536", false, "", ""},
      {"https://host:12a", false, "", ""},
      {"https://host/api?x=1", false, "", ""},
      {"https://host/#frag", false, "", ""},
      {"https://ho st/", false, "", ""},
      {"https://host/a b", false, "", ""},
      {"https://[::1/", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const eng::BackendUrl u = eng::parse_backend_url(c.url);
    EXPECT_EQ(u.ok, c.ok) << u.error;
    // The origin and prefix columns count for accepted rows alone. A refused row leaves them empty
    // and must explain itself through a non-empty error instead.
    if (u.ok) {
      EXPECT_EQ(u.origin(), c.origin);
      EXPECT_EQ(u.prefix, c.prefix);
    } else {
      EXPECT_FALSE(u.error.empty());
    }
  }
}

// The text mixes CRLF and LF row ends on purpose: a carriage return left on a value would break
// the first comparison.
TEST(Settings, KeyValueRowsAsTheGameReadsThem) {
  const std::string text =
      "# comment,ignored\r\nbackend_url,http://127.0.0.1:8765\r\nbackend_title,pairfall\nempty,\n"
      "sheet,a,b,c\nbackend_title,second  \n";
  EXPECT_EQ(eng::settings_value(text, "backend_url"), "http://127.0.0.1:8765");
  EXPECT_EQ(eng::settings_value(text, "backend_title"), "second");  // the last row wins; trailing blanks go
  EXPECT_EQ(eng::settings_value(text, "sheet"), "a,b,c");           // the value is the rest of the row
  // A key that is present with nothing after its comma yields the empty string, not the fallback.
  // The fallback "x" comes back when no row has the key, as the last two lines show.
  EXPECT_EQ(eng::settings_value(text, "empty", "x"), "");
  // The first row has a comma like any other, but its leading # keeps it from being read as a key
  // with the value "ignored".
  EXPECT_EQ(eng::settings_value(text, "# comment", "x"), "x");
  EXPECT_EQ(eng::settings_value(text, "missing", "x"), "x");
}

// Keeps every request; the test answers them in order.
class ScriptedTransport : public eng::HttpTransport {
 public:
  // An entry stays in the list after it is answered, so a test can still look up by index what was
  // sent.
  struct Sent {
    HttpRequest request;
    Done done;
  };
  void send(HttpRequest request, Done done) override { sent.push_back({std::move(request), std::move(done)}); }
  void pump() override {
    // The queue is moved out before any callback runs. A callback that leads to another answer()
    // then appends to the emptied member rather than to the vector being walked, and that reply
    // waits for the next pump.
    auto r = std::move(ready);
    ready.clear();
    for (auto& fn : r) fn();
  }
  // The oldest unanswered request gets this reply at the next pump, read here as a transport reads the
  // bytes where they arrive.
  void answer(int status, std::string_view body, const std::string& error = "") {
    // Status 0 stands for no HTTP answer at all, and the error text matters in that case alone.
    // Any other status goes through read_reply, so the size cap and the JSON parsing apply here as
    // well.
    answer_with(status == 0 ? eng::no_answer(error) : eng::read_reply(status, body));
  }
  void answer_with(HttpReply reply) {
    // With no request waiting, this records a failure and leaves the function with nothing queued.
    // It does not stop the calling test, which goes on to its own checks.
    ASSERT_LT(answered, sent.size());
    Sent& s = sent[answered++];
    // The closure holds its own copies of the handler and the reply, so it depends neither on the
    // entry in sent nor on the caller's arguments by the time pump() runs it.
    ready.push_back([done = s.done, reply = std::move(reply)] { done(reply); });
  }
  std::deque<Sent> sent;
  // Index of the oldest unanswered request. Entries before it have a reply queued or delivered,
  // and replies can't be given out of order.
  std::size_t answered = 0;
  std::vector<std::function<void()>> ready;
};

struct Client {
  // Declared before backend, which is given its address, so the log is destroyed after the backend
  // when both still belong to this object.
  eng::MemoryLog log;
  // Not owned: the backend takes the transport. The pointer stays good when the backend's
  // unique_ptr is moved into a ServerLink, since the transport object itself does not move.
  ScriptedTransport* transport = nullptr;
  std::unique_ptr<HttpBackend> backend;
  std::vector<std::string> results;  // "ok ..." or "fail STATUS CODE"

  explicit Client(const std::string& url = "https://api.example.com/game") {
    auto t = std::make_unique<ScriptedTransport>();
    // The raw pointer has to be taken before the move two lines down, which leaves t null.
    transport = t.get();
    backend = std::make_unique<HttpBackend>(url, std::move(t), &log);
    backend->set_title("pairfall");
  }
  eng::GameBackend::Fail fail() {
    // The handler captures this, so the Client must stay where it is and outlive every pump that
    // can run the handler. The same holds for done() and login().
    return [this](BackendError e) { results.push_back("fail " + std::to_string(e.status) + " " + e.code); };
  }
  eng::GameBackend::Done done(const std::string& what) {
    return [this, what] { results.push_back("ok " + what); };
  }
  void login(const std::string& ticket = "T-123") {
    backend->login_device(
        "dev-1", true, [this](std::string id) { results.push_back("ok " + id); }, fail());
    // The reply goes to the oldest unanswered request, so no earlier call may still be open when
    // login() is used. The ticket is pasted in without escaping and must contain no quote or
    // backslash.
    transport->answer(200, R"({"account_id":"A1","ticket":")" + ticket + R"(","expires_in":3600,"created":true})");
    // The login is complete once this returns, and it has added "ok A1" to results. Tests that
    // compare the whole list either expect that entry or clear it first.
    backend->pump();
  }
  Value body(std::size_t i) const {
    auto v = Value::parse(transport->sent.at(i).request.body);
    // A body that does not parse gives a default Value, so the comparison in the test fails
    // instead of an empty optional being read.
    return v ? *v : Value();
  }
};

// Bodies are compared as dumped text, so the order of the keys is checked along with their names
// and values. No call after the login is answered or pumped: the requests must be complete as soon
// as the calls return.
TEST(HttpBackendClient, EachCallSendsTheProtocolsRequest) {
  Client c;
  c.login();
  ASSERT_EQ(c.transport->sent.size(), 1u);
  const HttpRequest& login = c.transport->sent[0].request;
  EXPECT_EQ(login.method, "POST");
  EXPECT_EQ(login.url, "https://api.example.com:443/game/v1/login/device");
  EXPECT_EQ(login.bearer, "");  // a login carries no ticket
  EXPECT_EQ(c.body(0).dump(), R"({"title":"pairfall","device_id":"dev-1","create_account":true})");

  auto& b = *c.backend;
  b.register_user(
      "a@b.c", "secret-pw", "ann", [](std::string) {}, c.fail());
  b.execute_cloud("SaveStats", {{"UserCountry", 3}, {"UserAavatar", 1}, {"UserLevel", 12}}, true, c.done("cloud"),
                  c.fail());
  b.add_username_password("a@b.c", "secret-pw", "ann", c.done("username"), c.fail());
  b.update_display_name("Ann B", c.done("name"), c.fail());
  b.account_info(
      "a@b.c", [](std::string) {}, c.fail());
  b.leaderboard(
      "UserLevel", 0, 6, [](std::vector<eng::LeaderboardEntry>) {}, c.fail());
  b.update_statistics({{"UserLevel", -5}}, c.done("stats"), c.fail());
  b.get_statistics([](std::vector<eng::Statistic>) {}, c.fail());

  // One row per call above, in the same order. The ticket column says whether the login's ticket
  // must be sent as bearer; registering goes without one even though the client is logged in by
  // then.
  struct Want {
    const char* path;
    bool ticket;
    const char* body;
  };
  const Want want[] = {
      {"/v1/register", false, R"({"title":"pairfall","email":"a@b.c","password":"secret-pw","username":"ann"})"},
      {"/v1/cloud/SaveStats", true,
       R"({"generate_event":true,"args":{"UserCountry":3,"UserAavatar":1,"UserLevel":12}})"},
      {"/v1/account/username", true, R"({"email":"a@b.c","password":"secret-pw","username":"ann"})"},
      {"/v1/account/display-name", true, R"({"display_name":"Ann B"})"},
      {"/v1/account/info", true, R"({"email":"a@b.c"})"},
      {"/v1/leaderboard", true, R"({"statistic":"UserLevel","start":0,"max":6})"},
      {"/v1/statistics/update", true, R"({"statistics":[{"name":"UserLevel","value":-5}]})"},
      {"/v1/statistics/get", true, R"({})"},
  };
  // The login takes index 0, so row i is request i + 1: eight rows make nine requests. Stopping
  // here on a mismatch keeps the loop from indexing past the end.
  ASSERT_EQ(c.transport->sent.size(), 1 + std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].path);
    const HttpRequest& r = c.transport->sent[i + 1].request;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, std::string("https://api.example.com:443/game") + want[i].path);
    EXPECT_EQ(r.bearer, want[i].ticket ? "T-123" : "");
    EXPECT_EQ(c.body(i + 1).dump(), want[i].body);
  }
}

TEST(HttpBackendClient, RepliesReachOneHandlerAndOnlyAtAPump) {
  Client c;
  std::vector<eng::LeaderboardEntry> board;
  std::vector<eng::Statistic> stats;
  c.login();
  c.backend->leaderboard(
      "UserLevel", 0, 6, [&](std::vector<eng::LeaderboardEntry> e) { board = std::move(e); }, c.fail());
  c.backend->get_statistics([&](std::vector<eng::Statistic> s) { stats = std::move(s); }, c.fail());
  // Replies are matched by order of sending: this one belongs to the leaderboard call, the next to
  // the statistics call. Swapping them would hand each handler a body of the wrong shape.
  c.transport->answer(200, R"({"entries":[{"position":0,"account_id":"A9","display_name":"Top","value":40},
                                          {"position":1,"account_id":"A1","display_name":null,"value":12}]})");
  c.transport->answer(200, R"({"statistics":[{"name":"UserLevel","value":12},{"name":"UserCountry","value":3}]})");
  EXPECT_TRUE(board.empty());  // nothing before the pump
  c.backend->pump();
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].account_id, "A9");
  EXPECT_EQ(board[0].value, 40);
  EXPECT_EQ(board[1].position, 1);
  // A null display_name is accepted and read as an empty name; it does not spoil the reply.
  EXPECT_EQ(board[1].display_name, "");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[1].name, "UserCountry");
  EXPECT_EQ(stats[1].value, 3);
  // The login's own entry is still the whole list, which shows that neither call also ran its fail
  // handler.
  EXPECT_EQ(c.results, (std::vector<std::string>{"ok A1"}));
}

// The code comes from the error object when the body has one. Without one it follows from the
// status: 502 with an HTML page gives internal, 404 with no body gives not_found. A 200 whose body
// is not a JSON object is a failure too and keeps its status, hence "fail 200 bad_reply".
TEST(HttpBackendClient, FailuresCarryStatusAndCode) {
  struct Case {
    int status;
    const char* body;
    const char* error;
    const char* want;
  };
  const Case cases[] = {
      {409, R"({"error":{"code":"conflict","message":"that e-mail is taken"}})", "", "fail 409 conflict"},
      {429, R"({"error":{"code":"rate_limited","message":"slow down"}})", "", "fail 429 rate_limited"},
      {500, R"({"error":{"code":"internal","message":"internal error"}})", "", "fail 500 internal"},
      {502, "<html>bad gateway</html>", "", "fail 502 internal"},  // a proxy's page, not the server's JSON
      {404, "", "", "fail 404 not_found"},
      {0, "", "no connection (refused or no route)", "fail 0 unreachable"},
      {200, "not json", "", "fail 200 bad_reply"},
      {200, "[1,2]", "", "fail 200 bad_reply"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    // A new client per row keeps one row's failure from changing the session or the queue that the
    // next row starts with.
    Client c;
    c.login();
    c.results.clear();
    c.backend->update_display_name("Ann", c.done("name"), c.fail());
    c.transport->answer(k.status, k.body, k.error);
    c.backend->pump();
    EXPECT_EQ(c.results, (std::vector<std::string>{k.want}));
  }
}

TEST(HttpBackendClient, RepliesOfTheWrongShapeFailRatherThanGuess) {
  // In order: no entries, entries that are not an array, a position given as text, a value one
  // past the 32-bit signed maximum of 2147483647, a fractional value, and an entry that is not an
  // object. One bad entry fails the entire reply, so the success handler is not called with part
  // of a board.
  const char* bad_boards[] = {
      R"({})",
      R"({"entries":{}})",
      R"({"entries":[{"position":"0","value":1}]})",
      R"({"entries":[{"position":0,"value":2147483648}]})",
      R"({"entries":[{"position":0,"value":1.5}]})",
      R"({"entries":[7]})",
  };
  for (const char* body : bad_boards) {
    SCOPED_TRACE(body);
    Client c;
    c.login();
    c.results.clear();
    c.backend->leaderboard(
        "UserLevel", 0, 6, [&](std::vector<eng::LeaderboardEntry>) { c.results.push_back("ok"); }, c.fail());
    c.transport->answer(200, body);
    c.backend->pump();
    EXPECT_EQ(c.results, (std::vector<std::string>{"fail 200 bad_reply"}));
  }
  // A login reply without a ticket leaves the client logged out.
  Client c;
  c.backend->login_device(
      "dev", true, [&](std::string) { c.results.push_back("ok"); }, c.fail());
  c.transport->answer(200, R"({"account_id":"A1","expires_in":3600})");
  c.backend->pump();
  EXPECT_EQ(c.results, (std::vector<std::string>{"fail 200 bad_reply"}));
  EXPECT_FALSE(c.backend->logged_in());
}

TEST(HttpBackendClient, SessionCallsWaitForALoginAndA401EndsTheSession) {
  Client c;
  c.backend->get_statistics([](std::vector<eng::Statistic>) {}, c.fail());
  EXPECT_TRUE(c.transport->sent.empty());  // nothing to send without a ticket
  EXPECT_TRUE(c.results.empty());          // and no answer from inside the call
  // The refusal made inside the client is held until the pump, like a reply from the network, so
  // callers need not expect a handler to run before their call returns.
  c.backend->pump();
  EXPECT_EQ(c.results, (std::vector<std::string>{"fail 401 unauthorized"}));

  c.login("T-old");
  EXPECT_TRUE(c.backend->logged_in());
  c.backend->update_display_name("Ann", c.done("name"), c.fail());
  c.transport->answer(401, R"({"error":{"code":"unauthorized","message":"expired"}})");
  c.backend->pump();
  EXPECT_FALSE(c.backend->logged_in());
  // The count is two here, the login and the rename that got the 401. It must not grow with the
  // next call, which shows that the client dropped the ticket instead of sending it again.
  const std::size_t sent = c.transport->sent.size();
  c.backend->update_display_name("Ann", c.done("name"), c.fail());
  c.backend->pump();
  EXPECT_EQ(c.transport->sent.size(), sent);

  // A new login's ticket replaces the old one in every later call.
  c.login("T-new");
  c.backend->update_display_name("Ann", c.done("name"), c.fail());
  EXPECT_EQ(c.transport->sent.back().request.bearer, "T-new");
}

// Building a client on a refused URL does not throw. The refusal surfaces later through the
// handlers of each call, with status 0 and the code refused, even for a login, which needs no
// ticket.
TEST(HttpBackendClient, ARefusedUrlFailsEveryCallUnsentWithALogLine) {
  Client c("http://example.com:8765");
  c.backend->login_device(
      "dev", true, [&](std::string) { c.results.push_back("ok"); }, c.fail());
  // Starts as true so that the false checked below can only come from the handler. A health check
  // has no fail handler, so a refusal arrives as a plain false.
  bool health = true;
  c.backend->check_health([&](bool ok) { health = ok; });
  c.backend->pump();
  EXPECT_TRUE(c.transport->sent.empty());
  EXPECT_EQ(c.results, (std::vector<std::string>{"fail 0 refused"}));
  EXPECT_FALSE(health);
  ASSERT_FALSE(c.log.lines.empty());
  EXPECT_NE(c.log.lines[0].find("plain http is allowed only to 127.0.0.1"), std::string::npos) << c.log.lines[0];
}

TEST(BackendChoice, TheOptionThenTheEnvironmentThenTheSettingAndNoneMeansNone) {
  struct Case {
    const char* option;  // null: not given
    const char* env;     // null: unset
    const char* setting;
    const char* url;  // "" when no server is configured
    const char* source;
    bool refused;
  };
  const Case cases[] = {
      {nullptr, nullptr, "http://127.0.0.1:8765", "http://127.0.0.1:8765", "the settings' backend_url", false},
      {nullptr, "https://env.example/api", "http://127.0.0.1:8765", "https://env.example/api", "PAIRFALL_BACKEND",
       false},
      {"https://opt.example", "https://env.example/api", "http://127.0.0.1:8765", "https://opt.example", "--backend",
       false},
      // "none" or an empty value at any level means no server, and stops the search there.
      {"none", "https://env.example/api", "http://127.0.0.1:8765", "", "--backend", false},
      {"", "https://env.example/api", "http://127.0.0.1:8765", "", "--backend", false},
      {nullptr, "none", "http://127.0.0.1:8765", "", "PAIRFALL_BACKEND", false},
      {nullptr, "", "http://127.0.0.1:8765", "", "PAIRFALL_BACKEND", false},
      {nullptr, nullptr, "", "", "the settings' backend_url", false},
      {nullptr, nullptr, "none", "", "the settings' backend_url", false},
      // A URL the client refuses is an error, wherever it comes from; it never falls through to the next.
      {"http://example.com:8765", nullptr, "http://127.0.0.1:8765", "http://example.com:8765", "--backend", true},
      {nullptr, "ftp://127.0.0.1", "http://127.0.0.1:8765", "ftp://127.0.0.1", "PAIRFALL_BACKEND", true},
      {nullptr, nullptr, "http://192.168.1.5", "http://192.168.1.5", "the settings' backend_url", true},
  };
  for (const Case& c : cases) {
    // Null is shown as "-" because a std::string can't be built from a null pointer. It also keeps
    // a value that was not given apart from an empty one in the output, a difference that decides
    // the choice.
    SCOPED_TRACE(std::string(c.option ? c.option : "-") + " | " + (c.env ? c.env : "-") + " | " + c.setting);
    const eng::BackendChoice got = eng::choose_backend(c.option, c.env, c.setting);
    EXPECT_EQ(got.url, c.url);
    // A refused URL still counts as configured: it stays in url with error set beside it. Callers
    // must look at error as well, since configured() alone does not mean the URL can be used.
    EXPECT_EQ(got.configured(), *c.url != '\0');
    EXPECT_EQ(got.source, c.source);
    EXPECT_EQ(!got.error.empty(), c.refused) << got.error;
    if (c.refused) {
      // The message has to name the source, so that the reader knows whether to correct the
      // option, the environment variable or the setting.
      EXPECT_NE(got.error.find(c.source), std::string::npos) << got.error;
    }
  }
}

// The answer must be status 200 with a body that is exactly an object holding ok as the boolean
// true. The string "true", the number 1 and even an extra uptime member leave the link down, so
// another program on the same port is not mistaken for the game's server.
TEST(ServerLink, OnlyTheGameServersHealthAnswerPutsTheGameOnline) {
  using State = eng::ServerLink::State;
  struct Case {
    const char* what;
    int status;
    const char* body;
    State state;
  };
  const Case cases[] = {
      {"the game's server", 200, R"({"ok":true})", State::up},
      {"down: nothing listens", 0, "", State::down},
      {"the game's server without its database", 503, R"({"ok":false})", State::down},
      {"another program's page", 200, "<html>hello</html>", State::down},
      {"another program's 404", 404, "not found", State::down},
      {"a health of another shape", 200, R"({"status":"ok"})", State::down},
      {"ok as a string", 200, R"({"ok":"true"})", State::down},
      {"ok as a number", 200, R"({"ok":1})", State::down},
      {"a JSON array", 200, R"([true])", State::down},
      {"another program's health with more to say", 200, R"({"ok":true,"uptime":12})", State::down},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Client c("http://127.0.0.1:8765");
    // From here c.backend is null and calls go through link.backend(). c.transport still reaches
    // the requests. The link is declared after c, so it is destroyed before the log it was given.
    eng::ServerLink link(std::move(c.backend), &c.log);
    std::vector<State> seen;
    link.changed = [&](State s) { seen.push_back(s); };
    EXPECT_EQ(link.state(), State::unknown);
    link.check();
    link.check();  // one question at a time
    ASSERT_EQ(c.transport->sent.size(), 1u);
    EXPECT_EQ(c.transport->sent[0].request.url, "http://127.0.0.1:8765/health");
    EXPECT_TRUE(link.checking());
    c.transport->answer(k.status, k.body, "connection refused");
    link.backend().pump();
    EXPECT_FALSE(link.checking());
    EXPECT_EQ(link.state(), k.state);
    // One answer makes one change, from unknown straight to up or down.
    EXPECT_EQ(seen, std::vector<State>{k.state});
    ASSERT_FALSE(c.log.lines.empty());
    const std::string& said = c.log.lines.back();
    EXPECT_NE(said.find("http://127.0.0.1:8765"), std::string::npos) << said;
    EXPECT_NE(said.find(k.state == State::up ? "the game uses it" : "offline"), std::string::npos) << said;
    // Only the game's server is sent the game's calls.
    link.backend().login_device(
        "dev-1", true, [&](const std::string&) { c.results.push_back("ok"); }, c.fail());
    link.backend().pump();
    // When up, the login is the second request and stays unanswered, so only its sending is
    // checked. When down, the backend fails it at the pump as unreachable and the health question
    // remains the one request sent.
    if (k.state == State::up) {
      ASSERT_EQ(c.transport->sent.size(), 2u);
      EXPECT_NE(c.transport->sent[1].request.url.find("/v1/login/device"), std::string::npos);
    } else {
      EXPECT_EQ(c.transport->sent.size(), 1u);
      EXPECT_EQ(c.results, std::vector<std::string>{"fail 0 unreachable"});
    }
  }
}

TEST(ServerLink, AServerDownAtStartIsAskedAgainAndTakenWhenItAnswers) {
  using State = eng::ServerLink::State;
  Client c("http://127.0.0.1:8765");
  eng::ServerLink link(std::move(c.backend), &c.log);
  std::vector<State> seen;
  link.changed = [&](State s) { seen.push_back(s); };
  for (int i = 0; i < 3; ++i) {  // still down: said once, not at every try
    link.check();
    c.transport->answer(0, "", "connection refused");
    link.backend().pump();
  }
  // Three failed checks give one call to changed: the first moves the state from unknown to down,
  // and the other two find it down already.
  EXPECT_EQ(seen, std::vector<State>{State::down});
  const auto offline_lines = std::count_if(c.log.lines.begin(), c.log.lines.end(), [](const std::string& l) {
    return l.find("the game is offline") != std::string::npos;
  });
  EXPECT_EQ(offline_lines, 1);
  EXPECT_EQ(c.log.lines.size(), 1u) << "asked again and again, the log says it once";
  link.check();
  c.transport->answer(200, R"({"ok":true})");
  link.backend().pump();
  EXPECT_EQ(seen, (std::vector<State>{State::down, State::up}));
  EXPECT_TRUE(link.up());
  // Three failed questions and the one that succeeded. Being quiet in the log does not mean that a
  // check was skipped.
  EXPECT_EQ(c.transport->sent.size(), 4u);
}

// poll() asks again after a pause that starts at two seconds and doubles to a minute; an answer starts it
// over, and so does a call that gets no answer at all, which puts the game offline at once.
TEST(ServerLink, PollPausesGrowToAMinuteAndStartOverWhenTheServerIsBackOrLost) {
  using State = eng::ServerLink::State;
  using std::chrono::milliseconds;
  Client c("http://127.0.0.1:8765");
  eng::ServerLink link(std::move(c.backend), &c.log);
  std::vector<State> seen;
  link.changed = [&](State s) { seen.push_back(s); };
  // The number of requests seen so far. poll_after() detects a question by comparing with it, so
  // it must be brought up to date whenever a request is sent some other way.
  std::size_t asked = 0;
  // Polls at `after` past the last question; true when that asked (answered unreachable).
  auto poll_after = [&](milliseconds after) {
    // The time handed in is made up, but the pause is measured from the real clock. That is why a
    // poll 2000 ms ahead can ask and one 4000 ms ahead can ask again straight after, without the
    // test sleeping.
    link.poll(eng::ServerLink::Clock::now() + after);
    if (c.transport->sent.size() == asked) return false;
    asked = c.transport->sent.size();
    c.transport->answer(0, "", "connection refused");
    link.backend().pump();
    return true;
  };
  EXPECT_TRUE(poll_after(milliseconds(0))) << "the first question goes at once";
  // Each failure doubles the pause: 2, 4, 8, 16, 32 seconds. The next would be 64 and is cut to
  // 60, and the second 60000 shows that it stays there.
  const long want[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (long pause : want) {
    SCOPED_TRACE(pause);
    EXPECT_EQ(link.retry_delay(), milliseconds(pause));
    // The early poll has to come first, because one that asks starts a new pause. The 100 ms
    // margin allows for real time passing between the last question and this call.
    EXPECT_FALSE(poll_after(milliseconds(pause - 100)));
    EXPECT_TRUE(poll_after(milliseconds(pause)));
  }
  // It answers: up, and poll() asks nothing more.
  link.poll(eng::ServerLink::Clock::now() + milliseconds(60000));
  // This question was polled for directly, because poll_after() would have answered it as
  // unreachable.
  c.transport->answer(200, R"({"ok":true})");
  link.backend().pump();
  ASSERT_TRUE(link.up());
  EXPECT_EQ(link.retry_delay(), eng::ServerLink::kFirstRetry);
  // Takes in the question that went around poll_after(), so the next check sees only what the poll
  // two minutes ahead adds, which must be nothing.
  asked = c.transport->sent.size();
  link.poll(eng::ServerLink::Clock::now() + milliseconds(120000));
  EXPECT_EQ(c.transport->sent.size(), asked);
  EXPECT_EQ(link.backend().reach(), eng::BackendReach::online);

  // A call that gets no answer: down at once, offline, and asked again at the next poll.
  link.backend().login_device(
      "dev-1", true, [](const std::string&) {}, c.fail());
  // Status 0 on an ordinary call, not a health check, is enough to take the link down. The link
  // therefore learns of a lost server without polling while it is up.
  c.transport->answer(0, "", "connection reset");
  link.backend().pump();
  EXPECT_EQ(link.state(), State::down);
  EXPECT_EQ(link.backend().reach(), eng::BackendReach::offline);
  EXPECT_EQ(seen, (std::vector<State>{State::down, State::up, State::down}));
  // Counts the login just sent. Without this, poll_after() would see a larger number and report a
  // question even if the poll had asked none.
  asked = c.transport->sent.size();
  EXPECT_TRUE(poll_after(milliseconds(0)));
  // The failed question brings back the first pause, not the 60 seconds reached earlier: having
  // been up in between started the series over.
  EXPECT_EQ(link.retry_delay(), eng::ServerLink::kFirstRetry);
  // A refusal is an answer: the server is there, and the game stays online.
  link.poll(eng::ServerLink::Clock::now() + milliseconds(2000));
  c.transport->answer(200, R"({"ok":true})");
  link.backend().pump();
  link.backend().login_device(
      "dev-1", true, [](const std::string&) {}, c.fail());
  // A 500 fails the login but carries a status, so the server was reached. Compare the status 0
  // above, which put the game offline.
  c.transport->answer(500, R"({"error":{"code":"internal","message":"x"}})");
  link.backend().pump();
  EXPECT_TRUE(link.up());
}

// The name becomes part of the request path, so an empty one, or one with a slash, a space or a
// question mark, is turned down before anything is sent. The 400 is made by the client: the one
// request counted is the login, and the failure arrives at the pump.
TEST(HttpBackendClient, ACloudFunctionNameCannotReshapeThePath) {
  for (const char* name : {"", "../account/info", "Save Stats", "SaveStats?x=1", "a/b"}) {
    SCOPED_TRACE(name);
    Client c;
    c.login();
    c.results.clear();
    c.backend->execute_cloud(name, {}, false, c.done("cloud"), c.fail());
    c.backend->pump();
    EXPECT_EQ(c.transport->sent.size(), 1u);
    EXPECT_EQ(c.results, (std::vector<std::string>{"fail 400 bad_request"}));
  }
}

TEST(HttpBackendClient, TheLogNeverHoldsTheTicketOrThePassword) {
  Client c;
  c.login("T-very-secret-ticket");
  c.backend->add_username_password("a@b.c", "pw-very-secret", "ann", c.done("username"), c.fail());
  c.transport->answer(409, R"({"error":{"code":"conflict","message":"taken"}})");
  c.backend->register_user(
      "a@b.c", "pw-very-secret", "ann", [](std::string) {}, c.fail());
  c.transport->answer(0, "", "no connection (refused or no route)");
  c.backend->pump();
  // Also makes sure that the loop below has lines to look at, since it would pass on an empty log.
  // The ticket and the password share the text "very-secret", so one search covers both.
  ASSERT_GE(c.log.lines.size(), 2u);  // both failures are logged
  for (const std::string& line : c.log.lines) {
    EXPECT_EQ(line.find("very-secret"), std::string::npos) << line;
  }
}

// A JSON text of exactly n bytes: a leaderboard of one entry, padded with the whitespace JSON allows.
std::string board_of_size(std::size_t n) {
  std::string text = R"({"entries":[{"position":0,"account_id":"A1","display_name":"Ann","value":7}]})";
  // n must be at least the length of the entry text. The subtraction is unsigned, so a smaller n
  // would wrap round to a huge count.
  text.append(n - text.size(), ' ');
  return text;
}

TEST(HttpReplies, ABodyPastTheCapIsRefusedUnreadAndOneAtTheCapIsParsed) {
  // The cap is inclusive: exactly kMaxReplyBytes is parsed, and one byte more sets too_large and
  // leaves json empty, although the text is valid JSON with just one more space. The status
  // survives either way.
  const HttpReply at_cap = eng::read_reply(200, board_of_size(eng::kMaxReplyBytes));
  EXPECT_FALSE(at_cap.too_large);
  ASSERT_TRUE(at_cap.json.has_value());
  EXPECT_TRUE(at_cap.json->is_object());

  const HttpReply over = eng::read_reply(200, board_of_size(eng::kMaxReplyBytes + 1));
  EXPECT_TRUE(over.too_large);
  EXPECT_FALSE(over.json.has_value());
  EXPECT_EQ(over.status, 200);

  // Not JSON, or no body: nothing parsed, and the status kept for the client to read.
  const HttpReply page = eng::read_reply(502, "<html>bad gateway</html>");
  EXPECT_FALSE(page.too_large);
  EXPECT_FALSE(page.json.has_value());
  EXPECT_EQ(page.status, 502);
}

TEST(HttpBackendClient, AReplyPastTheCapFailsTheCallWithALogLine) {
  for (const std::size_t size : {eng::kMaxReplyBytes, eng::kMaxReplyBytes + 1}) {
    SCOPED_TRACE(size);
    Client c;
    c.login();
    c.results.clear();
    // The log is emptied as well as the results, so the checks on its lines below concern the
    // leaderboard call alone.
    c.log.lines.clear();
    c.backend->leaderboard(
        "UserLevel", 0, 6,
        [&](std::vector<eng::LeaderboardEntry> e) { c.results.push_back("ok " + std::to_string(e.size())); }, c.fail());
    c.transport->answer(200, board_of_size(size));
    c.backend->pump();
    if (size <= eng::kMaxReplyBytes) {
      EXPECT_EQ(c.results, (std::vector<std::string>{"ok 1"}));
      EXPECT_TRUE(c.log.lines.empty());
    } else {
      // The code differs from bad_reply, so an oversized reply can be told from a malformed one,
      // and the status is still the server's 200.
      EXPECT_EQ(c.results, (std::vector<std::string>{"fail 200 reply_too_large"}));
      ASSERT_EQ(c.log.lines.size(), 1u);
      EXPECT_NE(c.log.lines[0].find("/v1/leaderboard"), std::string::npos) << c.log.lines[0];
      // The number is written out in the expected text, 1024 times 1024, so a change to
      // kMaxReplyBytes needs a change here too.
      EXPECT_NE(c.log.lines[0].find("cap of 1048576 bytes"), std::string::npos) << c.log.lines[0];
    }
  }
}

}  // namespace
