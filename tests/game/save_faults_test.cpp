// Saves that were damaged, edited or cut short: each loads what can be trusted, keeps what was set aside,
// and never leaves a state the game cannot go on from.
#include <filesystem>
#include <random>

#include "harness.h"
#include "platform/record.h"
#include "state/config.h"

namespace {

using eng::record::Record;
using test::read_record;
using test::write_record;

// Eight characters long, just like a generated password, so a check of the length alone could not
// tell the two apart.
const std::string kDefaultPass = "pfDefPw8";

TEST(FirstRun, EndedBetweenItsMarkerAndItsValuesIsFinishedOnTheNextLaunch) {
  test::Game t;
  t.launch();
  // What a first run leaves when it ends right after saving its marker: no name, the shared default.
  DT::USER_NAME = "";
  DT::USER_PASS = kDefaultPass;
  // Saving here puts the half-finished state on disk, where the next launch reads it as if the
  // first run had stopped at that point.
  saveSystem::SaveData();
  t.launch();
  EXPECT_FALSE(DT::USER_NAME.empty());
  EXPECT_NE(DT::USER_PASS, kDefaultPass);
  EXPECT_EQ(DT::USER_PASS.size(), 8u);
  const std::string name = DT::USER_NAME, pass = DT::USER_PASS;
  // Finishing must happen once: if this launch took the run for unfinished again, it would replace
  // the name and password the player already has.
  t.launch();  // finished for good
  EXPECT_EQ(DT::USER_NAME, name);
  EXPECT_EQ(DT::USER_PASS, pass);
}

// The save made without keys must carry the sealed password through untouched. Writing the default
// or an empty one in its place would lose the real password for good, even after the keys return.
TEST(FirstRun, ARunWithoutItsKeyStoreKeepsTheSealedPassword) {
  test::Game t;
  t.launch();
  const std::string name = DT::USER_NAME, pass = DT::USER_PASS;
  ASSERT_NE(pass, kDefaultPass);
  // The key folder becomes unusable for one run: nothing can be unsealed or sealed.
  const std::string keys = t.data().str() + ".keys";
  std::filesystem::rename(keys, keys + ".away");
  // A plain file under the folder's name also keeps the launch from simply creating a new key
  // folder there.
  test::write_file(keys, "not a folder");
  t.launch();
  EXPECT_EQ(DT::USER_NAME, name);
  DT::GOLD = 77;
  saveSystem::SaveData();
  // The blocking file has to go first, to free the name for the real folder.
  std::filesystem::remove(keys);
  std::filesystem::rename(keys + ".away", keys);
  t.launch();
  EXPECT_EQ(DT::GOLD, 77);
  EXPECT_EQ(DT::USER_PASS, pass);
  EXPECT_EQ(DT::USER_NAME, name);
}

TEST(SetAside, EveryUnreadableFileIsKept) {
  test::Game t;
  t.launch();
  std::vector<std::string> written;
  for (int k = 0; k < 3; ++k) {
    written.push_back("not a record " + std::to_string(k));
    test::write_file(t.data_file(), written.back());
    t.launch();
  }
  EXPECT_EQ(test::read_file(t.data_file() + ".bad"), written[0]);
  EXPECT_EQ(test::read_file(t.data_file() + ".bad.1"), written[1]);
  EXPECT_EQ(test::read_file(t.data_file() + ".bad.2"), written[2]);
}

TEST(Checksum, AFlippedBitIsCaughtAndTheDamagedFileKept) {
  test::Game t;
  t.launch();
  DT::LEVEL = 3;
  DT::GOLD = 123;
  saveSystem::SaveData();
  const std::string good = test::read_file(t.data_file());
  std::mt19937 rng(5);
  for (int round = 0; round < 24; ++round) {
    // Each round starts from the good file again, so the damage is one bit and does not add up.
    // The generator's seed is fixed, which makes a failing byte repeatable.
    std::string bad = good;
    const std::size_t at = rng() % bad.size();
    bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
    test::write_file(t.data_file(), bad);
    // Clears the files set aside by the round before; otherwise this round's copy would get a
    // numbered name and the comparison below would read an older one.
    for (auto& e : std::filesystem::directory_iterator(t.data().str()))
      if (e.path().string().find(".bad") != std::string::npos) std::filesystem::remove(e.path());
    t.launch();
    // Never other progress: the file is refused whole and set aside.
    EXPECT_EQ(DT::LEVEL, 0) << "byte " << at;
    EXPECT_EQ(DT::GOLD, 0) << "byte " << at;
    EXPECT_EQ(test::read_file(t.data_file() + ".bad"), bad) << "byte " << at;
  }
  // A file of the earlier format, without a checksum, still loads.
  Record r = read_record(t.data_file());
  // The launches above ended at level 0, so a 4 can only come from this file.
  r.set("LEVEL", std::int32_t{4});
  const auto v1 = eng::record::encode(r, 1);
  test::write_file(t.data_file(), std::string(v1.begin(), v1.end()));
  t.launch();
  EXPECT_EQ(DT::LEVEL, 4);
}

TEST(EditedSave, NumbersOutOfRangeAreHeldToIt) {
  struct Case {
    const char* member;
    eng::record::Value value;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"GOLD", std::int64_t{-5}, [] { EXPECT_EQ(DT::GOLD, 0); }},
      {"ITEM_HINT", std::int32_t{-1}, [] { EXPECT_EQ(DT::ITEM_HINT, 0); }},
      {"ITEM_SHUFFLE", std::numeric_limits<std::int32_t>::min(), [] { EXPECT_EQ(DT::ITEM_SHUFFLE, 0); }},
      {"LEVEL", std::int32_t{-1}, [] { EXPECT_EQ(DT::LEVEL, 0); }},
      {"ID_THEME", std::int32_t{9}, [] { EXPECT_EQ(DT::ID_THEME, 4); }},
  };
  for (const auto& c : cases) {
    test::Game t;
    t.launch();
    Record r = read_record(t.data_file());
    r.set(c.member, c.value);
    // A valid value beside the bad one shows that only the offending member is corrected and the
    // file is not refused as a whole.
    r.set("ITEM_MAGIC", std::int32_t{6});
    write_record(t.data_file(), r);
    t.launch();
    c.check();
    EXPECT_EQ(DT::ITEM_MAGIC, 6) << c.member;  // the rest of the file loads
    EXPECT_TRUE(t.logged(std::string(c.member) + " is out of range")) << c.member;
  }
}

TEST(EditedSave, ALevelPastEveryTableSaysMoreAreComing) {
  test::Game t;
  t.launch();
  Record r = read_record(t.data_file());
  // The largest 32-bit number is held to 1000000 on loading, as the log line below shows. That is
  // still past the table, so the start must fail cleanly and leave the board hidden.
  r.set("LEVEL", std::numeric_limits<std::int32_t>::max());
  write_record(t.data_file(), r);
  t.launch();
  EXPECT_FALSE(t.app().start_level());
  EXPECT_TRUE(t.g().txComing->active_self());
  EXPECT_FALSE(t.g().boxBlock->active_self());
  t.frames(2);
  EXPECT_TRUE(t.logged("level index 1000000 has no row"));
}

TEST(EditedSave, BoardsThatCannotBePlayedAreDroppedAndProgressKept) {
  struct Case {
    const char* what;
    std::function<void(Record&)> edit;
  };
  const Case cases[] = {
      {"an odd number of tiles",
       [](Record& r) {
         auto shown = std::get<std::vector<bool>>(*r.find("SQR_SHOW"));
         // Flipping one cell changes the count by one whether or not it held a tile. Tiles leave
         // in pairs, so an odd number could never be cleared.
         shown[0] = !shown[0];
         r.set("SQR_SHOW", shown);
       }},
      {"a bomb on an empty cell",
       [](Record& r) {
         auto shown = std::get<std::vector<bool>>(*r.find("SQR_SHOW"));
         auto bombs = std::get<std::vector<std::int32_t>>(*r.find("TURN_BOMB"));
         // Two cells are hidden rather than one: if both held tiles the count stays even, and the
         // bomb is left as the only reason to drop the board.
         shown[0] = shown[1] = false;
         bombs[0] = 5;
         r.set("SQR_SHOW", shown);
         r.set("TURN_BOMB", bombs);
       }},
      {"a picture set that does not exist", [](Record& r) { r.set("GROUP_IMG", std::int32_t{2}); }},
  };
  for (const auto& c : cases) {
    test::Game t;
    t.play();  // a board in play is saved, to be resumed
    DT::GOLD = 50;
    saveSystem::SaveData();
    Record r = read_record(t.data_file());
    // Guards the setup: with SAVEALL true there would be no saved board, and the check after the
    // relaunch would pass without anything having been dropped.
    ASSERT_FALSE(std::get<bool>(*r.find("SAVEALL"))) << c.what;
    c.edit(r);
    write_record(t.data_file(), r);
    t.launch();
    EXPECT_TRUE(DT::SAVEALL) << c.what;  // dealt fresh
    EXPECT_EQ(DT::GOLD, 50) << c.what;
    EXPECT_TRUE(t.logged("saved board dropped")) << c.what;
    // Dropping the board must not block the level, which has to start again from a new deal.
    ASSERT_TRUE(t.app().start_level()) << c.what;
  }
}

}  // namespace
