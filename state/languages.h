// The languages the game speaks: one row each, in the order of the language file's columns. The player's
// choice (DT::LANGUAGE) is an index into this table; the system's preference is read as language tags.
#pragma once
#include <string>
#include <vector>

namespace lang {

struct Language {
  const char* code;      // short name, the settings switch's and the state's ("en")
  int column;            // the column of the language file holding its texts (1 is the first after the key)
  const char* tag;       // BCP 47 tag, for the page's <html lang>
  const char* name;      // the platform's name for it ("English"), as devices and --language say it
  const char* own_name;  // the language named in itself, for the settings switch
};

const std::vector<Language>& table();
// The row of a stored choice; an index out of the table (an edited file) gives the first row.
const Language& of(int index);
int count();

// A tag ("fr-FR"), a POSIX locale ("fr_FR.UTF-8@euro"), a code or a platform name ("French") to a row of the
// table, or -1 when the game does not speak it. "C" and "POSIX" are English.
int find(const std::string& tag_or_name);
// The first of the system's preferred tags the game speaks; -1 when none is.
int first_supported(const std::vector<std::string>& preferred);

// The system's preferred languages as POSIX orders them for messages: LANGUAGE's colon list first, then the
// first set of LC_ALL, LC_MESSAGES and LANG. Unset or empty variables are passed as null or "".
std::vector<std::string> posix_preferences(const char* language, const char* lc_all, const char* lc_messages,
                                           const char* lang);

// posix_preferences of this process's environment.
std::vector<std::string> system_preferences();

// The platform's name of a tag's language ("pt-BR" -> "Portuguese"), for the player's country code; "Unknown"
// for one it does not name.
std::string platform_name(const std::string& tag);

}  // namespace lang
