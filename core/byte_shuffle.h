// The game's uniform shuffle: Fisher–Yates from the back, one random byte per draw, a byte redrawn when it
// would favour the low indices. The game feeds it its strong source; the level tool replays those bytes.
#pragma once
#include <utility>
#include <vector>

namespace board {

// Lists of at most 255 entries; `byte` returns the next random byte, 0 to 255.
template <class T, class ByteSource>
void byte_shuffle(std::vector<T>& list, ByteSource&& byte) {
  int n = static_cast<int>(list.size());
  while (n > 1) {
    int b = 0;
    do b = byte();
    while (b >= 255 - (255 % n));
    const int k = b % n;
    n -= 1;
    std::swap(list[static_cast<std::size_t>(k)], list[static_cast<std::size_t>(n)]);
  }
}

}  // namespace board
