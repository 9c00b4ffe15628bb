// The loading screen: engine settings, the online and screen-shape flags, the first-run setup,
// the progress count and the switch to the scene "Game".
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/engine.h"

class LCtr : public eng::Component {
 public:
  static LCtr* ins;
  static std::int32_t CM;
  static bool csvOnline;
  static bool CONNECT;
  static std::string TODAY;
  static const std::map<std::string, std::int32_t> COUTRY_CODES;

  eng::Object* UI = nullptr;
  eng::Object* tx = nullptr;
  std::uint8_t n = 0;

  void awake() override;
  void update() override;
  void sz();
};
