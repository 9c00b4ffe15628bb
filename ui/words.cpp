// Drawn texts in the player's language, looked up by their English words.
#include "ui/words.h"

#include "state/lm.h"

namespace pairfall {

namespace {

// Walks the row ids and the first language column in step, stopping at the shorter; when two "ui_"
// rows share the same English words, the first one wins.
std::string english_key(const std::string& s) {
  if (s.empty() || LM::strL.empty()) return {};
  const auto& english = LM::strL.front();
  for (std::size_t i = 0; i < LM::strId.size() && i < english.size(); ++i)
    if (english[i] == s && LM::strId[i].compare(0, 3, "ui_") == 0) return LM::strId[i];
  return {};
}

}  // namespace

void localize(eng::Text& t) {
  const std::string key = english_key(t.text);
  if (key.empty()) return;
  const std::string said = LM::GV(key);
  if (said.empty()) return;
  // A text localized before has its one Words component rewritten, not a second one added.
  auto* w = t.object().get<Words>();
  if (!w) w = &t.object().add<Words>();
  w->key = key;
  t.text = said;
  w->shown = said;
}

void localize(eng::Text& t, const std::string& key, const std::string& arg) {
  auto* w = t.object().get<Words>();
  if (!w) w = &t.object().add<Words>();
  w->key = key;
  w->arg = arg;
  const std::string said = words(key, "", arg);
  if (!said.empty()) t.text = said;
  // Recorded even when the row gave nothing, so relabel() still finds text and record equal and
  // can fill the text once the row has words.
  w->shown = t.text;
}

void relabel(eng::Engine& e) {
  auto one = [](eng::Object& o) {
    auto* w = o.get<Words>();
    auto* t = w ? o.get<eng::Text>() : nullptr;
    if (!t || t->text != w->shown) return;
    const std::string said = words(w->key, "", w->arg);
    if (said.empty()) return;
    t->text = said;
    w->shown = said;
  };
  e.visit(one);
}

std::string words(const std::string& key, const std::string& fallback, const std::string& arg) {
  std::string s = LM::GV(key);
  if (s.empty()) s = fallback;
  // Only the first {0} is filled, in the fallback too: "Lvl.{0}" with "7" gives "Lvl.7".
  if (const auto at = s.find("{0}"); at != std::string::npos) s.replace(at, 3, arg);
  return s;
}

}  // namespace pairfall
