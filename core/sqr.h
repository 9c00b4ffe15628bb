// The tile component SQR and the object pool OB that supplies tiles, badges, coins, warnings and ghosts.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/render.h"

class SQR : public eng::Component {
 public:
  bool isBorder = false;
  std::int32_t _TPBlock = 0;
  std::int32_t _turnBomb = 0;
  eng::Animator* anim = nullptr;
  eng::SpriteRenderer* spr = nullptr;  // on the picture child; enabled = the tile is on the board

  void SetType(int sw);
  bool shown() const { return spr && spr->enabled(); }
  eng::Object& picture() const { return spr->object(); }
  // The last display state set (0 normal, 1 picked, 2 removed, 3 dropped, 4 hint).
  int display_state = 0;

  void on_press() override;
  bool handles_press() const override { return true; }
};

class obPoolCtr : public eng::Component {};

class OB : public eng::Component {
 public:
  struct Pool {
    std::string _NAME;
    std::int32_t _ID = 0;
    eng::Prefab _PREFAB;
    std::int32_t _SIZE = 0;
  };
  static OB* ins;
  std::vector<Pool> Objs;
  std::map<std::int32_t, std::deque<eng::Object*>> ObjsLib;

  static eng::Object* _CREATEOB(int _id, eng::Vec3 _pos, eng::Object* box);
  static void ResetOb();
  void rs(int id);

  void awake() override;
  static void reset_statics() { ins = nullptr; }
};
