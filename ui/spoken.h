// Spoken cues: what a sighted player sees, said in short sentences in the game's language, for a screen
// reader. The game makes them; a front end takes them every frame (GameApp::take_spoken) and hands them to
// its speech (the web page writes them into a live region).
#pragma once
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class GCtr;

namespace pairfall {

struct SpokenCue {
  std::string text;
  bool assertive = false;  // a warning: read at once, over whatever is being read
};

// A sentence of the language table (LANGUAGE.csv through LM::GV) with {0}, {1}, ... filled in. A key the
// table lacks is said as the key itself, so that a gap is heard rather than silence.
std::string sentence(const std::string& key, std::initializer_list<std::string> args = {});
// The name of a picture kind of the board in play ("Frog"), from the pic_ rows of the table.
std::string picture_name(int type);
// "column 3, row 5": counted from 1, as people count.
std::string place_name(int column, int row);
// What a cell holds and where: "Frog, bomb 4, picked, column 3, row 5", or "Empty, column 3, row 5".
std::string cell_description(int cell);
// A named button as the focus reaches it: its label and what it is ("Resume button", "Music on").
std::string button_description(const std::string& name);

class Commentary {
 public:
  // Cues kept for each reader; when one never takes them (a driver that reads no state) the oldest go.
  static constexpr std::size_t kKept = 200;
  void say(std::string text, bool assertive = false);
  // Everything said since the last call, for the front end's speech and for the state JSON apart.
  std::vector<SpokenCue> take_for_front_end();
  std::vector<std::string> take_for_state();
  // Listens to the controller's picks and shuffles, once the game scene is built.
  void attach(GCtr& g);
  // After every frame: a new screen on top ("Home", "Game", a popup's name, "Sponsor", or "" while
  // nothing takes input) and what changed on the board: removals, bombs near going off, the clock's
  // warning, notices, hints and the coming slide.
  void watch(const std::string& top);

 private:
  void announce(const std::string& top, const std::string& was);
  void watch_board(bool live);
  std::deque<SpokenCue> front_end_;
  std::deque<std::string> state_;
  std::string top_;
  bool live_ = false;  // the board had the screen the frame before
  // Shown tiles by picture kind + 1 (gold is -1), as last seen and as seen now; the counters as last seen and
  // now; the hinted cells. Kept across frames and swapped, so that watching an idle board allocates nothing.
  std::vector<int> counts_, counts_now_;
  std::vector<int> bombs_, bombs_now_;
  std::vector<int> hint_now_;
  bool clock_warned_ = false;
  double notice_at_ = -1;
  std::vector<int> hint_;  // the hinted cells last told
  int slide_ = 0;
};

}  // namespace pairfall
