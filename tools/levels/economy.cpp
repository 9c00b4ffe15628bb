// The economy run: one player's wallet through the whole table.
#include "tools/levels/economy.h"

#include <algorithm>
#include <random>

#include "tools/levels/parallel.h"

namespace levels {

namespace {

// Plays the level table in order as a number of independent simulated players and averages what
// they earned, spent, used and held. Each player is one Run with its own wallet, handed to the bot
// by pointer, so the gold and items left after one level are what the next one starts with. The
// runs go through parallel_for, each filling its own slot, and only afterwards are they folded
// into per-level and whole-table means, so the totals need no lock.
struct RunLevel {
  int tries = 0;
  bool passed = false;
  int short_losses = 0;
  std::array<int, 3> used{};
  long long earned = 0, spent = 0, gold_after = 0;
  std::array<int, 3> owned_after{};
  int gifts = 0;
};

struct Run {
  std::vector<RunLevel> levels;
  std::array<long long, 4> gift{};  // gold, hint, magic, shuffle received from gift boxes
  int gifts = 0;
  Wallet wallet;
  std::array<int, 3> peak{};
};

// Unsigned arithmetic wraps, so a large base is no problem, and the same four inputs give the same
// seed whatever the thread count. Base 1, run 0, level 1, attempt 0 gives 10100333301011, and the
// next attempt gives one more.
std::uint64_t seed_of(std::uint64_t base, int run, int level, int attempt) {
  std::uint64_t x = base * 1000003u + static_cast<std::uint64_t>(run) * 7919u;
  x = x * 100003u + static_cast<std::uint64_t>(level);
  return x * 101u + static_cast<std::uint64_t>(attempt) + 1;
}

Run one_run(const std::vector<Level>& levels, const ItemTable& items, const EconomyOptions& o, int run) {
  Run r;
  std::mt19937_64 gift_rng(seed_of(o.seed, run, 0, 0) ^ 0x5eedULL);
  int gift_value = 0;
  PlayerModel player;
  player.pace = o.pace;
  player.hesitation = o.hesitation;
  player.use_items = true;
  r.peak = r.wallet.items;
  player.wallet = &r.wallet;
  for (std::size_t li = 0; li < levels.size(); ++li) {
    const Level& lv = levels[li];
    RunLevel rl;
    const long long gold_before = r.wallet.gold;
    long long earned = 0;
    for (int a = 0; a < o.tries && !rl.passed; ++a) {
      const TryResult t = play_try(lv, items, seed_of(o.seed, run, lv.number, a), player);
      ++rl.tries;
      earned += t.gold;
      for (std::size_t k = 0; k < 3; ++k) rl.used[k] += t.used[k];
      if (t.cause == Loss::Short) ++rl.short_losses;
      rl.passed = t.won;
    }
    // The && keeps a level given up on from counting: after nine passes and one failure, the next
    // pass is the tenth and opens the box.
    if (rl.passed && ++gift_value >= kGiftEvery) {
      gift_value = 0;
      const int draw = std::uniform_int_distribution<int>(0, 3)(gift_rng);
      r.wallet.gold += kGiftGrant[draw][0];
      for (std::size_t k = 0; k < 3; ++k) r.wallet.items[k] += kGiftGrant[draw][k + 1];
      for (std::size_t k = 0; k < 4; ++k) r.gift[k] += kGiftGrant[draw][k];
      ++r.gifts;
      rl.gifts = 1;
      earned += kGiftGrant[draw][0];
    }
    rl.earned = earned;
    // Spending is inferred, not recorded: 100 before, 50 earned and 120 left means 30 spent. Gift
    // gold has to be in earned by now, or a gift of 20 would show as 20 less spent.
    rl.spent = gold_before + earned - r.wallet.gold;
    rl.gold_after = r.wallet.gold;
    rl.owned_after = r.wallet.items;
    // Sampled once a level, after any gift, so a stock that rises and falls within a level goes
    // unseen.
    for (std::size_t k = 0; k < 3; ++k) r.peak[k] = std::max(r.peak[k], r.wallet.items[k]);
    r.levels.push_back(rl);
  }
  return r;
}

}  // namespace

EconomyResult run_economy(const std::vector<Level>& levels, const ItemTable& items, const EconomyOptions& o) {
  std::vector<Run> runs(static_cast<std::size_t>(o.runs));
  parallel_for(o.runs, o.threads, [&](int i) { runs[static_cast<std::size_t>(i)] = one_run(levels, items, o, i); });
  EconomyResult out;
  out.runs = o.runs;
  out.tries = o.tries;
  out.levels.resize(levels.size());
  // Keeps the divisions defined when there are no runs.
  const double n = o.runs > 0 ? o.runs : 1;
  for (const Run& r : runs) {
    out.gifts += r.gifts / n;
    out.gift_gold += static_cast<double>(r.gift[0]) / n;
    for (std::size_t k = 0; k < 3; ++k) {
      out.gift_items[k] += static_cast<double>(r.gift[k + 1]) / n;
      out.final_items[k] += r.wallet.items[k] / n;
    }
    out.final_gold += static_cast<double>(r.wallet.gold) / n;
    for (std::size_t k = 0; k < 3; ++k) {
      out.peak_items[k] += r.peak[k] / n;
      out.peak_items_max[k] = std::max(out.peak_items_max[k], static_cast<double>(r.peak[k]));
    }
    for (std::size_t li = 0; li < r.levels.size(); ++li) {
      const RunLevel& rl = r.levels[li];
      LevelEconomy& e = out.levels[li];
      e.tries += rl.tries / n;
      e.first_try += (rl.passed && rl.tries == 1) / n;
      e.stuck += (!rl.passed) / n;
      e.short_losses += rl.short_losses / n;
      e.gold_earned += static_cast<double>(rl.earned) / n;
      e.gold_spent += static_cast<double>(rl.spent) / n;
      e.gold_after += static_cast<double>(rl.gold_after) / n;
      e.gift_payouts += rl.gifts / n;
      for (std::size_t k = 0; k < 3; ++k) {
        e.used[k] += rl.used[k] / n;
        e.owned_after[k] += rl.owned_after[k] / n;
      }
      out.short_tries += rl.short_losses / n;
      out.stuck_levels += (!rl.passed) / n;
      out.gold_earned += static_cast<double>(rl.earned) / n;
      out.gold_spent += static_cast<double>(rl.spent) / n;
      for (std::size_t k = 0; k < 3; ++k) out.used[k] += rl.used[k] / n;
    }
  }
  // A single failing run is enough: one of 20 leaves stuck at 0.05.
  for (std::size_t li = 0; li < levels.size(); ++li)
    if (out.levels[li].stuck > 0) out.blocked.push_back(levels[li].number);
  return out;
}

}  // namespace levels
