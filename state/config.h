// Configuration values supplied with the build (the shipped SETTINGS table), never literals in code.
#pragma once
#include <string>

namespace config {
// The value of key in the SETTINGS text asset, or fallback when absent.
std::string get(const std::string& key, const std::string& fallback = "");
void reset();
}  // namespace config
