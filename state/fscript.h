// FScript: the game's static utility class: table loading, shuffles, array clean-up, point probes,
// the one-time guard, country codes and thin calls to the online services.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_shuffle.h"

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/platform.h"
#include "state/dt.h"

class FScript : public eng::Component {
 public:
  static FScript* ins;

  // Calls up to the game controller and the service hub, which set them when they start; an unset one does
  // nothing (and an unset video client counts as none).
  struct Hooks {
    std::function<void(int)> notice;                      // GCtr.ShowNoti
    std::function<void()> ad_requested;                   // a video or a level break takes the screen
    std::function<void(int)> level_break;                 // starts the level break's deferred action for its code
    std::function<void(const std::string&)> load_plugin;  // NC.firstLoad
    std::function<eng::RewardedVideo*()> video_client;    // NC.rewardBasedVideo
    std::function<void()> request_video;                  // NC.RequestRewardBasedVideo
    std::function<void(int)> show_video;                  // NC.ShowRewardBasedVideo
    std::function<void()> show_review;                    // NC.showReview
    std::function<void()> login;                          // NC.callLoginFb
  };
  static Hooks hooks;

  // ---- tables and arrays ----
  static std::vector<std::string> loadFile(const std::string& name);

  // Uniform shuffle from the strong byte source; lists of at most 255 elements.
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    auto& strong = *eng::Engine::current().platform().strong_random;
    board::byte_shuffle(list, [&strong] {
      std::uint8_t b = 0;
      strong.fill(&b, 1);
      return static_cast<int>(b);
    });
  }

  // Cyclic shuffle of a new deal: j is drawn strictly below i.
  template <class T>
  static void ShuffleArray(std::vector<T>& arr) {
    auto& rnd = *eng::Engine::current().platform().random;
    for (int i = static_cast<int>(arr.size()) - 1; i >= 0; --i) {
      const int j = rnd.range(0, i);
      std::swap(arr[static_cast<std::size_t>(i)], arr[static_cast<std::size_t>(j)]);
    }
  }

  template <class T>
  static std::vector<T*> removeArrNull(const std::vector<T*>& arr) {
    std::vector<T*> out;
    for (T* p : arr)
      if (p) out.push_back(p);
    return out;
  }

  template <class T>
  static std::vector<T*> removeArrDuplicated(std::vector<T*>& arr) {
    for (std::size_t i = 0; i < arr.size(); ++i)
      for (std::size_t k = i + 1; k < arr.size(); ++k)
        if (arr[i] && arr[k] == arr[i]) arr[k] = nullptr;
    return removeArrNull(arr);
  }

  // ---- point probes ----
  static eng::Object* _checkposition2(eng::Vec3 p, const std::string& str);
  static eng::Object* _checkPosition(eng::Vec3 p);
  static eng::Object* CheckRectange(eng::Vec3 p, eng::Vec2 sz, const std::string& str);

  // ---- startup helpers ----
  static bool checkCallOnce(DT::CHECKCALLONE name);
  static int ToCountryCode(const std::string& language);

  // ---- services ----
  static void loadPlugin(const std::string& sw);
  static bool checkConect();
  static void setTracking(const std::string& str);
  static bool IsLoadAdVideo(bool showWarning);
  // What IsLoadAdVideo would answer, without its notice or its request for a video.
  static bool video_ready();
  static void ShowRewardBasedVideo(int n);
  static void ShowInterstitial(int n);
  static void ShowReviews();
  static void fbLogin();
  static void OpenLink();
  static void ShareLinkGame();
  static void VibratePhone(int sw);
  // The store page of this app: the configured store host, the page path and the package identifier.
  static std::string store_page();
  // The review page the result popups' rate button opens: the configured rate_url when it is an http or
  // https address, else empty (and the button is not shown).
  static std::string rate_page();
  // Opens the review page and records that the player went to rate the game, as OpenLink does.
  static void OpenRatePage();
  static int reviews_requested;
  // The last address the game asked the device to open, for tests and the driver; empty before any.
  static std::string opened_url;

  // Every plugin start and analytics event of the run, for tests and the driver.
  static std::vector<std::string> plugins_started;
  static std::vector<std::string> events_logged;

  void awake() override {
    if (!ins) ins = this;
  }
};
