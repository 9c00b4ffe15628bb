// The exact search over removal orders.
#include "tools/levels/solver.h"

#include <algorithm>
#include <unordered_set>

#include "core/path_finder.h"

namespace levels {

// Decides by depth-first search whether a dealt game can be cleared, and separately whether all
// play from it ends within a few removals. The full search tries pairs in a preferred order on
// per-depth copies of the game, remembers positions that failed, and stops at a node limit. The
// short check is a plain recursion without that memory. Both draw reshuffles from seeded
// generators, so a repeated call gives the same answer.
const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::Clearable: return "clearable";
    case Verdict::Unwinnable: return "unwinnable";
    case Verdict::Unknown: return "unknown";
  }
  return "?";
}

namespace {

std::uint64_t mix(std::uint64_t x) {
  x += std::uint64_t{0x9e3779b97f4a7c15};
  x = (x ^ (x >> 30)) * std::uint64_t{0xbf58476d1ce4e5b9};
  x = (x ^ (x >> 27)) * std::uint64_t{0x94d049bb133111eb};
  return x ^ (x >> 31);
}

// Good for one run() only: the node count, the limit flag and the line found are not reset.
class Search {
 public:
  Search(const Game& start, const SolveOptions& o) : limit_(o.node_limit) {
    // Each removal takes two tiles, so 60 shown tiles need at most 30 levels below the start; 32
    // slots leave one spare. The vectors keep this size, so references into them stay valid during
    // recursion.
    const std::size_t depth = static_cast<std::size_t>(start.board.shown_count()) / 2 + 2;
    games_.assign(depth, start);
    moves_.resize(depth);
  }

  SolveResult run() {
    SolveResult r;
    const bool won = dfs(0);
    r.nodes = nodes_;
    r.dead_ends = dead_ends_;
    r.explosions = explosions_;
    if (won) {
      r.verdict = Verdict::Clearable;
      r.line = line_;
      std::reverse(r.line.begin(), r.line.end());
    } else {
      // Only a search that tried every branch may say Unwinnable.
      r.verdict = limit_hit_ ? Verdict::Unknown : Verdict::Unwinnable;
    }
    return r;
  }

 private:
  // The tiles shown and where: the number of removals follows from them, and with it every bomb's counter
  // and the program's place.
  static std::uint64_t hash(const Game& g) {
    const board::Board& b = g.board;
    // The cell index fills the high half of each mixed word, so equal tiles in different cells do
    // not cancel under XOR.
    std::uint64_t h = 0;
    for (int i = 0; i < b.size(); ++i)
      if (b.shown(i)) h ^= mix((static_cast<std::uint64_t>(i) << 32) ^ static_cast<std::uint32_t>(b.type(i) + 2));
    return h;
  }

  // Bomb pairs first, the most urgent first; then pairs that take the last two tiles of their kind, which
  // cannot be wrong to remove as far as that kind goes; then the rest in cell order.
  void order(const Game& g, std::vector<Move>& ms) const {
    const board::Board& b = g.board;
    auto urgency = [&](const Move& m) {
      const std::int32_t ca = b.bomb(m.a), cb = b.bomb(m.b);
      // A counter of 0 means no bomb: counters 4 and 7 rank as 4, 0 and 7 as 7, and 0 and 0 go
      // behind every bomb.
      const std::int32_t c = ca && cb ? std::min(ca, cb) : ca ? ca : cb;
      return c == 0 ? 1 << 20 : c;
    };
    static thread_local std::vector<int> count;
    count.assign(80, 0);
    for (int i = 0; i < b.size(); ++i)
      if (b.shown(i)) ++count[static_cast<std::size_t>(b.type(i) + 2) % count.size()];
    auto last = [&](const Move& m) { return count[static_cast<std::size_t>(b.type(m.a) + 2) % count.size()] == 2; };
    std::stable_sort(ms.begin(), ms.end(), [&](const Move& x, const Move& y) {
      const int ux = urgency(x), uy = urgency(y);
      if (ux != uy) return ux < uy;
      return last(x) && !last(y);
    });
  }

  bool dfs(std::size_t d) {
    // Counted before the lookup below, so meeting a known failure also uses up a node.
    if (++nodes_ > limit_) {
      limit_hit_ = true;
      return false;
    }
    const Game& g = games_[d];
    const std::uint64_t h = hash(g);
    if (failed_.count(h)) return false;
    std::vector<Move>& ms = moves_[d];
    moves_of(g.board, ms);
    order(g, ms);
    for (const Move& m : ms) {
      Game& next = games_[d + 1];
      next = g;
      // Seeded by position and pair, not by the path taken; otherwise a remembered failure might
      // not hold on the next visit.
      Rng rng(h ^ mix(static_cast<std::uint64_t>(m.a) * 977 + static_cast<std::uint64_t>(m.b)));
      const Settle s = remove_pair(next, m.a, m.b, shuffle_with(rng));
      if (s == Settle::Cleared || (s == Settle::Moves && dfs(d + 1))) {
        // Pushed while the recursion unwinds, last removal first; run() reverses it.
        line_.push_back(m);
        return true;
      }
      // Leaves before the insert below, as a position cut short has not been shown to fail.
      if (limit_hit_) return false;
      if (s == Settle::Exploded) ++explosions_;
      if (s == Settle::Dead) ++dead_ends_;
    }
    failed_.insert(h);
    return false;
  }

  long long limit_, nodes_ = 0;
  bool limit_hit_ = false;
  int dead_ends_ = 0, explosions_ = 0;
  std::vector<Game> games_;
  std::vector<std::vector<Move>> moves_;
  std::unordered_set<std::uint64_t> failed_;
  std::vector<Move> line_;
};

}  // namespace

SolveResult solve(const Game& start, const SolveOptions& options) {
  if (start.board.cleared()) return {Verdict::Clearable, 0, {}, 0, 0};
  if (!board::any_move(start.board)) return {Verdict::Unwinnable, 0, {}, 1, 0};
  return Search(start, options).run();
}

namespace {
// One surviving order is enough. With 10 pairs at each level and 3 removals, it may try 10 + 100 +
// 1000 of them.
bool survives(const Game& g, int removals, Rng& rng) {
  if (removals == 0) return true;
  std::vector<Move> ms;
  moves_of(g.board, ms);
  const board::ShuffleFn shuffle = shuffle_with(rng);
  for (const Move& m : ms) {
    Game next = g;
    const Settle s = remove_pair(next, m.a, m.b, shuffle);
    if (s == Settle::Cleared || (s == Settle::Moves && survives(next, removals - 1, rng))) return true;
  }
  return false;
}
}  // namespace

bool dead_within(const Game& start, int removals) {
  Rng rng(0x5eed);
  return !survives(start, removals, rng);
}

}  // namespace levels
