// The language table and the reading of the system's preferred languages.
#include "state/languages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace lang {

namespace {

// Maps language tags, locale strings and platform names to rows of a fixed table. The
// environment's variables are gathered into an ordered list by posix_preferences, first_supported
// tries each entry with find, and the resulting index is turned into a row by of. Matching works
// on lowercased text, with the region and encoding cut off for comparison with the codes.
// Separately, platform_name yields the names that FScript::ToCountryCode looks up.
std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "fr_FR.UTF-8@euro", "fr-CA", "FR" -> "fr"; "C.UTF-8" -> "c".
std::string base_of(const std::string& tag) { return lower(tag.substr(0, tag.find_first_of("-_.@"))); }

// Splits at colons and skips empty pieces: "fr::en" adds "fr" and "en". Null adds nothing.
void add_list(std::vector<std::string>& out, const char* list) {
  if (!list) return;
  std::string s(list);
  std::size_t start = 0;
  while (start <= s.size()) {
    // Clamping npos to the size makes the last piece an ordinary one; otherwise end + 1 would wrap
    // to 0 and the loop would start over.
    const std::size_t end = std::min(s.find(':', start), s.size());
    if (end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

// Built on the first call and kept for the run, so references to rows stay valid. Stored choices
// are row indexes, so reordering rows changes what a saved choice means, and a new row's column
// must lie within LM::NL for its texts to load.
const std::vector<Language>& table() {
  static const std::vector<Language> rows = {
      {"en", 1, "en", "English", "English"},
      {"fr", 2, "fr", "French", "Français"},
  };
  return rows;
}

int count() { return static_cast<int>(table().size()); }

// Also accepts the -1 that find returns for an unknown language, giving the first row.
const Language& of(int index) {
  return index >= 0 && index < count() ? table()[static_cast<std::size_t>(index)] : table().front();
}

// Tries the shortened tag against the codes and the whole text against the names: "fr_FR.UTF-8"
// matches "fr" and "French" matches the name, both giving 1. Codes are compared as stored, so they
// must be lowercase.
int find(const std::string& tag_or_name) {
  const std::string base = base_of(tag_or_name);
  // The fixed 0 relies on English staying the first row.
  if (base == "c" || base == "posix") return 0;
  const std::string whole = lower(tag_or_name);
  for (int i = 0; i < count(); ++i) {
    const Language& l = table()[static_cast<std::size_t>(i)];
    if (base == l.code || whole == lower(l.name)) return i;
  }
  return -1;
}

// The order of the list decides, not that of the table: {"de", "fr_CA", "en"} gives 1, since "de"
// has no row.
int first_supported(const std::vector<std::string>& preferred) {
  for (const std::string& t : preferred)
    if (const int i = find(t); i >= 0) return i;
  return -1;
}

std::vector<std::string> posix_preferences(const char* language, const char* lc_all, const char* lc_messages,
                                           const char* lang) {
  std::vector<std::string> out;
  add_list(out, language);
  // Only the first non-empty variable counts, and an empty one passes the turn on: LANGUAGE
  // "de:fr", LC_ALL "" and LANG "en_US" give "de", "fr", "en_US".
  for (const char* v : {lc_all, lc_messages, lang})
    if (v && *v) {
      out.emplace_back(v);
      break;
    }
  return out;
}

std::vector<std::string> system_preferences() {
  return posix_preferences(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                           std::getenv("LANG"));
}

std::string platform_name(const std::string& tag) {
  const std::string t = lower(tag);
  const std::string base = base_of(t);
  // Chinese is decided by script or region before the map is used: "zh-Hant" gives the traditional
  // name, "zh_CN.UTF-8" the simplified one.
  if (base == "zh") {
    const bool traditional = t.find("hant") != std::string::npos || t.find("-tw") != std::string::npos ||
                             t.find("_tw") != std::string::npos || t.find("-hk") != std::string::npos ||
                             t.find("_hk") != std::string::npos || t.find("-mo") != std::string::npos;
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
  }
  if (base == "c" || base == "posix") return "English";
  // The names must be spelled as in LCtr::COUTRY_CODES, or the country code falls back to 42.
  // Several codes may share a name, as "he" and "iw" do.
  static const std::map<std::string, std::string> names = {
      {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
      {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
      {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
      {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},        {"el", "Greek"},
      {"he", "Hebrew"},        {"iw", "Hebrew"},        {"is", "Icelandic"},     {"id", "Indonesian"},
      {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},
      {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"no", "Norwegian"},     {"nb", "Norwegian"},
      {"nn", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
      {"ru", "Russian"},       {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"},
      {"sh", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},     {"es", "Spanish"},
      {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},       {"uk", "Ukrainian"},
      {"vi", "Vietnamese"},    {"hu", "Hungarian"},
  };
  auto it = names.find(base);
  return it == names.end() ? "Unknown" : it->second;
}

}  // namespace lang
