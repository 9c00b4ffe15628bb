// The power-up items as one table: what each is called, what it costs and owns, the key and the picture it
// shows with, the video that grants one, and the rules a tap and a granted use run. Its unlock level and price
// are the item table file's columns, in the table's order (GCtr::_LvUnlockItem, GCtr::_PriceItem).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/level_table.h"
#include "platform/engine.h"

class GCtr;

namespace items {

inline constexpr std::size_t kItems = table::kItemColumns;

struct ItemKind {
  const char* name;        // "hint": its language keys (btn_item.hint, item_unlocked.hint) and its state name
  const char* button;      // its named button: "item.hint"
  const char* object;      // its button's object under the bottom panel: "btHint"
  const char* key;         // the keyboard's key for it ("h"; the gamepad maps a button to the same key)
  const char* icon;        // the claim popup's picture of it (the button's are GCtr::sprIconBt: 3 an item)
  std::int32_t video;      // the rewarded video's code (GCtr::typeVideo) that grants one use
  std::int32_t* count;     // how many the player owns, in the store
  const char* count_name;  // that store field, as the list of statics names it
  eng::Object* GCtr::*bt;  // its button on the board's bottom panel
  void (*tap)();           // its button's press: pays with an owned one or gold, or offers the video
  void (*grant)();         // what a watched video grants: one use without pay
};

const std::array<ItemKind, kItems>& item_table();
// The row of that name ("hint"), or null.
const ItemKind* item_named(std::string_view name);
// The level from which the item is open, and its price in gold, from the item table file.
std::int32_t unlock_level(std::size_t k);
std::int32_t price(std::size_t k);
bool unlocked(std::size_t k);
// An owned one, or the gold to buy one.
bool affordable(std::size_t k);

}  // namespace items
