// The service hub: plugin start, the rewarded-video exchange, level breaks and the review request.
#include "services/nc.h"

#include "platform/log.h"
#include "platform/platform.h"
#include "rules/gctr.h"
#include "services/account_ctr.h"
#include "services/playfab_ctr.h"
#include "state/audio_ctr.h"
#include "platform/social_login.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/lctr.h"

// Registers one hub instance and connects the game's script hooks to the ad, social, analytics and
// review clients of the platform. A rewarded video runs from load through show to two events: the
// first sets checkVideo, and the close event reads it to choose which sequence the game controller
// starts. Login runs as a chain of callbacks from initialising through logging in to the profile
// request, which fills DT and saves it. Callbacks may come late, so they look up ins and the
// clients again instead of holding on to them.
NC* NC::ins = nullptr;
NC::Hooks NC::hooks;

namespace {
eng::Platform& platform() { return eng::Engine::current().platform(); }
}  // namespace

void NC::awake() {
  // The first instance stays registered; a later one returns before it can replace the hooks.
  if (ins) return;
  ins = this;
  engine().dont_destroy_on_load(object());
  FScript::hooks.load_plugin = [](const std::string& sw) { firstLoad(sw); };
  FScript::hooks.video_client = [] { return ins && ins->rewardBasedVideo ? ins->rewardBasedVideo : nullptr; };
  FScript::hooks.request_video = [] {
    if (ins) ins->RequestRewardBasedVideo();
  };
  FScript::hooks.show_video = [](int n) { ShowRewardBasedVideo(n); };
  FScript::hooks.show_review = [] { showReview(); };
  FScript::hooks.login = [] {
    if (ins) ins->callLoginFb();
  };
}

void NC::on_destroy() {
  if (ins != this) return;
  // Handlers go before ins does, so the video client keeps none from a destroyed hub.
  if (rewardBasedVideo) rewardBasedVideo->set_events({});
  ins = nullptr;
}

void NC::firstLoad(const std::string& sw) {
  // Without a connection nothing starts, and rewardBasedVideo stays as it was, so the caller has
  // to ask again later.
  if (!ins || !FScript::checkConect()) return;
  eng::Platform& p = platform();
  if (sw == "ads") {
    ins->rewardBasedVideo = p.videos;
    if (!p.videos) return;
    p.videos->set_events({[] {
                            if (ins) ins->checkVideo = true;
                          },
                          [] {
                            if (ins) ins->on_video_closed();
                          }});
    ins->RequestRewardBasedVideo();
  } else if (sw == "facebook") {
    // No callbacks are passed here; activate_app waits until callLoginFb finds the client
    // initialised.
    if (p.social && !p.social->is_initialized()) p.social->init(nullptr, nullptr);
  } else if (sw == "firebase") {
    if (p.analytics) p.analytics->log_login();
    FScript::events_logged.emplace_back("(login)");
  }
  // "leaderboarder" starts nothing.
}

void NC::RequestRewardBasedVideo() {
  if (rewardBasedVideo) rewardBasedVideo->load();
}

void NC::ShowRewardBasedVideo(int tp) {
  GCtr::typeVideo = tp;
  if (AudioCtr::ins && AudioCtr::ins->Music) AudioCtr::ins->Music->stop();
  if (ins && ins->rewardBasedVideo) ins->rewardBasedVideo->show();
  if (ins) ins->checkVideo = false;
  // A video on screen holds the game still, as the app's pause does: the clock must not run behind it.
  if (ins && ins->rewardBasedVideo && ins->rewardBasedVideo->showing() && GCtr::ins) GCtr::video_showing(true);
}

void NC::ShowInterstitial(int sw) {
  GCtr::typeAdsFull = sw;
  if (GCtr::ins) GCtr::ins->start_sequence(GCtr::DelayCallOfAdsFull(0));
}

void NC::showReview() {
  // The review service decides whether the prompt shows; the game gets no answer.
  if (auto* d = platform().device_services) d->request_review();
}

void NC::on_video_closed() {
  if (GCtr::ins) {
    GCtr::video_showing(false);
    if (checkVideo) GCtr::ins->start_sequence(GCtr::DelayCallOfVideo(0));
    else GCtr::ins->start_sequence(GCtr::DelayCallOfVideoNoView(0));
  } else {
    eng::log_line("video closed with no game running; its outcome is dropped");
  }
  RequestRewardBasedVideo();
  start_sequence(pbm_after(1));
}

eng::Sequence NC::pbm_after(float seconds) {
  co_await eng::GameWait{seconds};
  pbm();
}

void NC::pbm() {
  // nMusic is the track last started, and changeBgrm checks the music setting itself, so
  // switched-off music stays silent.
  if (AudioCtr::ins) AudioCtr::ins->changeBgrm(AudioCtr::nMusic);
}

// ---- social login ----

void NC::callLoginFb() {
  eng::SocialLogin* s = platform().social;
  if (!s) return;
  if (s->is_initialized()) {
    s->activate_app();
    login_after_init();
    return;
  }
  s->init(
      [] {
        eng::SocialLogin* c = platform().social;
        if (!ins || !c) return;
        if (!c->is_initialized()) {
          eng::log_line("Failed to Initialize the Facebook SDK");
          return;
        }
        c->activate_app();
        ins->login_after_init();
      },
      [](bool shown) {
        if (ins) ins->on_visibility(shown);
      });
}

void NC::login_after_init() {
  eng::SocialLogin* s = platform().social;
  if (!s || !LCtr::CONNECT || !FScript::checkConect() || DT::USER_LOGIN) return;
  s->login({"public_profile", "email"}, [](bool logged_in) {
    eng::SocialLogin* c = platform().social;
    if (!c || !logged_in || !c->is_logged_in()) {
      eng::log_line("User cancelled login");
      return;
    }
    c->request("/me?fields=id,name,email", [](bool ok, std::map<std::string, std::string> f) {
      if (!ok || !f.count("id") || !f.count("name") || !f.count("email")) return;
      // A login that brings a password opens an account of its own that other devices sign in to: the
      // player is signed in once the server has opened it and linked this device.
      if (const auto pass = f.find("password"); pass != f.end() && !pass->second.empty()) {
        const bool create = f["account"] == "create";
        const std::string password = pass->second;
        AccountCtr::SignIn(create, f["email"], password, f["id"],
                           [f, password](const AccountCtr::SignInResult& r) mutable {
                             if (!r.ok) {
                               GCtr::ShowNotice("account", r.error);
                               return;
                             }
                             DT::USER_ID = f["id"];
                             if (playFabCtr::name_kept.empty()) playFabCtr::name_kept = DT::USER_NAME;
                             if (!f["name"].empty()) DT::USER_NAME = f["name"];
                             else if (!r.display_name.empty()) DT::USER_NAME = r.display_name;
                             DT::USER_MAIL = f["email"];
                             DT::USER_PASS = password;
                             if (hooks.profile_loaded) hooks.profile_loaded();
                             DT::USER_LOGIN = true;
                             // A save moment, as for any sign-in: the account's level is on the board.
                             playFabCtr::SaveStats();
                             saveSystem::SaveData();
                           });
        return;
      }
      DT::USER_ID = f["id"];
      if (playFabCtr::name_kept.empty()) playFabCtr::name_kept = DT::USER_NAME;
      DT::USER_NAME = f["name"];
      DT::USER_MAIL = f["email"];
      DT::USER_LOGIN = true;
      // A save moment: the player's level is on the board from the sign-in on, or as soon as it can be.
      playFabCtr::SaveStats();
      saveSystem::SaveData();
      if (hooks.profile_loaded) hooks.profile_loaded();
    });
  });
}

// Hiding the game stops its clock; showing it sets the scale to 1, whatever it was before.
void NC::on_visibility(bool shown) { engine().clock().time_scale = shown ? 1.0f : 0.0f; }

void NC::fb_logout() {
  if (eng::SocialLogin* s = platform().social) s->logout();
}
