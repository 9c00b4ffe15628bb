// The backend controller's requests and their handlers.
#include "services/playfab_ctr.h"

#include "core/level_table.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "rules/gctr.h"
#include "state/config.h"
#include "state/dt.h"

playFabCtr* playFabCtr::ins = nullptr;
std::string playFabCtr::idUserPlayFab;
playFabCtr::Hooks playFabCtr::hooks;
std::vector<eng::LeaderboardEntry> playFabCtr::last_board;
std::string playFabCtr::name_kept;
std::string playFabCtr::daily_status;

namespace {
eng::GameBackend* backend() { return eng::Engine::current().platform().backend; }
void nothing() {}
void ignore(const eng::BackendError&) {}
}  // namespace

void playFabCtr::awake() {
  if (ins) return;
  ins = this;
  engine().dont_destroy_on_load(object());
}

void playFabCtr::start() {
  if (ins != this) return;
  if (eng::GameBackend* b = backend(); b && !b->has_title()) b->set_title(config::get("backend_title", "pairfall"));
  Login();
}

std::vector<eng::Statistic> playFabCtr::stats() {
  return {{"UserCountry", DT::USER_COUNTRY}, {"UserAavatar", DT::USER_AVATAR}, {"UserLevel", DT::LEVEL + 1}};
}

void playFabCtr::Login() {
  eng::GameBackend* b = backend();
  auto* d = eng::Engine::current().platform().device;
  if (!b || !d) return;
  b->login_device(d->device_id, true, OnLoginSuccess, ignore);
}

void playFabCtr::SubmitDaily() {
  eng::GameBackend* b = backend();
  if (!b || DT::DAILY_PENDING.empty()) return;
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
  daily_status = "queued";
  b->daily_submit(
      fields[0], static_cast<double>(*millis) / 1000, moves,
      [pending](const eng::DailyResult&) {
        daily_status = "sent";
        if (DT::DAILY_PENDING == pending) {
          DT::DAILY_PENDING.clear();
          saveSystem::SaveData();
        }
      },
      [pending](const eng::BackendError& e) {
        eng::log_line("daily submit: " + e.report());
        // Unreachable, failed or not logged in yet: kept for the next login. A refusal is final.
        if (e.status < 400 || e.status >= 500 || e.status == 401 || e.status == 429) return;
        daily_status = e.code.empty() ? "refused" : e.code;
        if (DT::DAILY_PENDING == pending) {
          DT::DAILY_PENDING.clear();
          saveSystem::SaveData();
        }
      });
}

void playFabCtr::OnLoginSuccess(const std::string&) {
  SubmitDaily();
  if (!DT::USER_LOGIN) return;
  SaveStats();
  GetLeaderboarder();
}

void playFabCtr::SaveStats() {
  eng::GameBackend* b = backend();
  if (!b) return;
  b->execute_cloud("SaveStats", stats(), true, nothing,
                   [](const eng::BackendError& e) { eng::log_line("SaveStats: " + e.report()); });
  // The password goes to the client only, which sends it over its secure channel and never logs it. None
  // while it is not known (the next login with the sign-in attaches it): the account keeps the first one
  // it is given.
  if (const auto pass = DT::account_password())
    b->add_username_password(DT::USER_MAIL, *pass, DT::USER_ID, nothing, ignore);
  const std::string sent = DT::USER_NAME;
  b->update_display_name(
      sent, [sent] { name_kept = sent; },
      [sent](const eng::BackendError& e) {
        if (e.status != 400) return;  // not reached, or failed: the name goes again at the next login
        eng::log_line("display name refused: " + e.report());
        // The player must not see a name the board never took; a name changed since stays.
        if (DT::USER_NAME == sent && !name_kept.empty() && name_kept != sent) {
          DT::USER_NAME = name_kept;
          saveSystem::SaveData();
          if (hooks.show_name) hooks.show_name();
        }
        GCtr::ShowNoti(GCtr::kNoticeNameRefused);
      });
  b->account_info(
      DT::USER_MAIL, [](const std::string& id) { idUserPlayFab = id; }, ignore);
}

void playFabCtr::GetLeaderboarder() {
  if (eng::GameBackend* b = backend()) b->leaderboard("UserLevel", 0, kLeaderboardRows, onGetLeaderboard, ignore);
}

void playFabCtr::onGetLeaderboard(const std::vector<eng::LeaderboardEntry>& entries) {
  last_board = entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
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
        SaveStats();
        GetLeaderboarder();
      },
      [](const eng::BackendError& e) { eng::log_line("<color=yellow>dang ki loi " + e.report() + "</color>"); });
}

void playFabCtr::setStats() {
  if (eng::GameBackend* b = backend())
    b->update_statistics(
        stats(), [] { eng::log_line("User statistics updated"); },
        [](const eng::BackendError& e) { eng::log_line("error: " + e.report()); });
}

void playFabCtr::GetStats() {
  if (eng::GameBackend* b = backend())
    b->get_statistics(OnGetStats, [](const eng::BackendError& e) { eng::log_line("error: " + e.report()); });
}

void playFabCtr::OnGetStats(const std::vector<eng::Statistic>& stats) {
  for (const eng::Statistic& s : stats) {
    if (s.name == "UserCountry") DT::USER_COUNTRY = s.value;
    else if (s.name == "UserAavatar") DT::USER_AVATAR = s.value;
    else if (s.name == "UserLevel") DT::LEVEL = s.value - 1;
  }
  saveSystem::SaveData();
}
