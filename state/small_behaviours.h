// Small behaviours that scenes attach to objects, and the components that only carry fields.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

class CursorCtr : public eng::Component {
 public:
  void update() override;
};

// Disposes of a finished particle object: removed when del is set, else hidden for reuse.
class DE : public eng::Component {
 public:
  bool del = false;
  void start() override { a = object().get<eng::Effect>(); }
  void update() override;

 private:
  eng::Effect* a = nullptr;
};

class FA : public eng::Component {
 public:
  void meSetFalse(const std::string&) { object().set_active(false); }
  void meSetDestroy(const std::string&) { engine().destroy(object()); }
};

class Rotate : public eng::Component {
 public:
  void start() override { angle = object().rotation; }
  void update() override;

 private:
  eng::Vec3 angle;
};

class LengKengCtr : public eng::Component {
 public:
  std::string sdName;
  void on_contact() {}
};
class EnemiesCtr : public eng::Component {};
class GameStageCtr : public eng::Component {};
class RoomCtr : public eng::Component {
 public:
  eng::Object* vcam = nullptr;
};
class txEffCtr : public eng::Component {
 public:
  eng::Text* tx = nullptr;
};
