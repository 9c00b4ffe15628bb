// Reading the comma-separated level and item tables: the line filter, number parsing and row checks.
// Rows that do not hold what the game needs are reported with their line number and never played.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace table {

// A 32-bit decimal integer with optional surrounding white space and a leading sign.
std::optional<std::int32_t> parse_int(std::string_view s);

std::vector<std::string> split(std::string_view s, char sep);

// The comma-separated fields of a row as a spreadsheet writes them: a field in double quotes may hold
// commas, and a doubled quote inside it stands for one quote. Unquoted fields are taken as they are.
std::vector<std::string> split_fields(std::string_view row);

struct Line {
  std::string text;
  int number;  // 1-based line number in the text asset
};
// Lines left after dropping every line that contains the app's package identifier.
std::vector<Line> filter_lines(const std::vector<std::string>& lines, const std::string& package_id);

struct LevelRow {
  std::int32_t W = 0, H = 0;
  std::vector<std::int32_t> align_dir, align_turn;
  std::int32_t num_bomb = 0;
  std::vector<std::int32_t> turn_bomb;
  std::int32_t gold = 0, max_num_img = 0, group_img = 0;
  std::vector<std::int32_t> time_play;
};

enum class RowError {
  None,
  Empty,  // nothing but white space: an editor's final line feed leaves one after the last row
  Columns,
  NotANumber,
  Gravity,
  GravityCode,  // a direction the gravity step does not know (codes are 0 to 4)
  BombCounters,
  Time,
  Size,
  TooLarge,
  OddCells,
  BombCount,
  FewerCounters,
  Picture,
  PictureSet,
  TimeRange
};
// Parses one level row; on failure returns the kind of fault and says it for a person in error.
RowError parse_level_row(std::string_view row, LevelRow& out, std::string& error);

// The item table file: a column an item, in the order of the game's item table (rules/item_table.h).
inline constexpr std::size_t kItemColumns = 3;
struct ItemRows {
  std::array<std::int32_t, kItemColumns> unlock{1, 1, 1};
  std::array<std::int32_t, kItemColumns> price{1, 1, 1};
};
bool parse_item_lines(const std::vector<Line>& lines, ItemRows& out, std::string& error);

}  // namespace table
