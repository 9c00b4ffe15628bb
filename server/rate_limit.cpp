/*
 * Refills a key's bucket for the time since its last call, then spends one token or works out the
 * wait. The key's hash picks a shard, whose mutex is held through the whole step. keys() locks one
 * shard at a time, so its sum is no snapshot.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <functional>

namespace pfs {

RateLimiter::RateLimiter(double per_minute, double burst, std::size_t keys_per_shard)
    : per_us_(per_minute / 60e6), burst_(std::max(1.0, burst)), keys_per_shard_(keys_per_shard) {}

double RateLimiter::refill(const Bucket& b, std::int64_t now_us) const {
  // A clock that steps back counts as no time passed, so tokens never shrink.
  const auto elapsed = static_cast<double>(std::max<std::int64_t>(0, now_us - b.at_us));
  return std::min(burst_, b.tokens + elapsed * per_us_);
}

bool RateLimiter::allow(const std::string& key, std::int64_t now_us, double* retry_after_s) {
  if (per_us_ <= 0) return true;
  Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
  std::lock_guard lock(shard.mutex);
  if (shard.buckets.size() >= keys_per_shard_) {
    std::erase_if(shard.buckets, [&](const auto& kv) { return refill(kv.second, now_us) >= burst_; });
  }
  auto [it, fresh] = shard.buckets.try_emplace(key, Bucket{burst_, now_us});
  Bucket& b = it->second;
  b.tokens = refill(b, now_us);
  b.at_us = now_us;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // An empty bucket at 120 a minute: 1 / 0.000002 / 1e6 = 0.5 seconds.
  if (retry_after_s) *retry_after_s = (1 - b.tokens) / per_us_ / 1e6;
  return false;
}

std::size_t RateLimiter::keys() const {
  std::size_t n = 0;
  for (const Shard& s : shards_) {
    std::lock_guard lock(s.mutex);
    n += s.buckets.size();
  }
  return n;
}

}  // namespace pfs
