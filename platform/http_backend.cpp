// The backend client's calls, its session and its URL rule.
#include "platform/http_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "platform/log.h"

namespace eng {

namespace {

// Turns the game's backend calls into JSON POST requests and checks each reply before handing it
// on. A method builds a body and gives it to call(), which refuses it or sends it through the
// transport; the reply ends in the caller's ok or fail. Login, registration and refresh replies
// store a ticket in ticket_, which the session calls then send. parse_backend_url decides which
// servers may be used at all. ServerLink asks /health until the server answers as the game's own
// and holds other calls back meanwhile. pump() must be called regularly, as it drives the
// transport and delivers the refusals made without sending.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only s is lowered, so prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

// ok is set in one place, at the end of parse_backend_url, so a refused URL carries just its
// reason.
BackendUrl refuse(std::string why) {
  BackendUrl u;
  u.error = std::move(why);
  return u;
}

// The cast matters: the ctype functions are undefined for a negative char, which a byte above 127
// can be.
bool host_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// Characters a path prefix may hold: unreserved ones, percent escapes and slashes.
bool path_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' ||
         c == '%';
}

// Cloud function names go into the path: letters, digits and underscores only.
bool valid_function(const std::string& f) {
  // The name is joined to the path unescaped, so a slash, a dot or a question mark could name a
  // different route.
  if (f.empty() || f.size() > 64) return false;
  for (char c : f)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Used when an error reply brings no code of its own. 503 gives "internal", while 418 or a
// redirect gives "http_error".
const char* code_for(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not_found";
    case 409: return "conflict";
    case 413: return "too_large";
    case 429: return "rate_limited";
    default: return status >= 500 ? "internal" : "http_error";
  }
}

json::Value stat_list(const std::vector<Statistic>& stats) {
  json::Value list = json::Value::array();
  for (const Statistic& s : stats) {
    json::Value e = json::Value::object();
    e.set("name", s.name);
    e.set("value", static_cast<int>(s.value));
    list.push(std::move(e));
  }
  return list;
}

// Held as 64-bit values to be passed to as_integer; a number that passes them fits the later cast
// to int32_t.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Reports status 200 for any reply that came back as a success but has the wrong shape.
BackendError bad_reply(const char* what) { return {200, "bad_reply", what}; }

// The names and nesting must match read_save, which reads the same shape back. set() returns the
// stored member, so items and gift are filled in place, each finished before v gets its next
// member.
json::Value save_json(const CloudSave& s) {
  json::Value v = json::Value::object();
  v.set("level", static_cast<int>(s.level));
  v.set("gold", s.gold);
  json::Value& items = v.set("items", json::Value::object());
  items.set("hint", s.hint);
  items.set("magic", s.magic);
  items.set("shuffle", s.shuffle);
  v.set("theme", static_cast<int>(s.theme));
  json::Value& gift = v.set("gift", json::Value::object());
  gift.set("value", s.gift_value);
  gift.set("shown", static_cast<int>(s.gift_shown));
  return v;
}

// A member's whole number within [lo, hi], or none.
std::optional<std::int64_t> integer_at(const json::Value& v, const char* key, std::int64_t lo, std::int64_t hi) {
  // A value that is not an object and an object without the key both give none, so callers need
  // only one test.
  const json::Value* m = v.is_object() ? v.find(key) : nullptr;
  return m ? m->as_integer(lo, hi) : std::nullopt;
}

// A save as the server writes it back, held to the protocol's ranges; none when any member is missing or out
// of range, so a bad record never reaches the game's store.
std::optional<CloudSave> read_save(const json::Value& v) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  const json::Value* items = v.is_object() ? v.find("items") : nullptr;
  const json::Value* gift = v.is_object() ? v.find("gift") : nullptr;
  // Both are dereferenced below, so this test has to come first.
  if (!items || !gift) return std::nullopt;
  // The gold limit is 10^18, which still fits a signed 64-bit integer (about 9.2 * 10^18).
  const auto level = integer_at(v, "level", 1, kIntMax), gold = integer_at(v, "gold", 0, 1'000'000'000'000'000'000);
  const auto hint = integer_at(*items, "hint", 0, kBillion), magic = integer_at(*items, "magic", 0, kBillion),
             shuffle = integer_at(*items, "shuffle", 0, kBillion);
  const auto theme = integer_at(v, "theme", 0, 4), value = integer_at(*gift, "value", 0, kBillion),
             shown = integer_at(*gift, "shown", 0, 10);
  // All or nothing: a theme of 5 alone rejects the whole save, rather than leaving a mix of read
  // and default values.
  if (!level || !gold || !hint || !magic || !shuffle || !theme || !value || !shown) return std::nullopt;
  CloudSave s;
  s.level = static_cast<std::int32_t>(*level);
  s.gold = *gold;
  s.hint = *hint;
  s.magic = *magic;
  s.shuffle = *shuffle;
  s.theme = static_cast<std::int32_t>(*theme);
  s.gift_value = *value;
  s.gift_shown = static_cast<std::int32_t>(*shown);
  return s;
}

// v must be an object, which call() makes sure of before it runs a reply handler. A null save is a
// valid record with r.save empty, but a save that is present and broken fails the whole record.
std::optional<CloudRecord> read_record(const json::Value& v) {
  const json::Value* save = v.find("save");
  const auto schema = integer_at(v, "schema", 0, 1'000'000);
  const auto version = integer_at(v, "version", 0, std::numeric_limits<std::int64_t>::max());
  if (!save || !schema || !version) return std::nullopt;
  CloudRecord r;
  r.schema = static_cast<int>(*schema);
  r.version = *version;
  r.kept_yours = v.string_at("kept") == "yours";
  if (!save->is_null()) {
    r.save = read_save(*save);
    if (!r.save) return std::nullopt;
  }
  return r;
}

}  // namespace

HttpReply read_reply(int status, std::string_view body) {
  // Tested before parsing, so an oversized body costs no parse. A body of exactly kMaxReplyBytes
  // is still read.
  if (body.size() > kMaxReplyBytes) return too_large_reply(status);
  HttpReply r;
  r.status = status;
  r.json = json::Value::parse(body);
  return r;
}

// Keeps the real status, which may well be 200; call() therefore tests too_large before it looks
// at the status.
HttpReply too_large_reply(int status) {
  HttpReply r;
  r.status = status;
  r.too_large = true;
  r.error = "the reply passed the cap of " + std::to_string(kMaxReplyBytes) + " bytes";
  return r;
}

HttpReply no_answer(std::string why) {
  HttpReply r;
  r.error = std::move(why);
  return r;
}

// The port is written even when it is the scheme's default, so an https URL without one ends in
// ":443".
std::string BackendUrl::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

// Cuts the URL into scheme, host, port and path prefix and returns at the first rule broken. After
// the scheme, "Game:8443/api/" gives host "game", port 8443 and prefix "/api".
BackendUrl parse_backend_url(std::string_view url) {
  BackendUrl u;
  std::string_view rest;
  if (starts_with_nocase(url, "https://")) {
    u.scheme = "https";
    u.port = 443;
    rest = url.substr(8);
  } else if (starts_with_nocase(url, "http://")) {
    u.scheme = "http";
    u.port = 80;
    rest = url.substr(7);
  } else {
    return refuse("the backend URL must start with https:// (or http://127.0.0.1)");
  }
  // Without any of these characters end is npos: the authority is then the whole rest and the path
  // is empty.
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  const std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.empty()) return refuse("the backend URL has no host");
  // In a URL the text before '@' is user information and the host comes after it.
  if (authority.find('@') != std::string_view::npos) return refuse("the backend URL may not carry credentials");
  if (path.find_first_of("?#") != std::string_view::npos)
    return refuse("the backend URL may not carry a query or a fragment");
  for (char c : path)
    if (!path_char(c)) return refuse("the backend URL's path has a character it may not hold");

  std::string_view host = authority, port;
  // An IPv6 address has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "[::1]" and port "8080". The brackets stay in the host, since origin()
  // needs them.
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return refuse("the backend URL's host is not closed by ]");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return refuse("the backend URL's host is followed by text");
    if (!after.empty()) port = after.substr(1);
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return refuse("bad IPv6 host");
  } else {
    // The first colon splits, so in "game:1:2" the port becomes "1:2" and fails the digit test
    // below.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    for (char c : host)
      if (!host_name_char(c)) return refuse("the backend URL's host has a character it may not hold");
  }
  if (host.empty() || host == "[]") return refuse("the backend URL has no host");
  // "game:" leaves port empty just as "game" does, so the two are told apart by the authority's
  // last character. "[::1]" ends in a bracket and passes.
  if (authority.find(':') != std::string_view::npos && authority.back() == ':')
    return refuse("the backend URL's port is empty");
  if (!port.empty()) {
    // At most five digits means p reaches 99999 at the highest, so the sum below cannot overflow
    // an int.
    if (port.size() > 5) return refuse("the backend URL's port is out of range");
    int p = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return refuse("the backend URL's port is not a number");
      p = p * 10 + (c - '0');
    }
    if (p < 1 || p > 65535) return refuse("the backend URL's port is out of range");
    u.port = p;
  }
  u.host = lower(host);
  // Plain HTTP would carry the session ticket and passwords in the clear: only to this machine's own server.
  if (u.scheme == "http" && u.host != "127.0.0.1") return refuse("plain http is allowed only to 127.0.0.1; use https");
  // call() appends paths that begin with a slash, so "/api/" would give "/api//health". A path of
  // "/" becomes an empty prefix.
  std::string prefix(path);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  u.prefix = std::move(prefix);
  u.ok = true;
  return u;
}

// Reads "key,value" lines. The value is all that follows the first comma, so it may hold commas
// itself, and "key," sets an empty value in place of the fallback. With "a,1" and then "a,2", the
// key "a" gives "2".
std::string settings_value(std::string_view settings, std::string_view key, std::string fallback) {
  std::string found = std::move(fallback);
  std::size_t at = 0;
  while (at <= settings.size()) {
    std::size_t nl = settings.find('\n', at);
    if (nl == std::string_view::npos) nl = settings.size();
    std::string_view line = settings.substr(at, nl - at);
    // After the last line this is size + 1, which ends the loop; an empty settings text makes one
    // pass over an empty line.
    at = nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t comma = line.find(',');
    // As the game's own reader: the last row of a key wins.
    if (comma != std::string_view::npos && line.substr(0, comma) == key) found = std::string(line.substr(comma + 1));
  }
  return found;
}

// The first source that is present wins: option, then environment, then setting. Presence means a
// non-null pointer, so an empty option still overrides the two below it.
BackendChoice choose_backend(const char* option, const char* env, std::string_view setting) {
  BackendChoice c;
  if (option) {
    c.url = option;
    c.source = "--backend";
  } else if (env) {
    c.url = env;
    c.source = "PAIRFALL_BACKEND";
  } else {
    c.url = std::string(setting);
    c.source = "the settings' backend_url";
  }
  // Lets a stronger source switch the backend off although a weaker one names a server.
  if (c.url == "none") c.url.clear();
  if (c.configured()) {
    // Parsed here just to report an error together with its source; HttpBackend parses the URL
    // again for itself.
    const BackendUrl u = parse_backend_url(c.url);
    if (!u.ok) c.error = c.source + ": " + u.error;
  }
  return c;
}

// {"ok":true} passes. {"ok":true,"version":1} fails on the member count, and {"ok":1} fails
// because it is not a boolean.
bool health_is_ours(const json::Value& body) {
  // Exactly the server's body: a health check of another program often says "ok" too, beside other fields.
  const json::Value* ok = body.is_object() && body.members().size() == 1 ? body.find("ok") : nullptr;
  return ok && ok->is_bool() && ok->as_bool();
}

// A bad URL does not stop construction; it stays in url_ and call() refuses every request with its
// error.
HttpBackend::HttpBackend(const std::string& base_url, std::unique_ptr<HttpTransport> transport, Log* log)
    : url_(parse_backend_url(base_url)), transport_(std::move(transport)), log_(log) {}

HttpBackend::~HttpBackend() = default;

void HttpBackend::note(const std::string& line) {
  if (log_) log_->write("backend: " + line);
}

// Waits for pump(), so a caller's fail does not run inside the very call it has just made.
void HttpBackend::fail_later(Fail fail, BackendError e) {
  queued_.emplace_back([fail = std::move(fail), e = std::move(e)] {
    if (fail) fail(e);
  });
}

// Refuses in a fixed order: bad URL, server not up, no ticket. Otherwise it sends, and the reply
// runs either on_ok or fail. on_ok is called untested, so it must hold a function; fail may be
// empty. body is read before call() returns, so a caller may pass the address of a local.
void HttpBackend::call(const char* method, const std::string& path, const json::Value* body, bool needs_session,
                       Reply on_ok, Fail fail) {
  const std::string what = std::string(method) + " " + path;
  // The health question's answer is its asker's to log (ServerLink, once a change): asked again every so
  // often, it would fill the log.
  const bool quiet = path == "/health";
  if (!url_.ok) {
    if (!quiet) note("refused " + what + ": " + url_.error);
    fail_later(std::move(fail), {0, "refused", url_.error});
    return;
  }
  // /health is let through because its answer is what brings the link up; holding it back too
  // would keep the gate shut for good.
  if (open_ && path != "/health" && !open_()) {
    fail_later(std::move(fail), {0, "unreachable", "the server has not answered as the game's server"});
    return;
  }
  // Answered here as the server would answer a missing session, without a request.
  if (needs_session && ticket_.empty()) {
    fail_later(std::move(fail), {401, "unauthorized", "log in first"});
    return;
  }
  HttpRequest req;
  req.method = method;
  req.url = url_.origin() + url_.prefix + path;
  if (body) req.body = body->dump();
  if (needs_session) req.bearer = ticket_;
  // sent remembers the ticket this request went out with, since ticket_ may have changed by the
  // time the reply comes. The handler also keeps this, so it must not run after the HttpBackend is
  // gone.
  transport_->send(std::move(req), [this, what, quiet, sent = needs_session ? ticket_ : std::string(),
                                    on_ok = std::move(on_ok), fail = std::move(fail)](const HttpReply& r) {
    BackendError e;
    if (r.too_large) {
      e = {r.status, "reply_too_large", r.error};
    } else if (r.status == 0) {
      e = {0, "unreachable", r.error.empty() ? "no answer" : r.error};
    } else {
      const std::optional<json::Value>& v = r.json;
      if (r.status >= 200 && r.status < 300) {
        // The one way out for a success; everything after this point handles a failure.
        if (v && v->is_object()) return on_ok(*v);
        e = bad_reply("the reply is not a JSON object");
      } else {
        // The server's own code and message are preferred; each falls back to one made from the
        // status when the body lacks it, as with a proxy's HTML error page.
        const json::Value* err = v && v->is_object() ? v->find("error") : nullptr;
        e.status = r.status;
        e.code = err && err->is_object() ? err->string_at("code", code_for(r.status)) : code_for(r.status);
        e.message = err && err->is_object() ? err->string_at("message", "HTTP " + std::to_string(r.status))
                                            : "HTTP " + std::to_string(r.status);
        // The server no longer knows this session: the next call must log in again, not send it once more.
        if (r.status == 401 && !sent.empty() && sent == ticket_) ticket_.clear();
      }
    }
    if (!quiet) note(what + ": " + e.report());
    // Only silence counts as a lost server; a 500 is still an answer. It runs before fail, so with
    // a ServerLink attached a retry made inside fail already finds the gate shut.
    if (!quiet && r.status == 0 && !r.too_large && lost) lost();
    if (fail) fail(e);
  });
}

// Shared by every call that opens or renews a session. The ticket is stored before ok runs, so ok
// may start a session call at once. An incomplete reply leaves the old ticket in place.
HttpBackend::Reply HttpBackend::session_reply(Ok<std::string> ok, Fail fail) {
  return [this, ok = std::move(ok), fail = std::move(fail)](const json::Value& v) {
    const std::string account = v.string_at("account_id"), ticket = v.string_at("ticket");
    if (account.empty() || ticket.empty()) {
      note("a session reply without an account or a ticket");
      if (fail) fail(bad_reply("the session reply has no account or ticket"));
      return;
    }
    ticket_ = ticket;
    if (ok) ok(account);
  };
}

void HttpBackend::login_device(const std::string& device_id, bool create_account, Ok<std::string> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("title", title_);
  body.set("device_id", device_id);
  body.set("create_account", create_account);
  // fail is copied, not moved, because it is needed twice: session_reply uses it for a malformed
  // success and call() for everything else. Only one of them runs for a request.
  call("POST", "/v1/login/device", &body, false, session_reply(std::move(ok), fail), fail);
}

void HttpBackend::register_user(const std::string& email, const std::string& password, const std::string& username,
                                Ok<std::string> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("title", title_);
  body.set("email", email);
  body.set("password", password);
  body.set("username", username);
  // A new account is logged in directly: the reply is read as a session, so no separate login has
  // to follow.
  call("POST", "/v1/register", &body, false, session_reply(std::move(ok), fail), fail);
}

void HttpBackend::execute_cloud(const std::string& function, const std::vector<Statistic>& args, bool generate_event,
                                Done ok, Fail fail) {
  if (!valid_function(function)) {
    fail_later(std::move(fail), {400, "bad_request", "a cloud function is named by letters, digits and _"});
    return;
  }
  json::Value body = json::Value::object();
  body.set("generate_event", generate_event);
  // A reference into body, filled before call() dumps it. The arguments become one object keyed by
  // name, unlike the list that stat_list makes.
  json::Value& a = body.set("args", json::Value::object());
  for (const Statistic& s : args) a.set(s.name, static_cast<int>(s.value));
  call(
      "POST", "/v1/cloud/" + function, &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::add_username_password(const std::string& email, const std::string& password,
                                        const std::string& username, Done ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("email", email);
  body.set("password", password);
  body.set("username", username);
  // Needs a session and leaves its ticket as it is. The reply must be a JSON object, but nothing
  // in it is read.
  call(
      "POST", "/v1/account/username", &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::update_display_name(const std::string& name, Done ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("display_name", name);
  call(
      "POST", "/v1/account/display-name", &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::account_info(const std::string& email, Ok<std::string> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("email", email);
  call(
      "POST", "/v1/account/info", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        const std::string id = v.string_at("account_id");
        // A success without an id is turned into a failure, so ok never gets an empty account id.
        if (id.empty()) {
          if (fail) fail(bad_reply("the account reply has no account id"));
        } else if (ok) {
          ok(id);
        }
      },
      fail);
}

void HttpBackend::leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<LeaderboardEntry>> ok,
                              Fail fail) {
  json::Value body = json::Value::object();
  body.set("statistic", statistic);
  body.set("start", start);
  body.set("max", max);
  call(
      "POST", "/v1/leaderboard", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        const json::Value* list = v.find("entries");
        std::vector<LeaderboardEntry> out;
        bool good = list && list->is_array();
        // good guards list as well: when the member is missing, good is already false and list is
        // not touched. The loop stops at the first bad entry, and the entries read so far are then
        // dropped.
        for (std::size_t i = 0; good && i < list->items().size(); ++i) {
          const json::Value& e = list->items()[i];
          // Positions start at 0 here, whereas leaderboard_around reads ranks that start at 1.
          const auto pos =
              e.is_object() && e.find("position") ? e.find("position")->as_integer(0, kIntMax) : std::nullopt;
          const auto value =
              e.is_object() && e.find("value") ? e.find("value")->as_integer(kIntMin, kIntMax) : std::nullopt;
          good = pos && value;
          if (good)
            out.push_back({static_cast<int>(*pos), e.string_at("account_id"), e.string_at("display_name"),
                           static_cast<std::int32_t>(*value)});
        }
        if (!good) {
          if (fail) fail(bad_reply("the leaderboard reply is not a list of entries"));
        } else if (ok) {
          ok(std::move(out));
        }
      },
      fail);
}

void HttpBackend::update_statistics(const std::vector<Statistic>& stats, Done ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("statistics", stat_list(stats));
  call(
      "POST", "/v1/statistics/update", &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::get_statistics(Ok<std::vector<Statistic>> ok, Fail fail) {
  const json::Value body = json::Value::object();
  call(
      "POST", "/v1/statistics/get", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        const json::Value* list = v.find("statistics");
        std::vector<Statistic> out;
        bool good = list && list->is_array();
        for (std::size_t i = 0; good && i < list->items().size(); ++i) {
          const json::Value& s = list->items()[i];
          const auto value =
              s.is_object() && s.find("value") ? s.find("value")->as_integer(kIntMin, kIntMax) : std::nullopt;
          // A statistic without a name could not be matched to anything, so it spoils the whole
          // list. Negative values are accepted.
          good = value && !s.string_at("name").empty();
          if (good) out.push_back({s.string_at("name"), static_cast<std::int32_t>(*value)});
        }
        if (!good) {
          if (fail) fail(bad_reply("the statistics reply is not a list of statistics"));
        } else if (ok) {
          ok(std::move(out));
        }
      },
      fail);
}

void HttpBackend::login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("title", title_);
  body.set("email", email);
  body.set("password", password);
  call("POST", "/v1/login/email", &body, false, session_reply(std::move(ok), fail), fail);
}

void HttpBackend::link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("device_id", device_id);
  call(
      "POST", "/v1/account/link", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        const std::string id = v.string_at("account_id");
        if (id.empty()) {
          if (fail) fail(bad_reply("the link reply has no account id"));
        } else if (ok) {
          ok(id);
        }
      },
      fail);
}

void HttpBackend::refresh(Ok<std::string> ok, Fail fail) {
  const json::Value body = json::Value::object();
  // Sends the current ticket and replaces it with the one in the reply. If the request fails for a
  // reason other than a 401, the old ticket stays in use.
  call("POST", "/v1/session/refresh", &body, true, session_reply(std::move(ok), fail), fail);
}

void HttpBackend::logout(Done ok, Fail fail) {
  const json::Value body = json::Value::object();
  // Forgotten at once: whatever the answer, this client no longer acts for the account.
  const std::string sent = ticket_;
  call(
      "POST", "/v1/logout", &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
  // If a reply handled during call() has already stored another ticket, that one is kept.
  if (ticket_ == sent) ticket_.clear();
}

void HttpBackend::change_password(const std::string& old_password, const std::string& new_password, Done ok,
                                  Fail fail) {
  json::Value body = json::Value::object();
  body.set("old", old_password);
  body.set("new", new_password);
  call(
      "POST", "/v1/account/password", &body, true,
      [ok = std::move(ok)](const json::Value&) {
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::delete_account(const std::string& password, Done ok, Fail fail) {
  json::Value body = json::Value::object();
  // The member is left out altogether when there is no password, so the server sees "none given"
  // and not an empty one.
  if (!password.empty()) body.set("password", password);
  call(
      "POST", "/v1/account/delete", &body, true,
      [this, ok = std::move(ok)](const json::Value&) {
        ticket_.clear();  // the account and its sessions are gone
        if (ok) ok();
      },
      std::move(fail));
}

void HttpBackend::save_get(Ok<CloudRecord> ok, Fail fail) {
  const json::Value body = json::Value::object();
  call(
      "POST", "/v1/save/get", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        // An account without a save still reaches ok, with the record's save empty; callers must
        // test it before use.
        auto r = read_record(v);
        if (!r) {
          if (fail) fail(bad_reply("the save reply is not a save record"));
        } else if (ok) {
          ok(*r);
        }
      },
      fail);
}

void HttpBackend::save_put(const CloudSave& save, int schema, Ok<CloudRecord> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("save", save_json(save));
  body.set("schema", schema);
  call(
      "POST", "/v1/save/put", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        auto r = read_record(v);
        // Stricter than save_get: after a put the record must contain a save, so a null one counts
        // as a bad reply.
        if (!r || !r->save) {
          if (fail) fail(bad_reply("the save reply is not a save record"));
        } else if (ok) {
          ok(*r);
        }
      },
      fail);
}

void HttpBackend::leaderboard_around(const std::string& statistic, int radius, Ok<AroundMe> ok, Fail fail) {
  json::Value body = json::Value::object();
  body.set("statistic", statistic);
  body.set("radius", radius);
  call(
      "POST", "/v1/leaderboard/around", &body, true,
      [ok = std::move(ok), fail](const json::Value& v) {
        const json::Value* rank = v.find("rank");
        const json::Value* list = v.find("entries");
        AroundMe out;
        // The rank member must be present, but it may be null; out.rank then keeps its default and
        // the entries are still read.
        bool good = rank && list && list->is_array();
        if (good && !rank->is_null()) {
          const auto r = rank->as_integer(1, kIntMax);
          good = r.has_value();
          if (good) out.rank = static_cast<int>(*r);
        }
        for (std::size_t i = 0; good && i < list->items().size(); ++i) {
          const json::Value& e = list->items()[i];
          const auto r = integer_at(e, "rank", 1, kIntMax);
          const auto value = integer_at(e, "value", kIntMin, kIntMax);
          good = r && value;
          if (good) {
            LeaderboardEntry entry;
            // Converts to the zero-based position that leaderboard() reports: rank 3 becomes
            // position 2.
            entry.position = static_cast<int>(*r) - 1;
            entry.rank = static_cast<int>(*r);
            entry.account_id = e.string_at("account_id");
            entry.display_name = e.string_at("display_name");
            entry.value = static_cast<std::int32_t>(*value);
            out.entries.push_back(std::move(entry));
          }
        }
        if (!good) {
          if (fail) fail(bad_reply("the around reply is not a rank and a list of entries"));
        } else if (ok) {
          ok(std::move(out));
        }
      },
      fail);
}

// answered is called without a test in both versions, so it must hold a function.
void HttpBackend::check_health(const std::function<void(bool)>& answered) {
  check_health([answered](bool ok, const std::string&) { answered(ok); });
}

// answered gets one result for each check. A success with another body gives false with a reason
// of its own, while a failed request or a reply that is not an object comes through the second
// handler.
void HttpBackend::check_health(const std::function<void(bool, const std::string&)>& answered) {
  call(
      "GET", "/health", nullptr, false,
      [answered](const json::Value& v) {
        const bool ours = health_is_ours(v);
        answered(ours, ours ? std::string() : "its /health is not the game server's");
      },
      [answered](const BackendError& e) { answered(false, e.report()); });
}

// url_ is built from backend_, so backend_ must stay declared before it in the class. The address
// is kept for log lines only here, with a plain phrase when the URL was refused.
ServerLink::ServerLink(std::unique_ptr<HttpBackend> backend, Log* log)
    : backend_(std::move(backend)),
      log_(log),
      url_(backend_->url().ok ? backend_->url().origin() + backend_->url().prefix : "the configured server") {
  backend_->hold_calls([this] { return state_ == State::up; });
  backend_->lost = [this] {
    // Several requests can be under way when the server goes; the first to fail changes the state
    // and the others are ignored.
    if (state_ != State::up) return;
    state_ = State::down;
    // Asked again at the next poll: a server that restarts is back within the first pauses.
    delay_ = std::chrono::milliseconds(0);
    if (log_) log_->write("backend: " + url_ + " stopped answering; the game is offline until it answers");
    if (changed) changed(state_);
  };
}

// Sends nothing while the link is up, so a server that goes away is noticed by the next ordinary
// call that gets no answer.
void ServerLink::poll(Clock::time_point now) {
  if (state_ == State::up || checking_ || now - asked_ < delay_) return;
  check();
}

void ServerLink::check() {
  if (checking_) return;
  // Set before the request goes out, so poll() cannot start a second check while one is waiting.
  // The pause is counted from asked_, when the question was sent, not from its answer.
  checking_ = true;
  asked_ = Clock::now();
  backend_->check_health([this](bool ok, const std::string& why) {
    checking_ = false;
    const State before = state_;
    state_ = ok ? State::up : State::down;
    // After a loss the delay is 0, so the first failed check sets kFirstRetry; further failures
    // double it up to kLastRetry. A success resets it to kFirstRetry.
    delay_ = ok || delay_.count() == 0 ? kFirstRetry : std::min(delay_ * 2, kLastRetry);
    // Repeated failures end here, so the log and changed hear of a change of state, not of each
    // check. state_ is already new, so calls made inside changed pass the gate when the server is
    // up.
    if (state_ == before) return;
    if (log_)
      log_->write(ok ? "backend: " + url_ + " answers; the game uses it"
                     : "backend: " + url_ + " is unreachable (" + why + "); the game is offline until it answers");
    if (changed) changed(state_);
  });
}

void HttpBackend::pump() {
  // The transport goes first, so a refusal queued by one of its reply handlers is delivered in
  // this same pump.
  if (transport_) transport_->pump();
  // Taken out before running, because a fail handler may call the backend again and grow queued_;
  // such additions wait for the next pump.
  auto q = std::move(queued_);
  queued_.clear();
  for (auto& fn : q) fn();
}

}  // namespace eng
