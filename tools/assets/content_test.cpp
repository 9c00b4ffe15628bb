// Checks a folder written by pairfall-assets: content_test CONTENT_DIR
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace fs = std::filesystem;

namespace {

fs::path gContentDir;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Picture loadPicture(const fs::path& path) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(path.string().c_str(), &p.width, &p.height, &n, 4);
  if (!data) return p;
  p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
  stbi_image_free(data);
  return p;
}

struct Region {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  std::optional<std::array<int, 4>> insets;
};

struct Page {
  std::string file;
  int width = 0, height = 0;
  std::vector<Region> regions;
};

// A manifest's regions by page: "page FILE W H" starts one; a manifest without such lines is one page,
// NAME.png.
std::vector<Page> loadPages(const fs::path& path) {
  std::vector<Page> pages;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "page") {
      EXPECT_EQ(w.size(), 4u) << path << ": " << line;
      if (w.size() == 4) pages.push_back({w[1], std::stoi(w[2]), std::stoi(w[3]), {}});
      continue;
    }
    if (pages.empty()) pages.push_back({path.stem().string() + ".png", 0, 0, {}});
    EXPECT_TRUE(w.size() == 5 || w.size() == 9) << path << ": " << line;
    if (w.size() != 5 && w.size() != 9) continue;
    Region r{w[0], std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::nullopt};
    if (w.size() == 9) r.insets = {std::stoi(w[5]), std::stoi(w[6]), std::stoi(w[7]), std::stoi(w[8])};
    pages.back().regions.push_back(r);
  }
  return pages;
}

bool overlaps(const Region& a, const Region& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

struct Placed {
  Region region;
  size_t page = 0;
};

struct CheckedAtlas {
  std::vector<Picture> pictures;  // by page
  std::vector<Page> pages;
  std::map<std::string, Placed> regions;
  const std::uint8_t* at(const Placed& p, int x, int y) const {
    return pictures[p.page].at(p.region.x + x, p.region.y + y);
  }
};

// Checks an atlas, every page of it: each picture loads at its stated size (a single-file atlas is a power of
// two in both directions), and its regions lie inside it without overlapping. The region names are unique
// over all pages.
CheckedAtlas checkAtlas(const std::string& stem) {
  CheckedAtlas out;
  out.pages = loadPages(gContentDir / (stem + ".txt"));
  EXPECT_FALSE(out.pages.empty()) << stem;
  for (size_t p = 0; p < out.pages.size(); ++p) {
    const Page& page = out.pages[p];
    out.pictures.push_back(loadPicture(gContentDir / page.file));
    const Picture& image = out.pictures.back();
    EXPECT_GT(image.width, 0) << page.file << " does not load";
    if (page.width > 0) {
      EXPECT_EQ(image.width, page.width) << page.file;
      EXPECT_EQ(image.height, page.height) << page.file;
    } else {
      EXPECT_TRUE(isPowerOfTwo(image.width) && isPowerOfTwo(image.height))
          << page.file << " is " << image.width << "x" << image.height;
    }
    EXPECT_FALSE(page.regions.empty()) << page.file;
    for (size_t i = 0; i < page.regions.size(); ++i) {
      const Region& r = page.regions[i];
      EXPECT_TRUE(out.regions.emplace(r.name, Placed{r, p}).second) << "duplicate region " << r.name;
      EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= image.width && r.y + r.h <= image.height)
          << page.file << ": " << r.name << " lies outside the image";
      if (r.insets) {
        const auto& in = *r.insets;
        EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](int v) { return v >= 0; })) << r.name;
        EXPECT_LT(in[0] + in[2], r.w) << r.name << " has no stretchable middle column";
        EXPECT_LT(in[1] + in[3], r.h) << r.name << " has no stretchable middle row";
      }
      for (size_t j = 0; j < i; ++j)
        EXPECT_FALSE(overlaps(r, page.regions[j]))
            << page.file << ": " << r.name << " overlaps " << page.regions[j].name;
    }
  }
  return out;
}

}  // namespace

TEST(Content, EveryFileTheGameLoadsIsThere) {
  const char* files[] = {
      "tiles.txt", "ui.png",   "ui.txt",   "bg_0.jpg",          "bg_1.jpg",       "bg_2.jpg",
      "bg_3.jpg",  "bg_4.jpg", "font.ttf", "contact_sheet.png", "mock_board.png", "icon_background.png"};
  for (const char* f : files) {
    const fs::path p = gContentDir / f;
    EXPECT_TRUE(fs::is_regular_file(p) && fs::file_size(p) > 0) << p;
  }
  for (const Page& page : loadPages(gContentDir / "tiles.txt"))
    EXPECT_TRUE(fs::is_regular_file(gContentDir / page.file)) << page.file;
  for (int i = 0; i < 5; ++i) {
    const Picture bg = loadPicture(gContentDir / ("bg_" + std::to_string(i) + ".jpg"));
    EXPECT_EQ(bg.width, 720) << i;
    EXPECT_EQ(bg.height, 1560) << i;
    // The themes page's copy: a third of the size, and the same picture.
    const Picture small = loadPicture(gContentDir / ("bg_small_" + std::to_string(i) + ".jpg"));
    ASSERT_EQ(small.width, 240) << i;
    ASSERT_EQ(small.height, 520) << i;
    for (const auto& [x, y] : {std::pair{120, 40}, std::pair{40, 260}, std::pair{200, 480}}) {
      const std::uint8_t* a = small.at(x, y);
      const std::uint8_t* b = bg.at(x * 3 + 1, y * 3 + 1);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 24) << i << " at " << x << "," << y;
    }
    // Left over from an older run, a PNG of the same name would be read instead of the JPEG.
    EXPECT_FALSE(fs::exists(gContentDir / ("bg_" + std::to_string(i) + ".png"))) << i;
  }
  EXPECT_FALSE(fs::exists(gContentDir / "tiles.png")) << "a single-file tile atlas beside the pages";
}

TEST(Content, TilePagesHoldPaddedPicturesOfBothSetsInOrder) {
  const CheckedAtlas tiles = checkAtlas("tiles");
  std::map<std::string, int> perSet;
  for (const auto& [name, placed] : tiles.regions) {
    const Region& r = placed.region;
    EXPECT_EQ(r.w, 128) << name;
    EXPECT_EQ(r.h, 128) << name;
    perSet[name.substr(0, name.find('_'))]++;
    // The outer rim of every cell stays clear, so neighbours never bleed in,
    // and the picture itself is substantial.
    int visible = 0, onRim = 0;
    for (int y = 0; y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        const int alpha = tiles.at(placed, x, y)[3];
        const bool rim = x < 3 || y < 3 || x >= r.w - 3 || y >= r.h - 3;
        onRim += rim && alpha != 0;
        visible += alpha > 128;
      }
    }
    EXPECT_EQ(onRim, 0) << name << " reaches the edge of its cell";
    EXPECT_GT(visible, 128 * 128 / 8) << name << " is nearly empty";
  }
  EXPECT_GE(perSet["animal"], 36);
  EXPECT_GE(perSet["food"], 36);
  EXPECT_EQ(tiles.regions.count("gold"), 1u);
  // Sets are numbered without gaps, because levels take the first N of a set; and a page holds one set's
  // pictures in that order, a dozen at most, so a level needs only the first pages of its set.
  for (const char* set : {"animal", "food"}) {
    size_t page = 0;
    for (int i = 0; i < perSet[set]; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%s_%02d", set, i);
      ASSERT_EQ(tiles.regions.count(name), 1u) << name;
      const size_t on = tiles.regions.at(name).page;
      if (i % 12 == 0) EXPECT_TRUE(i == 0 || on == page + 1) << name << " does not start the next page";
      else EXPECT_EQ(on, page) << name << " is not on the page of " << set << "_" << (i - i % 12);
      page = on;
    }
  }
  EXPECT_EQ(tiles.pages[tiles.regions.at("gold").page].regions.size(), 1u) << "gold shares a page with a set";
}

TEST(Content, InterfaceAtlasHasEveryShape) {
  const CheckedAtlas ui = checkAtlas("ui");
  std::vector<std::string> wanted = {
      "tile_face",    "tile_shadow",    "tile_pick",  "tile_hint", "board_frame",    "panel_top",  "panel_bottom",
      "button",       "badge_count_bg", "warning",    "coin",      "break_particle", "spark",      "noti_banner",
      "gear",         "lock",           "clock",      "white",     "circle",         "tile_bomb",  "bomb_tag",
      "bomb_tag_hot", "slide_chip",     "slide_left", "slide_up",  "slide_right",    "slide_down", "key_cursor",
      "focus_ring",   "mark_gold",      "video"};
  for (int i = 0; i <= 9; ++i) wanted.push_back("icon_" + std::to_string(i));
  for (int i = 0; i < 6; ++i) wanted.push_back("mark_" + std::to_string(i));
  for (const std::string& name : wanted) {
    ASSERT_EQ(ui.regions.count(name), 1u) << name;
    const Placed& placed = ui.regions.at(name);
    long alphaSum = 0;
    for (int y = 0; y < placed.region.h; ++y)
      for (int x = 0; x < placed.region.w; ++x) alphaSum += ui.at(placed, x, y)[3];
    EXPECT_GT(alphaSum, 0) << name << " is blank";
  }
  for (const char* nine : {"board_frame", "panel_top", "panel_bottom", "noti_banner", "focus_ring"})
    EXPECT_TRUE(ui.regions.at(nine).region.insets.has_value()) << nine << " needs nine-slice insets";
  const Placed& white = ui.regions.at("white");
  for (int y = 0; y < white.region.h; ++y)
    for (int x = 0; x < white.region.w; ++x) {
      const std::uint8_t* p = ui.at(white, x, y);
      EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << "white is not solid";
    }
}

// The cursor and the focus ring are drawn over a tile or a button: they must leave what they surround clear
// and be opaque on their band, whatever is beneath.
TEST(Content, KeyRingsAreHollowAndSolidOnTheirBand) {
  const CheckedAtlas ui = checkAtlas("ui");
  for (const char* name : {"key_cursor", "focus_ring"}) {
    SCOPED_TRACE(name);
    const Placed& placed = ui.regions.at(name);
    const Region& r = placed.region;
    // The middle fifth of each side holds nothing.
    for (int y = r.h * 2 / 5; y < r.h * 3 / 5; ++y)
      for (int x = r.w * 2 / 5; x < r.w * 3 / 5; ++x) ASSERT_EQ(ui.at(placed, x, y)[3], 0) << x << "," << y;
    // Across the middle row: clear, then an opaque band, then clear again, on each side.
    int opaque = 0;
    for (int x = 0; x < r.w; ++x) opaque += ui.at(placed, x, r.h / 2)[3] == 255;
    EXPECT_GE(opaque, 2 * 10) << "a band of at least 10 opaque pixels each side";
  }
  // The face the cursor surrounds (tile_face, centred in the same cell as tile_pick) is not covered.
  const Placed& cursor = ui.regions.at("key_cursor");
  const Region& face = ui.regions.at("tile_face").region;
  const int dx = (cursor.region.w - face.w) / 2, dy = (cursor.region.h - face.h) / 2;
  long covered = 0;
  for (int y = 8; y < face.h - 8; ++y)
    for (int x = 8; x < face.w - 8; ++x) covered += ui.at(cursor, dx + x, dy + y)[3] > 0;
  EXPECT_EQ(covered, 0) << "the cursor reaches into the tile's face";
}

// The colour-blind aid tells kinds apart by shape: no two marks share a silhouette.
TEST(Content, PictureMarksHaveDistinctShapes) {
  const CheckedAtlas ui = checkAtlas("ui");
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back("mark_" + std::to_string(i));
  names.push_back("mark_gold");
  auto mask = [&](const std::string& n) {
    const Placed& placed = ui.regions.at(n);
    std::vector<int> m;
    for (int y = 0; y < placed.region.h; ++y)
      for (int x = 0; x < placed.region.w; ++x) m.push_back(ui.at(placed, x, y)[3] > 128);
    return m;
  };
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const auto a = mask(names[i]), b = mask(names[j]);
      ASSERT_EQ(a.size(), b.size()) << "marks share one size";
      long differ = 0;
      for (std::size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k];
      EXPECT_GT(differ, static_cast<long>(a.size()) / 20) << names[i] << " and " << names[j] << " look alike";
    }
}

namespace {

// What a glance at a small tile takes in: its average colour and its coarse
// layout of colour and shape.
struct Signature {
  std::array<float, 3> mean{};
  std::vector<float> coarse;  // 8x8 cells of premultiplied RGBA
};

Signature signatureOf(const CheckedAtlas& atlas, const Placed& placed) {
  const Region& r = placed.region;
  constexpr int grid = 8;
  Signature s;
  s.coarse.assign(grid * grid * 4, 0.0f);
  double weight = 0;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const std::uint8_t* p = atlas.at(placed, x, y);
      const float a = p[3] / 255.0f;
      float* cell = &s.coarse[static_cast<size_t>((y * grid / r.h) * grid + x * grid / r.w) * 4];
      for (int c = 0; c < 3; ++c) {
        cell[c] += p[c] / 255.0f * a;
        s.mean[static_cast<size_t>(c)] += p[c] / 255.0f * a;
      }
      cell[3] += a;
      weight += a;
    }
  }
  const float perCell = static_cast<float>(r.w * r.h) / (grid * grid);
  for (float& v : s.coarse) v /= perCell;
  for (float& v : s.mean) v /= static_cast<float>(std::max(weight, 1.0));
  return s;
}

float distance(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return static_cast<float>(std::sqrt(sum / static_cast<double>(a.size())));
}

}  // namespace

TEST(Content, NoTwoTilesOfASetLookAlike) {
  const CheckedAtlas atlas = checkAtlas("tiles");
  std::map<std::string, std::vector<std::pair<std::string, Signature>>> sets;
  for (const auto& [name, placed] : atlas.regions)
    sets[name.substr(0, name.find('_'))].push_back({name, signatureOf(atlas, placed)});

  // Both must be small to call two tiles alike. The shipped sets' closest
  // pairs sit near 0.14 coarse (with clearly different colours) or near 0.02
  // colour (with clearly different shapes); the same picture twice scores 0.
  constexpr float kMinCoarse = 0.12f;
  constexpr float kMinMeanColour = 0.05f;
  for (const auto& [set, tiles] : sets) {
    for (size_t i = 0; i < tiles.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const Signature& a = tiles[i].second;
        const Signature& b = tiles[j].second;
        const float coarse = distance(a.coarse, b.coarse);
        const float mean = distance(std::vector<float>(a.mean.begin(), a.mean.end()),
                                    std::vector<float>(b.mean.begin(), b.mean.end()));
        EXPECT_FALSE(coarse < kMinCoarse && mean < kMinMeanColour)
            << tiles[i].first << " and " << tiles[j].first << " look alike (coarse " << coarse << ", colour " << mean
            << ")";
      }
    }
  }
}

namespace {

struct Wav {
  bool valid = false;
  int channels = 0, rate = 0, bits = 0, format = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t le(const std::vector<char>& b, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// Walks the RIFF chunks instead of assuming a fixed 44-byte header.
Wav loadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 12 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 4) != "WAVE") return w;
  if (le(b, 4, 4) + 8 != b.size()) return w;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.data() + at, 4);
    const size_t size = le(b, at + 4, 4);
    if (at + 8 + size > b.size()) return w;
    if (id == "fmt ") {
      w.format = static_cast<int>(le(b, at + 8, 2));
      w.channels = static_cast<int>(le(b, at + 10, 2));
      w.rate = static_cast<int>(le(b, at + 12, 4));
      w.bits = static_cast<int>(le(b, at + 22, 2));
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      for (size_t i = 0; i + 1 < size; i += 2) w.samples.push_back(static_cast<std::int16_t>(le(b, at + 8 + i, 2)));
      w.valid = true;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

// A sound as the game finds it: NAME.ogg (decoded) or NAME.wav, never both.
struct Sound {
  bool valid = false;
  bool vorbis = false;
  int channels = 0, rate = 0;
  std::vector<std::int16_t> samples;
};

Sound loadSound(const std::string& name) {
  const fs::path ogg = gContentDir / (name + ".ogg"), wav = gContentDir / (name + ".wav");
  EXPECT_FALSE(fs::exists(ogg) && fs::exists(wav)) << name << " is there as both Ogg and WAV";
  Sound s;
  if (fs::exists(ogg)) {
    short* out = nullptr;
    const int frames = stb_vorbis_decode_filename(ogg.string().c_str(), &s.channels, &s.rate, &out);
    s.valid = frames > 0;
    s.vorbis = true;
    if (out) s.samples.assign(out, out + static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(s.channels));
    std::free(out);
    return s;
  }
  const Wav w = loadWav(wav);
  EXPECT_TRUE(!w.valid || (w.format == 1 && w.bits == 16)) << name << " is not 16-bit PCM";
  s.valid = w.valid;
  s.channels = w.channels;
  s.rate = w.rate;
  s.samples = w.samples;
  return s;
}

double toDb(double sumOfSquares, size_t count) {
  return 20 * std::log10(std::max(std::sqrt(sumOfSquares / static_cast<double>(count)) / 32768.0, 1e-9));
}

// How loud an effect sounds: its loudest 50 ms RMS window, in dBFS.
double effectLoudnessDb(const std::vector<std::int16_t>& s) {
  const size_t window = 44100 / 20;
  double sum = 0, best = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    sum += static_cast<double>(s[i]) * s[i];
    if (i >= window) sum -= static_cast<double>(s[i - window]) * s[i - window];
    if (i + 1 >= window) best = std::max(best, sum);
  }
  if (s.size() < window) return toDb(sum, std::max<size_t>(s.size(), 1));
  return toDb(best, window);
}

// How loud a continuous piece sits: its RMS over the whole length.
double averageDb(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += static_cast<double>(v) * v;
  return toDb(sum, std::max<size_t>(s.size(), 1));
}

}  // namespace

TEST(Content, SoundsArePlayableAndLevelled) {
  struct Expect {
    const char* name;
    double minSeconds, maxSeconds;
  };
  const Expect effects[] = {{"_bt", 0.02, 0.4},         {"_gameOver", 0.9, 2.0}, {"_tickTock", 0.05, 1.5},
                            {"_win", 1.0, 2.5},         {"_noCoin", 0.1, 1.2},   {"_fallSelect", 0.05, 0.6},
                            {"_breakBlock", 0.08, 0.8}, {"_seclect", 0.03, 0.4}, {"_swipe", 0.1, 0.8},
                            {"_autoShuffle", 0.2, 1.5}};
  std::vector<double> effectLoudness;
  auto check = [&](const std::string& name, double minSeconds, double maxSeconds) {
    const Sound w = loadSound(name);
    EXPECT_TRUE(w.valid) << name << " has no readable Ogg Vorbis or RIFF/WAVE data";
    EXPECT_EQ(w.channels, 1) << name;
    EXPECT_EQ(w.rate, 44100) << name;
    const double seconds = static_cast<double>(w.samples.size()) / 44100.0;
    EXPECT_GE(seconds, minSeconds) << name;
    EXPECT_LE(seconds, maxSeconds) << name;
    // The long sounds are nearly all the bytes: those go compressed, the clicks stay PCM.
    EXPECT_EQ(w.vorbis, seconds >= 0.5) << name << " (" << seconds << " s)";
    int peak = 0;
    for (std::int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32000) << name << " clips";
    EXPECT_GT(peak, 3000) << name << " is nearly silent";
    return w;
  };
  for (const Expect& e : effects) {
    const Sound w = check(e.name, e.minSeconds, e.maxSeconds);
    effectLoudness.push_back(effectLoudnessDb(w.samples));
  }
  const Sound music = check("music", 20.0, 40.0);

  std::vector<double> sorted = effectLoudness;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < effectLoudness.size(); ++i)
    EXPECT_NEAR(effectLoudness[i], median, 6.0) << effects[i].name << " stands out from the other effects";
  EXPECT_LT(averageDb(music.samples), median - 6.0) << "music must sit under the effects";

  // The loop point is inaudible, as the game decodes it: the last sample leads into the first no harder
  // than 99 of 100 ordinary steps inside the piece.
  ASSERT_GT(music.samples.size(), 2u);
  std::vector<double> steps;
  for (size_t i = 1; i < music.samples.size(); ++i)
    steps.push_back(std::fabs(static_cast<double>(music.samples[i]) - music.samples[i - 1]));
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
  const double usualStep = steps[steps.size() * 99 / 100];
  const double seam = std::fabs(static_cast<double>(music.samples.front()) - music.samples.back());
  EXPECT_LE(seam, usualStep) << "music jumps where it loops";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTENT_DIR\n", argv[0]);
    return 2;
  }
  gContentDir = argv[1];
  return RUN_ALL_TESTS();
}
