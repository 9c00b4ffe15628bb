// The desktop's outside services: programs started from argument lists (never a shell), the reminder file
// across runs and what comes due, the analytics file, and the front end's own screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/desktop_services.h"
#include "harness.h"
#include "platform/platform.h"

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
  EXPECT_EQ(desktop::notify_argv("Pairfall", "-h", "--urgency=critical", 4),
            (Argv{"notify-send", "--app-name=Pairfall", "--urgency=normal", "--", "-h", "--urgency=critical"}));
  // No title (the language table was not there): the app's name stands in, as notify-send needs one.
  EXPECT_EQ(desktop::notify_argv("Pairfall", "", "body", 2),
            (Argv{"notify-send", "--app-name=Pairfall", "--urgency=low", "--", "Pairfall", "body"}));
}

TEST(DesktopLinks, SpawnedProgramsGetTheirArgumentsUntouched) {
  desktop::Spawner spawner;
  std::vector<bool> exits;
  auto note = [&](bool ok) { exits.push_back(ok); };
  // test(1) compares its two words: they arrive equal only if nothing expanded, split or ran them.
  const std::string tricky = "$(false);`false` | x && y 'q' \"d\" *";
  ASSERT_TRUE(spawner.spawn({"test", tricky, "=", tricky}, note));
  ASSERT_TRUE(spawner.spawn({"test", "a", "=", "b"}, note));
  spawner.wait_all();
  EXPECT_EQ(exits, (std::vector<bool>{true, false}));
  EXPECT_FALSE(spawner.spawn({"pairfall-no-such-program-here"}));
  EXPECT_FALSE(spawner.spawn({}));
  EXPECT_TRUE(desktop::Spawner::on_path("test"));
  EXPECT_FALSE(desktop::Spawner::on_path("pairfall-no-such-program-here"));
  EXPECT_FALSE(desktop::Spawner::on_path("/bin/sh"));  // a name, not a path
}

// A reminder service on a folder, with a clock the test moves and every reminder it showed.
struct Reminders {
  test::TempDir dir;
  eng::FileStorage storage{dir.str()};
  eng::MemoryLog log;
  std::time_t now = 1700000000;
  std::vector<std::string> shown;

  std::unique_ptr<FileNotifications> open() {
    auto n = std::make_unique<FileNotifications>(
        storage, dir.file("reminders.json"), [this] { return now; }, log,
        [this](const FileNotifications::Reminder& r, int importance) {
          shown.push_back(std::to_string(r.n.id) + " " + r.n.title + " @" + std::to_string(importance));
        });
    n->register_channel({"channel_id", "Default Channel", "Generic notifications", 4});
    return n;
  }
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
    auto n = r.open();
    n->send(r.reminder(10000, 6 * 3600, "Quote \" backslash \\ line\nbreak caf\xC3\xA9"), "channel_id");
    n->send(r.reminder(9999, 24 * 3600), "channel_id");
    eng::Notification now_one = r.reminder(9998, 0);
    now_one.has_fire_time = false;  // no fire time: due at once
    n->send(now_one, "other");
    n->cancel(9998);
    EXPECT_EQ(n->status(9998), Status::Unknown);
  }
  auto n = r.open();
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
  r.now += 59;
  n->tick();
  EXPECT_TRUE(r.shown.empty());
  r.now += 1;
  n->tick();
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
  r.now += 30 * 3600;  // away for 30 hours
  auto n = r.open();
  n->tick();
  EXPECT_EQ(r.shown, (std::vector<std::string>{"9999 one day @4"}));
  EXPECT_EQ(n->status(10000), Status::Delivered);
  EXPECT_EQ(n->status(9999), Status::Delivered);
  EXPECT_EQ(n->status(9998), Status::Scheduled);
}

TEST(DesktopReminders, ADamagedFileStartsEmptyAndIsWrittenWholeAgain) {
  for (const char* text : {"{\"reminders\": [", "not json", "{\"reminders\": 5}", ""}) {
    SCOPED_TRACE(text);
    Reminders r;
    test::write_file(r.dir.file("reminders.json"), text);
    auto n = r.open();
    EXPECT_TRUE(n->reminders().empty());
    n->send(r.reminder(10000, 60), "channel_id");
    EXPECT_EQ(r.open()->status(10000), Status::Scheduled);
  }
  // Entries without a usable id or fire time are skipped; the others load.
  Reminders r;
  test::write_file(r.dir.file("reminders.json"),
                   R"({"reminders":[{"channel":"c"},{"id":"7"},{"id":3,"fire_time":"soon"},{"id":1.5},)"
                   R"({"id":4,"channel":"channel_id","fire_time":null}]})");
  auto n = r.open();
  ASSERT_EQ(n->reminders().size(), 1u);
  EXPECT_EQ(n->reminders()[0].n.id, 4);
  EXPECT_FALSE(n->reminders()[0].n.has_fire_time);
}

TEST(DesktopAnalytics, OneLinePerEventWithItsTime) {
  test::TempDir dir;
  desktop::FileAnalytics a(dir.file("analytics.log"), [] { return static_cast<std::time_t>(1700000000); });
  a.log_event("pass_lvl_001");
  a.log_login();
  a.log_event("forged\n2023-11-14T22:13:20Z (login)");
  std::ifstream in(dir.file("analytics.log"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "2023-11-14T22:13:20Z pass_lvl_001\n"
            "2023-11-14T22:13:20Z (login)\n"
            "2023-11-14T22:13:20Z forged_2023-11-14T22:13:20Z (login)\n");
}

class QuietSound {
 public:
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
  o.frames = 10;
  desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
  const eng::Platform& pl = p.platform();
  EXPECT_NE(pl.analytics, nullptr);
  EXPECT_NE(pl.device_services, nullptr);
  EXPECT_NE(pl.notifications, nullptr);
  EXPECT_NE(pl.capture, nullptr);
  ASSERT_NE(pl.backend, nullptr);
  EXPECT_STREQ(p.backend_kind(), "local");
  EXPECT_TRUE(pl.backend->has_title());  // backend_title from the shipped settings
  std::string copied;
  p.device_services().set_clipboard = [&](const std::string& text) { copied = text; };
  pl.device_services->share("Pairfall https://example.com");
  EXPECT_EQ(copied, "Pairfall https://example.com");
}

// A file's permission bits, -1 when it is missing.
int mode_of(const std::string& path) {
  struct stat st {};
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
  test::write_file(id_file, old_id);
  ::chmod(id_file.c_str(), 0644);
  {
    desktop::DesktopPlatform p(o, "", pairfall_shipped_assets());
    EXPECT_EQ(p.platform().device->device_id, old_id);
  }
  EXPECT_EQ(mode_of(id_file), 0600);
  ::umask(old_mask);
}

}  // namespace
