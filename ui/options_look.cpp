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

bool TileMarks::same_board() const {
  if (tiles_.size() != GCtr::totalBlock.size()) return false;
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (tiles_[i].tile != GCtr::totalBlock[i]) return false;
  return true;
}

// The tiles come from the scene's pool, which lives as long as this component: the parts stay valid.
void TileMarks::find_parts() {
  tiles_.assign(GCtr::totalBlock.size(), Tile{});
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    Tile& t = tiles_[i];
    t.tile = GCtr::totalBlock[i];
    if (!t.tile) continue;
    t.sqr = GCtr::sqr(t.tile);
    t.mark = t.tile->find_child("mark");
    if (!t.mark) continue;
    t.shape = t.mark->get<eng::SpriteRenderer>();
    t.number = t.mark->find_child("n");
    t.text = t.number ? t.number->get<eng::Text>() : nullptr;
  }
  if (!shuffle_)
    if (eng::Object* o = engine().find("ShuffleLook")) shuffle_ = o->get<ShuffleLook>();
  all_hidden_ = false;
}

void TileMarks::update() {
  const bool on = DT::COLOR_MARKS;
  if (!same_board()) find_parts();
  if (!on && all_hidden_) return;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    Tile& t = tiles_[i];
    if (!t.sqr || !t.mark) continue;
    const bool show = on && t.sqr->shown() && !(shuffle_ && shuffle_->covered(static_cast<int>(i)));
    if (t.mark->active_self() != show) t.mark->set_active(show);
    if (!show || t.sqr->type() == t.type) continue;
    t.type = t.sqr->type();
    const PictureMark m = picture_mark(t.type);
    if (t.shape) t.shape->sprite = m.sprite;
    if (t.number) t.number->local_position.y = m.number_y;
    if (t.text) t.text->text = m.number;
  }
  all_hidden_ = !on;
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
