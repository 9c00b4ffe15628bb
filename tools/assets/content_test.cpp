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

std::vector<Region> loadManifest(const fs::path& path) {
  std::vector<Region> regions;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    EXPECT_TRUE(w.size() == 5 || w.size() == 9) << path << ": " << line;
    if (w.size() != 5 && w.size() != 9) continue;
    Region r{w[0], std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::nullopt};
    if (w.size() == 9) r.insets = {std::stoi(w[5]), std::stoi(w[6]), std::stoi(w[7]), std::stoi(w[8])};
    regions.push_back(r);
  }
  return regions;
}

bool overlaps(const Region& a, const Region& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Checks an atlas and returns its regions by name.
std::map<std::string, Region> checkAtlas(const std::string& stem) {
  const Picture image = loadPicture(gContentDir / (stem + ".png"));
  EXPECT_GT(image.width, 0) << stem << ".png does not load";
  EXPECT_TRUE(isPowerOfTwo(image.width) && isPowerOfTwo(image.height))
      << stem << ".png is " << image.width << "x" << image.height;
  const std::vector<Region> regions = loadManifest(gContentDir / (stem + ".txt"));
  EXPECT_FALSE(regions.empty());
  std::map<std::string, Region> byName;
  for (size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    EXPECT_TRUE(byName.emplace(r.name, r).second) << "duplicate region " << r.name;
    EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= image.width && r.y + r.h <= image.height)
        << stem << ": " << r.name << " lies outside the image";
    if (r.insets) {
      const auto& in = *r.insets;
      EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](int v) { return v >= 0; })) << r.name;
      EXPECT_LT(in[0] + in[2], r.w) << r.name << " has no stretchable middle column";
      EXPECT_LT(in[1] + in[3], r.h) << r.name << " has no stretchable middle row";
    }
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(overlaps(r, regions[j])) << stem << ": " << r.name << " overlaps " << regions[j].name;
  }
  return byName;
}

}  // namespace

TEST(Content, EveryFileTheGameLoadsIsThere) {
  const char* files[] = {"tiles.png",         "tiles.txt",        "ui.png",          "ui.txt",          "bg_0.png",
                         "bg_1.png",          "bg_2.png",         "bg_3.png",        "bg_4.png",        "font.ttf",
                         "contact_sheet.png", "mock_board.png",   "_bt.wav",         "_gameOver.wav",   "_tickTock.wav",
                         "_win.wav",          "_noCoin.wav",      "_fallSelect.wav", "_breakBlock.wav", "_seclect.wav",
                         "_swipe.wav",        "_autoShuffle.wav", "music.wav"};
  for (const char* f : files) {
    const fs::path p = gContentDir / f;
    EXPECT_TRUE(fs::is_regular_file(p) && fs::file_size(p) > 0) << p;
  }
  for (int i = 0; i < 5; ++i) {
    const Picture bg = loadPicture(gContentDir / ("bg_" + std::to_string(i) + ".png"));
    EXPECT_EQ(bg.width, 720) << i;
    EXPECT_EQ(bg.height, 1560) << i;
  }
}

TEST(Content, TileAtlasHoldsPaddedPicturesOfBothSets) {
  const auto regions = checkAtlas("tiles");
  const Picture atlas = loadPicture(gContentDir / "tiles.png");
  std::map<std::string, int> perSet;
  for (const auto& [name, r] : regions) {
    EXPECT_EQ(r.w, 128) << name;
    EXPECT_EQ(r.h, 128) << name;
    perSet[name.substr(0, name.find('_'))]++;
    // The outer rim of every cell stays clear, so neighbours never bleed in,
    // and the picture itself is substantial.
    int visible = 0, onRim = 0;
    for (int y = 0; y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        const int alpha = atlas.at(r.x + x, r.y + y)[3];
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
  EXPECT_EQ(regions.count("gold"), 1u);
  // Sets are numbered without gaps, because levels take the first N of a set.
  for (const char* set : {"animal", "food"}) {
    for (int i = 0; i < perSet[set]; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%s_%02d", set, i);
      EXPECT_EQ(regions.count(name), 1u) << name;
    }
  }
}

TEST(Content, InterfaceAtlasHasEveryShape) {
  const auto regions = checkAtlas("ui");
  const Picture atlas = loadPicture(gContentDir / "ui.png");
  std::vector<std::string> wanted = {"tile_face",   "tile_shadow",    "tile_pick",  "tile_hint",      "board_frame",
                                     "panel_top",   "panel_bottom",   "button",     "badge_count_bg", "warning",
                                     "coin",        "break_particle", "spark",      "noti_banner",    "gear",
                                     "lock",        "clock",          "white",      "circle",         "tile_bomb",
                                     "bomb_tag",    "bomb_tag_hot",   "slide_chip", "slide_left",     "slide_up",
                                     "slide_right", "slide_down",     "key_cursor", "focus_ring",     "mark_gold"};
  for (int i = 0; i <= 9; ++i) wanted.push_back("icon_" + std::to_string(i));
  for (int i = 0; i < 6; ++i) wanted.push_back("mark_" + std::to_string(i));
  for (const std::string& name : wanted) {
    ASSERT_EQ(regions.count(name), 1u) << name;
    const Region& r = regions.at(name);
    long alphaSum = 0;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) alphaSum += atlas.at(r.x + x, r.y + y)[3];
    EXPECT_GT(alphaSum, 0) << name << " is blank";
  }
  for (const char* nine : {"board_frame", "panel_top", "panel_bottom", "noti_banner", "focus_ring"})
    EXPECT_TRUE(regions.at(nine).insets.has_value()) << nine << " needs nine-slice insets";
  const Region& white = regions.at("white");
  for (int y = 0; y < white.h; ++y)
    for (int x = 0; x < white.w; ++x) {
      const std::uint8_t* p = atlas.at(white.x + x, white.y + y);
      EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) << "white is not solid";
    }
}

// The cursor and the focus ring are drawn over a tile or a button: they must leave what they surround clear
// and be opaque on their band, whatever is beneath.
TEST(Content, KeyRingsAreHollowAndSolidOnTheirBand) {
  const auto regions = checkAtlas("ui");
  const Picture atlas = loadPicture(gContentDir / "ui.png");
  for (const char* name : {"key_cursor", "focus_ring"}) {
    SCOPED_TRACE(name);
    const Region& r = regions.at(name);
    // The middle fifth of each side holds nothing.
    for (int y = r.h * 2 / 5; y < r.h * 3 / 5; ++y)
      for (int x = r.w * 2 / 5; x < r.w * 3 / 5; ++x) ASSERT_EQ(atlas.at(r.x + x, r.y + y)[3], 0) << x << "," << y;
    // Across the middle row: clear, then an opaque band, then clear again, on each side.
    int opaque = 0;
    for (int x = 0; x < r.w; ++x) opaque += atlas.at(r.x + x, r.y + r.h / 2)[3] == 255;
    EXPECT_GE(opaque, 2 * 10) << "a band of at least 10 opaque pixels each side";
  }
  // The face the cursor surrounds (tile_face, centred in the same cell as tile_pick) is not covered.
  const Region& cursor = regions.at("key_cursor");
  const Region& face = regions.at("tile_face");
  const int dx = (cursor.w - face.w) / 2, dy = (cursor.h - face.h) / 2;
  long covered = 0;
  for (int y = 8; y < face.h - 8; ++y)
    for (int x = 8; x < face.w - 8; ++x) covered += atlas.at(cursor.x + dx + x, cursor.y + dy + y)[3] > 0;
  EXPECT_EQ(covered, 0) << "the cursor reaches into the tile's face";
}

// The colour-blind aid tells kinds apart by shape: no two marks share a silhouette.
TEST(Content, PictureMarksHaveDistinctShapes) {
  const auto regions = checkAtlas("ui");
  const Picture atlas = loadPicture(gContentDir / "ui.png");
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back("mark_" + std::to_string(i));
  names.push_back("mark_gold");
  auto mask = [&](const std::string& n) {
    const Region& r = regions.at(n);
    std::vector<int> m;
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) m.push_back(atlas.at(r.x + x, r.y + y)[3] > 128);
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

Signature signatureOf(const Picture& atlas, const Region& r) {
  constexpr int grid = 8;
  Signature s;
  s.coarse.assign(grid * grid * 4, 0.0f);
  double weight = 0;
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const std::uint8_t* p = atlas.at(r.x + x, r.y + y);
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
  const auto regions = checkAtlas("tiles");
  const Picture atlas = loadPicture(gContentDir / "tiles.png");
  std::map<std::string, std::vector<std::pair<std::string, Signature>>> sets;
  for (const auto& [name, r] : regions) sets[name.substr(0, name.find('_'))].push_back({name, signatureOf(atlas, r)});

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
    const Wav w = loadWav(gContentDir / (name + ".wav"));
    EXPECT_TRUE(w.valid) << name << " has no readable RIFF/WAVE data";
    EXPECT_EQ(w.format, 1) << name << " is not PCM";
    EXPECT_EQ(w.channels, 1) << name;
    EXPECT_EQ(w.rate, 44100) << name;
    EXPECT_EQ(w.bits, 16) << name;
    const double seconds = static_cast<double>(w.samples.size()) / 44100.0;
    EXPECT_GE(seconds, minSeconds) << name;
    EXPECT_LE(seconds, maxSeconds) << name;
    int peak = 0;
    for (std::int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32000) << name << " clips";
    EXPECT_GT(peak, 3000) << name << " is nearly silent";
    return w;
  };
  for (const Expect& e : effects) {
    const Wav w = check(e.name, e.minSeconds, e.maxSeconds);
    effectLoudness.push_back(effectLoudnessDb(w.samples));
  }
  const Wav music = check("music", 20.0, 40.0);

  std::vector<double> sorted = effectLoudness;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < effectLoudness.size(); ++i)
    EXPECT_NEAR(effectLoudness[i], median, 6.0) << effects[i].name << " stands out from the other effects";
  EXPECT_LT(averageDb(music.samples), median - 6.0) << "music must sit under the effects";

  // The loop point is inaudible: the last sample leads into the first no
  // harder than 99 of 100 ordinary steps inside the piece.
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
