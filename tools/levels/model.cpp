// The level sequence on the pure model, the table reader and the game's seeded deal.
#include "tools/levels/model.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/byte_shuffle.h"
#include "core/path_finder.h"
#include "platform/device.h"
#include "platform/random.h"

namespace levels {

bool read_text(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

namespace {
std::vector<table::Line> table_lines(const std::string& text) {
  return table::filter_lines(table::split(text, '\n'), eng::Device{}.package_id);
}
}  // namespace

bool read_tables(const std::string& level_path, const std::string& items_path, Tables& out, std::string& error) {
  std::string text;
  if (!read_text(level_path, text)) {
    error = "cannot read " + level_path;
    return false;
  }
  out = Tables{};
  const auto lines = table_lines(text);
  const int last_line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Level lv;
    lv.number = static_cast<int>(i);
    lv.line = lines[i].number;
    std::string why;
    const auto cols = table::split_fields(lines[i].text);
    lv.name = cols.empty() ? std::string() : cols[0];
    if (cols.size() > 10) {
      lv.note = cols[10];
      while (!lv.note.empty() && (lv.note.back() == '\r' || lv.note.back() == ' ')) lv.note.pop_back();
    }
    const table::RowError kind = table::parse_level_row(lines[i].text, lv.row, why);
    if (kind != table::RowError::None) {
      // An editor's final line feed leaves an empty last line: not a row anyone wrote, so not a fault.
      if (kind == table::RowError::Empty && lv.line == last_line) {
        out.trailing_line_feed = true;
        continue;
      }
      out.faults.push_back({lv.line, lv.number, why});
      continue;
    }
    out.levels.push_back(std::move(lv));
  }
  out.rows = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1 - (out.trailing_line_feed ? 1 : 0);
  if (items_path.empty()) return true;
  if (!read_text(items_path, text)) {
    error = "cannot read " + items_path;
    return false;
  }
  table::ItemRows rows;
  if (!table::parse_item_lines(table_lines(text), rows, error)) return false;
  for (std::size_t k = 0; k < 3; ++k) {
    out.items.unlock[k] = rows.unlock[k];
    out.items.price[k] = rows.price[k];
  }
  out.have_items = true;
  return true;
}

int clock_seconds(const std::vector<std::int32_t>& time_play) {
  if (time_play.size() < 2) return 0;
  long long m = time_play[0], s = time_play[1], ticks = 0;
  // The clock's own steps: a second off, and past zero the minute goes and the seconds start at 59.
  while (ticks < 1000000) {
    s -= 1;
    ++ticks;
    if (s <= 0) {
      m -= 1;
      s = 59;
    }
    if (m < 0) break;
  }
  return static_cast<int>(ticks);
}

int pairs_of(const table::LevelRow& row) { return row.W * row.H / 2; }

int kinds_of(const table::LevelRow& row) {
  const int picture_pairs = std::max(0, pairs_of(row) - std::max(0, row.gold));
  return std::min(picture_pairs, row.max_num_img + 1) + (row.gold > 0 ? 1 : 0);
}

double pairs_per_kind(const table::LevelRow& row) {
  const int kinds = kinds_of(row);
  return kinds == 0 ? 0.0 : static_cast<double>(pairs_of(row)) / kinds;
}

board::ShuffleFn shuffle_with(Rng& rng) {
  return [&rng](std::vector<int>& list) { std::shuffle(list.begin(), list.end(), rng); };
}

Game start_game(const Level& level, const ItemTable& items, board::Board dealt) {
  Game g;
  g.board = std::move(dealt);
  g.program.dir = level.row.align_dir;
  g.program.turn = level.row.align_turn;
  g.level_number = level.number;
  g.self_shuffles = !items.unlocked(kShuffle, level.number);
  return g;
}

namespace {
Settle settled(const turn::Step& step, int* auto_shuffles) {
  if (auto_shuffles)
    for (const turn::Event& e : step.events)
      if (e.kind == turn::EventKind::Reshuffled) ++*auto_shuffles;
  switch (step.outcome) {
    case turn::Outcome::Cleared: return Settle::Cleared;
    case turn::Outcome::Dead: return Settle::Dead;
    case turn::Outcome::Exploded: return Settle::Exploded;
    default: return Settle::Moves;
  }
}
}  // namespace

Settle settle(Game& g, const board::ShuffleFn& shuffle, int* auto_shuffles) {
  return settled(turn::settle(g, shuffle), auto_shuffles);
}

Settle remove_pair(Game& g, int a, int b, const board::ShuffleFn& shuffle, int* auto_shuffles) {
  return settled(turn::play_pair(g, a, b, shuffle), auto_shuffles);
}

Settle magic(Game& g, const board::ShuffleFn& shuffle, int* auto_shuffles) {
  return settled(turn::use_magic(g, shuffle), auto_shuffles);
}

void moves_of(const board::Board& b, std::vector<Move>& out) {
  out.clear();
  // Shown tiles by type, so that only tiles that could pair are tested.
  static thread_local std::vector<std::pair<std::int32_t, int>> tiles;
  tiles.clear();
  for (int i = 0; i < b.size(); ++i)
    if (b.shown(i)) tiles.emplace_back(b.type(i), i);
  std::sort(tiles.begin(), tiles.end());
  for (std::size_t s = 0; s < tiles.size();) {
    std::size_t e = s;
    while (e < tiles.size() && tiles[e].first == tiles[s].first) ++e;
    for (std::size_t i = s; i < e; ++i)
      for (std::size_t j = i + 1; j < e; ++j)
        if (board::connect(b, tiles[i].second, tiles[j].second)) out.push_back({tiles[i].second, tiles[j].second});
    s = e;
  }
}

int count_moves(const board::Board& b, int cap) {
  static thread_local std::vector<Move> moves;
  moves_of(b, moves);
  return std::min(cap, static_cast<int>(moves.size()));
}

// ---- the game's deal ----

namespace {

// The engine draws a fresh install makes before the first deal: the player's name (two numbers) and avatar
// on the first run, and the rank the home screen shows.
constexpr int kEngineDrawsBeforeDeal = 4;

// The strong source as far as a fresh install has used it when the level-start check runs: the key that
// seals the password (made at the first save), a nonce for each save of the data file (two before the
// password is drawn; then the first run's, the level change's and the level start's two), and the
// password's letters (a byte is redrawn when it would bias the alphabet of 57).
class StrongStream {
 public:
  explicit StrongStream(std::uint64_t seed) : src_(seed) {
    constexpr int kAlphabet = 57, kKeyBytes = 32, kNonceBytes = 12, kSavesBefore = 2, kSavesAfter = 4;
    skip(kKeyBytes + kNonceBytes * kSavesBefore);
    for (int letters = 0; letters < 8;)
      if (byte() < 256 - (256 % kAlphabet)) ++letters;
    skip(kNonceBytes * kSavesAfter);
  }
  void skip(int n) {
    for (int i = 0; i < n; ++i) byte();
  }
  int byte() {
    std::uint8_t b = 0;
    src_.fill(&b, 1);
    return b;
  }
  int operator()() { return byte(); }

 private:
  eng::SeededStrongRandom src_;
};

}  // namespace

Deal deal_for_seed(const table::LevelRow& row, std::uint64_t seed) {
  eng::XorShiftRandom rnd(static_cast<std::uint32_t>(seed));
  for (int i = 0; i < kEngineDrawsBeforeDeal; ++i) rnd.next();
  board::DealPlan plan{row.W, row.H, row.gold, row.max_num_img, row.num_bomb, row.turn_bomb};
  Deal d;
  d.board = board::deal(plan, [&rnd](int lo, int hi) { return rnd.range(lo, hi); });
  if (board::any_move(d.board)) return d;
  StrongStream strong(seed);
  const board::ShuffleFn shuffle = [&strong](std::vector<int>& list) { board::byte_shuffle(list, strong); };
  // The level-start check: the game's dead-board rounds, reshuffling on every level.
  turn::Play play;
  play.board = std::move(d.board);
  for (;; ++d.start_shuffles) {
    const turn::Outcome o = turn::check_moves(play, shuffle, d.start_shuffles).outcome;
    if (o == turn::Outcome::Reshuffling) continue;
    d.stuck = o == turn::Outcome::Dead;
    break;
  }
  d.board = std::move(play.board);
  return d;
}

}  // namespace levels
