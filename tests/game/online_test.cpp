// The game against a configured server through the real HTTP client: one login per run and its ticket
// reused, a 401 answered by one more login, the statistics upload at the save moments waiting in the data
// file while the server is down and going once it answers, and the stand-in reported as such.
#include <map>
#include <set>

#include "harness.h"
#include "platform/http_backend.h"
#include "platform/json.h"
#include "services/playfab_ctr.h"
#include "ui/phome.h"

namespace {

using eng::HttpReply;
using eng::HttpRequest;
using eng::json::Value;
using test::E;

constexpr const char* kUrl = "http://127.0.0.1:8765";

// The game's server as far as these tests need it: device login, SaveStats kept as the player's row, the
// display name, the account and the level board. Its state outlives the game's runs, as a server's does.
struct FakeServer {
  bool up = true;
  bool forget_tickets = false;  // every ticket is unknown as soon as it is made
  int logins = 0;
  std::map<std::string, int> calls;  // by path
  std::vector<std::int32_t> saved_levels;
  std::set<std::string> tickets;  // the ones it still knows
  std::string name;
  std::int32_t level = -1;  // the player's row; none until SaveStats

  HttpReply answer(const HttpRequest& r) {
    if (!up) return eng::no_answer("connection refused");
    const std::string path = r.url.substr(std::string(kUrl).size());
    if (path == "/health") return eng::read_reply(200, R"({"ok":true})");
    ++calls[path];
    const auto body = Value::parse(r.body);
    if (path == "/v1/login/device") {
      const std::string ticket = "T" + std::to_string(++logins);
      if (!forget_tickets) tickets.insert(ticket);
      return eng::read_reply(200, R"({"account_id":"A-me","ticket":")" + ticket + R"(","expires_in":3600})");
    }
    if (!tickets.count(r.bearer)) return eng::read_reply(401, R"({"error":{"code":"unauthorized","message":"x"}})");
    if (path == "/v1/cloud/SaveStats") {
      const Value* args = body ? body->find("args") : nullptr;
      const Value* lv = args ? args->find("UserLevel") : nullptr;
      const auto v = lv ? lv->as_integer(0, 1000000) : std::nullopt;
      if (!v) return eng::read_reply(400, R"({"error":{"code":"bad_request","message":"x"}})");
      level = static_cast<std::int32_t>(*v);
      saved_levels.push_back(level);
    } else if (path == "/v1/account/display-name") {
      name = body ? body->string_at("display_name") : "";
    } else if (path == "/v1/account/info") {
      return eng::read_reply(200, R"({"account_id":"A-me"})");
    } else if (path == "/v1/leaderboard") {
      std::string entries = R"({"position":0,"account_id":"A-rival","display_name":"Rival","value":9})";
      if (level >= 0)
        entries += R"(,{"position":1,"account_id":"A-me","display_name":")" + name + R"(","value":)" +
                   std::to_string(level) + "}";
      return eng::read_reply(200, R"({"entries":[)" + entries + "]}");
    }
    return eng::read_reply(200, "{}");
  }
  int count(const std::string& path) const { return calls.count(path) ? calls.at(path) : 0; }
};

class FakeTransport : public eng::HttpTransport {
 public:
  explicit FakeTransport(FakeServer& s) : server_(s) {}
  void send(HttpRequest request, Done done) override { ready_.emplace_back(server_.answer(request), std::move(done)); }
  void pump() override {
    auto r = std::move(ready_);
    ready_.clear();
    for (auto& [reply, done] : r) done(reply);
  }

 private:
  FakeServer& server_;
  std::vector<std::pair<HttpReply, Done>> ready_;
};

// A game whose backend is the configured server: the platform's part (the link, its health question, the
// device offline while the server is down) played here as a desktop plays it.
struct Online {
  FakeServer server;
  std::unique_ptr<eng::ServerLink> link;
  test::Game t;

  Online() : t(options()) {
    t.on_platform = [this](eng::headless::HeadlessPlatform& p) {
      link = std::make_unique<eng::ServerLink>(
          std::make_unique<eng::HttpBackend>(kUrl, std::make_unique<FakeTransport>(server), nullptr), nullptr);
      eng::Device* d = &p.device();
      link->changed = [d](eng::ServerLink::State s) { d->reachable = s == eng::ServerLink::State::up; };
      link->check();
      link->backend().pump();
      d->reachable = link->up();
      p.platform().backend = &link->backend();
    };
  }
  static test::AppOptions options() {
    test::AppOptions o;
    o.online = true;
    o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,0-1,0,0,0,9,0,9:00", "c,4,4,0-1,0,0,0,9,0,9:00",
                                  "d,4,4,0-1,0,0,0,9,0,9:00"});
    o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,20,30,25";
    return o;
  }
  void sign_in() {
    ASSERT_EQ(t.app().press_button("home.tab.1"), pairfall::PressResult::Pressed);
    ASSERT_EQ(t.app().press_button("login"), pairfall::PressResult::Pressed);
    t.frames(3);
    ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
    t.frames(10);
    ASSERT_TRUE(DT::USER_LOGIN);
  }
  // Clears a board of one pair: the level is passed, the completed popup opens.
  void win() {
    ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
    t.frames(7);
    t.tap(0, 0);
    t.tap(1, 0);
    t.frames(12);
    ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
  }
  std::vector<std::int32_t> queued_on_file() {
    const auto r = test::read_record(t.data_file());
    const auto* v = r.find("UPLOAD_STATS");
    const auto* a = v ? std::get_if<std::vector<std::int32_t>>(v) : nullptr;
    return a ? *a : std::vector<std::int32_t>{};
  }
};

std::string row_name(int i) { return PHome::ins->P[static_cast<std::size_t>(i)]->child(1)->get<eng::Text>()->text; }

TEST(Online, OneLoginARunItsTicketReusedAndA401LogsInOnceMore) {
  Online o;
  o.t.launch();
  EXPECT_EQ(o.server.logins, 1);
  EXPECT_STREQ(playFabCtr::reach_name(), "online");
  o.sign_in();
  o.win();
  // Home opened again and again, the tab switched: the board is read each time, with the same ticket.
  for (int i = 0; i < 3; ++i) {
    o.t.app().press_button("home.tab.0");
    PHome::ins->object().set_active(false);
    PHome::ins->object().set_active(true);
    o.t.frames(30);
  }
  EXPECT_EQ(o.server.logins, 1);
  EXPECT_GE(o.server.count("/v1/leaderboard"), 4);
  EXPECT_EQ(o.server.saved_levels, (std::vector<std::int32_t>{1, 2})) << "the sign-in, then the level passed";
  EXPECT_EQ(o.server.count("/v1/account/display-name"), 1) << "the profile goes when it changes, not each time";
  EXPECT_EQ(playFabCtr::queued(), 0);

  // The server forgets the ticket: the next call is answered 401, logs in once more and goes again.
  o.server.tickets.clear();
  const int boards = o.server.count("/v1/leaderboard");
  playFabCtr::GetLeaderboarder();
  o.t.frames(5);
  EXPECT_EQ(o.server.logins, 2);
  EXPECT_EQ(o.server.count("/v1/leaderboard"), boards + 2);  // refused once, then answered
  ASSERT_EQ(playFabCtr::last_board.size(), 2u);
  EXPECT_EQ(playFabCtr::last_board[1].value, 2);

  // Two calls refused together make one login between them.
  o.server.tickets.clear();
  playFabCtr::GetLeaderboarder();
  playFabCtr::GetStats();
  o.t.frames(5);
  EXPECT_EQ(o.server.logins, 3);
  EXPECT_EQ(o.server.count("/v1/statistics/get"), 2);

  // A server that refuses every ticket gets one more login per call, not a loop.
  o.server.forget_tickets = true;
  o.server.tickets.clear();
  const int logins = o.server.logins;
  o.server.calls.clear();
  playFabCtr::GetLeaderboarder();
  o.t.frames(10);
  EXPECT_EQ(o.server.logins, logins + 1);
  EXPECT_EQ(o.server.count("/v1/leaderboard"), 2);
  o.server.forget_tickets = false;

  // The next run logs in once again.
  o.server.logins = 0;
  o.t.launch();
  o.t.frames(10);
  EXPECT_EQ(o.server.logins, 1);
}

TEST(Online, TheUploadWaitsInTheSaveWhileTheServerIsDownAndGoesWhenItAnswers) {
  Online o;
  o.t.launch();
  o.sign_in();
  ASSERT_EQ(o.server.saved_levels, std::vector<std::int32_t>{1});  // the first level's

  // Down at the launch: offline, as the leaderboard tab says without a network; nothing is sent.
  o.server.up = false;
  o.t.launch();
  EXPECT_STREQ(playFabCtr::reach_name(), "offline");
  EXPECT_FALSE(o.t.platform().device().reachable);
  o.win();
  EXPECT_EQ(playFabCtr::queued(), 1);
  EXPECT_EQ(o.queued_on_file(), (std::vector<std::int32_t>{DT::USER_COUNTRY, DT::USER_AVATAR, 2}));
  // Closed offline; the next run passes one more level, still offline: only the latest one waits.
  o.t.launch();
  EXPECT_EQ(playFabCtr::queued(), 1);
  o.win();
  EXPECT_EQ(o.queued_on_file(), (std::vector<std::int32_t>{DT::USER_COUNTRY, DT::USER_AVATAR, 3}));
  EXPECT_EQ(o.server.saved_levels, std::vector<std::int32_t>{1});
  EXPECT_EQ(o.server.logins, 1);

  // The server answers again: the game logs in, sends the one upload that waited and reads the board.
  o.t.launch();
  o.server.up = true;
  o.link->check();
  o.t.frames(10);
  EXPECT_STREQ(playFabCtr::reach_name(), "online");
  EXPECT_EQ(o.server.logins, 2);
  EXPECT_EQ(o.server.saved_levels, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(playFabCtr::queued(), 0);
  EXPECT_TRUE(o.queued_on_file().empty());
  ASSERT_EQ(playFabCtr::last_board.size(), 2u);
  EXPECT_EQ(playFabCtr::last_board[1].value, 3);
  EXPECT_EQ(row_name(1), "Ada");
}

TEST(Online, AServerThatStopsMidRunPutsTheGameOfflineAndTheUploadWaits) {
  Online o;
  o.t.launch();
  o.sign_in();
  o.server.up = false;
  o.win();  // sent, not answered: the link goes down and the upload stays
  o.t.frames(3);
  EXPECT_FALSE(o.link->up());
  EXPECT_STREQ(playFabCtr::reach_name(), "offline");
  EXPECT_EQ(playFabCtr::queued(), 1);
  // Asked again at once, then after pauses that double.
  o.link->poll(eng::ServerLink::Clock::now());
  o.t.frames(2);
  EXPECT_EQ(o.link->retry_delay(), eng::ServerLink::kFirstRetry);
  o.server.up = true;
  o.link->check();
  o.t.frames(5);
  EXPECT_EQ(o.server.logins, 1) << "the ticket outlived the outage";
  EXPECT_EQ(o.server.saved_levels, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(playFabCtr::queued(), 0);
}

// The headless platform's stand-in: reported as such, and its uploads wait offline as a server's would.
TEST(Online, TheStandInIsNamedAndItsUploadWaitsForTheNetwork) {
  test::Game t(Online::options());
  t.launch();
  EXPECT_STREQ(playFabCtr::reach_name(), "stand-in");
  ASSERT_EQ(t.app().press_button("home.tab.1"), pairfall::PressResult::Pressed);
  ASSERT_EQ(t.app().press_button("login"), pairfall::PressResult::Pressed);
  t.frames(3);
  ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
  t.frames(10);
  auto& r = t.platform().backend().requests;
  EXPECT_EQ(std::count(r.begin(), r.end(), "login_device"), 1);
  t.platform().device().reachable = false;
  DT::LEVEL = 3;
  playFabCtr::SaveStats();
  saveSystem::SaveData();
  t.frames(3);
  EXPECT_EQ(playFabCtr::queued(), 1);
  const auto before = std::count(r.begin(), r.end(), "execute_cloud");
  t.platform().device().reachable = true;
  t.frames(3);
  EXPECT_EQ(std::count(r.begin(), r.end(), "execute_cloud"), before + 1);
  EXPECT_EQ(playFabCtr::queued(), 0);
  EXPECT_EQ(std::count(r.begin(), r.end(), "login_device"), 1);
  ASSERT_FALSE(playFabCtr::last_board.empty());
  EXPECT_EQ(playFabCtr::last_board[0].value, 4);
}

}  // namespace
