// The loading screen: engine settings, the online and screen-shape flags, the first-run setup,
// the progress count and the switch to the scene "Game".
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

class LCtr : public eng::Component {
 public:
  static LCtr* ins;
  static std::int32_t CM;
  static bool csvOnline;
  static bool CONNECT;
  static std::string TODAY;
  static const std::map<std::string, std::int32_t> COUTRY_CODES;

  // The picture set of the board the game scene opens with, and how many of its first pictures that board
  // can show: the saved board's when it will be resumed, else the current level's. Set -1 when neither is
  // known (no level row for the index).
  struct BoardPictures {
    std::int32_t set = -1;
    std::int32_t count = 0;
  };
  static BoardPictures first_board();

  eng::Object* UI = nullptr;
  eng::Object* tx = nullptr;
  // The count: one a frame from 1 to 100, so a start with everything at hand takes 100 frames. It never
  // passes the share of the first screen's pictures that has arrived (but shows at least 1).
  std::uint8_t n = 0;
  // The sprites the game scene draws first (the home screen's); read at the first update, once the store is
  // loaded. The count reaches 100 (and the game scene opens) only when the platform has their pictures.
  std::function<std::vector<std::string>()> first_screen;
  // The sprites of the screen after it (the first board): asked for as the game scene opens, not waited for.
  std::function<std::vector<std::string>()> next_screen;

  void awake() override;
  void update() override;
  void sz();

 private:
  std::vector<std::string> wanted_;
  bool asked_ = false;
};
