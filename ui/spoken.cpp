// The spoken cues: the sentences and what the commentary watches for.
#include "ui/spoken.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/turn.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "state/dt.h"
#include "state/lm.h"
#include "ui/board_look.h"
#include "ui/buttons.h"
#include "ui/notice_banner.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"
#include "ui/words.h"

namespace pairfall {

namespace {

// Empty parts are dropped before the comma is placed, so callers can pass an optional piece as "".
// For example {"Frog", "", "column 3"} gives "Frog, column 3".
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// Whole sentences one after another: each begins with a capital and ends with a stop.
std::string sentences(const std::vector<std::string>& parts) {
  std::string out;
  // Each part is taken by value because its first letter and its stop are changed in place. Empty
  // ones are skipped first, which keeps p[0] and back() valid.
  for (std::string p : parts) {
    if (p.empty()) continue;
    // Only the plain letters a to z are raised, without a locale. A sentence that begins with any
    // other byte keeps it.
    if (p[0] >= 'a' && p[0] <= 'z') p[0] = static_cast<char>(p[0] - 'a' + 'A');
    const char last = p.back();
    if (last != '.' && last != '!' && last != '?') p += '.';
    out += (out.empty() ? "" : " ") + p;
  }
  return out;
}

// A null object and one without a Text both give "", which join and sentences then leave out.
std::string text_of(const eng::Object* o) {
  const auto* t = o ? o->get<eng::Text>() : nullptr;
  return t ? t->text : "";
}

// Rich-text tags (<color=...>) are for the eye only.
std::string plain(const std::string& s) {
  // Everything from '<' up to the next '>' is dropped, the brackets included, so a '<' that is
  // never closed drops the rest of the text.
  std::string out;
  bool tag = false;
  for (const char c : s) {
    if (c == '<') tag = true;
    else if (c == '>') tag = false;
    else if (!tag) out += c;
  }
  return out;
}

// True only when the tile objects and the model have the same number of cells. Code behind this
// check uses one cell index for both, which would not match halfway through a deal.
bool board_on_screen() {
  GCtr* g = GCtr::ins;
  return g && g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty() &&
         GCtr::model.size() == static_cast<int>(GCtr::totalBlock.size());
}

// Picture rows are keyed with two digits: type 7 becomes "07", as in pic_animal_07.
std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

// Argument number i replaces every "{i}". The search goes on behind the text just put in;
// otherwise an argument that contains its own mark would be replaced without end. A mark without
// an argument stays in the sentence.
std::string sentence(const std::string& key, std::initializer_list<std::string> args) {
  std::string s = LM::GV(key);
  if (s.empty()) s = key;
  std::size_t i = 0;
  for (const std::string& a : args) {
    const std::string mark = "{" + std::to_string(i++) + "}";
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + a.size()))
      s.replace(at, mark.size(), a);
  }
  return s;
}

// Gold is asked for first because it has one name in both picture sets. Other types take the set
// in play: type 3 is pic_food_03 when the set is 1 and pic_animal_03 otherwise, also when there is
// no controller.
std::string picture_name(int type) {
  if (type == board::kGoldTile) return sentence("pic_gold");
  const int set = GCtr::ins ? GCtr::ins->_GroupImg : 0;
  return sentence((set == 1 ? "pic_food_" : "pic_animal_") + two_digits(type));
}

std::string place_name(int column, int row) {
  return sentence("cue_column", {std::to_string(column + 1)}) + ", " + sentence("cue_row", {std::to_string(row + 1)});
}

// An index outside the board gives "". A cell whose tile is gone still tells its place, so that a
// player moving over the board does not lose track.
std::string cell_description(int cell) {
  const board::Board& m = GCtr::model;
  if (cell < 0 || cell >= m.size()) return "";
  const board::Cell at = m.cell(cell);
  std::vector<std::string> parts;
  if (!m.shown(cell)) {
    parts.push_back(sentence("cue_empty"));
  } else {
    parts.push_back(picture_name(m.type(cell)));
    if (m.bomb(cell) > 0) parts.push_back(sentence("cue_bomb", {std::to_string(m.bomb(cell))}));
    const SQR* s = GCtr::sqr(GCtr::tile_at(cell));
    // Only one state is told and the picked one wins over the hint. The null test comes first so
    // that having no picked tile never matches a cell that has no tile object. Display state 4 is
    // the hinted look, the same value watch_board tests.
    if (GCtr::blockA && GCtr::blockA == GCtr::tile_at(cell)) parts.push_back(sentence("cue_state_picked"));
    else if (s && s->display_state == 4) parts.push_back(sentence("cue_state_hint"));
  }
  parts.push_back(place_name(at.c, at.r));
  return join(parts);
}

// The special names are handled first, since their words depend on a number, on the text shown or
// on a setting. What is left falls through to the row "btn_" plus the name. A name that
// find_button does not know is returned as it is.
std::string button_description(const std::string& name) {
  NamedButton b;
  if (!find_button(name, b)) return name;
  auto label_text = [&b] {
    const eng::Object* l = b.object ? b.object->find_child("label") : nullptr;
    return text_of(l);
  };
  // Reads the number behind the prefix, so "home.theme.2" gives 2. The name must already be known
  // to start with that prefix, because the pointer is moved past it unchecked.
  auto numbered = [&name](const char* prefix) { return std::atoi(name.c_str() + std::string(prefix).size()); };
  if (name.rfind("home.theme.", 0) == 0) {
    const int t = numbered("home.theme.");
    std::vector<std::string> parts{sentence("btn_home.theme", {std::to_string(t + 1)})};
    // The range test guards the index into the level table. Both the theme and its level count
    // from 0 in the code and are said from 1.
    if (!PHome::theme_open(t) && t >= 0 && t < 5)
      parts.push_back(sentence("cue_locked", {std::to_string(PHome::kThemeLevel[t] + 1)}));
    if (DT::ID_THEME == t) parts.push_back(sentence("cue_selected"));
    return sentence("cue_button", {join(parts)});
  }
  // The last character must be a digit. Other names with the same prefix go on to their own btn_
  // row below.
  if (name.rfind("stage.", 0) == 0 && std::isdigit(static_cast<unsigned char>(name.back())))
    return sentence("cue_button", {sentence("btn_stage", {std::to_string(numbered("stage."))})});
  if (name.rfind("rating.", 0) == 0 && std::isdigit(static_cast<unsigned char>(name.back())))
    return sentence("cue_button", {sentence("btn_rating.star", {std::to_string(numbered("rating."))})});
  if (name == "confirm.yes" || name == "confirm.no") return sentence("cue_button", {label_text()});
  // The sponsor card has one button whose label changes once the reward is earned. The label is
  // compared with the same words() key and fallback that SponsorBreak::pump writes, so the two
  // must be changed together.
  if (name == "sponsor.close")
    return sentence("cue_button",
                    {sentence(label_text() == pairfall::words("ui_continue", "CONTINUE") ? "btn_sponsor.continue"
                                                                                         : "btn_sponsor.close")});
  // "login" shares the row of "home.login". From here on the label is the same for all remaining
  // kinds, and only the sentence around it differs.
  const std::string label = sentence("btn_" + std::string(name == "login" ? "home.login" : name));
  // One setting holds both switches: 1 is music alone, 2 is sound alone, 3 is both, and any other
  // value is neither.
  const bool music = DT::MUSIC == 1 || DT::MUSIC == 3, sound = DT::MUSIC == 2 || DT::MUSIC == 3;
  const std::pair<const char*, bool> switches[] = {{"settings.music", music},
                                                   {"settings.sound", sound},
                                                   {"settings.marks", DT::COLOR_MARKS},
                                                   {"settings.motion", DT::REDUCED_MOTION},
                                                   {"settings.zoom", DT::LARGE_TILES}};
  for (auto [s, on] : switches)
    if (name == s) return sentence(on ? "cue_switch_on" : "cue_switch_off", {label});
  if (name.rfind("home.tab.", 0) == 0) {
    const bool selected = PHome::ins && PHome::ins->nTab == numbered("home.tab.");
    return join({sentence("cue_tab", {label}), selected ? sentence("cue_selected") : ""});
  }
  // The count is read through the table's pointer at the moment of asking, so it follows what the
  // player has used.
  for (const items::ItemKind& k : items::item_table())
    if (name == k.button)
      return join({sentence("cue_button", {label}), sentence("cue_items_left", {std::to_string(*k.count)})});
  return sentence("cue_button", {label});
}

// ---- the commentary ----

void Commentary::say(std::string text, bool assertive) {
  // An empty text says nothing, so callers may pass on a text they failed to find.
  if (text.empty()) return;
  // The copy for the front end has to be made first, because the next line moves the text away.
  // Two queues are kept since each reader empties its own at its own pace.
  front_end_.push_back({text, assertive});
  state_.push_back(std::move(text));
  while (front_end_.size() > kKept) front_end_.pop_front();
  while (state_.size() > kKept) state_.pop_front();
}

std::vector<SpokenCue> Commentary::take_for_front_end() {
  std::vector<SpokenCue> out(front_end_.begin(), front_end_.end());
  front_end_.clear();
  return out;
}

std::vector<std::string> Commentary::take_for_state() {
  std::vector<std::string> out(state_.begin(), state_.end());
  state_.clear();
  return out;
}

// The callbacks keep a pointer to this object, so it must outlive their use by the controller.
// Call this once for each controller: a second call would wrap the first shuffle listener and the
// shuffle would be told twice.
void Commentary::attach(GCtr& g) {
  g.picked = [this](GCtr::Pick what, int a, int b) {
    const board::Board& m = GCtr::model;
    switch (what) {
      case GCtr::Pick::Picked: say(sentence("cue_picked", {picture_name(m.type(a))})); break;
      case GCtr::Pick::Dropped: say(sentence("cue_dropped", {picture_name(m.type(a))})); break;
      case GCtr::Pick::Refused:
        // Two equal pictures can only have been refused for want of a path; two different ones are
        // simply no pair.
        if (m.type(a) == m.type(b)) say(sentence("cue_no_path", {picture_name(m.type(a))}));
        else say(sentence("cue_not_pair", {picture_name(m.type(a)), picture_name(m.type(b))}));
        break;
      case GCtr::Pick::Joined: break;  // the removal that follows is told
    }
  };
  // The board's own look listens already; both hear of every shuffle.
  auto before = std::move(g.shuffled);
  g.shuffled = [this, before = std::move(before)](const std::vector<board::Move>& moves) {
    if (before) before(moves);
    say(sentence("cue_shuffled"));
  };
}

// Runs once when the top screen changes. For a popup it mostly reads the texts the popup itself
// shows, so these must be filled in by the time the popup is on top.
void Commentary::announce(const std::string& top, const std::string& was) {
  GCtr* g = GCtr::ins;
  if (top == "Home") {
    say(sentence("cue_home", {std::to_string(DT::LEVEL + 1), std::to_string(DT::GOLD)}));
  } else if (top == "Game") {
    // Only a board that comes on (a level starting); back from a popup the board is as it was.
    if ((was.empty() || was == "Home") && g && board_on_screen()) {
      // Level and clock are taken from the labels on screen, so what is said agrees with what is
      // drawn. The tile count comes from the model.
      std::vector<std::string> parts{sentence("cue_level", {text_of(g->txLevel ? &g->txLevel->object() : nullptr)}),
                                     sentence("cue_board", {std::to_string(g->_W), std::to_string(g->_H),
                                                            std::to_string(GCtr::model.shown_count())}),
                                     sentence("cue_clock", {text_of(g->txTime ? &g->txTime->object() : nullptr)})};
      // The slide is mentioned only when the coming one really moves tiles; a level without slides
      // adds no sentence.
      if (const int slide = coming_slide(*g); turn::slides(slide))
        parts.push_back(sentence("cue_slide_" + std::to_string(slide)));
      say(sentences(parts));
    }
  } else if (top == "Completed" || top == "GameOver") {
    eng::Object* popup = top == "Completed" ? PCtr::popCompleted : PCtr::popGameOver;
    const auto* p = popup ? popup->get<ResultPopup>() : nullptr;
    const std::string level = p && p->txLevel ? p->txLevel->text : "";
    std::string earned = p && p->txGoldPlus ? p->txGoldPlus->text : "";
    // The label reads like "+50"; the sign is cut so that only the number is spoken.
    if (!earned.empty() && earned[0] == '+') earned.erase(0, 1);
    // The lookup is used without a null test here and for the revive and claim popups, so the
    // popup table must keep rows for these names.
    const char* title = popup_kind(top)->title;
    if (top == "Completed") say(sentences({sentence(title, {level}), sentence("cue_earned", {earned})}));
    else say(sentence(title, {level}), true);
  } else if (top == "Reviva") {
    const auto* p = PCtr::popReviva ? PCtr::popReviva->get<PRevive>() : nullptr;
    std::string offer;
    // The popup does not say why it opened, so the reason is found by comparing its line with
    // str[0], the bomb text. Anything else is taken as time running out. Without a popup the offer
    // stays empty and is left out.
    if (p && p->txDec) offer = p->txDec->text == p->str[0] ? sentence("cue_revive_bomb") : sentence("cue_revive_time");
    say(sentences({sentence(popup_kind(top)->title), offer}), true);
  } else if (top == "Claim") {
    // Four zeros stand in when there is no popup manager or its list is too short, so v[0] can be
    // read without a test.
    const std::vector<int> none(4, 0);
    const std::vector<int>& v = PCtr::ins && PCtr::ins->txValueItem.size() >= 4 ? PCtr::ins->txValueItem : none;
    std::vector<std::string> parts{sentence(popup_kind(top)->title)};
    // v[0] is gold and v[k + 1] is item kind k. As on the claim popup, gold excludes the items:
    // {0, 1, 0, 2} tells one of the first item and two of the third, while {50, 1, 0, 2} tells
    // only the gold.
    if (v[0] != 0) parts.push_back(sentence("cue_claim_gold", {std::to_string(v[0])}));
    for (std::size_t k = 0; k < items::kItems && k + 1 < v.size(); ++k)
      if (v[0] == 0 && v[k + 1] != 0)
        parts.push_back(sentence(std::string("cue_claim_") + items::item_table()[k].name, {std::to_string(v[k + 1])}));
    say(sentences(parts));
  } else if (top == "Confirm") {
    const auto* p = PCtr::popConfirm ? PCtr::popConfirm->get<PConfirm>() : nullptr;
    say(p && p->txContent ? p->txContent->text : sentence(popup_kind(top)->title));
  } else if (const PopupKind* k = popup_kind(top)) {
    say(sentence(k->title));  // Settings, Rating, ChoiceStage and the popups to come
  } else if (!top.empty()) {
    say(sentence("title_" + top));  // Sponsor, SignIn
  }
}

// The order within a frame is the new screen first, then the board's changes, then a notice, and
// the cues are queued in that order.
void Commentary::watch(const std::string& top) {
  if (top != top_) {
    const std::string was = top_;
    // Set before anything is told, because watch_board reads top_ when it decides about hints.
    top_ = top;
    announce(top, was);
  }
  const bool live = top == "Game" && board_on_screen();
  // Called on every frame, even when nothing may be told, so that the remembered values keep up
  // with the board. live_ must still hold the last frame's answer here, which is why it is updated
  // afterwards.
  watch_board(live && live_);
  live_ = live;

  GCtr* g = GCtr::ins;
  if (!g) return;
  // A notice is known by the time it was shown, not by its text, so the same notice shown again is
  // told again. The start value of -1 lets one shown at time 0 through.
  if (auto* banner = g->boxNoti ? g->boxNoti->get<NoticeBanner>() : nullptr;
      banner && banner->shown_at > notice_at_ && g->boxNoti->active_in_hierarchy()) {
    notice_at_ = banner->shown_at;
    const std::string shown = text_of(g->boxNoti->child(0));
    std::string key;
    // Looks for the number of the notice by its text, either as stored or as notice_text gives it.
    // The number leads to the spoken row; without a match or a row, the shown text is said without
    // its tags.
    for (int i = 0; i < static_cast<int>(GCtr::strNoti.size()) && key.empty(); ++i)
      if (shown == GCtr::strNoti[static_cast<std::size_t>(i)] || shown == GCtr::notice_text(i))
        key = "noti_" + std::to_string(i);
    std::string said = key.empty() ? "" : LM::GV(key);
    if (said.empty()) said = plain(shown);
    say(said, key == "noti_7");  // "No more move": the level cannot go on
  }
}

// Speaks only of changes made while the board had the screen for two frames running: a new deal, a restart
// or a resumed board is taken as it is.
void Commentary::watch_board(bool tell) {
  GCtr* g = GCtr::ins;
  const bool board = g && board_on_screen();
  const board::Board& m = GCtr::model;
  std::vector<int>& counts = counts_now_;
  // Zeroed rather than cleared, so the vector keeps its size and memory from earlier frames.
  std::fill(counts.begin(), counts.end(), 0);
  if (board)
    for (int i = 0; i < m.size(); ++i) {
      // Kinds are shifted by one to make room for gold: -1 is counted at 0 and type 7 at 8.
      const int k = m.type(i) + 1;
      if (!m.shown(i) || k < 0) continue;
      if (k >= static_cast<int>(counts.size())) counts.resize(static_cast<std::size_t>(k) + 1, 0);
      counts[static_cast<std::size_t>(k)] += 1;
    }
  if (tell) {
    int removed = 0;
    // Only kinds seen the last time are compared, since a kind that is new now cannot have lost
    // tiles.
    for (std::size_t k = 0; k < counts_.size(); ++k) {
      const int n = counts_[k];
      const int left = k < counts.size() ? counts[k] : 0;
      // One cue for each whole pair lost. Going from 6 to 2 runs j = 2 and j = 4 and tells two
      // removals; going from 4 to 3 tells none.
      for (int j = left; j + 1 < n; j += 2) {
        say(sentence("cue_removed", {picture_name(static_cast<int>(k) - 1)}));
        ++removed;
      }
    }
    // The count of tiles left is told once, after all removals of the frame.
    if (removed > 0)
      say(m.shown_count() == 0 ? sentence("cue_cleared")
                               : sentences({sentence("cue_tiles_left", {std::to_string(m.shown_count())})}));
  }
  // Swapped even when nothing was told, so the next comparison starts from the board as it is now.
  counts_.swap(counts_now_);

  std::vector<int>& bombs = bombs_now_;
  bombs.clear();
  if (board)
    for (const board::Bomb& b : m.bombs()) bombs.push_back(b.alive ? b.counter : 0);
  // Bombs are matched by their position in the list, so a list of another length is only
  // remembered. A bomb no longer alive counts as 0 and gives no warning.
  if (tell && bombs.size() == bombs_.size())
    for (std::size_t k = 0; k < bombs.size(); ++k) {
      const int n = bombs[k];
      // Warns when a counter arrives at 3 or at 1, not while it rests there: 4 to 3 speaks, 3 to 2
      // is silent, 2 to 1 speaks.
      if (n == bombs_[k] || (n != 3 && n != 1)) continue;
      const int cell = m.bombs()[k].cell;
      const board::Cell at = m.cell(cell);
      say(sentence("cue_bomb_warning", {picture_name(m.type(cell)), place_name(at.c, at.r), std::to_string(n)}), true);
    }
  bombs_.swap(bombs_now_);

  const std::vector<std::int32_t>* time = g ? g->_TimePlay.get() : nullptr;
  // True for as long as the running clock shows 0 minutes and 29 seconds, which lasts many frames;
  // clock_warned_ reduces that to one cue.
  const bool warning = board && g->timeGo && time && time->size() >= 2 && (*time)[0] == 0 && (*time)[1] == 29;
  if (tell && warning && !clock_warned_) say(sentence("cue_time_warning", {"29"}), true);
  clock_warned_ = warning;

  std::vector<int>& hint = hint_now_;
  hint.clear();
  // Only the hint's pair is ever drawn as hinted: the other tiles need no look at their state.
  if (board)
    for (eng::Object* tile : {GCtr::obAtemp, GCtr::obBtemp}) {
      // A hint tile counts only if the board still has it at its cell and shows it. This keeps out
      // tiles that were removed or moved since the hint was given, and the same cell taken twice.
      const SQR* s = GCtr::sqr(tile);
      if (!s || s->display_state != 4 || s->cell < 0 || s->cell >= m.size() || GCtr::tile_at(s->cell) != tile ||
          !m.shown(s->cell) || std::find(hint.begin(), hint.end(), s->cell) != hint.end())
        continue;
      hint.push_back(s->cell);
    }
  std::sort(hint.begin(), hint.end());  // in cell order, as it is told and compared
  // This goes by the top screen and not by tell, so a hint already drawn on the board's first
  // frame is still spoken.
  if (top_ == "Game" && board && hint.size() == 2 && hint != hint_) {
    const board::Cell a = m.cell(hint[0]), b = m.cell(hint[1]);
    say(sentence("cue_hint", {picture_name(m.type(hint[0])), place_name(a.c, a.r), place_name(b.c, b.r)}));
  }
  // Under a popup a drawn hint is not marked as told, so it is said once the game is on top again.
  // When the hint goes, the memory is emptied, and the same pair hinted later is told anew.
  if (hint.empty() || (top_ == "Game" && board)) hint_ = hint;

  const int slide = board ? coming_slide(*g) : 0;
  // Told only when the direction changes between two watched frames; the slide a level starts with
  // is told by announce.
  if (tell && slide != slide_ && turn::slides(slide)) say(sentence("cue_next_slide_" + std::to_string(slide)));
  slide_ = slide;
}

}  // namespace pairfall
