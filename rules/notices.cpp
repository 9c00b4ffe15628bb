// The notice banner and the iris transition.
#include "rules/gctr.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "state/dt.h"
#include "state/lm.h"

// Puts short messages on the banner, keeps a bounded record of what happened, and closes and opens
// the iris mask. Both banner methods restart the same object, so a new notice replaces the one on
// show, and each then adds its line to the record.
void GCtr::ShowNoti(int id) {
  GCtr* g = ins;
  if (!g || !g->boxNoti || id < 0 || id >= static_cast<int>(strNoti.size())) return;
  // Deactivate and activate again so that the banner's show animation restarts.
  g->boxNoti->set_active(false);
  g->boxNoti->set_active(true);
  if (eng::Object* c = g->boxNoti->child(0))
    if (auto* t = c->get<eng::Text>()) t->text = notice_text(id);
  // The record takes the strNoti wording even when the banner shows a translation.
  record("notice " + std::to_string(id) + " " + strNoti[static_cast<std::size_t>(id)]);
}

std::string GCtr::notice_text(int id) {
  if (id < 0 || id >= static_cast<int>(strNoti.size())) return {};
  // English shows the banner's own words (with their colour marks); another language its row of the table.
  if (DT::LANGUAGE != 0) {
    std::string said = LM::GV("noti_" + std::to_string(id));
    if (!said.empty()) return said;
  }
  return strNoti[static_cast<std::size_t>(id)];
}

void GCtr::ShowNotice(const std::string& key, const std::string& text) {
  GCtr* g = ins;
  if (!g || !g->boxNoti || text.empty()) return;
  g->boxNoti->set_active(false);
  g->boxNoti->set_active(true);
  if (eng::Object* c = g->boxNoti->child(0))
    if (auto* t = c->get<eng::Text>()) t->text = text;
  record("notice " + key + " " + text);
}

void GCtr::record(std::string what) {
  if (!ins) return;
  // Dropping the oldest entry first keeps the list from growing past kHappenedKept.
  if (ins->happened.size() >= kHappenedKept) ins->happened.pop_front();
  ins->happened.push_back(std::move(what));
}

// Closing shrinks Radius from 1 to 0 in half a second after delay, then calls this method again to
// open after delay2. With delays 0 and 0.2 the whole run takes 1.2 s of real time.
void GCtr::SetMaskTransition(bool sw, float delay, float delay2, bool playPos) {
  GCtr* g = ins;
  if (!g || !g->MaskTransition) return;
  eng::Object* mask = g->MaskTransition;
  auto* img = mask->get<eng::Image>();
  if (!img) return;
  // With playPos true the centre already set on the image stays; the opening that follows a close
  // passes false and so returns to the middle.
  if (!playPos) {
    img->floats["Center_X"] = 0.5f;
    img->floats["Center_Y"] = 0.5f;
  }
  auto get = [img] { return img->get_float("Radius"); };
  auto set = [img](float v) { img->floats["Radius"] = v; };
  if (sw) {
    mask->set_active(true);
    if (img->get_float("Radius") != 1.0f) set(1.0f);
    eng::tween_float(mask, get, set, 0.0f, 0.5f).set_delay(delay).set_real_time().on_complete([delay2] {
      SetMaskTransition(false, delay2, 0.3f, false);
    });
  } else {
    // A fully open iris has nothing to animate.
    if (img->get_float("Radius") == 1.0f) return;
    eng::tween_float(mask, get, set, 1.0f, 0.5f).set_delay(delay).set_real_time().on_complete([mask] {
      mask->set_active(false);
    });
  }
}
