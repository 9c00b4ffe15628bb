// Line-oriented reader for the tool's hand-edited data files.
#pragma once

#include <string>
#include <vector>

namespace pairfall::assets {

struct DataLine {
  int number = 0;  // 1-based, for error messages
  std::vector<std::string> words;
};

// Splits each line on whitespace; blank lines and lines whose first visible
// character is '#' are skipped (so '#RRGGBB' colours stay usable mid-line).
std::vector<DataLine> readDataFile(const std::string& path);

// Parse helpers that throw with the file name and line on malformed input.
float toFloat(const std::string& word, const std::string& where);
int toInt(const std::string& word, const std::string& where);

}  // namespace pairfall::assets
