// Command line of the desktop front end, and the few facts it reads from the app's state line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// A scripted input, done once the board takes taps.
struct Action {
  enum Kind { Cell, Pixel, Pair } kind = Cell;
  float a = 0, b = 0;  // Cell: column and row; Pixel: x and y in framebuffer pixels, y down
};

struct Options {
  int width = 0, height = 0;  // window size in screen units; 0: portrait, fitted to the monitor
  std::string data_dir;       // empty: the XDG data folder
  std::string content_dir;    // empty: the folder built with the game
  std::string language = "English";
  std::optional<std::uint64_t> seed;
  // Scripted runs (screenshots, tests): fixed 1/60 s frames, then a PNG of the framebuffer.
  long frames = -1;  // -1: interactive
  std::string screenshot;
  std::vector<Action> actions;
  long tap_gap = 12;  // frames after each scripted tap
  bool log = false;
  bool help = false;
};

// False with a message for a malformed command line.
bool parse_options(int argc, const char* const* argv, Options& out, std::string& error);
const char* usage();

// Where the board's cell (column, row) is on the screen (pixels, y down), from GameApp::state_json().
// False when no board is on screen or the cell is outside it.
bool cell_on_screen(const std::string& state_json, int column, int row, float& x, float& y);
// Whether the board is up and taking taps.
bool board_ready(const std::string& state_json);
// The pair the game's own search last found (its hint), as cells; false when there is none.
bool found_pair(const std::string& state_json, int& ca, int& ra, int& cb, int& rb);

}  // namespace desktop
