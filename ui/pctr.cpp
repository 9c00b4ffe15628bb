// Popup manager and the flags of the popup protocol.
#include "ui/pctr.h"

#include <algorithm>
#include <cctype>

#include "rules/gctr.h"
#include "platform/device.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "state/languages.h"
#include "state/lm.h"
#include "ui/phome.h"
#include "ui/popup_table.h"
#include "ui/words.h"
#include "platform/animator.h"
#include "platform/ui.h"

PCtr* PCtr::ins = nullptr;
eng::Object* PCtr::popConfirm = nullptr;
eng::Object* PCtr::popGameOver = nullptr;
eng::Object* PCtr::popSetting = nullptr;
eng::Object* PCtr::popClaim = nullptr;
eng::Object* PCtr::popReviva = nullptr;
eng::Object* PCtr::popCompleted = nullptr;
eng::Object* PCtr::popRating = nullptr;
eng::Object* PCtr::popHome = nullptr;
eng::Object* PCtr::popChoiceStage = nullptr;
bool PCtr::gamePause = false;
bool PCtr::reminders_after_home = false;

namespace {

// An object without an Animator is skipped silently, so a hide requested through a trigger only
// takes effect on popups that carry one.
void fire(eng::Object& o, const char* trigger) {
  if (auto* a = o.get<eng::Animator>()) a->trigger(trigger);
}

}  // namespace

// The given operations, each its popup's row of the table.
void PCtr::_PHome(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Home"), sw); }
// The name has to match a row of the popup table, because the pointer that comes back is
// dereferenced at once.
void PCtr::_PChoiceStage(bool sw) { pairfall::show_popup(*pairfall::popup_kind("ChoiceStage"), sw); }
void PCtr::_PSettings(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Settings"), sw); }
void PCtr::_PClaim(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Claim"), sw); }
void PCtr::_PGameOver(bool sw) { pairfall::show_popup(*pairfall::popup_kind("GameOver"), sw); }
void PCtr::_PCompleted(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Completed"), sw); }
void PCtr::_PReviva(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Reviva"), sw); }
void PCtr::_PRating(bool sw) { pairfall::show_popup(*pairfall::popup_kind("Rating"), sw); }

// Reads each slot through the table's pointer at the moment of the call, so the list is a
// snapshot: a popup created later needs a new call.
std::vector<std::pair<const char*, eng::Object*>> PCtr::slots() {
  std::vector<std::pair<const char*, eng::Object*>> out;
  for (const pairfall::PopupKind& k : pairfall::popup_table()) out.emplace_back(k.name, *k.slot);
  return out;
}

std::vector<std::string> PCtr::shown_popups() {
  std::vector<std::string> out;
  for (auto& [name, o] : slots())
    if (o && o->active_in_hierarchy()) out.emplace_back(name);
  return out;
}

// The index goes straight into iconBt, so it must be 0 to 3: the callers pass 0 or 1 for music and
// 2 or 3 for sound, the even one meaning on.
void PSettings::set_icon(eng::Button* bt, std::size_t i) {
  if (bt)
    if (auto* raw = bt->object().get<eng::RawImage>()) raw->texture = iconBt[i];
}

// Activation runs the 0 branch through on_enable. The 1 branch undoes the time scale and the pause
// flag but leaves the level clock alone, which BTBack restarts.
void PSettings::setUI(int _sw) {
  GCtr* g = GCtr::ins;
  if (_sw == 0) {
    object().set_as_last_sibling();
    if (PCtr::ins) object().set_position(PCtr::ins->object().position());
    if (g && g->boxNoti) g->boxNoti->set_active(false);
    PCtr::gamePause = true;
    engine().clock().time_scale = 0;
    // The switches' captions are the language table's; the rest of the popup is drawn in the layout.
    for (auto [bt, key] : {std::pair{btMusic, "pp_music"}, std::pair{btSound, "pp_sound"}})
      if (eng::Object* c = bt ? bt->object().find_child("caption") : nullptr)
        if (auto* t = c->get<eng::Text>(); t && !LM::GV(key).empty()) t->text = LM::GV(key);
    // MUSIC packs both switches into one number: 0 is both off, 1 music only, 2 sound only, 3
    // both. With 2 the icons are therefore 1 (music off) and 2 (sound on).
    set_icon(btMusic, DT::MUSIC == 1 || DT::MUSIC == 3 ? 0 : 1);
    set_icon(btSound, DT::MUSIC == 2 || DT::MUSIC == 3 ? 2 : 3);
    show_option(btMarks, DT::COLOR_MARKS);
    show_option(btMotion, DT::REDUCED_MOTION);
    show_option(btZoom, DT::LARGE_TILES);
    show_language();
    auto* d = engine().platform().device;
    if (txVer) txVer->text = "Ver: " + (d ? d->version : std::string());
    fire(object(), GCtr::popShow);
    if (g && g->tPlay.is_set()) g->tPlay.stop();
  } else if (_sw == 1) {
    engine().clock().time_scale = 1;
    PCtr::gamePause = false;
    // Deactivating comes last and makes the next show an activation again, which refreshes every
    // switch from the settings.
    object().set_active(false);
  }
}

// Only starts the hide: the time scale stays 0 and the pause flag stays up until setUI(1) runs.
// The level clock is started again only if tPlay is set, so opening the menu without a running
// level starts none.
void PSettings::BTBack() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  fire(object(), GCtr::popHiden);
  if (GCtr::ins && GCtr::ins->tPlay.is_set()) GCtr::ins->start_clock();
}

void PSettings::BTPlayAgain() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  if (GCtr::ins && GCtr::ins->screenWait) GCtr::ins->screenWait->set_active(true);
  FScript::ShowInterstitial(1);
  fire(object(), GCtr::popHiden);
}

void PSettings::BTGohome() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  if (GCtr* g = GCtr::ins) {
    for (eng::Object* o : {g->boxBlock, g->uiScreen, g->screenWait})
      if (o) o->set_active(false);
  }
  if (PHome::ins) PHome::ins->object().set_active(true);
  fire(object(), GCtr::popHiden);
  // The board is saved before leave_level, while the level is still the current one.
  DT::SAVEBOARD();
  GCtr::leave_level();
}

// Flips the music half of MUSIC and keeps the sound half: 1 and 0 swap, and so do 3 and 2. Turning
// off stops the playing track by hand; turning on stores the setting first and then asks for the
// background music.
void PSettings::BTMusic() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  const int m = DT::MUSIC;
  if (m == 1 || m == 3) {
    if (AudioCtr::ins && AudioCtr::ins->Music) AudioCtr::ins->Music->stop();
    DT::GAMESETTING("MUSIC", m == 1 ? 0 : 2, false);
    set_icon(btMusic, 1);
    return;
  }
  DT::GAMESETTING("MUSIC", m == 0 ? 1 : 3, false);
  set_icon(btMusic, 0);
  if (AudioCtr::ins) AudioCtr::ins->changeBgrm(0);
}

void PSettings::BTSound() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  const int m = DT::MUSIC;
  // Flips the sound half and keeps the music half: 0 and 2 swap, and so do 1 and 3. From 3 (both
  // on) it goes to 1, music only.
  const int next = m == 0 ? 2 : m == 2 ? 0 : m == 3 ? 1 : 3;
  DT::GAMESETTING("MUSIC", next, false);
  set_icon(btSound, next == 2 || next == 3 ? 2 : 3);
}

// The state is told by word as well as by colour, so it can be read without telling green from
// grey.
void PSettings::show_option(eng::Button* bt, bool on) {
  if (!bt) return;
  if (auto* img = bt->object().get<eng::Image>())
    img->color = on ? eng::Color{0.3f, 0.75f, 0.35f, 1} : eng::Color{0.5f, 0.5f, 0.58f, 1};
  if (eng::Object* state = bt->object().find_child("state"))
    if (auto* t = state->get<eng::Text>())
      t->text = on ? pairfall::words("ui_on", "ON") : pairfall::words("ui_off", "OFF");
}

void PSettings::show_language() {
  if (eng::Object* state = btLanguage ? btLanguage->object().find_child("state") : nullptr)
    if (auto* t = state->get<eng::Text>()) {
      std::string code = lang::of(DT::LANGUAGE).code;
      // The cast to unsigned char matters: toupper is undefined for a negative char value.
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      t->text = code;
    }
}

// The new language is stored first, then the library is loaded, then the texts are relabelled,
// since each step builds on the one before.
void PSettings::BTLanguage() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  // Clamping first brings a stored index outside the table back into range, and the remainder
  // wraps the end round. With three languages, 2 goes to 0, and a stored 7 counts as 2 and also
  // goes to 0.
  const int next = (std::clamp(DT::LANGUAGE, 0, lang::count() - 1) + 1) % lang::count();
  DT::GAMESETTING("LANGUAGE", next, false);
  LM::AddLibrary();
  pairfall::relabel(engine());
  // What is written from the game's state rather than from the layout.
  for (auto [bt, key] : {std::pair{btMusic, "pp_music"}, std::pair{btSound, "pp_sound"}})
    if (eng::Object* c = bt ? bt->object().find_child("caption") : nullptr)
      if (auto* t = c->get<eng::Text>(); t && !LM::GV(key).empty()) t->text = LM::GV(key);
  show_option(btMarks, DT::COLOR_MARKS);
  show_option(btMotion, DT::REDUCED_MOTION);
  show_option(btZoom, DT::LARGE_TILES);
  show_language();
  // The item buttons' labels are written from the store: written again.
  if (GCtr::ins) GCtr::SetUIBtItem(0);
}

// The field name and the reference must mean the same setting: the reference gives the old value
// to turn over, and it is read again after GAMESETTING so that the button shows what is now in
// force.
void PSettings::toggle(eng::Button* bt, const char* field, bool& value) {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  DT::GAMESETTING(field, 0, !value);
  show_option(bt, value);
}

void PSettings::BTMarks() { toggle(btMarks, "COLOR_MARKS", DT::COLOR_MARKS); }
void PSettings::BTMotion() { toggle(btMotion, "REDUCED_MOTION", DT::REDUCED_MOTION); }
void PSettings::BTZoom() { toggle(btZoom, "LARGE_TILES", DT::LARGE_TILES); }

void PSettings::closed_without_animation() {
  engine().clock().time_scale = 1;
  if (GCtr::ins && GCtr::ins->tPlay.is_set()) GCtr::ins->start_clock();
}

// ---- stage selection ----

void PChoiceStage::setUI(int _sw) {
  // Opening arms the back button again. Closing arrives from on_disable, so the object is already
  // going inactive and only the pause flag is left to clear.
  if (_sw == 0) {
    if (uncl) uncl->set_active(false);
    checkClick = true;
    if (PCtr::ins) object().set_position(PCtr::ins->object().position());
  } else if (_sw == 1) {
    PCtr::gamePause = false;
  }
}

// One press is enough: checkClick blocks further ones until the next opening, so the closing
// sequence cannot be started twice.
void PChoiceStage::BTBack() {
  if (!checkClick) return;
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  if (uncl) uncl->set_active(true);
  start_sequence(off(0));
  checkClick = false;
  GCtr::SetMaskTransition(true, 0, 0.4f, false);
}

eng::Sequence PChoiceStage::off(std::uint8_t sw) {
  // The wait runs in real time, 0.6 seconds, so a time scale of 0 does not hold it up, and it
  // outlasts the 0.4 passed to the mask.
  co_await tm;
  if (sw == 0) PCtr::_PHome(true);
  // Home is shown before this popup is hidden, with no wait between them. The hide stays last
  // because it takes away the popup this sequence belongs to.
  PCtr::_PChoiceStage(false);
}

void PChoiceStage::BTChoiceStage(int) {
  if (checkClick) AudioCtr::Plays(AudioCtr::NameSd::_bt);
}

void PChoiceStage::changePage(int) {}
