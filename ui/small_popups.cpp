// The confirm builder of the popup manager and the confirm, claim and rating popups.
#include <memory>

#include "platform/notifications.h"
#include "platform/platform.h"
#include "platform/tween.h"
#include "rules/gctr.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "state/lm.h"
#include "ui/pctr.h"

namespace {

// Opens and closes the confirm, claim and rating popups and answers their buttons. The confirm
// popup goes through PCtr::_PConfirm, which builds it on first use, stores the case in confirmSw,
// lets PConfirm::setUI fill the card and fades the backdrop in. Its buttons read the same
// confirmSw and end by calling _PConfirm again to hide it. The other two are simpler: setUI(0)
// brings them to the front at the root's position and setUI(1) switches them off.
void fire(eng::Animator* a, const char* trigger) {
  if (a) a->trigger(trigger);
}

void place_at_root(eng::Object& popup) {
  if (PCtr::ins) popup.set_position(PCtr::ins->object().position());
}

eng::Image* backdrop(eng::Object& popup) { return popup.get<eng::Image>(); }

// Changes the alpha alone, so the colour stays as laid out. The tween keeps a raw pointer to the
// image, which must outlive it.
eng::Tween fade(eng::Object& o, eng::Image& img, float to, float seconds) {
  eng::Image* i = &img;
  return eng::tween_float(
             &o, [i] { return i->color.a; }, [i](float a) { i->color.a = a; }, to, seconds)
      .set_real_time();
}

}  // namespace

// ---- the confirm builder ----

void PCtr::_PConfirm(bool sw, int csw) {
  if (!sw) {
    if (!popConfirm) return;
    eng::Object* popup = popConfirm;
    // The card goes at once and only the backdrop fades; gamePause stays set until that fade has
    // ended, half a second later.
    if (eng::Object* panel = popup->child(0)) panel->set_active(false);
    eng::Image* bg = backdrop(*popup);
    if (!bg) {
      gamePause = false;
      popup->set_active(false);
      return;
    }
    fade(*popup, *bg, 0, 0.5f).on_complete([popup] {
      gamePause = false;
      popup->set_active(false);
    });
    return;
  }
  if (!popConfirm) {
    if (!ins || !ins->prePopConfirm) return;
    eng::Object& root = ins->object();
    popConfirm = &ins->prePopConfirm.build(root);
    popConfirm->set_position(root.position());
    if (auto* t = popConfirm->get<eng::RectTransform>()) t->stretch();
    popConfirm->local_scale = {1, 1, 1};
    // The listeners are attached only when the popup is built. It is kept and reused, so attaching
    // them at every opening would answer one click several times.
    if (auto* c = popConfirm->get<PConfirm>()) {
      if (c->btYes)
        c->btYes->on_click.emplace_back([c] {
          AudioCtr::Plays(AudioCtr::NameSd::_bt);
          c->BTYes();
        });
      if (c->btNo)
        c->btNo->on_click.emplace_back([c] {
          AudioCtr::Plays(AudioCtr::NameSd::_bt);
          c->BTNo();
        });
    }
  }
  eng::Object* popup = popConfirm;
  if (auto* c = popup->get<PConfirm>()) {
    // setUI picks its text and picture by confirmSw, so the case has to be stored first.
    c->confirmSw = csw;
    c->setUI(0);
  }
  gamePause = true;
  eng::Image* bg = backdrop(*popup);
  if (bg) bg->color.a = 0;
  eng::Object* panel = popup->child(0);
  if (panel) {
    // The card waits, inactive and at 1.2 times its size, until the backdrop has faded in.
    panel->set_active(false);
    panel->local_scale = {1.2f, 1.2f, 1.2f};
  }
  popup->set_active(true);
  if (!bg) return;
  // Unscaled time: the popup may open over the settings popup, which stops game time.
  fade(*popup, *bg, 0.9f, 0.3f).on_complete([panel] {
    if (!panel) return;
    panel->set_active(true);
    // Reduced motion: the card appears at its size.
    if (DT::REDUCED_MOTION) panel->local_scale = {1, 1, 1};
    else eng::tween_scale(*panel, {1, 1, 1}, 0.2f).set_ease(eng::Ease::OutBack).set_real_time();
  });
}

// ---- confirm ----

void PConfirm::setTx() {
  if (txNo) txNo->text = LM::GV("pp_6");
  if (txYes) txYes->text = LM::GV("pp_7");
}

void PConfirm::setUI(int _sw) {
  if (_sw != 0) return;
  setTx();
  object().set_as_last_sibling();
  eng::Object* icon = imgIcon ? &imgIcon->object() : nullptr;
  if (icon) icon->local_scale = {1, 1, 1};
  auto picture = [&](std::size_t i, float scale) {
    if (!imgIcon) return;
    if (i < sprIcon.size()) imgIcon->sprite = sprIcon[i];
    icon->local_scale = {scale, scale, 1};
  };
  if (confirmSw == 0) {
    if (txContent) txContent->text = LM::GV("pp_21");
    picture(2, 1.5f);
  } else if (confirmSw == 2) {
    if (txContent) txContent->text = LM::GV("pp_19");
    picture(1, 1.5f);
  } else if (confirmSw == 1) {
    if (txContent) txContent->text = LM::GV("pp_8");
  } else if (confirmSw == 3) {
    if (txContent) txContent->text = LM::GV("pp_remind");
    picture(3, 1.2f);
  }
  // The icon's rectangle is laid out at the picture's native size by the scene; nothing to resize here.
}

void PConfirm::BTYes() {
  if (confirmSw == 2) FScript::ShowRewardBasedVideo(1);
  else if (confirmSw == 1) FScript::OpenLink();
  else if (confirmSw == 0) FScript::ShowInterstitial(1);
  else if (confirmSw == 3)
    if (auto* n = eng::Engine::current().platform().notifications) n->ask_permission();
  PCtr::_PConfirm(false, 0);
}

bool PCtr::offer_reminders() {
  // Asked once, after a first win: the player knows the game by then, and the line says what it is for.
  auto* n = eng::Engine::current().platform().notifications;
  if (!n || !n->permission_unasked() || DT::LEVEL < 1) return false;
  if (!FScript::checkCallOnce(DT::CHECKCALLONE::RemindersOffered)) return false;
  _PConfirm(true, 3);
  return true;
}

void PConfirm::BTNo() {
  if (confirmSw == 0) {
    PCtr::_PSettings(false);
    // The plain hide skips the settings popup's own closing, which would have restored the time scale and
    // the clock; without this the game would stay frozen under a popup that is gone.
    if (PCtr::popSetting)
      if (auto* s = PCtr::popSetting->get<PSettings>()) s->closed_without_animation();
  }
  PCtr::_PConfirm(false, 0);
}

// ---- claim ----

void PClaim::setUI(int _sw) {
  if (_sw == 1) {
    object().set_active(false);
    return;
  }
  if (_sw != 0) return;
  object().set_as_last_sibling();
  place_at_root(object());
  const std::vector<int> none(4, 0);
  // Slot 0 is gold and slots 1 to 3 are the item rows. With fewer than four values, all are read
  // as zero.
  const std::vector<int>& v = PCtr::ins && PCtr::ins->txValueItem.size() >= 4 ? PCtr::ins->txValueItem : none;
  auto amount = [&](std::size_t row, int value) {
    eng::Object* r = item[row];
    if (!r) return;
    if (eng::Object* c = r->child(0))
      if (auto* t = c->get<eng::Text>()) t->set_int(value);
  };
  // Gold hides the items: {50, 2, 0, 0} shows only box 1 with 50, while {0, 2, 1, 0} fills the
  // rows with 2, 1 and 0 and hides the third.
  const bool gold = v[0] != 0;
  if (boxs[0]) boxs[0]->set_active(!gold);
  if (boxs[1]) boxs[1]->set_active(gold);
  if (gold) {
    if (txGold) txGold->set_int(v[0]);
    return;
  }
  amount(0, v[1]);
  amount(1, v[2]);
  amount(2, v[3]);
  if (item[2]) item[2]->set_active(v[3] != 0);
}

void PClaim::BTClaim() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  setUI(1);
}

// ---- rating ----

void PRating::setUI(int _sw) {
  if (_sw == 1) {
    object().set_active(false);
    return;
  }
  if (_sw != 0) return;
  object().set_as_last_sibling();
  place_at_root(object());
  fire(anim, GCtr::popShow);
}

void PRating::BTRating() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  // Stored and saved before the link opens, so the rating is not lost if the player does not come
  // back.
  DT::RATING = 1;
  saveSystem::SaveData();
  fire(anim, GCtr::popHiden);
  FScript::OpenLink();
}

void PRating::BTNo() {
  AudioCtr::Plays(AudioCtr::NameSd::_bt);
  fire(anim, GCtr::popHiden);
}
