// pairfall-levels: checks a level table the way the game reads it and reports every row it could not play,
// with its line number. Exit status 1 when any row is faulty. Usage: pairfall-levels LEVEL.csv
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/level_table.h"
#include "platform/device.h"

namespace {
constexpr int kFitW = 8, kFitH = 10;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pairfall-levels LEVEL.csv\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "pairfall-levels: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t e; (e = all.find('\n', pos)) != std::string::npos; pos = e + 1) lines.push_back(all.substr(pos, e - pos));
  lines.push_back(all.substr(pos));
  const auto kept = table::filter_lines(lines, eng::Device{}.package_id);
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
  std::cout << (kept.empty() ? 0 : kept.size() - 1) << " levels, " << faults << " faulty\n";
  return faults ? 1 : 0;
}
