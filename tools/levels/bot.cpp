// The good player's bot.
#include "tools/levels/bot.h"

#include <algorithm>
#include <cmath>

#include "core/path_finder.h"
#include "core/turn.h"

namespace levels {

const char* loss_name(Loss l) {
  switch (l) {
    case Loss::None: return "";
    case Loss::Time: return "time";
    case Loss::Bomb: return "bomb";
    case Loss::Dead: return "dead";
    case Loss::Short: return "short";
  }
  return "?";
}

PlayerModel good_player(double pace) {
  PlayerModel p;
  p.pace = pace;
  p.hesitation = kGoodHesitation;
  return p;
}

PlayerModel casual_player(double pace) {
  PlayerModel p;
  p.pace = pace;
  p.hesitation = kCasualHesitation;
  return p;
}

double removal_seconds(int direction) {
  // The removal waits 0.1 s, the gravity step 0.1 s; a moving code lands its tiles 0.2 s later.
  return turn::slides(direction) ? 0.4 : 0.2;
}

namespace {

constexpr double kExploded = -1e9, kCleared = 1e9, kDeadBoard = -1e5, kBombDue = -5e5;
// Two removals ahead a bomb is due with no way to it, or goes off: time for an item.
constexpr double kBombTrouble = kBombDue / 2;
constexpr double kPressSeconds = 1.2;   // a tap on an item button, and a look at what it did
constexpr double kHintedSeconds = 0.8;  // a move the hint shows
constexpr std::size_t kBeam = 6;        // first moves looked at a second removal deep
constexpr int kShufflesInARow = 8;      // between two removals, before the player tries a magic
constexpr int kKeptBack = 3;            // items of a kind a player holds on to; more are spent freely

// What the player makes of a board: open moves are good, a bomb that no move can reach is bad, the worse
// the closer it is to going off, and one that goes off with the next removal is as good as lost.
double judge(const Game& g, Settle s, bool self_shuffles) {
  if (s == Settle::Exploded) return kExploded;
  if (s == Settle::Cleared) return kCleared;
  // Before the shuffle unlocks the game reshuffles a dead board itself: no loss, a fresh look.
  if (s == Settle::Dead) return self_shuffles ? 40 : kDeadBoard;
  const board::Board& b = g.board;
  double v = 10.0 * std::min(count_moves(b, 15), 15);
  for (const board::Bomb& bomb : b.bombs()) {
    if (!bomb.alive) continue;
    const bool reachable = board::partner(b, bomb.cell, b.type(bomb.cell)) >= 0;
    const double c = std::max(1, bomb.counter);
    v -= 20.0 / c;
    if (!reachable) v += bomb.counter <= 1 ? kBombDue : -300.0 / c;
  }
  return v;
}

class Bot {
 public:
  Bot(const Level& level, const ItemTable& items, std::uint64_t seed, const PlayerModel& player)
      : level_(level), items_(items), player_(player), rng_(seed * 0x9e3779b97f4a7c15ULL + 17) {}

  TryResult run(const Deal& d) {
    r_.start_shuffles = d.start_shuffles;
    r_.clock = clock_seconds(level_.row.time_play);
    left_ = r_.clock;
    if (d.stuck) return lose(Loss::Dead);  // the clock never starts, so no item can act
    g_ = start_game(level_, items_, d.board);
    const board::ShuffleFn shuffle = shuffle_with(rng_);
    std::vector<Move> ms;
    for (;;) {
      moves_of(g_.board, ms);
      if (ms.empty()) {
        // "No more move": the shuffle, or else the magic, if the player has them.
        if (!rescue()) return lose(r_.cause == Loss::None ? Loss::Dead : r_.cause);
        if (g_.board.cleared()) return win();
        continue;
      }
      double best = 0;
      const Move m = choose(ms, best);
      if (best <= kBombTrouble && player_.use_items) {
        // Whatever the player does, a bomb goes off: a shuffle may give it a partner, a magic clears a way.
        if (rescue()) {
          if (g_.board.cleared()) return win();
          continue;
        }
        if (r_.cause == Loss::Time) return lose(Loss::Time);
      }
      if (ms.size() <= 1 && spare(kMagic) && items_.unlocked(kMagic, level_.number) && started_ && pay(kMagic)) {
        // One move left to find and magics to spare: the magic takes a pair at once.
        if (!spend(kPressSeconds)) return lose(Loss::Time);
        const Settle s = magic(g_, shuffle, &r_.auto_shuffles);
        if (s == Settle::Cleared) return win();
        continue;
      }
      if (!spend(think(static_cast<int>(ms.size())))) return lose(Loss::Time);
      const int dir = g_.program.current();
      const int gold_before = g_.gold_pairs;
      const Settle s = remove_pair(g_, m.a, m.b, shuffle, &r_.auto_shuffles);
      started_ = true;
      shuffles_since_removal_ = magics_since_removal_ = 0;
      r_.removals += 1;
      if (g_.gold_pairs > gold_before) earn(2);
      if (!spend(removal_seconds(dir))) return lose(Loss::Time);
      if (s == Settle::Exploded) return lose(Loss::Bomb);
      if (s == Settle::Cleared) return win();
    }
  }

 private:
  // The move two removals deep that leaves the best board; `best` gets its value.
  Move choose(const std::vector<Move>& ms, double& best) {
    struct Scored {
      Move m;
      double v;
      Game g;
      Settle s;
    };
    std::vector<Scored> first;
    first.reserve(ms.size());
    for (const Move& m : ms) {
      Scored sc{m, 0, g_, Settle::Moves};
      sc.g.self_shuffles = false;  // the player cannot foresee a reshuffle
      sc.s = remove_pair(sc.g, m.a, m.b, no_shuffle_);
      sc.v = judge(sc.g, sc.s, g_.self_shuffles);
      if (sc.s == Settle::Cleared) {
        best = kCleared;
        return m;
      }
      first.push_back(std::move(sc));
    }
    std::stable_sort(first.begin(), first.end(), [](const Scored& a, const Scored& b) { return a.v > b.v; });
    std::vector<Move> next;
    double top = kExploded * 2;
    Move pick = first[0].m;
    for (std::size_t i = 0; i < first.size(); ++i) {
      Scored& sc = first[i];
      double v = sc.v;
      if (i < kBeam && sc.s == Settle::Moves) {
        moves_of(sc.g.board, next);
        double deeper = kExploded;
        for (const Move& m2 : next) {
          Game g2 = sc.g;
          const Settle s2 = remove_pair(g2, m2.a, m2.b, no_shuffle_);
          deeper = std::max(deeper, judge(g2, s2, g_.self_shuffles));
        }
        v = 0.3 * sc.v + 0.7 * deeper;
      }
      if (v > top) {
        top = v;
        pick = sc.m;
      }
    }
    best = top;
    return pick;
  }

  // Seconds to see a move: longer when few are open, and never the same twice.
  double think(int open) {
    std::lognormal_distribution<double> noise(-0.06, 0.35);
    const double few = std::max(0.0, 1.0 / std::sqrt(static_cast<double>(std::max(1, open))) - 0.25);
    double t = player_.pace * (1.0 + player_.hesitation * few) * noise(rng_);
    // With few moves open and the clock short, a player with hints asks for one.
    const int pairs_left = g_.board.shown_count() / 2;
    // A player with hints to spare asks for one whenever the board is hard to read.
    const bool short_clock = left_ < pairs_left * player_.pace * 1.6;
    if (player_.use_items && started_ && open <= 2 && (short_clock || spare(kHint)) &&
        items_.unlocked(kHint, level_.number) && pay(kHint))
      t = kPressSeconds + kHintedSeconds;
    return t;
  }

  // The clock runs from the first removal on.
  bool spend(double seconds) {
    if (!started_) return true;
    left_ -= seconds;
    return left_ > 0;
  }

  // More of an item owned than the player keeps back for an emergency.
  bool spare(int item) const {
    return player_.wallet && player_.wallet->items[static_cast<std::size_t>(item)] > kKeptBack;
  }

  bool pay(int item) {
    if (!player_.use_items || !items_.unlocked(item, level_.number)) return false;
    if (Wallet* w = player_.wallet) {
      auto& owned = w->items[static_cast<std::size_t>(item)];
      const int price = items_.price[static_cast<std::size_t>(item)];
      if (owned > 0) owned -= 1;
      else if (w->gold >= price) w->gold -= price;
      else {
        short_ = true;
        return false;
      }
    }
    r_.used[static_cast<std::size_t>(item)] += 1;
    return true;
  }

  void earn(int gold) {
    r_.gold += gold;
    if (player_.wallet) player_.wallet->gold += gold;
  }

  // Items for a dead board or a bomb that cannot be reached in time: up to eight shuffles, then up to two
  // magics, between two removals. True when an item acted and play goes on; otherwise the cause is set when
  // it is not the board's own (the clock ran out meanwhile, or the player could not pay).
  bool rescue() {
    // Before the first removal the clock is idle, and items act only while it runs.
    if (!player_.use_items || !started_) return false;
    const board::ShuffleFn shuffle = shuffle_with(rng_);
    if (shuffles_since_removal_ < kShufflesInARow && pay(kShuffle)) {
      ++shuffles_since_removal_;
      if (!spend(kPressSeconds)) return out_of_time();
      turn::use_shuffle(g_, shuffle);  // the item: no dead-board check follows
      return true;
    }
    if (magics_since_removal_ < 2 && pay(kMagic)) {
      ++magics_since_removal_;
      if (!spend(kPressSeconds)) return out_of_time();
      const Settle s = magic(g_, shuffle, &r_.auto_shuffles);
      // A magic that leaves the board dead is followed by what the player would try next.
      return s != Settle::Dead || rescue();
    }
    if (short_) r_.cause = Loss::Short;
    return false;
  }
  bool out_of_time() {
    r_.cause = Loss::Time;
    return false;
  }

  TryResult win() {
    r_.won = true;
    r_.time_left = std::max(0.0, left_);
    return r_;
  }
  TryResult lose(Loss why) {
    r_.won = false;
    r_.cause = why;
    r_.time_left = std::max(0.0, left_);
    return r_;
  }

  const Level& level_;
  const ItemTable& items_;
  PlayerModel player_;
  Rng rng_;
  Game g_;
  TryResult r_;
  double left_ = 0;
  bool started_ = false, short_ = false;
  int shuffles_since_removal_ = 0, magics_since_removal_ = 0;
  const board::ShuffleFn no_shuffle_ = [](std::vector<int>&) {};
};

}  // namespace

TryResult play_try(const Level& level, const ItemTable& items, std::uint64_t seed, const PlayerModel& player) {
  return play_deal(level, items, deal_for_seed(level.row, seed), seed, player);
}

TryResult play_deal(const Level& level, const ItemTable& items, const Deal& deal, std::uint64_t seed,
                    const PlayerModel& player) {
  return Bot(level, items, seed, player).run(deal);
}

}  // namespace levels
