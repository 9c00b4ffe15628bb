// The audio controller: one background track and the named sound effects, gated by DT.MUSIC.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

// Holds the two audio sources and the clip lists they play from, with bgrm indexed by nMusic and
// _SD by NameSd. Effects go through the static Plays, which uses the registered instance.
class AudioCtr : public eng::Component {
 public:
  // The values index both kNames and _SD, so all three must keep one order: _win is 3 in each.
  enum class NameSd {
    _bt,
    _gameOver,
    _tickTock,
    _win,
    _noCoin,
    _fallSelect,
    _breakBlock,
    _seclect,
    _swipe,
    _autoShuffle
  };
  static constexpr std::array<const char*, 10> kNames = {"_bt",     "_gameOver",   "_tickTock",   "_win",
                                                         "_noCoin", "_fallSelect", "_breakBlock", "_seclect",
                                                         "_swipe",  "_autoShuffle"};
  static const char* name(NameSd n) { return kNames[static_cast<std::size_t>(n)]; }

  static AudioCtr* ins;
  static int nMusic;
  eng::AudioSource* Sound = nullptr;
  eng::AudioSource* Music = nullptr;
  std::vector<std::string> bgrm;
  std::vector<std::string> _SD;

  void awake() override;
  void changeBgrm(int n);
  static void Plays(NameSd nAc);
};
