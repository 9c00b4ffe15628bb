/*
 * Turns a text list of pictures into named sprites for an atlas. The parser keeps the current
 * header as state: each code point line that follows belongs to it and takes its name from it. The
 * renderer then draws each entry's glyph with the emoji font and fits it into a square cell, in
 * list order. Both throw on the first input they cannot use.
 */
#include "pictures.h"

#include <cstdio>
#include <stdexcept>

#include "textdata.h"

namespace pairfall::assets {

std::vector<PictureEntry> readPictureList(const std::string& path) {
  std::vector<PictureEntry> entries;
  std::string set;
  bool single = false;
  int index = 0;
  for (const DataLine& line : readDataFile(path)) {
    const std::string where = path + ":" + std::to_string(line.number);
    const auto& w = line.words;
    if (w[0] == "set" || w[0] == "single") {
      if (w.size() != 2) throw std::runtime_error(where + ": expected '" + w[0] + " NAME'");
      set = w[1];
      single = w[0] == "single";
      index = 0;
      continue;
    }
    if (set.empty()) throw std::runtime_error(where + ": picture before any set");
    if (single && index > 0) throw std::runtime_error(where + ": '" + set + "' takes one picture");
    char* end = nullptr;
    const unsigned long cp = std::strtoul(w[0].c_str(), &end, 16);
    // A leftover character means the word was not pure hex, so U+1F431 is refused while 1F431
    // passes.
    if (*end != '\0' || cp == 0 || cp > 0x10FFFF) throw std::runtime_error(where + ": bad code point " + w[0]);
    std::string name = set;
    // The first picture of a set gets _00, so the eighth under animal becomes animal_07.
    if (!single) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "_%02d", index);
      name += buf;
    }
    entries.push_back({name, set, static_cast<char32_t>(cp), w.size() > 1 ? w[1] : ""});
    ++index;
  }
  return entries;
}

std::vector<Sprite> renderTiles(const EmojiFont& font, const std::vector<PictureEntry>& entries) {
  std::vector<Sprite> tiles;
  for (const PictureEntry& e : entries) {
    const Image glyph = font.render(e.codepoint);
    if (glyph.width == 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(e.codepoint));
      throw std::runtime_error("emoji font has no picture for " + e.name + " (" + buf + ")");
    }
    tiles.push_back({e.name, fitToCell(glyph, TileLayout::cell, TileLayout::padding), std::nullopt});
  }
  return tiles;
}

}  // namespace pairfall::assets
