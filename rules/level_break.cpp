// The level break's deferred action: it starts the level, fresh (code 1) or as the store says (code 2).
#include "rules/gctr.h"

eng::Sequence GCtr::DelayCallOfAdsFull(float ti) {
  co_await eng::RealWait{ti};
  if (typeAdsFull == 2) {
    ResetGame();
    DT::SAVEALL = false;
    saveSystem::SaveData();
  } else if (typeAdsFull == 1) {
    DT::SAVEALL = true;
    ResetGame();
    DT::SAVEALL = false;
    saveSystem::SaveData();
  }
  if (!screen_paused()) autoSetting = true;
}
