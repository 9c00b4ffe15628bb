// The options' looks: picture marks, the fitted camera and the iris as a fade.
#include "ui/options_look.h"

#include <algorithm>

#include "platform/render.h"
#include "platform/ui.h"
#include "rules/gctr.h"
#include "rules/sqr.h"
#include "state/dt.h"
#include "ui/board_look.h"

namespace pairfall {

PictureMark picture_mark(int type) {
  if (type == board::kGoldTile) return {"ui/mark_gold", ""};
  if (type < 0) return {};
  const int shape = type % 6;
  return {"ui/mark_" + std::to_string(shape), std::to_string(type / 6 + 1), shape == 2 ? -0.045f : 0.0f};
}

// ---- marks ----

void TileMarks::update() {
  const ShuffleLook* shuffle = nullptr;
  if (eng::Object* o = engine().find("ShuffleLook")) shuffle = o->get<ShuffleLook>();
  const bool on = DT::COLOR_MARKS;
  for (std::size_t i = 0; i < GCtr::totalBlock.size(); ++i) {
    eng::Object* tile = GCtr::totalBlock[i];
    SQR* s = GCtr::sqr(tile);
    eng::Object* mark = tile ? tile->find_child("mark") : nullptr;
    if (!s || !mark) continue;
    const int cell = static_cast<int>(i);
    const bool show = on && s->shown() && !(shuffle && shuffle->covered(cell));
    if (mark->active_self() != show) mark->set_active(show);
    if (!show) continue;
    const PictureMark m = picture_mark(s->type());
    if (auto* sr = mark->get<eng::SpriteRenderer>(); sr && sr->sprite != m.sprite) sr->sprite = m.sprite;
    if (eng::Object* n = mark->find_child("n")) {
      n->local_position.y = m.number_y;
      if (auto* t = n->get<eng::Text>(); t && t->text != m.number) t->text = m.number;
    }
  }
}

// ---- the fitted camera ----

namespace {

// The bottom (or top) edge of a UI object in screen pixels, y up; fallback when it has no layout.
float edge_of(const eng::Object* o, bool top, float fallback) {
  eng::UiLayout l;
  if (!o || !eng::ui_layout(*o, l)) return fallback;
  return top ? l.screen_rect.y + l.screen_rect.h : l.screen_rect.y;
}

}  // namespace

void BoardFit::restore() {
  fitted_ = 0;
  if (GCtr* g = GCtr::ins) g->SETCM();
  if (eng::Camera* cam = eng::main_camera(engine())) cam->object().local_position.y = 0;
}

void BoardFit::update() {
  GCtr* g = GCtr::ins;
  const bool board = g && g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty();
  eng::Camera* cam = eng::main_camera(engine());
  if (!DT::LARGE_TILES || !board || !cam || !g->VCam) {
    if (fitted_ > 0) restore();
    return;
  }
  // The controller sets the level's fit when a level starts: take it as the base whenever it differs from
  // what this look set last.
  if (g->VCam->orthographic_size != fitted_) base_ = g->VCam->orthographic_size;
  const auto w = static_cast<float>(engine().screen_width), h = static_cast<float>(engine().screen_height);
  const float top = edge_of(g->panelTop ? g->panelTop->find_child("bg") : nullptr, false, h);
  const float bottom = std::max(edge_of(g->panelBottom ? g->panelBottom->find_child("bg") : nullptr, true, 0),
                                edge_of(g->boxNoti, true, 0));
  if (w <= 0 || h <= 0 || top - bottom < h / 4 || base_ <= 0) return;
  const float half_w = (GCtr::kPitch * static_cast<float>(g->_W) + 0.4f) / 2 + kMargin;
  const float half_h = (GCtr::kPitch * static_cast<float>(g->_H) + 0.4f) / 2 + kMargin;
  // Half the visible height s shows s * w / h across and maps the band's pixels to 2 s * band / h units.
  const float fit = std::max(half_w * h / w, half_h * h / (top - bottom));
  const float s = std::min(base_, std::max(fit, base_ / kMaxZoom));
  if (s >= base_) {
    if (fitted_ > 0) restore();
    return;
  }
  const float board_y = g->boxBlock->position().y;
  const float band_centre = (top + bottom) / 2;
  g->VCam->orthographic_size = s;
  cam->orthographic_size = s;
  cam->object().local_position.y = board_y - (band_centre - h / 2) * 2 * s / h;
  fitted_ = s;
}

// ---- the iris ----

void IrisLook::update() {
  auto* img = object().get<eng::Image>();
  if (!img) return;
  if (DT::REDUCED_MOTION) {
    img->shader.clear();
    img->color.a = std::clamp(1 - img->get_float(eng::kRevealRadius), 0.0f, 1.0f);
  } else {
    img->shader = eng::kCircularReveal;
    img->color.a = 1;
  }
}

void attach_option_looks(eng::Engine& e, GCtr& g) {
  if (g.boxBlock) g.boxBlock->add<TileMarks>();
  if (g.MaskTransition) g.MaskTransition->add<IrisLook>();
  e.create("BoardFit").add<BoardFit>();
}

}  // namespace pairfall
