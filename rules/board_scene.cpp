// Board creation: the model is dealt from the level fields or restored from the saved board, and the tile
// objects are placed to mirror it; the camera fit.
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/fscript.h"
#include "state/lctr.h"

// Builds the board on screen from the model and fits the camera to its size. CreateNewBoard
// derives the corner positions from boxBlock, deals or restores the model, then creates one tile
// per cell and lets show_cell copy picture and visibility from the model. Cell positions depend on
// the first corner, so the corners must be set before a tile is placed. SETCM writes the boxBlock
// position that CreateNewBoard reads.
eng::Vec3 GCtr::cell_centre(int c, int r) {
  return {_posAlign[0].x + kPitch * static_cast<float>(c), _posAlign[0].y - kPitch * static_cast<float>(r), 0};
}

std::string GCtr::time_text(int minutes, int seconds) {
  // The clock never shows a time past its end, whatever a save or a late restart holds.
  if (minutes < 0 || seconds < 0) minutes = seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
  return buf;
}

namespace {

// Hangs a badge from pool entry 1 under the tile's picture and returns its counter text.
eng::Text* attach_badge(SQR& s, std::int32_t counter) {
  eng::Object& pic = s.picture();
  const eng::Vec3 p = pic.position();
  eng::Object* badge = OB::_CREATEOB(1, {p.x - 0.4f, p.y - 0.25f, p.z}, &pic);
  badge->set_parent(&pic, true);
  // Stays null when the badge lacks that child; bomb_countdown skips bombs without a text.
  eng::Text* text = badge->child(2) ? badge->child(2)->get<eng::Text>() : nullptr;
  if (text) text->set_int(counter);
  return text;
}

}  // namespace

void GCtr::CreateNewBoard() {
  GCtr& g = *ins;
  ResetSelect();
  OB::ResetOb();
  const int W = g._W, H = g._H;
  const std::size_t cells = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  totalBlock.assign(cells, nullptr);

  const eng::Vec3 b = g.boxBlock->position();
  const float hx = 0.8f * static_cast<float>(W) - 0.8f, hy = 0.8f * static_cast<float>(H) - 0.82f;
  _posAlign[0] = {b.x - hx, b.y + hy};
  _posAlign[1] = {b.x + hx, b.y + hy};
  _posAlign[2] = {b.x + hx, b.y - hy};
  _posAlign[3] = {b.x - hx, b.y - hy};

  if (g.border[0]) g.border[0]->set_position({0, b.y + 0.8f * static_cast<float>(H), 0});
  if (g.border[1]) g.border[1]->set_position({0, b.y - 0.8f * static_cast<float>(H), 0});
  if (g.border[2]) g.border[2]->set_position({b.x - 0.8f * static_cast<float>(W), 0, 0});
  if (g.border[3]) g.border[3]->set_position({b.x + 0.8f * static_cast<float>(W), 0, 0});
  if (auto* frame = g.boxBlock->get<eng::SpriteRenderer>())
    frame->size = {kPitch * static_cast<float>(W) + 0.4f, kPitch * static_cast<float>(H) + 0.4f};

  daily::Day day;
  if (daily_playing && daily_day(daily_date, day)) {
    model = std::move(day.board);
    g.textBomb.clear();
  } else if (DT::SAVEALL) {
    board::DealPlan plan{W, H, g._Gold, g._MaxNumImg, g._Numbomb, g._Turnbomb};
    auto& rnd = *eng::Engine::current().platform().random;
    model = board::deal(plan, [&rnd](int lo, int hi) { return rnd.range(lo, hi); });
    g.textBomb.assign(static_cast<std::size_t>(std::max(0, g._Numbomb)), nullptr);
  } else {
    model = board::restore(W, H, *DT::TP_BLOCK, *DT::SQR_SHOW, *DT::TURN_BOMB);
    g._Turnbomb.assign(kMaxRestoredBombs, 0);
    g.textBomb.assign(kMaxRestoredBombs, nullptr);
    for (std::size_t k = 0; k < model.bombs().size(); ++k) g._Turnbomb[k] = model.bombs()[k].counter;
  }
  for (int c = 0; c < W; ++c)
    for (int r = 0; r < H; ++r) {
      const int i = model.index(c, r);
      eng::Object* tile = OB::_CREATEOB(0, cell_centre(c, r), g.boxBlock);
      totalBlock[static_cast<std::size_t>(i)] = tile;
      SQR& s = *tile->get<SQR>();
      s.cell = i;
      s.SetType(0);
      show_cell(i);
      const int k = model.bomb_id(i);
      if (k >= 0 && static_cast<std::size_t>(k) < g.textBomb.size())
        g.textBomb[static_cast<std::size_t>(k)] = attach_badge(s, model.bomb(i));
    }
  // The slide's ghosts are made with the first board, not in the frame a slide starts.
  OB::Fill(4, g.BOX);

  goldPlus = 0;
  g.timeGo = false;
  // An idle clock has no sequence ticking: one left from the previous board would eat a second of this one.
  g.tPlay.stop();
  if (g.txTime) {
    g.txTime->text = time_text((*g._TimePlay)[0], (*g._TimePlay)[1]);
    if (auto* a = g.txTime->object().get<eng::Animator>()) a->trigger(txTimePlayNormal);
  }
}

// Needs the cell's tile to exist. An unknown picture group or a type outside the set leaves the
// sprite as it was.
void GCtr::set_picture(int i) {
  GCtr& g = *ins;
  SQR& s = *sqr(tile_at(i));
  const std::int32_t t = model.type(i);
  if (t == board::kGoldTile) {
    if (!g.sprBlock3.empty()) s.spr->sprite = g.sprBlock3[0];
    return;
  }
  const std::vector<std::string>* set = g._GroupImg == 0 ? &g.sprBlock1 : g._GroupImg == 1 ? &g.sprBlock2 : nullptr;
  if (set && t >= 0 && t < static_cast<int>(set->size())) s.spr->sprite = (*set)[static_cast<std::size_t>(t)];
}

void GCtr::show_cell(int i) {
  set_picture(i);
  // A cell that is not shown keeps its tile object; only its drawing is switched off.
  sqr(tile_at(i))->spr->set_enabled(model.shown(i));
}

int GCtr::cell_of(const eng::Object* o) {
  const SQR* s = o ? o->get<SQR>() : nullptr;
  return s && !s->isBorder ? s->cell : -1;
}

void GCtr::SETCM() {
  // Both limits must hold: 7 by 8 counts as small, 8 by 8 does not.
  const bool small = _W < 8 && _H < 9;
  float size, bx, by, top, bottom;
  if (LCtr::CM == 1) {
    size = small ? 10.77f : 12.5f;
    by = small ? 1.5f : 1.68f;
    top = 106;
    bottom = 338;
  } else {
    size = small ? 12.93f : 14.5f;
    by = small ? 1.19f : 1.37f;
    top = 18;
    bottom = 382;
  }
  bx = 0;
  if (VCam) VCam->orthographic_size = size;
  if (auto* cam = eng::main_camera(engine())) cam->orthographic_size = size;
  if (boxBlock) boxBlock->set_position({bx, by, 0});
  if (panelTop)
    if (auto* t = panelTop->get<eng::RectTransform>()) t->anchored_position = {0, top};
  if (panelBottom)
    if (auto* t = panelBottom->get<eng::RectTransform>()) t->anchored_position = {0, bottom};
}
