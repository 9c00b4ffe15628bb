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

  // The count goes up by this much a frame while the pictures it waits for are there, so a start with
  // everything at hand takes kSteps frames; it never passes the share of those pictures that has arrived.
  static constexpr int kStep = 25;
  static constexpr int kSteps = 100 / kStep;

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
  std::uint8_t n = 0;
  // The sprites the game scene draws first; read at the first update, once the store is loaded. The count
  // reaches 100 (and the game scene opens) only when the platform has their pictures.
  std::function<std::vector<std::string>()> first_screen;

  void awake() override;
  void update() override;
  void sz();

 private:
  std::vector<std::string> wanted_;
  bool asked_ = false;
};
