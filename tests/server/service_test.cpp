// The protocol's rules on the service itself, with a clock the tests move: sessions and their expiry, the
// account calls and their conflicts, the leaderboard's order, the limits, and what a fault lets out. It runs
// on a new SQLite file, or on the PostgreSQL database of PAIRFALL_TEST_DATABASE.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/secrets.h"
#include "server/service.h"
#include "server/tools/launch.h"
#include "support.h"

namespace pfs {
namespace {

using nlohmann::json;
using testing_support::unique;

constexpr std::int64_t kSecond = 1000000;

struct Reply {
  int status;
  json body;
  std::string retry_after;
};

class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(init_secrets());
    store_ = open_store(testing_support::database(dir_.path()), 4);
    make_service({});
  }
  void make_service(ServiceOptions o) {
    service_ = std::make_unique<Service>(
        *store_, std::move(o), [this](const std::string& line) { log_ += line + "\n"; }, [this] { return now_; });
  }
  Reply call(const std::string& path, const json& body, const std::string& ticket = "",
             const std::string& address = "10.0.0.1") {
    const Answer a = service_->handle({"POST", path, body.dump(), ticket.empty() ? "" : "Bearer " + ticket, address});
    std::string retry;
    for (const auto& [k, v] : a.headers)
      if (k == "Retry-After") retry = v;
    return {a.status, json::parse(a.body), retry};
  }
  // A new device's session.
  std::string login(const std::string& device) {
    const Reply r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body.value("ticket", "");
  }
  std::string account_of(const std::string& ticket) {
    const std::string email = unique() + "@x.io";
    EXPECT_EQ(call("/v1/account/username", {{"email", email}, {"password", "secret1"}, {"username", unique()}}, ticket)
                  .status,
              200);
    return call("/v1/account/info", {{"email", email}}, ticket).body.value("account_id", "");
  }

  tools::TempDir dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::int64_t now_ = 1'800'000'000 * kSecond;
  std::string log_;
};

TEST_F(ServiceTest, DeviceLoginCreatesOnlyWhenAskedAndFindsTheSameAccountAgain) {
  const std::string device = "device-" + unique();
  Reply r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", false}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"]["code"], "not_found");
  r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}});
  EXPECT_EQ(r.status, 404) << "create_account defaults to false";

  r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(r.body["created"].get<bool>());
  EXPECT_EQ(r.body["expires_in"], 86400);
  const std::string id = r.body["account_id"];
  const std::string first = r.body["ticket"];
  EXPECT_TRUE(ticket_shaped(first));

  for (const bool create : {true, false}) {
    r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", create}});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body["created"].get<bool>());
    EXPECT_EQ(r.body["account_id"], id);
    EXPECT_NE(r.body["ticket"], first) << "each login is a new session";
  }
  EXPECT_EQ(call("/v1/statistics/get", json::object(), first).status, 200) << "older sessions stay valid";
  EXPECT_EQ(call("/v1/login/device", {{"title", "other"}, {"device_id", device}, {"create_account", true}}).status,
            404);
}

TEST_F(ServiceTest, TicketsExpireAndOnlyRealOnesOpenASession) {
  make_service({.ticket_seconds = 60});
  const std::string ticket = login("device-" + unique());
  now_ += 59 * kSecond;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), ticket).status, 200);
  now_ += 1 * kSecond;
  Reply r = call("/v1/statistics/get", json::object(), ticket);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"]["code"], "unauthorized");

  const std::string forged = new_ticket();
  const std::string refused[] = {"",       "Bearer " + forged, "Bearer " + ticket.substr(1), "Basic " + ticket,
                                 "Bearer", "Bearer 1",         "Bearer " + ticket + "'; --"};
  for (const std::string& authorization : refused) {
    const Answer a = service_->handle({"POST", "/v1/statistics/get", "{}", authorization, "10.0.0.1"});
    EXPECT_EQ(a.status, 401) << authorization;
  }
  const std::string fresh = login("device-" + unique());
  const Answer lower = service_->handle({"POST", "/v1/statistics/get", "{}", "bearer " + fresh, "10.0.0.1"});
  EXPECT_EQ(lower.status, 200) << "the scheme's name is not case-sensitive";

  // The sweep drops what expired and keeps what has not.
  now_ += 3600 * kSecond;
  const std::string later = login("device-" + unique());
  service_->sweep();
  EXPECT_EQ(call("/v1/statistics/get", json::object(), later).status, 200);
  EXPECT_FALSE(store_->session_account(ticket_hash(ticket), 0)) << "an expired session is gone after the sweep";
}

TEST_F(ServiceTest, RegisterAndAttachCredentialsRefuseWhatAnotherAccountHolds) {
  const std::string name = unique();
  const std::string email = name + "@Example.org";
  Reply r =
      call("/v1/register", {{"title", "pairfall"}, {"email", email}, {"password", "hunter22"}, {"username", name}});
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string registered = r.body["ticket"];
  EXPECT_FALSE(r.body.contains("created"));

  // The password is kept as an Argon2id hash, never as given.
  const auto stored = store_->account_by_email(name + "@example.org");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->password_hash.starts_with("$argon2id$")) << stored->password_hash;
  EXPECT_EQ(stored->password_hash.find("hunter22"), std::string::npos);
  EXPECT_TRUE(password_matches("hunter22", stored->password_hash));
  EXPECT_FALSE(password_matches("hunter23", stored->password_hash));

  // E-mails and user names are compared without regard to case.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const json taken[] = {
      {{"email", upper + "@EXAMPLE.ORG"}, {"password", "hunter22"}, {"username", unique()}},
      {{"email", unique() + "@x.io"}, {"password", "hunter22"}, {"username", upper}},
  };
  for (const json& body : taken) {
    json reg = body;
    reg["title"] = "pairfall";
    EXPECT_EQ(call("/v1/register", reg).status, 409) << reg;
    const std::string device = login("device-" + unique());
    r = call("/v1/account/username", body, device);
    EXPECT_EQ(r.status, 409) << body;
    EXPECT_EQ(r.body["error"]["code"], "conflict");
  }

  // A device account takes credentials once; the same ones again (a retry) succeed, others do not.
  const std::string device = login("device-" + unique());
  const std::string mine = unique();
  const json creds = {{"email", mine + "@x.io"}, {"password", "pa55word"}, {"username", mine}};
  ASSERT_EQ(call("/v1/account/username", creds, device).status, 200);
  EXPECT_EQ(call("/v1/account/username", creds, device).status, 200);
  json other_password = creds;
  other_password["password"] = "pa55worD";
  EXPECT_EQ(call("/v1/account/username", other_password, device).status, 409);
  json other_email = creds;
  other_email["email"] = unique() + "@x.io";
  EXPECT_EQ(call("/v1/account/username", other_email, device).status, 409);
  EXPECT_EQ(call("/v1/account/username", creds, registered).status, 409) << "the e-mail is the device account's now";
}

TEST_F(ServiceTest, AccountInfoAnswersOnlyForTheCallersOwnEmail) {
  const std::string a = login("device-" + unique());
  const std::string b = login("device-" + unique());
  const std::string email_a = unique() + "@x.io";
  const std::string user_a = unique();
  ASSERT_EQ(call("/v1/account/username", {{"email", email_a}, {"password", "secret1"}, {"username", user_a}}, a).status,
            200);
  ASSERT_EQ(call("/v1/account/display-name", {{"display_name", "Ann B."}}, a).status, 200);

  Reply r = call("/v1/account/info", {{"email", email_a}}, a);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["username"], user_a);
  EXPECT_EQ(r.body["display_name"], "Ann B.");
  EXPECT_EQ(r.body.size(), 3u) << "no e-mail, password or hash in the answer";
  r = call("/v1/account/info", {{"email", email_a}}, b);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"]["code"], "forbidden");
  EXPECT_EQ(call("/v1/account/info", {{"email", unique() + "@x.io"}}, b).status, 404);
}

TEST_F(ServiceTest, LeaderboardOrdersByValueThenByWhenItWasReached) {
  const std::string board = "B" + unique();
  struct Player {
    std::string ticket, id;
  };
  std::vector<Player> p;
  for (int i = 0; i < 5; ++i) {
    const std::string t = login("device-" + unique());
    p.push_back({t, account_of(t)});
    ASSERT_EQ(call("/v1/account/display-name", {{"display_name", "P" + std::to_string(i)}}, t).status, 200);
  }
  const auto set = [&](int who, int value) {
    now_ += kSecond;
    ASSERT_EQ(
        call("/v1/statistics/update", {{"statistics", {{{"name", board}, {"value", value}}}}}, p[who].ticket).status,
        200);
  };
  const auto order = [&](int start, int max) {
    const Reply r = call("/v1/leaderboard", {{"statistic", board}, {"start", start}, {"max", max}}, p[0].ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> names;
    int position = start;
    for (const json& e : r.body["entries"]) {
      EXPECT_EQ(e["position"], position++);
      names.push_back(e["display_name"].get<std::string>() + "=" + std::to_string(e["value"].get<int>()));
      EXPECT_EQ(e["account_id"], p[static_cast<std::size_t>(e["display_name"].get<std::string>()[1] - '0')].id);
    }
    return names;
  };
  set(0, 5);
  set(1, 7);
  set(2, 5);
  set(3, -2);
  set(4, 7);
  using V = std::vector<std::string>;
  EXPECT_EQ(order(0, 100), (V{"P1=7", "P4=7", "P0=5", "P2=5", "P3=-2"}));
  set(0, 5);  // written again unchanged: keeps its place
  EXPECT_EQ(order(0, 100), (V{"P1=7", "P4=7", "P0=5", "P2=5", "P3=-2"}));
  set(1, 6);  // down and back up: reached 7 again later than P4
  set(1, 7);
  EXPECT_EQ(order(0, 100), (V{"P4=7", "P1=7", "P0=5", "P2=5", "P3=-2"}));
  EXPECT_EQ(order(1, 2), (V{"P1=7", "P0=5"}));
  EXPECT_EQ(order(4, 6), (V{"P3=-2"}));
  EXPECT_EQ(order(5, 6), V{});
  EXPECT_EQ(order(0, 1), V{"P4=7"});
  EXPECT_EQ(call("/v1/leaderboard", {{"statistic", "N" + unique()}, {"start", 0}, {"max", 5}}, p[0].ticket).body,
            (json{{"entries", json::array()}}));
}

TEST_F(ServiceTest, SaveStatsWritesTheThreeStatisticsTheLeaderboardReads) {
  const std::string t = login("device-" + unique());
  Reply r = call("/v1/cloud/SaveStats",
                 {{"generate_event", true}, {"args", {{"UserCountry", 44}, {"UserAavatar", 3}, {"UserLevel", 12}}}}, t);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"result", json::object()}}));
  r = call("/v1/statistics/get", json::object(), t);
  EXPECT_EQ(r.body, (json{{"statistics",
                           {{{"name", "UserAavatar"}, {"value", 3}},
                            {{"name", "UserCountry"}, {"value", 44}},
                            {{"name", "UserLevel"}, {"value", 12}}}}}));
  ASSERT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 13}}}}, t).status, 200) << "a subset is fine";
  r = call("/v1/statistics/get", json::object(), t);
  EXPECT_EQ(r.body["statistics"][2]["value"], 13);
  EXPECT_EQ(r.body["statistics"][1]["value"], 44);
  // The board of UserLevel holds the value (the board may be shared with other tests: look page by page).
  const std::string id = account_of(t);
  std::optional<int> on_board;
  for (int start = 0; start < 10000 && !on_board; start += 100) {
    const json entries =
        call("/v1/leaderboard", {{"statistic", "UserLevel"}, {"start", start}, {"max", 100}}, t).body["entries"];
    for (const json& e : entries)
      if (e["account_id"] == id) on_board = e["value"].get<int>();
    if (entries.size() < 100) break;
  }
  EXPECT_EQ(on_board, 13);

  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 1}, {"Gold", 5}}}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", "1"}}}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", json::array()}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 1}}}, {"generate_event", 1}}, t).status, 400);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).body["statistics"][2]["value"], 13)
      << "a refused call writes nothing";
  r = call("/v1/cloud/GrantGold", {{"args", json::object()}}, t);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"]["code"], "not_found");
}

TEST_F(ServiceTest, StatisticsUpdateChecksEveryEntryAndTheAccountsLimit) {
  make_service({.max_statistics = 3});
  const std::string t = login("device-" + unique());
  const auto update = [&](json list) { return call("/v1/statistics/update", {{"statistics", std::move(list)}}, t); };
  EXPECT_EQ(update({{{"name", "A"}, {"value", 2147483647}}, {{"name", "B"}, {"value", -2147483648LL}}}).status, 200);
  const json bad[] = {
      json::array(),
      {{{"name", "A"}, {"value", 2147483648LL}}},
      {{{"name", "A"}, {"value", -2147483649LL}}},
      {{{"name", "A"}, {"value", 1.5}}},
      {{{"name", "A"}, {"value", true}}},
      {{{"name", "A"}}},
      {{{"name", "A"}, {"value", 1}, {"account_id", "1"}}},
      {{{"name", "A-B"}, {"value", 1}}},
      {{{"name", "A"}, {"value", 1}}, {{"name", "A"}, {"value", 2}}},
      {"A"},
      {{{"name", "C"}, {"value", 1}}, {{"name", "D"}, {"value", 1}}},  // five statistics, past the limit of 3
  };
  for (const json& list : bad) {
    const Reply r = update(list);
    EXPECT_EQ(r.status, 400) << list;
    EXPECT_EQ(r.body["error"]["code"], "bad_request");
  }
  json many = json::array();
  for (int i = 0; i < 26; ++i) many.push_back({{"name", "S" + std::to_string(i)}, {"value", i}});
  EXPECT_EQ(update(many).status, 400);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).body,
            (json{{"statistics", {{{"name", "A"}, {"value", 2147483647}}, {{"name", "B"}, {"value", -2147483648LL}}}}}))
      << "nothing of a refused update was written";
  EXPECT_EQ(update({{{"name", "C"}, {"value", 0}}, {{"name", "A"}, {"value", 1}}}).status, 200) << "three fit";
}

TEST_F(ServiceTest, RateLimitsPerDeviceAndPerAddressAnswer429WithRetryAfter) {
  make_service({.device_per_minute = 60, .address_per_minute = 240});  // bursts of 15 and 60
  const std::string device = "device-" + unique();
  const json login_body = {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}};
  for (int i = 0; i < 15; ++i) ASSERT_EQ(call("/v1/login/device", login_body).status, 200) << i;
  Reply r = call("/v1/login/device", login_body);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body["error"]["code"], "rate_limited");
  EXPECT_EQ(r.retry_after, "1");
  // A logged-in device's calls count by its account, apart from its logins.
  const std::string t = login("device-" + unique());
  for (int i = 0; i < 15; ++i) ASSERT_EQ(call("/v1/statistics/get", json::object(), t).status, 200) << i;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).status, 429);
  now_ += kSecond;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).status, 200) << "one call a second comes back";
  EXPECT_EQ(call("/v1/login/device", login_body).status, 200);

  // The address: many devices from one address, until its own bucket is spent.
  now_ += 3600 * kSecond;
  int answered = 0;
  while (answered < 100 &&
         call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}}, "",
              "192.0.2.7")
                 .status == 200)
    ++answered;
  EXPECT_EQ(answered, 60);
  r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}}, "", "192.0.2.7");
  EXPECT_EQ(r.status, 429);
  EXPECT_GE(std::stoi(r.retry_after), 1);
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}},
                 "", "192.0.2.8")
                .status,
            200);
}

// A store whose every operation fails, as a database that went away would.
class BrokenStore final : public Store {
 public:
  [[noreturn]] static void fail() {
    throw StoreError("postgresql: could not connect to server at 10.1.2.3 user=admin");
  }
  std::optional<DeviceLogin> login_device(const std::string&, bool, std::int64_t) override { fail(); }
  bool credentials_taken(const std::string&, const std::string&, std::int64_t) override { fail(); }
  std::optional<std::int64_t> register_account(const Credentials&, std::int64_t) override { fail(); }
  void add_session(const std::string&, std::int64_t, std::int64_t) override { fail(); }
  std::optional<std::int64_t> session_account(const std::string&, std::int64_t) override { fail(); }
  std::optional<Account> account(std::int64_t) override { fail(); }
  std::optional<Account> account_by_email(const std::string&) override { fail(); }
  bool attach_credentials(std::int64_t, const Credentials&) override { fail(); }
  void set_display_name(std::int64_t, const std::string&) override { fail(); }
  bool set_statistics(std::int64_t, const std::vector<Stat>&, std::int64_t, int) override { fail(); }
  std::vector<Stat> statistics(std::int64_t) override { fail(); }
  std::vector<BoardEntry> leaderboard(const std::string&, std::int64_t, int) override { fail(); }
  bool healthy() override { return false; }
  void sweep_sessions(std::int64_t) override { fail(); }
};

TEST(ServiceFaults, AFaultAnswers500WithNothingOfItsCause) {
  BrokenStore broken;
  std::string log;
  Service service(broken, {}, [&](const std::string& line) { log += line; });
  const Answer a = service.handle(
      {"POST", "/v1/login/device", R"({"title":"pairfall","device_id":"d","create_account":true})", "", "10.0.0.1"});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(json::parse(a.body), json::parse(R"({"error":{"code":"internal","message":"internal error"}})"));
  EXPECT_NE(log.find("10.1.2.3"), std::string::npos) << "the cause goes to the log";
  const Answer authed = service.handle({"POST", "/v1/statistics/get", "{}", "Bearer " + new_ticket(), "10.0.0.1"});
  EXPECT_EQ(authed.status, 500);
  EXPECT_EQ(authed.body, a.body);
  const Answer health = service.handle({"GET", "/health", "", "", "10.0.0.1"});
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(json::parse(health.body), (json{{"ok", false}}));
  service.sweep();  // a failed sweep is logged, not thrown
}

}  // namespace
}  // namespace pfs
