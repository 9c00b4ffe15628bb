// The game's own HTTP client (HttpBackend on the desktop's transport) against the real pairfall-server:
// every call of the protocol, as the game makes it, with the answers the game reads back. Each side has
// tests of its own against stand-ins; this one fails when the two stop speaking the same protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/http_transport.h"
#include "platform/http_backend.h"
#include "server/tools/launch.h"
#include "support.h"

namespace {

using eng::AroundMe;
using eng::BackendError;
using eng::CloudRecord;
using eng::CloudSave;
using eng::GameBackend;
using eng::HttpBackend;
using eng::LeaderboardEntry;
using eng::Statistic;
using pfs::testing_support::unique;

// PAIRFALL_SERVER_PATH is not defined in the sources here, so the build has to pass it in as a
// string holding the path of the server binary.
const std::string kServer = PAIRFALL_SERVER_PATH;

// The protocol, not the database, is under test: a new SQLite file each, on every run.
std::string sqlite(const pfs::tools::TempDir& dir) { return "sqlite:" + dir.path() + "/contract.db"; }

// What one call ended in: its value, or the error it failed with.
template <class T>
struct Outcome {
  // Both fields stay empty while the call is under way. Success sets value and failure sets error,
  // so tests read the field they expect after checking that it is set.
  std::optional<T> value;
  std::optional<BackendError> error;
  // The optionals are tested for presence, not content: an empty string or an empty list still
  // counts as an answer.
  bool done() const { return value || error; }
};
// Stands in as the value of calls whose success carries no data, so that Outcome and wait() work
// for them unchanged.
struct Nothing {};

// GoogleTest builds a new fixture for each test, so every test starts with its own directory,
// database and server. That is why tests can assert on the top row or the exact size of the
// leaderboard without clearing it first.
class Contract : public ::testing::Test {
 protected:
  // The directory has to exist before the server starts, because both the database and the log are
  // placed in it.
  void SetUp() override {
    dir_ = std::make_unique<pfs::tools::TempDir>();
    // The two prefixes cover the names that the statistics test writes, Wins and Streak. The
    // highest level saved in these tests is 20, far under the burst of 1000 passed here.
    server_ = std::make_unique<pfs::tools::ServerProcess>(
        kServer,
        // New accounts climb at once here: the plausibility bound on UserLevel has tests of its own.
        std::vector<std::string>{"--database", sqlite(*dir_), "--statistics-prefix", "Wins", "--statistics-prefix",
                                 "Streak", "--level-burst", "1000"},
        dir_->path() + "/server.log");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start. The server's log goes into the failure message.
    ASSERT_TRUE(server_->started()) << server_->log();
  }

  // Each client has its own transport and its own login, so two clients in one test act as two
  // separate devices. A temporary, as in login(*client(), ...), lives until the end of the full
  // expression, which is long enough because the helpers wait for the answer before they return.
  std::unique_ptr<HttpBackend> client() {
    auto b = std::make_unique<HttpBackend>("http://127.0.0.1:" + std::to_string(server_->port()),
                                           std::make_unique<eng::desktop::ThreadHttpTransport>(), nullptr);
    b->set_title("pairfall");
    return b;
  }

  // Pumps the client until the outcome is in, as the game's frames would.
  template <class T>
  static void wait(GameBackend& b, const Outcome<T>& out) {
    // The steady clock keeps the 20 second limit unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Outcome has no lock, so this loop relies on the callbacks running on this thread, inside
    // pump(). The short sleep keeps the loop from spinning while the server works.
    while (!out.done() && std::chrono::steady_clock::now() < until) {
      b.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal assertion in a helper returns from that helper alone and the test goes on, so a
    // caller must still check which field is set.
    ASSERT_TRUE(out.done()) << "no answer within 20 s";
  }

  template <class T>
  static GameBackend::Ok<T> keep(Outcome<T>& out) {
    // The lambda holds a reference, so the Outcome must stay in place until the callback has run.
    // Tests therefore declare it as a local and call wait() on it in the same scope.
    return [&out](T v) { out.value = std::move(v); };
  }
  // Success callbacks without a value take no argument, so they need their own overload. For
  // Outcome<Nothing> the template would match as well, but C++ prefers the non-template function.
  static GameBackend::Done keep(Outcome<Nothing>& out) {
    return [&out] { out.value = Nothing{}; };
  }
  template <class T>
  static GameBackend::Fail fail(Outcome<T>& out) {
    // Captures by reference like keep(), so the same lifetime rule holds.
    return [&out](BackendError e) { out.error = std::move(e); };
  }

  // For logins that must succeed. With create set to false, a device the server does not know is
  // an error instead of a new account. GoogleTest's ASSERT macros need a void function, so failure
  // is recorded with EXPECT and an empty id is returned.
  static std::string login(HttpBackend& b, const std::string& device, bool create = true) {
    Outcome<std::string> out;
    b.login_device(device, create, keep(out), fail(out));
    wait(b, out);
    EXPECT_TRUE(out.value) << (out.error ? out.error->report() : "");
    return out.value.value_or("");
  }

  // Writes the level through the cloud function, the path that feeds the UserLevel board. It
  // returns the error, so an empty optional means the level was accepted; the other two statistics
  // are the same in every call.
  static std::optional<BackendError> save_level(HttpBackend& b, std::int32_t level) {
    Outcome<Nothing> out;
    b.execute_cloud("SaveStats", {{"UserCountry", 84}, {"UserAavatar", 3}, {"UserLevel", level}}, true, keep(out),
                    fail(out));
    wait(b, out);
    return out.error;
  }

  // start counts from 0: board(b, 0, 6) begins at the top row and board(b, 1, 1) asks for the
  // second row alone. A failed call is recorded and yields an empty list.
  static std::vector<LeaderboardEntry> board(HttpBackend& b, int start, int max) {
    Outcome<std::vector<LeaderboardEntry>> out;
    b.leaderboard("UserLevel", start, max, keep(out), fail(out));
    wait(b, out);
    EXPECT_TRUE(out.value) << (out.error ? out.error->report() : "");
    return out.value.value_or(std::vector<LeaderboardEntry>{});
  }

  // Registers an account that must be accepted and returns its id. The client passed in is logged
  // into the new account afterwards, so tests can go on using it without a separate login.
  static std::string registered(HttpBackend& b, const std::string& email, const std::string& password,
                                const std::string& username) {
    Outcome<std::string> out;
    b.register_user(email, password, username, keep(out), fail(out));
    wait(b, out);
    EXPECT_TRUE(out.value) << (out.error ? out.error->report() : "");
    return out.value.value_or("");
  }

  // Returns the whole outcome, unlike login(), because several tests expect a refusal and inspect
  // its error.
  static Outcome<std::string> login_email(HttpBackend& b, const std::string& email, const std::string& password) {
    Outcome<std::string> out;
    b.login_email(email, password, keep(out), fail(out));
    wait(b, out);
    return out;
  }

  // Sends the save with 1 as its schema number, which the cloud save test expects to read back in
  // the record.
  static Outcome<CloudRecord> put(HttpBackend& b, const CloudSave& save) {
    Outcome<CloudRecord> out;
    b.save_put(save, 1, keep(out), fail(out));
    wait(b, out);
    return out;
  }

  // An account without a save is a success here: value is set and the save inside it is empty.
  // Callers have to check both levels before they dereference.
  static Outcome<CloudRecord> get(HttpBackend& b) {
    Outcome<CloudRecord> out;
    b.save_get(keep(out), fail(out));
    wait(b, out);
    return out;
  }

  // Members are destroyed in reverse order, so the server declared after the directory goes first
  // and the directory outlives the process that has its files open. Swapping the two declarations
  // would reverse that.
  std::unique_ptr<pfs::tools::TempDir> dir_;
  std::unique_ptr<pfs::tools::ServerProcess> server_;
};

TEST_F(Contract, HealthIsTheGameServersOwn) {
  auto b = client();
  // The health callback delivers a flag and a reason instead of a value or an error, so Outcome
  // does not fit and the test pumps by itself. The optional tells "no answer yet" apart from an
  // answer of false.
  std::optional<bool> ours;
  std::string why;
  b->check_health([&](bool ok, const std::string& w) {
    ours = ok;
    why = w;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // !ours asks whether an answer has arrived, not whether it is true, so a negative answer ends
  // the loop too and is reported below with its reason.
  while (!ours && std::chrono::steady_clock::now() < until) {
    b->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ours.has_value());
  EXPECT_TRUE(*ours) << why;
}

TEST_F(Contract, DeviceLoginCreatesOnceAndFindsTheSameAccountAgain) {
  auto b = client();
  const std::string device = "dev-" + unique();
  Outcome<std::string> unknown;
  // Asked before the account exists and with creation off, so the call must fail and must not
  // create anything.
  b->login_device(device, false, keep(unknown), fail(unknown));
  wait(*b, unknown);
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->status, 404);

  const std::string id = login(*b, device);
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(b->logged_in());
  // Creation is off here, so a successful login proves that the account was found and not made
  // anew.
  EXPECT_EQ(login(*client(), device, false), id) << "a second client of the same device reaches the same account";
}

TEST_F(Contract, SavedLevelReachesTheLeaderboardUnderTheDisplayName) {
  auto a = client();
  const std::string id = login(*a, "dev-" + unique());
  const std::string name = "Ann " + unique(6);
  Outcome<Nothing> named;
  a->update_display_name(name, keep(named), fail(named));
  wait(*a, named);
  ASSERT_TRUE(named.value) << named.error->report();
  ASSERT_FALSE(save_level(*a, 12).has_value());

  const auto top = board(*a, 0, 6);
  ASSERT_FALSE(top.empty());
  EXPECT_EQ(top[0].account_id, id);
  EXPECT_EQ(top[0].display_name, name);
  EXPECT_EQ(top[0].value, 12);
  // Positions on this board count from 0, while the ranks of leaderboard_around count from 1.
  EXPECT_EQ(top[0].position, 0);

  // Paging: the row after the top one is what a page starting at 1 begins with.
  auto b = client();
  // The second player's 7 sorts below the first player's 12, so the page that starts at 1 holds
  // exactly this row.
  login(*b, "dev-" + unique());
  ASSERT_FALSE(save_level(*b, 7).has_value());
  const auto second = board(*b, 1, 1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].position, 1);
  EXPECT_EQ(second[0].value, 7);

  Outcome<Nothing> wrong;
  // The client is logged in at this point, so the 404 is about the function's name and not about a
  // missing session.
  a->execute_cloud("NoSuchFunction", {}, false, keep(wrong), fail(wrong));
  wait(*a, wrong);
  ASSERT_TRUE(wrong.error);
  EXPECT_EQ(wrong.error->status, 404);
}

TEST_F(Contract, CredentialsAttachOnceAndInfoAnswersOnlyForTheOwnAccount) {
  auto a = client();
  const std::string id = login(*a, "dev-" + unique());
  const std::string tag = unique(8);
  const std::string email = "Ann." + tag + "@Example.org";
  Outcome<Nothing> attached;
  a->add_username_password(email, "correct horse " + tag, "ann" + tag, keep(attached), fail(attached));
  wait(*a, attached);
  ASSERT_TRUE(attached.value) << attached.error->report();

  // Found again by the same e-mail in another case.
  Outcome<std::string> info;
  a->account_info("ann." + tag + "@example.org", keep(info), fail(info));
  wait(*a, info);
  ASSERT_TRUE(info.value) << info.error->report();
  EXPECT_EQ(*info.value, id);

  // Another account may neither take the e-mail nor read it.
  auto b = client();
  login(*b, "dev-" + unique());
  Outcome<Nothing> taken;
  // The username differs from the first account's, which leaves the e-mail as the one thing in
  // conflict.
  b->add_username_password(email, "another " + tag, "bob" + tag, keep(taken), fail(taken));
  wait(*b, taken);
  ASSERT_TRUE(taken.error);
  EXPECT_EQ(taken.error->status, 409);
  Outcome<std::string> other;
  b->account_info(email, keep(other), fail(other));
  wait(*b, other);
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->status, 404) << "another account's e-mail answers as an unknown one";
}

TEST_F(Contract, RegisterGivesASessionAndStatisticsReadBackByName) {
  auto b = client();
  const std::string tag = unique(8);
  Outcome<std::string> registered;
  // No device login comes first: the session checked below comes from the registration alone.
  b->register_user("reg." + tag + "@example.org", "a long pass " + tag, "reg" + tag, keep(registered),
                   fail(registered));
  wait(*b, registered);
  ASSERT_TRUE(registered.value) << registered.error->report();
  EXPECT_TRUE(b->logged_in());

  Outcome<Nothing> updated;
  b->update_statistics({{"Wins", 3}, {"Streak", 2}}, keep(updated), fail(updated));
  wait(*b, updated);
  ASSERT_TRUE(updated.value) << updated.error->report();

  Outcome<std::vector<Statistic>> got;
  b->get_statistics(keep(got), fail(got));
  wait(*b, got);
  ASSERT_TRUE(got.value) << got.error->report();
  // Copied into pairs so that std::find can compare name and value together. The search assumes no
  // order and tolerates further statistics in the answer.
  std::vector<std::pair<std::string, std::int32_t>> stats;
  for (const auto& s : *got.value) stats.emplace_back(s.name, s.value);
  EXPECT_NE(std::find(stats.begin(), stats.end(), std::make_pair(std::string("Wins"), 3)), stats.end());
  EXPECT_NE(std::find(stats.begin(), stats.end(), std::make_pair(std::string("Streak"), 2)), stats.end());

  // A bad statistic name is refused by the server, and the client hands the refusal on.
  Outcome<Nothing> bad;
  b->update_statistics({{"no spaces allowed", 1}}, keep(bad), fail(bad));
  wait(*b, bad);
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->status, 400);
}

TEST_F(Contract, AnExpiredTicketIsRefusedWithTheProtocolsErrorBody) {
  // Two seconds, counted in whole seconds by the server: a ticket made just now lasts more than one.
  pfs::tools::ServerProcess short_lived(kServer, {"--database", sqlite(*dir_), "--ticket-lifetime", "2"},
                                        dir_->path() + "/short.log");
  ASSERT_TRUE(short_lived.started()) << short_lived.log();
  // Built by hand because client() connects to the fixture's server. The fixture's server keeps
  // running on the same database file but gets no calls in this test.
  HttpBackend b("http://127.0.0.1:" + std::to_string(short_lived.port()),
                std::make_unique<eng::desktop::ThreadHttpTransport>(), nullptr);
  b.set_title("pairfall");
  const std::string device = "dev-" + unique();
  const std::string first = login(b, device);
  // Longer than the two seconds plus one for rounding. If a ticket is issued at 10.0 and the
  // server still accepts it throughout second 12, it ends at 13.0, and 3.1 seconds is past that as
  // well.
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  Outcome<std::vector<Statistic>> got;
  b.get_statistics(keep(got), fail(got));
  wait(b, got);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->status, 401);
  EXPECT_EQ(got.error->code, "unauthorized") << "the code is read from the server's JSON error body";
  // What the game does then: one more device login, the same account, and the call goes again.
  EXPECT_FALSE(b.logged_in()) << "the refused ticket is not sent again";
  EXPECT_EQ(login(b, device), first);
  Outcome<std::vector<Statistic>> again;
  b.get_statistics(keep(again), fail(again));
  wait(b, again);
  EXPECT_TRUE(again.value) << (again.error ? again.error->report() : "");
}

TEST_F(Contract, EmailLoginOpensTheRegisteredAccountAndRefusesUnknownAndWrongAlike) {
  const std::string tag = unique(8);
  const std::string email = "Eve." + tag + "@example.org", password = "right pass " + tag;
  const std::string id = registered(*client(), email, password, "eve" + tag);

  auto b = client();
  const auto in = login_email(*b, "eve." + tag + "@EXAMPLE.org", password);
  ASSERT_TRUE(in.value) << in.error->report();
  EXPECT_EQ(*in.value, id) << "the e-mail is found in any case";
  EXPECT_TRUE(b->logged_in());

  // Each of the two attempts has one thing wrong: the first a known e-mail with a bad password,
  // the second an unknown e-mail with a password that is valid elsewhere.
  const auto wrong = login_email(*client(), email, "wrong pass " + tag);
  const auto unknown = login_email(*client(), "nobody." + tag + "@example.org", password);
  ASSERT_TRUE(wrong.error && unknown.error);
  EXPECT_EQ(wrong.error->status, 401);
  EXPECT_EQ(wrong.error->code, "invalid_credentials");
  // Compared with the other refusal instead of a fixed text, so the wording may change as long as
  // both change together. Any difference would tell a caller which e-mails have accounts.
  EXPECT_EQ(unknown.error->status, wrong.error->status);
  EXPECT_EQ(unknown.error->code, wrong.error->code);
  EXPECT_EQ(unknown.error->message, wrong.error->message) << "an unknown e-mail answers as a wrong password";
}

TEST_F(Contract, RefreshReplacesTheTicketAndLogoutRevokesIt) {
  auto b = client();
  const std::string id = login(*b, "dev-" + unique());
  Outcome<std::string> refreshed;
  b->refresh(keep(refreshed), fail(refreshed));
  wait(*b, refreshed);
  ASSERT_TRUE(refreshed.value) << refreshed.error->report();
  // A refresh answers with the account id, as a login does. The ticket itself stays inside the
  // client, so the statistics call that follows is what shows the new one is accepted.
  EXPECT_EQ(*refreshed.value, id);
  // The new ticket works.
  Outcome<std::vector<Statistic>> stats;
  b->get_statistics(keep(stats), fail(stats));
  wait(*b, stats);
  EXPECT_TRUE(stats.value) << stats.error->report();

  Outcome<Nothing> out;
  b->logout(keep(out), fail(out));
  wait(*b, out);
  ASSERT_TRUE(out.value) << out.error->report();
  EXPECT_FALSE(b->logged_in());
  Outcome<std::vector<Statistic>> after;
  b->get_statistics(keep(after), fail(after));
  wait(*b, after);
  ASSERT_TRUE(after.error);
  EXPECT_EQ(after.error->status, 401);
}

TEST_F(Contract, LinkingADeviceMergesItsProgressAndLogsItIntoTheAccount) {
  const std::string tag = unique(8);
  const std::string device = "dev-" + unique();
  // The device played alone first: level 9 on the board, a save at 9.
  auto lone = client();
  login(*lone, device);
  // The level on the board and the cloud save are written by separate calls. Both are set here
  // because the merge has to carry over each of them.
  ASSERT_FALSE(save_level(*lone, 9).has_value());
  CloudSave nine;
  nine.level = 9;
  nine.gold = 420;
  nine.hint = 3;
  nine.gift_value = 7;
  nine.gift_shown = 4;
  ASSERT_TRUE(put(*lone, nine).value);

  auto acc = client();
  const std::string id = registered(*acc, "link." + tag + "@example.org", "link pass " + tag, "link" + tag);
  Outcome<std::string> linked;
  // Sent from the registered account's session and naming the other device. The id that comes back
  // must be this account's, not the one the device had before.
  acc->link_device(device, keep(linked), fail(linked));
  wait(*acc, linked);
  ASSERT_TRUE(linked.value) << linked.error->report();
  EXPECT_EQ(*linked.value, id);

  // The account took the device's save (it had none) and its level on the board.
  const auto got = get(*acc);
  ASSERT_TRUE(got.value && got.value->save) << (got.error ? got.error->report() : "no save");
  EXPECT_EQ(*got.value->save, nine);
  const auto top = board(*acc, 0, 6);
  ASSERT_EQ(top.size(), 1u) << "the device account is merged, not listed beside the account";
  EXPECT_EQ(top[0].account_id, id);
  EXPECT_EQ(top[0].value, 9);
  // The device now logs into the account.
  EXPECT_EQ(login(*client(), device, false), id);

  // A device account cannot link (it has no password).
  auto other = client();
  login(*other, "dev-" + unique());
  Outcome<std::string> refused;
  other->link_device("dev-" + unique(), keep(refused), fail(refused));
  wait(*other, refused);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->status, 403);
}

TEST_F(Contract, TheCloudSaveKeepsTheMostProgressAndReadsBack) {
  auto b = client();
  login(*b, "dev-" + unique());
  // An account that has not saved yet gets a successful answer with no save and version 0, not an
  // error.
  const auto none = get(*b);
  ASSERT_TRUE(none.value) << none.error->report();
  EXPECT_FALSE(none.value->save.has_value());
  EXPECT_EQ(none.value->version, 0);

  CloudSave six;
  six.level = 6;
  six.gold = 1'000'000'000'000LL;  // past 32 bits: gold travels whole
  six.hint = 1;
  six.magic = 2;
  six.shuffle = 3;
  six.theme = 4;
  six.gift_value = 12;
  six.gift_shown = 10;
  const auto first = put(*b, six);
  ASSERT_TRUE(first.value) << first.error->report();
  EXPECT_TRUE(first.value->kept_yours);
  EXPECT_EQ(*first.value->save, six);
  EXPECT_EQ(first.value->schema, 1);
  EXPECT_EQ(first.value->version, 1);

  // A damaged local save starts again at 1: the server keeps 6 and answers it.
  CloudSave fresh;
  // A default save stands at level 1, below the stored 6, so the server answers with its own copy.
  // The version stays at 1 because a save that was not kept does not count as a new one.
  const auto lower = put(*b, fresh);
  ASSERT_TRUE(lower.value) << lower.error->report();
  EXPECT_FALSE(lower.value->kept_yours);
  EXPECT_EQ(*lower.value->save, six);
  EXPECT_EQ(lower.value->version, 1);

  const auto back = get(*b);
  ASSERT_TRUE(back.value && back.value->save);
  EXPECT_EQ(*back.value->save, six);

  CloudSave bad = six;
  // Everything else is copied from the save accepted above, so the theme alone can cause the
  // refusal: 4 passed and 5 does not.
  bad.theme = 5;
  const auto refused = put(*b, bad);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->status, 400);
}

TEST_F(Contract, AroundMeCountsTheRankFromOneWithTiesShared) {
  std::vector<std::unique_ptr<HttpBackend>> players;
  std::vector<std::string> ids;
  // Sorted by level these rank 1, 2, 2 and 4: the two players at 15 share rank 2, and the next one
  // skips 3.
  for (const int level : {20, 15, 15, 10}) {
    players.push_back(client());
    ids.push_back(login(*players.back(), "dev-" + unique()));
    ASSERT_FALSE(save_level(*players.back(), level).has_value());
  }
  Outcome<AroundMe> me;
  // The last player asks for one neighbour and gets two rows, the one above and their own, since
  // nobody ranks below. Which of the two tied players appears is left open, so only the rank and
  // value of that row are checked.
  players[3]->leaderboard_around("UserLevel", 1, keep(me), fail(me));
  wait(*players[3], me);
  ASSERT_TRUE(me.value) << me.error->report();
  ASSERT_TRUE(me.value->rank.has_value());
  EXPECT_EQ(*me.value->rank, 4) << "1, 2, 2, 4";
  ASSERT_EQ(me.value->entries.size(), 2u);
  EXPECT_EQ(me.value->entries[0].rank, 2);
  EXPECT_EQ(me.value->entries[0].value, 15);
  EXPECT_EQ(me.value->entries[1].account_id, ids[3]);
  EXPECT_EQ(me.value->entries[1].rank, 4);

  auto unranked = client();
  login(*unranked, "dev-" + unique());
  Outcome<AroundMe> none;
  // This account has saved no level. Having no rank is a successful answer with an empty list, so
  // the game need not treat it as an error.
  unranked->leaderboard_around("UserLevel", 3, keep(none), fail(none));
  wait(*unranked, none);
  ASSERT_TRUE(none.value) << none.error->report();
  EXPECT_FALSE(none.value->rank.has_value());
  EXPECT_TRUE(none.value->entries.empty());
}

TEST_F(Contract, PasswordChangeAndDeletionAskForThePassword) {
  const std::string tag = unique(8);
  const std::string email = "del." + tag + "@example.org", first = "first pass " + tag, second = "second pass " + tag;
  auto b = client();
  registered(*b, email, first, "del" + tag);

  Outcome<Nothing> wrong;
  // The session is valid and the password is what fails, hence 403; a wrong password at login
  // gives 401 with the same code.
  b->change_password("not it " + tag, second, keep(wrong), fail(wrong));
  wait(*b, wrong);
  ASSERT_TRUE(wrong.error);
  EXPECT_EQ(wrong.error->status, 403);
  EXPECT_EQ(wrong.error->code, "invalid_credentials");

  Outcome<Nothing> changed;
  b->change_password(first, second, keep(changed), fail(changed));
  wait(*b, changed);
  ASSERT_TRUE(changed.value) << changed.error->report();
  // The logins use new clients so that b keeps the session it had before the change. The deletion
  // below is sent from that same session.
  EXPECT_TRUE(login_email(*client(), email, first).error) << "the old password no longer opens the account";
  ASSERT_TRUE(login_email(*client(), email, second).value);

  Outcome<Nothing> refused;
  b->delete_account("", keep(refused), fail(refused));
  wait(*b, refused);
  ASSERT_TRUE(refused.error) << "an account with a password must send it";
  EXPECT_EQ(refused.error->status, 403);

  Outcome<Nothing> deleted;
  b->delete_account(second, keep(deleted), fail(deleted));
  wait(*b, deleted);
  ASSERT_TRUE(deleted.value) << deleted.error->report();
  EXPECT_FALSE(b->logged_in());
  EXPECT_TRUE(login_email(*client(), email, second).error) << "the account is gone";
  // Its e-mail is free for a new account.
  EXPECT_FALSE(registered(*client(), email, first, "del" + tag).empty());
}

}  // namespace
