// The front ends' edits of the player's store (the driver's set command): the value set and saved, and a
// game in play shows it on its gold counter and item buttons at once.
#include "rules/gctr.h"
#include "state/dt.h"
#include "ui/game_app.h"

namespace pairfall {

namespace {
void saved_and_shown() {
  saveSystem::SaveData();
  if (!GCtr::ins) return;
  if (GCtr::ins->txGold) GCtr::ins->txGold->set_int(DT::GOLD);
  GCtr::SetUIBtItem(0);
}
}  // namespace

void GameApp::set_gold(std::int64_t gold) {
  DT::GOLD = gold < 0 ? 0 : gold;
  saved_and_shown();
}

void GameApp::set_item(int item, std::int32_t count) {
  std::int32_t* counts[3] = {&DT::ITEM_HINT, &DT::ITEM_MAGIC, &DT::ITEM_SHUFFLE};
  if (item < 0 || item > 2) return;
  *counts[item] = count < 0 ? 0 : count;
  saved_and_shown();
}

}  // namespace pairfall
