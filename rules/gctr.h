// The game controller GCtr: owns the board, the level fields, selection, path finding, removal, gravity,
// dead-board checks, items, the clock and bombs, notices and the iris. One instance, GCtr::ins.
// The board's truth is GCtr::model. What a move does to it is core's turn step (core/turn.h): each rule point
// runs the step on the model and then moves, shows and animates the tile objects, which only mirror it, from
// the step's events. Its operations are spread over rules/ by subsystem; this header declares them all.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "core/level_table.h"
#include "core/path_finder.h"
#include "core/turn.h"

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/sequence.h"
#include "platform/ui.h"
#include "state/dt.h"

class SQR;

class GCtr : public eng::Component {
 public:
  // ---- constants ----
  static constexpr const char* tagSqr = "sqr";
  static constexpr const char* animSqrNormal = "normal";
  static constexpr const char* animSqrPick = "pick";
  static constexpr const char* animSqrFall = "fall";
  static constexpr const char* animSqrHint = "hint";
  static constexpr const char* txTimePlayNormal = "normal";
  static constexpr const char* txTimePlayWarning = "warning";
  static constexpr const char* popShow = "show";
  static constexpr const char* popHiden = "hiden";
  static constexpr const char* Use_Item_Hint = "Use_Item_Hint";
  static constexpr const char* Use_Item_MagicStick = "Use_Item_MagicStick";
  static constexpr const char* Use_Item_Shuffle = "Use_Item_Shuffle";
  static constexpr const char* ViewAd_Video_Count = "ViewAd_Video_Count";
  static constexpr const char* Click_Btn_Video_Win = "Click_Btn_Video_Win";
  static constexpr const char* Click_Btn_Video_Lose = "Click_Btn_Video_Lose";
  static constexpr float kPitch = 1.6f;
  // Pool sizes: entry 0 covers the largest board, entry 1 the most bombs a board may hold.
  static constexpr int kMaxCells = board::kMaxCells;
  static constexpr int kMaxRestoredBombs = board::kMaxBombs;

  // What the controller asks of the screens above it; the scene that holds the popups wires these up, and an
  // unset one does nothing (a board without screens, as in tests of the rules).
  struct Screens {
    std::function<void(bool)> completed;  // PCtr._PCompleted
    std::function<void(bool)> revive;     // PCtr._PReviva
    std::function<void(bool)> settings;   // PCtr._PSettings
    std::function<bool()> paused;         // PCtr.gamePause: a popup stops play
    // A rewarded video of a popup's own (codes 3 revive, 4 game-over gift, 5 completed gift) has closed.
    std::function<void(int code, bool rewarded)> video_outcome;
    // Back to the home screen, the level's screens hidden (a level that cannot be started).
    std::function<void()> home;
  };
  static Screens screens;

  // Where the level in play stands. One value decides what may still happen to it: the clock ticks only in
  // Playing and Settling, one outcome (Won, Defeated then Playing or Lost) is booked per level, and a level
  // left for the home screen (None) runs nothing until it is loaded again.
  enum class Phase : std::uint8_t {
    None,      // no level on screen: before the first deal, or left for the home screen
    Ready,     // dealt, the clock idle until the first removal
    Playing,   // the clock runs and the board takes taps
    Settling,  // a removal or the magic item is changing the board; its turn ends in settle()
    Defeated,  // the clock ran out or a bomb went off: the revive offer stands
    Won,       // the board was cleared
    Lost,      // the revive offer was declined or ran out
  };
  static Phase phase;
  // The clock reached 00:00 while a turn was settling: the defeat waits for the turn's outcome, since the
  // pair had been accepted before it.
  static bool time_up_pending;
  // The settings popup was asked for (its button, the app's pause) while a turn was settling: it opens when
  // the turn ends in play, and not at all if the turn ends the level.
  static bool settings_wanted;
  // Whether the clock ran when a rewarded video took the screen, so that its close resumes it.
  static bool clock_before_video;
  static bool video_suspended;
  static float time_scale_before_video;

  // ---- static state ----
  static GCtr* ins;
  static std::vector<std::string> _strLevel;
  static std::vector<int> _strLevelLine;        // file line number of each level row, for reports
  static board::Board model;                    // the board in play
  static std::vector<eng::Object*> totalBlock;  // the tile object of each cell, in cell index order
  static std::array<eng::Vec2, 4> _posAlign;
  static eng::Object* blockA;
  static eng::Object* blockB;
  static bool lockClickBlock;
  static eng::Object* obAtemp;
  static eng::Object* obBtemp;
  static std::int32_t typeDead;
  static bool autoSetting;
  static std::int32_t goldPlus;
  static std::int32_t typeAdsFull;
  static std::int32_t typeVideo;
  static const std::array<std::string, 11> strNoti;
  static constexpr int kNoticeNameRefused = 10;  // the backend refused the display name
  static const eng::RealWait timeReset;
  static const eng::RealWait timeGame;
  static const eng::RealWait timeCG;

  // ---- level fields ----
  std::int32_t _W = 8;
  std::int32_t _H = 10;
  IntArray _AlignDir = make_int_array({0, 1, 2, 3, 4});
  IntArray _AlignTurn = make_int_array({2, 2, 2, 2, 2});
  std::int32_t alignNArr = 0;
  std::int32_t alignNTurn = 0;
  std::int32_t _Numbomb = 2;
  std::vector<std::int32_t> _Turnbomb;  // the level's counters as dealt; the live ones are the model's
  std::int32_t _Gold = 0;
  std::int32_t _MaxNumImg = 6;
  std::int32_t _GroupImg = 0;
  IntArray _TimePlay = make_int_array({2, 30});
  // A column of the item table file an item, in the item table's order (rules/item_table.h).
  std::array<std::int32_t, table::kItemColumns> _LvUnlockItem{1, 1, 1};
  std::array<std::int32_t, table::kItemColumns> _PriceItem{1, 1, 1};
  // What an item button says a tap does, from the same tests the payment makes (count, then gold, then a
  // video): the count badge, the price on a coin, a video's play mark, the price dimmed (nothing pays and
  // no video can load), or the lock with the level it opens at.
  enum class ItemBadge { Count, Price, Video, Dim, Lock };
  // What the item buttons show since SetUIBtItem last drew them.
  std::array<ItemBadge, table::kItemColumns> shown_badges{ItemBadge::Lock, ItemBadge::Lock, ItemBadge::Lock};
  std::vector<eng::Text*> textBomb;  // the badge text of each bomb, by bomb number
  std::array<eng::Object*, 4> obCheckTemp{};
  bool timeGo = false;
  eng::SequenceHandle tPlay;
  std::uint8_t autoHintLv1 = 0;
  std::vector<eng::Object*> obT;
  std::vector<eng::Object*> obT2;
  // What happened to the board for observers (the driver's state): "removed C R", "shuffle auto",
  // "shuffle item", "notice N TEXT". Whoever reads it empties it; a front end that never reads it keeps
  // only the last kHappenedKept entries.
  static constexpr std::size_t kHappenedKept = 512;
  std::deque<std::string> happened;

  // ---- scene objects (set by the scene, as the editor would) ----
  eng::SpriteRenderer* BGR = nullptr;
  std::vector<std::string> sprBGR;
  std::vector<std::string> sprBlock1, sprBlock2, sprBlock3;
  std::vector<std::string> sprIconBt;
  std::vector<eng::Color> txColor;
  eng::Text* txGold = nullptr;
  eng::Text* txLevel = nullptr;
  eng::Text* txTime = nullptr;
  eng::Object* screenWait = nullptr;
  eng::Object* UI_GAME = nullptr;
  eng::Object* uiScreen = nullptr;  // the in-game interface: the top and bottom panels
  eng::Object* UI_POPUP = nullptr;
  eng::Object* boxBlock = nullptr;
  std::array<eng::Object*, 4> border{};
  eng::VirtualCamera* VCam = nullptr;
  eng::Object* panelTop = nullptr;
  eng::Object* panelBottom = nullptr;
  eng::Object* effBlockA = nullptr;
  eng::Object* effBlockB = nullptr;
  eng::Object* effEatGoldA = nullptr;
  eng::Object* effEatGoldB = nullptr;
  eng::Object* effMagicA = nullptr;
  eng::Object* effMagicB = nullptr;
  eng::Object* BOX = nullptr;
  eng::Object* LineTemp = nullptr;
  eng::Object* boxNoti = nullptr;
  eng::Object* MaskTransition = nullptr;
  eng::Object* txComing = nullptr;
  eng::Object* btHint = nullptr;
  eng::Object* btMagic = nullptr;
  eng::Object* btShuffle = nullptr;
  // Told where each shown picture went when a shuffle has permuted them (the model and the tiles already
  // show the new arrangement), so that the scene can show them travel. Unset: nothing is shown.
  std::function<void(const std::vector<board::Move>&)> shuffled;
  // Told what a press on a tile did, so that the scene can say it (spoken cues): a first tile picked, the
  // picked one put back, a pair joined (removed next) or refused; cells in the order they were picked, −1 for
  // none. Unset: nothing is told.
  enum class Pick { Picked, Dropped, Joined, Refused };
  std::function<void(Pick, int first, int second)> picked;

  // ---- level tables and game start ----
  void start() override;
  eng::Sequence fl();
  void loadOff();
  eng::Sequence Load_Level();
  eng::Sequence Load_inforItem();
  static bool loadLV();

  // ---- board ----
  static void CreateNewBoard();
  void SETCM();
  static eng::Vec3 cell_centre(int c, int r);  // from _posAlign[0]

  // ---- selection ----
  static void ClickBlock(eng::Object* ob);
  static void ResetSelect();
  static void ResetAllBlock();

  // ---- path finder ----
  static int cp(float X, float Y);
  static int cp1(float X, float Y, int _tp);
  static bool Checklineconnect();
  static bool checkL(eng::Vec2 pos, int tp);

  // ---- the turn step ----
  // Runs step(turn::Play&) on the board in play: the model is lent to the step (moved, not copied) and taken
  // back, so nothing may read the model while the step runs. The gravity program stays in alignNArr and
  // alignNTurn; a step that takes its code is given it. self_shuffles: the game still reshuffles a dead board
  // by itself.
  template <class StepFn>
  static turn::Step run_turn(StepFn&& step, bool self_shuffles = true) {
    turn::Play play;
    play.board = std::move(model);
    play.self_shuffles = self_shuffles;
    turn::Step out = step(play);
    model = std::move(play.board);
    return out;
  }
  // The game's random draws for a reshuffle: FScript::Shuffle on the strong source.
  static void shuffle_draw(std::vector<int>& order);

  // ---- removal ----
  static eng::Sequence ShowEffEat();
  static void CheckWin();
  // The end of a turn (a removal's gravity step, the magic item): the turn step's end (turn::end_turn) books
  // the win, the defeat that waited for the turn, or play on with the settings popup asked for meanwhile.
  static void settle();
  static void ShowText(eng::Vec3 pos, int vl, int ncl);
  static void LookSomething(eng::Vec3, const std::string&) {}
  static void SetScore(long long) {}

  // ---- gravity ----
  static eng::Sequence Align(int dir);
  eng::Sequence CG();
  static void advance_align_program();

  // ---- dead boards ----
  static eng::Sequence CheckShuffleFirstLoadLevel();
  // The in-play dead-board check, from the round the turn's end made (turn::end_turn) on: each reshuffle
  // shown with notice 4 before the next round, "No more move" when it gives up.
  static void AutoShuffle(const turn::Step& first_round);
  // Before the shuffle item unlocks, the game reshuffles a dead board by itself.
  static bool reshuffles_itself();
  static bool find_pair();
  // The shuffle item's step: the shown pictures are permuted and shown where they went.
  static void permute_shown();
  // Shows a reshuffle the turn step made: the record, the sound of the game's own, the pictures, the flights.
  static void show_reshuffle(const turn::Event& reshuffled);
  // The hint's pair from the dead-board check's last probe.
  static void keep_probe(board::Pair p);

  // ---- items ----
  static void _btHint();
  static void _btMagic();
  static void _btShuffle();
  static void RunHint();
  static void SetUIBtItem(int id);
  // What item k's button says a tap does (ItemBadge, from the same tests the payment makes).
  static ItemBadge item_badge(int k);
  static const char* badge_name(ItemBadge b);
  // The names of the three items in the language table's keys ("hint", "magic", "shuffle").
  static const char* item_key(int k);
  // At the start of the level an item opens at (the item table's unlock level, past the first level), a
  // notice says it is there now.
  static void announce_unlocks();

  // ---- clock, bombs, defeat ----
  static eng::Sequence TimePlayGame();
  // Starts the clock sequence into tPlay, stopping the one that runs: two would each take a second a second.
  void start_clock();
  // Shows a removal's countdown (the warnings, every badge's counter, the badge of a bomb gone off); a bomb
  // gone off is the defeat.
  static void bomb_countdown(const turn::Step& removal);
  static bool ResetGame();  // false when the level cannot be started
  // Ends the level in a defeat: typeDead is the cause (0 bomb, 1 time). Input locks, the clock stops and
  // the revive offer shows; a second defeat or one after the win does nothing.
  static void defeat(int cause);
  // The player asks for the settings popup (its button, Escape, the app's pause rule): it opens at once in
  // play, after the turn that is settling, and never over a level's outcome or on the home screen.
  static void request_settings();
  // The level on screen is left for the home screen: nothing of it runs until it is loaded again.
  static void leave_level();
  // A rewarded video takes the screen (true) or leaves it (false): the game holds still meanwhile, as when
  // the app is in the background.
  static void video_showing(bool showing);
  // The clock may run: a level is being played (not won, lost, awaiting its revive, or left).
  static bool clock_allowed() { return phase == Phase::Ready || phase == Phase::Playing || phase == Phase::Settling; }
  static void showComing();
  void on_app_pause(bool paused) override;
  static std::string time_text(int minutes, int seconds);

  // ---- level breaks and rewarded-video outcomes ----
  static eng::Sequence DelayCallOfAdsFull(float ti);
  static eng::Sequence DelayCallOfVideo(float ti);
  static eng::Sequence DelayCallOfVideoNoView(float ti);

  // ---- notices and transitions ----
  static void ShowNoti(int id);
  // The banner's words for notice `id` in the player's language.
  static std::string notice_text(int id);
  // A notice of the game's own, beyond the numbered ones: its text as given (already in the player's
  // language), recorded as "notice KEY TEXT".
  static void ShowNotice(const std::string& key, const std::string& text);
  static void record(std::string what);  // appends to ins->happened
  static void SetMaskTransition(bool sw, float delay, float delay2, bool playPos);

  // ---- the scene's mirror of the model ----
  // The tile object of cell i shows the model's cell: its picture and whether it is drawn.
  static void show_cell(int i);
  static void set_picture(int i);
  // The cell of a tile object, or −1 for anything else.
  static int cell_of(const eng::Object* o);
  static eng::Object* tile_at(int i) { return i < 0 ? nullptr : totalBlock[static_cast<std::size_t>(i)]; }
  // _Turnbomb with the live counters of the bombs on the board.
  std::vector<std::int32_t> turn_bombs() const;
  static bool screen_paused() { return screens.paused && screens.paused(); }

  // Shown tiles' SQR, or nullptr for an empty reference.
  static SQR* sqr(eng::Object* o);
};

// The in-game button component: forwards the item and settings buttons' taps.
class FBC : public eng::Component {
 public:
  static void ShowPopSetting();
  static void HintBlock();
  static void Magic();
  static void ShuffleBlock();
};
