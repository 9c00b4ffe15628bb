// pairfall-assets: writes every picture and sound the game loads into one folder.
//   pairfall-assets OUTPUT_DIR
// Inputs are the data files under assets/ and fonts installed from Debian
// packages; their locations are fixed when the tool is built.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <string>

#include "atlas.h"
#include "backgrounds.h"
#include "fonts.h"
#include "pictures.h"
#include "preview.h"
#include "synth.h"
#include "ui_art.h"
#include "vorbis.h"

#ifndef PAIRFALL_ASSET_SOURCE_DIR
#error "PAIRFALL_ASSET_SOURCE_DIR must name the assets/ folder"
#endif
#ifndef PAIRFALL_EMOJI_FONT
#define PAIRFALL_EMOJI_FONT "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
#endif
#ifndef PAIRFALL_TEXT_FONT
#define PAIRFALL_TEXT_FONT "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"
#endif

namespace fs = std::filesystem;
using namespace pairfall::assets;

namespace {

// A level shows the first N pictures of its set; a page of a dozen holds what the small levels use, so the
// first levels need one file of pictures.
constexpr int kPicturesPerPage = 12;
// The music and the effects of at least half a second go out as Ogg Vorbis: those are nearly all the sound's
// bytes. Shorter clicks stay PCM, which starts with no decoding and costs little.
constexpr double kCompressFromSeconds = 0.5;
constexpr float kMusicQuality = 0.3f;   // about 70 kbit/s mono
constexpr float kEffectQuality = 0.4f;  // short effects get a little more: their attacks show artefacts first
// The backgrounds are soft gradients: JPEG at this quality is ten times smaller than PNG and looks the same.
constexpr int kBackgroundQuality = 90;
// The themes page shows every background in a box of about a third of its width: reading four full
// pictures there cost a long frame, a third of the size costs a ninth.
constexpr int kSmallBackgroundDivisor = 3;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("cannot write " + what);
}

void savePicture(const fs::path& dir, const std::string& file, const Image& img) {
  require(savePng((dir / file).string(), img), (dir / file).string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const auto began = std::chrono::steady_clock::now();
  try {
    const fs::path out = argv[1];
    const fs::path source = PAIRFALL_ASSET_SOURCE_DIR;
    fs::create_directories(out);

    // Sounds and backgrounds share nothing with the atlases: make them meanwhile.
    auto sounds = std::async(std::launch::async, [&] {
      const std::vector<Sound> all = synthesiseAll((source / "sounds" / "recipes.txt").string());
      for (const Sound& s : all) {
        const double seconds = static_cast<double>(s.samples.size()) / kSampleRate;
        const bool compress = s.loops || seconds >= kCompressFromSeconds;
        const fs::path file = out / (s.name + (compress ? ".ogg" : ".wav"));
        // Only one form of a sound may be there: the game takes the first it finds.
        fs::remove(out / (s.name + (compress ? ".wav" : ".ogg")));
        const bool ok = compress ? writeOgg(file.string(), s.samples, s.loops ? kMusicQuality : kEffectQuality)
                                 : writeWav(file.string(), s.samples);
        require(ok, file.string());
      }
      return all.size();
    });
    auto backgrounds = std::async(std::launch::async, [&] {
      std::vector<Image> all = drawBackgrounds((source / "art" / "themes.txt").string());
      for (size_t i = 0; i < all.size(); ++i) {
        const fs::path file = out / ("bg_" + std::to_string(i) + ".jpg");
        fs::remove(out / ("bg_" + std::to_string(i) + ".png"));
        require(saveJpeg(file.string(), all[i], kBackgroundQuality), file.string());
        const fs::path small = out / ("bg_small_" + std::to_string(i) + ".jpg");
        const Image shrunk =
            resize(all[i], all[i].width / kSmallBackgroundDivisor, all[i].height / kSmallBackgroundDivisor, true);
        require(saveJpeg(small.string(), shrunk, kBackgroundQuality), small.string());
      }
      return all;
    });

    const EmojiFont emoji(PAIRFALL_EMOJI_FONT);
    const std::vector<PictureEntry> pictures = readPictureList((source / "art" / "pictures.txt").string());
    const std::vector<Sprite> tileSprites = renderTiles(emoji, pictures);
    std::vector<std::string> sets;
    for (const PictureEntry& p : pictures) sets.push_back(p.set);
    const std::vector<Page> pages =
        packTilePages(tileSprites, sets, TileLayout::cell, TileLayout::gutter, kPicturesPerPage);
    fs::remove(out / "tiles.png");
    for (const Page& page : pages) savePicture(out, page.file, page.atlas.image);
    require(writePagedManifest((out / "tiles.txt").string(), pages), "tiles.txt");
    // The preview sheets show the whole set at once.
    const Atlas tiles = packGrid(tileSprites, TileLayout::cell, TileLayout::gutter);

    const Atlas ui = packShelves(drawInterface(), 4);
    savePicture(out, "ui.png", ui.image);
    require(writeManifest((out / "ui.txt").string(), ui.regions), "ui.txt");

    fs::copy_file(PAIRFALL_TEXT_FONT, out / "font.ttf", fs::copy_options::overwrite_existing);
    const TextFont text(PAIRFALL_TEXT_FONT);
    savePicture(out, "contact_sheet.png", drawContactSheet(tiles, pictures, ui, text));

    const std::vector<Image> themes = backgrounds.get();
    if (themes.empty()) throw std::runtime_error("themes.txt defines no theme");
    savePicture(out, "mock_board.png", drawMockBoard(tiles, pictures, ui, themes.front(), text));
    // The home-screen icons of the web page are drawn on the first background's lowest square; PNG, so the
    // icon step needs no JPEG decoder.
    const Image& first = themes.front();
    Image square(first.width, first.width);
    blit(square, first, 0, first.width - first.height);
    savePicture(out, "icon_background.png", square);
    const size_t soundCount = sounds.get();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("pairfall-assets: %zu tiles, %zu ui regions, %zu backgrounds, %zu sounds in %.1f s -> %s\n",
                tiles.regions.size(), ui.regions.size(), themes.size(), soundCount, seconds, out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pairfall-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
