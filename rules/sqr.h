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
  int cell = -1;  // the model's cell this tile mirrors
  eng::Animator* anim = nullptr;
  eng::SpriteRenderer* spr = nullptr;  // on the picture child; enabled = the tile is drawn

  // The display state only; the board's content is changed on GCtr::model.
  void SetType(int sw);
  // The type and the bomb counter of the cell, from the model.
  std::int32_t type() const;
  std::int32_t bomb() const;
  // Drawn: the model's shown tiles, except while one slides into its cell.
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
  // Makes every object of a pool that is not made yet, under box and inactive, so that handing one out
  // later only places it.
  static void Fill(int _id, eng::Object* box);
  static void ResetOb();
  void rs(int id);

  void awake() override;
};
