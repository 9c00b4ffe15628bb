// How the board screen tells the player what is going on, beyond the tiles themselves: bomb tiles that stand
// out, the way the board slides next, the frame that leaves with the last tile, item buttons that cannot act
// and the pictures travelling in a shuffle. Each cue reads the controller and the model and changes only how
// things look: no rule, sequence or timing waits on them.
#pragma once
#include <array>
#include <vector>

#include "core/board.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace pairfall {

// ---- bombs ----

// On each bomb badge of the pool: the badge hangs from a tile's picture, and shows that tile's bomb as calm
// or, from kUrgentAt removals left, as urgent (a hot tag that beats, a red frame).
class BombBadge : public eng::Component {
 public:
  static constexpr int kUrgentAt = 3;
  static constexpr const char* kCalmTag = "ui/bomb_tag";
  static constexpr const char* kHotTag = "ui/bomb_tag_hot";
  eng::SpriteRenderer* tag = nullptr;    // the corner tag the counter is written on
  eng::SpriteRenderer* frame = nullptr;  // over the tile's face
  eng::Text* count = nullptr;
  // The live counter of the bomb on the tile this badge hangs from; 0 when it hangs from none.
  int counter() const;
  bool urgent() const {
    const int n = counter();
    return n > 0 && n <= kUrgentAt;
  }
  void update() override;
};

// ---- the coming slide ----

// The gravity code the next removal slides the board by: the program's current entry, 0 when there is none.
int coming_slide(const GCtr& g);
// The arrow of a gravity code, or nullptr for a code that slides nothing.
const char* slide_sprite(int code);

// A chip in the top panel with an arrow into a wall: where the tiles go after the next removal. Hidden for
// a code that slides nothing and while no tile is on the board.
class SlideIndicator : public eng::Component {
 public:
  eng::Object* chip = nullptr;
  eng::Image* arrow = nullptr;
  // The code on show, 0 while hidden.
  int shown() const { return shown_; }
  void update() override;

 private:
  int shown_ = 0;
  double changed_at_ = -1;
};

// ---- the board frame ----

// On the board: its frame fades out once the last tile has gone (the completed popup has the screen) and
// back in when a board is dealt.
class FrameFade : public eng::Component {
 public:
  static constexpr float kFadeSeconds = 0.3f;
  float alpha() const { return alpha_; }
  void update() override;

 private:
  float alpha_ = 1;
};

// ---- item buttons ----

// The hint, magic and shuffle buttons look dimmed while a press on them does nothing: before the level's
// clock has started, while input is locked, and for an item that nothing can pay for (no item, too little
// gold, no video to load). Their icons and badges are the items rule's (GCtr::SetUIBtItem); this redraws
// them when what pays would change without the rule being asked (a video that loads or goes), and shakes a
// button whose tap is refused, with a notice of why.
class ItemButtonsLook : public eng::Component {
 public:
  static constexpr float kFadeSeconds = 0.12f;
  static constexpr float kShakeSeconds = 0.4f;
  std::array<eng::Object*, items::kItems> buttons{};  // in the item table's order
  static bool presses_do_nothing();
  float dim() const { return dim_; }  // 0 as drawn, 1 fully dimmed: the three buttons alike
  float dim(int k) const { return own_dim_[static_cast<std::size_t>(k)]; }  // button k, its own state included
  // A tap on item k's button that its item cannot answer now (locked, or the clock not yet running): the
  // button shakes and a notice says why. False when the tap is the item's to take.
  bool refuse(int k);
  // The button is shaking (or, with reduced motion, flashing) after a refused tap.
  bool shaking(int k) const;
  void update() override;

 private:
  struct Part {
    eng::Color* color;
    eng::Color base;
  };
  std::array<std::vector<Part>, items::kItems> parts_;
  std::array<float, items::kItems> base_x_{};
  std::array<double, items::kItems> shake_at_ = [] {
    std::array<double, items::kItems> never{};
    never.fill(-1);
    return never;
  }();
  bool captured_ = false;
  float dim_ = 0;
  std::array<float, items::kItems> own_dim_{};
};

// ---- shuffles ----

// Shows a shuffle: each picture that changed cells flies there from its old cell over real time, while the
// cells it is awaited on show a bare face. The tiles already hold their new pictures underneath and are
// never touched; the moment the board changes some other way (a removal, a slide, a new deal) the flights
// end. Bombs stay on their cells, and their badges above the flights.
class ShuffleLook : public eng::Component {
 public:
  static constexpr float kFlightSeconds = 0.45f;
  // With reduced motion nothing flies: each new picture fades in on its cell over this time.
  static constexpr float kFadeSeconds = 0.25f;
  struct Flight {
    eng::Object* ghost;
    int origin;  // the cell the picture left when the flights began
    int to;
    eng::Vec3 from;  // where this leg started
    double start;
  };
  // Told by the controller after each permutation of the shown tiles.
  void play(const std::vector<board::Move>& moves);
  const std::vector<Flight>& flights() const { return flights_; }
  bool covered(int cell) const;
  void update() override;

 private:
  eng::Object& spare(std::vector<eng::Object*>& pool, bool cover);
  void drop_covers();
  void finish();
  bool board_unchanged() const;
  std::vector<Flight> flights_;
  std::vector<eng::Object*> ghosts_, covers_;
  std::vector<eng::Object*> cover_of_;  // by cell, while the cell awaits its picture
  std::vector<std::int32_t> types_;     // the board as the last shuffle left it
  std::vector<bool> shown_;
};

// Builds the cues that are not templates (the slide chip in the top panel, the shuffle's ghosts) and
// attaches the rest to the board, the item buttons and the controller.
void attach_board_looks(eng::Engine& e, GCtr& g, eng::Object& top_panel);

}  // namespace pairfall
