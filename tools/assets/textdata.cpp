/*
 * Reads a text file into numbered word lists and converts single words to numbers, throwing
 * std::runtime_error on bad input instead of falling back to a default.
 */
#include "textdata.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pairfall::assets {

std::vector<DataLine> readDataFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<DataLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counted before any skip, so the number matches the line in the file.
    ++number;
    std::istringstream words(text);
    DataLine line{number, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (line.words.empty() || line.words.front()[0] == '#') continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

float toFloat(const std::string& word, const std::string& where) {
  // strtof is locale-dependent in theory; the tool never changes the C locale.
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  // An empty word leaves end on the terminator and would pass as 0, so it is tested separately.
  if (word.empty() || *end != '\0') throw std::runtime_error(where + ": expected a number, got '" + word + "'");
  return v;
}

int toInt(const std::string& word, const std::string& where) {
  int v = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // from_chars stops at the first foreign character, so 12px parses as 12 and is caught by the
  // pointer test.
  if (ec != std::errc() || ptr != word.data() + word.size())
    throw std::runtime_error(where + ": expected an integer, got '" + word + "'");
  return v;
}

}  // namespace pairfall::assets
