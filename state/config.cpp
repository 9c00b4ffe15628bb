// Configuration values from the shipped SETTINGS table: "key,value" lines, '#' starts a comment line.
#include "state/config.h"

#include <map>
#include <optional>

#include "core/level_table.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/platform.h"

namespace config {
namespace {
// Keeps the parsed settings, read on the first get and kept until reset, after which the next get
// reads them again.
std::optional<std::map<std::string, std::string>> g_values;

void load() {
  // Filled before the asset is looked for, so a missing table counts as loaded and is not tried at
  // every get.
  g_values.emplace();
  auto* assets = eng::Engine::current().platform().assets;
  if (!assets) return;
  auto text = assets->load("SETTINGS");
  if (!text) return;
  for (std::string line : table::split(*text, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first comma splits: "a,b,c" gives key "a" and value "b,c".
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    (*g_values)[line.substr(0, comma)] = line.substr(comma + 1);
  }
}
}  // namespace

std::string get(const std::string& key, const std::string& fallback) {
  if (!g_values) load();
  auto it = g_values->find(key);
  return it == g_values->end() ? fallback : it->second;
}

void reset() { g_values.reset(); }
}  // namespace config
