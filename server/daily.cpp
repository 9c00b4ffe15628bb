/*
 * Checks daily puzzle submissions and serves pages of the day's board, both as JSON answers. A
 * submission passes through member, date, time and move checks, then the deal for its date is
 * built from the level table and the moves are replayed on it; only an accepted replay reaches the
 * store. The board call checks its paging values and turns the store's entries into JSON. Both
 * calls share the small helpers for refusals and for reading members, and the store works in
 * milliseconds while the JSON shows seconds.
 */
#include "server/daily.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/daily.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace pfs {

using nlohmann::json;

namespace {

// The package identifier the shipped table's editor notes are marked with.
constexpr const char* kTablePackage = "com.pairfall.puzzle";
constexpr double kMaxSeconds = 86400;
constexpr int kMaxBoardPage = 100;

const std::vector<std::string>& level_rows() {
  // Built once, on the first call; at() throws if the asset is missing, and the next call then
  // tries again.
  static const std::vector<std::string> rows = daily::table_rows(pairfall_shipped_assets().at("LEVEL"), kTablePackage);
  return rows;
}

// Text that is not valid UTF-8 gets replacement characters instead of making dump throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer refusal(int status, const char* code, const std::string& message) {
  return {status, error_body(code, message), {}};
}
Answer bad(const std::string& message) { return refusal(400, "bad_request", message); }

bool only_members(const json& body, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : body.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) return false;
  }
  return true;
}

// A whole number in [lo, hi] or nothing.
bool whole(const json* v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!v) return false;
  // Unsigned values are compared before the cast, since one above the int64 range would turn
  // negative. hi must not be negative here. A number written 1.0 is a float and is refused.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<std::int64_t>(u);
  } else if (v->is_number_integer()) {
    out = v->get<std::int64_t>();
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}

// The pointer leads into body, so it is valid only while body lives unchanged.
const json* member(const json& body, const char* key) {
  const auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

Answer daily_submit(Store& store, std::int64_t account_id, const json& body, std::int64_t now_us) {
  if (!only_members(body, {"date", "seconds", "moves"}))
    return bad("unknown member (this call takes only its own members)");
  const json* date = member(body, "date");
  std::int64_t day = 0;
  if (!date || !date->is_string() || !daily::day_number(date->get_ref<const std::string&>(), day))
    return bad("date: a date written YYYY-MM-DD");
  // Microseconds become whole days since 1970: 172800000000 gives 172800 seconds and day 2, so
  // days 2 and 1 are accepted.
  const std::int64_t today = now_us / 1000000 / 86400;
  if (day != today && day != today - 1) return bad("date: today or yesterday (UTC)");
  const json* seconds = member(body, "seconds");
  if (!seconds || !seconds->is_number()) return bad("seconds: a number is required");
  const double s = seconds->get<double>();
  if (!std::isfinite(s) || s <= 0 || s > kMaxSeconds) return bad("seconds: more than 0, at most 86400");
  const json* list = member(body, "moves");
  // The size is checked before the loop, which bounds the parsing and the replay for one request.
  if (!list || !list->is_array() || list->size() > static_cast<std::size_t>(board::kMaxCells / 2))
    return bad("moves: an array of at most " + std::to_string(board::kMaxCells / 2) + " pairs of cells");
  std::vector<daily::Move> moves;
  for (const json& m : *list) {
    std::int64_t a = 0, b = 0;
    if (!m.is_array() || m.size() != 2 || !whole(&m[0], 0, board::kMaxCells, a) ||
        !whole(&m[1], 0, board::kMaxCells, b))
      return bad("moves: each move is [a, b], two cell indices");
    moves.push_back({static_cast<int>(a), static_cast<int>(b)});
  }

  daily::Day deal;
  if (!daily::deal_of_day(date->get_ref<const std::string&>(), level_rows(), deal))
    return refusal(404, "not_found", "no daily puzzle for that date");
  const daily::Verdict v = daily::replay(deal, moves, s);
  if (!v.accepted()) {
    std::string why = daily::refusal_name(v.refusal);
    // A negative move index means the refusal is not tied to one move, so none is named.
    if (v.move >= 0) why += " (move " + std::to_string(v.move) + ")";
    return refusal(400, "implausible", "the moves do not support that time: " + why);
  }
  // The time is rounded to milliseconds once, and the answer is built from the rounded value:
  // 12.3456 is stored as 12346 and reported as 12.346.
  const auto millis = static_cast<std::int64_t>(std::llround(s * 1000));
  // kept is the time the store returns after the write, reported as best_seconds beside the
  // submitted one.
  const std::int64_t kept = store.put_daily(account_id, deal.date, millis, v.moves, now_us);
  return {200,
          dump(json{{"date", deal.date},
                    {"seconds", static_cast<double>(millis) / 1000},
                    {"best_seconds", static_cast<double>(kept) / 1000},
                    {"moves", v.moves}}),
          {}};
}

Answer daily_board(Store& store, const json& body) {
  if (!only_members(body, {"date", "start", "max"}))
    return bad("unknown member (this call takes only its own members)");
  const json* date = member(body, "date");
  std::int64_t day = 0, start = 0, max = 0;
  if (!date || !date->is_string() || !daily::day_number(date->get_ref<const std::string&>(), day))
    return bad("date: a date written YYYY-MM-DD");
  // whole() is false for a null pointer too, so a missing member gets the same message as a bad
  // one.
  if (!whole(member(body, "start"), 0, 2147483647, start)) return bad("start: a whole number from 0 to 2147483647");
  if (!whole(member(body, "max"), 1, kMaxBoardPage, max)) return bad("max: a whole number from 1 to 100");
  // Starting from an array makes an empty page [] rather than null.
  json entries = json::array();
  // The id is sent as a string because a client that reads numbers as doubles loses exactness
  // above 2^53.
  for (const DailyEntry& e : store.daily_board(date->get_ref<const std::string&>(), start, static_cast<int>(max)))
    entries.push_back({{"position", e.position},
                       {"account_id", std::to_string(e.account_id)},
                       {"display_name", e.display_name},
                       {"seconds", static_cast<double>(e.millis) / 1000},
                       {"moves", e.moves}});
  return {200, dump(json{{"entries", std::move(entries)}}), {}};
}

}  // namespace pfs
