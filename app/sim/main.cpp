// pairfall-sim entry point: options, then commands from --script FILE or standard input.
#include <fstream>
#include <iostream>
#include <string>

#include "app/sim/driver.h"
#include "state/languages.h"

namespace {
// Turns the arguments into options and a script name, then feeds lines to a single Driver until
// the input ends or run_line returns false; bad options or an unreadable script return 2 before
// the driver is built.
const char* const kUsage =
    "usage: pairfall-sim [--data DIR] [--seed N] [--screen WxH] [--language NAME] [--online yes|no]\n"
    "                    [--tables DIR] [--script FILE] [--log] [--help]\n";
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help") {
      std::cout << kUsage;
      return 0;
    }
  eng::headless::Options options;
  std::string script, error;
  if (!sim::Driver::parse_options(argc, argv, options, script, error)) {
    std::cerr << "pairfall-sim: " << error << "\n" << kUsage;
    return 2;
  }
  if (!options.language_chosen) {
    // Without --language the system's locale speaks, as it would for any program run there.
    options.languages = lang::system_preferences();
    if (!options.languages.empty()) options.language = lang::platform_name(options.languages.front());
  }
  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::cerr << "pairfall-sim: cannot read " << script << "\n";
      return 2;
    }
  }
  std::istream& in = script.empty() ? std::cin : file;
  sim::Driver driver(options, std::cout, std::cerr);
  std::string line;
  while (std::getline(in, line))
    if (!driver.run_line(line)) break;
  return 0;
}
