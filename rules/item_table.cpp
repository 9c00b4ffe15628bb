// The item table: one row an item, read by the rules, the buttons, the keys, the state and the tools.
#include "rules/item_table.h"

#include "rules/gctr.h"
#include "state/dt.h"

namespace items {

// Ties each item's name, button, key and actions to its place in the array, and answers from that
// place whether the player may use it. Level and price come from the GCtr instance, the owned
// count through the row's pointer into DT.
const std::array<ItemKind, kItems>& item_table() {
  static const std::array<ItemKind, kItems> kTable = {{
      {"hint", "item.hint", "btHint", "h", "ui/icon_6", 0, &DT::ITEM_HINT, "DT::ITEM_HINT", &GCtr::btHint,
       FBC::HintBlock, GCtr::RunHint},
      {"magic", "item.magic", "btMagic", "m", "ui/icon_9", 1, &DT::ITEM_MAGIC, "DT::ITEM_MAGIC", &GCtr::btMagic,
       FBC::Magic, GCtr::_btMagic},
      {"shuffle", "item.shuffle", "btShuffle", "s", "ui/icon_3", 2, &DT::ITEM_SHUFFLE, "DT::ITEM_SHUFFLE",
       &GCtr::btShuffle, FBC::ShuffleBlock, GCtr::_btShuffle},
  }};
  return kTable;
}

const ItemKind* item_named(std::string_view name) {
  // The comparison is exact, so an unknown or empty name gives null.
  for (const ItemKind& k : item_table())
    if (name == k.name) return &k;
  return nullptr;
}

std::int32_t unlock_level(std::size_t k) { return GCtr::ins ? GCtr::ins->_LvUnlockItem[k] : 1; }

std::int32_t price(std::size_t k) { return GCtr::ins ? GCtr::ins->_PriceItem[k] : 1; }

// DT::LEVEL counts from zero: an item with unlock level 5 opens when it is 4.
bool unlocked(std::size_t k) { return DT::LEVEL + 1 >= unlock_level(k); }

bool affordable(std::size_t k) { return *item_table()[k].count > 0 || DT::GOLD >= static_cast<std::int64_t>(price(k)); }

}  // namespace items
