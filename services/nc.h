// The service hub NC: the one component through which the game talks to the outside services' clients.
// It lives for the whole run (made in the loading scene, kept across the switch to the game scene); its
// most important job is the rewarded-video exchange, whose outcome it hands to the game controller.
#pragma once
#include <functional>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/sequence.h"

class NC : public eng::Component {
 public:
  static NC* ins;
  // Set when the "ads" plugin starts; none before that or when it never started.
  eng::RewardedVideo* rewardBasedVideo = nullptr;

  void awake() override;
  void on_destroy() override;

  static void firstLoad(const std::string& sw);
  void RequestRewardBasedVideo();
  static void ShowRewardBasedVideo(int tp);
  static void ShowInterstitial(int sw);
  static void showReview();
  // The social login: initialise the client if needed, then log in and read the profile.
  void callLoginFb();
  void fb_logout();
  // What the hub asks of the screens above it (the home screen's scene sets it).
  struct Hooks {
    std::function<void()> profile_loaded;  // PHome.ins.loadLeadBoard
  };
  static Hooks hooks;
  // Restarts the background track after a video.
  void pbm();

  bool video_rewarded() const { return checkVideo; }

 private:
  void on_video_closed();
  void login_after_init();
  void on_visibility(bool shown);
  eng::Sequence pbm_after(float seconds);
  bool checkVideo = false;
};
