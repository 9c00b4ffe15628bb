// A real clear of a day's puzzle for the server's tests: the hint's pair each turn, on the reshuffles the
// game draws, as a player would play it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/daily.h"
#include "core/path_finder.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace pfs::testing_support {

// The hint's pair each turn; where that leaves a board the reshuffles give up on, other tries take another
// joined pair now and then, as a player might.
inline std::vector<daily::Move> daily_clear(const std::string& date) {
  daily::Day day;
  if (!daily::deal_of_day(date, daily::table_rows(pairfall_shipped_assets().at("LEVEL"), "com.pairfall.puzzle"), day))
    return {};
  for (unsigned attempt = 0; attempt < 50; ++attempt) {
    daily::Generator g(daily::play_seed(day));
    daily::Generator pick(attempt);
    turn::Play play = daily::start(day, g);
    std::vector<daily::Move> moves;
    while (!play.board.cleared()) {
      std::vector<daily::Move> open;
      const board::Board& b = play.board;
      for (int i = 0; i < b.size(); ++i)
        for (int j = i + 1; j < b.size(); ++j)
          if (b.shown(i) && b.shown(j) && b.type(i) == b.type(j) && board::connect(b, i, j)) open.push_back({i, j});
      if (open.empty()) break;
      const board::Pair hint = board::first_pair(b);
      const daily::Move m = attempt == 0 || pick.range(0, 4) != 0
                                ? daily::Move{hint.a, hint.b}
                                : open[static_cast<std::size_t>(pick.range(0, static_cast<int>(open.size())))];
      moves.push_back(m);
      turn::play_pair(play, m.a, m.b, [&g](std::vector<int>& l) { g.shuffle(l); });
    }
    if (play.board.cleared()) return moves;
  }
  return {};
}

}  // namespace pfs::testing_support
