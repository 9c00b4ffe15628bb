// Command line of the desktop front end.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_backend.h"

namespace desktop {

// A scripted input, done once the board takes taps.
struct Action {
  enum Kind { Cell, Pixel, Pair, Button, Open, Key, KeyPair } kind = Cell;
  float a = 0, b = 0;  // Cell: column and row; Pixel: x and y in framebuffer pixels, y down
  std::string name;    // Button: a named button ("home.play", "completed.next", ...); Open: a popup; Key: a key
};

struct Options {
  int width = 0, height = 0;  // window size in screen units; 0: portrait, fitted to the monitor
  std::string data_dir;       // empty: the XDG data folder
  std::string content_dir;    // empty: found from the binary's folder (find_content_dir)
  std::string language = "English";
  std::vector<std::string> languages;  // the system's preferred ones, most wanted first
  bool language_chosen = false;        // --language given: it wins over the saved choice
  std::optional<std::uint64_t> seed;
  // Scripted runs (screenshots, tests): fixed 1/60 s frames, then a PNG of the framebuffer.
  long frames = -1;  // -1: interactive
  std::string screenshot;
  std::string state_file;  // the game's state JSON after the last frame, as the driver's `state` prints it
  std::vector<Action> actions;
  long tap_gap = 12;  // frames after each scripted tap
  bool log = false;
  bool help = false;
  std::optional<std::string> backend;  // --backend URL, "none" or "" for no server
};

// False with a message for a malformed command line.
bool parse_options(int argc, const char* const* argv, Options& out, std::string& error);
const char* usage();

// The server this run plays with: --backend, else env (PAIRFALL_BACKEND, null when unset), else the
// settings' backend_url; "none" or empty: no server, and the in-process stand-in plays. A scripted run takes
// --backend alone, so that neither the shell's environment nor the build's setting changes a test's picture.
eng::BackendChoice backend_choice(const Options& o, const char* env, std::string_view setting);

}  // namespace desktop
