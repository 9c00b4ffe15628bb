// Token buckets by key (a device, an account, an address): a key may spend `burst` calls at once and earns
// them back at `per_minute`. Memory stays bounded: past keys_per_shard keys in a shard, the key used least
// recently is forgotten, in constant time. It is the one that has had the longest to refill, and a full
// bucket and a missing one are the same.
#pragma once
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pfs {

class RateLimiter {
 public:
  // per_minute 0 turns the limit off.
  RateLimiter(double per_minute, double burst, std::size_t keys_per_shard = 50000);
  // Spends one call of key at now_us; false when none is left, with the seconds until one is.
  bool allow(const std::string& key, std::int64_t now_us, double* retry_after_s = nullptr);
  std::size_t keys() const;

 private:
  struct Bucket {
    std::string key;
    double tokens;
    std::int64_t at_us;
  };
  // Buckets from the most recently used to the least; the index's keys view the buckets' own.
  struct Shard {
    mutable std::mutex mutex;
    std::list<Bucket> recent;
    std::unordered_map<std::string_view, std::list<Bucket>::iterator> index;
  };
  static constexpr std::size_t kShards = 16;
  double refill(const Bucket& b, std::int64_t now_us) const;

  double per_us_;
  double burst_;
  std::size_t keys_per_shard_;
  Shard shards_[kShards];
};

}  // namespace pfs
