// The game's byte shuffle: which byte picks which swap, and the bytes it redraws so that no index is favoured.
#include <gtest/gtest.h>

#include <vector>

#include "core/byte_shuffle.h"

namespace {

struct Bytes {
  std::vector<int> v;
  std::size_t at = 0;
  int operator()() { return v.at(at++); }
};

TEST(ByteShuffle, EachDrawSwapsTheLastOpenPlaceAndBiasedBytesAreDrawnAgain) {
  struct Case {
    std::vector<int> list, bytes, expect;
    std::size_t used;
  };
  const Case cases[] = {
      // n = 3: 255 is past the last whole cycle of 3 (255 - 255 % 3 = 255) and drawn again; 4 picks index 1.
      // n = 2: 254 is drawn again (254 = 255 - 255 % 2); 3 picks index 1, which swaps with itself.
      {{0, 1, 2}, {255, 4, 254, 3}, {0, 2, 1}, 4},
      {{0, 1, 2, 3}, {0, 0, 0}, {1, 2, 3, 0}, 3},
      {{7}, {}, {7}, 0},  // one entry or none: no draw
      {{}, {}, {}, 0},
      // n = 4: 252 (= 255 - 255 % 4) is the first byte drawn again; 251 picks the last index, which stays.
      {{0, 1, 2, 3}, {252, 251, 2, 1}, {0, 1, 2, 3}, 4},
  };
  for (const Case& c : cases) {
    std::vector<int> list = c.list;
    Bytes bytes{c.bytes};
    board::byte_shuffle(list, bytes);
    EXPECT_EQ(list, c.expect);
    EXPECT_EQ(bytes.at, c.used);
  }
}

}  // namespace
