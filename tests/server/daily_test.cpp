// The daily puzzle's calls on the service, with a clock the test sets: a clear is replayed before its time
// counts, the best time a day is kept, the date is today's or yesterday's, and the board ranks by time. It
// runs on a new SQLite file, or on the PostgreSQL database of PAIRFALL_TEST_DATABASE.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "daily_moves.h"
#include "server/secrets.h"
#include "server/service.h"
#include "server/tools/launch.h"
#include "support.h"

namespace pfs {
namespace {

using nlohmann::json;
using testing_support::unique;

// The clock given to the service counts microseconds, while daily::date_at takes seconds, hence
// the divisions by kSecond wherever a date is made from now_.
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kDay = 86400 * kSecond;

// An answer with its body already parsed, so a test can compare members and print the whole body
// when a check fails.
struct Reply {
  int status;
  json body;
};

// Each test gets a new store and service and calls handle() directly, with no HTTP between. Time
// stands still unless a test or submit() moves now_; the clear in clear_ belongs to today_, so
// moving now_ past midnight would leave the two out of step with the service.
class DailyService : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(init_secrets());
    store_ = open_store(testing_support::database(dir_.path()), 4);
    // The clock lambda reads now_ through this at each call and keeps no copy of it, so a change
    // to now_ counts from the next call on.
    service_ = std::make_unique<Service>(
        *store_, ServiceOptions{}, [](const std::string&) {}, [this] { return now_; });
    // A day of its own on a shared database: another run's times are on other boards.
    std::int64_t base = 0;
    ASSERT_TRUE(daily::day_number("2100-01-01", base));
    // One of 200,000 days after the base day, at noon. Starting twelve hours from midnight keeps
    // the one-second steps of submit() inside the same day.
    now_ = (base + static_cast<std::int64_t>(std::random_device{}() % 200000)) * kDay + 12 * 3600 * kSecond;
    today_ = daily::date_at(now_ / kSecond);
    // An empty list means that no try cleared the board, and nothing below could be submitted, so
    // SetUp stops here and the test body does not run.
    clear_ = testing_support::daily_clear(today_);
    ASSERT_FALSE(clear_.empty()) << today_;
  }
  Reply call(const std::string& path, const json& body, const std::string& ticket) {
    // An empty ticket sends an empty authorization value, not a bare "Bearer ", which is how the
    // tests make a call without a session.
    const Answer a =
        service_->handle({"POST", path, body.dump(), ticket.empty() ? "" : "Bearer " + ticket, "10.0.0.9"});
    // json::parse throws on a body that is not JSON, so a malformed answer fails the test whatever
    // its status.
    return {a.status, json::parse(a.body)};
  }
  // Logs in with a new device id, sets the display name and files the account id under that name
  // in ids_. Names must differ within a test, since a second player of the same name would
  // overwrite the id that board() compares with.
  std::string player(const std::string& name) {
    const Reply r =
        call("/v1/login/device", {{"title", "pairfall"}, {"device_id", "d-" + unique()}, {"create_account", true}}, "");
    EXPECT_EQ(r.status, 200) << r.body;
    const std::string t = r.body.value("ticket", "");
    EXPECT_EQ(call("/v1/account/display-name", {{"display_name", name}}, t).status, 200);
    ids_[name] = r.body.value("account_id", "");
    return t;
  }
  // Writes the moves as a list of two-number lists, in the order played: {3, 8} then {0, 5}
  // becomes [[3,8],[0,5]]. The order has to be kept because the service replays it.
  static json moves_of(const std::vector<daily::Move>& moves) {
    json list = json::array();
    for (const daily::Move& m : moves) list.push_back({m.a, m.b});
    return list;
  }
  Reply submit(const std::string& ticket, double seconds, const std::vector<daily::Move>& moves,
               const std::string& date = "") {
    // A second passes before each submission, so equal times arrive at different moments. That is
    // what lets the first test expect Ann's 95.5 ahead of Cy's.
    now_ += kSecond;
    return call("/v1/daily/submit",
                {{"date", date.empty() ? today_ : date}, {"seconds", seconds}, {"moves", moves_of(moves)}}, ticket);
  }
  // Reads today's board and returns it as "name=seconds" with three decimals, so 80.25 from Bob is
  // "Bob=80.250" and a test can compare a whole ranking at once. On the way it checks every
  // entry's position, account and move count.
  std::vector<std::string> board(const std::string& ticket, int start = 0, int max = 100) {
    const Reply r = call("/v1/daily/board", {{"date", today_}, {"start", start}, {"max", max}}, ticket);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> out;
    // Positions count from zero and go on from start: a page asked for from 1 must begin with
    // position 1.
    int position = start;
    for (const json& e : r.body["entries"]) {
      EXPECT_EQ(e["position"], position++);
      // A name that no player() call made gets an empty id from operator[], which then fails the
      // comparison.
      EXPECT_EQ(e["account_id"], ids_[e["display_name"].get<std::string>()]);
      EXPECT_EQ(e["moves"], static_cast<int>(clear_.size()));
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s=%.3f", e["display_name"].get<std::string>().c_str(),
                    e["seconds"].get<double>());
      out.emplace_back(buf);
    }
    return out;
  }

  // Members are destroyed from the last to the first: the service goes before the store it was
  // built on, and the store before the folder that may hold its file.
  tools::TempDir dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  std::int64_t now_ = 0;
  std::string today_;
  std::vector<daily::Move> clear_;
  std::map<std::string, std::string> ids_;
};

TEST_F(DailyService, AReplayedClearCountsAndTheBestTimeADayIsKept) {
  const std::string ann = player("Ann"), bob = player("Bob"), cy = player("Cy");
  Reply r = submit(ann, 95.5, clear_);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, (json{{"date", today_}, {"seconds", 95.5}, {"best_seconds", 95.5}, {"moves", clear_.size()}}));
  r = submit(ann, 120, clear_);  // slower: the best stays
  EXPECT_EQ(r.body["best_seconds"], 95.5);
  EXPECT_EQ(submit(bob, 80.25, clear_).status, 200);
  EXPECT_EQ(submit(cy, 95.5, clear_).status, 200);  // Ann's time, later: after her
  using V = std::vector<std::string>;
  EXPECT_EQ(board(ann), (V{"Bob=80.250", "Ann=95.500", "Cy=95.500"}));
  EXPECT_EQ(submit(cy, 70, clear_).body["best_seconds"], 70);  // faster: replaces
  EXPECT_EQ(board(ann), (V{"Cy=70.000", "Bob=80.250", "Ann=95.500"}));
  // Of Cy, Bob, Ann, the page that starts at 1 with room for one is Bob alone. A start of 3 is
  // past the last entry and gives an empty page, not an error.
  EXPECT_EQ(board(ann, 1, 1), V{"Bob=80.250"});
  EXPECT_EQ(board(ann, 3, 5), V{});

  // A banned account leaves the board; an account deleted takes its times with it.
  ASSERT_TRUE(store_->set_banned(std::stoll(ids_["Bob"]), true));
  EXPECT_EQ(board(ann), (V{"Cy=70.000", "Ann=95.500"}));
  ASSERT_TRUE(store_->remove_account(std::stoll(ids_["Cy"])));
  EXPECT_EQ(board(ann), V{"Ann=95.500"});

  // Yesterday's board takes a late clear of yesterday's puzzle.
  const std::string yesterday = daily::date_at(now_ / kSecond - 86400);
  const auto late = testing_support::daily_clear(yesterday);
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(submit(ann, 60, late, yesterday).status, 200);
  // The 60 seconds would beat Ann's 95.5 if they were counted for today; the unchanged board shows
  // that they went to the date sent.
  EXPECT_EQ(board(ann), V{"Ann=95.500"});
}

TEST_F(DailyService, ATimeTheMovesDoNotSupportIsRefused) {
  const std::string t = player("Dee");
  // The least time the service takes for this many moves. The first case is 0.05 s under it and
  // refused; the last line of the test sends exactly the bound and is accepted.
  const double bound = static_cast<double>(clear_.size()) * daily::kMinSecondsPerMove;
  // One list leaves the last pair on the board, the other plays the last pair first and the first
  // pair last. The cases about moves share a time of 500 seconds and differ only in their lists.
  std::vector<daily::Move> short_one(clear_.begin(), clear_.end() - 1), swapped = clear_;
  std::swap(swapped[0], swapped.back());
  struct Case {
    const char* what;
    double seconds;
    std::vector<daily::Move> moves;
  };
  for (const Case& c :
       {Case{"below the bound", bound - 0.05, clear_}, Case{"one pair short", 500, short_one},
        Case{"no moves", 500, {}}, Case{"out of order", 500, swapped},
        Case{"another day's moves", 500, testing_support::daily_clear(daily::date_at(now_ / kSecond - 86400))}}) {
    const Reply r = submit(t, c.seconds, c.moves);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.body["error"]["code"], "implausible") << c.what << ": " << r.body;
  }
  // None of the refused calls may leave an entry behind, not even one with a worse time.
  EXPECT_EQ(board(t), std::vector<std::string>{});
  EXPECT_EQ(submit(t, bound, clear_).status, 200);
}

TEST_F(DailyService, RefusesOtherDaysAndMalformedCallsAndWantsASession) {
  const std::string t = player("Eve");
  const std::string tomorrow = daily::date_at(now_ / kSecond + 86400),
                    before = daily::date_at(now_ / kSecond - 2 * 86400);
  // The first two are real dates just outside the two days allowed; the other two are no dates at
  // all. All four answer bad_request and not implausible, so the date is what was refused, not the
  // replay.
  for (const std::string& date : {tomorrow, before, std::string("2100-02-30"), std::string("today")}) {
    const Reply r = submit(t, 500, clear_, date);
    EXPECT_EQ(r.status, 400) << date;
    EXPECT_EQ(r.body["error"]["code"], "bad_request") << date;
  }
  const json good_moves = moves_of(clear_);
  // Each body spoils one thing in a good call. The one with an empty list also carries an unknown
  // member: an empty list alone answers implausible in the test above, so bad_request here comes
  // from the member.
  for (const json& body : {json{{"date", today_}, {"seconds", "fast"}, {"moves", good_moves}},
                           json{{"date", today_}, {"seconds", -1}, {"moves", good_moves}},
                           json{{"date", today_}, {"seconds", 1e9}, {"moves", good_moves}},
                           json{{"date", today_}, {"seconds", 100}, {"moves", "all"}},
                           json{{"date", today_}, {"seconds", 100}, {"moves", {{1, 2, 3}}}},
                           json{{"date", today_}, {"seconds", 100}, {"moves", {{1, "b"}}}},
                           json{{"date", today_}, {"seconds", 100}, {"moves", {{-1, 2}}}},
                           json{{"date", today_}, {"seconds", 100}, {"moves", json::array()}, {"best", 1}},
                           json{{"seconds", 100}, {"moves", good_moves}}}) {
    const Reply r = call("/v1/daily/submit", body, t);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body["error"]["code"], "bad_request") << body;
  }
  for (const json& body :
       {json{{"date", today_}, {"start", 0}, {"max", 0}}, json{{"date", today_}, {"start", -1}, {"max", 5}},
        json{{"date", "x"}, {"start", 0}, {"max", 5}}, json{{"date", today_}, {"max", 5}}})
    EXPECT_EQ(call("/v1/daily/board", body, t).status, 400) << body;
  // The bodies are good ones, so only the lack of a ticket can be the reason for the 401.
  EXPECT_EQ(call("/v1/daily/submit", {{"date", today_}, {"seconds", 100}, {"moves", good_moves}}, "").status, 401);
  EXPECT_EQ(call("/v1/daily/board", {{"date", today_}, {"start", 0}, {"max", 5}}, "").status, 401);
}

}  // namespace
}  // namespace pfs
