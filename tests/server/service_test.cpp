// The protocol's rules on the service itself, with a clock the tests move: sessions and their expiry, the
// account calls and their conflicts, the leaderboard's order, the limits, and what a fault lets out. It runs
// on a new SQLite file, or on the PostgreSQL database of PAIRFALL_TEST_DATABASE.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <sqlite3.h>
#include <thread>

#include "server/secrets.h"
#include "server/service.h"
#include "server/tools/launch.h"
#include "support.h"

namespace pfs {
namespace {

using nlohmann::json;
using testing_support::unique;

// The service's clock counts microseconds, while ticket lifetimes and Retry-After are in seconds.
constexpr std::int64_t kSecond = 1000000;

// An answer as the tests read it: the body already parsed, and retry_after empty when the header
// was not sent.
struct Reply {
  int status;
  json body;
  std::string retry_after;
};

// Each test gets its own folder, store and service. On PostgreSQL the database can hold other
// tests' rows, which is why devices, names and boards are built from unique(). The members' order
// matters: the service refers to the store and the store's file lies in the folder, and
// destruction runs in reverse, service first.
class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The secrets come first because tickets and password hashes depend on them. A failed
    // assertion here keeps the test's body from running.
    ASSERT_TRUE(init_secrets());
    store_ = open_store(testing_support::database(dir_.path()), 4);
    make_service({});
  }
  // The tests' own boards are statistics named B...
  void make_service(ServiceOptions o) {
    // Added to the prefixes of the options given, so a test that sets other options can still
    // write its own boards.
    o.statistics_prefixes.emplace_back("B");
    // Replaces the service but keeps the store: accounts and sessions live on, while what the old
    // service held in memory, such as spent limits and passwords already seen, is gone. Tests use
    // this as a restart. The clock callback reads now_ at each call, so moving now_ takes effect
    // at once.
    service_ = std::make_unique<Service>(
        *store_, std::move(o), [this](const std::string& line) { log_ += line + "\n"; }, [this] { return now_; });
  }
  Reply call(const std::string& path, const json& body, const std::string& ticket = "",
             const std::string& address = "10.0.0.1") {
    // An empty ticket sends no Authorization at all, rather than a bare "Bearer ". Calls share one
    // address unless a test names another, so they draw on the same address limit.
    const Answer a = service_->handle({"POST", path, body.dump(), ticket.empty() ? "" : "Bearer " + ticket, address});
    std::string retry;
    for (const auto& [k, v] : a.headers)
      if (k == "Retry-After") retry = v;
    // Parsing throws on a body that is not JSON, so each call made through here also checks that
    // the answer is JSON, errors included.
    return {a.status, json::parse(a.body), retry};
  }
  // A new device's session.
  std::string login(const std::string& device) {
    const Reply r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}});
    // An EXPECT, because an ASSERT cannot return from a function with a result. After a failed
    // login the ticket is empty, and the calls that use it then fail with 401.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body.value("ticket", "");
  }
  // Finds the account's id by way of its e-mail, so it first attaches new credentials to the
  // account. It works once for an account: a second call would bring other credentials and be
  // refused with 409.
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
  // A fixed start, in microseconds. Time passes only when a test adds to it, so no limit refills
  // and no ticket expires by itself, however slow the machine.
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
  // The default lifetime in seconds: 24 hours.
  EXPECT_EQ(r.body["expires_in"], 86400);
  const std::string id = r.body["account_id"];
  const std::string first = r.body["ticket"];
  EXPECT_TRUE(ticket_shaped(first));

  // Once the device is known, create_account makes no difference: both values find the same
  // account and report it as not created.
  for (const bool create : {true, false}) {
    r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", create}});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body["created"].get<bool>());
    EXPECT_EQ(r.body["account_id"], id);
    EXPECT_NE(r.body["ticket"], first) << "each login is a new session";
  }
  EXPECT_EQ(call("/v1/statistics/get", json::object(), first).status, 200) << "older sessions stay valid";
  // The title is checked as well: a known device asking to create an account under another title
  // still gets 404.
  EXPECT_EQ(call("/v1/login/device", {{"title", "other"}, {"device_id", device}, {"create_account", true}}).status,
            404);
}

TEST_F(ServiceTest, TicketsExpireAndOnlyRealOnesOpenASession) {
  // Only the lifetime is set; the other options keep their defaults.
  make_service({.ticket_seconds = 60});
  const std::string ticket = login("device-" + unique());
  // A ticket of 60 seconds is good at 59 and refused at exactly 60, so the moment of expiry is no
  // longer part of its life.
  now_ += 59 * kSecond;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), ticket).status, 200);
  now_ += 1 * kSecond;
  Reply r = call("/v1/statistics/get", json::object(), ticket);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["error"]["code"], "unauthorized");

  // Has the shape of a real ticket but was never stored, so only the lookup of the session can
  // refuse it.
  const std::string forged = new_ticket();
  const std::string refused[] = {"",       "Bearer " + forged, "Bearer " + ticket.substr(1), "Basic " + ticket,
                                 "Bearer", "Bearer 1",         "Bearer " + ticket + "'; --"};
  for (const std::string& authorization : refused) {
    // Goes to the service directly, since call() would put its own "Bearer " before the header
    // under test.
    const Answer a = service_->handle({"POST", "/v1/statistics/get", "{}", authorization, "10.0.0.1"});
    EXPECT_EQ(a.status, 401) << authorization;
  }
  const std::string fresh = login("device-" + unique());
  const Answer lower = service_->handle({"POST", "/v1/statistics/get", "{}", "bearer " + fresh, "10.0.0.1"});
  EXPECT_EQ(lower.status, 200) << "the scheme's name is not case-sensitive";

  // The sweep drops what expired and keeps what has not.
  now_ += 3600 * kSecond;
  // Made after the clock moved, so at the sweep this session still has its whole 60 seconds while
  // the first one is an hour past its end.
  const std::string later = login("device-" + unique());
  service_->sweep();
  EXPECT_EQ(call("/v1/statistics/get", json::object(), later).status, 200);
  // Asks as of time 0, when this session would still count as unexpired. Only its removal from the
  // store can make the lookup come back empty.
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
  // Found under the lower-case domain although it was registered as "@Example.org": the address is
  // normalized before it is stored.
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->password_hash.starts_with("$argon2id$")) << stored->password_hash;
  EXPECT_EQ(stored->password_hash.find("hunter22"), std::string::npos);
  EXPECT_TRUE(password_matches("hunter22", stored->password_hash));
  EXPECT_FALSE(password_matches("hunter23", stored->password_hash));

  // E-mails and user names are compared without regard to case.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // Each body collides in one field and is new in the other, so each 409 can be traced to the
  // e-mail alone or the user name alone.
  const json taken[] = {
      {{"email", upper + "@EXAMPLE.ORG"}, {"password", "hunter22"}, {"username", unique()}},
      {{"email", unique() + "@x.io"}, {"password", "hunter22"}, {"username", upper}},
  };
  for (const json& body : taken) {
    json reg = body;
    reg["title"] = "pairfall";
    EXPECT_EQ(call("/v1/register", reg).status, 409) << reg;
    // A fresh account for each body, so the conflict comes from the other account's credentials
    // and not from any this one already holds.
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
  // A client that lost the first answer can send the call again. It succeeds only when all three
  // fields agree; the two changed bodies below differ in one field each.
  EXPECT_EQ(call("/v1/account/username", creds, device).status, 200);
  json other_password = creds;
  other_password["password"] = "pa55worD";
  EXPECT_EQ(call("/v1/account/username", other_password, device).status, 409);
  json other_email = creds;
  other_email["email"] = unique() + "@x.io";
  EXPECT_EQ(call("/v1/account/username", other_email, device).status, 409);
  // Ownership cuts both ways: the registered account is refused credentials that the device
  // account holds.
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
  // The three are the account's id, user name and display name. Counting them catches a field
  // added to the answer by mistake.
  EXPECT_EQ(r.body.size(), 3u) << "no e-mail, password or hash in the answer";
  // Another account's e-mail answers as an unknown one does: a session cannot probe which are registered.
  r = call("/v1/account/info", {{"email", email_a}}, b);
  EXPECT_EQ(r.status, 404);
  // Compares whole bodies, so the message has to be the same as well as the status and code.
  EXPECT_EQ(call("/v1/account/info", {{"email", unique() + "@x.io"}}, b).body, r.body);
}

TEST_F(ServiceTest, LeaderboardOrdersByValueThenByWhenItWasReached) {
  const std::string board = "B" + unique();
  struct Player {
    std::string ticket, id;
  };
  // Players P0 to P4, at the index their name ends in. order() relies on that to get from a
  // display name back to the account.
  std::vector<Player> p;
  for (int i = 0; i < 5; ++i) {
    const std::string t = login("device-" + unique());
    p.push_back({t, account_of(t)});
    ASSERT_EQ(call("/v1/account/display-name", {{"display_name", "P" + std::to_string(i)}}, t).status, 200);
  }
  // Moves the clock a second before each write, so no two values are reached at the same time and
  // every tie has one right order.
  const auto set = [&](int who, int value) {
    now_ += kSecond;
    ASSERT_EQ(
        call("/v1/statistics/update", {{"statistics", {{{"name", board}, {"value", value}}}}}, p[who].ticket).status,
        200);
  };
  // Reads a page of the board as "name=value" strings and checks on the way that positions count
  // up from start, which begins at 0, and that each entry carries the right account.
  const auto order = [&](int start, int max) {
    const Reply r = call("/v1/leaderboard", {{"statistic", board}, {"start", start}, {"max", max}}, p[0].ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> names;
    int position = start;
    for (const json& e : r.body["entries"]) {
      EXPECT_EQ(e["position"], position++);
      names.push_back(e["display_name"].get<std::string>() + "=" + std::to_string(e["value"].get<int>()));
      // The second character of the name is the player's number: for "P3", '3' - '0' is 3.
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
  // P1 reached 7 in the second write and P4 in the fifth, so P1 leads. P0 reached 5 before P2 in
  // the same way.
  EXPECT_EQ(order(0, 100), (V{"P1=7", "P4=7", "P0=5", "P2=5", "P3=-2"}));
  set(0, 5);  // written again unchanged: keeps its place
  // The write came with a later time but the same value. Had it renewed the time, P0 would now
  // stand behind P2.
  EXPECT_EQ(order(0, 100), (V{"P1=7", "P4=7", "P0=5", "P2=5", "P3=-2"}));
  set(1, 6);  // down and back up: reached 7 again later than P4
  set(1, 7);
  // Passing through 6 gave up P1's claim: its 7 now dates from the latest write, after P4's.
  EXPECT_EQ(order(0, 100), (V{"P4=7", "P1=7", "P0=5", "P2=5", "P3=-2"}));
  EXPECT_EQ(order(1, 2), (V{"P1=7", "P0=5"}));
  // A page that reaches past the end returns what is left, here one entry of the six asked for.
  EXPECT_EQ(order(4, 6), (V{"P3=-2"}));
  // Starting right after the last entry is an empty page, not an error, so a client can page on
  // until nothing comes.
  EXPECT_EQ(order(5, 6), V{});
  EXPECT_EQ(order(0, 1), V{"P4=7"});
  // A board nobody has written to answers with an empty list too.
  EXPECT_EQ(call("/v1/leaderboard", {{"statistic", "N" + unique()}, {"start", 0}, {"max", 5}}, p[0].ticket).body,
            (json{{"entries", json::array()}}));
}

TEST_F(ServiceTest, SaveStatsWritesTheThreeStatisticsTheLeaderboardReads) {
  const std::string t = login("device-" + unique());
  now_ += 2 * 60 * kSecond;  // played long enough for level 12
  Reply r = call("/v1/cloud/SaveStats",
                 {{"generate_event", true}, {"args", {{"UserCountry", 44}, {"UserAavatar", 3}, {"UserLevel", 12}}}}, t);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"result", json::object()}}));
  r = call("/v1/statistics/get", json::object(), t);
  // Statistics come back sorted by name, whatever the order they were sent in. The checks by index
  // below rely on it: 1 is UserCountry and 2 is UserLevel.
  EXPECT_EQ(r.body, (json{{"statistics",
                           {{{"name", "UserAavatar"}, {"value", 3}},
                            {{"name", "UserCountry"}, {"value", 44}},
                            {{"name", "UserLevel"}, {"value", 12}}}}}));
  ASSERT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 13}}}}, t).status, 200) << "a subset is fine";
  r = call("/v1/statistics/get", json::object(), t);
  EXPECT_EQ(r.body["statistics"][2]["value"], 13);
  // Names left out of a call keep their values: only UserLevel was sent the second time.
  EXPECT_EQ(r.body["statistics"][1]["value"], 44);
  // The board of UserLevel holds the value (the board may be shared with other tests: look page by page).
  const std::string id = account_of(t);
  std::optional<int> on_board;
  // Looks through pages of 100, up to 10,000 entries, and stops once the account is found. A page
  // with fewer than 100 entries is the last one.
  for (int start = 0; start < 10000 && !on_board; start += 100) {
    // A copy, not a reference: the reply it comes from is a temporary that ends with this
    // statement.
    const json entries =
        call("/v1/leaderboard", {{"statistic", "UserLevel"}, {"start", start}, {"max", 100}}, t).body["entries"];
    for (const json& e : entries)
      if (e["account_id"] == id) on_board = e["value"].get<int>();
    if (entries.size() < 100) break;
  }
  EXPECT_EQ(on_board, 13);

  // Refused in turn for a name that is not one of the three, a value sent as a string, args that
  // is not an object, and generate_event that is not a boolean. The first also holds a valid
  // UserLevel of 1, which must not be written on its own.
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 1}, {"Gold", 5}}}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", "1"}}}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", json::array()}}, t).status, 400);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 1}}}, {"generate_event", 1}}, t).status, 400);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).body["statistics"][2]["value"], 13)
      << "a refused call writes nothing";
  // An unknown function is 404, where bad arguments to a known one are 400.
  r = call("/v1/cloud/GrantGold", {{"args", json::object()}}, t);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["error"]["code"], "not_found");
}

TEST_F(ServiceTest, StatisticsUpdateChecksEveryEntryAndTheAccountsLimit) {
  // A limit of three distinct names for an account, low enough to reach with a few entries.
  make_service({.max_statistics = 3});
  const std::string t = login("device-" + unique());
  const auto update = [&](json list) { return call("/v1/statistics/update", {{"statistics", std::move(list)}}, t); };
  // The largest and smallest values of a signed 32-bit integer are both accepted; the bad list
  // tries one beyond each. BA and BB now take two of the account's three places.
  EXPECT_EQ(update({{{"name", "BA"}, {"value", 2147483647}}, {{"name", "BB"}, {"value", -2147483648LL}}}).status, 200);
  // Each list has to be refused whole. The last shows why every entry is checked before any is
  // written: UserCountry is allowed, but the Gold after it spoils the call.
  const json bad[] = {
      json::array(),
      {{{"name", "BA"}, {"value", 2147483648LL}}},
      {{{"name", "BA"}, {"value", -2147483649LL}}},
      {{{"name", "BA"}, {"value", 1.5}}},
      {{{"name", "BA"}, {"value", true}}},
      {{{"name", "BA"}}},
      {{{"name", "BA"}, {"value", 1}, {"account_id", "1"}}},
      {{{"name", "BA-B"}, {"value", 1}}},
      {{{"name", "BA"}, {"value", 1}}, {{"name", "BA"}, {"value", 2}}},
      {"A"},
      {{{"name", "BC"}, {"value", 1}}, {{"name", "BD"}, {"value", 1}}},  // five statistics, past the limit of 3
      // UserLevel only through SaveStats, and no name outside the game's and the operator's
      {{{"name", "UserLevel"}, {"value", 7}}},
      {{{"name", "Gold"}, {"value", 7}}},
      {{{"name", "UserCountry"}, {"value", 7}}, {{"name", "Gold"}, {"value", 7}}},
  };
  for (const json& list : bad) {
    const Reply r = update(list);
    EXPECT_EQ(r.status, 400) << list;
    EXPECT_EQ(r.body["error"]["code"], "bad_request");
  }
  json many = json::array();
  for (int i = 0; i < 26; ++i) many.push_back({{"name", "BS" + std::to_string(i)}, {"value", i}});
  EXPECT_EQ(update(many).status, 400);
  // BA and BB still hold their first values and no other name has appeared, although several
  // refused lists held valid entries.
  EXPECT_EQ(
      call("/v1/statistics/get", json::object(), t).body,
      (json{{"statistics", {{{"name", "BA"}, {"value", 2147483647}}, {{"name", "BB"}, {"value", -2147483648LL}}}}}))
      << "nothing of a refused update was written";
  // BA is already there, so writing it again takes no new place. With BC added the account holds
  // BA, BB and BC, exactly three.
  EXPECT_EQ(update({{{"name", "BC"}, {"value", 0}}, {{"name", "BA"}, {"value", 1}}}).status, 200) << "three fit";
  make_service({});
  const std::string fresh = login("device-" + unique());
  EXPECT_EQ(call("/v1/statistics/update", {{"statistics", {{{"name", "UserCountry"}, {"value", 44}}}}}, fresh).status,
            200)
      << "the game's own names need no prefix";
}

TEST_F(ServiceTest, RateLimitsPerDeviceAndPerAddressAnswer429WithRetryAfter) {
  // The burst here is a quarter of the rate: 60 / 4 = 15 for a device and 240 / 4 = 60 for an
  // address. The 33 calls made before the clock first moves come from one address and stay under
  // its 60, so their refusals come from the device's or account's own bucket.
  make_service({.device_per_minute = 60, .address_per_minute = 240});  // bursts of 15 and 60
  const std::string device = "device-" + unique();
  const json login_body = {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}};
  for (int i = 0; i < 15; ++i) ASSERT_EQ(call("/v1/login/device", login_body).status, 200) << i;
  Reply r = call("/v1/login/device", login_body);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body["error"]["code"], "rate_limited");
  // At 60 a minute the next token is one second away.
  EXPECT_EQ(r.retry_after, "1");
  // A logged-in device's calls count by its account, apart from its logins.
  const std::string t = login("device-" + unique());
  for (int i = 0; i < 15; ++i) ASSERT_EQ(call("/v1/statistics/get", json::object(), t).status, 200) << i;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).status, 429);
  // One second gives one token to each bucket: one call for the account and one login for the
  // device, which were both spent.
  now_ += kSecond;
  EXPECT_EQ(call("/v1/statistics/get", json::object(), t).status, 200) << "one call a second comes back";
  EXPECT_EQ(call("/v1/login/device", login_body).status, 200);

  // The address: many devices from one address, until its own bucket is spent.
  now_ += 3600 * kSecond;
  int answered = 0;
  // Each login has a new device id, so only the address's bucket runs down. The cap of 100 ends
  // the loop, and fails the count below, if the limit never takes hold.
  while (answered < 100 &&
         call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}}, "",
              "192.0.2.7")
                 .status == 200)
    ++answered;
  EXPECT_EQ(answered, 60);
  r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}}, "", "192.0.2.7");
  EXPECT_EQ(r.status, 429);
  // At 240 a minute a token comes back in a quarter of a second, but the header carries whole
  // seconds. It must not say 0, which would invite a retry at once.
  EXPECT_GE(std::stoi(r.retry_after), 1);
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}},
                 "", "192.0.2.8")
                .status,
            200);
}

// Counts the turns of the hashing queue (every hash and every verify) while it lives.
class HashCount {
 public:
  // The hook is one for the whole process, so two counters alive at the same time would not both
  // count: the later one takes the place of the earlier.
  HashCount() {
    set_hashing_hook([this] { ++n_; });
  }
  // Removes the hook while n_ still exists, since the hook writes to it through this.
  ~HashCount() { set_hashing_hook({}); }
  // The hook holds this object's address. A copy would not be the one counted into, and its
  // destructor would take the hook away from the original.
  HashCount(const HashCount&) = delete;
  HashCount& operator=(const HashCount&) = delete;
  int operator()() const { return n_; }

 private:
  // Atomic because the hook can run on another thread than the one that reads the count.
  std::atomic<int> n_{0};
};

TEST_F(ServiceTest, AHomeVisitSendingTheSameCredentialsVerifiesNoPassword) {
  const std::string device = "device-" + unique();
  const std::string name = unique();
  const json creds = {{"email", name + "@x.io"}, {"password", "pa55word"}, {"username", name}};
  ASSERT_EQ(call("/v1/account/username", creds, login(device)).status, 200);
  json wrong = creds;
  wrong["password"] = "pa55worD";
  // This counter belongs to the process and is not reset, so the test compares it with its value
  // here instead of with zero.
  const std::uint64_t verifies = password_verifies();
  for (int visit = 0; visit < 3; ++visit) {
    const std::string ticket = login(device);  // as the game does at each visit of its home screen
    EXPECT_EQ(call("/v1/account/username", creds, ticket).status, 200) << visit;
    // The wrong password is refused without a verification as well: it is judged against the one
    // remembered, and costs no more than the right one.
    EXPECT_EQ(call("/v1/account/username", wrong, ticket).status, 409) << visit;
  }
  EXPECT_EQ(password_verifies(), verifies) << "the password given at the attach answers every visit after";

  // A process that has not seen the password (a restart, another server) verifies it once, then no more.
  make_service({});
  // The new service remembers nothing. The wrong password is verified and fails, then the right
  // one is verified and succeeds: two verifications. From then on both are answered from memory,
  // so the count stays at two through the loop.
  EXPECT_EQ(call("/v1/account/username", wrong, login(device)).status, 409);
  EXPECT_EQ(call("/v1/account/username", creds, login(device)).status, 200);
  EXPECT_EQ(password_verifies(), verifies + 2) << "a wrong password before the right one is verified too";
  for (int visit = 0; visit < 3; ++visit) {
    EXPECT_EQ(call("/v1/account/username", creds, login(device)).status, 200);
    EXPECT_EQ(call("/v1/account/username", wrong, login(device)).status, 409);
  }
  EXPECT_EQ(password_verifies(), verifies + 2);
}

TEST_F(ServiceTest, ATakenEmailOrUserNameIsRefusedBeforeAnyHash) {
  const std::string name = unique();
  ASSERT_EQ(call("/v1/register",
                 {{"title", "pairfall"}, {"email", name + "@x.io"}, {"password", "secret1"}, {"username", name}})
                .status,
            200);
  // Holds no credentials of its own, so a refusal can only come from what the registered account
  // holds.
  const std::string second_device = login("device-" + unique());
  // Begins after the registration above, which has to hash its password and would otherwise be
  // counted.
  HashCount hashes;
  // The first takes the e-mail, in another case, and the second the user name. The other field is
  // new in each.
  const json taken[] = {
      {{"email", name + "@X.io"}, {"password", "other12"}, {"username", unique()}},
      {{"email", unique() + "@x.io"}, {"password", "other12"}, {"username", name}},
  };
  for (const json& body : taken) {
    EXPECT_EQ(call("/v1/account/username", body, second_device).status, 409) << body;
    json reg = body;
    reg["title"] = "pairfall";
    EXPECT_EQ(call("/v1/register", reg).status, 409) << reg;
  }
  // Hashing is slow by design and its turns are limited. Looking for a conflict first means that a
  // call bound to fail uses none of them.
  EXPECT_EQ(hashes(), 0);
}

TEST_F(ServiceTest, AFullHashingQueueAnswers503WithRetryAfter) {
  // The hook and the limits belong to the process, so they are put back even when an assertion
  // leaves the test early. It is declared first and so destroyed last, after the futures below
  // have waited for their threads, which may still be inside the hook.
  struct Restore {
    ~Restore() {
      set_hashing_hook({});
      set_hashing_limits(4, 32);
    }
  } restore;
  set_hashing_limits(1, 0);  // one at a time, none waiting
  // One promise reports that the first call is inside its hashing turn, and the other lets it go
  // on. Together they fix the order of the calls without a sleep.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  set_hashing_hook([&] {
    // Only the first call to arrive is held. Later ones pass straight through, which also keeps
    // entered from being set twice, as that would throw.
    if (held.exchange(true)) return;
    entered.set_value();
    released.wait();
  });
  const auto reg = [&](const std::string& address) {
    const std::string name = unique();
    return call("/v1/register",
                {{"title", "pairfall"}, {"email", name + "@x.io"}, {"password", "secret1"}, {"username", name}}, "",
                address);
  };
  // std::launch::async forces a thread of its own. A deferred call would not start until get(),
  // and the wait on entered would never end.
  auto first = std::async(std::launch::async, [&] { return reg("10.0.0.2"); });
  // Without this wait the second call could get to the turn first, and the test would hold the
  // wrong one.
  entered.get_future().wait();
  // Asked while the one turn is held: answered at once, not queued behind it.
  auto second = std::async(std::launch::async, [&] { return reg("10.0.0.3"); });
  // If the second call were queued it could not finish before release. The bounded wait turns that
  // into a failed test instead of one that hangs.
  const bool answered = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Must come before the assertion: that returns from the test, and the futures' destructors then
  // wait for threads that are still held.
  if (!answered) release.set_value();
  ASSERT_TRUE(answered) << "the call waited for a turn";
  const Reply busy = second.get();
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body["error"]["code"], "unavailable");
  EXPECT_EQ(busy.retry_after, "1");
  // Device logins and reads never enter the queue, so a full one does not stop them.
  const std::string device = login("device-" + unique());
  EXPECT_EQ(call("/v1/statistics/get", json::object(), device).status, 200) << "calls that hash nothing go on";
  release.set_value();
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(reg("10.0.0.3").status, 200) << "a turn is free again";
}

TEST_F(ServiceTest, RegistrationsSpendABudgetOfTheirOwn) {
  // Registrations have a bucket of 3 for each address that refills at 6 a minute, one every ten
  // seconds. Other calls from an address have a separate bucket.
  make_service({.address_per_minute = 8, .register_per_minute = 6, .register_burst = 3});
  const auto reg = [&](const std::string& address) {
    const std::string name = unique();
    return call("/v1/register",
                {{"title", "pairfall"}, {"email", name + "@x.io"}, {"password", "secret1"}, {"username", name}}, "",
                address);
  };
  // Three registrations are already more than the address's ordinary burst of two, so they could
  // not all pass if they drew on that.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(reg("192.0.2.1").status, 200) << i;
  Reply r = reg("192.0.2.1");
  EXPECT_EQ(r.status, 429);
  // 60 seconds / 6 a minute = 10 seconds until the next registration.
  EXPECT_EQ(r.retry_after, "10");
  EXPECT_EQ(reg("192.0.2.2").status, 200) << "another address has its own budget";
  // The address's ordinary calls (a burst of 2 here) were not spent by its registrations.
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}},
                 "", "192.0.2.1")
                .status,
            200);
  // Credentials attached to a device account come out of the same budget.
  const std::string name = unique();
  const std::string t = login("device-" + unique());
  r = call("/v1/account/username", {{"email", name + "@x.io"}, {"password", "secret1"}, {"username", name}}, t,
           "192.0.2.1");
  EXPECT_EQ(r.status, 429);
  // Ten seconds bring back exactly one registration: the next passes and the one after is refused.
  now_ += 10 * kSecond;
  EXPECT_EQ(reg("192.0.2.1").status, 200) << "one every ten seconds";
  EXPECT_EQ(reg("192.0.2.1").status, 429);
}

// A store whose every operation fails: with a fault, or as a database out of reach.
class BrokenStore final : public Store {
 public:
  // By default each operation fails with a fault, which the service answers with 500. With true it
  // fails as an unreachable database, which is answered with 503.
  explicit BrokenStore(bool out_of_reach = false) : out_of_reach_(out_of_reach) {}
  // Marked as never returning, so the overrides that promise a value can consist of this call
  // alone. Both messages name a host, which lets the tests check that it reaches the log and no
  // answer.
  [[noreturn]] void fail() const {
    if (out_of_reach_) throw StoreUnavailable("postgresql: connection to 10.1.2.3 refused");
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
  std::vector<BoardEntry> leaderboard(const std::string&, std::int64_t, int, std::int64_t) override { fail(); }
  std::int32_t raise_statistic(std::int64_t, const std::string&, std::int32_t, std::int64_t, double, int) override {
    fail();
  }
  Around around(const std::string&, std::int64_t, int) override { fail(); }
  void remove_session(const std::string&) override { fail(); }
  void remove_sessions(std::int64_t, const std::string&) override { fail(); }
  void set_password(std::int64_t, const std::string&) override { fail(); }
  LinkResult link_device(std::int64_t, const std::string&) override { fail(); }
  bool remove_account(std::int64_t) override { fail(); }
  bool set_banned(std::int64_t, bool) override { fail(); }
  bool reset_statistic(std::int64_t, const std::string&) override { fail(); }
  std::vector<AccountSummary> list_accounts(int, const std::string&) override { fail(); }
  std::optional<SaveRecord> save(std::int64_t) override { fail(); }
  SaveRecord put_save(std::int64_t, const SaveRecord&, std::int64_t) override { fail(); }
  std::int64_t put_daily(std::int64_t, const std::string&, std::int64_t, std::int32_t, std::int64_t) override {
    fail();
  }
  std::vector<DailyEntry> daily_board(const std::string&, std::int64_t, int) override { fail(); }
  // The one query that answers instead of throwing: a health check reports the trouble as a value.
  bool healthy() override { return false; }
  void sweep_sessions(std::int64_t) override { fail(); }

 private:
  bool out_of_reach_;
};

TEST(ServiceFaults, AFaultAnswers500WithNothingOfItsCause) {
  BrokenStore broken;
  std::string log;
  Service service(broken, {}, [&](const std::string& line) { log += line; });
  const Answer a = service.handle(
      {"POST", "/v1/login/device", R"({"title":"pairfall","device_id":"d","create_account":true})", "", "10.0.0.1"});
  EXPECT_EQ(a.status, 500);
  // Compares the whole body, so no detail of the cause can slip in beside the code and the
  // message.
  EXPECT_EQ(json::parse(a.body), json::parse(R"({"error":{"code":"internal","message":"internal error"}})"));
  EXPECT_NE(log.find("10.1.2.3"), std::string::npos) << "the cause goes to the log";
  // A ticket of the right shape is needed to get as far as the store. A malformed one would be
  // refused with 401 before the fault could occur.
  const Answer authed = service.handle({"POST", "/v1/statistics/get", "{}", "Bearer " + new_ticket(), "10.0.0.1"});
  EXPECT_EQ(authed.status, 500);
  EXPECT_EQ(authed.body, a.body);
  const Answer health = service.handle({"GET", "/health", "", "", "10.0.0.1"});
  // The health check reports this store as unavailable, 503, although its other calls fail with
  // 500.
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(json::parse(health.body), (json{{"ok", false}}));
  service.sweep();  // a failed sweep is logged, not thrown
}

TEST(ServiceFaults, ADatabaseOutOfReachAnswers503WithRetryAfter) {
  BrokenStore down(true);
  std::string log;
  Service service(down, {}, [&](const std::string& line) { log += line; });
  // Every field is valid, so each request passes the checks on its input and fails only at the
  // store. Between them they cover a login, a registration and the lookup of a session.
  const Call calls[] = {
      {"POST", "/v1/login/device", R"({"title":"pairfall","device_id":"d","create_account":true})", "", "10.0.0.1"},
      {"POST", "/v1/register", R"({"title":"pairfall","email":"a@b.c","password":"secret1","username":"abc"})", "",
       "10.0.0.1"},
      {"POST", "/v1/statistics/get", "{}", "Bearer " + new_ticket(), "10.0.0.1"},
  };
  for (const Call& c : calls) {
    const Answer a = service.handle(c);
    EXPECT_EQ(a.status, 503) << c.path;
    EXPECT_EQ(json::parse(a.body)["error"]["code"], "unavailable") << c.path;
    EXPECT_EQ(a.body.find("10.1.2.3"), std::string::npos);
    ASSERT_EQ(a.headers.size(), 1u);
    // Five seconds, where a full hashing queue asks for one.
    EXPECT_EQ(a.headers[0], (std::pair<std::string, std::string>{"Retry-After", "5"}));
  }
  EXPECT_NE(log.find("10.1.2.3"), std::string::npos) << "the cause goes to the log";
  EXPECT_EQ(service.handle({"GET", "/health", "", "", "10.0.0.1"}).status, 503);
}

// A device login with its session in one call of the store, on either database: a new device's account made
// with its session; an unknown device left uncreated, and a known one (whose caller judges it first), no session.
TEST(StoreDeviceLogin, WritesTheSessionOnlyWithTheAccountItMakes) {
  tools::TempDir dir;
  auto store = open_store(testing_support::database(dir.path()), 2);
  // The store takes the session hash as a plain key, so any unique text will do here. The suffixes
  // a to d keep the four attempts apart.
  const std::string device = "device-" + unique(), hash = "session-" + unique();
  EXPECT_FALSE(store->login_device_with_session(device, false, 1, hash + "a", 100));
  EXPECT_FALSE(store->session_account(hash + "a", 1)) << "no session without an account";
  // Asks a second time without creating: had the first call left an account behind, this one would
  // find it.
  EXPECT_FALSE(store->login_device(device, false, 1)) << "no account made when not asked";

  const auto made = store->login_device_with_session(device, true, 1, hash + "b", 100);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->created);
  EXPECT_EQ(store->session_account(hash + "b", 1), made->account_id);
  // The session was given 100 as its end. It is found at 1 and not at 100, so the end itself is
  // excluded.
  EXPECT_FALSE(store->session_account(hash + "b", 100)) << "the session expires when given";
  // For a known device nothing is created, whatever the flag says, and the account comes back
  // without its session being written.
  for (const bool create : {true, false}) {
    const std::string h = hash + (create ? "c" : "d");
    const auto again = store->login_device_with_session(device, create, 2, h, 100);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->created);
    EXPECT_EQ(again->account_id, made->account_id);
    EXPECT_FALSE(store->session_account(h, 2)) << "a known device's session is its caller's to write";
  }
}

// Writes from many threads at once, committed in groups: each acknowledged write is there for another
// connection the moment it is acknowledged (so it was committed before), a refused one leaves nothing even
// when its neighbours in the batch stand, and all of it is in the file when it is opened again.
TEST(SqliteGroupCommit, AcknowledgesOnlyCommittedWritesAndKeepsEachCallsOwn) {
  // The test opens the database file with SQLite directly, which has no counterpart on PostgreSQL.
  if (testing_support::on_postgres()) GTEST_SKIP() << "SQLite only";
  tools::TempDir dir;
  const std::string file = dir.path() + "/group.db";
  auto store = open_store("sqlite:" + file, 4);
  // 16 threads with 40 rounds each make 640 accepted updates, 640 refused ones and 640 sessions,
  // enough for writes of different threads to meet in one batch.
  constexpr int kThreads = 16, kWrites = 40;
  // Filled before the threads start and only read afterwards, so it needs no lock. Each thread
  // writes to an account of its own, which makes the value it expects certain.
  std::vector<std::int64_t> accounts(kThreads);
  for (int t = 0; t < kThreads; ++t)
    accounts[static_cast<std::size_t>(t)] = store->login_device("g" + std::to_string(t), true, 1)->account_id;
  // The threads only count what went wrong; the checks are made once all of them have been joined.
  std::atomic<int> unseen{0}, refused_seen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has a read-only connection apart from the store's. It can see only what has
      // been committed, so it shows whether an acknowledgement came too early.
      sqlite3* reader = nullptr;
      sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
      // Waits up to ten seconds for a lock instead of failing at once, since a failed read would
      // look like a missing row.
      sqlite3_busy_timeout(reader, 10000);
      const std::int64_t id = accounts[static_cast<std::size_t>(t)];
      const auto read = [&](const char* name) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(reader, "SELECT value FROM statistics WHERE account_id = ?1 AND name = ?2", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_text(s, 2, name, -1, SQLITE_STATIC);
        // -1 stands for no row. The values written start at 1, so the two cannot be confused.
        const int value = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        // Finalizing ends the read. A statement left open would keep its view of the database, and
        // the next read could miss newer commits.
        sqlite3_finalize(s);
        return value;
      };
      for (int i = 1; i <= kWrites; ++i) {
        // Level is the account's only statistic, so it always fits within the limit of 3. A
        // refusal here would make the rest of the thread's checks meaningless, so the test stops.
        if (!store->set_statistics(id, {{"Level", i}}, i, 3)) std::abort();
        // Read straight after the call returns. A write still waiting for its group's commit would
        // show the value before, i - 1, or no row in the first round.
        if (read("Level") != i) ++unseen;
        // Three more would pass the limit of 3: refused, and nothing of it written.
        if (store->set_statistics(id, {{"A", i}, {"B", i}, {"C", i}}, i, 3)) std::abort();
        // A is the first of the three refused names, so it would show a batch that kept part of a
        // refused call.
        if (read("A") != -1) ++refused_seen;
        store->add_session("t" + std::to_string(t) + "-" + std::to_string(i), id, 100);
      }
      sqlite3_close(reader);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(unseen, 0) << "an acknowledged write was not yet committed";
  EXPECT_EQ(refused_seen, 0) << "a refused write left something";
  // Closes the store before it is opened again, so what follows is read from the file and not from
  // anything the first one held in memory.
  store.reset();
  store = open_store("sqlite:" + file, 1);
  for (int t = 0; t < kThreads; ++t) {
    const auto id = accounts[static_cast<std::size_t>(t)];
    // Exactly one statistic, with the last round's value of 40: nothing of A, B or C remains.
    EXPECT_EQ(store->statistics(id), (std::vector<Stat>{{"Level", kWrites}}));
    for (int i = 1; i <= kWrites; ++i)
      ASSERT_EQ(store->session_account("t" + std::to_string(t) + "-" + std::to_string(i), 1), id) << t << " " << i;
  }
}

// PostgreSQL only: the pool's connections ended under it, as a restart of the database would.
class PostgresPool : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also skips the test's body, so the tests below can take PostgreSQL for
    // granted.
    if (!testing_support::on_postgres()) GTEST_SKIP() << "PostgreSQL only";
    ASSERT_TRUE(init_secrets());
    // No folder is needed: on PostgreSQL the address does not lead to a file.
    url_ = testing_support::database("");
  }
  // Ends every other connection to the test database from one of its own.
  int terminate_others() {
    // A connection outside the pool, which the query leaves out by its own process id. Otherwise
    // it would end itself before reading the answer.
    pqxx::connection admin(url_);
    pqxx::nontransaction w(admin);
    // The query gives one row for each connection it addressed, so the number of rows is the
    // number of connections that were open. Callers check it to be sure there was something to
    // break.
    return w
        .exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE datname = current_database() AND pid <> pg_backend_pid()")
        .size();
  }
  std::string url_;
};

TEST_F(PostgresPool, AnIdempotentCallIsTriedAgainOnANewConnectionAfterABreak) {
  // Up to four connections, so a break can leave several dead ones in the pool and not just the
  // one used next.
  auto store = open_store(url_, 4);
  const auto id = store->login_device("device-" + unique(), true, 1)->account_id;
  ASSERT_TRUE(store->set_statistics(id, {{"Level", 3}}, 1, 100));
  // Every pooled connection busy once, so the pool holds several.
  std::vector<std::thread> warm;
  for (int i = 0; i < 4; ++i) warm.emplace_back([&] { store->statistics(id); });
  for (auto& t : warm) t.join();
  ASSERT_GE(terminate_others(), 1);
  // The reader sees no error: the call meets a dead connection, gets a new one and runs again.
  // Reading twice changes nothing.
  EXPECT_EQ(store->statistics(id), (std::vector<Stat>{{"Level", 3}})) << "a read runs again";
  ASSERT_GE(terminate_others(), 1);
  // Setting Level to 4 a second time leaves the same state as doing it once, so this write can be
  // repeated even when it is unknown whether the first attempt was committed.
  EXPECT_TRUE(store->set_statistics(id, {{"Level", 4}}, 2, 100)) << "so does a write of the same values";
  EXPECT_EQ(store->statistics(id), (std::vector<Stat>{{"Level", 4}})) << "the idle connections of before were dropped";

  // A call that could be written twice is not tried again: the store is unavailable for it, and the
  // service answers 503.
  ASSERT_GE(terminate_others(), 1);
  Service service(*store, {}, {});
  const Answer a = service.handle(
      {"POST", "/v1/login/device",
       json{{"title", "pairfall"}, {"device_id", "d" + unique()}, {"create_account", true}}.dump(), "", "10.0.0.1"});
  // The login's read and insert run again on a new connection, and its session's insert then finds that one.
  EXPECT_EQ(a.status, 200) << a.body;
  ASSERT_GE(terminate_others(), 1);
  // Adding a session is an insert, which is not the same done twice. After a break nobody can tell
  // whether it took effect, so the error is passed on instead of a second attempt.
  EXPECT_THROW(store->add_session(ticket_hash(new_ticket()), id, 100), StoreUnavailable);
  EXPECT_NO_THROW(store->add_session(ticket_hash(new_ticket()), id, 100)) << "the next call opens a new connection";
}

TEST_F(PostgresPool, ACallWaitsABoundedTimeForAConnection) {
  // A pool of one connection, and 300 milliseconds as the longest wait for it.
  auto store = open_postgres_store(url_, 1, 300);
  const auto id = store->login_device("device-" + unique(), true, 1)->account_id;
  pqxx::connection admin(url_);
  pqxx::work lock(admin);
  // Held until the transaction ends. Even a plain SELECT on the table has to wait for this lock,
  // which keeps the store's query, and its connection, busy as long as the test likes.
  lock.exec("LOCK TABLE statistics IN ACCESS EXCLUSIVE MODE");
  auto blocked = std::async(std::launch::async, [&] { return store->statistics(id); });  // holds the one connection
  // Gives the other thread time to take the connection. Without the pause the call below might get
  // it first and succeed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_THROW(store->account(id), StoreUnavailable);
  // At least 250 of the 300 milliseconds, which leaves some slack for timing. An immediate refusal
  // would fail here: the call has to wait for its share of time first.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
  // Must come before blocked.get(), as the blocked read cannot finish while the lock is held.
  lock.abort();
  // The account was just made and has no statistics, so the delayed read succeeds with an empty
  // list.
  EXPECT_TRUE(blocked.get().empty());
  EXPECT_TRUE(store->account(id)) << "the connection is free again";
}

}  // namespace
}  // namespace pfs
