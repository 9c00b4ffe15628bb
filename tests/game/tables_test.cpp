// Level and item tables: line splitting, the package filter, number parsing, row checks and the shipped rows.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/level_table.h"
#include "harness.h"
#include "state/fscript.h"

namespace {

// The text set in o.levels reaches loadFile through a launched Game, so each text under test gets
// its own Game.
TEST(Tables, LoadFileSplitsAtLineFeedsOnly) {
  test::AppOptions o;
  o.levels = "a\nb\nc";
  test::Game t(o);
  t.launch();
  EXPECT_EQ(FScript::loadFile("LEVEL"), (std::vector<std::string>{"a", "b", "c"}));
  // A final line feed gives an empty last line; a carriage return stays on its line.
  o.levels = "a\r\nb\n\nc\n";
  // u is launched while t is still in scope; loadFile is static and answers with the lines of the
  // later launch.
  test::Game u(o);
  u.launch();
  // Four line feeds cut the text into five lines, and the two adjacent ones give the empty third.
  EXPECT_EQ(FScript::loadFile("LEVEL"), (std::vector<std::string>{"a\r", "b", "", "c", ""}));
}

TEST(Tables, NumbersAcceptSpaceAndSign) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Space may surround a number but not split it. "5\r" matters because loadFile leaves the
  // carriage return on the line, so a row's last column can end in one. A value one past the
  // 32-bit maximum is refused, not wrapped. The minimum is written as -2147483647 - 1 because the
  // literal 2147483648 does not fit an int.
  const Case cases[] = {{"12", 12},
                        {" -7 ", -7},
                        {"+3", 3},
                        {"5\r", 5},
                        {"2147483647", 2147483647},
                        {"-2147483648", -2147483647 - 1},
                        {"2147483648", std::nullopt},
                        {"", std::nullopt},
                        {"-", std::nullopt},
                        {"1.5", std::nullopt},
                        {"x", std::nullopt},
                        {"1 2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(table::parse_int(c.text), c.value) << c.text;
}

TEST(Tables, RowsAreReadColumnByColumn) {
  table::LevelRow r;
  std::string error;
  // In the gravity column "_" separates steps and "-" splits a step into direction and turns, so
  // 1-2_3-2 becomes directions {1, 3} and turns {2, 2}. In the bomb column "-" separates the
  // counters, here one for each of the two bombs.
  ASSERT_EQ(table::parse_level_row("12,6,8,1-2_3-2,2,5-8,2,9,0,2:30", r, error), table::RowError::None) << error;
  EXPECT_EQ(r.W, 6);
  EXPECT_EQ(r.H, 8);
  EXPECT_EQ(r.align_dir, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(r.align_turn, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(r.num_bomb, 2);
  EXPECT_EQ(r.turn_bomb, (std::vector<std::int32_t>{5, 8}));
  EXPECT_EQ(r.gold, 2);
  EXPECT_EQ(r.max_num_img, 9);
  EXPECT_EQ(r.group_img, 0);
  EXPECT_EQ(r.time_play, (std::vector<std::int32_t>{2, 30}));
  // r is reused on purpose of the check: its lists must be replaced, since appending would leave
  // {1, 3, 1, 0} in align_dir. The first column need not be a number, and 05 reads as 5.
  ASSERT_EQ(table::parse_level_row("x,4,4,1-3_0-1,0,0,0,3,1,1:05\r", r, error), table::RowError::None) << error;
  EXPECT_EQ(r.align_dir, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(r.align_turn, (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(r.time_play, (std::vector<std::int32_t>{1, 5}));
}

// A spreadsheet quotes a field that holds a comma or a quote, and doubles the quotes inside it.
TEST(Tables, QuotedFieldsAreOneField) {
  struct Case {
    const char* row;
    std::vector<std::string> fields;
  };
  // A comma at the end of a row opens one more, empty field. A quote that is never closed takes
  // the rest of the row, commas included, into its field.
  const Case cases[] = {
      {"a,b", {"a", "b"}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"\"say \"\"hi\"\"\",", {"say \"hi\"", ""}},
      {"\"\",x", {"", "x"}},
      {"x\"y,z", {"x\"y", "z"}},  // a quote inside an unquoted field is text
      {"\"open, never closed", {"open, never closed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(table::split_fields(c.row), c.fields) << c.row;
  table::LevelRow r;
  std::string error;
  // Were the quoted comma to split the name, later columns would shift by one and W would be read
  // from the name's second half.
  ASSERT_EQ(table::parse_level_row("\"Left, then right\",6,8,1-2_3-2,2,5-8,2,9,0,2:30", r, error),
            table::RowError::None)
      << error;
  EXPECT_EQ(r.W, 6);
  EXPECT_EQ(r.time_play, (std::vector<std::int32_t>{2, 30}));
}

TEST(Tables, MalformedRowsAreRefusedByKind) {
  using table::RowError;
  struct Case {
    const char* row;
    RowError why;
  };
  // The expected kind also fixes which check answers first. Nine commas make ten empty fields, so
  // that row passes the column count and fails as a number; the row with an unclosed quote is a
  // single field and fails the count. 3 by 3 is 9 cells, which cannot be all pairs. Two bombs with
  // the one counter 9 are FewerCounters, while a counter of 0 is BombCounters. Seconds stop at 59,
  // so 1:60 is out of range.
  const Case cases[] = {
      {"", RowError::Empty},
      {"\r", RowError::Empty},
      {" \t", RowError::Empty},
      {",,,,,,,,,", RowError::NotANumber},
      {"x,4,4,0-1,0,0,0,3,0", RowError::Columns},
      {"x,four,4,0-1,0,0,0,3,0,1:00", RowError::NotANumber},
      {"x,3,3,0-1,0,0,0,3,0,1:00", RowError::OddCells},
      {"x,4,4,0-1,2,9,0,3,0,1:00", RowError::FewerCounters},
      {"x,4,4,0,0,0,0,3,0,1:00", RowError::Gravity},
      {"x,4,4,0-1_5-1,0,0,0,3,0,1:00", RowError::GravityCode},
      {"x,4,4,9-2,0,0,0,3,0,1:00", RowError::GravityCode},
      {"\"x,4,4,0-1,0,0,0,3,0,1:00", RowError::Columns},
      {"x,4,4,0-1,0,a-b,0,3,0,1:00", RowError::BombCounters},
      {"x,2,2,0-1,1,0,0,1,0,1:00", RowError::BombCounters},
      {"x,4,4,0-1,2,5-0-9,0,3,0,1:00", RowError::BombCounters},
      {"x,4,4,0-1,0,0,0,3,0,100", RowError::Time},
      {"x,0,4,0-1,0,0,0,3,0,1:00", RowError::Size},
      {"x,20,10,0-1,0,0,0,3,0,1:00", RowError::TooLarge},
      {"x,62,2,0-1,0,0,0,3,0,1:00", RowError::TooLarge},  // few cells, but a side past the path finder's
      {"x,4,4,0-1,0,0,0,-1,0,1:00", RowError::Picture},
      {"x,4,4,0-1,0,0,0,99,0,1:00", RowError::Picture},
      {"x,4,4,0-1,11,1-1-1-1-1-1-1-1-1-1-1,0,3,0,1:00", RowError::BombCount},
      {"x,4,4,0-1,0,0,0,2147483647,2,1:00", RowError::PictureSet},
      {"x,4,4,0-1,0,0,0,3,-1,1:00", RowError::PictureSet},
      {"x,4,4,0-1,0,0,0,3,0,0:00", RowError::TimeRange},
      {"x,4,4,0-1,0,0,0,3,0,-1:-1", RowError::TimeRange},
      {"x,4,4,0-1,0,0,0,3,0,-2147483648:1", RowError::TimeRange},
      {"x,4,4,0-1,0,0,0,3,0,0:-2147483648", RowError::TimeRange},
      {"x,4,4,0-1,0,0,0,3,0,1:60", RowError::TimeRange},
  };
  for (const auto& c : cases) {
    // A fresh error string for each case keeps an earlier message from satisfying the check that
    // this refusal explains itself.
    table::LevelRow r;
    std::string error;
    EXPECT_EQ(table::parse_level_row(c.row, r, error), c.why) << c.row;
    EXPECT_FALSE(error.empty()) << c.row;
  }
}

TEST(Tables, EveryShippedRowIsWellFormed) {
  test::Game t;
  t.launch();
  // Without this floor an empty table would pass, as the loop below would have nothing to check.
  ASSERT_GE(GCtr::_strLevel.size(), 150u);
  for (std::size_t i = 0; i < GCtr::_strLevel.size(); ++i) {
    table::LevelRow r;
    std::string error;
    EXPECT_EQ(table::parse_level_row(GCtr::_strLevel[i], r, error), table::RowError::None)
        << "level " << i + 1 << ": " << error;
  }
  // Launching logs malformed rows under the table's name, so no such entry means the game's own
  // load accepted them too.
  EXPECT_FALSE(t.logged("LEVEL"));
  // The item table has the unlock and price lines; its note line is filtered away.
  EXPECT_EQ(t.g()._LvUnlockItem, (std::array<std::int32_t, 3>{3, 9, 18}));
}

TEST(Tables, PackageLinesAreInvisibleAndMalformedLevelsCannotStart) {
  test::AppOptions o;
  o.levels =
      "com.pairfall.puzzle note\nheader\nok,4,4,0-1,0,0,0,3,0,1:00\nbad,4,4,0-1,0,0,zero,3,0,1:00\n"
      "header again com.pairfall.puzzle\nok2,4,2,0-1,0,0,0,3,1,0:40";
  o.items = "com.pairfall.puzzle\nheader\nUnlock,1,4,6\ncom.pairfall.puzzle\nPrice,5,6,7";
  test::Game t(o);
  t.launch();
  ASSERT_EQ(GCtr::_strLevel.size(), 3u);
  EXPECT_EQ(t.g()._LvUnlockItem, (std::array<std::int32_t, 3>{1, 4, 6}));
  EXPECT_EQ(t.g()._PriceItem, (std::array<std::int32_t, 3>{5, 6, 7}));
  // The line number counts dropped lines and the level counts from 1, but the column counts from
  // 0: "zero" is column 6.
  EXPECT_TRUE(t.logged("LEVEL line 4 (level 2): column 6"));
  // DT::LEVEL counts rows from 0, so 1 is the bad row. It keeps its place in the table, which
  // leaves ok2 at 2.
  DT::LEVEL = 1;
  EXPECT_FALSE(t.app().start_level());
  DT::LEVEL = 3;  // past the last row
  EXPECT_FALSE(t.app().start_level());
  DT::LEVEL = 2;
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(t.g()._W, 4);
  EXPECT_EQ(t.g()._H, 2);
  EXPECT_EQ(t.g()._GroupImg, 1);
}

// Node's file system makes an empty regular file for mkfifo, so under node the system's mkfifo makes the pipe.
int make_fifo(const std::string& path) {
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT(
      {
        try {
          // execFileSync throws when the command fails, and the catch turns that into -1, matching
          // the native call's result. The path goes as an argument of its own, with no shell to
          // split it.
          require('child_process').execFileSync('mkfifo', [ '-m', '600', UTF8ToString($0) ]);
          return 0;
        } catch (e) {
          return -1;
        }
      },
      path.c_str());
#else
  return ::mkfifo(path.c_str(), 0600);
#endif
}

TEST(Tables, SpecialFilesInTheTablesFolderFallBackToTheShippedTable) {
  std::size_t shipped = 0;
  {
    test::Game t;
    t.launch();
    shipped = GCtr::_strLevel.size();
  }
  // A count of zero would let the comparisons below pass with no table loaded.
  ASSERT_GT(shipped, 0u);
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* logged;
  };
  // Opening a pipe that has no writer can block, and /dev/zero has no end, so these must be
  // refused before being read. resize_file needs an existing file, hence the write before it in
  // the comma expression.
  const Case cases[] = {
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
      {"pipe", [](const std::string& p) { ASSERT_EQ(make_fifo(p), 0); }, "not a regular file"},
      {"endless device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"huge file",
       [](const std::string& p) { std::filesystem::resize_file((test::write_file(p, "x"), p), 64u << 20); },
       "larger than a table"},
  };
  for (const auto& c : cases) {
    test::Game t;
    // The entry must be in place before launch, which is when the tables are read.
    c.make(t.tables().file("LEVEL.csv"));
    t.launch();
    EXPECT_EQ(GCtr::_strLevel.size(), shipped) << c.what;
    EXPECT_TRUE(t.logged(c.logged)) << c.what;
  }
}

TEST(Tables, LevelTextShowsTheLevelNumber) {
  test::Game t;
  t.play();
  EXPECT_EQ(t.g().txLevel->text, "1");
  // The clock shows the first row's limit before it starts.
  table::LevelRow r;
  std::string error;
  ASSERT_EQ(table::parse_level_row(GCtr::_strLevel[0], r, error), table::RowError::None) << error;
  char shown[16];
  // Both parts are padded to two digits: {2, 30} shows as 02:30.
  std::snprintf(shown, sizeof shown, "%02d:%02d", r.time_play[0], r.time_play[1]);
  EXPECT_EQ(t.g().txTime->text, shown);
}

}  // namespace
