// The state store and its files: first run, settings, the saved board across launches, bad files,
// the protected password and atomic writes.
#include <filesystem>

#include "harness.h"
#include "platform/record.h"
#include "state/fscript.h"

namespace {

eng::record::Record read_record(const std::string& path) {
  const std::string bytes = test::read_file(path);
  eng::record::Record r;
  EXPECT_EQ(eng::record::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), r),
            eng::record::DecodeError::None);
  return r;
}

TEST(Store, FirstRunWritesBothFilesWithTheDefaults) {
  test::Game t;
  t.launch();
  ASSERT_TRUE(std::filesystem::exists(t.data_file()));
  ASSERT_TRUE(std::filesystem::exists(t.setting_file()));
  const auto d = read_record(t.data_file());
  EXPECT_EQ(d.kind, "DTClass");
  EXPECT_EQ(std::get<std::int64_t>(*d.find("GOLD")), 0);
  EXPECT_EQ(std::get<std::int32_t>(*d.find("ITEM_HINT")), 3);
  EXPECT_EQ(std::get<bool>(*d.find("SAVEALL")), true);
  EXPECT_TRUE(std::holds_alternative<eng::record::Absent>(*d.find("ID_SPR")));
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(*d.find("CheckCallOne")), (std::vector<std::int32_t>{0}));
  const auto s = read_record(t.setting_file());
  EXPECT_EQ(s.kind, "SETTINGClass");
  EXPECT_EQ(std::get<std::int32_t>(*s.find("MUSIC")), 3);
  EXPECT_EQ(std::get<bool>(*s.find("VIBRATE")), true);
  // No temporary file is left behind by the atomic writes.
  for (auto& e : std::filesystem::directory_iterator(t.data().str()))
    EXPECT_EQ(e.path().extension().string().find("tmp"), std::string::npos) << e.path();
}

TEST(Store, UnknownSettingStillRewritesTheFile) {
  test::Game t;
  t.launch();
  std::filesystem::remove(t.setting_file());
  DT::GAMESETTING("NOPE", 0, false);
  ASSERT_TRUE(std::filesystem::exists(t.setting_file()));
  EXPECT_EQ(std::get<std::int32_t>(*read_record(t.setting_file()).find("MUSIC")), 3);
  DT::GAMESETTING("MUSIC", 1, false);
  DT::GAMESETTING("VIBRATE", 0, false);
  t.launch();
  EXPECT_EQ(DT::MUSIC, 1);
  EXPECT_FALSE(DT::VIBRATE);
}

TEST(Store, PasswordIsDrawnOnceSavedAtOnceAndNeverInClear) {
  test::Game t;
  t.launch();
  const std::string name = DT::USER_NAME, pass = DT::USER_PASS;
  ASSERT_EQ(pass.size(), 8u);
  EXPECT_NE(pass, "pfDefPw8");  // the configured placeholder is replaced on the first run
  ASSERT_EQ(name.size(), 13u);
  EXPECT_EQ(name.rfind("Player", 0), 0u);
  EXPECT_EQ(DT::USER_COUNTRY, 10);
  // Ended before any later save: the drawn values are on disk already.
  t.launch();
  EXPECT_EQ(DT::USER_NAME, name);
  EXPECT_EQ(DT::USER_PASS, pass);
  EXPECT_EQ(test::read_file(t.data_file()).find(pass), std::string::npos);
  // The key lives outside the data folder, owner-only.
  const auto key_dir = t.data().str() + ".keys";
  ASSERT_TRUE(std::filesystem::exists(key_dir));
  const auto perms = std::filesystem::status(key_dir).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST(Store, UnknownLanguageGivesCountry42) {
  test::AppOptions o;
  o.language = "Klingon";
  test::Game t(o);
  t.launch();
  EXPECT_EQ(DT::USER_COUNTRY, 42);
}

TEST(Store, BoardSurvivesARelaunchExactly) {
  test::AppOptions o;
  o.levels = test::level_table({"bombs,6,6,1-2_3-2,2,7-9,1,5,1,1:05"});
  test::Game t(o);
  t.play();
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
  DT::SAVEBOARD();
  const auto before = snapshot();
  t.launch();
  EXPECT_FALSE(DT::SAVEALL);
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(t.g()._W, 6);
  EXPECT_EQ(t.g()._GroupImg, 1);
  EXPECT_EQ(*t.g()._AlignDir, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(t.g().alignNArr, 0);
  EXPECT_EQ(t.g().txTime->text, "01:05");
  // A removed cell keeps its saved type and carries no badge.
  EXPECT_FALSE(t.sqr(0, 0).shown());
  EXPECT_EQ(t.sqr(0, 0).bomb(), 0);
}

TEST(Store, ARemovalIsKeptWhenTheAppIsKilledAfterwards) {
  test::AppOptions o;
  o.levels = test::level_table({"a,4,4,0-1,0,0,0,9,0,9:00", "b,4,4,1-1,1,9,0,0,0,9:00"});
  test::Game t(o);
  t.launch();
  DT::LEVEL = 1;
  DT::SAVEALL = true;
  ASSERT_TRUE(t.app().start_level());
  t.frames(7);
  t.tap(0, 0);
  t.tap(0, 1);
  t.frames(30);  // removal, gravity to the left, landing
  const auto before = t.rows();
  const std::string time = t.g().txTime->text;
  t.launch();  // no pause: as if killed
  ASSERT_TRUE(t.app().start_level());
  EXPECT_EQ(t.rows(), before);
  EXPECT_EQ(t.g().txTime->text, time);
}

TEST(Store, UnreadableFilesFallBackToDefaultsAndAreSetAside) {
  test::Game t;
  t.launch();
  DT::GOLD = 50;
  saveSystem::SaveData();
  test::write_file(t.data_file(), "not a record at all");
  test::write_file(t.setting_file(), std::string("PFRC\x01", 5));
  t.launch();
  EXPECT_EQ(DT::GOLD, 0);
  EXPECT_EQ(DT::MUSIC, 3);
  EXPECT_TRUE(std::filesystem::exists(t.data_file() + ".bad"));
  EXPECT_TRUE(std::filesystem::exists(t.setting_file() + ".bad"));
  EXPECT_TRUE(t.logged("not readable"));
  // A record of the wrong kind is no better.
  eng::record::Record other;
  other.kind = "SETTINGClass";
  other.members = {{"MUSIC", std::int32_t{1}}};
  const auto bytes = eng::record::encode(other);
  test::write_file(t.data_file(), std::string(bytes.begin(), bytes.end()));
  t.launch();
  EXPECT_EQ(DT::LEVEL, 0);
  EXPECT_TRUE(t.logged("not a DTClass"));
}

TEST(Store, InconsistentSavedBoardIsDroppedButProgressKept) {
  struct Case {
    const char* name;
    std::function<void(eng::record::Record&)> spoil;
  };
  const Case cases[] = {
      {"short arrays", [](auto& r) { r.set("TP_BLOCK", std::vector<std::int32_t>{1, 2, 3}); }},
      {"negative size", [](auto& r) { r.set("WIDTH", std::int32_t{-4}); }},
      {"eleven bombs", [](auto& r) { r.set("TURN_BOMB", std::vector<std::int32_t>(36, 5)); }},
      {"picture out of range", [](auto& r) { r.set("TP_BLOCK", std::vector<std::int32_t>(36, 400)); }},
      {"no time", [](auto& r) { r.set("TIME_PLAY", eng::record::Absent{}); }},
  };
  for (const auto& c : cases) {
    test::AppOptions o;
    o.levels = test::level_table({"six,6,6,0-1,0,0,0,5,0,2:00"});
    test::Game t(o);
    t.play();
    DT::GOLD = 77;
    saveSystem::SaveData();
    auto r = read_record(t.data_file());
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

TEST(Store, OneTimeGuardWritesItsMarkerFirst) {
  test::Game t;
  t.launch();
  EXPECT_FALSE(FScript::checkCallOnce(DT::CHECKCALLONE::FirstSetup));
  DT::CheckCallOne.clear();
  EXPECT_TRUE(FScript::checkCallOnce(DT::CHECKCALLONE::FirstSetup));
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(*read_record(t.data_file()).find("CheckCallOne")),
            (std::vector<std::int32_t>{0}));
}

}  // namespace
