// Audio controller.
#include "state/audio_ctr.h"

#include "state/dt.h"

// Plays the background track when DT::MUSIC is 1 or 3 and the effects when it is 2 or 3.
AudioCtr* AudioCtr::ins = nullptr;
int AudioCtr::nMusic = 0;

void AudioCtr::awake() {
  if (!ins) ins = this;
  engine().dont_destroy_on_load(object());
  changeBgrm(0);
}

void AudioCtr::changeBgrm(int n) {
  if (DT::MUSIC != 1 && DT::MUSIC != 3) return;
  if (n < 0 || n >= static_cast<int>(bgrm.size()) || !Music) return;
  // Reached only when the track will really play, so nMusic keeps the last one started.
  nMusic = n;
  Music->clip = bgrm[static_cast<std::size_t>(n)];
  Music->stop();
  Music->play();
}

void AudioCtr::Plays(NameSd nAc) {
  if (DT::MUSIC != 2 && DT::MUSIC != 3) return;
  if (!ins || !ins->Sound) return;
  const auto i = static_cast<std::size_t>(nAc);
  if (i < ins->_SD.size()) ins->Sound->play_one_shot(ins->_SD[i]);
}
