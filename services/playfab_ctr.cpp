// The backend controller's session, its requests and their handlers.
#include "services/playfab_ctr.h"

#include "core/level_table.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "rules/gctr.h"
#include "services/account_ctr.h"
#include "state/config.h"
#include "state/dt.h"

playFabCtr* playFabCtr::ins = nullptr;
std::string playFabCtr::idUserPlayFab;
playFabCtr::Hooks playFabCtr::hooks;
std::vector<eng::LeaderboardEntry> playFabCtr::last_board;
std::string playFabCtr::name_kept;
std::string playFabCtr::daily_status;
playFabCtr::Session playFabCtr::session = playFabCtr::Session::none;
std::vector<std::function<void(bool)>> playFabCtr::waiting;
bool playFabCtr::was_reachable = false;
bool playFabCtr::sending = false;
std::string playFabCtr::profile_sent;

namespace {
using Fail = eng::GameBackend::Fail;
eng::GameBackend* backend() { return eng::Engine::current().platform().backend; }
void nothing() {}
void ignore(const eng::BackendError&) {}
const eng::BackendError kOffline{0, "unreachable", "offline"};

// The statistics SaveStats takes, by the names the board and the server know, from their saved order.
std::vector<eng::Statistic> named(const std::vector<std::int32_t>& v) {
  static const char* const kNames[] = {"UserCountry", "UserAavatar", "UserLevel"};
  std::vector<eng::Statistic> out;
  for (std::size_t i = 0; i < v.size() && i < 3; ++i) out.push_back({kNames[i], v[i]});
  return out;
}
}  // namespace

void playFabCtr::awake() {
  if (ins) return;
  ins = this;
  engine().dont_destroy_on_load(object());
}

void playFabCtr::start() {
  if (ins != this) return;
  if (eng::GameBackend* b = backend(); b && !b->has_title()) b->set_title(config::get("backend_title", "pairfall"));
  was_reachable = reachable();
  // Once a run the signed-in player's row is brought up to date (the server keeps the best value), so that
  // a player whose last upload went to another server, or to none, is on the board.
  if (DT::USER_LOGIN && !DT::UPLOAD_STATS) queue_stats();
  Login();
}

void playFabCtr::update() {
  if (ins != this) return;
  // The server (or the network) is back: the login the run still lacks, and what waited, go now.
  const bool now = reachable();
  if (now && !was_reachable) {
    Login();
    if (hooks.online) hooks.online();
  }
  was_reachable = now;
}

bool playFabCtr::reachable() {
  eng::GameBackend* b = backend();
  const eng::Device* d = eng::Engine::current().platform().device;
  return b && d && d->reachable && b->reach() != eng::BackendReach::offline;
}

const char* playFabCtr::reach_name() {
  eng::GameBackend* b = backend();
  if (b && b->reach() == eng::BackendReach::stand_in) return "stand-in";
  return reachable() ? "online" : "offline";
}

int playFabCtr::queued() { return DT::UPLOAD_STATS ? 1 : 0; }

std::vector<eng::Statistic> playFabCtr::stats() { return named({DT::USER_COUNTRY, DT::USER_AVATAR, DT::LEVEL + 1}); }

void playFabCtr::ensure_session(std::function<void(bool)> then) {
  eng::GameBackend* b = backend();
  auto* d = eng::Engine::current().platform().device;
  if (session == Session::in) return then(true);
  if (!b || !d || !reachable()) return then(false);
  waiting.push_back(std::move(then));
  if (session == Session::asking) return;
  session = Session::asking;
  auto settle = [](bool in) {
    session = in ? Session::in : Session::none;
    auto w = std::move(waiting);
    waiting.clear();
    for (auto& fn : w) fn(in);
  };
  b->login_device(
      d->device_id, true, [settle](const std::string&) { settle(true); },
      [settle](const eng::BackendError& e) {
        eng::log_line("login: " + e.report());
        settle(false);
      });
}

void playFabCtr::with_session(std::function<void(Fail)> call, Fail fail, bool again) {
  if (!reachable()) {
    if (fail) fail(kOffline);
    return;
  }
  ensure_session([call = std::move(call), fail = std::move(fail), again](bool in) {
    if (!in) {
      if (fail) fail(kOffline);
      return;
    }
    call([call, fail, again](const eng::BackendError& e) {
      // The ticket expired or the server forgot it: one more login, then the same call once more.
      if (e.status == 401 && !again) {
        // Several calls refused at once make one login: the first starts it, the others wait for it.
        if (session == Session::in) session = Session::none;
        with_session(call, fail, true);
      } else if (fail) {
        fail(e);
      }
    });
  });
}

void playFabCtr::Login() {
  ensure_session([](bool in) {
    if (in) OnLoginSuccess(std::string());
  });
}

void playFabCtr::SubmitDaily() {
  if (DT::DAILY_PENDING.empty() || !backend()) return;
  // "DATE MILLIS a,b,a,b,..."
  const std::string pending = DT::DAILY_PENDING;
  const auto fields = table::split(pending, ' ');
  std::vector<eng::DailyMove> moves;
  const auto cells = fields.size() == 3 ? table::split(fields[2], ',') : std::vector<std::string>{};
  const auto millis = fields.size() == 3 ? table::parse_int(fields[1]) : std::nullopt;
  for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
    const auto a = table::parse_int(cells[i]), c = table::parse_int(cells[i + 1]);
    if (a && c) moves.push_back({*a, *c});
  }
  if (!millis || moves.empty() || moves.size() * 2 != cells.size()) {
    eng::log_line("daily: the queued clear cannot be read; it is dropped");
    DT::DAILY_PENDING.clear();
    saveSystem::SaveData();
    return;
  }
  const auto done = [pending](const std::string& status) {
    daily_status = status;
    if (DT::DAILY_PENDING == pending) {
      DT::DAILY_PENDING.clear();
      saveSystem::SaveData();
    }
  };
  daily_status = "queued";
  with_session(
      [date = fields[0], seconds = static_cast<double>(*millis) / 1000, moves, done](Fail fail) {
        eng::GameBackend* b = backend();
        if (!b) return fail(kOffline);
        b->daily_submit(
            date, seconds, moves, [done](const eng::DailyResult&) { done("sent"); }, std::move(fail));
      },
      [done](const eng::BackendError& e) {
        eng::log_line("daily submit: " + e.report());
        // Unreachable, failed or refused for a moment: kept for the next login that answers. A refusal of
        // the clear itself is final.
        if (e.status < 400 || e.status >= 500 || e.status == 401 || e.status == 429) return;
        done(e.code.empty() ? "refused" : e.code);
      });
}

void playFabCtr::OnLoginSuccess(const std::string&) {
  SubmitDaily();
  // A device linked to an account logs into it: its cloud save comes back even when the local one was lost.
  AccountCtr::Pull();
  if (!DT::USER_LOGIN) return;
  flush();
  // An upload under way reads the board and the rank once it has landed; read them now only without one.
  if (!sending) {
    GetLeaderboarder();
    AccountCtr::GetOwnRank();
  }
}

void playFabCtr::queue_stats() {
  std::vector<std::int32_t> values;
  for (const eng::Statistic& s : stats()) values.push_back(s.value);
  // Coalesced: a newer upload replaces one that has not gone yet.
  DT::UPLOAD_STATS = make_int_array(std::move(values));
}

void playFabCtr::SaveStats() {
  if (!DT::USER_LOGIN) return;
  queue_stats();
  flush();
}

void playFabCtr::flush() {
  if (!DT::USER_LOGIN || !reachable()) return;
  send_profile();
  if (sending || !DT::UPLOAD_STATS) return;
  const IntArray sent = DT::UPLOAD_STATS;
  sending = true;
  with_session(
      [sent](Fail fail) {
        eng::GameBackend* b = backend();
        if (!b) return fail(kOffline);
        b->execute_cloud(
            "SaveStats", named(*sent), true,
            [sent] {
              sending = false;
              if (DT::UPLOAD_STATS == sent) {
                DT::UPLOAD_STATS = nullptr;
                saveSystem::SaveData();
                // The board and the player's place on it as the upload left them.
                GetLeaderboarder();
                AccountCtr::GetOwnRank();
              } else {
                flush();  // a newer one came while this one travelled
              }
            },
            std::move(fail));
      },
      [sent](const eng::BackendError& e) {
        sending = false;
        eng::log_line("SaveStats: " + e.report());
        // The board was left to the upload's answer: a server that answered still shows it.
        if (e.status != 0) {
          GetLeaderboarder();
          AccountCtr::GetOwnRank();
        }
        // Not reached, or the server failed or asked for a pause: it waits for the next chance. Refused
        // for what it says: sent again it would be refused again.
        if (e.status != 0 && e.status != 429 && e.status < 500 && DT::UPLOAD_STATS == sent) {
          DT::UPLOAD_STATS = nullptr;
          saveSystem::SaveData();
        }
      });
}

void playFabCtr::send_profile() {
  eng::GameBackend* b = backend();
  if (!b) return;
  // The password goes to the client only, which sends it over its secure channel and never logs it. None
  // while it is not known (the next sign-in attaches it): the account keeps the first one it is given.
  const auto pass = DT::account_password();
  const std::string profile = DT::USER_MAIL + '\n' + DT::USER_NAME + '\n' + (pass ? "1" : "0");
  if (!DT::USER_LOGIN || profile == profile_sent) return;
  profile_sent = profile;
  auto again_later = [](const eng::BackendError& e) {
    if (e.status == 0 || e.status >= 500) profile_sent.clear();
  };
  if (pass)
    with_session(
        [pass](Fail fail) {
          backend()->add_username_password(DT::USER_MAIL, *pass, DT::USER_ID, nothing, std::move(fail));
        },
        again_later);
  const std::string sent = DT::USER_NAME;
  with_session(
      [sent](Fail fail) {
        backend()->update_display_name(
            sent, [sent] { name_kept = sent; }, std::move(fail));
      },
      [sent, again_later](const eng::BackendError& e) {
        again_later(e);
        if (e.status != 400) return;  // not reached, or failed: the name goes again at the next chance
        eng::log_line("display name refused: " + e.report());
        // The player must not see a name the board never took; a name changed since stays.
        if (DT::USER_NAME == sent && !name_kept.empty() && name_kept != sent) {
          DT::USER_NAME = name_kept;
          saveSystem::SaveData();
          if (hooks.show_name) hooks.show_name();
        }
        GCtr::ShowNoti(GCtr::kNoticeNameRefused);
      });
  with_session(
      [](Fail fail) {
        backend()->account_info(
            DT::USER_MAIL, [](const std::string& id) { idUserPlayFab = id; }, std::move(fail));
      },
      again_later);
}

void playFabCtr::GetLeaderboarder() {
  with_session(
      [](Fail fail) { backend()->leaderboard("UserLevel", 0, kLeaderboardRows, onGetLeaderboard, std::move(fail)); },
      ignore);
}

void playFabCtr::onGetLeaderboard(const std::vector<eng::LeaderboardEntry>& entries) {
  last_board = entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Until the account id has arrived it is empty, and no row is marked as the player's own.
    const bool own = !idUserPlayFab.empty() && entries[i].account_id == idUserPlayFab;
    if (hooks.show_entry) hooks.show_entry(entries[i], static_cast<int>(i), own);
  }
}

void playFabCtr::Register() {
  eng::GameBackend* b = backend();
  if (!b) return;
  const auto pass = DT::account_password();
  if (!pass) return;
  b->register_user(
      DT::USER_MAIL, *pass, DT::USER_ID,
      [](const std::string&) {
        session = Session::in;  // the registration's ticket is the run's session from now on
        SaveStats();
        GetLeaderboarder();
      },
      [](const eng::BackendError& e) { eng::log_line("<color=yellow>dang ki loi " + e.report() + "</color>"); });
}

void playFabCtr::setStats() {
  with_session(
      [](Fail fail) {
        backend()->update_statistics(
            stats(), [] { eng::log_line("User statistics updated"); }, std::move(fail));
      },
      [](const eng::BackendError& e) { eng::log_line("error: " + e.report()); });
}

void playFabCtr::GetStats() {
  with_session([](Fail fail) { backend()->get_statistics(OnGetStats, std::move(fail)); },
               [](const eng::BackendError& e) { eng::log_line("error: " + e.report()); });
}

void playFabCtr::OnGetStats(const std::vector<eng::Statistic>& stats) {
  // Names not listed here are ignored, and a statistic absent from the answer leaves its DT value
  // alone.
  for (const eng::Statistic& s : stats) {
    if (s.name == "UserCountry") DT::USER_COUNTRY = s.value;
    else if (s.name == "UserAavatar") DT::USER_AVATAR = s.value;
    else if (s.name == "UserLevel") DT::LEVEL = s.value - 1;
  }
  saveSystem::SaveData();
}
