// The front ends' edits of the player's store (the driver's set command): the value set and saved, and a
// game in play shows it on its gold counter and item buttons at once.
#include "rules/gctr.h"
#include "rules/item_table.h"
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

std::vector<std::string> GameApp::item_names() {
  std::vector<std::string> out;
  for (const items::ItemKind& k : items::item_table()) out.emplace_back(k.name);
  return out;
}

void GameApp::set_item(int item, std::int32_t count) {
  if (item < 0 || item >= static_cast<int>(items::kItems)) return;
  *items::item_table()[static_cast<std::size_t>(item)].count = count < 0 ? 0 : count;
  saved_and_shown();
}

}  // namespace pairfall
