// Drawn texts in the player's language. The layouts are written with their English words; a text whose
// words are one of the language table's "ui_" rows in English is shown in the player's language and follows
// a switch of it.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace pairfall {

class Words : public eng::Component {
 public:
  std::string key;    // the row of the language table
  std::string arg;    // what fills its {0}
  std::string shown;  // what this component last wrote: a text the game has written since is left alone
};

// Looks the text's words up among the table's "ui_" rows and, when found, shows the row in the player's
// language and keeps its key for relabel().
void localize(eng::Text& t);
// The text shows the row `key` with {0} filled by `arg` (the English fallback "Lvl.{0}" style rows).
void localize(eng::Text& t, const std::string& key, const std::string& arg);
// Shows every localized text of the scene and of the persistent objects in the language now chosen.
void relabel(eng::Engine& e);
// A "ui_" row in the player's language with {0} filled in, or `fallback` when the table lacks the row.
std::string words(const std::string& key, const std::string& fallback, const std::string& arg = "");

}  // namespace pairfall
