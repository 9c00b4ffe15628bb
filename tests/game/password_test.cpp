// The account password when its key store fails: a password that cannot be unsealed is replaced by a
// freshly drawn one and the player signs in again; one whose key is only unavailable for now is kept. The
// configured default never reaches the backend nor the data file.
#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "platform/key_storage.h"
#include "platform/record.h"
#include "services/playfab_ctr.h"
#include "state/config.h"
#include "state/fscript.h"
#include "state/secret.h"
#include "ui/phome.h"

namespace {

using eng::record::Record;
using test::read_record;
using test::write_record;

// A key store that can answer "unavailable" while the one behind it still has the key.
class FlakyKeys : public eng::KeyStorage {
 public:
  // Borrowed, never owned. It is null until the test's on_platform hook sets it, and until then a
  // request simply fails.
  eng::KeyStorage* inner = nullptr;
  // The test flips this between and during runs. The object outlives a launch, so a value set
  // before one still holds during it.
  bool available = true;
  bool get_or_create(const std::string& name, eng::SecretKey& key) override {
    // The order matters: while the store is unavailable the one behind it is not asked at all, so
    // it neither hands out a key nor creates one. The caller sees only false, with nothing to tell
    // why.
    return available && inner && inner->get_or_create(name, key);
  }
};

// The in-process backend, keeping every password the client sends it.
class SentPasswords : public eng::GameBackend {
 public:
  // Used without a null check in every call below, so the on_platform hook has to set it before
  // the game makes its first call.
  eng::GameBackend* inner = nullptr;
  // In the order of sending, with repeats kept. It runs on across launches until the test clears
  // it.
  std::vector<std::string> sent;

  bool has_title() const override { return inner->has_title(); }
  void set_title(const std::string& title) override { inner->set_title(title); }
  void login_device(const std::string& device_id, bool create, Ok<std::string> ok, Fail fail) override {
    inner->login_device(device_id, create, std::move(ok), std::move(fail));
  }
  void register_user(const std::string& email, const std::string& password, const std::string& username,
                     Ok<std::string> ok, Fail fail) override {
    // Recorded before the call is passed on, so a password counts as sent even when the backend
    // refuses it.
    sent.push_back(password);
    inner->register_user(email, password, username, std::move(ok), std::move(fail));
  }
  void execute_cloud(const std::string& function, const std::vector<eng::Statistic>& args, bool event, Done ok,
                     Fail fail) override {
    inner->execute_cloud(function, args, event, std::move(ok), std::move(fail));
  }
  void add_username_password(const std::string& email, const std::string& password, const std::string& username,
                             Done ok, Fail fail) override {
    sent.push_back(password);
    inner->add_username_password(email, password, username, std::move(ok), std::move(fail));
  }
  void update_display_name(const std::string& name, Done ok, Fail fail) override {
    inner->update_display_name(name, std::move(ok), std::move(fail));
  }
  void account_info(const std::string& email, Ok<std::string> ok, Fail fail) override {
    inner->account_info(email, std::move(ok), std::move(fail));
  }
  void leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<eng::LeaderboardEntry>> ok,
                   Fail fail) override {
    inner->leaderboard(statistic, start, max, std::move(ok), std::move(fail));
  }
  void update_statistics(const std::vector<eng::Statistic>& stats, Done ok, Fail fail) override {
    inner->update_statistics(stats, std::move(ok), std::move(fail));
  }
  void get_statistics(Ok<std::vector<eng::Statistic>> ok, Fail fail) override {
    inner->get_statistics(std::move(ok), std::move(fail));
  }
  void login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) override {
    sent.push_back(password);
    inner->login_email(email, password, std::move(ok), std::move(fail));
  }
  void link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) override {
    inner->link_device(device_id, std::move(ok), std::move(fail));
  }
  void refresh(Ok<std::string> ok, Fail fail) override { inner->refresh(std::move(ok), std::move(fail)); }
  void logout(Done ok, Fail fail) override { inner->logout(std::move(ok), std::move(fail)); }
  void change_password(const std::string& old_password, const std::string& new_password, Done ok, Fail fail) override {
    // Both go on the list, the old one first, so the default would be found in either place.
    sent.push_back(old_password);
    sent.push_back(new_password);
    inner->change_password(old_password, new_password, std::move(ok), std::move(fail));
  }
  void delete_account(const std::string& password, Done ok, Fail fail) override {
    sent.push_back(password);
    inner->delete_account(password, std::move(ok), std::move(fail));
  }
  void save_get(Ok<eng::CloudRecord> ok, Fail fail) override { inner->save_get(std::move(ok), std::move(fail)); }
  void save_put(const eng::CloudSave& save, int schema, Ok<eng::CloudRecord> ok, Fail fail) override {
    inner->save_put(save, schema, std::move(ok), std::move(fail));
  }
  void leaderboard_around(const std::string& statistic, int radius, Ok<eng::AroundMe> ok, Fail fail) override {
    inner->leaderboard_around(statistic, radius, std::move(ok), std::move(fail));
  }
  void pump() override { inner->pump(); }
};

// The sealed form as it stands in the data file. A missing entry and one that is not a string both
// come back as an empty string.
std::string sealed_on_file(const test::Game& t) {
  const Record r = read_record(t.data_file());
  const auto* v = r.find("USER_PASS");
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string();
}

// Reads the whole record and writes it back with one entry changed, so the rest of the save is
// still there at the next launch.
void set_sealed(const test::Game& t, const std::string& text) {
  Record r = read_record(t.data_file());
  r.set("USER_PASS", text);
  write_record(t.data_file(), r);
}

// A sibling of the data path, with ".keys" added to its name. The faults below delete this folder
// or overwrite the key file in it.
std::string keys_folder(const test::Game& t) { return t.data().str() + ".keys"; }

// The social login on the home screen's leaderboard tab, answered at once.
void sign_in_with_button(test::Game& t) {
  // An ASSERT here leaves this helper only: the calling test records the failure and runs on.
  ASSERT_EQ(t.app().press_button("home.tab.1"), pairfall::PressResult::Pressed);
  ASSERT_EQ(t.app().press_button("login"), pairfall::PressResult::Pressed);
  t.frames(3);
  ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
  t.frames(10);
  ASSERT_TRUE(DT::USER_LOGIN);
}

// What the next run does with the password, once the fault is in place.
enum class Then {
  Replaced,          // cannot be unsealed: a fresh password, and the player signs in again
  Kept,              // the key store answers again by the sign-in: the old password is sent
  Withheld,          // the key store stays unavailable: nothing is sent, the sealed form stays as it was
  ReplacedAtSignIn,  // unavailable at the start, back without its key by the sign-in
};

TEST(Password, EveryKeyStoreFailureKeepsTheDefaultOnTheDevice) {
  struct Case {
    const char* name;
    std::function<void(test::Game&, FlakyKeys&)> fault;  // before the next launch
    std::function<void(test::Game&, FlakyKeys&)> later;  // after it, before the sign-in
    Then then;
  };
  const auto nothing = [](test::Game&, FlakyKeys&) {};
  const Case cases[] = {
      {"keys folder gone", [](test::Game& t, FlakyKeys&) { std::filesystem::remove_all(keys_folder(t)); }, nothing,
       Then::Replaced},
      {"key file cut short",
       [](test::Game& t, FlakyKeys&) { test::write_file(keys_folder(t) + "/user_pass.key", "short"); }, nothing,
       Then::Replaced},
      {"key file of other bytes",
       [](test::Game& t, FlakyKeys&) { test::write_file(keys_folder(t) + "/user_pass.key", std::string(32, 'k')); },
       nothing, Then::Replaced},
      {"USER_PASS edited to clear text", [](test::Game& t, FlakyKeys&) { set_sealed(t, "hunter22"); }, nothing,
       Then::Replaced},
      {"USER_PASS garbled",
       [](test::Game& t, FlakyKeys&) {
         // Changes one character and keeps the length: a text ending in "a0" ends in "a1"
         // afterwards, and any ending other than '0' becomes '0'. The form still looks right, so
         // only its content can give it away. It needs a non-empty text, which the sign-in before
         // the fault provides.
         std::string s = sealed_on_file(t);
         s.back() = s.back() == '0' ? '1' : '0';
         set_sealed(t, s);
       },
       nothing, Then::Replaced},
      {"USER_PASS not hex", [](test::Game& t, FlakyKeys&) { set_sealed(t, "v1:" + std::string(64, 'z')); }, nothing,
       Then::Replaced},
      {"key store unavailable for the run", [](test::Game&, FlakyKeys& k) { k.available = false; }, nothing,
       Then::Withheld},
      {"key store unavailable for a moment", [](test::Game&, FlakyKeys& k) { k.available = false; },
       [](test::Game&, FlakyKeys& k) { k.available = true; }, Then::Kept},
      {"key store back without its key",
       [](test::Game& t, FlakyKeys& k) {
         // Both happen before the launch, so that run meets an unavailable store first and can
         // find the key missing only once the store answers again.
         k.available = false;
         std::filesystem::remove_all(keys_folder(t));
       },
       [](test::Game&, FlakyKeys& k) { k.available = true; }, Then::ReplacedAtSignIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the game, so they are destroyed after it: the platform holds plain pointers
    // to both.
    FlakyKeys keys;
    SentPasswords backend;
    test::AppOptions o;
    o.online = true;
    test::Game t(o);
    t.on_platform = [&](eng::headless::HeadlessPlatform& p) {
      // The platform's own pointer is saved before it is replaced. The other way round the wrapper
      // would hold itself and call itself without end.
      keys.inner = p.platform().keys;
      p.platform().keys = &keys;
      backend.inner = p.platform().backend;
      p.platform().backend = &backend;
    };
    t.launch();
    const std::string fallback = config::get("default_user_pass", "");
    // With an empty default, the checks that it was not sent would prove nothing.
    ASSERT_FALSE(fallback.empty());
    sign_in_with_button(t);
    // Copies, because the static fields and the file both change in the runs that follow.
    const std::string old = DT::USER_PASS, old_sealed = sealed_on_file(t);
    // Shows that the recorder sees the sign-in's password. Without this, an empty list later on
    // could just mean that nothing is recorded.
    ASSERT_NE(std::find(backend.sent.begin(), backend.sent.end(), old), backend.sent.end());

    c.fault(t, keys);
    // Cleared before the launch, not after it, so that whatever the launch itself sends is counted
    // too.
    backend.sent.clear();
    t.launch();
    c.later(t, keys);
    auto no_default_sent = [&] {
      EXPECT_EQ(std::count(backend.sent.begin(), backend.sent.end(), fallback), 0) << "the default was sent";
    };
    auto fresh_and_sealed = [&] {
      EXPECT_NE(DT::USER_PASS, old);
      EXPECT_NE(DT::USER_PASS, fallback);
      EXPECT_EQ(DT::USER_PASS.size(), 8u);
      std::string plain;
      // Unseals the file's text with the key store as it is now, so it also shows that the new key
      // and the new sealed form belong together. It can hold only while the store answers.
      EXPECT_TRUE(reveal_secret(sealed_on_file(t), plain));
      EXPECT_EQ(plain, DT::USER_PASS);
    };
    switch (c.then) {
      case Then::Replaced: {
        no_default_sent();
        EXPECT_TRUE(backend.sent.empty()) << "signed out: nothing is attached before a new sign-in";
        EXPECT_FALSE(DT::USER_LOGIN);
        fresh_and_sealed();
        ASSERT_EQ(t.app().press_button("home.tab.1"), pairfall::PressResult::Pressed);
        // The signed-out look of the tab: the login button shows and the board is hidden.
        EXPECT_TRUE(PHome::ins->btfacebook2->active_self());
        EXPECT_FALSE(PHome::ins->boxLeaderboard->active_self());
        sign_in_with_button(t);
        // Compares the whole list: one password, sent once, and it is the fresh one.
        EXPECT_EQ(backend.sent, std::vector<std::string>{DT::USER_PASS});
        break;
      }
      case Then::Kept:
        // The launch ran without the key, so the login is asked for again now that the store
        // answers.
        playFabCtr::Login();
        t.frames(10);
        no_default_sent();
        EXPECT_TRUE(DT::USER_LOGIN);
        EXPECT_EQ(DT::USER_PASS, old);
        ASSERT_FALSE(backend.sent.empty());
        EXPECT_EQ(backend.sent.back(), old);
        // The same text as before the fault: the password was not sealed anew along the way.
        EXPECT_EQ(sealed_on_file(t), old_sealed);
        break;
      case Then::Withheld:
        playFabCtr::Login();
        t.frames(10);
        EXPECT_TRUE(backend.sent.empty());
        EXPECT_TRUE(DT::USER_LOGIN);
        // Something else to save while the password cannot be read. The save has to carry the old
        // sealed text over instead of writing an empty or new one.
        DT::GOLD = 9;
        saveSystem::SaveData();
        EXPECT_EQ(sealed_on_file(t), old_sealed);
        keys.available = true;
        t.launch();
        EXPECT_EQ(DT::USER_PASS, old);
        // Proves that the save above did reach the file, so the unchanged sealed text is not just
        // the result of a save that never happened.
        EXPECT_EQ(DT::GOLD, 9);
        EXPECT_TRUE(DT::USER_LOGIN);
        break;
      case Then::ReplacedAtSignIn:
        // An unavailable store alone does not sign the player out. That happens in the login
        // below, when the store answers but the old text no longer unseals.
        EXPECT_TRUE(DT::USER_LOGIN);
        playFabCtr::Login();
        t.frames(10);
        no_default_sent();
        EXPECT_TRUE(backend.sent.empty());
        EXPECT_FALSE(DT::USER_LOGIN);
        fresh_and_sealed();
        // Starts the social login directly, without going through the tab and its button as the
        // helper does.
        FScript::fbLogin();
        t.frames(3);
        ASSERT_TRUE(t.platform().login().finish(true, "Ada", "ada@example.org"));
        t.frames(10);
        EXPECT_EQ(backend.sent, std::vector<std::string>{DT::USER_PASS});
        break;
    }
    // Once more after the branch, to take in what its own sign-in sent as well.
    no_default_sent();
  }
}

// Every data file written, from the first save of a first run on, holds no password or one that is not the
// configured default; after a lost key too.
TEST(Password, TheDefaultIsNeverSealed) {
  test::Game t;
  std::vector<std::string> sealed_defaults;
  int writes = 0;
  t.on_platform = [&](eng::headless::HeadlessPlatform& p) {
    p.storage().after_write = [&] {
      // Writes made before the data file exists have nothing to check and are not counted.
      if (!std::filesystem::exists(t.data_file())) return;
      ++writes;
      std::string plain;
      // A text that does not unseal is passed over. Only one that opens and gives the default is
      // kept as a failure.
      if (reveal_secret(sealed_on_file(t), plain) && plain == config::get("default_user_pass", ""))
        sealed_defaults.push_back(sealed_on_file(t));
    };
  };
  t.launch();
  // Without its key the saved password is lost, so the second launch has to draw and seal another
  // under the same watch.
  std::filesystem::remove_all(keys_folder(t));
  t.launch();
  // Makes sure that the hook really ran: with no writes seen, the empty list below would pass
  // without having checked a file.
  EXPECT_GE(writes, 3);
  EXPECT_TRUE(sealed_defaults.empty());
}

}  // namespace
