/*
 * Keeps each key's token bucket in one of sixteen shards, where allow, under that shard's lock,
 * finds or creates the bucket, moves it to the front of the recency list, refills it and tries to
 * take one token.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <functional>

namespace pfs {

RateLimiter::RateLimiter(double per_minute, double burst, std::size_t keys_per_shard)
    : per_us_(per_minute / 60e6),
      burst_(std::max(1.0, burst)),
      keys_per_shard_(std::max<std::size_t>(1, keys_per_shard)) {}

double RateLimiter::refill(const Bucket& b, std::int64_t now_us) const {
  const auto elapsed = static_cast<double>(std::max<std::int64_t>(0, now_us - b.at_us));
  return std::min(burst_, b.tokens + elapsed * per_us_);
}

bool RateLimiter::allow(const std::string& key, std::int64_t now_us, double* retry_after_s) {
  if (per_us_ <= 0) return true;
  Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
  std::lock_guard lock(shard.mutex);
  std::list<Bucket>::iterator it;
  if (auto found = shard.index.find(key); found != shard.index.end()) {
    it = found->second;
    shard.recent.splice(shard.recent.begin(), shard.recent, it);
  } else {
    if (shard.index.size() >= keys_per_shard_) {
      // The index key is a view of the string in the last bucket, so the entry must go before the
      // bucket that owns those characters.
      shard.index.erase(shard.recent.back().key);
      shard.recent.pop_back();
    }
    shard.recent.push_front(Bucket{key, burst_, now_us});
    it = shard.recent.begin();
    shard.index.emplace(it->key, it);
  }
  Bucket& b = *it;
  b.tokens = refill(b, now_us);
  // The stored time never moves back, so a late call with an earlier now_us cannot make an
  // interval count twice.
  b.at_us = std::max(b.at_us, now_us);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // At 60 calls a minute per_us_ is 0.000001, so a bucket holding 0.25 reports 0.75 seconds.
  if (retry_after_s) *retry_after_s = (1 - b.tokens) / per_us_ / 1e6;
  return false;
}

std::size_t RateLimiter::keys() const {
  std::size_t n = 0;
  for (const Shard& s : shards_) {
    std::lock_guard lock(s.mutex);
    n += s.index.size();
  }
  return n;
}

}  // namespace pfs
