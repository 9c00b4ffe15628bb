// The localization manager LM: keyed texts in the player's language, from the LANGUAGE table.
// All state is static and lives for the whole run; the component only starts the first load.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/sequence.h"

class LM : public eng::Component {
 public:
  static LM* ins;
  static bool fl;
  static std::map<std::string, std::string> localizedText;
  static std::vector<std::string> strId;
  static std::vector<std::vector<std::string>> strL;  // [language][row]
  static constexpr int NL = 2;

  void awake() override;
  void start() override { loadTX(); }

  void loadTX();
  static void AddLibrary();
  static std::string GV(const std::string& key);
  eng::Sequence Load_Language();
  // Parses table rows into strId and strL; false (and a log line) when a row is short.
  static bool parse(const std::vector<std::string>& rows);
};
