// What the device reports about itself.
#pragma once
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace eng {

struct Device {
  std::string language = "English";  // the platform's language name ("English", "French", ...)
  // The system's preferred languages, most wanted first, as tags or POSIX locales ("fr-FR", "fr_FR.UTF-8");
  // empty: only `language` is known. The game's first run takes the first one it speaks.
  std::vector<std::string> languages;
  // The one running the game named its language (a command-line option): it wins over a saved choice.
  bool language_chosen = false;
  bool reachable = false;  // any network reachability now
  std::string device_id = "headless-device";
  std::string package_id = "com.pairfall.puzzle";
  std::string display_name = "Pairfall";
  std::string version = "0.1.0";
  // The system asks for less motion (a browser's prefers-reduced-motion): the game's first run follows it.
  bool prefers_reduced_motion = false;
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

}  // namespace eng
