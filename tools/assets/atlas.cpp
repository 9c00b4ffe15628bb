/*
 * Places pictures in one or more textures and records each rectangle under its name, so that a
 * picture can be found, cut out again or listed in a text manifest. The three packers share one
 * sequence: settle a position, blit the picture there, and run bleedColour once the image holds
 * all its pictures. Grids and tile pages accept cells of one size and throw on another, while
 * shelves take mixed sizes and pass insets through to the regions.
 */
#include "atlas.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

namespace pairfall::assets {

// Fields are separated by single spaces, so file and region names must contain no whitespace.
// Insets are not written here; packTilePages leaves them empty.
bool writePagedManifest(const std::string& path, const std::vector<Page>& pages) {
  std::ofstream out(path);
  for (const Page& p : pages) {
    out << "page " << p.file << ' ' << p.atlas.image.width << ' ' << p.atlas.image.height << '\n';
    for (const Region& r : p.atlas.regions)
      out << r.name << ' ' << r.x << ' ' << r.y << ' ' << r.w << ' ' << r.h << '\n';
  }
  // A file that could not be opened leaves the stream failed, so that case returns false too.
  return static_cast<bool>(out);
}

// A power of two comes back unchanged, 416 gives 512, and anything below 1 gives 1. Values above
// 2^30 would overflow the doubling.
int nextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// The first match wins if names repeat. The pointer refers into regions, so it dies when that
// vector reallocates or the atlas goes away.
const Region* Atlas::find(const std::string& name) const {
  for (const Region& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

Image Atlas::crop(const std::string& name) const {
  const Region* r = find(name);
  if (!r) throw std::runtime_error("no region " + name);
  Image out(r->w, r->h);
  for (int y = 0; y < r->h; ++y)
    for (int x = 0; x < r->w; ++x) std::copy_n(image.at(r->x + x, r->y + y), 4, out.at(x, y));
  return out;
}

Atlas packGrid(const std::vector<Sprite>& sprites, int cell, int gutter) {
  const int pitch = cell + gutter;
  // Prefer a wide texture so the atlas stays as short as the largest size allows.
  const int width = 2048;
  // Each cell brings one gutter with it, and the extra one is the left margin. With cell 128 and
  // gutter 8, pitch is 136 and (2048 - 8) / 136 gives 15 columns; 40 sprites then need 3 rows, and
  // 8 + 3 * 136 = 416 rounds up to a height of 512. At least one column must fit, because the next
  // line divides by this.
  const int columns = (width - gutter) / pitch;
  const int rows = (static_cast<int>(sprites.size()) + columns - 1) / columns;
  const int height = nextPowerOfTwo(gutter + rows * pitch);

  Atlas atlas;
  atlas.image = Image(width, height);
  for (size_t i = 0; i < sprites.size(); ++i) {
    const int x = gutter + static_cast<int>(i) % columns * pitch;
    const int y = gutter + static_cast<int>(i) / columns * pitch;
    if (sprites[i].image.width != cell || sprites[i].image.height != cell)
      throw std::runtime_error("tile " + sprites[i].name + " is not a full cell");
    blit(atlas.image, sprites[i].image, x, y);
    atlas.regions.push_back({sprites[i].name, x, y, cell, cell, std::nullopt});
  }
  bleedColour(atlas.image, gutter + 2);
  return atlas;
}

std::vector<Page> packTilePages(const std::vector<Sprite>& sprites, const std::vector<std::string>& sets, int cell,
                                int gutter, int perPage) {
  if (sets.size() != sprites.size()) throw std::runtime_error("every tile needs its set");
  // Runs of one set, cut every perPage pictures; a single picture is its own set.
  std::vector<std::pair<std::string, std::vector<Sprite>>> runs;
  // Counts pages per set rather than per run, so a set that resumes after another one continues
  // its numbering instead of reusing a file name.
  std::map<std::string, int> pagesOfSet;
  std::vector<std::string> files;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const bool single = sets[i] == sprites[i].name;
    const bool full = !runs.empty() && static_cast<int>(runs.back().second.size()) >= perPage;
    // With perPage 12, thirty pictures of one set become runs of 12, 12 and 6. Each new run pushes
    // one file name as well, which keeps files and runs index for index.
    if (runs.empty() || single || full || runs.back().first != sets[i]) {
      files.push_back(single ? "tiles_" + sets[i] + ".png"
                             : "tiles_" + sets[i] + "_" + std::to_string(pagesOfSet[sets[i]]++) + ".png");
      runs.push_back({sets[i], {}});
    }
    runs.back().second.push_back(sprites[i]);
  }
  std::vector<Page> pages;
  const int pitch = cell + gutter;
  for (size_t p = 0; p < runs.size(); ++p) {
    const std::vector<Sprite>& row = runs[p].second;
    Page page{files[p], {}};
    page.atlas.image = Image(gutter + static_cast<int>(row.size()) * pitch, gutter + pitch);
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i].image.width != cell || row[i].image.height != cell)
        throw std::runtime_error("tile " + row[i].name + " is not a full cell");
      const int x = gutter + static_cast<int>(i) * pitch;
      blit(page.atlas.image, row[i].image, x, gutter);
      page.atlas.regions.push_back({row[i].name, x, gutter, cell, cell, std::nullopt});
    }
    bleedColour(page.atlas.image, gutter + 2);
    pages.push_back(std::move(page));
  }
  return pages;
}

namespace {

void extrude(Image& dst, const Region& r, int amount) {
  for (int y = r.y - amount; y < r.y + r.h + amount; ++y) {
    for (int x = r.x - amount; x < r.x + r.w + amount; ++x) {
      if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) continue;
      // Pixels inside the region are the source of the copies and must stay untouched; clamping
      // gives each outside pixel its nearest edge pixel, so corners repeat the corner pixel.
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) continue;
      const int sx = std::clamp(x, r.x, r.x + r.w - 1);
      const int sy = std::clamp(y, r.y, r.y + r.h - 1);
      std::copy_n(dst.at(sx, sy), 4, dst.at(x, y));
    }
  }
}

}  // namespace

Atlas packShelves(std::vector<Sprite> sprites, int spacing) {
  // Place tallest first for tight shelves, but keep the manifest in the caller's order.
  std::vector<size_t> order(sprites.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sprites[a].image.height > sprites[b].image.height; });
  int widest = 0;
  long area = 0;
  for (const Sprite& s : sprites) {
    // Counting spacing on both sides guarantees that even the widest sprite fits on a fresh shelf.
    widest = std::max(widest, s.image.width + 2 * spacing);
    area += static_cast<long>(s.image.width + spacing) * (s.image.height + spacing);
  }
  int width = nextPowerOfTwo(widest);
  while (static_cast<long>(width) * width < area) width *= 2;

  Atlas atlas;
  atlas.regions.resize(sprites.size());
  int x = spacing, y = spacing, shelf = 0;
  for (size_t i : order) {
    const Sprite& s = sprites[i];
    // With width 512, spacing 4 and sprites 100 wide, x runs 4, 108, 212, 316; at 420 the sum is
    // 524, so the fifth sprite opens a new shelf.
    if (x + s.image.width + spacing > width) {
      x = spacing;
      y += shelf + spacing;
      shelf = 0;
    }
    atlas.regions[i] = {s.name, x, y, s.image.width, s.image.height, s.insets};
    x += s.image.width + spacing;
    shelf = std::max(shelf, s.image.height);
  }
  const int height = nextPowerOfTwo(y + shelf + spacing);
  atlas.image = Image(width, height);
  for (size_t i = 0; i < sprites.size(); ++i) {
    blit(atlas.image, sprites[i].image, atlas.regions[i].x, atlas.regions[i].y);
    // Half the spacing is the limit: neighbours stand spacing apart, so their repeated borders can
    // meet but not overwrite each other.
    extrude(atlas.image, atlas.regions[i], spacing / 2);
  }
  bleedColour(atlas.image, spacing + 2);
  return atlas;
}

bool writeManifest(const std::string& path, const std::vector<Region>& regions) {
  std::ofstream out(path);
  for (const Region& r : regions) {
    out << r.name << ' ' << r.x << ' ' << r.y << ' ' << r.w << ' ' << r.h;
    if (r.insets) {
      const Insets& i = *r.insets;
      out << ' ' << i[0] << ' ' << i[1] << ' ' << i[2] << ' ' << i[3];
    }
    out << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace pairfall::assets
