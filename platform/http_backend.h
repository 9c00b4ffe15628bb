// The game backend over HTTP (docs/backend-protocol.md): JSON bodies, the session ticket of the last login
// or registration kept in memory and sent as a Bearer header. How bytes travel is a transport's affair
// (a worker thread on the desktop, the browser's fetch on the web), and so is reading a reply's bytes into
// JSON (read_reply), where they arrive and never inside a frame; this class builds the requests, keeps the
// session and acts on the parsed replies, all on the main loop.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/game_backend.h"
#include "platform/json.h"

namespace eng {

class Log;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // absolute
  std::string body;    // JSON for a POST
  std::string bearer;  // the session ticket, empty for none; a transport never logs it
};

// The most a reply's body may hold. The server's largest answer (a leaderboard page of 100 entries) is a
// few KiB; past this a reply is refused unread, so a broken or hostile server cannot stall the game or fill
// its memory.
constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

struct HttpReply {
  int status = 0;                   // 0: no answer (refused, timed out, no network), or none known
  std::string error;                // why there was no answer
  bool too_large = false;           // the body passed kMaxReplyBytes; nothing of it is kept
  std::optional<json::Value> json;  // the body, when it is JSON
};

// An answer's bytes as a reply: a body past kMaxReplyBytes is refused, the rest parsed. Transports call it
// where the bytes arrive (the desktop's worker thread, the browser's fetch callback), so that the main loop
// is handed values and parses nothing.
HttpReply read_reply(int status, std::string_view body);
// The reply to an answer whose body passed kMaxReplyBytes (status 0 when it was cut before one was known).
HttpReply too_large_reply(int status);
// No answer at all, and why.
HttpReply no_answer(std::string why);

class HttpTransport {
 public:
  using Done = std::function<void(HttpReply)>;
  virtual ~HttpTransport() = default;
  // Starts a request; done runs later, from pump(), on the main loop, with a reply made by read_reply (or
  // too_large_reply, no_answer): a transport stops reading a body at kMaxReplyBytes where it can.
  virtual void send(HttpRequest request, Done done) = 0;
  // Hands the replies that have arrived to their done.
  virtual void pump() = 0;
};

// A base URL split up, and whether the client may use it: HTTPS anywhere, plain HTTP only to 127.0.0.1 (a
// server on this machine). Credentials in the URL, a query or a fragment are refused.
struct BackendUrl {
  bool ok = false;
  std::string error;   // why not, when !ok
  std::string scheme;  // "http" or "https"
  std::string host;    // without the port
  int port = 0;        // explicit or the scheme's
  std::string prefix;  // path before the calls, without a trailing slash ("" or "/api")
  // scheme://host:port, what a connection needs.
  std::string origin() const;
};
BackendUrl parse_backend_url(std::string_view url);

// The value of key in a SETTINGS text (key,value rows; # starts a comment), or fallback.
std::string settings_value(std::string_view settings, std::string_view key, std::string fallback = "");

// Which server the game is pointed at: the first of the command line, the environment and the settings that
// gives a value at all (null: not given). "none" or an empty value means no server is configured, and only
// then does the in-process stand-in play.
struct BackendChoice {
  std::string url;     // empty: no server configured
  std::string source;  // where the choice came from, for the log and for errors
  std::string error;   // the chosen URL is one the client refuses: why (url keeps it)
  bool configured() const { return !url.empty(); }
};
BackendChoice choose_backend(const char* option, const char* env, std::string_view setting);

// Whether a GET /health reply is the game's own server's: exactly {"ok": true}.
bool health_is_ours(const json::Value& body);

class HttpBackend : public GameBackend {
 public:
  // log may be null; it is told of refused URLs and failed calls, never of a ticket or a password.
  HttpBackend(const std::string& base_url, std::unique_ptr<HttpTransport> transport, Log* log);
  ~HttpBackend() override;

  bool has_title() const override { return !title_.empty(); }
  void set_title(const std::string& title) override { title_ = title; }
  void login_device(const std::string& device_id, bool create_account, Ok<std::string> ok, Fail fail) override;
  void register_user(const std::string& email, const std::string& password, const std::string& username,
                     Ok<std::string> ok, Fail fail) override;
  void execute_cloud(const std::string& function, const std::vector<Statistic>& args, bool generate_event, Done ok,
                     Fail fail) override;
  void add_username_password(const std::string& email, const std::string& password, const std::string& username,
                             Done ok, Fail fail) override;
  void update_display_name(const std::string& name, Done ok, Fail fail) override;
  void account_info(const std::string& email, Ok<std::string> ok, Fail fail) override;
  void leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<LeaderboardEntry>> ok,
                   Fail fail) override;
  void update_statistics(const std::vector<Statistic>& stats, Done ok, Fail fail) override;
  void get_statistics(Ok<std::vector<Statistic>> ok, Fail fail) override;
  void login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) override;
  void link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) override;
  void refresh(Ok<std::string> ok, Fail fail) override;
  void logout(Done ok, Fail fail) override;
  void change_password(const std::string& old_password, const std::string& new_password, Done ok, Fail fail) override;
  void delete_account(const std::string& password, Done ok, Fail fail) override;
  void save_get(Ok<CloudRecord> ok, Fail fail) override;
  void save_put(const CloudSave& save, int schema, Ok<CloudRecord> ok, Fail fail) override;
  void leaderboard_around(const std::string& statistic, int radius, Ok<AroundMe> ok, Fail fail) override;
  void pump() override;

  // GET /health: answered(true) when the server says {"ok": true} (health_is_ours).
  void check_health(const std::function<void(bool)>& answered);
  // The same, with why it is not (empty when it is).
  void check_health(const std::function<void(bool, const std::string&)>& answered);
  // While open() says no, every call but GET /health fails as unreachable, unsent: a server that has not
  // shown itself to be the game's is sent no device id and no password.
  void hold_calls(std::function<bool()> open) { open_ = std::move(open); }
  // Runs when a call other than GET /health gets no answer at all: the server went away mid-run.
  std::function<void()> lost;
  BackendReach reach() const override { return !open_ || open_() ? BackendReach::online : BackendReach::offline; }
  bool logged_in() const { return !ticket_.empty(); }
  const BackendUrl& url() const { return url_; }

 private:
  using Reply = std::function<void(const json::Value&)>;
  // Sends a call; a 2xx reply whose body is a JSON object reaches on_ok, anything else fail.
  void call(const char* method, const std::string& path, const json::Value* body, bool needs_session, Reply on_ok,
            Fail fail);
  // A session reply (login, register): keeps its ticket, answers the account id.
  Reply session_reply(Ok<std::string> ok, Fail fail);
  void fail_later(Fail fail, BackendError e);
  void note(const std::string& line);

  BackendUrl url_;
  std::unique_ptr<HttpTransport> transport_;
  Log* log_ = nullptr;
  std::string title_;
  std::string ticket_;
  std::vector<std::function<void()>> queued_;  // local failures, handed out at the next pump
  std::function<bool()> open_;
};

// A configured server and what the game knows of it. The game is online with it only once GET /health has
// answered as the game's server does; until then it is offline, as without a network, and poll() asks
// again (one question at a time) with a growing pause. A call that gets no answer while it is up puts it
// down again. Logs which server it is when it first answers and, once each time, that it does not.
class ServerLink {
 public:
  using Clock = std::chrono::steady_clock;
  enum class State { unknown, up, down };
  // The pause before the next question after one unanswered: kFirstRetry, doubled after each, at most
  // kLastRetry; an answer starts it over.
  static constexpr std::chrono::milliseconds kFirstRetry{2000}, kLastRetry{60000};
  ServerLink(std::unique_ptr<HttpBackend> backend, Log* log);
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  // Asks GET /health unless a question is in flight; the answer comes at one of the backend's pumps.
  void check();
  // Asks again once the pause since the last question has passed, while the server is not up.
  void poll(Clock::time_point now);
  // The pause poll() keeps after the question last asked.
  std::chrono::milliseconds retry_delay() const { return delay_; }
  bool checking() const { return checking_; }
  State state() const { return state_; }
  bool up() const { return state_ == State::up; }
  HttpBackend& backend() { return *backend_; }
  // Runs when an answer changes the state.
  std::function<void(State)> changed;

 private:
  std::unique_ptr<HttpBackend> backend_;
  Log* log_ = nullptr;
  std::string url_;
  State state_ = State::unknown;
  bool checking_ = false;
  std::chrono::milliseconds delay_{0};  // none before the first question
  Clock::time_point asked_{};
};

}  // namespace eng
