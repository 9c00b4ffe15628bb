// The state store and its files: first run, settings, the saved board across launches, bad files,
// files of other versions, the protected password and atomic writes.
#include <filesystem>

#include "harness.h"
#include "platform/record.h"
#include "state/fscript.h"

namespace {

// EXPECT is used because the ASSERT macros work only in functions returning void. After a failed
// decode the test goes on with whatever the record holds.
eng::record::Record read_record(const std::string& path) {
  const std::string bytes = test::read_file(path);
  eng::record::Record r;
  EXPECT_EQ(eng::record::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), r),
            eng::record::DecodeError::None);
  return r;
}

// A failed ASSERT leaves only this helper: nothing is written, the file keeps its former content,
// and the calling test runs on.
void write_record(const std::string& path, const eng::record::Record& r) {
  const auto bytes = eng::record::encode(r);
  ASSERT_FALSE(bytes.empty());
  test::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Removes the members altogether. That differs from setting them to Absent, where the name stays
// in the record without a value.
void drop(eng::record::Record& r, std::initializer_list<const char*> names) {
  for (const char* n : names) std::erase_if(r.members, [n](const eng::record::Member& m) { return m.name == n; });
}

// The launch alone has to create both files; the test saves nothing itself.
TEST(Store, FirstRunWritesBothFilesWithTheDefaults) {
  test::Game t;
  t.launch();
  ASSERT_TRUE(std::filesystem::exists(t.data_file()));
  ASSERT_TRUE(std::filesystem::exists(t.setting_file()));
  const auto d = read_record(t.data_file());
  EXPECT_EQ(d.kind, "DTClass");
  // std::get throws when the variant holds another type, so these lines check the stored type as
  // well as the value: GOLD is 64 bits wide, ITEM_HINT 32.
  EXPECT_EQ(std::get<std::int64_t>(*d.find("GOLD")), 0);
  EXPECT_EQ(std::get<std::int32_t>(*d.find("ITEM_HINT")), 3);
  EXPECT_EQ(std::get<bool>(*d.find("SAVEALL")), true);
  // ID_SPR is written although it has no value, so find() still returns it and the member keeps
  // its place in the layout.
  EXPECT_TRUE(std::holds_alternative<eng::record::Absent>(*d.find("ID_SPR")));
  // The launch has already used up the FirstSetup guard, which is stored as its enum number, 0.
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(*d.find("CheckCallOne")), (std::vector<std::int32_t>{0}));
  const auto s = read_record(t.setting_file());
  EXPECT_EQ(s.kind, "SETTINGClass");
  EXPECT_EQ(std::get<std::int32_t>(*s.find("MUSIC")), 3);
  EXPECT_EQ(std::get<bool>(*s.find("VIBRATE")), true);
  // No temporary file is left behind by the atomic writes.
  for (auto& e : std::filesystem::directory_iterator(t.data().str()))
    EXPECT_EQ(e.path().extension().string().find("tmp"), std::string::npos) << e.path();
}

// The settings file is deleted first, so its presence afterwards proves that the call wrote it,
// even though the name matches no setting.
TEST(Store, UnknownSettingStillRewritesTheFile) {
  test::Game t;
  t.launch();
  std::filesystem::remove(t.setting_file());
  DT::GAMESETTING("NOPE", 0, false);
  ASSERT_TRUE(std::filesystem::exists(t.setting_file()));
  EXPECT_EQ(std::get<std::int32_t>(*read_record(t.setting_file()).find("MUSIC")), 3);
  // No save follows these calls before the relaunch, so the values can come back only if
  // GAMESETTING writes the file itself. The 0 given for VIBRATE is read back as false.
  DT::GAMESETTING("MUSIC", 1, false);
  DT::GAMESETTING("VIBRATE", 0, false);
  t.launch();
  EXPECT_EQ(DT::MUSIC, 1);
  EXPECT_FALSE(DT::VIBRATE);
}

TEST(Store, PasswordIsDrawnOnceSavedAtOnceAndNeverInClear) {
  test::Game t;
  t.launch();
  // Copies are needed, because the relaunch below loads the statics anew.
  const std::string name = DT::USER_NAME, pass = DT::USER_PASS;
  ASSERT_EQ(pass.size(), 8u);
  EXPECT_NE(pass, "pfDefPw8");  // the configured placeholder is replaced on the first run
  // "Player" is six letters, which leaves seven drawn characters. The rfind call with position 0
  // tests for the prefix only.
  ASSERT_EQ(name.size(), 13u);
  EXPECT_EQ(name.rfind("Player", 0), 0u);
  EXPECT_EQ(DT::USER_COUNTRY, 10);
  // Ended before any later save: the drawn values are on disk already.
  t.launch();
  EXPECT_EQ(DT::USER_NAME, name);
  EXPECT_EQ(DT::USER_PASS, pass);
  // Searches the raw bytes of the whole file, so the password would be found in clear under any
  // member.
  EXPECT_EQ(test::read_file(t.data_file()).find(pass), std::string::npos);
  // The key lives outside the data folder, owner-only.
  const auto key_dir = t.data().str() + ".keys";
  ASSERT_TRUE(std::filesystem::exists(key_dir));
  const auto perms = std::filesystem::status(key_dir).permissions();
  // The mask keeps just the group and others bits; a result of none means that only the owner has
  // access to the folder.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// Sealing the same password twice gives two different texts, as a new nonce goes into each. Equal
// texts in the file therefore show that a save reused the earlier form, and different ones that it
// sealed again.
TEST(Store, APasswordIsSealedOnlyWhenItChangesAndEveryFormUnseals) {
  test::Game t;
  t.launch();
  // Reads the file again at each call, so it shows the form last written, not one held in memory.
  auto sealed = [&] { return std::get<std::string>(*read_record(t.data_file()).find("USER_PASS")); };
  const std::string pass = DT::USER_PASS, first = sealed();
  DT::GOLD = 5;
  saveSystem::SaveData();
  EXPECT_EQ(sealed(), first);  // unchanged: the same protected form, no new nonce
  t.launch();                  // a new run, which unsealed it
  DT::GOLD = 6;
  saveSystem::SaveData();
  EXPECT_EQ(sealed(), first);
  // From here the protected forms are: first, then changed, then a third for the old password.
  // Only the form last saved is remembered for reuse, so going back does not bring the first one
  // back.
  DT::USER_PASS = "N3wPassw";
  saveSystem::SaveData();
  const std::string changed = sealed();
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed.find("N3wPassw"), std::string::npos);
  DT::USER_PASS = pass;  // back again: sealed anew, not the first form
  saveSystem::SaveData();
  EXPECT_NE(sealed(), first);
  EXPECT_NE(sealed(), changed);
  // The third form must unseal to the original password, and GOLD of 6 shows that the saves which
  // reused a form did write the rest of the file.
  t.launch();
  EXPECT_EQ(DT::USER_PASS, pass);
  EXPECT_EQ(DT::GOLD, 6);
}

// The country is derived from the platform's language on the first run; 42 stands in for a
// language that has no match.
TEST(Store, UnknownLanguageGivesCountry42) {
  test::AppOptions o;
  o.language = "Klingon";
  test::Game t(o);
  t.launch();
  EXPECT_EQ(DT::USER_COUNTRY, 42);
}

// Saves a board with two cells removed, relaunches and compares it cell by cell. The level has
// bombs and two directions, so those parts of the saved state hold more than empty values.
TEST(Store, BoardSurvivesARelaunchExactly) {
  test::AppOptions o;
  o.levels = test::level_table({"bombs,6,6,1-2_3-2,2,7-9,1,5,1,1:05"});
  test::Game t(o);
  t.play();
  // Type, visibility and bomb count of each cell in the order of totalBlock. Equal lists mean that
  // each cell is also back in its place.
  auto snapshot = [&] {
    std::vector<std::tuple<int, bool, int>> cells;
    for (auto* obj : GCtr::totalBlock) {
      auto* s = obj->get<SQR>();
      cells.emplace_back(s->type(), s->shown(), s->bomb());
    }
    return cells;
  };
  t.remove(0, 0);
  t.remove(0, 1);
  // Saved before the snapshot is taken, with no frame run in between, so file and snapshot
  // describe the same moment.
  DT::SAVEBOARD();
  const auto before = snapshot();
  t.launch();
  // SAVEALL false means that a saved board is waiting; start_level then rebuilds that board and
  // does not deal a new one.
  EXPECT_FALSE(DT::SAVEALL);
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(t.g()._W, 6);
  EXPECT_EQ(t.g()._GroupImg, 1);
  // The first number of each pair in the row's 1-2_3-2 is a direction, which gives 1 and 3.
  EXPECT_EQ(*t.g()._AlignDir, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(t.g().alignNArr, 0);
  EXPECT_EQ(t.g().txTime->text, "01:05");
  // A removed cell keeps its saved type and carries no badge.
  EXPECT_FALSE(t.sqr(0, 0).shown());
  EXPECT_EQ(t.sqr(0, 0).bomb(), 0);
}

// Unlike the test above, nothing here asks for a save: the removal itself has to store the board,
// including the cells that gravity moved and the time left.
TEST(Store, ARemovalIsKeptWhenTheAppIsKilledAfterwards) {
  test::AppOptions o;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,1-1,1,9,0,0,0,9:00"});
  test::Game t(o);
  t.launch();
  // LEVEL counts rows from zero, so 1 picks row "b". SAVEALL is set to true so that start_level
  // builds that row's board and does not resume one.
  DT::LEVEL = 1;
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  t.frames(7);
  t.tap(0, 0);
  t.tap(0, 1);
  t.frames(30);  // removal, gravity to the left, landing
  // Taken after the 30 frames, once the cells have landed, so the comparison covers their new
  // places and not just the two gaps.
  const auto before = t.rows();
  // The clock is compared as the text on screen, so a difference below one second does not show.
  const std::string time = t.g().txTime->text;
  t.launch();  // no pause: as if killed
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(t.rows(), before);
  EXPECT_EQ(t.g().txTime->text, time);
}

// Two kinds of failure are covered: bytes that do not decode, and a record that decodes but is of
// the wrong kind. Both end in default values and a log line.
TEST(Store, UnreadableFilesFallBackToDefaultsAndAreSetAside) {
  test::Game t;
  t.launch();
  // A value other than the default, so that GOLD reading 0 after the relaunch shows the defaults
  // were used and not the old content.
  DT::GOLD = 50;
  saveSystem::SaveData();
  test::write_file(t.data_file(), "not a record at all");
  // Five bytes and nothing after them: the settings file is as unreadable as the data file, and
  // each must be set aside on its own.
  test::write_file(t.setting_file(), std::string("PFRC\x01", 5));
  t.launch();
  EXPECT_EQ(DT::GOLD, 0);
  EXPECT_EQ(DT::MUSIC, 3);
  EXPECT_TRUE(std::filesystem::exists(t.data_file() + ".bad"));
  EXPECT_TRUE(std::filesystem::exists(t.setting_file() + ".bad"));
  EXPECT_TRUE(t.logged("not readable"));
  // A record of the wrong kind is no better.
  eng::record::Record other;
  // This record is well formed, so decoding succeeds and only the check of its kind can turn it
  // down.
  other.kind = "SETTINGClass";
  other.members = {{"MUSIC", std::int32_t{1}}};
  const auto bytes = eng::record::encode(other);
  test::write_file(t.data_file(), std::string(bytes.begin(), bytes.end()));
  t.launch();
  EXPECT_EQ(DT::LEVEL, 0);
  EXPECT_TRUE(t.logged("not a DTClass"));
}

// A board that contradicts itself must not cost the player the rest of the file: GOLD is kept,
// SAVEALL goes back to true, and start_level deals a new board.
TEST(Store, InconsistentSavedBoardIsDroppedButProgressKept) {
  struct Case {
    const char* name;
    std::function<void(eng::record::Record&)> spoil;
  };
  // The board is 6x6, so its arrays need 36 entries. The bomb case fills all 36 with 5, which puts
  // a bomb on every cell, and the picture case uses type 400 throughout.
  const Case cases[] = {
      {"short arrays",
       [](auto& r) {
         // Three types where the width and height call for 36.
         r.set("TP_BLOCK", std::vector<std::int32_t>{1, 2, 3});
       }},
      {"negative size", [](auto& r) { r.set("WIDTH", std::int32_t{-4}); }},
      {"eleven bombs", [](auto& r) { r.set("TURN_BOMB", std::vector<std::int32_t>(36, 5)); }},
      {"picture out of range", [](auto& r) { r.set("TP_BLOCK", std::vector<std::int32_t>(36, 400)); }},
      {"no time", [](auto& r) { r.set("TIME_PLAY", eng::record::Absent{}); }},
  };
  for (const auto& c : cases) {
    test::AppOptions o;
    o.levels = test::level_table({"six,6,6,0-1,0,0,0,5,0,2:00"});
    test::Game t(o);
    // Playing comes before the save, so that the file holds a board for the case to spoil.
    t.play();
    DT::GOLD = 77;
    saveSystem::SaveData();
    auto r = read_record(t.data_file());
    // The edit is made on the decoded record, which is then encoded again. The file stays
    // readable, and only the values in it disagree.
    c.spoil(r);
    const auto bytes = eng::record::encode(r);
    test::write_file(t.data_file(), std::string(bytes.begin(), bytes.end()));
    t.launch();
    EXPECT_EQ(DT::GOLD, 77) << c.name;
    EXPECT_TRUE(DT::SAVEALL) << c.name;
    EXPECT_TRUE(t.logged("saved board dropped")) << c.name;
    EXPECT_TRUE(t.app().start_level()) << c.name;
  }
}

// The launch has already entered FirstSetup, so the guard says no. It goes by the list in memory:
// once that is emptied, it says yes again and enters the marker anew.
TEST(Store, OneTimeGuardWritesItsMarkerFirst) {
  test::Game t;
  t.launch();
  EXPECT_FALSE(FScript::checkCallOnce(DT::CHECKCALLONE::FirstSetup));
  DT::CheckCallOne.clear();
  EXPECT_TRUE(FScript::checkCallOnce(DT::CHECKCALLONE::FirstSetup));
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(*read_record(t.data_file()).find("CheckCallOne")),
            (std::vector<std::int32_t>{0}));
}

// A data file as another version of the game might have written it: progress, a resumable 2x2 board and
// the profile, with the password sealed under this installation's key.
eng::record::Record progress_record(const std::string& sealed_pass) {
  using Ints = std::vector<std::int32_t>;
  // The sealed password is passed in because only a text sealed under this installation's key can
  // be unsealed by the launch that reads the record.
  eng::record::Record r;
  r.kind = "DTClass";
  // SAVEALL is false and the arrays hold four entries for 2x2 cells, so the board can be resumed.
  // UPLOAD_STATS is left out, which means that even the unedited record lacks a member of the
  // current layout.
  r.members = {
      {"CheckCallOne", Ints{0}},
      {"GOLD", std::int64_t{1234}},
      {"LEVEL", std::int32_t{7}},
      {"ITEM_HINT", std::int32_t{5}},
      {"ITEM_MAGIC", std::int32_t{6}},
      {"ITEM_SHUFFLE", std::int32_t{0}},
      {"GIFT_VALUE_OLD", std::int32_t{1}},
      {"GIFT_VALUE", std::int32_t{2}},
      {"ID_THEME", std::int32_t{1}},
      {"SAVEALL", false},
      {"WIDTH", std::int32_t{2}},
      {"HEIGHT", std::int32_t{2}},
      {"ALIGN_DIR", Ints{0}},
      {"ALIGN_TURN", Ints{1}},
      {"GROUP_IMG", std::int32_t{0}},
      {"TURN_BOMB", Ints{0, 0, 0, 0}},
      {"TIME_PLAY", Ints{2, 0}},
      {"TP_BLOCK", Ints{3, 3, 4, 4}},
      {"ID_SPR", eng::record::Absent{}},
      {"SQR_SHOW", std::vector<bool>{true, true, true, true}},
      {"USER_LOGIN", true},
      {"USER_COUNTRY", std::int32_t{5}},
      {"USER_AVATAR", std::int32_t{2}},
      {"USER_ID", std::string("20000000002")},
      {"USER_NAME", std::string("Ada")},
      {"USER_MAIL", std::string("ada@example.org")},
      {"USER_PASS", sealed_pass},
  };
  return r;
}

// Each case edits a good record, writes it over the data file and relaunches. A missing, unknown
// or mistyped member may cost its own value or the board, but LEVEL and GOLD come through in every
// case.
TEST(Store, DataFilesOfOtherVersionsKeepTheirProgress) {
  using Record = eng::record::Record;
  struct Case {
    const char* name;
    std::function<void(Record&)> edit;
    int hint, magic, shuffle;  // the items expected after the load
    bool board;                // whether the saved board is still there to resume
    std::function<void(test::Game&)> check = [](test::Game&) {};
  };
  // WIDTH, HEIGHT and GROUP_IMG are not among these, so the case that drops them leaves a board
  // size without cells, and SAVEALL false in the file.
  const char* const board_members[] = {"ALIGN_DIR", "ALIGN_TURN", "TURN_BOMB", "TIME_PLAY",
                                       "TP_BLOCK",  "ID_SPR",     "SQR_SHOW"};
  // After the edit come the expected hint, magic and shuffle counts, then whether the board
  // survives. 5, 6 and 0 are the record's own values; a 3 is the default, used where a member is
  // missing or has the wrong type.
  const Case cases[] = {
      {"every member", [](Record&) {}, 5, 6, 0, true,
       [](test::Game&) {
         EXPECT_EQ(DT::USER_MAIL, "ada@example.org");
         EXPECT_EQ(DT::GIFT_VALUE, 2);
         EXPECT_TRUE(DT::USER_LOGIN);
       }},
      {"no USER_MAIL", [](Record& r) { drop(r, {"USER_MAIL"}); }, 5, 6, 0, true,
       [](test::Game&) {
         // Only the missing member takes its default; the name next to it is still the one from
         // the file.
         EXPECT_EQ(DT::USER_MAIL, "player@pairfall.invalid");
         EXPECT_EQ(DT::USER_NAME, "Ada");
       }},
      {"no USER_PASS", [](Record& r) { drop(r, {"USER_PASS"}); }, 5, 6, 0, true,
       [](test::Game& t) {
         // Not the shared default: the installation draws a password of its own again.
         EXPECT_NE(DT::USER_PASS, "pfDefPw8");
         // Eight characters is the length of a drawn password, as on a first run. The rest of the
         // profile stays, which the mail shows.
         EXPECT_EQ(DT::USER_PASS.size(), 8u);
         EXPECT_EQ(DT::USER_MAIL, "ada@example.org");
         EXPECT_TRUE(t.logged("could not be unsealed"));
       }},
      {"no board arrays",
       [&](Record& r) {
         for (const char* m : board_members) drop(r, {m});
       },
       5, 6, 0, false, [](test::Game&) { EXPECT_EQ(DT::USER_NAME, "Ada"); }},
      {"only LEVEL and GOLD",
       [](Record& r) {
         // Replaces the whole list, so the items, the gift, the profile and the board all have to
         // come from defaults.
         r.members = {{"LEVEL", std::int32_t{7}}, {"GOLD", std::int64_t{1234}}};
       },
       3, 3, 3, false,
       [](test::Game&) {
         EXPECT_EQ(DT::GIFT_VALUE, 0);
         EXPECT_EQ(DT::USER_MAIL, "player@pairfall.invalid");
         EXPECT_FALSE(DT::USER_LOGIN);
       }},
      {"unknown members",
       [](Record& r) {
         // Inserted in the middle, it moves each later member down one place. The values still
         // load, so members are found by name and not by position.
         r.members.insert(r.members.begin() + 2, {"STARS", std::vector<std::int32_t>{3, 1, 2}});
         r.members.push_back({"FRIEND_CODE", std::string("X7")});
       },
       5, 6, 0, true, [](test::Game&) { EXPECT_EQ(DT::USER_MAIL, "ada@example.org"); }},
      {"a number of another type", [](Record& r) { r.set("ITEM_MAGIC", std::string("6")); }, 5, 3, 0, true,
       [](test::Game& t) { EXPECT_TRUE(t.logged("ITEM_MAGIC")); }},
      {"a board array of another type", [](Record& r) { r.set("TP_BLOCK", std::vector<bool>(4, true)); }, 5, 6, 0,
       false, [](test::Game& t) { EXPECT_TRUE(t.logged("TP_BLOCK")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new installation for each case, so no file, key or password carries over from the one
    // before.
    test::Game t;
    t.launch();
    // The first launch draws the password and creates the key. Both the clear text and its sealed
    // form are kept: one to compare with, the other to put into the edited record.
    const std::string pass = DT::USER_PASS;
    const auto sealed = std::get<std::string>(*read_record(t.data_file()).find("USER_PASS"));
    Record r = progress_record(sealed);
    c.edit(r);
    write_record(t.data_file(), r);
    t.launch();
    // No .bad file: the record was accepted as it is, and the values below were not merely
    // defaults after a rejection.
    EXPECT_FALSE(std::filesystem::exists(t.data_file() + ".bad"));
    EXPECT_EQ(DT::LEVEL, 7);
    EXPECT_EQ(DT::GOLD, 1234);
    EXPECT_EQ(DT::ITEM_HINT, c.hint);
    EXPECT_EQ(DT::ITEM_MAGIC, c.magic);
    EXPECT_EQ(DT::ITEM_SHUFFLE, c.shuffle);
    // The file says false in each case that keeps the member; a board that had to be dropped turns
    // it to true.
    EXPECT_EQ(DT::SAVEALL, !c.board);
    if (c.board) {
      // ASSERT rather than EXPECT, since the next line follows the pointer.
      ASSERT_TRUE(DT::TP_BLOCK);
      EXPECT_EQ(*DT::TP_BLOCK, (std::vector<std::int32_t>{3, 3, 4, 4}));
    }
    // Looks at the edited record, so the comparison is skipped for cases that took the password
    // out. There a new one is drawn.
    if (r.find("USER_PASS")) {
      EXPECT_EQ(DT::USER_PASS, pass);
    }
    c.check(t);
  }
}

// The same rule for the settings file: a LANGUAGE that is missing or is text falls back to 0 while
// its neighbours keep their values. The text "2" is not turned into the number 2.
TEST(Store, SettingsFilesOfOtherVersionsKeepTheirSettings) {
  struct Case {
    const char* name;
    eng::record::Value language;  // Absent: the member is left out
  };
  const Case cases[] = {{"no LANGUAGE", eng::record::Absent{}}, {"LANGUAGE of another type", std::string("2")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Game t;
    t.launch();
    eng::record::Record r;
    r.kind = "SETTINGClass";
    // COLOR_MARKS, REDUCED_MOTION and LARGE_TILES are missing in both cases, and the file still
    // has to load.
    r.members = {{"MUSIC", std::int32_t{1}}, {"VIBRATE", false}, {"RATING", std::int32_t{1}}};
    if (!std::holds_alternative<eng::record::Absent>(c.language)) r.members.push_back({"LANGUAGE", c.language});
    write_record(t.setting_file(), r);
    t.launch();
    EXPECT_FALSE(std::filesystem::exists(t.setting_file() + ".bad"));
    EXPECT_EQ(DT::MUSIC, 1);
    EXPECT_FALSE(DT::VIBRATE);
    EXPECT_EQ(DT::RATING, 1);
    EXPECT_EQ(DT::LANGUAGE, 0);
  }
}

// Sets the fields by hand, saves, checks the layout of both files, then relaunches and compares
// each value. A new field needs a line in each of these parts.
TEST(Store, EveryFieldSurvivesASaveAndARelaunch) {
  test::Game t;
  t.launch();
  // Every value differs from its default and from what a first run draws.
  DT::CheckCallOne = {DT::CHECKCALLONE::FirstSetup, static_cast<DT::CHECKCALLONE>(7)};
  DT::GOLD = 5'000'000'000;  // beyond 32 bits
  DT::LEVEL = 4;
  DT::ITEM_HINT = 7;
  DT::ITEM_MAGIC = 8;
  DT::ITEM_SHUFFLE = 9;
  DT::GIFT_VALUE_OLD = 2;
  DT::GIFT_VALUE = 4;
  DT::ID_THEME = 1;
  // With false the board below counts as resumable. It has to be consistent, or loading would drop
  // it: 2 x 2 makes four cells, and the bomb, type and visibility arrays have four entries each.
  // The bomb of 4 sits on a cell that is shown.
  DT::SAVEALL = false;
  DT::WIDTH = 2;
  DT::HEIGHT = 2;
  DT::ALIGN_DIR = make_int_array({1, 3});
  DT::ALIGN_TURN = make_int_array({2, 5});
  DT::GROUP_IMG = 1;
  DT::TIME_PLAY = make_int_array({3, 7});
  DT::TURN_BOMB = make_int_array({0, 4, 0, 0});
  DT::TP_BLOCK = make_int_array({3, 3, 4, 4});
  DT::SQR_SHOW = std::make_shared<std::vector<bool>>(std::vector<bool>{true, true, false, false});
  DT::USER_LOGIN = true;
  DT::USER_COUNTRY = 5;
  DT::USER_AVATAR = 2;
  DT::USER_ID = "20000000002";
  DT::USER_NAME = "Ada";
  DT::USER_MAIL = "ada@example.org";
  DT::USER_PASS = "Zq3xY7pA";
  DT::UPLOAD_STATS = make_int_array({5, 2, 5});
  DT::MUSIC = 1;
  DT::VIBRATE = false;
  DT::RATING = 1;
  DT::LANGUAGE = 2;
  DT::COLOR_MARKS = true;
  DT::REDUCED_MOTION = true;
  DT::LARGE_TILES = true;
  // Two calls because the fields live in two files: the first writes progress, board and profile,
  // the second the seven settings from MUSIC on.
  saveSystem::SaveData();
  saveSystem::SaveSetting();

  // The layout every version reads: each member in its place with its type (the variant's index).
  enum : std::size_t { kAbsent, kI32, kI64, kBool, kText, kInts, kBools };
  // Compared as an ordered list of name and type, so a member that is added, removed, renamed,
  // moved or stored as another type fails here. The enum above must follow the order of the
  // variant's alternatives.
  const std::vector<std::pair<std::string, std::size_t>> layout = {
      {"CheckCallOne", kInts}, {"GOLD", kI64},         {"LEVEL", kI32},          {"ITEM_HINT", kI32},
      {"ITEM_MAGIC", kI32},    {"ITEM_SHUFFLE", kI32}, {"GIFT_VALUE_OLD", kI32}, {"GIFT_VALUE", kI32},
      {"ID_THEME", kI32},      {"SAVEALL", kBool},     {"WIDTH", kI32},          {"HEIGHT", kI32},
      {"ALIGN_DIR", kInts},    {"ALIGN_TURN", kInts},  {"GROUP_IMG", kI32},      {"TURN_BOMB", kInts},
      {"TIME_PLAY", kInts},    {"TP_BLOCK", kInts},    {"ID_SPR", kAbsent},      {"SQR_SHOW", kBools},
      {"USER_LOGIN", kBool},   {"USER_COUNTRY", kI32}, {"USER_AVATAR", kI32},    {"USER_ID", kText},
      {"USER_NAME", kText},    {"USER_MAIL", kText},   {"USER_PASS", kText},     {"UPLOAD_STATS", kInts}};
  std::vector<std::pair<std::string, std::size_t>> written;
  for (const auto& m : read_record(t.data_file()).members) written.emplace_back(m.name, m.value.index());
  EXPECT_EQ(written, layout);
  // The list is reused for the settings file; left uncleared, it would still begin with the data
  // file's members.
  written.clear();
  for (const auto& m : read_record(t.setting_file()).members) written.emplace_back(m.name, m.value.index());
  EXPECT_EQ(written, (std::vector<std::pair<std::string, std::size_t>>{{"MUSIC", kI32},
                                                                       {"VIBRATE", kBool},
                                                                       {"RATING", kI32},
                                                                       {"LANGUAGE", kI32},
                                                                       {"COLOR_MARKS", kBool},
                                                                       {"REDUCED_MOTION", kBool},
                                                                       {"LARGE_TILES", kBool}}));

  t.launch();
  // The entry made from the number 7 must come back as it was, next to FirstSetup and in the same
  // order.
  EXPECT_EQ(DT::CheckCallOne,
            (std::vector<DT::CHECKCALLONE>{DT::CHECKCALLONE::FirstSetup, static_cast<DT::CHECKCALLONE>(7)}));
  // Cut to 32 bits, this would come back as 705,032,704.
  EXPECT_EQ(DT::GOLD, 5'000'000'000);
  EXPECT_EQ(DT::LEVEL, 4);
  EXPECT_EQ(DT::ITEM_HINT, 7);
  EXPECT_EQ(DT::ITEM_MAGIC, 8);
  EXPECT_EQ(DT::ITEM_SHUFFLE, 9);
  EXPECT_EQ(DT::GIFT_VALUE_OLD, 2);
  EXPECT_EQ(DT::GIFT_VALUE, 4);
  EXPECT_EQ(DT::ID_THEME, 1);
  EXPECT_FALSE(DT::SAVEALL);
  EXPECT_EQ(DT::WIDTH, 2);
  EXPECT_EQ(DT::HEIGHT, 2);
  // A null array becomes {-1}, which none of the expected lists equals. A lost array then fails
  // its comparison and the checks after it still run.
  auto ints = [](const IntArray& a) { return a ? *a : std::vector<std::int32_t>{-1}; };
  EXPECT_EQ(ints(DT::ALIGN_DIR), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(ints(DT::ALIGN_TURN), (std::vector<std::int32_t>{2, 5}));
  EXPECT_EQ(DT::GROUP_IMG, 1);
  EXPECT_EQ(ints(DT::TIME_PLAY), (std::vector<std::int32_t>{3, 7}));
  EXPECT_EQ(ints(DT::TURN_BOMB), (std::vector<std::int32_t>{0, 4, 0, 0}));
  EXPECT_EQ(ints(DT::TP_BLOCK), (std::vector<std::int32_t>{3, 3, 4, 4}));
  ASSERT_TRUE(DT::SQR_SHOW);
  EXPECT_EQ(*DT::SQR_SHOW, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(DT::USER_LOGIN);
  EXPECT_EQ(DT::USER_COUNTRY, 5);
  EXPECT_EQ(DT::USER_AVATAR, 2);
  EXPECT_EQ(DT::USER_ID, "20000000002");
  EXPECT_EQ(DT::USER_NAME, "Ada");
  EXPECT_EQ(DT::USER_MAIL, "ada@example.org");
  // Went through sealing and unsealing, so this also shows that a password set by hand is treated
  // like a drawn one.
  EXPECT_EQ(DT::USER_PASS, "Zq3xY7pA");
  EXPECT_EQ(ints(DT::UPLOAD_STATS), (std::vector<std::int32_t>{5, 2, 5}));  // offline: still waiting
  EXPECT_EQ(DT::MUSIC, 1);
  EXPECT_FALSE(DT::VIBRATE);
  EXPECT_EQ(DT::RATING, 1);
  EXPECT_EQ(DT::LANGUAGE, 2);
  EXPECT_TRUE(DT::COLOR_MARKS);
  EXPECT_TRUE(DT::REDUCED_MOTION);
  EXPECT_TRUE(DT::LARGE_TILES);
}

}  // namespace
