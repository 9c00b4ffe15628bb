// The account that follows the player: created on one device, signed in to on another, its progress kept
// in the cloud by the most progress (never by time), restored to a device whose save was lost, and written
// again once the network is back. Two devices share one in-process backend, as two phones share a server.
#include <algorithm>

#include "harness.h"
#include "platform/local_backend.h"
#include "services/account_ctr.h"
#include "services/playfab_ctr.h"
#include "ui/phome.h"
#include "ui/stand_ins.h"

namespace {

using pairfall::SignInDialog;

// One backend for every device of a test, and a device of its own for each app.
struct Cloud {
  eng::Device net;
  eng::LocalBackend backend{net};
  Cloud() { net.reachable = true; }

  // A device on this cloud: its own data folder, the game's own sign-in dialog, this backend.
  std::unique_ptr<test::Game> device(const std::string& id) {
    test::AppOptions o;
    o.online = true;
    auto g = std::make_unique<test::Game>(o);
    g->on_platform = [this, id](eng::headless::HeadlessPlatform& p) {
      p.device().device_id = id;
      p.platform().backend = &backend;
      p.platform().social = nullptr;
    };
    return g;
  }

  // Ends a device's run once the backend has answered it: the next device must not get its replies.
  void stop(test::Game& g) {
    for (int i = 0; i < 100 && !backend.idle(); ++i) g.frame();
    g.stop();
  }

  std::size_t count(const std::string& request) const {
    return static_cast<std::size_t>(std::count(backend.requests.begin(), backend.requests.end(), request));
  }
};

void press(test::Game& t, const std::string& name) {
  ASSERT_EQ(t.app().press_button(name), pairfall::PressResult::Pressed) << name;
  t.frames(3);
}

// Opens the dialog from the leaderboard tab and submits it.
void sign_in(test::Game& t, SignInDialog::Mode mode, const std::string& name, const std::string& mail,
             const std::string& password) {
  press(t, "home.tab.1");
  press(t, "login");
  SignInDialog* d = t.app().sign_in();
  ASSERT_TRUE(d && d->open());
  if (mode != d->mode()) press(t, "signin.switch");
  ASSERT_EQ(d->mode(), mode);
  d->fill(name, mail, password);
  press(t, "signin.ok");
  t.frames(20);
}

void set_progress(std::int32_t level_index, std::int64_t gold, std::int32_t hints) {
  DT::LEVEL = level_index;
  DT::GOLD = gold;
  DT::ITEM_HINT = hints;
  saveSystem::SaveData();
}

std::string own_rank_text() { return PHome::ins->boxInfor2->child(0)->get<eng::Text>()->text; }

TEST(Account, ASecondDeviceSigningInGetsTheFirstOnesProgress) {
  Cloud cloud;
  auto phone = cloud.device("phone");
  phone->launch();
  set_progress(5, 777, 4);
  DT::ID_THEME = 2;
  DT::GIFT_VALUE_OLD = 3;
  saveSystem::SaveData();
  sign_in(*phone, SignInDialog::Mode::create, "Ann", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(cloud.count("register"), 1u);
  EXPECT_EQ(cloud.count("link_device"), 1u);
  EXPECT_GE(cloud.count("save_put"), 1u) << "the progress goes to the cloud once signed in";
  cloud.stop(*phone);

  auto tablet = cloud.device("tablet");
  tablet->launch();
  ASSERT_EQ(DT::LEVEL, 0);
  const std::string guest_name = DT::USER_NAME;
  sign_in(*tablet, SignInDialog::Mode::sign_in, "", "ANN@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::LEVEL, 5);
  EXPECT_EQ(DT::GOLD, 777);
  EXPECT_EQ(DT::ITEM_HINT, 4);
  EXPECT_EQ(DT::ID_THEME, 2);
  EXPECT_EQ(DT::GIFT_VALUE_OLD, 3);
  EXPECT_EQ(DT::USER_NAME, "Ann") << "signing in shows the account's name, not the guest's " << guest_name;
  EXPECT_EQ(PHome::ins->boxInfor2->child(2)->get<eng::Text>()->text, "6") << "the home screen shows it";
  EXPECT_EQ(own_rank_text(), "1");
  // Both devices are one player on the board.
  const auto& board = playFabCtr::last_board;
  EXPECT_EQ(
      std::count_if(board.begin(), board.end(), [](const eng::LeaderboardEntry& e) { return e.display_name == "Ann"; }),
      1);
  // The taken progress is the local save now: it survives a restart without the network.
  cloud.net.reachable = false;
  tablet->launch();
  EXPECT_EQ(DT::LEVEL, 5);
  EXPECT_EQ(DT::GOLD, 777);
}

TEST(Account, TheHigherLevelWinsAndALowerCloudLevelNeverOverwritesALocalOne) {
  Cloud cloud;
  auto phone = cloud.device("phone");
  phone->launch();
  set_progress(3, 100, 1);
  sign_in(*phone, SignInDialog::Mode::create, "Ann", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  cloud.stop(*phone);

  // The tablet was played further as a guest: signing in keeps its own progress and the cloud takes it.
  auto tablet = cloud.device("tablet");
  tablet->launch();
  set_progress(8, 5, 9);
  sign_in(*tablet, SignInDialog::Mode::sign_in, "", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::LEVEL, 8);
  EXPECT_EQ(DT::GOLD, 5) << "gold goes with the record that won, never added or mixed";
  EXPECT_EQ(DT::ITEM_HINT, 9);
  cloud.stop(*tablet);

  // The phone, still at level 4 on its own save, takes level 9 and that record's gold at its next start.
  phone->launch();
  EXPECT_EQ(DT::LEVEL, 8);
  EXPECT_EQ(DT::GOLD, 5);
  EXPECT_EQ(DT::ITEM_HINT, 9);
}

TEST(Account, ADamagedLocalSaveRestoresFromTheCloudAtTheNextStart) {
  Cloud cloud;
  auto phone = cloud.device("phone");
  phone->launch();
  set_progress(5, 321, 2);
  sign_in(*phone, SignInDialog::Mode::create, "Ann", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  cloud.stop(*phone);

  test::write_file(phone->data_file(), "\x01 not a save at all");
  phone->launch();
  EXPECT_EQ(DT::LEVEL, 5) << "the linked device logs into the account and reads its save back";
  EXPECT_EQ(DT::GOLD, 321);
  // The level 1 of the damaged save took nothing from the board either.
  EXPECT_FALSE(DT::USER_LOGIN) << "the player signs in again";
  sign_in(*phone, SignInDialog::Mode::sign_in, "", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::LEVEL, 5);
  ASSERT_FALSE(playFabCtr::last_board.empty());
  EXPECT_EQ(playFabCtr::last_board[0].value, 6);
}

struct Refusal {
  const char* what;
  SignInDialog::Mode mode;
  std::string mail, password, notice;
};

TEST(Account, ARefusedSignInTellsWhyAndSignsNothingIn) {
  const std::vector<Refusal> cases = {
      {"wrong password", SignInDialog::Mode::sign_in, "ann@example.org", "not the one", "Wrong e-mail or password"},
      {"unknown e-mail", SignInDialog::Mode::sign_in, "bob@example.org", "ann's secret", "Wrong e-mail or password"},
      {"taken e-mail", SignInDialog::Mode::create, "Ann@Example.org", "another one",
       "That e-mail has an account: sign in instead"},
  };
  Cloud cloud;
  auto phone = cloud.device("phone");
  phone->launch();
  sign_in(*phone, SignInDialog::Mode::create, "Ann", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  cloud.stop(*phone);
  for (const Refusal& c : cases) {
    auto other = cloud.device(std::string("other-") + c.what);
    other->launch();
    set_progress(2, 50, 0);
    sign_in(*other, c.mode, "Bob", c.mail, c.password);
    EXPECT_FALSE(DT::USER_LOGIN) << c.what;
    EXPECT_EQ(DT::LEVEL, 2) << c.what;
    const auto& h = GCtr::ins->happened;
    EXPECT_NE(std::find(h.begin(), h.end(), "notice account " + c.notice), h.end()) << c.what;
    EXPECT_FALSE(other->logged(c.password)) << c.what << ": the password is never logged";
    cloud.stop(*other);
  }
}

TEST(Account, ProgressMadeOfflineGoesUpOnceTheServerAnswersAgain) {
  Cloud cloud;
  auto phone = cloud.device("phone");
  phone->launch();
  sign_in(*phone, SignInDialog::Mode::create, "Ann", "ann@example.org", "ann's secret");
  ASSERT_TRUE(DT::USER_LOGIN);
  phone->advance(AccountCtr::kWriteEvery + 0.5);

  cloud.net.reachable = false;
  for (int level = 1; level <= 4; ++level) {
    set_progress(level, 10 * level, 0);
    phone->advance(1);
  }
  const std::size_t tried = cloud.count("save_put");
  phone->advance(30);
  EXPECT_LT(cloud.count("save_put") - tried, 6u) << "offline, the writes wait longer each time";

  cloud.net.reachable = true;
  phone->advance(AccountCtr::kRetryMost + 1);
  std::optional<eng::CloudRecord> kept;
  cloud.backend.save_get([&](const eng::CloudRecord& r) { kept = r; }, nullptr);
  cloud.backend.pump();
  ASSERT_TRUE(kept && kept->save);
  EXPECT_EQ(kept->save->level, 5);
  EXPECT_EQ(kept->save->gold, 40);
  EXPECT_EQ(kept->schema, AccountCtr::kSchema);
  // Written once for the four levels: only the latest progress goes.
  const std::size_t after = cloud.count("save_put");
  phone->advance(10);
  EXPECT_EQ(cloud.count("save_put"), after) << "nothing more to write";
}

}  // namespace
