// The rewarded-video outcomes: what a closed video grants, by the code of its request.
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "state/fscript.h"

eng::Sequence GCtr::DelayCallOfVideo(float ti) {
  // typeVideo is read after the wait, so the outcome follows the value it holds then, not the one
  // at the call.
  co_await eng::RealWait{ti};
  for (const items::ItemKind& k : items::item_table())
    if (typeVideo == k.video) k.grant();
  switch (typeVideo) {
    case 3:
      if (screens.video_outcome) screens.video_outcome(3, true);
      break;
    // Codes 4 and 5 also track a click of their own; code 3 above only reports.
    case 4:
    case 5:
      if (screens.video_outcome) screens.video_outcome(typeVideo, true);
      FScript::setTracking(typeVideo == 4 ? Click_Btn_Video_Lose : Click_Btn_Video_Win);
      break;
    default: break;
  }
  if (!screen_paused()) autoSetting = true;
  FScript::setTracking(ViewAd_Video_Count);
}

eng::Sequence GCtr::DelayCallOfVideoNoView(float ti) {
  co_await eng::RealWait{ti};
  // The same three codes report false here, and no item is granted.
  if (typeVideo >= 3 && typeVideo <= 5 && screens.video_outcome) screens.video_outcome(typeVideo, false);
  if (!screen_paused()) autoSetting = true;
}
