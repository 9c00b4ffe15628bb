// pairfall-levels: the level designer's tool. check (the rows the game would refuse, and warnings),
// deal (the board a seed gives), solve (exact search over seeded deals), play (a good player's bot),
// economy (the whole table in order) and plot; see --help.
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/levels/model.h"

namespace {

const char* kUsage =
    "usage: pairfall-levels LEVEL.csv [ITEMS.csv]          (the same as check)\n"
    "       pairfall-levels check LEVEL.csv [ITEMS.csv]\n"
    "       pairfall-levels deal LEVEL.csv LEVEL SEED\n"
    "       pairfall-levels --help\n";

int check(const std::string& level_path, const std::string& items_path) {
  levels::Tables t;
  std::string error;
  if (!levels::read_tables(level_path, items_path, t, error)) {
    // A table that cannot be read at all is a usage fault; a malformed item table is a faulty table.
    if (error.rfind("cannot read", 0) == 0) {
      std::cerr << "pairfall-levels: " << error << "\n";
      return 2;
    }
    std::cout << items_path << ": " << error << "\n";
    std::cout << t.rows << " levels, " << t.faults.size() + 1 << " faulty\n";
    return 1;
  }
  for (const auto& f : t.faults)
    std::cout << level_path << ":" << f.line << ": level " << f.level << ": " << f.what << "\n";
  int faults = static_cast<int>(t.faults.size());
  if (t.rows == 0) {
    std::cout << level_path << ": no level rows after the header\n";
    ++faults;
  }
  std::cout << t.rows << " levels, " << faults << " faulty\n";
  return faults ? 1 : 0;
}

int deal(const std::string& level_path, const std::string& number, const std::string& seed) {
  levels::Tables t;
  std::string error;
  if (!levels::read_tables(level_path, "", t, error)) {
    std::cerr << "pairfall-levels: " << error << "\n";
    return 2;
  }
  const auto n = table::parse_int(number);
  const levels::Level* lv = nullptr;
  for (const auto& l : t.levels)
    if (n && l.number == *n) lv = &l;
  if (!lv) {
    std::cerr << "pairfall-levels: no playable level " << number << "\n";
    return 2;
  }
  const levels::Deal d = levels::deal_for_seed(lv->row, std::strtoull(seed.c_str(), nullptr, 10));
  std::cout << "{\"level\":" << lv->number << ",\"seed\":" << seed << ",\"w\":" << d.board.W()
            << ",\"h\":" << d.board.H() << ",\"start_shuffles\":" << d.start_shuffles << ",\"cells\":[";
  for (int i = 0; i < d.board.size(); ++i)
    std::cout << (i ? "," : "") << "[" << d.board.type(i) << "," << d.board.bomb(i) << "]";
  std::cout << "]}\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& cmd = args[0];
  if (cmd == "check" && (args.size() == 2 || args.size() == 3)) return check(args[1], args.size() == 3 ? args[2] : "");
  if (cmd == "deal" && args.size() == 4) return deal(args[1], args[2], args[3]);
  if (cmd != "check" && cmd != "deal" && args.size() <= 2) return check(args[0], args.size() == 2 ? args[1] : "");
  std::cerr << kUsage;
  return 2;
}
