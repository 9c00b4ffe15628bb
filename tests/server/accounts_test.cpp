// The calls that make an account follow its player: the e-mail login and its one answer for every wrong
// guess, the session's refresh and end, the password's change, linking a device, deletion; the cloud save
// kept by progress; UserLevel held to the table and to a climb rate; the caller's rank; the day's and week's
// boards; and the operator's command. On a new SQLite file, or the PostgreSQL database of
// PAIRFALL_TEST_DATABASE.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/admin.h"
#include "server/secrets.h"
#include "server/service.h"
#include "server/tools/launch.h"
#include "support.h"

namespace pfs {
namespace {

using nlohmann::json;
using testing_support::unique;

// Times are microseconds since the Unix epoch, so now_ and each step added to it are built from
// these two.
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kMinute = 60 * kSecond;

struct Reply {
  int status;
  json body;
};

// Requests go straight into Service::handle(), with no socket between, and the service reads its
// time from now_, so a test moves hours in one line. GoogleTest makes a new fixture for each test,
// but a shared PostgreSQL database keeps its rows between them, which is why names, devices and
// boards come from unique().
class Accounts : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test's body from running, so no test goes on without
    // the secrets ready.
    ASSERT_TRUE(init_secrets());
    database_ = testing_support::database(dir_.path());
    store_ = open_store(database_, 4);
    make_service({});
  }
  void make_service(ServiceOptions o) {
    // Boards that the tests name "B" plus a unique part can then be written through
    // /v1/statistics/update, whatever options a test passes.
    o.statistics_prefixes.emplace_back("B");
    // Only the service is replaced; the store stays, and with it the accounts, tickets and saves
    // made so far. The clock is a lambda that reads now_ at each call, so changing now_ reaches a
    // service that already exists.
    service_ = std::make_unique<Service>(*store_, std::move(o), nullptr, [this] { return now_; });
  }
  Reply call(const std::string& path, const json& body, const std::string& ticket = "",
             const std::string& address = "10.0.0.1") {
    const Answer a = service_->handle({"POST", path, body.dump(), ticket.empty() ? "" : "Bearer " + ticket, address});
    // json::parse throws on text that is not JSON, so refusals must carry a JSON body as well.
    return {a.status, json::parse(a.body)};
  }
  std::string device_login(const std::string& device) {
    const Reply r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}, {"create_account", true}});
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in functions
    // that return void.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body.value("ticket", "");
  }
  struct Person {
    std::string email, password, ticket, id;
  };
  Person registered() {
    Person p{unique() + "@x.io", "pw-" + unique(), "", ""};
    const Reply r = call("/v1/register",
                         {{"title", "pairfall"}, {"email", p.email}, {"password", p.password}, {"username", unique()}});
    EXPECT_EQ(r.status, 200) << r.body;
    p.ticket = r.body.value("ticket", "");
    p.id = r.body.value("account_id", "");
    return p;
  }
  Reply email_login(const std::string& email, const std::string& password, const std::string& address = "10.0.0.1") {
    // The address is passed on because guesses are counted per address as well as per e-mail.
    // Calls that leave it out share one address.
    return call("/v1/login/email", {{"title", "pairfall"}, {"email", email}, {"password", password}}, "", address);
  }
  std::optional<int> stat(const std::string& ticket, const std::string& name) {
    // The call has to succeed: operator[] on a const json needs the key to be there. An account
    // that has no value of that name gives nullopt, which the tests keep apart from a value of 0.
    const Reply r = call("/v1/statistics/get", json::object(), ticket);
    for (const json& s : r.body["statistics"])
      if (s["name"] == name) return s["value"].get<int>();
    return std::nullopt;
  }
  int level_now(const std::string& ticket, int level) {
    const Reply r = call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", level}}}}, ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    // Reads the level back after the write, because the server may store less than it was sent, or
    // keep a higher one. The return value is what is stored, and 0 stands for none.
    return stat(ticket, "UserLevel").value_or(0);
  }
  static json save_of(int level, long long gold = 100) {
    // A save the server accepts for levels 1 to 161. Tests for damage start from it and spoil one
    // member, so that the refusal can only come from that member.
    return {{"level", level},
            {"gold", gold},
            {"items", {{"hint", 3}, {"magic", 2}, {"shuffle", 1}}},
            {"theme", 1},
            {"gift", {{"value", 4}, {"shown", 7}}}};
  }
  Reply put_save(const std::string& ticket, const json& save) {
    return call("/v1/save/put", {{"save", save}, {"schema", 3}}, ticket);
  }
  // The ids on a board of the test's own, top first.
  std::vector<std::string> board_ids(const std::string& board, const std::string& ticket,
                                     const std::string& period = "all") {
    std::vector<std::string> ids;
    const Reply r =
        call("/v1/leaderboard", {{"statistic", board}, {"start", 0}, {"max", 100}, {"period", period}}, ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    for (const json& e : r.body["entries"]) ids.push_back(e["account_id"]);
    return ids;
  }
  void set(const std::string& ticket, const std::string& board, int value) {
    // The extra pair of braces makes "statistics" an array that holds one object; with one pair
    // fewer nlohmann::json would build the object itself.
    ASSERT_EQ(call("/v1/statistics/update", {{"statistics", {{{"name", board}, {"value", value}}}}}, ticket).status,
              200);
  }

  // The order matters at the end: members are destroyed from the last to the first, so the service
  // goes before the store it refers to, and the store before the folder its SQLite file may be in.
  tools::TempDir dir_;
  std::string database_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::int64_t now_ = 1'800'000'000 * kSecond;
};

TEST_F(Accounts, EmailLoginAnswersAnUnknownEmailAndAWrongPasswordAlike) {
  const Person ann = registered();
  Reply r = email_login(ann.email, ann.password);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["account_id"], ann.id);
  EXPECT_EQ(r.body["expires_in"], 86400);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), r.body["ticket"]).status, 200);
  EXPECT_EQ(
      email_login("ANN@X.IO" == ann.email ? ann.email : ann.email.substr(0, 1) + ann.email.substr(1), ann.password)
          .status,
      200);

  // The address and the rest of the request are alike in both calls, and below the whole bodies
  // are compared, not only the codes, so a differing message would fail too.
  const Reply wrong = email_login(ann.email, ann.password + "x");
  const Reply unknown = email_login(unique() + "@x.io", ann.password);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["error"]["code"], "invalid_credentials");
  EXPECT_EQ(unknown.status, wrong.status);
  EXPECT_EQ(unknown.body, wrong.body) << "nothing tells an unknown e-mail from a wrong password";

  // A device account has no password: its e-mail-less account cannot be logged into this way.
  EXPECT_EQ(email_login("nobody@x.io", "secret1").status, 401);
  // Requests that are wrong in form are told apart from wrong guesses: an unknown title is 404, a
  // missing password or an e-mail without an at sign is 400.
  EXPECT_EQ(call("/v1/login/email", {{"title", "other"}, {"email", ann.email}, {"password", ann.password}}).status,
            404);
  EXPECT_EQ(call("/v1/login/email", {{"title", "pairfall"}, {"email", ann.email}}).status, 400);
  EXPECT_EQ(email_login("no-at-sign", ann.password).status, 400);
}

TEST_F(Accounts, EmailLoginGuessesSpendTheCredentialBudgetPerEmailAndPerAddress) {
  // The registration options also set the budget for e-mail logins: 3 tries at once, then 6 a
  // minute, which is one each 10 seconds.
  make_service({.register_per_minute = 6, .register_burst = 3});
  const Person ann = registered();
  // From many addresses, one e-mail: its own budget runs out.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(email_login(ann.email, "guess-" + std::to_string(i), "10.1.0." + std::to_string(i)).status, 401);
  Reply r = email_login(ann.email, ann.password, "10.1.0.9");
  EXPECT_EQ(r.status, 429) << "even the right password waits: the guesses cannot go on";
  now_ += 10 * kSecond;
  EXPECT_EQ(email_login(ann.email, ann.password, "10.1.0.9").status, 200) << "one every ten seconds";
  // From one address, many e-mails.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(email_login(unique() + "@x.io", "guess-1", "10.2.0.1").status, 401);
  // The reverse of the case above: the e-mail is new and so has its budget untouched, while its
  // address has spent three tries.
  EXPECT_EQ(email_login(unique() + "@x.io", "guess-1", "10.2.0.1").status, 429);
}

TEST_F(Accounts, RefreshGivesANewTicketAndEndsTheOldOneAndLogoutEndsIt) {
  const Person ann = registered();
  // A second session of the same account, opened first, so that the end of the test can show that
  // refresh and logout leave it alone.
  const std::string other = email_login(ann.email, ann.password).body["ticket"];
  Reply r = call("/v1/session/refresh", json::object(), ann.ticket);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string fresh = r.body["ticket"];
  EXPECT_NE(fresh, ann.ticket);
  EXPECT_EQ(r.body["account_id"], ann.id);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), ann.ticket).status, 401) << "the old ticket is revoked";
  EXPECT_EQ(call("/v1/statistics/get", json::object(), fresh).status, 200);
  EXPECT_EQ(call("/v1/session/refresh", json::object(), ann.ticket).status, 401)
      << "a revoked ticket refreshes nothing";

  EXPECT_EQ(call("/v1/logout", json::object(), fresh).status, 200);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), fresh).status, 401);
  EXPECT_EQ(call("/v1/logout", json::object(), fresh).status, 401);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), other).status, 200) << "only the ticket logged out ends";
  // The member "all" is answered with 400; it is not passed over, nor taken as a wish to end the
  // other sessions.
  EXPECT_EQ(call("/v1/logout", {{"all", true}}, other).status, 400);
}

TEST_F(Accounts, APasswordChangeNeedsTheOldOneAndEndsEveryOtherSession) {
  const Person ann = registered();
  const std::string elsewhere = email_login(ann.email, ann.password).body["ticket"];
  Reply r = call("/v1/account/password", {{"old", "wrong-one"}, {"new", "new-secret"}}, ann.ticket);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"]["code"], "invalid_credentials");
  // The old password is right here, so the 400 is about the new one, which is too short. Neither
  // this nor the 403 above changes anything, since the old password still works in the next call.
  EXPECT_EQ(call("/v1/account/password", {{"old", ann.password}, {"new", "short"}}, ann.ticket).status, 400);
  ASSERT_EQ(call("/v1/account/password", {{"old", ann.password}, {"new", "new-secret"}}, ann.ticket).status, 200);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), ann.ticket).status, 200) << "the session that changed it stays";
  EXPECT_EQ(call("/v1/statistics/get", json::object(), elsewhere).status, 401);
  // The change is checked from both sides: the old password no longer opens a session and the new
  // one does.
  EXPECT_EQ(email_login(ann.email, ann.password).status, 401);
  EXPECT_EQ(email_login(ann.email, "new-secret").status, 200);
  EXPECT_EQ(call("/v1/account/password", {{"old", "x"}, {"new", "new-secret"}}, device_login("d-" + unique())).status,
            403)
      << "a device account has no password to change";
}

TEST_F(Accounts, LinkingADeviceMergesItsProgressByLevelAndTheDeviceLogsIntoTheAccount) {
  struct Case {
    int account_level, device_level;
  };
  // The account ahead, the device ahead, and an account with no level, statistics or save at all.
  // In the last case the device's progress has nothing to be weighed against and must still
  // arrive.
  for (const Case c : {Case{9, 4}, Case{4, 9}, Case{0, 6}}) {
    const Person ann = registered();
    const std::string device = "phone-" + unique();
    const std::string phone = device_login(device);
    now_ += 60 * kMinute;  // the climb rate is not what this is about
    // A new board for each case, so the list of ids at the end holds nobody from the case before.
    const std::string board = "B" + unique();
    if (c.account_level > 0) {
      ASSERT_EQ(level_now(ann.ticket, c.account_level), c.account_level);
      set(ann.ticket, board, 100);
      ASSERT_EQ(put_save(ann.ticket, save_of(c.account_level, 111)).status, 200);
    }
    ASSERT_EQ(level_now(phone, c.device_level), c.device_level);
    set(phone, board, 200);
    ASSERT_EQ(call("/v1/account/display-name", {{"display_name", "Phone Ann"}}, phone).status, 200);
    ASSERT_EQ(put_save(phone, save_of(c.device_level, 222)).status, 200);

    Reply r = call("/v1/account/link", {{"device_id", device}}, ann.ticket);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body["account_id"], ann.id);
    // The device's board value of 200 is higher in each case, yet with levels 9 and 4 the account
    // keeps its 100 and its gold of 111. So the level decides for the whole set, and the values
    // are not compared one by one. With 4 and 9 the account ends with level 9, 200 and 222.
    const bool device_won = c.device_level > c.account_level;
    EXPECT_EQ(stat(ann.ticket, "UserLevel"), std::max(c.account_level, c.device_level));
    EXPECT_EQ(stat(ann.ticket, board), device_won ? 200 : 100) << "the statistics of the higher level come along";
    r = call("/v1/save/get", json::object(), ann.ticket);
    EXPECT_EQ(r.body["save"]["gold"], device_won ? 222 : 111);
    EXPECT_EQ(r.body["save"]["level"], std::max(c.account_level, c.device_level));

    // The device now logs into the account; its own account is gone, and the board lists the player once.
    r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["account_id"], ann.id);
    EXPECT_FALSE(r.body["created"].get<bool>());
    EXPECT_EQ(call("/v1/statistics/get", json::object(), phone).status, 401);
    // Exactly one id: a row left over from the device's former account would show up as a second
    // one.
    EXPECT_EQ(board_ids(board, ann.ticket), std::vector<std::string>{ann.id});
    EXPECT_EQ(call("/v1/account/link", {{"device_id", device}}, ann.ticket).status, 200) << "again: nothing to do";
  }
}

TEST_F(Accounts, LinkingNeedsAnEmailAccountAndNeverMergesTwoPeople) {
  const Person ann = registered();
  const Person bob = registered();
  const std::string device = "desk-" + unique();
  const std::string desk = device_login(device);
  EXPECT_EQ(call("/v1/account/link", {{"device_id", device}}, desk).status, 403) << "a device session cannot link";
  // Bob's link succeeds because the device account has no e-mail login behind it. After that the
  // device leads to a registered person, and Ann's attempt is a conflict and not a merge.
  ASSERT_EQ(call("/v1/account/link", {{"device_id", device}}, bob.ticket).status, 200);
  Reply r = call("/v1/account/link", {{"device_id", device}}, ann.ticket);
  EXPECT_EQ(r.status, 409) << "the device belongs to Bob's account now";
  // The refused link changed nothing: the device still opens Bob's account.
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}}).body["account_id"], bob.id);
  // A device never seen before is simply given to the account.
  const std::string fresh = "new-" + unique();
  ASSERT_EQ(call("/v1/account/link", {{"device_id", fresh}}, ann.ticket).status, 200);
  // The login does not ask for an account to be created, so it can only find the one that the link
  // gave to the device.
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", fresh}}).body["account_id"], ann.id);
  EXPECT_EQ(call("/v1/account/link", {{"device_id", ""}}, ann.ticket).status, 400);
}

TEST_F(Accounts, DeletionRemovesTheAccountAndEverythingOfIt) {
  // The clock moves before the registration, so the account is brand new and gains no climb from
  // this hour. The level 3 set below has to fit into what a new account may reach at once.
  now_ += 60 * kMinute;
  const Person ann = registered();
  const std::string board = "B" + unique();
  const std::string device = "d-" + unique();
  ASSERT_EQ(call("/v1/account/link", {{"device_id", device}}, ann.ticket).status, 200);
  set(ann.ticket, board, 5);
  ASSERT_EQ(level_now(ann.ticket, 3), 3);
  ASSERT_EQ(put_save(ann.ticket, save_of(3)).status, 200);
  const std::string other_session = email_login(ann.email, ann.password).body["ticket"];

  // A wrong password and a missing one are both 403, and the board checked after them still lists
  // the account, so a refused deletion removes nothing.
  Reply r = call("/v1/account/delete", {{"password", "not-it"}}, ann.ticket);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(call("/v1/account/delete", json::object(), ann.ticket).status, 403) << "the password is needed";
  ASSERT_EQ(board_ids(board, ann.ticket), std::vector<std::string>{ann.id});

  ASSERT_EQ(call("/v1/account/delete", {{"password", ann.password}}, ann.ticket).status, 200);
  for (const std::string& t : {ann.ticket, other_session})
    EXPECT_EQ(call("/v1/statistics/get", json::object(), t).status, 401);
  EXPECT_EQ(email_login(ann.email, ann.password).status, 401);
  // The deleted account's tickets are dead, so another account has to read the board.
  const std::string watcher = device_login("w-" + unique());
  EXPECT_TRUE(board_ids(board, watcher).empty()) << "the board no longer lists it";
  r = call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}});
  EXPECT_EQ(r.status, 404) << "its device is forgotten too";
  // Asks the store directly, since no ticket is left to ask the service with. Account ids travel
  // as decimal text, hence stoll.
  EXPECT_FALSE(store_->account(std::stoll(ann.id)).has_value());
  EXPECT_FALSE(store_->save(std::stoll(ann.id)).has_value());
  EXPECT_EQ(call("/v1/register",
                 {{"title", "pairfall"}, {"email", ann.email}, {"password", "secret1"}, {"username", unique()}})
                .status,
            200)
      << "the e-mail is free again";

  // A device account has no password: it deletes with an empty body.
  const std::string solo = device_login("solo-" + unique());
  // A password sent for an account that has none is refused with 400 and not ignored; the account
  // is still there for the next call to delete.
  EXPECT_EQ(call("/v1/account/delete", {{"password", "x12345"}}, solo).status, 400);
  EXPECT_EQ(call("/v1/account/delete", json::object(), solo).status, 200);
  EXPECT_EQ(call("/v1/statistics/get", json::object(), solo).status, 401);
}

TEST_F(Accounts, TheCloudSaveKeepsTheHigherLevelAndRefusesADamagedOne) {
  const std::string t = device_login("d-" + unique());
  Reply r = call("/v1/save/get", json::object(), t);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, (json{{"save", nullptr}, {"schema", 0}, {"version", 0}}));

  r = put_save(t, save_of(6, 500));
  ASSERT_EQ(r.status, 200) << r.body;
  // The answer carries the save that is now stored, its version and whose it is: "yours" when the
  // write was taken, "server" when the stored one was better.
  EXPECT_EQ(r.body, (json{{"save", save_of(6, 500)}, {"schema", 3}, {"version", 1}, {"kept", "yours"}}));
  // A lower level (a lost or damaged local save) never replaces it, and gets the better one back.
  r = put_save(t, save_of(1, 9999));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["kept"], "server");
  EXPECT_EQ(r.body["save"], save_of(6, 500));
  EXPECT_EQ(r.body["version"], 1);
  // On an equal level the newer write wins; a higher one always.
  EXPECT_EQ(put_save(t, save_of(6, 450)).body["save"]["gold"], 450);
  // Only accepted writes count: version 1 for level 6, still 1 after the refused level 1, 2 for
  // the equal level with 450 gold, 3 here. Less gold does not matter, as only the level is
  // compared.
  EXPECT_EQ(put_save(t, save_of(7, 10)).body["version"], 3);

  // The damaged saves built here have level 8, above the stored 7, so a low level cannot be what
  // keeps them out.
  json unknown_member = save_of(8);
  unknown_member["cheat"] = 1;
  json no_items = save_of(8);
  no_items.erase("items");
  json item_negative = save_of(8);
  item_negative["items"]["hint"] = -1;
  json gift_over = save_of(8);
  gift_over["gift"]["shown"] = 11;
  json level_text = save_of(8);
  level_text["level"] = "8";
  // The remaining cases are an empty object, an array, null, the levels just outside the range of
  // 1 to 161, and negative gold.
  const json damaged[] = {json::object(), json::array(), nullptr,       save_of(0), save_of(162), save_of(8, -1),
                          unknown_member, no_items,      item_negative, gift_over,  level_text};
  for (const json& save : damaged) {
    r = put_save(t, save);
    EXPECT_EQ(r.status, 400) << save;
  }
  EXPECT_EQ(call("/v1/save/put", {{"save", save_of(8)}}, t).status, 400) << "the schema is needed";
  EXPECT_EQ(call("/v1/save/put", {{"save", save_of(8)}, {"schema", 0}}, t).status, 400);
  EXPECT_EQ(put_save(t, save_of(161)).status, 200) << "one past the last level: every level played";
  r = call("/v1/save/get", json::object(), t);
  EXPECT_EQ(r.body["save"], save_of(161));
  EXPECT_EQ(r.body["version"], 4) << "nothing refused was written";

  // Written without spaces, the next save takes 117 bytes and the padded one 140, on either side
  // of the limit of 120. Each has level 161 and whole, non-negative numbers, so only the size can
  // make the difference.
  make_service({.max_save_bytes = 120});
  EXPECT_EQ(put_save(t, save_of(161, 1'000'000'000'000'000)).status, 200);
  json padded = save_of(161);
  padded["gift"]["value"] = 1'000'000'000;
  padded["items"] = {{"hint", 1'000'000'000}, {"magic", 1'000'000'000}, {"shuffle", 1'000'000'000}};
  EXPECT_EQ(put_save(t, padded).status, 413) << padded.dump().size() << " bytes";
}

TEST_F(Accounts, UserLevelIsHeldToTheTableAndToTheClimbRateAndKeptAtItsBest) {
  // Tickets last 30 days here because the test moves the clock by more than the default of 86400
  // seconds.
  make_service({.ticket_seconds = 30 * 86400, .max_level = 160, .level_per_minute = 6, .level_burst = 5});
  const std::string t = device_login("d-" + unique());
  EXPECT_EQ(level_now(t, 2147483647), 5) << "a new account: only the burst at once";
  EXPECT_EQ(level_now(t, -7), 5) << "below 1 changes nothing";
  EXPECT_EQ(level_now(t, 3), 5) << "a lower level never replaces a higher one";
  now_ += 10 * kMinute;
  EXPECT_EQ(level_now(t, 2147483647), 70) << "5 + 5 + 6 a minute for 10 minutes";
  EXPECT_EQ(level_now(t, 60), 70);
  now_ += 30 * kSecond;
  // Counted as before, the bound is now 78: the stored 70, the burst of 5, and 3 for half a minute
  // at 6 a minute.
  EXPECT_EQ(level_now(t, 74), 74) << "within the bound: taken as sent";
  now_ += 24 * 60 * kMinute;
  // A day at 6 a minute would allow 8640 more levels, so here it is the table that limits:
  // max_level 160 plus 1.
  EXPECT_EQ(level_now(t, 2147483647), 161) << "never past the table: one past the last level at most";
  EXPECT_EQ(level_now(t, 1), 161);
  EXPECT_EQ(call("/v1/cloud/SaveStats", {{"args", {{"UserLevel", 2147483648LL}}}}, t).status, 400)
      << "still a 32-bit whole number";
  EXPECT_EQ(call("/v1/statistics/update", {{"statistics", {{{"name", "UserLevel"}, {"value", 1}}}}}, t).status, 400);
  // The new service has the default ticket lifetime, and more than a day has passed, yet the
  // ticket still works: it keeps the 30 days it was issued with.
  ServiceOptions open;
  open.statistics_prefixes = {"User"};
  make_service(open);
  EXPECT_EQ(call("/v1/statistics/update", {{"statistics", {{{"name", "UserLevel"}, {"value", 1}}}}}, t).status, 400)
      << "no operator's prefix opens UserLevel";
  // This name starts with "User" as UserLevel does and is accepted, so the refusal above goes by
  // the exact name and not by the prefix.
  EXPECT_EQ(call("/v1/statistics/update", {{"statistics", {{{"name", "UserLevels2"}, {"value", 1}}}}}, t).status, 200);
  EXPECT_EQ(stat(t, "UserLevel"), 161);
}

TEST_F(Accounts, AroundRanksFromOneWithTiesSharingARank) {
  const std::string board = "B" + unique();
  std::vector<std::string> tickets, ids;
  // From the top the ranks are 1, 2, 2, 4, 5, 5, 7: equal values share a rank, and the next value
  // skips as many ranks as were shared.
  const int values[] = {9, 7, 7, 5, 3, 3, 1};
  for (const int v : values) {
    const Person p = registered();
    // Each value is reached a second after the one before, which gives ties a definite order: the
    // earlier one is listed above.
    now_ += kSecond;
    set(p.ticket, board, v);
    tickets.push_back(p.ticket);
    ids.push_back(p.id);
  }
  const auto around = [&](std::size_t who, int radius) {
    return call("/v1/leaderboard/around", {{"statistic", board}, {"radius", radius}}, tickets[who]);
  };
  const auto ranks = [](const Reply& r) {
    std::vector<std::pair<long, int>> out;
    for (const json& e : r.body["entries"]) out.emplace_back(e["rank"].get<long>(), e["value"].get<int>());
    return out;
  };
  using R = std::vector<std::pair<long, int>>;
  Reply r = around(3, 2);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["rank"], 4);
  // The radius counts entries, not ranks: two above the caller and two below, five in all with the
  // caller in the middle.
  EXPECT_EQ(ranks(r), (R{{2, 7}, {2, 7}, {4, 5}, {5, 3}, {5, 3}}));
  EXPECT_EQ(r.body["entries"][2]["account_id"], ids[3]);
  r = around(2, 1);
  EXPECT_EQ(r.body["rank"], 2) << "a tie shares the rank";
  EXPECT_EQ(r.body["entries"][0]["account_id"], ids[1]) << "the tie reached first is above";
  EXPECT_EQ(ranks(r), (R{{2, 7}, {2, 7}, {4, 5}}));
  r = around(0, 3);
  EXPECT_EQ(r.body["rank"], 1);
  EXPECT_EQ(ranks(r), (R{{1, 9}, {2, 7}, {2, 7}, {4, 5}})) << "nothing above the top";
  r = around(6, 0);
  EXPECT_EQ(ranks(r), (R{{7, 1}}));
  // The counts follow every change: a value rising past others, and an account deleted.
  set(tickets[6], board, 8);
  // The values are now 9, 8, 7, 7, 5, 3, 3, so the 8 is second and the 5 has moved from rank 4 to
  // rank 5. Going down to 2 undoes both, which shows that these boards, unlike UserLevel, take a
  // lower value.
  EXPECT_EQ(around(6, 0).body["rank"], 2);
  EXPECT_EQ(around(3, 0).body["rank"], 5);
  set(tickets[6], board, 2);  // and down again: its count leaves the value it left
  EXPECT_EQ(around(3, 0).body["rank"], 4);
  EXPECT_EQ(around(6, 0).body["rank"], 7);
  set(tickets[6], board, 8);
  ASSERT_EQ(call("/v1/account/delete", {{"password", "x"}}, tickets[0]).status, 403);
  // Removed through the store because registered() passwords are not kept in this test. Without
  // the 9 the board begins 8, 7, 7, 5, so the 8 ranks first and the 5 fourth.
  ASSERT_TRUE(store_->remove_account(std::stoll(ids[0])));
  EXPECT_EQ(around(6, 0).body["rank"], 1);
  EXPECT_EQ(around(3, 0).body["rank"], 4);

  const std::string stranger = device_login("d-" + unique());
  r = call("/v1/leaderboard/around", {{"statistic", board}, {"radius", 2}}, stranger);
  EXPECT_EQ(r.body, (json{{"rank", nullptr}, {"entries", json::array()}})) << "no value: no rank";
  // The radius has an upper limit below 26 and no default: too large and missing are both 400.
  EXPECT_EQ(call("/v1/leaderboard/around", {{"statistic", board}, {"radius", 26}}, stranger).status, 400);
  EXPECT_EQ(call("/v1/leaderboard/around", {{"statistic", board}}, stranger).status, 400);
}

TEST_F(Accounts, TheDayAndWeekBoardsHoldTheValuesReachedInThem) {
  // The test ends on the Monday after, more than four days past the registrations, so the tickets
  // need more than the default day.
  make_service({.ticket_seconds = 30 * 86400});
  now_ = 1'799'798'400LL * kSecond + 10 * 3600 * kSecond;  // Wednesday 2027-01-13, 10:00 UTC
  const std::string board = "B" + unique();
  const Person monday = registered(), today = registered();
  // Back to Monday 10:00 for one write, then forward again. The value is thus in the same week as
  // Wednesday but not on the same day, which is what separates the two boards.
  now_ -= 2 * 24 * 60 * kMinute;
  set(monday.ticket, board, 50);
  now_ += 2 * 24 * 60 * kMinute;
  set(today.ticket, board, 10);
  using V = std::vector<std::string>;
  EXPECT_EQ(board_ids(board, today.ticket, "all"), (V{monday.id, today.id}));
  EXPECT_EQ(board_ids(board, today.ticket, "week"), (V{monday.id, today.id}));
  EXPECT_EQ(board_ids(board, today.ticket, "day"), V{today.id});
  // 10:00 plus 14 hours is midnight exactly, so this also fixes the edge: the new day starts at
  // 00:00 UTC and holds nothing yet.
  now_ += 14 * 3600 * kSecond;  // Thursday, 00:00
  EXPECT_TRUE(board_ids(board, today.ticket, "day").empty());
  // Four days after Thursday 00:00 is Monday 00:00, the first moment of the next week. The board
  // of all times still has both values.
  now_ += 4 * 24 * 60 * kMinute;  // the Monday after
  EXPECT_TRUE(board_ids(board, today.ticket, "week").empty());
  EXPECT_EQ(board_ids(board, today.ticket, "all").size(), 2u);
  EXPECT_EQ(call("/v1/leaderboard", {{"statistic", board}, {"start", 0}, {"max", 5}, {"period", "month"}}, today.ticket)
                .status,
            400);
}

// The operator's command, on the store the service uses.
int admin(const std::vector<std::string>& args, std::string* out = nullptr) {
  // run_admin() writes to C streams, so temporary files stand in for the terminal; tmpfile()
  // removes them when they are closed. Only the normal output is handed back, while the error text
  // is dropped and the tests go by the exit code.
  std::FILE* o = std::tmpfile();
  std::FILE* e = std::tmpfile();
  const int code = run_admin(
      args, [](const char*) { return std::string(); }, o, e);
  std::string text;
  std::rewind(o);
  // c is an int because EOF lies outside the range of the characters fgetc() returns.
  for (int c; (c = std::fgetc(o)) != EOF;) text += static_cast<char>(c);
  std::fclose(o);
  std::fclose(e);
  if (out) *out = text;
  return code;
}

TEST_F(Accounts, TheOperatorBansUnbansResetsAndRemoves) {
  const Person ann = registered();
  const std::string board = "B" + unique();
  const std::string device = "d-" + unique();
  ASSERT_EQ(call("/v1/account/link", {{"device_id", device}}, ann.ticket).status, 200);
  // An hour on the clock raises the climb bound, so that level 12 is stored as sent.
  now_ += 60 * kMinute;
  set(ann.ticket, board, 42);
  ASSERT_EQ(level_now(ann.ticket, 12), 12);
  const std::string name = "Op" + unique(8);
  ASSERT_EQ(call("/v1/account/display-name", {{"display_name", name}}, ann.ticket).status, 200);
  const std::string watcher = device_login("w-" + unique());
  // The command is given the same database by name and changes it without going through service_.
  // The checks after each command therefore also hold the service to seeing changes made outside
  // it.
  const std::vector<std::string> db = {"--database", database_};
  const auto with_db = [&](std::vector<std::string> a) {
    a.insert(a.end(), db.begin(), db.end());
    return a;
  };

  std::string listed;
  // The search text leaves out the leading "Op", so a match inside the display name has to count
  // too.
  ASSERT_EQ(admin(with_db({"list", "--search", name.substr(2)}), &listed), 0);
  // registered() does not keep the user name it makes up, so the last two columns are taken from
  // the output itself. The comparison fixes the header, the columns up to the e-mail and the
  // number of rows. The time is the fixture's starting now_, as the account was made before the
  // hour was added.
  EXPECT_EQ(listed, "id\tbanned\tlevel\tcreated\temail\tusername\tdisplay_name\n" + ann.id + "\tno\t12\t" +
                        "2027-01-15T08:00:00Z\t" + ann.email + "\t" +
                        listed.substr(listed.rfind(ann.email) + ann.email.size() + 1));

  ASSERT_EQ(admin(with_db({"ban", ann.id})), 0);
  EXPECT_TRUE(board_ids(board, watcher).empty()) << "a banned account leaves the boards";
  EXPECT_EQ(call("/v1/statistics/get", json::object(), ann.ticket).status, 401) << "its sessions end";
  // With the right password a banned account gets 403, not the 401 of a wrong guess.
  Reply r = email_login(ann.email, ann.password);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["error"]["code"], "forbidden");
  EXPECT_EQ(call("/v1/login/device", {{"title", "pairfall"}, {"device_id", device}}).status, 403);
  ASSERT_EQ(admin(with_db({"list", "--search", ann.id}), &listed), 0);
  EXPECT_NE(listed.find(ann.id + "\tyes\t12\t"), std::string::npos) << listed;

  ASSERT_EQ(admin(with_db({"unban", ann.id})), 0);
  EXPECT_EQ(board_ids(board, watcher), std::vector<std::string>{ann.id}) << "back, with its value";
  // Lifting the ban is followed by a new login for a new ticket, since the ban ended the earlier
  // sessions.
  const std::string again = email_login(ann.email, ann.password).body.value("ticket", "");
  EXPECT_EQ(stat(again, board), 42);

  ASSERT_EQ(admin(with_db({"reset-score", ann.id})), 0);
  EXPECT_EQ(stat(again, "UserLevel"), std::nullopt);
  // No level is stored any more, so the climb is counted from the account's creation, an hour ago
  // on the test's clock, which leaves room for 150.
  EXPECT_EQ(level_now(again, 150), 150) << "it writes again, bounded from the account's start";

  ASSERT_EQ(admin(with_db({"remove", ann.id})), 0);
  EXPECT_EQ(email_login(ann.email, ann.password).status, 401);
  EXPECT_TRUE(board_ids(board, watcher).empty());

  // The exit codes are 0 for done, 1 for a well-formed command whose account does not exist, and 2
  // for a command that cannot be understood: a missing or non-numeric id, a limit of 0, an unknown
  // verb, or an unsupported kind of database.
  EXPECT_EQ(admin(with_db({"ban", ann.id})), 1) << "an unknown account";
  EXPECT_EQ(admin(with_db({"ban"})), 2);
  EXPECT_EQ(admin(with_db({"ban", "x1"})), 2);
  EXPECT_EQ(admin(with_db({"list", "--limit", "0"})), 2);
  EXPECT_EQ(admin(with_db({"erase", ann.id})), 2);
  EXPECT_EQ(admin({"list", "--database", "mysql://x"}), 2);
}

}  // namespace
}  // namespace pfs
