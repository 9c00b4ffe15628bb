// Fuzz target: the store's two files as a device would find them. The input after its first byte (bit 0:
// the data file or the settings file; bit 1: make a version 2 checksum right) is written into a fresh data
// folder; the real headless game launches on it and starts the level as the play button does. Nothing may
// crash; a saved board the store keeps for resuming must be exactly the board the game then shows, unless
// the game refuses it and deals fresh; and whatever the game saves afterwards must read back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "platform/headless/headless.h"
#include "platform/record.h"
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/dt.h"
#include "ui/game_app.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kLaunchFrames = 600;  // the harness's bound on reaching the game scene
constexpr int kPlayFrames = 12;     // past the level-start check's first wait (0.1 s)

// One folder per fuzzing process, emptied before every input and removed at exit.
struct Folder {
  fs::path dir;
  Folder() : dir(fs::temp_directory_path() / ("pairfall-fuzz-" + std::to_string(::getpid()))) {}
  ~Folder() { clear(); }
  void clear() const {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(dir.string() + ".keys", ec);
  }
  void fresh() const {
    clear();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "fuzz_store: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
      std::abort();
    }
  }
};

const Folder& folder() {
  static const Folder f;
  return f;
}

// An abort skips destructors: the folder goes first, whether a check here or a sanitizer ends the run.
void clear_folder() { folder().clear(); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_store: %s\n", what.c_str());
  clear_folder();
  std::abort();
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path.string());
}

// The saved board as the store held it once loading was done: deep copies, since the game writes the
// shared arrays in place.
struct SavedBoard {
  bool resume = false;
  int W = 0, H = 0;
  std::vector<std::int32_t> types, counters;
  std::vector<bool> shown;
};

SavedBoard saved_board() {
  SavedBoard s;
  s.resume = !DT::SAVEALL;
  if (!s.resume) return s;
  s.W = DT::WIDTH;
  s.H = DT::HEIGHT;
  if (DT::TP_BLOCK) s.types = *DT::TP_BLOCK;
  if (DT::TURN_BOMB) s.counters = *DT::TURN_BOMB;
  if (DT::SQR_SHOW) s.shown = *DT::SQR_SHOW;
  return s;
}

// The picture a shown tile of type t draws in the level's picture set, or empty when the set has none for it.
std::string picture_of(const GCtr& g, std::int32_t t) {
  if (t == board::kGoldTile) return g.sprBlock3.empty() ? std::string() : g.sprBlock3[0];
  const std::vector<std::string>* set = g._GroupImg == 0 ? &g.sprBlock1 : g._GroupImg == 1 ? &g.sprBlock2 : nullptr;
  if (!set || t < 0 || t >= static_cast<std::int32_t>(set->size())) return std::string();
  return (*set)[static_cast<std::size_t>(t)];
}

// The board on screen, as the app reports it, against the saved arrays cell by cell: a tile is drawn
// exactly where the cell is shown, with the saved type and bomb and its type's picture. Returns the first
// difference, or empty.
std::string resume_difference(const pairfall::GameApp& app, const SavedBoard& s) {
  const pairfall::GameState state = app.state();
  const std::size_t n = static_cast<std::size_t>(s.W) * static_cast<std::size_t>(s.H);
  if (state.board.w != s.W || state.board.h != s.H)
    return "resumed a " + std::to_string(s.W) + "x" + std::to_string(s.H) + " saved board as " +
           std::to_string(state.board.w) + "x" + std::to_string(state.board.h);
  if (state.cells.size() != n || GCtr::totalBlock.size() != n) return "the board on screen has another cell count";
  if (s.types.size() != n || s.shown.size() != n || s.counters.size() != n)
    return "the store kept saved arrays that do not match WIDTH x HEIGHT";
  const GCtr& g = *GCtr::ins;
  for (std::size_t i = 0; i < n; ++i) {
    const pairfall::CellView& c = state.cells[i];
    const std::string at = "resumed cell " + std::to_string(i) + ": ";
    if (c.shown != s.shown[i]) return at + (s.shown[i] ? "saved shown, not drawn" : "saved empty, drawn");
    const std::int32_t bomb = s.counters[i] >= 1 ? s.counters[i] : 0;
    if (c.bomb != bomb)
      return at + "bomb " + std::to_string(c.bomb) + ", saved counter " + std::to_string(s.counters[i]);
    if (!c.shown) continue;
    if (c.type != s.types[i]) return at + "type " + std::to_string(c.type) + ", saved " + std::to_string(s.types[i]);
    const std::string want = picture_of(g, s.types[i]);
    if (want.empty())
      return at + "type " + std::to_string(s.types[i]) + " has no picture in set " + std::to_string(g._GroupImg);
    const SQR* q = GCtr::totalBlock[i] ? GCtr::totalBlock[i]->get<SQR>() : nullptr;
    if (!q || !q->spr) return at + "no tile";
    if (q->spr->sprite != want) return at + "draws '" + q->spr->sprite + "', its type's picture is '" + want + "'";
  }
  return "";
}

// What the game wrote must be what it reads: a data file that decodes as the store's record, and a board it
// marked for resuming that it would resume.
void check_saved() {
  const std::string path = (folder().dir / "gdt.dtg").string();
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  eng::record::Record r;
  const auto err = eng::record::decode(bytes.data(), bytes.size(), r);
  if (err != eng::record::DecodeError::None)
    fail(std::string("the data file the game wrote does not decode: ") + eng::record::to_string(err));
  DTClass rec = DTClass::empty();
  if (!DTClass::from_record(r, rec)) fail("the data file the game wrote is not a DTClass record");
  const std::string problem = saved_board_problem();
  if (!problem.empty()) fail("the game saved a board for resuming that it refuses: " + problem);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_set_death_callback(clear_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool settings = data[0] & 1;
  std::vector<std::uint8_t> file(data + 1, data + size);
  // A mutated version 2 file almost never carries its checksum, and would only ever test the refusal of a
  // damaged file. With bit 1 of the first byte set, the checksum is made right, so the loaders read it.
  if ((data[0] & 2) && file.size() >= 10 && std::memcmp(file.data(), "PFRC", 4) == 0 && file[4] == 2 && file[5] == 0) {
    const std::uint32_t sum = eng::record::crc32(file.data(), file.size() - 4);
    for (std::size_t i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
  folder().fresh();
  write_bytes(folder().dir / (settings ? "GameSeting.mlx" : "gdt.dtg"), file);

  eng::headless::Options options;
  options.data_dir = folder().dir.string();
  options.seed = 1;
  eng::headless::HeadlessPlatform platform(options, pairfall_shipped_assets());
  pairfall::GameApp app(platform.platform(), options.screen_width, options.screen_height);
  app.launch();
  for (int i = 0; i < kLaunchFrames && !app.game_started(); ++i) app.frame(kFrame);
  if (!app.game_started()) fail("the game scene did not start within " + std::to_string(kLaunchFrames) + " frames");
  app.frame(kFrame);

  const SavedBoard saved = saved_board();
  // The level start refuses a saved board on this same check, and deals fresh instead.
  const bool refused = saved.resume && !saved_board_problem().empty();
  const bool started = app.start_level();
  // A difference is reported once the run is over, so that the play after a wrongly resumed board is
  // fuzzed too: a crash there is a finding of its own.
  std::string difference;
  if (refused) {
    if (started && (GCtr::ins->_W != GCtr::model.W() || GCtr::ins->_H != GCtr::model.H()))
      difference = "the fresh deal after a refused saved board does not match its level";
  } else if (saved.resume) {
    difference = started ? resume_difference(app, saved) : "the level did not start on the saved board the store kept";
  }
  if (started) {
    for (int i = 0; i < kPlayFrames; ++i) app.frame(kFrame);
    // Going to the background saves the board in play.
    app.set_paused(true);
    app.frame(kFrame);
    app.set_paused(false);
    app.frame(kFrame);
    check_saved();
  }
  if (!difference.empty()) fail(difference);
  return 0;
}
