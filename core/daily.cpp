/*
 * Turns a date into one reproducible board and checks a list of moves by playing them on it. The
 * date is validated and hashed; the hash picks a row from the eligible levels and seeds the
 * generator that deals. Reshuffles come from a second generator, which start uses first and replay
 * then carries on with, so its draws must keep their order for a replay to meet the same boards.
 * Random numbers come from fixed-width unsigned arithmetic rather than the standard library's
 * distributions, whose results may differ between implementations.
 */
#include "core/daily.h"

#include <cstdio>

#include "core/byte_shuffle.h"
#include "core/path_finder.h"

namespace daily {

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char ch : text) {
    // Going through uint8_t makes bytes above 127 hash alike whether char is signed or not.
    h ^= static_cast<std::uint8_t>(ch);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t Generator::next() {
  // Only this addition changes the state; the mixing works on a copy, which is why state() is
  // enough to resume the sequence.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Generator::range(int lo, int hi) {
  // An empty range returns without drawing, so the range(0, 0) that ends each shuffle in
  // board::deal leaves the sequence where it was.
  if (hi <= lo) return lo;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
  return lo + static_cast<int>(next() % span);
}

void Generator::shuffle(std::vector<int>& list) {
  board::byte_shuffle(list, [this] { return byte(); });
}

namespace {

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(std::int64_t y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Years are counted from March, so a leap day falls at the end. The 153 term gives the days
  // before a month: 0 for March, 31 for April, 61 for May. 2024-03-01 has era 5, yoe 24, doy 0 and
  // doe 8766, which makes day 19783.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool day_number(std::string_view date, std::int64_t& days) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  int y = 0, m = 0, d = 0;
  if (!digits(date, 0, 4, y) || !digits(date, 5, 2, m) || !digits(date, 8, 2, d)) return false;
  // The month is tested before month_days uses it as an index, so the order matters. 2023-02-29
  // fails here, as that February has 28 days.
  if (y < 2000 || m < 1 || m > 12 || d < 1 || d > month_days(y, m)) return false;
  days = days_from_civil(y, m, d);
  return true;
}

std::string date_of(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year. For day
  // 19783, doe is 8766 and (8766 - 6) / 365 is 24.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(y), m, d);
  return buf;
}

std::string date_at(std::int64_t unix_seconds) {
  // Division truncates toward zero, so times before 1970 are rounded down by hand: -1 gives day
  // -1, 1969-12-31, not day 0.
  const std::int64_t day = unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
  return date_of(day);
}

std::vector<std::string> table_rows(const std::string& text, const std::string& package_id) {
  const auto kept = table::filter_lines(table::split(text, '\n'), package_id);
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < kept.size(); ++i) rows.push_back(kept[i].text);
  return rows;
}

std::vector<int> candidates(const std::vector<std::string>& rows) {
  std::vector<int> out;
  for (int level = kFirstLevel; level <= kLastLevel && level <= static_cast<int>(rows.size()); ++level) {
    const std::string& text = rows[static_cast<std::size_t>(level - 1)];
    table::LevelRow row;
    std::string error;
    if (table::parse_level_row(text, row, error) != table::RowError::None || row.num_bomb != 0) continue;
    const auto fields = table::split_fields(text);
    // A row without an eleventh field counts as unmarked and stays eligible.
    const std::string note = fields.size() > 10 ? trimmed(fields[10]) : std::string();
    if (note == "hard" || note == "clock") continue;
    out.push_back(level - 1);
  }
  return out;
}

bool deal_of_day(std::string_view date, const std::vector<std::string>& rows, Day& out) {
  std::int64_t days = 0;
  if (!day_number(date, days)) return false;
  const std::vector<int> pool = candidates(rows);
  if (pool.empty()) return false;
  out = Day{};
  out.date = std::string(date);
  out.seed = fnv1a(date);
  // The modulus is the number of eligible rows, so adding or dropping one can change the level
  // picked for other dates too.
  out.level = pool[static_cast<std::size_t>(out.seed % pool.size())];
  std::string error;
  // The result needs no test: candidates already parsed this row without error.
  table::parse_level_row(rows[static_cast<std::size_t>(out.level)], out.row, error);
  const board::DealPlan plan{out.row.W, out.row.H, out.row.gold, out.row.max_num_img, 0, {}};
  Generator g(out.seed);
  out.board = board::deal(plan, [&g](int lo, int hi) { return g.range(lo, hi); });
  return true;
}

turn::Play start(const Day& day, Generator& reshuffles) {
  turn::Play play;
  play.board = day.board;
  play.program.dir = day.row.align_dir;
  play.program.turn = day.row.align_turn;
  play.self_shuffles = true;
  turn::settle(play, [&reshuffles](std::vector<int>& list) { reshuffles.shuffle(list); });
  return play;
}

std::uint64_t fingerprint(const board::Board& b) {
  std::string bytes;
  auto put = [&bytes](std::int64_t v) {
    // Each number becomes eight bytes, lowest first, by shifts, so the result does not depend on
    // the machine's byte order; 258 gives 2, 1 and six zeros.
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * k)) & 0xFF));
  };
  put(b.W());
  put(b.H());
  for (int i = 0; i < b.size(); ++i) {
    put(b.type(i));
    put(b.shown(i) ? 1 : 0);
    put(b.bomb(i));
  }
  return fnv1a(bytes);
}

const char* refusal_name(Refusal r) {
  switch (r) {
    case Refusal::None: return "accepted";
    case Refusal::Date: return "no daily board for that date";
    case Refusal::Cell: return "a cell off the board";
    case Refusal::Hidden: return "a cell with no tile";
    case Refusal::NotAPair: return "two tiles that are not a pair";
    case Refusal::NoPath: return "a pair with no path";
    case Refusal::AfterClear: return "a move after the board was cleared";
    case Refusal::Stuck: return "the board had no move left";
    case Refusal::NotCleared: return "the board is not cleared";
    case Refusal::TooFast: return "a time below what the moves take";
  }
  return "?";
}

Verdict replay(const Day& day, const std::vector<Move>& moves, double seconds) {
  Verdict v;
  Generator reshuffles(play_seed(day));
  const board::ShuffleFn shuffle = [&reshuffles](std::vector<int>& list) { reshuffles.shuffle(list); };
  turn::Play play = start(day, reshuffles);
  const board::Board& b = play.board;
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const Move m = moves[k];
    v.move = static_cast<int>(k);
    // The order counts: the range test must come before shown() and type() index with the cells,
    // and connect runs last, on two matching tiles.
    if (b.cleared()) v.refusal = Refusal::AfterClear;
    else if (m.a < 0 || m.b < 0 || m.a >= b.size() || m.b >= b.size()) v.refusal = Refusal::Cell;
    else if (!b.shown(m.a) || !b.shown(m.b)) v.refusal = Refusal::Hidden;
    else if (m.a == m.b || b.type(m.a) != b.type(m.b)) v.refusal = Refusal::NotAPair;
    else if (!board::connect(b, m.a, m.b)) v.refusal = Refusal::NoPath;
    if (v.refusal != Refusal::None) return v;
    const turn::Step step = turn::play_pair(play, m.a, m.b, shuffle);
    // Counted before the outcome is looked at, so a move that leaves the board stuck is included.
    v.moves += 1;
    // No daily row carries bombs, so nothing explodes; a board the reshuffles gave up on cannot be cleared.
    if (step.outcome == turn::Outcome::Exploded || step.outcome == turn::Outcome::Dead) {
      v.refusal = Refusal::Stuck;
      return v;
    }
  }
  v.move = -1;
  v.min_seconds = v.moves * kMinSecondsPerMove;
  if (!b.cleared()) v.refusal = Refusal::NotCleared;
  else if (!(seconds >= v.min_seconds)) v.refusal = Refusal::TooFast;
  return v;
}

}  // namespace daily
