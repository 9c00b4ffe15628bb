// Tiles, the object pool and the selection logic.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/audio_ctr.h"

// Turns presses on tiles into picks and joined pairs, and hands out pooled objects. A press goes
// from SQR::on_press to GCtr::ClickBlock, which holds the first tile in blockA and the second in
// blockB until the pair is joined or refused. OB::awake has to run before the pool is used, as it
// sets the instance and the queues.
OB* OB::ins = nullptr;

// Changes only how the tile looks; the model is not touched. An unknown code returns before
// display_state changes.
void SQR::SetType(int sw) {
  const char* trigger = nullptr;
  switch (sw) {
    case 0:
      spr->set_enabled(true);
      trigger = GCtr::animSqrNormal;
      break;
    case 1: trigger = GCtr::animSqrPick; break;
    case 2: {
      // The cell number is split by _H: with _H 8, cell 19 is recorded as "removed 2 3".
      if (cell >= 0 && GCtr::ins)
        GCtr::record("removed " + std::to_string(cell / GCtr::ins->_H) + " " + std::to_string(cell % GCtr::ins->_H));
      spr->set_enabled(false);
      eng::Object& pic = picture();
      // Bomb badges hang under the picture, so they must be hidden along with it. Type 0 does not
      // switch them on again.
      for (std::size_t i = 0; i < pic.child_count(); ++i) pic.child(i)->set_active(false);
      trigger = GCtr::animSqrNormal;
      break;
    }
    case 3: trigger = GCtr::animSqrFall; break;
    case 4: trigger = GCtr::animSqrHint; break;
    default: return;
  }
  display_state = sw;
  if (anim) anim->trigger(trigger);
}

std::int32_t SQR::type() const { return cell < 0 ? 0 : GCtr::model.type(cell); }
std::int32_t SQR::bomb() const { return cell < 0 ? 0 : GCtr::model.bomb(cell); }

void SQR::on_press() {
  if (!isBorder && !GCtr::screen_paused()) GCtr::ClickBlock(&object());
}

void OB::awake() {
  ins = this;
  ObjsLib.clear();
  // Slots start as null and are filled by Fill or on first use; a negative size counts as none.
  for (auto& p : Objs)
    ObjsLib[p._ID] = std::deque<eng::Object*>(static_cast<std::size_t>(std::max(0, p._SIZE)), nullptr);
}

namespace {
eng::Object& make(OB& ob, int _id, eng::Object* box) {
  static constexpr float kScale[] = {1, 0.01f, 1, 100, 1};
  const OB::Pool& rec = ob.Objs[static_cast<std::size_t>(_id)];
  eng::Object& o = rec._PREFAB.build(box ? *box : ob.object());
  const float s = _id >= 0 && _id < 5 ? kScale[_id] : 1.0f;
  o.local_scale = {s, s, s};
  return o;
}
}  // namespace

// The queue works as a ring: the object handed out goes straight to the back. With three slots the
// fourth call returns the first object again, even if it is still in use, and with whatever colour
// or scale it was left with. The box matters only when the object is first built.
eng::Object* OB::_CREATEOB(int _id, eng::Vec3 _pos, eng::Object* box) {
  OB& ob = *ins;
  auto& queue = ob.ObjsLib[_id];
  if (queue.empty()) queue.push_back(nullptr);  // a pool of no slots still hands out one object
  eng::Object* o = queue.front();
  queue.pop_front();
  if (!o) {
    o = &make(ob, _id, box);
    o->set_position(_pos);
    o->set_active(true);
  } else {
    o->set_active(true);
    o->set_position(_pos);
  }
  queue.push_back(o);
  return o;
}

void OB::Fill(int _id, eng::Object* box) {
  OB& ob = *ins;
  eng::Object& parent = box ? *box : ob.object();
  // Made under an inactive holder and moved out inactive, so that nothing of theirs wakes or waits to
  // start before they are handed out, as with one made when first needed; in the order of their slots.
  eng::Object* holder = nullptr;
  for (eng::Object*& o : ob.ObjsLib[_id]) {
    if (o) continue;
    if (!holder) {
      holder = &parent.add_child("pool");
      holder->set_active(false);
    }
    o = &make(ob, _id, holder);
    o->set_active(false);
    o->set_parent(&parent, false);
  }
  if (holder) parent.engine().destroy(*holder);
}

// One full turn of the ring hides and parks the objects while leaving their order as it was.
void OB::rs(int id) {
  auto& queue = ObjsLib[id];
  const int n = Objs[static_cast<std::size_t>(id)]._SIZE;
  for (int i = 0; i < n && !queue.empty(); ++i) {
    eng::Object* o = queue.front();
    queue.pop_front();
    if (o) {
      o->set_active(false);
      o->set_position({100, 100, 100});
    }
    queue.push_back(o);
  }
}

void OB::ResetOb() {
  for (int id = 0; id <= 4 && id < static_cast<int>(ins->Objs.size()); ++id) ins->rs(id);
}

void GCtr::ClickBlock(eng::Object* ob) {
  SQR* s = sqr(ob);
  if (lockClickBlock || !s || s->cell < 0 || !model.shown(s->cell)) return;
  if (phase != Phase::Ready && phase != Phase::Playing) return;
  // A selection whose tile has left the board (an item took it) is no selection.
  if (SQR* a = sqr(blockA); blockA && (!a || a->cell < 0 || !model.shown(a->cell))) blockA = nullptr;
  auto tell = [](Pick what, int first, int second) {
    if (ins->picked) ins->picked(what, first, second);
  };
  if (!blockA) {
    s->SetType(1);
    blockA = ob;
    AudioCtr::Plays(AudioCtr::NameSd::_seclect);
    tell(Pick::Picked, s->cell, -1);
    return;
  }
  // Read now, because ResetSelect clears blockA before the refusal is reported.
  const int first = sqr(blockA)->cell;
  if (ob != blockA) {
    blockB = ob;
    // Checklineconnect reads blockA and blockB, so both must be set first. It runs only for equal
    // types, and it also writes the line's points.
    if (model.type(first) == model.type(s->cell) && Checklineconnect()) {
      if (ins->LineTemp) ins->LineTemp->set_active(true);
      s->SetType(1);
      lockClickBlock = true;
      // Set before the sequence starts: ShowEffEat gives up after its wait if the phase is no
      // longer Settling.
      phase = Phase::Settling;
      ins->start_sequence(ShowEffEat());
      tell(Pick::Joined, first, s->cell);
    } else {
      AudioCtr::Plays(AudioCtr::NameSd::_fallSelect);
      ResetSelect();
      tell(Pick::Refused, first, s->cell);
    }
    return;
  }
  ResetAllBlock();
  blockA = nullptr;
  AudioCtr::Plays(AudioCtr::NameSd::_fallSelect);
  tell(Pick::Dropped, first, -1);
}

void GCtr::ResetSelect() {
  if (blockA) {
    if (SQR* s = sqr(blockA)) s->SetType(3);
    blockA = nullptr;
  }
  if (blockB) {
    if (SQR* s = sqr(blockB)) s->SetType(3);
    blockB = nullptr;
  }
  lockClickBlock = false;
}

// Display only: every drawn tile back to normal (a tile still sliding into its cell is left alone).
void GCtr::ResetAllBlock() {
  // Type 0 enables the sprite, so without the shown() test removed tiles would be drawn again. The
  // selection itself is kept, which is why callers clear blockA themselves.
  for (eng::Object* o : totalBlock) {
    SQR* s = sqr(o);
    if (s && s->shown()) s->SetType(0);
  }
}
