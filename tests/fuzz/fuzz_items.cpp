// Fuzz target: the ITEMS table as the game reads it (editor notes dropped, then a header, the unlock line and
// the price line). Accepted values must be the numbers in the text, and no price may be negative.
#include "core/level_table.h"
#include "platform/device.h"
#include "tests/fuzz/fuzz_common.h"

namespace {
constexpr const char* kTarget = "fuzz_items";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<table::Line> kept = table::filter_lines(table::split(text, '\n'), eng::Device{}.package_id);

  table::ItemRows items;
  std::string error;
  if (!table::parse_item_lines(kept, items, error)) {
    if (error.empty()) fuzz::fail(kTarget, "refused without a reason");
    return 0;
  }
  if (kept.size() < 3) fuzz::fail(kTarget, "accepted without a header, an unlock and a price line");
  for (std::size_t line = 1; line <= 2; ++line) {
    const auto cols = table::split(kept[line].text, ',');
    for (std::size_t i = 0; i < 3; ++i) {
      const std::int32_t got = (line == 1 ? items.unlock : items.price)[i];
      const auto want = cols.size() > i + 1 ? fuzz::reference_int(cols[i + 1]) : std::nullopt;
      if (!want || *want != got)
        fuzz::fail(kTarget, "line " + std::to_string(kept[line].number) + " column " + std::to_string(i + 1) +
                                ": took " + std::to_string(got) + " where the text says " + fuzz::show(want));
    }
  }
  for (std::int32_t p : items.price)
    if (p < 0) fuzz::fail(kTarget, "accepted a negative price " + std::to_string(p));
  return 0;
}
