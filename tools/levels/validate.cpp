// pairfall-levels: checks a level table (and optionally an item table) the way the game reads them and
// reports every row it could not play, with its line number. Exit status 1 when anything is faulty or the
// level table has no rows. Usage: pairfall-levels LEVEL.csv [ITEMS.csv]
#include <fstream>
#include <iostream>
#include <string>
#include <sstream>

#include "core/level_table.h"
#include "platform/device.h"

namespace {
constexpr int kFitW = 8, kFitH = 10;

bool read_lines(const char* path, std::vector<table::Line>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "pairfall-levels: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  out = table::filter_lines(table::split(text.str(), '\n'), eng::Device{}.package_id);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: pairfall-levels LEVEL.csv [ITEMS.csv] | --help\n";
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << usage;
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::cerr << usage;
    return 2;
  }
  std::vector<table::Line> kept;
  if (!read_lines(argv[1], kept)) return 2;
  int faults = 0;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    table::LevelRow row;
    std::string error;
    if (table::parse_level_row(kept[i].text, row, error) != table::RowError::None) {
      std::cout << argv[1] << ":" << kept[i].number << ": level " << i << ": " << error << "\n";
      ++faults;
    } else if (row.W > kFitW || row.H > kFitH) {
      // Playable, but the camera and the panels are laid out for boards up to 8 x 10.
      std::cout << argv[1] << ":" << kept[i].number << ": level " << i << ": warning: " << row.W << " x " << row.H
                << " does not fit the screen (at most " << kFitW << " x " << kFitH << ")\n";
    }
  }
  const std::size_t levels = kept.empty() ? 0 : kept.size() - 1;
  if (levels == 0) {
    std::cout << argv[1] << ": no level rows after the header\n";
    ++faults;
  }
  if (argc == 3) {
    std::vector<table::Line> items;
    if (!read_lines(argv[2], items)) return 2;
    table::ItemRows rows;
    std::string error;
    if (!table::parse_item_lines(items, rows, error)) {
      std::cout << argv[2] << ": " << error << "\n";
      ++faults;
    }
  }
  std::cout << levels << " levels, " << faults << " faulty\n";
  return faults ? 1 : 0;
}
