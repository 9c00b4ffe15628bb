// Table parsing and the checks that keep a malformed row from reaching board creation.
#include "core/level_table.h"

#include <limits>

#include "core/board.h"
#include "core/turn.h"

namespace table {

namespace {
// The same six characters decide what parse_int trims and which rows parse_level_row calls blank,
// so a change here moves both.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

// Trims both ends, takes one optional sign and then wants digits up to the end. " -12\r" gives
// -12, while "", "-", "+-5" and "1 2" give nullopt, so a failed parse is never mistaken for 0.
std::optional<std::int32_t> parse_int(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  if (a == b) return std::nullopt;
  bool neg = false;
  if (s[a] == '+' || s[a] == '-') {
    neg = s[a] == '-';
    ++a;
  }
  if (a == b) return std::nullopt;
  long long v = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is. The bound is one
    // past the 32-bit maximum because 2147483648 is still valid after a minus sign; without one,
    // the range test after the loop refuses it.
    if (v > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Always returns at least one part and keeps empty ones: "" gives one empty part and "5-" gives
// "5" and "". The number readers rely on this, since parse_int refuses an empty part and a stray
// separator so fails the row.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t e = s.find(sep, pos);
    if (e == std::string_view::npos) {
      out.emplace_back(s.substr(pos));
      return out;
    }
    out.emplace_back(s.substr(pos, e - pos));
    pos = e + 1;
  }
}

// Each pass builds one field and steps over its comma. The row "a,b"c,d gives a,bc and then d. A
// quote counts as an opening one only as the field's first character.
std::vector<std::string> split_fields(std::string_view row) {
  std::vector<std::string> out;
  std::string field;
  std::size_t i = 0;
  for (;;) {
    field.clear();
    if (i < row.size() && row[i] == '"') {
      // Quoted: up to the closing quote, then whatever follows it up to the next comma.
      ++i;
      // Without a closing quote the field takes the rest of the row, commas included.
      while (i < row.size()) {
        if (row[i] == '"') {
          if (i + 1 < row.size() && row[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += row[i++];
      }
    }
    const std::size_t e = row.find(',', i);
    field.append(row.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
    out.push_back(field);
    if (e == std::string_view::npos) return out;
    // After a trailing comma i equals row.size(); find and substr both accept that position, so
    // the next pass adds an empty last field and returns.
    i = e + 1;
  }
}

std::vector<Line> filter_lines(const std::vector<std::string>& lines, const std::string& package_id) {
  std::vector<Line> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!package_id.empty() && lines[i].find(package_id) != std::string::npos) continue;
    // The number comes from the unfiltered index, so messages still point at the right line of the
    // asset after earlier lines were dropped.
    out.push_back({lines[i], static_cast<int>(i) + 1});
  }
  return out;
}

namespace {
// On failure out keeps the parts read so far. With '-' as separator no negative number can be
// read: "3--4" splits into "3", "" and "4" and fails on the empty part.
bool int_list(const std::string& field, char sep, std::vector<std::int32_t>& out) {
  out.clear();
  for (auto& part : split(field, sep)) {
    auto v = parse_int(part);
    if (!v) return false;
    out.push_back(*v);
  }
  return true;
}
}  // namespace

// Checks run from text to numbers to ranges, and the first failure decides the code and message.
// The row is built in a local, so out changes only on success.
RowError parse_level_row(std::string_view row, LevelRow& out, std::string& error) {
  bool blank = true;
  for (char c : row) blank = blank && is_space(c);
  if (blank) {
    error = "empty line";
    return RowError::Empty;
  }
  const auto cols = split_fields(row);
  // Extra columns are accepted and ignored.
  if (cols.size() < 10) {
    error = "expected 10 columns, found " + std::to_string(cols.size());
    return RowError::Columns;
  }
  LevelRow r;
  const char* names[] = {"", "width", "height", "", "bomb count", "", "gold pairs", "highest picture", "picture set"};
  // Both arrays are indexed by column number. The null entries are columns 0, 3 and 5, which the
  // loop below must not list because it writes through the pointer.
  std::int32_t* fields[] = {nullptr, &r.W, &r.H, nullptr, &r.num_bomb, nullptr, &r.gold, &r.max_num_img, &r.group_img};
  for (int c : {1, 2, 4, 6, 7, 8}) {
    auto v = parse_int(cols[static_cast<std::size_t>(c)]);
    if (!v) {
      error = std::string("column ") + std::to_string(c) + " (" + names[c] + ") is not a number";
      return RowError::NotANumber;
    }
    *fields[c] = *v;
  }
  // "2-10_0-5" gives directions 2, 0 and counts 10, 5, kept at matching indexes. An empty column
  // is refused, as split still returns one entry.
  for (auto& entry : split(cols[3], '_')) {
    const auto dt = split(entry, '-');
    auto d = dt.size() == 2 ? parse_int(dt[0]) : std::nullopt;
    auto t = dt.size() == 2 ? parse_int(dt[1]) : std::nullopt;
    if (!d || !t) {
      error = "column 3 (gravity program): entry '" + entry + "' is not direction-count";
      return RowError::Gravity;
    }
    if (!turn::is_gravity(*d)) {
      error = "column 3 (gravity program): direction " + std::to_string(*d) + " in '" + entry +
              "' is not a gravity code (0 to " + std::to_string(turn::kGravityCodes - 1) + ")";
      return RowError::GravityCode;
    }
    r.align_dir.push_back(*d);
    r.align_turn.push_back(*t);
  }
  // The column needs a number even when the bomb count is 0, since an empty field fails.
  if (!int_list(cols[5], '-', r.turn_bomb)) {
    error = "column 5 (bomb counters) is not a '-' list of numbers";
    return RowError::BombCounters;
  }
  if (!int_list(cols[9], ':', r.time_play) || r.time_play.size() != 2) {
    error = "column 9 (time) is not minutes:seconds";
    return RowError::Time;
  }
  if (r.W < 1 || r.H < 1) {
    error = "board size must be positive";
    return RowError::Size;
  }
  // Multiplied in 64 bits, as two large 32-bit sides could overflow; the parity test below can
  // then use the plain product.
  if (static_cast<long long>(r.W) * r.H > board::kMaxCells) {
    error = "board has more than " + std::to_string(board::kMaxCells) + " cells";
    return RowError::TooLarge;
  }
  // The cell count does not limit a side by itself: a 1 by n board has only n cells.
  if (r.W > board::kMaxSide || r.H > board::kMaxSide) {
    error = "a side is longer than " + std::to_string(board::kMaxSide) + " cells";
    return RowError::TooLarge;
  }
  if ((r.W * r.H) % 2 != 0) {
    error = "width x height is odd, so one tile has no partner";
    return RowError::OddCells;
  }
  if (r.num_bomb < 0 || r.num_bomb > board::kMaxBombs) {
    error = "bomb count must be 0 to " + std::to_string(board::kMaxBombs);
    return RowError::BombCount;
  }
  // Surplus counters are allowed; the loop below checks only the first num_bomb of them.
  if (static_cast<std::int32_t>(r.turn_bomb.size()) < r.num_bomb) {
    error = "fewer bomb counters than bombs";
    return RowError::FewerCounters;
  }
  // A bomb at 0 would go off at the first removal, and a save (which keeps only bombs of 1 or more) would
  // resume the board without it.
  for (std::int32_t k = 0; k < r.num_bomb; ++k)
    if (r.turn_bomb[static_cast<std::size_t>(k)] < 1) {
      error = "bomb counters must be 1 or more";
      return RowError::BombCounters;
    }
  // A picture number past the set would index beyond its pictures; only the two sets exist.
  if (r.group_img != 0 && r.group_img != 1) {
    error = "picture set must be 0 or 1";
    return RowError::PictureSet;
  }
  if (r.max_num_img < 0 || r.max_num_img >= board::kPicturesPerSet) {
    error = "highest picture must be 0 to " + std::to_string(board::kPicturesPerSet - 1);
    return RowError::Picture;
  }
  // The clock counts seconds down to 00:00: a limit of none or of negative time is lost at the first tick.
  if (r.time_play[0] < 0 || r.time_play[1] < 0 || r.time_play[1] > 59 || (r.time_play[0] == 0 && r.time_play[1] == 0)) {
    error = "time must be at least 0:01, with 0 to 59 seconds";
    return RowError::TimeRange;
  }
  out = std::move(r);
  return RowError::None;
}

bool parse_item_lines(const std::vector<Line>& lines, ItemRows& out, std::string& error) {
  if (lines.size() < 3) {
    error = "expected a header, an unlock line and a price line";
    return false;
  }
  ItemRows r;
  // Index 0 is the header, 1 the unlock line and 2 the price line, counted after filtering;
  // messages use the stored line number instead.
  for (int li = 1; li <= 2; ++li) {
    const auto cols = split(lines[static_cast<std::size_t>(li)].text, ',');
    for (std::size_t i = 0; i < kItemColumns; ++i) {
      // The first field is skipped, so item i is read from field i + 1 and a line needs at least
      // four fields.
      auto v = cols.size() > i + 1 ? parse_int(cols[i + 1]) : std::nullopt;
      if (!v) {
        error = "line " + std::to_string(lines[static_cast<std::size_t>(li)].number) + ": column " +
                std::to_string(i + 1) + " is not a number";
        return false;
      }
      if (li == 2 && *v < 0) {
        error = "line " + std::to_string(lines[static_cast<std::size_t>(li)].number) + ": column " +
                std::to_string(i + 1) + ": a price cannot be negative";
        return false;
      }
      (li == 1 ? r.unlock : r.price)[i] = *v;
    }
  }
  out = r;
  return true;
}

}  // namespace table
