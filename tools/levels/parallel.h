// Runs independent tasks on a few threads; each task writes only its own result slot.
#pragma once
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace levels {

// Calls fn(i) for i = 0 ... n−1, the tasks taken in order by `threads` workers (at least one).
template <class Fn>
void parallel_for(int n, int threads, Fn fn) {
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < n; i = next++) fn(i);
  };
  const int extra = std::min(std::max(threads, 1), std::max(n, 1)) - 1;
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(extra));
  for (int t = 0; t < extra; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

inline int default_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace levels
