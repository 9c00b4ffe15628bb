// Command line parsing of the desktop front end.
#include "app/desktop/options.h"

#include <cstdlib>
#include <cstring>

#include "state/languages.h"

namespace desktop {

namespace {

// Turns the argument list into an Options record, and that record into the choice of server.
// parse_options walks the words once from left to right and stops at the first bad one with a
// message in error; rules that join two options wait until the walk is over. Scripted input is
// queued in o.actions in the order given, while a repeated plain option replaces its earlier
// value. backend_choice reads the parsed record, so it comes after the parse. Whole numbers other
// than the seed go through to_long, which refuses a word with anything left over behind the
// digits.
bool to_long(const char* s, long& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (*end) return false;
  out = v;
  return true;
}

}  // namespace

// The text is a single literal, so the pointer stays valid for the whole run and the caller frees
// nothing. It is kept by hand apart from parse_options: a new option or popup name has to be added
// in both places.
const char* usage() {
  return "usage: pairfall [--size WxH] [--data DIR] [--content DIR] [--seed N] [--language NAME] [--log] [--help]\n"
         "                [--backend URL|none]\n"
         "                [--frames N --screenshot FILE.png --state FILE.json]\n"
         "                [--tap C R | --press X Y | --pairs N | --button NAME | --open POPUP | --key NAME |\n"
         "                 --key-pairs N]...\n"
         "                [--tap-gap FRAMES]\n"
         "  --backend URL   the game's server (https://..., or http://127.0.0.1:PORT); none: no server, the\n"
         "                  in-process stand-in plays. Else $PAIRFALL_BACKEND, else the built-in setting\n"
         "  --frames N      run N frames of 1/60 s (after the scripted input, if any), then exit\n"
         "  --screenshot F  write the framebuffer after the last frame as a PNG\n"
         "  --state F       write the game's state (as pairfall-sim's state prints it) after the last frame\n"
         "  scripted input, in order, each once the board (or the button) takes presses, then --tap-gap frames:\n"
         "  --tap C R       tap board cell C,R\n"
         "  --press X Y     press framebuffer pixel X,Y (y down), e.g. an item button\n"
         "  --pairs N       remove N pairs, tapping the first pair the hint search finds\n"
         "  --button NAME   press a named button where it is drawn (home.play, completed.next, ...)\n"
         "  --open POPUP    open a popup nothing in the game opens: confirm0, confirm1, confirm2, rating, stage\n"
         "  --key NAME      a key, once the screen on top takes keys (left, right, up, down, enter, escape, tab,\n"
         "                  shift+tab, h, m, s, space, w, a, d)\n"
         "  --key-pairs N   remove up to N pairs the hint search finds by keys alone (arrows, then enter on each\n"
         "                  tile); stops when the board is clear\n"
         "  scripted runs print what the game says (its spoken cues) as \"said:\" lines\n";
}

// On false, o keeps whatever was stored before the bad word, so use it only after true. --help
// does not end the walk: a bad word after it still fails the call, with o.help already set.
bool parse_options(int argc, const char* const* argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Tests that n more words follow the option at i, without moving i. With argc 3 and i 1,
    // need(1) holds since 2 < 3, but need(2) fails since 3 < 3 is false.
    auto need = [&](int n) {
      if (i + n < argc) return true;
      error = a + " needs " + (n == 1 ? "a value" : std::to_string(n) + " values");
      return false;
    };
    long v = 0, w = 0;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--size") {
      if (!need(1)) return false;
      const char* s = argv[++i];
      const char* x = std::strchr(s, 'x');
      // The part before the x is copied out because to_long needs a terminated string; the part
      // after it already ends with the argument. "800x600" gives v 800 and w 600, while
      // "800x600x2" fails on the "600x2" that is left.
      if (!x || !to_long(std::string(s, x).c_str(), v) || !to_long(x + 1, w) || v < 64 || w < 64 || v > 16384 ||
          w > 16384) {
        error = "--size needs WIDTHxHEIGHT (64 to 16384 each)";
        return false;
      }
      o.width = static_cast<int>(v);
      o.height = static_cast<int>(w);
    } else if (a == "--data") {
      if (!need(1)) return false;
      o.data_dir = argv[++i];
    } else if (a == "--content") {
      if (!need(1)) return false;
      o.content_dir = argv[++i];
    } else if (a == "--language") {
      if (!need(1)) return false;
      const std::string named = argv[++i];
      // A negative index means the name is not in the table; the word is then kept as typed
      // instead of being refused. o.languages takes the typed word in either case.
      const int known = lang::find(named);
      o.language = known >= 0 ? lang::of(known).name : named;
      o.languages = {named};
      o.language_chosen = true;
    } else if (a == "--seed") {
      if (!need(1)) return false;
      const char* s = argv[++i];
      char* end = nullptr;
      const unsigned long long seed = std::strtoull(s, &end, 10);
      // strtoull leaves end at the start when it finds no digits, so an empty word would pass the
      // *end test alone. It also accepts a minus sign and wraps the value, which is why a leading
      // '-' is refused.
      if (!*s || *end || *s == '-') {
        error = "--seed needs a whole number";
        return false;
      }
      o.seed = seed;
    } else if (a == "--frames") {
      if (!need(1)) return false;
      // 0 is a valid count and already makes the run a scripted one. Negative counts are refused,
      // so a negative o.frames after the parse means that the option was not given.
      if (!to_long(argv[++i], v) || v < 0) {
        error = "--frames needs a count of 0 or more";
        return false;
      }
      o.frames = v;
    } else if (a == "--screenshot") {
      if (!need(1)) return false;
      o.screenshot = argv[++i];
    } else if (a == "--state") {
      if (!need(1)) return false;
      o.state_file = argv[++i];
    } else if (a == "--tap") {
      if (!need(2)) return false;
      // Both words are read by offset and i moves past them only once they are accepted.
      if (!to_long(argv[i + 1], v) || !to_long(argv[i + 2], w) || v < 0 || w < 0) {
        error = "--tap needs a column and a row (0 or more)";
        return false;
      }
      o.actions.push_back({Action::Cell, static_cast<float>(v), static_cast<float>(w), {}});
      i += 2;
    } else if (a == "--press") {
      if (!need(2)) return false;
      char* e1 = nullptr;
      char* e2 = nullptr;
      const float x = std::strtof(argv[i + 1], &e1), y = std::strtof(argv[i + 2], &e2);
      // Each word must be non-empty and used up to its end. The test for an empty word is needed
      // because strtof then leaves its end pointer on the terminator, as it does after a full
      // number.
      if (!*argv[i + 1] || *e1 || !*argv[i + 2] || *e2) {
        error = "--press needs two pixel coordinates";
        return false;
      }
      o.actions.push_back({Action::Pixel, x, y, {}});
      i += 2;
    } else if (a == "--pairs") {
      if (!need(1)) return false;
      if (!to_long(argv[++i], v) || v < 0 || v > 1000) {
        error = "--pairs needs a count from 0 to 1000";
        return false;
      }
      // "--pairs 3" queues three separate entries, which keep their place among the other scripted
      // input. "--pairs 0" queues none, so it does not call for --frames by itself.
      for (long k = 0; k < v; ++k) o.actions.push_back({Action::Pair, 0, 0, {}});
    } else if (a == "--button") {
      if (!need(1)) return false;
      // The name is stored as typed; a wrong one is not noticed during the parse, unlike a popup
      // name.
      o.actions.push_back({Action::Button, 0, 0, argv[++i]});
    } else if (a == "--open") {
      if (!need(1)) return false;
      const std::string popup = argv[++i];
      if (popup != "rating" && popup != "stage" && popup != "confirm0" && popup != "confirm1" && popup != "confirm2") {
        error = "--open needs confirm0, confirm1, confirm2, rating or stage";
        return false;
      }
      o.actions.push_back({Action::Open, 0, 0, popup});
    } else if (a == "--key") {
      if (!need(1)) return false;
      o.actions.push_back({Action::Key, 0, 0, argv[++i]});
    } else if (a == "--key-pairs") {
      if (!need(1)) return false;
      if (!to_long(argv[++i], v) || v < 0 || v > 1000) {
        error = "--key-pairs needs a count from 0 to 1000";
        return false;
      }
      for (long k = 0; k < v; ++k) o.actions.push_back({Action::KeyPair, 0, 0, {}});
    } else if (a == "--tap-gap") {
      if (!need(1)) return false;
      if (!to_long(argv[++i], v) || v < 1) {
        error = "--tap-gap needs a frame count of 1 or more";
        return false;
      }
      o.tap_gap = v;
    } else if (a == "--backend") {
      if (!need(1)) return false;
      o.backend = argv[++i];
      // Called only to have the value judged: the environment and the setting are left out, and
      // the choice itself is dropped. backend_choice makes it again from the stored text.
      const eng::BackendChoice c = eng::choose_backend(o.backend->c_str(), nullptr, "");
      if (!c.error.empty()) {
        error = c.error;
        return false;
      }
    } else if (a == "--log") {
      o.log = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  // These checks follow the loop so that --frames may stand before or after the options that
  // depend on it.
  if (!o.state_file.empty() && o.frames < 0) {
    error = "--state needs --frames";
    return false;
  }
  if (!o.screenshot.empty() && o.frames < 0) {
    error = "--screenshot needs --frames";
    return false;
  }
  if (!o.actions.empty() && o.frames < 0) {
    error = "scripted input needs --frames";
    return false;
  }
  return true;
}

eng::BackendChoice backend_choice(const Options& o, const char* env, std::string_view setting) {
  const bool scripted = o.frames >= 0;
  // A null pointer says that --backend was not given. An empty value still passes a real pointer
  // to an empty string, so the two cases stay apart.
  return eng::choose_backend(o.backend ? o.backend->c_str() : nullptr, scripted ? nullptr : env,
                             scripted ? std::string_view() : setting);
}

}  // namespace desktop
