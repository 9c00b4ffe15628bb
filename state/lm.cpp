// The language table: parsed once per run, the store rebuilt for the current language.
#include "state/lm.h"

#include <memory>

#include "core/level_table.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/web_request.h"
#include "state/config.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/languages.h"
#include "state/lctr.h"

// Loads the table of keyed texts and answers lookups in the current language. loadTX takes the
// rows from the bundled asset or, when LCtr::csvOnline is set, from a download; both routes go
// through parse, set fl and call AddLibrary. The parsed columns stay in strL, so calling loadTX
// again after DT::LANGUAGE changes only rebuilds localizedText, the one map GV reads.
LM* LM::ins = nullptr;
bool LM::fl = false;
std::map<std::string, std::string> LM::localizedText;
std::vector<std::string> LM::strId;
std::vector<std::vector<std::string>> LM::strL;

// The first instance stays ins and survives scene changes; a later one is not registered, though
// its start still calls loadTX.
void LM::awake() {
  if (ins) return;
  ins = this;
  engine().dont_destroy_on_load(object());
}

// Fills local tables and moves them into place only after all rows pass, so a short row leaves the
// earlier texts intact.
bool LM::parse(const std::vector<std::string>& rows) {
  std::vector<std::string> ids(rows.size());
  std::vector<std::vector<std::string>> texts(NL, std::vector<std::string>(rows.size()));
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const std::vector<std::string> f = table::split(rows[j], ',');
    if (f.size() < static_cast<std::size_t>(NL) + 1) {
      eng::log_line("LANGUAGE row " + std::to_string(j + 1) + " has " + std::to_string(f.size()) + " fields, " +
                    std::to_string(NL + 1) + " needed; the table is not loaded");
      return false;
    }
    ids[j] = f[0];
    // Field 0 is the key, so "play,Play,Jouer" puts "Play" in strL[0] and "Jouer" in strL[1].
    // Fields past NL + 1 are ignored.
    for (int i = 0; i < NL; ++i) texts[static_cast<std::size_t>(i)][j] = f[static_cast<std::size_t>(i) + 1];
  }
  strId = std::move(ids);
  strL = std::move(texts);
  return true;
}

void LM::loadTX() {
  if (fl) {
    AddLibrary();
    return;
  }
  if (LCtr::csvOnline) {
    // The download runs across frames, so its texts are not ready when loadTX returns.
    start_sequence(Load_Language());
    return;
  }
  if (parse(FScript::loadFile("LANGUAGE"))) {
    fl = true;
    AddLibrary();
  }
}

void LM::AddLibrary() {
  localizedText.clear();
  if (DT::LANGUAGE < 0 || DT::LANGUAGE >= lang::count())
    // Only an edited settings file gets here: show the first language.
    eng::log_line("settings: language " + std::to_string(DT::LANGUAGE) + " is not in the table; language 0 is used");
  // Columns count from 1 after the key while strL counts from 0: French, column 2, reads strL[1].
  const int col = lang::of(DT::LANGUAGE).column - 1;
  if (col < 0 || col >= static_cast<int>(strL.size())) return;
  const auto& column = strL[static_cast<std::size_t>(col)];
  for (std::size_t i = 0; i < strId.size(); ++i) {
    // emplace keeps the first text of a repeated key, and the rows before the repeat stay usable.
    if (!localizedText.emplace(strId[i], column[i]).second) {
      eng::log_line("LANGUAGE: key '" + strId[i] + "' repeats at row " + std::to_string(i + 1) +
                    "; the rows from there on are not loaded");
      return;
    }
  }
}

// An unknown key gives an empty string; find is used so that a lookup never inserts an entry.
std::string LM::GV(const std::string& key) {
  auto it = localizedText.find(key);
  return it == localizedText.end() ? std::string() : it->second;
}

eng::Sequence LM::Load_Language() {
  struct Result {
    bool done = false;
    std::string error, body;
  };
  // Shared with the request's callback, so the result stays valid whichever of the callback and
  // the sequence ends first.
  auto r = std::make_shared<Result>();
  auto& p = engine().platform();
  const std::string url = config::get("sheet_host", "https://docs.google.com") + "/spreadsheets/d/" +
                          config::get("sheet_document") +
                          "/export?format=csv&gid=" + config::get("language_sheet", "2");
  if (!p.web) co_return;
  p.web->get(url, [r](std::string error, std::string body) {
    r->done = true;
    r->error = std::move(error);
    r->body = std::move(body);
  });
  while (!r->done) co_await eng::NextFrame{};
  if (!r->error.empty()) {
    eng::log_line("LANGUAGE download failed: " + r->error);
    co_return;
  }
  const std::string package = p.device ? p.device->package_id : std::string();
  std::vector<std::string> rows;
  // Rows that contain the package identifier are left out. The empty test is needed because an
  // empty string is found in every row, which would drop them all.
  for (auto& row : table::split(r->body, '\n'))
    if (package.empty() || row.find(package) == std::string::npos) rows.push_back(row);
  if (parse(rows)) {
    fl = true;
    AddLibrary();
  }
}
