// The daily puzzle's calls: a submitted clear is replayed on the day's deal (core's replay, on the shipped
// level table) before its time counts, and the day's board ranks the best time of each account.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>

#include "server/service.h"
#include "server/store.h"

namespace pfs {

// POST /v1/daily/submit {date, seconds, moves: [[a, b], ...]} for the session's account; now_us the server's
// clock. The date is today or yesterday (UTC): a clear finished before midnight may arrive after it.
Answer daily_submit(Store& store, std::int64_t account_id, const nlohmann::json& body, std::int64_t now_us);
// POST /v1/daily/board {date, start, max}.
Answer daily_board(Store& store, const nlohmann::json& body);

}  // namespace pfs
