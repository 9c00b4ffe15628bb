// Packing named pictures into one texture and describing where each went.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace pairfall::assets {

// Nine-slice border widths: left, top, right, bottom.
using Insets = std::array<int, 4>;

struct Sprite {
  std::string name;
  Image image;
  std::optional<Insets> insets;
};

struct Region {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  std::optional<Insets> insets;
};

struct Atlas {
  Image image;
  std::vector<Region> regions;

  const Region* find(const std::string& name) const;
  Image crop(const std::string& name) const;
};

// Equal square cells in rows, `gutter` empty pixels around each, in input order.
Atlas packGrid(const std::vector<Sprite>& sprites, int cell, int gutter);

// One picture file of an atlas that is split over several (a page), and the regions on it.
struct Page {
  std::string file;
  Atlas atlas;
};

// The tile pictures on pages of at most `perPage` pictures each, a set's pictures in their order (a set's
// first page holds the pictures the small levels use) and each single picture on a page of its own; every
// page is one row of cells, as narrow as its pictures allow.
std::vector<Page> packTilePages(const std::vector<Sprite>& sprites, const std::vector<std::string>& sets, int cell,
                                int gutter, int perPage);

// Mixed sizes on shelves, tallest first. Each sprite's edge pixels are repeated
// into half the spacing so filtering at a region's border samples itself.
Atlas packShelves(std::vector<Sprite> sprites, int spacing);

// "name x y w h [left top right bottom]", one region per line.
bool writeManifest(const std::string& path, const std::vector<Region>& regions);

// The manifest of a paged atlas: "page FILE W H" starts each page, its regions follow.
bool writePagedManifest(const std::string& path, const std::vector<Page>& pages);

int nextPowerOfTwo(int v);

}  // namespace pairfall::assets
