// The in-process backend: the same checks and orders as the server, in memory.
#include "platform/local_backend.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/utf8.h"

namespace eng {

namespace {
// Statuses follow HTTP's numbers, except 0, which answer() uses for a request made while the
// device was offline.
BackendError error(int status, const char* code, const char* message) { return {status, code, message}; }

// Checks the shape only: one '@' with at least one byte on each side, 254 bytes in all at the
// most. "a@b" passes; "@b", "a@" and "a@b@c" do not.
bool valid_email(const std::string& e) {
  const auto at = e.find('@');
  return !e.empty() && e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size() &&
         e.find('@', at + 1) == std::string::npos;
}

// Used to compare e-mails and user names without regard to case. The cast matters: tolower is
// undefined for a negative char, which bytes above 127 can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bounds count bytes, so a non-ASCII letter in UTF-8 counts as two or more.
bool valid_password(const std::string& p) { return p.size() >= 6 && p.size() <= 128; }

// An account without the statistic counts as level 0, so a first level of 1 is already a rise.
std::int32_t level_of(const std::map<std::string, std::pair<std::int32_t, long long>>& stats) {
  auto it = stats.find("UserLevel");
  return it == stats.end() ? 0 : it->second.first;
}
}  // namespace

// Accounts made by device have no e-mail, so an empty one must match nobody rather than the first
// of them.
LocalBackend::Account* LocalBackend::by_email(const std::string& email) {
  if (email.empty()) return nullptr;
  for (auto& a : accounts_)
    if (!a->email.empty() && lower(a->email) == lower(email)) return a.get();
  return nullptr;
}

// Ids start with "P", so the empty session_ left by a logout or a deletion finds no account.
LocalBackend::Account* LocalBackend::find(const std::string& id) {
  for (auto& a : accounts_)
    if (a->id == id) return a.get();
  return nullptr;
}

// Each change of value takes a new clock tick, and the boards put the lower tick first among equal
// values. Sending 50 again after reaching it at tick 3 leaves the tick at 3; going to 40 and back
// to 50 takes a later one.
void LocalBackend::set_stat(Account& a, const std::string& name, std::int32_t value) {
  auto it = a.stats.find(name);
  if (it != a.stats.end() && it->second.first == value) return;  // reached earlier: keeps its place
  a.stats[name] = {value, ++clock_};
}

// The request is recorded even when it will fail. Reachability is fixed now, when the request is
// made, but the session is looked up when the reply runs, so a login and a request that needs it
// can be queued for the same pump. With needs_session, run gets a non-null account; without it the
// account may be null.
void LocalBackend::answer(const char* name, bool needs_session, std::function<void(Account*)> run, Fail fail) {
  requests.emplace_back(name);
  const bool reachable = device_.reachable;
  queued_.emplace_back([this, needs_session, reachable, run = std::move(run), fail = std::move(fail)] {
    if (!reachable) {
      if (fail) fail(error(0, "unreachable", "no network"));
      return;
    }
    Account* a = find(session_);
    if (needs_session && !a) {
      if (fail) fail(error(401, "unauthorized", "log in first"));
      return;
    }
    run(a);
  });
}

// The queue is moved out first because a reply may make new requests: these would otherwise grow
// the vector during the loop. They wait for the next pump instead.
void LocalBackend::pump() {
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

// Makes an account without logging it in; login_device and register_user set the session
// themselves. Starting statistics go through set_stat, so players added with equal values rank in
// the order they were added.
std::string LocalBackend::add_player(const std::string& display_name, const std::vector<Statistic>& stats) {
  auto a = std::make_unique<Account>();
  // Never given again, as the server's: accounts are removed by a link or a deletion.
  a->id = "P" + std::to_string(++made_);
  a->display_name = display_name;
  for (const Statistic& s : stats) set_stat(*a, s.name, s.value);
  accounts_.push_back(std::move(a));
  // The local pointer was moved into the list, so the id is read from the stored account.
  return accounts_.back()->id;
}

void LocalBackend::login_device(const std::string& device_id, bool create_account, Ok<std::string> ok, Fail fail) {
  answer(
      "login_device", false,
      [this, device_id, create_account, ok, fail](Account*) {
        if (device_id.empty() || device_id.size() > 128) return fail(error(400, "bad_request", "device id"));
        // A known device logs in whatever create_account says; the flag matters only when no
        // account has the device.
        for (auto& a : accounts_)
          if (std::find(a->devices.begin(), a->devices.end(), device_id) != a->devices.end()) {
            session_ = a->id;
            return ok(a->id);
          }
        if (!create_account) return fail(error(404, "not_found", "no account for this device"));
        const std::string id = add_player("", {});
        find(id)->devices.push_back(device_id);
        session_ = id;
        ok(id);
      },
      fail);
}

void LocalBackend::register_user(const std::string& email, const std::string& password, const std::string& username,
                                 Ok<std::string> ok, Fail fail) {
  answer(
      "register", false,
      [this, email, password, username, ok, fail](Account*) {
        if (!valid_email(email) || !valid_password(password) || username.size() < 3)
          return fail(error(400, "bad_request", "e-mail, password or user name"));
        // Both uniqueness checks ignore case and come before the account is made, so a refused
        // registration leaves nothing behind.
        if (by_email(email)) return fail(error(409, "conflict", "taken"));
        for (auto& a : accounts_)
          if (lower(a->username) == lower(username)) return fail(error(409, "conflict", "taken"));
        // This is a fresh account with no device and no progress, and it takes over the session.
        // To keep the current account's progress, add_username_password is the call to use;
        // link_device can attach a device later.
        const std::string id = add_player("", {});
        Account* a = find(id);
        a->email = email;
        a->username = username;
        a->password = password;
        session_ = id;
        ok(id);
      },
      fail);
}

void LocalBackend::execute_cloud(const std::string& function, const std::vector<Statistic>& args, bool, Done ok,
                                 Fail fail) {
  answer(
      "execute_cloud", true,
      [this, function, args, ok, fail](Account* a) {
        if (function != "SaveStats") return fail(error(404, "not_found", "no such function"));
        // A level that does not rise is skipped without failing the request. At level 7, a sent 5
        // is ignored and 8 is stored. Other statistics are overwritten even by lower values.
        for (const Statistic& s : args) {
          // As the server keeps it: the level only ever rises.
          if (s.name == "UserLevel" && (s.value < 1 || s.value <= level_of(a->stats))) continue;
          set_stat(*a, s.name, s.value);
        }
        ok();
      },
      fail);
}

void LocalBackend::add_username_password(const std::string& email, const std::string& password,
                                         const std::string& username, Done ok, Fail fail) {
  answer(
      "add_username_password", true,
      [this, email, password, username, ok, fail](Account* a) {
        if (!valid_email(email) || !valid_password(password) || username.size() < 3)
          return fail(error(400, "bad_request", "e-mail, password or user name"));
        // The account itself is left out of the comparison, so repeating the same request succeeds
        // instead of conflicting with itself.
        for (auto& other : accounts_)
          if (other.get() != a && (lower(other->email) == lower(email) || lower(other->username) == lower(username)))
            return fail(error(409, "conflict", "taken"));
        // Once an e-mail is set, the same e-mail and password must be given again, so only the
        // user name (or the e-mail's letter case) can change here. A new password goes through
        // change_password.
        if (!a->email.empty() && (lower(a->email) != lower(email) || a->password != password))
          return fail(error(409, "conflict", "the account has its credentials"));
        a->email = email;
        a->username = username;
        a->password = password;
        ok();
      },
      fail);
}

void LocalBackend::update_display_name(const std::string& name, Done ok, Fail fail) {
  answer(
      "update_display_name", true,
      [name, ok, fail](Account* a) {
        // As the server counts: well-formed UTF-8, characters rather than bytes, and no control characters.
        bool control = false;
        // This walk only looks for control characters; the well-formedness and the length are
        // judged separately below. Names are not compared with other accounts, so two players may
        // share one.
        std::size_t i = 0;
        char32_t cp = 0;
        while (utf8::next(name, i, cp)) control = control || utf8::is_control(cp);
        const std::size_t chars = utf8::length(name);
        if (!utf8::valid(name) || chars == 0 || chars > 25 || control)
          return fail(error(400, "bad_request", "display name"));
        a->display_name = name;
        ok();
      },
      fail);
}

void LocalBackend::account_info(const std::string& email, Ok<std::string> ok, Fail fail) {
  answer(
      "account_info", true,
      [email, ok, fail](Account* a) {
        // Another account's e-mail answers as an unknown one: no probing which e-mails are taken.
        if (!a->email.empty() && lower(a->email) == lower(email)) return ok(a->id);
        // An account made by device alone has no e-mail and ends here for every address.
        fail(error(404, "not_found", "no such account"));
      },
      fail);
}

void LocalBackend::leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<LeaderboardEntry>> ok,
                               Fail fail) {
  answer(
      "leaderboard", true,
      [this, statistic, start, max, ok, fail](Account*) {
        if (start < 0 || max < 1 || max > 100) return fail(error(400, "bad_request", "start or max"));
        std::vector<const Account*> on;
        for (auto& a : accounts_)
          if (a->stats.count(statistic)) on.push_back(a.get());
        // Highest value first, then the one reached earliest. With A at 50 (tick 3), B at 50 (tick
        // 1) and C at 70, the order is C, B, A.
        std::stable_sort(on.begin(), on.end(), [&](const Account* x, const Account* y) {
          const auto& a = x->stats.at(statistic);
          const auto& b = y->stats.at(statistic);
          return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<LeaderboardEntry> out;
        // start counts from 0, and a start past the end gives an empty list, not an error. Tied
        // players still get different positions here.
        for (int i = start; i < static_cast<int>(on.size()) && static_cast<int>(out.size()) < max; ++i) {
          const Account* a = on[static_cast<std::size_t>(i)];
          out.push_back({i, a->id, a->display_name, a->stats.at(statistic).first});
        }
        ok(out);
      },
      fail);
}

void LocalBackend::leaderboard_around(const std::string& statistic, int radius, Ok<AroundMe> ok, Fail fail) {
  answer(
      "leaderboard_around", true,
      [this, statistic, radius, ok, fail](Account* me) {
        if (radius < 0 || radius > 25) return fail(error(400, "bad_request", "radius"));
        AroundMe out;
        // A player without the statistic gets a successful reply with a default AroundMe, not an
        // error.
        if (!me->stats.count(statistic)) return ok(out);
        std::vector<const Account*> on;
        for (auto& a : accounts_)
          if (a->stats.count(statistic)) on.push_back(a.get());
        std::stable_sort(on.begin(), on.end(), [&](const Account* x, const Account* y) {
          const auto& a = x->stats.at(statistic);
          const auto& b = y->stats.at(statistic);
          return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        const auto rank_of = [&](const Account* a) {
          int higher = 0;
          // The rank is one more than the number of strictly higher values: 70, 50, 50, 40 rank as
          // 1, 2, 2, 4.
          for (const Account* o : on) higher += o->stats.at(statistic).first > a->stats.at(statistic).first ? 1 : 0;
          return higher + 1;  // ties share a rank
        };
        const auto at = static_cast<int>(std::find(on.begin(), on.end(), me) - on.begin());
        out.rank = rank_of(me);
        // The window is cut at the ends of the board and not made up on the other side: with
        // radius 2, the first of ten players gets three entries.
        for (int i = std::max(0, at - radius); i <= std::min(static_cast<int>(on.size()) - 1, at + radius); ++i) {
          const Account* a = on[static_cast<std::size_t>(i)];
          const int r = rank_of(a);
          // The position sent is the shared rank less one, so tied players have the same position,
          // unlike in leaderboard().
          out.entries.push_back({r - 1, a->id, a->display_name, a->stats.at(statistic).first, r});
        }
        ok(out);
      },
      fail);
}

void LocalBackend::daily_submit(const std::string& date, double seconds, const std::vector<DailyMove>& moves,
                                Ok<DailyResult> ok, Fail fail) {
  // Only the number of moves is kept for the check: 10 moves need at least 3 seconds. The
  // comparison is written negated so that a NaN time is refused too.
  answer(
      "daily_submit", true,
      [this, date, seconds, n = static_cast<int>(moves.size()), ok, fail](Account* a) {
        // The server's bound: 0.3 s a pair at the least.
        if (date.size() != 10 || n == 0 || !(seconds >= 0.3 * n) || seconds > 86400)
          return fail(error(400, "implausible", "the moves do not support that time"));
        // Times are kept to the millisecond, so 12.3456 becomes 12.346 before it is compared with
        // the best.
        const double kept_s = static_cast<double>(std::llround(seconds * 1000)) / 1000;
        auto it = a->daily.find(date);
        // Only a strictly faster time replaces the day's best; an equal one keeps the earlier
        // entry and its tick, and so its place on the board.
        if (it == a->daily.end() || kept_s < it->second.seconds) {
          a->daily[date] = {0, a->id, a->display_name, kept_s, n};
          a->daily_at[date] = ++clock_;
        }
        // The reply carries both this run's time and the day's best, which differ when the run was
        // slower.
        ok({date, kept_s, a->daily[date].seconds, n});
      },
      fail);
}

void LocalBackend::daily_board(const std::string& date, int start, int max, Ok<std::vector<DailyEntry>> ok, Fail fail) {
  answer(
      "daily_board", true,
      [this, date, start, max, ok, fail](Account*) {
        if (start < 0 || max < 1 || max > 100) return fail(error(400, "bad_request", "start or max"));
        std::vector<const Account*> on;
        for (auto& a : accounts_)
          if (a->daily.count(date)) on.push_back(a.get());
        // Fastest first; equal times go by which was submitted earlier.
        std::stable_sort(on.begin(), on.end(), [&](const Account* x, const Account* y) {
          const double a = x->daily.at(date).seconds, b = y->daily.at(date).seconds;
          return a != b ? a < b : x->daily_at.at(date) < y->daily_at.at(date);
        });
        std::vector<DailyEntry> out;
        for (int i = start; i < static_cast<int>(on.size()) && static_cast<int>(out.size()) < max; ++i) {
          const Account* a = on[static_cast<std::size_t>(i)];
          DailyEntry e = a->daily.at(date);
          // The stored entry has position 0 and the name from the time of submission, so both are
          // filled in afresh; a renamed player shows the current name.
          e.position = i;
          e.display_name = a->display_name;
          out.push_back(e);
        }
        ok(out);
      },
      fail);
}

void LocalBackend::update_statistics(const std::vector<Statistic>& stats, Done ok, Fail fail) {
  answer(
      "update_statistics", true,
      [this, stats, ok](Account* a) {
        // Unlike SaveStats in execute_cloud, this stores any value, so the level can also go down.
        for (const Statistic& s : stats) set_stat(*a, s.name, s.value);
        ok();
      },
      fail);
}

void LocalBackend::get_statistics(Ok<std::vector<Statistic>> ok, Fail fail) {
  answer(
      "get_statistics", true,
      [ok](Account* a) {
        std::vector<Statistic> out;
        // The map gives the statistics in name order; the ticks stay internal.
        for (auto& [name, v] : a->stats) out.push_back({name, v.first});
        ok(out);
      },
      fail);
}

}  // namespace eng

namespace eng {

// Statistics and save are compared separately, and each is taken whole, never mixed item by item.
// The last step destroys from, so the caller must not touch it afterwards; pointers to into stay
// valid because the list holds accounts by unique_ptr.
void LocalBackend::merge_into(Account& into, Account& from) {
  // The statistics and the save go with the one that has made the most progress; a tie keeps the account's.
  if (level_of(from.stats) > level_of(into.stats)) into.stats = from.stats;
  const auto save_level = [](const CloudRecord& r) { return r.save ? r.save->level : 0; };
  if (save_level(from.save) > save_level(into.save)) into.save = from.save;
  if (into.display_name.empty()) into.display_name = from.display_name;
  accounts_.erase(std::remove_if(accounts_.begin(), accounts_.end(),
                                 [&](const std::unique_ptr<Account>& a) { return a.get() == &from; }),
                  accounts_.end());
}

void LocalBackend::login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) {
  answer(
      "login_email", false,
      [this, email, password, ok, fail](Account*) {
        Account* a = by_email(email);
        // An unknown e-mail and a wrong password get the same error, so the reply does not tell
        // which was wrong.
        if (!a || a->password != password) return fail(error(401, "invalid_credentials", "wrong e-mail or password"));
        session_ = a->id;
        ok(a->id);
      },
      fail);
}

void LocalBackend::link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) {
  answer(
      "link_device", true,
      [this, device_id, ok, fail](Account* me) {
        if (me->password.empty()) return fail(error(403, "forbidden", "the account has no e-mail and password"));
        if (device_id.empty() || device_id.size() > 128) return fail(error(400, "bad_request", "device id"));
        Account* owner = nullptr;
        for (auto& a : accounts_)
          if (std::find(a->devices.begin(), a->devices.end(), device_id) != a->devices.end()) owner = a.get();
        const std::string id = me->id;
        // Linking a device the account already has succeeds without adding it twice.
        if (owner == me) return ok(id);
        // Only an owner without an e-mail can be merged away. Its removal also drops its hold on
        // the device, so the device is then listed under one account.
        if (owner && !owner->email.empty()) return fail(error(409, "conflict", "the device is another player's"));
        if (owner) merge_into(*me, *owner);
        find(id)->devices.push_back(device_id);
        ok(id);
      },
      fail);
}

// Changes nothing: it confirms that the session still names an account, and answer() gives the 401
// when it does not.
void LocalBackend::refresh(Ok<std::string> ok, Fail fail) {
  answer(
      "refresh", true, [ok](Account* a) { ok(a->id); }, fail);
}

void LocalBackend::logout(Done ok, Fail fail) {
  answer(
      "logout", true,
      [this, ok](Account*) {
        // The account and its devices stay. Requests queued behind this one that need a session
        // fail with 401, even in the same pump.
        session_.clear();
        ok();
      },
      fail);
}

void LocalBackend::change_password(const std::string& old_password, const std::string& new_password, Done ok,
                                   Fail fail) {
  answer(
      "change_password", true,
      [old_password, new_password, ok, fail](Account* a) {
        if (a->password.empty()) return fail(error(403, "forbidden", "the account has no password"));
        if (a->password != old_password) return fail(error(403, "invalid_credentials", "wrong password"));
        if (!valid_password(new_password)) return fail(error(400, "bad_request", "password"));
        a->password = new_password;
        ok();
      },
      fail);
}

void LocalBackend::delete_account(const std::string& password, Done ok, Fail fail) {
  answer(
      "delete_account", true,
      [this, password, ok, fail](Account* a) {
        if (a->password != password) return fail(error(403, "invalid_credentials", "wrong password"));
        // The erase below destroys the account a points to, so nothing may use it after that. Its
        // devices go with it, and a later login_device from one of them finds no account.
        session_.clear();
        accounts_.erase(std::remove_if(accounts_.begin(), accounts_.end(),
                                       [a](const std::unique_ptr<Account>& x) { return x.get() == a; }),
                        accounts_.end());
        ok();
      },
      fail);
}

void LocalBackend::save_get(Ok<CloudRecord> ok, Fail fail) {
  answer(
      "save_get", true,
      [ok](Account* a) {
        CloudRecord r = a->save;
        // The flag describes the outcome of a put, so a read reports false.
        r.kept_yours = false;
        ok(r);
      },
      fail);
}

void LocalBackend::save_put(const CloudSave& save, int schema, Ok<CloudRecord> ok, Fail fail) {
  answer(
      "save_put", true,
      [save, schema, ok, fail](Account* a) {
        if (save.level < 1 || schema < 1 || schema > 1000000) return fail(error(400, "bad_request", "save"));
        // The most progress is kept, never the latest write: a lower level changes nothing.
        const bool yours = !a->save.save || save.level >= a->save.save->level;
        // An equal level also replaces the save. With level 12 kept, a put of 11 leaves the save
        // and version alone, while another 12 overwrites the save and raises the version by one.
        if (yours) {
          a->save.save = save;
          a->save.schema = schema;
          ++a->save.version;
        }
        // The reply holds the save that was kept, so a caller whose put lost receives the further
        // one at once.
        CloudRecord r = a->save;
        r.kept_yours = yours;
        ok(r);
      },
      fail);
}

}  // namespace eng
