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
        const fs::path file = out / (s.name + ".wav");
        require(writeWav(file.string(), s.samples), file.string());
      }
      return all.size();
    });
    auto backgrounds = std::async(std::launch::async, [&] {
      std::vector<Image> all = drawBackgrounds((source / "art" / "themes.txt").string());
      for (size_t i = 0; i < all.size(); ++i) savePicture(out, "bg_" + std::to_string(i) + ".png", all[i]);
      return all;
    });

    const EmojiFont emoji(PAIRFALL_EMOJI_FONT);
    const std::vector<PictureEntry> pictures = readPictureList((source / "art" / "pictures.txt").string());
    const Atlas tiles = packGrid(renderTiles(emoji, pictures), TileLayout::cell, TileLayout::gutter);
    savePicture(out, "tiles.png", tiles.image);
    require(writeManifest((out / "tiles.txt").string(), tiles.regions), "tiles.txt");

    const Atlas ui = packShelves(drawInterface(), 4);
    savePicture(out, "ui.png", ui.image);
    require(writeManifest((out / "ui.txt").string(), ui.regions), "ui.txt");

    fs::copy_file(PAIRFALL_TEXT_FONT, out / "font.ttf", fs::copy_options::overwrite_existing);
    const TextFont text(PAIRFALL_TEXT_FONT);
    savePicture(out, "contact_sheet.png", drawContactSheet(tiles, pictures, ui, text));

    const std::vector<Image> themes = backgrounds.get();
    if (themes.empty()) throw std::runtime_error("themes.txt defines no theme");
    savePicture(out, "mock_board.png", drawMockBoard(tiles, pictures, ui, themes.front(), text));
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
