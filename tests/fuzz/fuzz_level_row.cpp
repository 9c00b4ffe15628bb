// Fuzz target: the LEVEL table as the game reads it. The input's lines go through the editor-note filter and
// the row parser; a row the parser accepts must be one the board can be dealt from, and the deal must be
// pairs of pictures on every cell with the row's bombs, saved and restored as the resume path does.
#include <algorithm>
#include <map>

#include "core/board.h"
#include "core/level_table.h"
#include "platform/device.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

constexpr const char* kTarget = "fuzz_level_row";
constexpr std::size_t kMaxRows = 64;  // rows per input: more only slows the run

[[noreturn]] void fail(const std::string& what, const std::string& row) {
  fuzz::fail(kTarget, what + "\n  row: '" + row + "'");
}

void check_filter(const std::vector<std::string>& lines, const std::vector<table::Line>& kept, const std::string& id) {
  std::size_t next = 0;  // the first input line not yet accounted for
  for (const auto& k : kept) {
    if (k.number < 1 || static_cast<std::size_t>(k.number) > lines.size() || static_cast<std::size_t>(k.number) <= next)
      fuzz::fail(kTarget, "filter_lines: line number " + std::to_string(k.number) + " out of order or range");
    const std::size_t at = static_cast<std::size_t>(k.number) - 1;
    if (k.text != lines[at]) fuzz::fail(kTarget, "filter_lines: kept text differs from its line");
    if (k.text.find(id) != std::string::npos) fuzz::fail(kTarget, "filter_lines: kept an editor note");
    for (std::size_t i = next; i < at; ++i)
      if (lines[i].find(id) == std::string::npos) fuzz::fail(kTarget, "filter_lines: dropped a line that is no note");
    next = at + 1;
  }
  for (std::size_t i = next; i < lines.size(); ++i)
    if (lines[i].find(id) == std::string::npos) fuzz::fail(kTarget, "filter_lines: dropped a line that is no note");
}

void check_numbers(const std::string& row) {
  for (const auto& field : table::split(row, ',')) {
    const auto got = table::parse_int(field), want = fuzz::reference_int(field);
    if (got != want) fail("parse_int('" + field + "') gave " + fuzz::show(got) + ", expected " + fuzz::show(want), row);
  }
}

void check_row(const table::LevelRow& r, const std::string& row) {
  if (r.W < 1 || r.H < 1) fail("accepted a board of non-positive size", row);
  const long long cells = static_cast<long long>(r.W) * r.H;
  if (cells > board::kMaxCells) fail("accepted a board larger than the tile pool", row);
  if (cells % 2 != 0) fail("accepted an odd cell count", row);
  if (r.align_dir.empty() || r.align_dir.size() != r.align_turn.size()) fail("accepted an uneven gravity program", row);
  if (r.num_bomb < 0 || r.num_bomb > board::kMaxBombs) fail("accepted a bomb count out of range", row);
  if (static_cast<long long>(r.turn_bomb.size()) < r.num_bomb) fail("accepted fewer counters than bombs", row);
  if (r.group_img != 0 && r.group_img != 1) fail("accepted a picture set that does not exist", row);
  if (r.max_num_img < 0 || r.max_num_img >= board::kPicturesPerSet) fail("accepted a picture past the set", row);
  if (r.time_play.size() != 2 || r.time_play[0] < 0 || r.time_play[1] < 0 || r.time_play[1] > 59 ||
      (r.time_play[0] == 0 && r.time_play[1] == 0))
    fail("accepted a time that is not positive minutes:seconds", row);
}

template <class T>
std::string joined(const std::vector<T>& v, char sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? std::string(1, sep) : "") + std::to_string(v[i]);
  return s;
}

// The row written plainly reads back as the same row: nothing the parser keeps depends on how it was spelt.
void check_round_trip(const table::LevelRow& r, const std::string& row) {
  std::string gravity;
  for (std::size_t i = 0; i < r.align_dir.size(); ++i)
    gravity += (i ? "_" : "") + std::to_string(r.align_dir[i]) + "-" + std::to_string(r.align_turn[i]);
  const std::string plain = "x," + std::to_string(r.W) + "," + std::to_string(r.H) + "," + gravity + "," +
                            std::to_string(r.num_bomb) + "," + joined(r.turn_bomb, '-') + "," + std::to_string(r.gold) +
                            "," + std::to_string(r.max_num_img) + "," + std::to_string(r.group_img) + "," +
                            joined(r.time_play, ':');
  table::LevelRow back;
  std::string error;
  if (table::parse_level_row(plain, back, error) != table::RowError::None)
    fail("the accepted row written plainly is refused (" + error + "): '" + plain + "'", row);
  if (back.W != r.W || back.H != r.H || back.align_dir != r.align_dir || back.align_turn != r.align_turn ||
      back.num_bomb != r.num_bomb || back.turn_bomb != r.turn_bomb || back.gold != r.gold ||
      back.max_num_img != r.max_num_img || back.group_img != r.group_img || back.time_play != r.time_play)
    fail("the accepted row written plainly reads back differently: '" + plain + "'", row);
}

void check_deal(const table::LevelRow& r, const std::string& row) {
  // A fixed generator: the deal's checks hold for any draw, and a fixed one keeps a crash reproducible.
  std::uint32_t state = 12345;
  const board::RangeFn range = [&state](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    return hi > lo ? lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo)) : lo;
  };
  const board::DealPlan setup{r.W, r.H, r.gold, r.max_num_img, r.num_bomb, r.turn_bomb};
  const board::Board b = board::deal(setup, range);
  const int cells = r.W * r.H, pairs = cells / 2;
  if (b.W() != r.W || b.H() != r.H || b.size() != cells) fail("the deal has another size than the row", row);
  if (b.shown_count() != cells) fail("the deal leaves a cell without a tile", row);

  // The pairs the deal promises: gold pairs first, then pictures 0 ... max in turn, each twice.
  std::map<std::int32_t, int> want, got;
  for (int j = 0; j < pairs; ++j) want[j < r.gold ? board::kGoldTile : j % (r.max_num_img + 1)] += 2;
  for (int i = 0; i < cells; ++i) {
    if (!b.shown(i)) fail("a dealt cell is not shown", row);
    got[b.type(i)] += 1;
  }
  if (got != want) fail("the dealt pictures are not the row's pairs", row);

  // Bombs: the row's count on distinct cells, numbered in cell order, carrying the row's counters in turn.
  const auto& bombs = b.bombs();
  if (static_cast<int>(bombs.size()) != std::min(r.num_bomb, cells)) fail("the deal has another number of bombs", row);
  for (std::size_t k = 0; k < bombs.size(); ++k) {
    const board::Bomb& bomb = bombs[k];
    if (bomb.cell < 0 || bomb.cell >= cells || !bomb.alive) fail("a dealt bomb is off the board or gone", row);
    if (k > 0 && bombs[k - 1].cell >= bomb.cell) fail("dealt bombs are not numbered in cell order", row);
    if (bomb.counter != r.turn_bomb[k]) fail("a dealt bomb does not carry its row counter", row);
    if (b.bomb_id(bomb.cell) != static_cast<int>(k)) fail("a dealt bomb is not found on its cell", row);
  }

  // What SAVEBOARD writes of this board must be a board the resume check lets through, and restore it.
  std::vector<std::int32_t> types(static_cast<std::size_t>(cells)), counters(static_cast<std::size_t>(cells));
  std::vector<bool> shown(static_cast<std::size_t>(cells));
  for (int i = 0; i < cells; ++i) {
    const auto u = static_cast<std::size_t>(i);
    types[u] = b.type(i);
    counters[u] = b.bomb(i);
    shown[u] = b.shown(i);
  }
  if (const char* problem = board::restore_problem(r.W, r.H, types, shown, counters, board::kPicturesPerSet))
    fail(std::string("a fresh deal's saved arrays are refused on resume: ") + problem, row);
  const board::Board back = board::restore(r.W, r.H, types, shown, counters);
  // A counter below 1 is no bomb in the saved arrays, so only bombs of 1 or more come back.
  for (int i = 0; i < cells; ++i)
    if (back.type(i) != b.type(i) || back.shown(i) != b.shown(i) || back.bomb(i) != (b.bomb(i) >= 1 ? b.bomb(i) : 0))
      fail("a fresh deal restored from its saved arrays differs at cell " + std::to_string(i), row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = table::split(text, '\n');
  const std::string id = eng::Device{}.package_id;
  const std::vector<table::Line> kept = table::filter_lines(lines, id);
  check_filter(lines, kept, id);
  if (table::filter_lines(lines, "").size() != lines.size())
    fuzz::fail(kTarget, "filter_lines without an id dropped a line");

  // Every line is tried as a row, the header included: the parser must take any text.
  for (std::size_t i = 0; i < kept.size() && i < kMaxRows; ++i) {
    const std::string& row = kept[i].text;
    check_numbers(row);
    table::LevelRow r;
    std::string error;
    if (table::parse_level_row(row, r, error) != table::RowError::None) {
      if (error.empty()) fail("a refused row without a reason", row);
      continue;
    }
    check_row(r, row);
    check_round_trip(r, row);
    check_deal(r, row);
  }
  return 0;
}
