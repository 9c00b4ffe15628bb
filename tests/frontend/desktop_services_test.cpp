// The desktop's outside services: programs started from argument lists (never a shell), the reminder file
// across runs and what comes due, the analytics file, and the front end's own screenshots.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/desktop_services.h"
#include "harness.h"
#include "services/playfab_ctr.h"
#include "state/lctr.h"
#include "ui/game_app.h"
#include "ui/phome.h"
#include "platform/device.h"
#include "platform/platform.h"

// Tests the desktop services at three depths: functions that build argument lists or pick a server
// URL, service objects on a temporary folder with a clock the test sets, and a whole
// DesktopPlatform, once with the game running on it. Reminders keeps the folder, the clock and the
// list of what was shown, so calling open() again on the same fixture acts as a restart.
// TinyServer answers real HTTP on the loopback from its own thread, and a test may change its
// answer while the client keeps asking. Tests that build a DesktopPlatform create QuietSound first
// and set a frame count, which makes the run a scripted one that takes no server from the
// environment.
const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

using desktop::Argv;
using desktop::FileNotifications;
using Status = eng::LocalNotifications::Status;

TEST(DesktopLinks, OnlyHttpAndHttpsLinksBecomeOneXdgOpenArgument) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://play.google.com/store/apps/details?id=com.pairfall.puzzle", true},
      {"http://example.com/a?b=c&d=e", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"https://example.com/$(id)`id`;|&", true},  // shell syntax is only text in an argument list
      {"", false},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"-https://example.com", false},
      {"example.com", false},
      {"https://example.com/a b", false},  // not one word: not a link the game builds
      {"https://example.com/\nhttps://other.example", false},
      {"https://caf\xC3\xA9.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<Argv> argv = desktop::open_url_argv(c.url);
    ASSERT_EQ(argv.has_value(), c.opens);
    if (argv) {
      EXPECT_EQ(*argv, (Argv{"xdg-open", c.url}));
    }
  }
}

TEST(DesktopLinks, NotifySendTakesTheTextsAfterItsOptions) {
  // The "--" ends the options, so a title of "-h" and a body of "--urgency=critical" are shown as
  // text instead of being obeyed. The last number is the channel's importance: 4 gives normal
  // urgency, 2 gives low.
  EXPECT_EQ(desktop::notify_argv("Pairfall", "-h", "--urgency=critical", 4),
            (Argv{"notify-send", "--app-name=Pairfall", "--urgency=normal", "--", "-h", "--urgency=critical"}));
  // No title (the language table was not there): the app's name stands in, as notify-send needs one.
  EXPECT_EQ(desktop::notify_argv("Pairfall", "", "body", 2),
            (Argv{"notify-send", "--app-name=Pairfall", "--urgency=low", "--", "Pairfall", "body"}));
}

// spawn() tells two things apart: its return value says whether the program could be started, and
// the callback says later whether it ended with success.
TEST(DesktopLinks, SpawnedProgramsGetTheirArgumentsUntouched) {
  desktop::Spawner spawner;
  std::vector<bool> exits;
  auto note = [&](bool ok) { exits.push_back(ok); };
  // test(1) compares its two words: they arrive equal only if nothing expanded, split or ran them.
  const std::string tricky = "$(false);`false` | x && y 'q' \"d\" *";
  ASSERT_TRUE(spawner.spawn({"test", tricky, "=", tricky}, note));
  // The words differ, so test exits with a failure status and the callback gets false, although
  // the start itself succeeded.
  ASSERT_TRUE(spawner.spawn({"test", "a", "=", "b"}, note));
  // The callbacks are sure to have run only after this, so exits must not be read earlier.
  spawner.wait_all();
  EXPECT_EQ(exits, (std::vector<bool>{true, false}));
  EXPECT_FALSE(spawner.spawn({"pairfall-no-such-program-here"}));
  // An empty list names no program, so it is refused like an unknown one.
  EXPECT_FALSE(spawner.spawn({}));
  EXPECT_TRUE(desktop::Spawner::on_path("test"));
  EXPECT_FALSE(desktop::Spawner::on_path("pairfall-no-such-program-here"));
  EXPECT_FALSE(desktop::Spawner::on_path("/bin/sh"));  // a name, not a path
}

// A reminder service on a folder, with a clock the test moves and every reminder it showed.
struct Reminders {
  test::TempDir dir;
  // Built from dir, which must therefore stay declared above it: members are initialised in
  // declaration order and destroyed in reverse, so the folder also outlasts the storage.
  eng::FileStorage storage{dir.str()};
  eng::MemoryLog log;
  // Read through a lambda whenever a service asks the time, so adding to it moves the clock of
  // services that are already open.
  std::time_t now = 1700000000;
  std::vector<std::string> shown;

  // Each call makes a new service on the same reminders.json. The service's callbacks capture this
  // fixture, so it has to be destroyed before the fixture; the tests declare the fixture first for
  // that reason. The channel is registered on every open with importance 4, the number seen in
  // shown.
  std::unique_ptr<FileNotifications> open() {
    auto n = std::make_unique<FileNotifications>(
        storage, dir.file("reminders.json"), [this] { return now; }, log,
        [this](const FileNotifications::Reminder& r, int importance) {
          // One text per reminder shown, such as "9999 one day @4": id, title, then the importance
          // of its channel.
          shown.push_back(std::to_string(r.n.id) + " " + r.n.title + " @" + std::to_string(importance));
        });
    n->register_channel({"channel_id", "Default Channel", "Generic notifications", 4});
    return n;
  }
  // The fire time is fixed at the moment of the call. With now at 1700000000 and in_seconds 60 it
  // is 1700000060, and moving now later brings the reminder nearer without shifting it.
  eng::Notification reminder(int id, std::time_t in_seconds, std::string title = "Come back") {
    eng::Notification n;
    n.id = id;
    n.title = std::move(title);
    n.body = "Your puzzle waits";
    n.small_icon = "icon_0";
    n.large_icon = "icon_1";
    n.auto_cancel = true;
    n.has_fire_time = true;
    n.fire_time = now + in_seconds;
    return n;
  }
};

TEST(DesktopReminders, TheScheduleSurvivesARestartFieldForField) {
  Reminders r;
  {
    // This scope ends before the next open(), so what is checked afterwards can come only from the
    // file.
    auto n = r.open();
    // The title holds what a JSON writer has to escape (a quote, a backslash, a line break) and a
    // two-byte UTF-8 letter, all of which must come back byte for byte.
    n->send(r.reminder(10000, 6 * 3600, "Quote \" backslash \\ line\nbreak caf\xC3\xA9"), "channel_id");
    n->send(r.reminder(9999, 24 * 3600), "channel_id");
    eng::Notification now_one = r.reminder(9998, 0);
    now_one.has_fire_time = false;  // no fire time: due at once
    // Being due at once does not mean being shown inside send(): no tick() runs before the cancel,
    // and the last check of this test expects shown to be empty.
    n->send(now_one, "other");
    n->cancel(9998);
    EXPECT_EQ(n->status(9998), Status::Unknown);
  }
  auto n = r.open();
  // Two entries, not three: the cancelled one must be gone from the file too. It is an ASSERT
  // because the lines below index the list, which keeps the order of sending.
  ASSERT_EQ(n->reminders().size(), 2u);
  const auto& a = n->reminders()[0];
  EXPECT_EQ(a.n.id, 10000);
  EXPECT_EQ(a.channel, "channel_id");
  EXPECT_EQ(a.n.title, "Quote \" backslash \\ line\nbreak caf\xC3\xA9");
  EXPECT_EQ(a.n.body, "Your puzzle waits");
  EXPECT_EQ(a.n.small_icon, "icon_0");
  EXPECT_EQ(a.n.large_icon, "icon_1");
  EXPECT_TRUE(a.n.auto_cancel);
  EXPECT_TRUE(a.n.has_fire_time);
  EXPECT_EQ(a.n.fire_time, r.now + 6 * 3600);
  EXPECT_EQ(n->reminders()[1].n.fire_time, r.now + 24 * 3600);
  EXPECT_EQ(n->status(10000), Status::Scheduled);
  EXPECT_EQ(n->status(9999), Status::Scheduled);
  EXPECT_EQ(n->status(1), Status::Unknown);
  EXPECT_TRUE(r.shown.empty());
}

TEST(DesktopReminders, ADueReminderIsShownOnceAndThenReportsDelivered) {
  Reminders r;
  auto n = r.open();
  n->send(r.reminder(10000, 60), "channel_id");
  n->tick();
  EXPECT_TRUE(r.shown.empty());
  // 59 seconds is one short of the fire time and shows nothing. The next second makes now equal to
  // it, and equal already counts as due.
  r.now += 59;
  n->tick();
  EXPECT_TRUE(r.shown.empty());
  r.now += 1;
  n->tick();
  // A second tick at the same moment must add nothing to shown.
  n->tick();
  EXPECT_EQ(r.shown, (std::vector<std::string>{"10000 Come back @4"}));
  EXPECT_EQ(n->status(10000), Status::Delivered);
  // Delivered is kept across a restart, and not shown a second time.
  n = r.open();
  n->tick();
  EXPECT_EQ(n->status(10000), Status::Delivered);
  EXPECT_EQ(r.shown.size(), 1u);
  // Sending the same id again replaces it: one entry, scheduled afresh.
  n->send(r.reminder(10000, 60), "channel_id");
  EXPECT_EQ(n->status(10000), Status::Scheduled);
  EXPECT_EQ(n->reminders().size(), 1u);
}

TEST(DesktopReminders, RemindersThatCameDueWhileClosedAreShownAtTheNextStartAsOne) {
  Reminders r;
  {
    auto n = r.open();
    n->send(r.reminder(10000, 6 * 3600, "six hours"), "channel_id");
    n->send(r.reminder(9999, 24 * 3600, "one day"), "channel_id");
    n->send(r.reminder(9998, 48 * 3600, "two days"), "channel_id");
  }
  // 30 hours is past the reminders at 6 and 24 hours but short of the one at 48, so two are due
  // and one is still waiting.
  r.now += 30 * 3600;  // away for 30 hours
  auto n = r.open();
  n->tick();
  // Of the two that came due, only the later one is shown, so the player meets one message and not
  // a pile. The earlier one is still marked Delivered, which keeps it from popping up at a later
  // tick.
  EXPECT_EQ(r.shown, (std::vector<std::string>{"9999 one day @4"}));
  EXPECT_EQ(n->status(10000), Status::Delivered);
  EXPECT_EQ(n->status(9999), Status::Delivered);
  EXPECT_EQ(n->status(9998), Status::Scheduled);
}

TEST(DesktopReminders, ADamagedFileStartsEmptyAndIsWrittenWholeAgain) {
  // Four kinds of damage: JSON cut off in the middle, text that is not JSON, valid JSON of the
  // wrong shape, and an empty file. Each round makes its own fixture, so no folder is shared.
  for (const char* text : {"{\"reminders\": [", "not json", "{\"reminders\": 5}", ""}) {
    SCOPED_TRACE(text);
    Reminders r;
    test::write_file(r.dir.file("reminders.json"), text);
    auto n = r.open();
    EXPECT_TRUE(n->reminders().empty());
    n->send(r.reminder(10000, 60), "channel_id");
    // The first service is still alive here, so this second one finds the reminder only if send()
    // wrote the file at once and did not leave it to the destructor.
    EXPECT_EQ(r.open()->status(10000), Status::Scheduled);
  }
  // Entries without a usable id or fire time are skipped; the others load.
  Reminders r;
  test::write_file(r.dir.file("reminders.json"),
                   R"({"reminders":[{"channel":"c"},{"id":"7"},{"id":3,"fire_time":"soon"},{"id":1.5},)"
                   R"({"id":4,"channel":"channel_id","fire_time":null}]})");
  auto n = r.open();
  // Four of the five entries drop out: no id, an id given as text, a fire time given as text, and
  // an id that is not a whole number. Entry 4 stays because a null fire time means that it has
  // none, which is a valid state.
  ASSERT_EQ(n->reminders().size(), 1u);
  EXPECT_EQ(n->reminders()[0].n.id, 4);
  EXPECT_FALSE(n->reminders()[0].n.has_fire_time);
}

TEST(DesktopAnalytics, OneLinePerEventWithItsTime) {
  test::TempDir dir;
  desktop::FileAnalytics a(dir.file("analytics.log"), [] { return static_cast<std::time_t>(1700000000); });
  a.log_event("pass_lvl_001");
  a.log_login();
  // The line break in the name is written as an underscore. Otherwise this one event would leave a
  // second line that looks like a real login.
  a.log_event("forged\n2023-11-14T22:13:20Z (login)");
  // The analytics object is still open while the file is read, so each line must have reached the
  // file by the time its call returned.
  std::ifstream in(dir.file("analytics.log"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "2023-11-14T22:13:20Z pass_lvl_001\n"
            "2023-11-14T22:13:20Z (login)\n"
            "2023-11-14T22:13:20Z forged_2023-11-14T22:13:20Z (login)\n");
}

// Points OpenAL Soft at its null output for the length of a scope, so the platform tests need no
// sound device. Declare it before the DesktopPlatform: the variable is then set before the
// platform is built, and is put back after the platform is gone.
class QuietSound {
 public:
  // The old value is copied into a string because the pointer from getenv() may no longer hold
  // after setenv(). An empty copy stands for "was not set", and the destructor then removes the
  // variable.
  QuietSound() : old_(std::getenv("ALSOFT_DRIVERS") ? std::getenv("ALSOFT_DRIVERS") : "") {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
  }
  ~QuietSound() {
    if (old_.empty()) ::unsetenv("ALSOFT_DRIVERS");
    else ::setenv("ALSOFT_DRIVERS", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

TEST(DesktopPlatformServices, EveryServiceIsSetAndAScriptedRunStaysInProcess) {
  QuietSound quiet;
  test::TempDir dir;
  desktop::Options o;
  o.data_dir = dir.str();
  // Any frame count makes the run scripted.
  o.frames = 10;
  desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
  const eng::Platform& pl = p.platform();
  EXPECT_NE(pl.analytics, nullptr);
  EXPECT_NE(pl.device_services, nullptr);
  EXPECT_NE(pl.notifications, nullptr);
  EXPECT_NE(pl.capture, nullptr);
  ASSERT_NE(pl.backend, nullptr);
  // No --backend was given, and a scripted run passes over both the environment and the shipped
  // setting, so the in-process backend is chosen.
  EXPECT_STREQ(p.backend_kind(), "local");
  EXPECT_TRUE(pl.backend->has_title());  // backend_title from the shipped settings
  std::string copied;
  // Replaced before share() is called, so the shared text lands in a local string and the real
  // clipboard is left alone.
  p.device_services().set_clipboard = [&](const std::string& text) { copied = text; };
  pl.device_services->share("Pairfall https://example.com");
  EXPECT_EQ(copied, "Pairfall https://example.com");
}

// A file's permission bits, -1 when it is missing.
int mode_of(const std::string& path) {
  struct stat st {};
  // The mask drops the file type bits, so the result compares directly with values such as 0600.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(DesktopPlatformServices, TheDeviceIdIsTheOwnersAloneLikeThePasswordKey) {
  // The usual umask, under which a plain file is made 0644 and a folder 0755.
  const mode_t old_mask = ::umask(022);
  QuietSound quiet;
  test::TempDir dir;
  desktop::Options o;
  o.data_dir = dir.file("data");  // not there yet: the game makes it
  o.frames = 10;
  const std::string id_file = o.data_dir + "/device-id";
  std::string drawn;
  {
    // Building the platform and letting it go is all that is needed: the folder and the id file
    // must exist afterwards without a frame being run.
    desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
    drawn = p.platform().device->device_id;
  }
  EXPECT_EQ(drawn.size(), 32u);
  EXPECT_EQ(mode_of(id_file), 0600);
  EXPECT_EQ(mode_of(o.data_dir), 0700);
  {
    desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
    EXPECT_EQ(p.platform().device->device_id, drawn);  // kept across runs
  }

  // An older release's id, readable by everyone: the same id, and the file is the owner's alone after.
  const std::string old_id = "0123456789abcdef0123456789abcdef";
  // The id is put in place by hand, and the chmod after it sets 0644 whatever mode the file has by
  // then.
  test::write_file(id_file, old_id);
  ::chmod(id_file.c_str(), 0644);
  {
    desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
    EXPECT_EQ(p.platform().device->device_id, old_id);
  }
  EXPECT_EQ(mode_of(id_file), 0600);
  ::umask(old_mask);
}

// A program on 127.0.0.1 (an ephemeral port) that answers every request with one status and body, which
// the test may change, and closes each connection.
class TinyServer {
 public:
  // The socket is listening before the constructor returns, so url() can be used at once: early
  // connections wait in the queue until the thread accepts them.
  TinyServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address is bound with port 0, which lets the kernel pick a free one. getsockname() then
    // writes the chosen port back into the same struct.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "no listening socket";
    port_ = ntohs(a.sin_port);
    // Started last, once the socket and port are set. thread_ is also the last member declared, so
    // everything run() uses is already built.
    thread_ = std::thread([this] { run(); });
  }
  ~TinyServer() {
    // The order matters. The flag is set first, so the loop ends when its accept is woken; the
    // join comes before the close, so the thread cannot call accept on a descriptor that is closed
    // or already reused.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(fd_);
  }
  // Changes status and body together under the lock, so no reply mixes the old with the new. It
  // counts from the next reply built, and while a route is set it is what status 0 falls back to.
  void answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // Answers by the request line ("POST /v1/leaderboard HTTP/1.1") instead; status 0 leaves it to the
  // fixed answer.
  using Route = std::function<std::pair<int, std::string>(const std::string& request_line)>;
  // The route runs on the server's thread with mutex_ held, so it must not call answer(), route()
  // or requests(line_start) on this server: that would deadlock.
  void route(Route r) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_ = std::move(r);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_; }
  // How many requests had this request line's start ("POST /v1/login/device").
  int requests(const std::string& line_start) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // rfind with position 0 tests only the very start of the line, so "POST" counts all POST
    // requests and a longer start narrows it to one path.
    for (const std::string& l : lines_) n += l.rfind(line_start, 0) == 0 ? 1 : 0;
    return n;
  }

 private:
  void run() {
    while (!stopping_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // A client that connects and then goes silent holds the thread for about two seconds per
      // read at most; without a limit the destructor's join could wait for ever.
      timeval tv{2, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string got;
      char buf[1024];
      // The head may arrive in several pieces, and the last piece may already hold part of the
      // body, which stays in got.
      while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      // The body too, so that the client has sent everything before the answer closes the connection.
      const std::size_t head_end = got.find("\r\n\r\n");
      const std::size_t length_at = got.find("Content-Length: ");
      // The length counts only when it stands before the blank line, so the same words inside a
      // body are not taken for a header.
      if (head_end != std::string::npos && length_at != std::string::npos && length_at < head_end) {
        // The 4 is the blank line's "\r\n\r\n" and the 16 is the length of "Content-Length: ".
        // With head_end at 100 and a length of 20, reading goes on until got holds 124 bytes.
        // Closing a socket with unread data can reset the connection and cost the client its
        // answer.
        const std::size_t want = head_end + 4 + std::stoul(got.substr(length_at + 16));
        while (got.size() < want) {
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, static_cast<std::size_t>(n));
        }
      }
      const std::string line = got.substr(0, got.find("\r\n"));
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        // Starts from a copy of the fixed answer, which a route replaces only when it returns a
        // status other than 0.
        std::pair<int, std::string> a{status_, body_};
        if (route_)
          if (auto routed = route_(line); routed.first != 0) a = std::move(routed);
        reply = "HTTP/1.1 " + std::to_string(a.first) +
                " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(a.second.size()) +
                "\r\nConnection: close\r\n\r\n" + a.second;
      }
      // Counted before the reply is sent, so a client that has its answer is already in the count.
      ++requests_;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  // Guards status_, body_, route_ and lines_, which the test and the server thread share.
  // stopping_ and requests_ are atomic because they are read without it.
  std::mutex mutex_;
  int status_;
  std::string body_;
  Route route_;
  std::vector<std::string> lines_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A port nothing listens on: bound for a moment, then closed.
std::string closed_url() {
  // With no listen() on it, and closed again at once, the port refuses a connection straight away
  // instead of leaving the client to time out.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

TEST(DesktopBackend, TheOptionThenTheEnvironmentThenTheSettingAndScriptedRunsTakeOnlyTheOption) {
  const char* setting = "http://127.0.0.1:8765";
  struct Case {
    // An unset option hands the choice on to the environment, while an empty string is itself a
    // choice of no server. A null env differs from an empty one in the same way.
    std::optional<std::string> option;
    const char* env;
    bool scripted;
    const char* url;  // "": no server, the stand-in
  };
  const Case cases[] = {
      {std::nullopt, nullptr, false, "http://127.0.0.1:8765"},
      {std::nullopt, "https://env.example", false, "https://env.example"},
      {std::string("https://opt.example/api"), "https://env.example", false, "https://opt.example/api"},
      {std::string("none"), "https://env.example", false, ""},
      {std::string(""), nullptr, false, ""},
      {std::nullopt, "none", false, ""},
      {std::nullopt, "", false, ""},
      {std::nullopt, "https://env.example", true, ""},
      {std::string("http://127.0.0.1:9000"), "https://env.example", true, "http://127.0.0.1:9000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.value_or("-") + " | " + (c.env ? c.env : "-") + (c.scripted ? " | scripted" : ""));
    desktop::Options o;
    o.backend = c.option;
    if (c.scripted) o.frames = 10;
    const eng::BackendChoice got = desktop::backend_choice(o, c.env, setting);
    EXPECT_EQ(got.url, c.url);
    EXPECT_TRUE(got.error.empty()) << got.error;
  }
  // A URL the client refuses is a bad option, like any other.
  for (const char* bad : {"http://example.com:8765", "http://localhost:8765", "ftp://127.0.0.1", "127.0.0.1:8765"}) {
    SCOPED_TRACE(bad);
    std::vector<const char*> argv{"pairfall", "--backend", bad};
    desktop::Options o;
    std::string error;
    EXPECT_FALSE(desktop::parse_options(static_cast<int>(argv.size()), argv.data(), o, error));
    EXPECT_NE(error.find("--backend"), std::string::npos) << error;
  }
  std::vector<const char*> argv{"pairfall", "--backend", "none"};
  desktop::Options o;
  std::string error;
  ASSERT_TRUE(desktop::parse_options(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
  // Parsing keeps the word as typed; backend_choice() is what turns it into an empty URL.
  EXPECT_EQ(o.backend, std::optional<std::string>("none"));
}

TEST(DesktopBackend, AConfiguredServerIsUsedWhenItIsTheGamesAndTheGameIsOfflineOtherwise) {
  QuietSound quiet;
  struct Case {
    const char* what;
    int status;  // 0: nothing listens; -1: no server configured
    const char* body;
    const char* kind;
    bool online;
  };
  // Being online takes both a 200 status and a body of {"ok":true}. Either one alone, or no answer
  // at all, leaves the game offline.
  const Case cases[] = {
      {"the game's server", 200, R"({"ok":true})", "http", true},
      {"down", 0, "", "http", false},
      {"another program on the port", 404, "<html>not found</html>", "http", false},
      {"another program that answers 200", 200, R"({"status":"ok"})", "http", false},
      {"the game's server without its database", 503, R"({"ok":false})", "http", false},
      {"none configured", -1, "", "local", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::TempDir dir;
    // Declared before the platform, so the server outlives the client that talks to it. It stays
    // empty in the cases that need no listener.
    std::optional<TinyServer> server;
    desktop::Options o;
    o.data_dir = dir.str();
    o.frames = 10;
    if (k.status > 0) {
      server.emplace(k.status, k.body);
      o.backend = server->url();
    } else {
      o.backend = k.status == 0 ? closed_url() : "none";
    }
    desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
    // A configured server that is down still gives "http": the game keeps that backend and goes
    // offline, and the local one does not step in.
    EXPECT_STREQ(p.backend_kind(), k.kind);
    ASSERT_NE(p.platform().backend, nullptr);
    EXPECT_TRUE(p.platform().backend->has_title());
    if (k.status >= 0) {
      ASSERT_NE(p.server(), nullptr);
      // No tick() has run yet, so the first question to the server must be settled by the time the
      // platform is built.
      EXPECT_EQ(p.server()->up(), k.online);
      EXPECT_EQ(p.platform().device->reachable, k.online);  // offline as without a network, not the stand-in
    } else {
      EXPECT_EQ(p.server(), nullptr);
    }
  }
}

TEST(DesktopBackend, AServerThatAnswersOnlyLaterIsAskedAgainAndPutsTheGameOnline) {
  QuietSound quiet;
  test::TempDir dir;
  TinyServer server(503, R"({"ok":false})");
  desktop::Options o;
  o.data_dir = dir.str();
  o.frames = 10;
  o.backend = server.url();
  desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
  ASSERT_NE(p.server(), nullptr);
  EXPECT_FALSE(p.platform().device->reachable);
  int answered = 0;
  p.server_answered = [&] { ++answered; };
  server.answer(200, R"({"ok":true})");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Leaves as soon as the game is online. The ten seconds only bound a failing run, and the short
  // sleep gives the server's thread time to answer.
  while (!p.platform().device->reachable && std::chrono::steady_clock::now() < until) {
    p.tick();
    p.platform().backend->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(p.platform().device->reachable);
  EXPECT_TRUE(p.server()->up());
  // The callback marks the change from down to up, so it comes once however often the server was
  // asked.
  EXPECT_EQ(answered, 1);
  // At least the question at the launch, which got the 503, and a later one that got the 200.
  EXPECT_GE(server.requests(), 2);
  // Once up, it is not asked again.
  const int asked = server.requests();
  for (int i = 0; i < 20; ++i) {
    p.tick();
    p.platform().backend->pump();
  }
  EXPECT_EQ(server.requests(), asked);
}

// The game on the desktop platform, its configured server not the game's at the launch (the stand-in never
// plays): offline until the server answers, then one login and the server's own rows on the leaderboard.
TEST(DesktopBackend, AServerDownAtTheLaunchFillsTheLeaderboardOnceItAnswers) {
  QuietSound quiet;
  test::TempDir dir;
  TinyServer server(503, R"({"ok":false})");
  desktop::Options o;
  o.data_dir = dir.str();
  o.frames = 10;
  o.backend = server.url();
  desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
  // The platform only reports that the server has answered; this hook is what sets the game's own
  // flag. It is in place before the app starts, so no report is missed.
  p.server_answered = [] { LCtr::CONNECT = true; };
  pairfall::GameApp app(p.platform(), 1080, 1920);
  app.launch();
  // One turn of the main loop: a frame of a sixtieth of a second, then the platform's tick. The
  // 120 turns below are two seconds of game time.
  auto step = [&] {
    app.frame(1.0 / 60);
    p.tick();
  };
  for (int i = 0; i < 120; ++i) step();
  EXPECT_STREQ(p.backend_kind(), "http");
  EXPECT_STREQ(playFabCtr::reach_name(), "offline");
  // A player signed in on an earlier run.
  DT::USER_LOGIN = true;
  // The third row of the leaderboard below carries this name, along with the account id that the
  // login returns, which makes it the player's own row.
  DT::USER_NAME = "Ann Desk";
  DT::USER_MAIL = "ann@example.org";
  ASSERT_EQ(app.press_button("home.tab.1"), pairfall::PressResult::Pressed);
  for (int i = 0; i < 10; ++i) step();
  EXPECT_FALSE(PHome::ins->boxLeaderboard->active_self()) << "the tab's offline state";
  EXPECT_TRUE(playFabCtr::last_board.empty());
  EXPECT_EQ(server.requests("POST"), 0) << "nothing but the health question while it is not the game's";

  // From here every request goes through this function, the health question included, so the 503
  // is no longer sent. Paths it does not know get 200 and an empty object, so other calls the game
  // makes do not fail.
  server.route([](const std::string& line) -> std::pair<int, std::string> {
    if (line.rfind("GET /health", 0) == 0) return {200, R"({"ok":true})"};
    if (line.rfind("POST /v1/login/device", 0) == 0)
      return {200, R"({"account_id":"A-ann","ticket":"T-1","expires_in":3600})"};
    if (line.rfind("POST /v1/account/info", 0) == 0) return {200, R"({"account_id":"A-ann"})"};
    // Positions on the wire count from 0 while the screen counts from 1, so position 2 is drawn as
    // "3".
    if (line.rfind("POST /v1/leaderboard", 0) == 0)
      return {200, R"({"entries":[{"position":0,"account_id":"A-1","display_name":"Bea Web","value":12},)"
                   R"({"position":1,"account_id":"A-2","display_name":"Cid","value":8},)"
                   R"({"position":2,"account_id":"A-ann","display_name":"Ann Desk","value":3}]})"};
    return {200, "{}"};
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (playFabCtr::last_board.size() < 3 && std::chrono::steady_clock::now() < until) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The rows have reached last_board by now; a few more frames let the page put them on the screen
  // before its texts are read.
  for (int i = 0; i < 10; ++i) step();
  EXPECT_STREQ(playFabCtr::reach_name(), "online");
  ASSERT_EQ(playFabCtr::last_board.size(), 3u);
  PHome& h = *PHome::ins;
  EXPECT_TRUE(h.boxLeaderboard->active_self());
  EXPECT_EQ(h.P[0]->child(1)->get<eng::Text>()->text, "Bea Web");
  EXPECT_EQ(h.P[1]->child(1)->get<eng::Text>()->text, "Cid");
  EXPECT_EQ(h.boxInfor2->child(0)->get<eng::Text>()->text, "3") << "the player's own row, counted from 1";
  // One login only, although the game ran offline first and many frames passed while it was coming
  // online.
  EXPECT_EQ(server.requests("POST /v1/login/device"), 1);
}

}  // namespace
