// Configuration values from the shipped SETTINGS table: "key,value" lines, '#' starts a comment line.
#include "state/config.h"

#include <map>
#include <optional>

#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/platform.h"

namespace config {
namespace {
std::optional<std::map<std::string, std::string>> g_values;

void load() {
  g_values.emplace();
  auto* assets = eng::Engine::current().platform().assets;
  if (!assets) return;
  auto text = assets->load("SETTINGS");
  if (!text) return;
  std::size_t pos = 0;
  while (pos <= text->size()) {
    std::size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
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
