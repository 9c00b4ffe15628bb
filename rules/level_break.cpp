// The level break's deferred action: it starts the level, fresh (code 1) or as the store says (code 2).
#include "rules/gctr.h"

eng::Sequence GCtr::DelayCallOfAdsFull(float ti) {
  co_await eng::RealWait{ti};
  if (daily_playing && (typeAdsFull == 1 || typeAdsFull == 2)) {
    // The day's board again, from its deal: the level's own saved board is not the daily's to change.
    if (!ResetGame()) {
      leave_level();
      if (screens.home) screens.home();
    }
  } else if (typeAdsFull == 1 || typeAdsFull == 2) {
    const bool fresh_before = DT::SAVEALL;
    if (typeAdsFull == 1) DT::SAVEALL = true;
    if (ResetGame()) {
      DT::SAVEALL = false;
      saveSystem::SaveData();
    } else {
      // A level the reader refuses (its notice is up): the store keeps what it held, and the player goes
      // home rather than staying on a screen with no board and no way on.
      DT::SAVEALL = fresh_before;
      leave_level();
      if (screens.home) screens.home();
    }
  }
  if (!screen_paused()) autoSetting = true;
}
