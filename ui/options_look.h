// What the settings popup's three options change on screen: a corner mark on every tile telling its picture
// kind by shape and number (the colour-blind aid), the iris drawn as a fade (reduced motion; the other
// calmer movements are where those movements are made), and a camera fitted tighter round the board
// (larger tiles). Each reads its option from the store every frame, so a switch shows at once.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

class GCtr;
class SQR;

namespace pairfall {

class ShuffleLook;

// The mark of a picture kind: the sprite of its shape and the number written on it ("" for none). Six
// shapes and six numbers tell the 36 kinds of a set apart; the gold tile has a hollow ring of its own.
struct PictureMark {
  std::string sprite;
  std::string number;
  float number_y = 0;  // where the number sits on the shape (world units from its middle): a triangle's is low
};
PictureMark picture_mark(int type);

// Shows each tile's mark while the aid is on and the tile's picture is drawn (not while a shuffle's bare
// face covers the cell). Each tile's parts are found once per board and a mark is rewritten only when its
// picture changes: with the aid off, a frame only checks that the board is the same one.
class TileMarks : public eng::Component {
 public:
  void update() override;

 private:
  struct Tile {
    eng::Object* tile = nullptr;
    SQR* sqr = nullptr;
    eng::Object* mark = nullptr;
    eng::SpriteRenderer* shape = nullptr;
    eng::Object* number = nullptr;
    eng::Text* text = nullptr;
    int type = -2;  // the picture the mark was last written for; -2: none yet
  };
  bool same_board() const;
  void find_parts();
  std::vector<Tile> tiles_;
  const ShuffleLook* shuffle_ = nullptr;
  bool all_hidden_ = false;  // with the aid off: every mark is hidden already
};

// With larger tiles on, the camera closes in on the board until its frame, with a quarter tile to spare,
// meets the screen's sides or the band between the top panel and the notice strip above the bottom panel,
// and centres the board in that band. It never shows the board smaller than the level's own fit, and at
// most kMaxZoom times larger. Off again, the level's own fit comes back.
class BoardFit : public eng::Component {
 public:
  static constexpr float kMaxZoom = 1.6f;
  static constexpr float kMargin = 0.4f;  // world units round the frame
  // The camera size it last set, 0 while the level's own fit is on show.
  float fitted() const { return fitted_; }
  void update() override;

 private:
  void restore();
  float fitted_ = 0;
  float base_ = 0;  // the level's own fit, as the controller last set it
};

// Reduced motion draws the circular iris as a plain fade of the same cover: how much of the screen the
// circle would leave open is how clear the screen is.
class IrisLook : public eng::Component {
 public:
  void on_enable() override { update(); }
  void update() override;
};

// Attaches the three looks to the game scene (each tile's mark is part of the tile template).
void attach_option_looks(eng::Engine& e, GCtr& g);

}  // namespace pairfall
