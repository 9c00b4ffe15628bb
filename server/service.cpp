/*
 * Answers one call at a time. handle wraps route and turns whatever is thrown below it into an
 * Answer, so a check refuses by throwing and the code after it can rely on it having passed. route
 * works in a fixed order: find the call, spend rate budget, parse the body, then either open a
 * session or resolve the ticket to an account and dispatch on the kind of call. Lasting data lives
 * in the store; the service itself holds the rate limiters and a bounded map of password
 * fingerprints, guarded by known_mutex_, that spares repeated slow verifies.
 */
#include "server/service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "server/daily.h"
#include "server/rules.h"
#include "server/secrets.h"

namespace pfs {

using nlohmann::json;

namespace {

// A refusal: thrown anywhere below handle(), answered as a 4xx.
struct Refusal {
  int status;
  // Only the pointer is kept, so code must point at text that outlives the throw, as the string
  // literals passed here do.
  const char* code;
  std::string message;
  int retry_after_s = 0;  // for 429: when to try again
};

// Because this never returns, callers may use a value right after the check that refuses its
// absence, such as dereferencing an optional, without an else branch.
[[noreturn]] void refuse(int status, const char* code, std::string message) {
  throw Refusal{status, code, std::move(message)};
}
[[noreturn]] void bad(std::string message) { refuse(400, "bad_request", std::move(message)); }

// Bytes that are not valid UTF-8 are written as U+FFFD. The library's default is to throw, which
// could turn the building of an answer, even an error answer, into a fault of its own.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer ok(const json& body) { return {200, dump(body), {}}; }

// The members of a request body, each read once and checked as it is read; a member the call does not
// define is refused, so a client's typo is an error rather than a silent default.
class Body {
 public:
  // Only a reference to the JSON is kept, so the parsed document must outlive the Body and any
  // pointer or string reference obtained from it.
  Body(const json& j, std::initializer_list<const char*> known) : j_(j) {
    for (const auto& [key, value] : j.items()) {
      bool found = false;
      for (const char* k : known) found = found || key == k;
      if (!found) bad("unknown member (this call takes only its own members)");
    }
  }
  const json* find(const char* key) const {
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  const std::string& string(const char* key) const {
    const json* v = find(key);
    if (!v || !v->is_string()) bad(std::string(key) + ": a string is required");
    return v->get_ref<const std::string&>();
  }
  bool boolean(const char* key, bool fallback) const {
    // The fallback is for an absent member only. One that is present as null is found, is not a
    // boolean, and is refused.
    const json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) bad(std::string(key) + ": true or false");
    return v->get<bool>();
  }
  std::int64_t integer(const char* key, std::int64_t lo, std::int64_t hi) const {
    const json* v = find(key);
    if (!v) bad(std::string(key) + ": a number is required");
    return integer_of(*v, key, lo, hi);
  }
  static std::int64_t integer_of(const json& v, const std::string& what, std::int64_t lo, std::int64_t hi) {
    bool in = false;
    std::int64_t n = 0;
    // The library reports a non-negative integer as unsigned, and as an integer too, so this test
    // has to come first. Comparing with hi before the cast keeps 18446744073709551615 from turning
    // into -1 and passing a range that allows negatives. It needs hi to be zero or more, which
    // holds for the ranges used here.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      in = u <= static_cast<std::uint64_t>(hi);
      n = in ? static_cast<std::int64_t>(u) : 0;
    } else if (v.is_number_integer()) {
      n = v.get<std::int64_t>();
      in = true;
    }
    // A fraction or a number written as 3.0 reaches this line with in still false, as a string or
    // null does, so all of them get the same refusal as a value out of range.
    if (!in || n < lo || n > hi)
      bad(what + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
  }

 private:
  const json& j_;
};

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kMaxStatisticsPerCall = 25;
constexpr const char* kSaveStatsMembers[] = {"UserCountry", "UserAavatar", "UserLevel"};
// The statistics a client may write with statistics/update: the game's own, but UserLevel, which only
// SaveStats writes, held to its bounds.
constexpr const char* kClientStatistics[] = {"UserCountry", "UserAavatar"};
constexpr int kMaxRadius = 25;

// A cloud save's members: what the game keeps of a player's progress.
constexpr std::int64_t kMaxGold = 1'000'000'000'000'000;
constexpr std::int64_t kMaxCount = 1'000'000'000;  // each item, and the levels counted toward the gift box
constexpr std::int64_t kGiftBoxFull = 10;
constexpr std::int64_t kThemes = 5;
constexpr std::int64_t kMaxSaveSchema = 1000000;

// The members of a cloud save, checked: every one present, each in its range, none other.
std::int32_t checked_save(const json& save, int max_level) {
  if (!save.is_object()) bad("save: an object is required");
  const Body b(save, {"level", "gold", "items", "theme", "gift"});
  const auto level = static_cast<std::int32_t>(b.integer("level", 1, max_level + 1));
  // The returned numbers are dropped, since these calls are made for the refusal they throw. Only
  // the level is handed back, because the caller passes it to the store beside the save's text.
  b.integer("gold", 0, kMaxGold);
  b.integer("theme", 0, kThemes - 1);
  const json* items = b.find("items");
  if (!items || !items->is_object()) bad("save.items: an object with hint, magic and shuffle");
  const Body i(*items, {"hint", "magic", "shuffle"});
  for (const char* item : {"hint", "magic", "shuffle"}) i.integer(item, 0, kMaxCount);
  const json* gift = b.find("gift");
  if (!gift || !gift->is_object()) bad("save.gift: an object with value and shown");
  const Body g(*gift, {"value", "shown"});
  g.integer("value", 0, kMaxCount);
  g.integer("shown", 0, kGiftBoxFull);
  return level;
}

// The first second of the current UTC day, or of the ISO week (from Monday), in microseconds.
std::int64_t period_start_us(const std::string& period, std::int64_t now_s) {
  constexpr std::int64_t kDay = 86400;
  // Integer division drops the time of day: 200000 seconds is day 2, which starts at second
  // 172800.
  const std::int64_t days = now_s / kDay;
  if (period == "day") return days * kDay * 1000000;
  // Day 0 gives (0 + 3) % 7 = 3, so its week began three days earlier. Day 10, a Sunday, gives 6
  // and goes back to day 4, Monday 5 January. Any period other than "day" ends up here, so the
  // caller must have checked the text first.
  const std::int64_t monday = days - (days + 3) % 7;  // 1970-01-01 was a Thursday
  return monday * kDay * 1000000;
}

std::int64_t system_clock_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Ids leave as decimal text, which survives a JSON reader that holds numbers as doubles; such a
// reader could not tell 9007199254740993 from 9007199254740992.
std::string id_text(std::int64_t id) { return std::to_string(id); }

// Credentials from a body, checked; the password is hashed only once the rest has passed.
struct CheckedCredentials {
  // The e-mail is already in its lower-case stored form, while the user name keeps the case it was
  // sent in; hashed adds the lower-case copy.
  std::string email, username, password;
};
CheckedCredentials credentials_of(const Body& b) {
  auto email = normalized_email(b.string("email"));
  if (!email) bad("email: up to 254 characters with one @");
  const std::string& username = b.string("username");
  if (!valid_username(username)) bad("username: 3 to 40 of A-Z a-z 0-9 _ . -");
  const std::string& password = b.string("password");
  if (!valid_password(password)) bad("password: 6 to 128 bytes");
  return {*email, username, password};
}

// This is the slow step: it takes a turn in the hashing queue and throws HashingBusy when the line
// is full. Callers therefore run their cheap conflict check before it.
Credentials hashed(const CheckedCredentials& c) {
  Credentials out{c.email, c.username, lower_ascii(c.username), hash_password(c.password)};
  // Elsewhere an empty hash means that the account has no password, so a failed hash must stop
  // here and not be stored.
  if (out.password_hash.empty()) throw StoreError("password hashing failed (memory)");
  return out;
}

}  // namespace

Answer internal_error() { return {500, error_body("internal", "internal error"), {}}; }

Answer unavailable(int retry_s) {
  return {503,
          error_body("unavailable", "the service is busy or its database is out of reach; try again later"),
          {{"Retry-After", std::to_string(std::max(1, retry_s))}}};
}

std::string error_body(const char* code, const std::string& message) {
  return dump(json{{"error", {{"code", code}, {"message", message}}}});
}

// The limiters are built from options_, as the parameter has been moved from by then, so options_
// must be declared before them in the class. Their burst is a quarter of a minute's calls: 120 a
// minute allows 30 at once, and RateLimiter raises a burst below 1 to 1. An empty clock is
// replaced by the system's.
Service::Service(Store& store, ServiceOptions options, Log log, Clock clock)
    : store_(store),
      options_(std::move(options)),
      log_(std::move(log)),
      clock_(clock ? std::move(clock) : Clock(system_clock_us)),
      devices_(options_.device_per_minute, options_.device_per_minute / 4),
      addresses_(options_.address_per_minute, options_.address_per_minute / 4),
      registrations_(options_.register_per_minute, options_.register_burst) {}

constexpr std::size_t kKnownPasswords = 200000;  // about 25 MiB at most

// A remembered account is answered from its fingerprint alone, yes or no, with no turn in the
// hashing queue. The fingerprint covers the stored hash as well as the password, so code that
// changes the hash must also call remember_password, or the new password would be judged against
// the old entry and turned down.
bool Service::same_password(std::int64_t account, const std::string& password, const std::string& hash) {
  const std::string fingerprint = password_fingerprint(password, hash);
  {
    std::lock_guard lock(known_mutex_);
    if (auto it = known_passwords_.find(account); it != known_passwords_.end()) return it->second == fingerprint;
  }
  // The lock is already released here, so a slow verify for one account does not hold up lookups
  // for the others.
  if (!password_matches(password, hash)) return false;
  remember_password(account, password, hash);
  return true;
}

// Unlike same_password this never consults the remembered fingerprints: login, password change and
// deletion are judged by the hash just read from the store. Success refreshes the entry; failure
// leaves it as it was.
bool Service::verify_password(std::int64_t account, const std::string& password, const std::string& hash) {
  if (!password_matches(password, hash)) return false;
  remember_password(account, password, hash);
  return true;
}

void Service::forget_password(std::int64_t account) {
  std::lock_guard lock(known_mutex_);
  known_passwords_.erase(account);
}

void Service::remember_password(std::int64_t account, const std::string& password, const std::string& hash) {
  const std::string fingerprint = password_fingerprint(password, hash);
  std::lock_guard lock(known_mutex_);
  // An account already in the map is overwritten and needs no room. Otherwise the entry that
  // begin() yields makes way, whatever its age; losing it costs that account one slow verify the
  // next time same_password is asked.
  if (known_passwords_.size() >= kKnownPasswords && !known_passwords_.count(account))
    known_passwords_.erase(known_passwords_.begin());
  known_passwords_[account] = fingerprint;
}

void Service::sweep() {
  try {
    // The clock counts microseconds and sessions are kept in seconds. A std::exception from the
    // store ends as a log line, so the caller carries on and can sweep again later.
    store_.sweep_sessions(clock_() / 1000000);
  } catch (const std::exception& e) {
    if (log_) log_(std::string("session sweep failed: ") + e.what());
  }
}

// HashingBusy is a std::runtime_error, so its handler must stand before the one for
// std::exception, or a full queue would be answered with 500 instead of 503. For an unexpected
// fault the exception's text goes to the log alone, and the client gets the fixed internal error.
Answer Service::handle(const Call& call) {
  try {
    return route(call);
  } catch (const Refusal& r) {
    Answer a{r.status, error_body(r.code, r.message), {}};
    // The floor of 1 covers a Refusal whose retry_after_s was left at 0, which would invite an
    // immediate retry.
    if (r.status == 429) a.headers.emplace_back("Retry-After", std::to_string(std::max(1, r.retry_after_s)));
    return a;
  } catch (const HashingBusy&) {
    return unavailable(1);
  } catch (const StoreUnavailable& e) {
    if (log_) log_(call.method + " " + call.path + ": " + e.what());
    return unavailable(options_.unavailable_retry_s);
  } catch (const std::exception& e) {
    if (log_) log_(call.method + " " + call.path + ": " + e.what());
  } catch (...) {
    if (log_) log_(call.method + " " + call.path + ": unknown fault");
  }
  return internal_error();
}

Answer Service::route(const Call& call) {
  // The clock is read once, so the rate limits, the ticket's expiry and the times written to the
  // store all agree within a call.
  const std::int64_t now_us = clock_();
  const std::int64_t now_s = now_us / 1000000;
  // Spends one call of the key's budget or throws a 429. The wait is rounded up, since 1.2 seconds
  // cut to 1 would send the client back before a token is there.
  const auto limit = [&](RateLimiter& limiter, const std::string& key, const char* whose) {
    double wait = 0;
    if (limiter.allow(key, now_us, &wait)) return;
    throw Refusal{429, "rate_limited", std::string("too many calls from this ") + whose + "; try again later",
                  static_cast<int>(std::ceil(wait))};
  };

  // The health check is answered before any budget is spent or ticket is asked for, so frequent
  // probes neither use up an address's calls nor get refused for them.
  if (call.method == "GET" && call.path == "/health") {
    if (store_.healthy()) return ok({{"ok", true}});
    return {503, dump({{"ok", false}}), {}};
  }
  enum class Kind {
    login,
    reg,
    login_email,
    save_stats,
    username,
    display_name,
    info,
    leaderboard,
    around,
    stats_update,
    stats_get,
    link,
    refresh,
    logout,
    password,
    remove,
    save_get,
    save_put,
    daily_submit,
    daily_board,
  };
  static const std::pair<const char*, Kind> kCalls[] = {
      {"/v1/login/device", Kind::login},
      {"/v1/register", Kind::reg},
      {"/v1/login/email", Kind::login_email},
      {"/v1/account/link", Kind::link},
      {"/v1/session/refresh", Kind::refresh},
      {"/v1/logout", Kind::logout},
      {"/v1/account/password", Kind::password},
      {"/v1/account/delete", Kind::remove},
      {"/v1/save/get", Kind::save_get},
      {"/v1/save/put", Kind::save_put},
      {"/v1/leaderboard/around", Kind::around},
      {"/v1/cloud/SaveStats", Kind::save_stats},
      {"/v1/account/username", Kind::username},
      {"/v1/account/display-name", Kind::display_name},
      {"/v1/account/info", Kind::info},
      {"/v1/leaderboard", Kind::leaderboard},
      {"/v1/statistics/update", Kind::stats_update},
      {"/v1/statistics/get", Kind::stats_get},
      {"/v1/daily/submit", Kind::daily_submit},
      {"/v1/daily/board", Kind::daily_board},
  };
  const Kind* kind = nullptr;
  // k is a reference into the static table, so the pointer stays valid after the loop; a copy of
  // the pair would leave it dangling.
  for (const auto& [path, k] : kCalls)
    if (call.path == path) kind = &k;
  // A known path with another method gets the same 404 as an unknown path, and neither spends any
  // rate budget.
  if (!kind || call.method != "POST") {
    if (call.path.starts_with("/v1/cloud/")) refuse(404, "not_found", "no such cloud function");
    refuse(404, "not_found", "no such call");
  }

  // A registration and a login by e-mail spend their own budget, not the address's ordinary calls.
  if (*kind == Kind::reg || *kind == Kind::login_email) limit(registrations_, "r:" + call.address, "address");
  else limit(addresses_, call.address, "address");

  // The last argument turns parse exceptions off, so bad text comes back as a discarded value and
  // is answered 400 rather than 500. The address's budget is already spent, so malformed bodies
  // count toward it as well.
  const json parsed = json::parse(call.body, nullptr, false);
  if (parsed.is_discarded()) bad("the body is not JSON");
  if (!parsed.is_object()) bad("the body must be a JSON object");

  // The calls before a session.
  if (*kind == Kind::login || *kind == Kind::reg || *kind == Kind::login_email) {
    const Body b = *kind == Kind::login         ? Body(parsed, {"title", "device_id", "create_account"})
                   : *kind == Kind::login_email ? Body(parsed, {"title", "email", "password"})
                                                : Body(parsed, {"title", "email", "password", "username"});
    const std::string& title = b.string("title");
    if (!valid_title(title)) bad("title: 1 to 32 of A-Z a-z 0-9 _ -");
    if (title != options_.title) refuse(404, "not_found", "no such title");
    std::int64_t account = 0;
    json answer;
    // The ticket is drawn before the account is known, because a new device's account and its
    // session are written in one store call that needs the ticket's hash.
    const std::string ticket = new_ticket();
    const std::int64_t expires_s = now_s + options_.ticket_seconds;
    bool session_written = false;
    if (*kind == Kind::login) {
      const std::string& device = b.string("device_id");
      if (!valid_device_id(device)) bad("device_id: 1 to 128 printable ASCII characters");
      const bool create = b.boolean("create_account", false);
      // Device ids and account ids share this limiter; the prefixes "d:" and "a:" keep device "17"
      // and account 17 in separate buckets.
      limit(devices_, "d:" + device, "device");
      // A new device's session is written with its account; a known one's once it is judged, below.
      const auto login = store_.login_device_with_session(device, create, now_s, ticket_hash(ticket), expires_s);
      session_written = login && login->created;
      if (!login) refuse(404, "not_found", "no account for this device");
      account = login->account_id;
      if (!login->created) {
        // The ban is judged before add_session further down, so a banned account leaves with no
        // session written. An account created by this very call skips the check.
        const auto a = store_.account(account);
        if (a && a->banned) refuse(403, "forbidden", "this account is banned");
      }
      answer["created"] = login->created;
    } else if (*kind == Kind::login_email) {
      // One answer for an unknown e-mail and a wrong password, after the same work: nothing tells them apart.
      const auto email = normalized_email(b.string("email"));
      if (!email) bad("email: up to 254 characters with one @");
      const std::string& password = b.string("password");
      if (!valid_password(password)) bad("password: 6 to 128 bytes");
      // This second budget follows the e-mail whatever address the calls come from. The normalized
      // form is the key, so changing the case does not open a fresh bucket, and it is spent before
      // the lookup, so known and unknown e-mails are limited alike.
      limit(registrations_, "e:" + *email, "e-mail");
      const auto found = store_.account_by_email(*email);
      // The hash is made on the first login by e-mail and then kept. Making it takes a turn in the
      // queue; if that throws HashingBusy, the language runs the initialisation again on the next
      // call.
      static const std::string kNobody = hash_password("no account has this password");
      // For an unknown e-mail the verify runs only for the work it does: the comma operator drops
      // its result, so the outcome is false whatever password was sent.
      const bool matches = found ? verify_password(found->id, password, found->password_hash)
                                 : (password_matches(password, kNobody), false);
      if (!matches) refuse(401, "invalid_credentials", "the e-mail or the password is wrong");
      // The ban is disclosed only after the password has matched; before that, a banned account
      // answers like any other.
      if (found->banned) refuse(403, "forbidden", "this account is banned");
      account = found->id;
    } else {
      const auto c = credentials_of(b);
      const auto taken = [&] { refuse(409, "conflict", "the e-mail or the user name belongs to another account"); };
      // This look-up spares the slow hash in the common conflict. It cannot replace the check on
      // register_account below, because another registration may take the name while the hash is
      // being made.
      if (store_.credentials_taken(c.email, lower_ascii(c.username), 0)) taken();
      const Credentials hashed_c = hashed(c);
      const auto id = store_.register_account(hashed_c, now_s);
      if (!id) taken();
      account = *id;
      // Remembering the password now lets a later username call with the same credentials be
      // answered without a slow verify.
      remember_password(account, c.password, hashed_c.password_hash);
    }
    // The store is given the ticket's hash only; the ticket itself leaves in the answer and cannot
    // be read back later.
    if (!session_written) store_.add_session(ticket_hash(ticket), account, expires_s);
    answer["account_id"] = id_text(account);
    answer["ticket"] = ticket;
    answer["expires_in"] = options_.ticket_seconds;
    return ok(answer);
  }

  // Everything else acts on the account of the session.
  std::string_view auth = call.authorization;
  constexpr std::string_view kScheme = "bearer ";
  // The length is checked first, so the prefix compared is a full seven characters. Lowercasing it
  // accepts "Bearer" and "BEARER" alike, while the ticket after it keeps its case.
  if (auth.size() < kScheme.size() || lower_ascii(auth.substr(0, kScheme.size())) != kScheme)
    refuse(401, "unauthorized", "log in first (Authorization: Bearer TICKET)");
  auth.remove_prefix(kScheme.size());
  std::optional<std::int64_t> account;
  // A malformed ticket leaves the hash empty and skips the store, yet gets the same 401 as an
  // unknown one. The hash is kept because refresh, logout and password change use it to name the
  // current session.
  const std::string session_hash = ticket_shaped(auth) ? ticket_hash(auth) : std::string();
  if (!session_hash.empty()) account = store_.session_account(session_hash, now_s);
  if (!account) refuse(401, "unauthorized", "the ticket is unknown or has expired; log in again");
  // This budget belongs to the account, so several sessions of one account share it, on top of the
  // address budget already spent.
  limit(devices_, "a:" + id_text(*account), "device");

  switch (*kind) {
    case Kind::save_stats: {
      const Body b(parsed, {"generate_event", "args"});
      // The value is not used; the call is there to refuse anything but true or false.
      b.boolean("generate_event", false);
      const json* args = b.find("args");
      if (!args || !args->is_object()) bad("args: an object is required");
      std::vector<Stat> stats;
      std::optional<std::int32_t> level;
      for (const auto& [key, value] : args->items()) {
        bool known = false;
        for (const char* k : kSaveStatsMembers) known = known || key == k;
        if (!known) bad("args: only UserCountry, UserAavatar and UserLevel");
        // The range check makes the narrowing cast exact. Nothing is written inside this loop, so
        // a bad member anywhere in args leaves the account unchanged.
        const auto n = static_cast<std::int32_t>(Body::integer_of(value, "args." + key, kInt32Min, kInt32Max));
        if (key == kLevelStatistic) level = n;
        else stats.push_back({key, n});
      }
      // The ordinary statistics go first: when they would exceed the limit the call is refused
      // here, before the level is raised.
      if (!stats.empty() && !store_.set_statistics(*account, stats, now_us, options_.max_statistics))
        refuse(400, "bad_request",
               "an account holds at most " + std::to_string(options_.max_statistics) + " statistics");
      // UserLevel is the level the player is on (one past the last once every level is played). The best
      // value is kept, and one past the table or a climb faster than the bound is held to it rather than
      // refused: the player's real progress arrives with the writes after. Below 1 it changes nothing.
      if (level && *level >= 1)
        store_.raise_statistic(*account, kLevelStatistic, std::min(*level, options_.max_level + 1), now_us,
                               options_.level_per_minute, options_.level_burst);
      return ok({{"result", json::object()}});
    }
    case Kind::username: {
      const Body b(parsed, {"email", "password", "username"});
      const auto c = credentials_of(b);
      const auto mine = store_.account(*account);
      if (!mine) refuse(401, "unauthorized", "the account is gone; log in again");
      // An empty e-mail means that the account has no credentials yet, and only then does the call
      // go on to attach some.
      if (!mine->email.empty()) {
        // The same credentials again (a retry whose answer was lost, and the game's every home visit)
        // succeed; any others would replace a password without knowing it.
        if (mine->email == c.email && lower_ascii(mine->username) == lower_ascii(c.username) &&
            same_password(*account, c.password, mine->password_hash))
          return ok(json::object());
        refuse(409, "conflict", "this account already has an e-mail and a password");
      }
      // These budgets are spent only after the repeat check above, so resending the same
      // credentials costs nothing from them. The first key is the one registration uses, so both
      // calls draw on one bucket per address.
      limit(registrations_, "r:" + call.address, "address");
      limit(registrations_, "a:" + id_text(*account), "account");
      const auto taken = [&] { refuse(409, "conflict", "the e-mail or the user name belongs to another account"); };
      if (store_.credentials_taken(c.email, lower_ascii(c.username), *account)) taken();
      const Credentials hashed_c = hashed(c);
      // The names may have been taken while the password was being hashed, so the store's own
      // answer decides, not the earlier look-up.
      if (!store_.attach_credentials(*account, hashed_c)) taken();
      remember_password(*account, c.password, hashed_c.password_hash);
      return ok(json::object());
    }
    case Kind::display_name: {
      const Body b(parsed, {"display_name"});
      const std::string& name = b.string("display_name");
      if (!valid_display_name(name)) bad("display_name: 1 to 25 of A-Z a-z 0-9 space _ . -, no space at either end");
      store_.set_display_name(*account, name);
      return ok({{"display_name", name}});
    }
    case Kind::info: {
      const Body b(parsed, {"email"});
      const auto email = normalized_email(b.string("email"));
      if (!email) bad("email: up to 254 characters with one @");
      // Only about the caller's own account: another's e-mail and an unknown one answer alike, so a session
      // cannot tell which e-mails are registered.
      const auto found = store_.account(*account);
      // An account without an e-mail never matches, because a normalized e-mail has at least three
      // characters.
      if (!found || found->email != *email) refuse(404, "not_found", "no account of yours has this e-mail");
      return ok(
          {{"account_id", id_text(found->id)}, {"username", found->username}, {"display_name", found->display_name}});
    }
    // These two receive the parsed object without a Body around it: so far it is known only to be
    // a JSON object, and its members are unchecked.
    case Kind::daily_submit: return daily_submit(store_, *account, parsed, now_us);
    case Kind::daily_board: return daily_board(store_, parsed);
    case Kind::leaderboard: {
      const Body b(parsed, {"statistic", "start", "max", "period"});
      const std::string& name = b.string("statistic");
      if (!valid_statistic_name(name)) bad("statistic: 1 to 32 of A-Z a-z 0-9 _");
      const auto start = b.integer("start", 0, kInt32Max);
      const auto max = static_cast<int>(b.integer("max", 1, 100));
      // Without a period the board covers all time, which is passed to the store as a start of 0.
      const std::string period = b.find("period") ? b.string("period") : "all";
      if (period != "all" && period != "day" && period != "week") bad("period: all, day or week");
      const std::int64_t since = period == "all" ? 0 : period_start_us(period, now_s);
      json entries = json::array();
      for (const BoardEntry& e : store_.leaderboard(name, start, max, since)) {
        entries.push_back({{"position", e.position},
                           {"account_id", id_text(e.account_id)},
                           {"display_name", e.display_name},
                           {"value", e.value}});
      }
      return ok({{"entries", std::move(entries)}});
    }
    case Kind::stats_update: {
      const Body b(parsed, {"statistics"});
      const json* list = b.find("statistics");
      if (!list || !list->is_array() || list->empty() || list->size() > kMaxStatisticsPerCall)
        bad("statistics: an array of 1 to " + std::to_string(kMaxStatisticsPerCall) + " entries");
      std::vector<Stat> stats;
      std::set<std::string> seen;
      for (const json& item : *list) {
        if (!item.is_object()) bad("statistics: each entry is an object with name and value");
        const Body e(item, {"name", "value"});
        const std::string& name = e.string("name");
        if (!valid_statistic_name(name)) bad("statistics: name: 1 to 32 of A-Z a-z 0-9 _");
        bool known = false;
        for (const char* k : kClientStatistics) known = known || name == k;
        for (const std::string& prefix : options_.statistics_prefixes) known = known || name.starts_with(prefix);
        // This comes after the prefixes so that the level stays excluded even when a configured
        // prefix such as "User" would match it.
        known = known && name != kLevelStatistic;
        if (!known) bad("statistics: name: only UserCountry and UserAavatar (UserLevel goes through SaveStats)");
        // Each name reaches the store once, so the result cannot depend on which of two values is
        // written last.
        if (!seen.insert(name).second) bad("statistics: a name appears twice");
        stats.push_back({name, static_cast<std::int32_t>(e.integer("value", kInt32Min, kInt32Max))});
      }
      // The store is called once, after every entry has passed, so one bad entry means that none
      // of the list is written.
      if (!store_.set_statistics(*account, stats, now_us, options_.max_statistics))
        refuse(400, "bad_request",
               "an account holds at most " + std::to_string(options_.max_statistics) + " statistics");
      return ok(json::object());
    }
    case Kind::stats_get: {
      // An empty list of known members makes any member an error, so the body has to be {}.
      const Body b(parsed, {});
      json out = json::array();
      for (const Stat& s : store_.statistics(*account)) out.push_back({{"name", s.name}, {"value", s.value}});
      return ok({{"statistics", std::move(out)}});
    }
    case Kind::around: {
      const Body b(parsed, {"statistic", "radius"});
      const std::string& name = b.string("statistic");
      if (!valid_statistic_name(name)) bad("statistic: 1 to 32 of A-Z a-z 0-9 _");
      const auto radius = static_cast<int>(b.integer("radius", 0, kMaxRadius));
      const Around around = store_.around(name, *account, radius);
      json entries = json::array();
      for (const BoardEntry& e : around.entries) {
        entries.push_back({{"rank", e.position},
                           {"account_id", id_text(e.account_id)},
                           {"display_name", e.display_name},
                           {"value", e.value}});
      }
      // Without a rank the member is still present, as a JSON null, next to whatever entries the
      // store returned.
      return ok({{"rank", around.rank ? json(*around.rank) : json()}, {"entries", std::move(entries)}});
    }
    case Kind::link: {
      const Body b(parsed, {"device_id"});
      const std::string& device = b.string("device_id");
      if (!valid_device_id(device)) bad("device_id: 1 to 128 printable ASCII characters");
      const auto mine = store_.account(*account);
      // An account without an e-mail is turned away before the store is asked to link anything.
      if (!mine || mine->email.empty())
        refuse(403, "forbidden", "log in with an e-mail and a password to link a device");
      // Only conflict is an error here; any other result counts as the device being linked.
      if (store_.link_device(*account, device) == LinkResult::conflict)
        refuse(409, "conflict", "this device logs into another account with an e-mail of its own");
      return ok({{"account_id", id_text(*account)}});
    }
    case Kind::refresh: {
      const Body b(parsed, {});
      const std::string ticket = new_ticket();
      // The new session is written before the old one is removed. If the first write throws, the
      // client's present ticket has not been touched; in the other order it could be left with
      // none.
      store_.add_session(ticket_hash(ticket), *account, now_s + options_.ticket_seconds);
      store_.remove_session(session_hash);
      return ok({{"account_id", id_text(*account)}, {"ticket", ticket}, {"expires_in", options_.ticket_seconds}});
    }
    case Kind::logout: {
      const Body b(parsed, {});
      // Only the session of this ticket ends; the account's other sessions are not touched.
      store_.remove_session(session_hash);
      return ok(json::object());
    }
    case Kind::password: {
      const Body b(parsed, {"old", "new"});
      const std::string& old_password = b.string("old");
      const std::string& new_password = b.string("new");
      // Only the new password is held to the length rule; the old one is judged by the verify
      // alone.
      if (!valid_password(new_password)) bad("new: 6 to 128 bytes");
      const auto mine = store_.account(*account);
      if (!mine || mine->password_hash.empty()) refuse(403, "forbidden", "this account has no password");
      // A stolen ticket must not guess the password fast either.
      limit(registrations_, "a:" + id_text(*account), "account");
      if (!verify_password(*account, old_password, mine->password_hash))
        refuse(403, "invalid_credentials", "the password is wrong");
      const std::string hash = hash_password(new_password);
      // Stopping here, before the store is touched, leaves the old password and all sessions as
      // they were.
      if (hash.empty()) throw StoreError("password hashing failed (memory)");
      store_.set_password(*account, hash);
      // Every other session ends: whoever knew the old password is logged out.
      store_.remove_sessions(*account, session_hash);
      // This replaces the fingerprint made from the old hash; left in place, it would make
      // same_password turn down the new password.
      remember_password(*account, new_password, hash);
      return ok(json::object());
    }
    case Kind::remove: {
      const Body b(parsed, {"password"});
      const auto mine = store_.account(*account);
      if (!mine) refuse(401, "unauthorized", "the account is gone; log in again");
      // With a password on the account, the ticket alone is not enough to delete it. An account
      // without one needs only the ticket, and sending a password for it is refused as a mistake.
      if (!mine->password_hash.empty()) {
        limit(registrations_, "a:" + id_text(*account), "account");
        // Testing for the member first gives a missing password the same 403 as a wrong one;
        // string alone would answer 400.
        if (!b.find("password") || !verify_password(*account, b.string("password"), mine->password_hash))
          refuse(403, "invalid_credentials", "the password is wrong");
      } else if (b.find("password")) {
        bad("password: this account has none");
      }
      store_.remove_account(*account);
      // The fingerprint goes after the account, so if the removal throws, the entry still fits the
      // account.
      forget_password(*account);
      return ok(json::object());
    }
    case Kind::save_get: {
      const Body b(parsed, {});
      const auto kept = store_.save(*account);
      // Schema 0 cannot be mistaken for a real save's, since save_put accepts only 1 and up.
      if (!kept) return ok({{"save", nullptr}, {"schema", 0}, {"version", 0}});
      // The store holds the save as text; parsing it puts an object into the answer rather than a
      // quoted string.
      return ok({{"save", json::parse(kept->body)}, {"schema", kept->schema}, {"version", kept->version}});
    }
    case Kind::save_put: {
      const Body b(parsed, {"save", "schema"});
      const auto schema = static_cast<std::int32_t>(b.integer("schema", 1, kMaxSaveSchema));
      const json* save = b.find("save");
      if (!save) bad("save: an object is required");
      const std::int32_t level = checked_save(*save, options_.max_level);
      // Writing the save out again drops the client's whitespace and sorts the members by name, so
      // the size limit below applies to this compact text, and equal saves give equal text.
      const std::string text = dump(*save);
      if (text.size() > options_.max_save_bytes)
        refuse(413, "too_large", "a save is at most " + std::to_string(options_.max_save_bytes) + " bytes");
      const SaveRecord kept = store_.put_save(*account, {text, level, schema, 0}, now_us);
      // The answer is built from what the store returned, which may be another save than the one
      // sent. "yours" means that the text and level kept equal those sent, so resending a save the
      // store already holds also reads "yours".
      return ok({{"save", json::parse(kept.body)},
                 {"schema", kept.schema},
                 {"version", kept.version},
                 {"kept", kept.body == text && kept.level == level ? "yours" : "server"}});
    }
    // These kinds were answered before the session check and do not get here. With them listed and
    // no default, a compiler can warn when a new Kind has no case.
    case Kind::login:
    case Kind::reg:
    case Kind::login_email: break;
  }
  refuse(404, "not_found", "no such call");
}

}  // namespace pfs
