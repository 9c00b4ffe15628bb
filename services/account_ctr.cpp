// The account controller: sign-in, the device link and the cloud save's reads and writes.
#include "services/account_ctr.h"

#include <algorithm>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "state/dt.h"

// Signs a player in and keeps the progress held in DT in step with a cloud save. Sign-in is a
// chain of backend callbacks that ends in Pull, whose successful read lets update start writing.
// From then on update offers local progress whenever it differs from kept_, the save last returned
// or refused by the server, with one write in flight at a time. A cloud save replaces local
// progress only when its level is higher.
AccountCtr* AccountCtr::ins = nullptr;
AccountCtr::Hooks AccountCtr::hooks;
std::optional<int> AccountCtr::own_rank;

namespace {
eng::GameBackend* backend() { return eng::Engine::current().platform().backend; }
double now() { return eng::Engine::current().clock().real_time; }

// What the player is told of a refused sign-in; the code decides, never the server's message.
std::string sign_in_error(const eng::BackendError& e, bool create) {
  if (e.status == 0 || e.status >= 500) return "No answer from the server: try again later";
  if (e.status == 429) return "Too many tries: wait a minute and try again";
  if (create && e.status == 409) return "That e-mail has an account: sign in instead";
  if (e.code == "invalid_credentials") return "Wrong e-mail or password";
  if (e.status == 409) return "This device is signed in to another account";
  if (e.status == 403) return "This account cannot sign in";
  if (e.status == 400) return create ? "Check the e-mail and password" : "Wrong e-mail or password";
  return "Signing in failed: try again";
}
}  // namespace

void AccountCtr::awake() {
  // The first instance stays in charge; a later one returns here and its update does nothing,
  // because ins is not itself.
  if (ins) return;
  ins = this;
  engine().dont_destroy_on_load(object());
}

eng::CloudSave AccountCtr::local() {
  eng::CloudSave s;
  // DT counts levels from 0 and the save from 1: LEVEL 4 is offered as 5.
  s.level = DT::LEVEL + 1;
  s.gold = std::max<std::int64_t>(0, DT::GOLD);
  s.hint = std::max(0, DT::ITEM_HINT);
  s.magic = std::max(0, DT::ITEM_MAGIC);
  s.shuffle = std::max(0, DT::ITEM_SHUFFLE);
  s.theme = std::clamp(DT::ID_THEME, 0, 4);
  s.gift_value = std::max(0, DT::GIFT_VALUE);
  s.gift_shown = std::clamp(DT::GIFT_VALUE_OLD, 0, kGiftBoxFull);
  return s;
}

bool AccountCtr::take(const eng::CloudSave& s) {
  // With LEVEL 4, a save at level 5 is a tie and is declined, so local gold and items stand; level
  // 6 is taken and sets LEVEL to 5.
  if (s.level <= DT::LEVEL + 1 || s.level - 1 > kMaxLevelIndex) return false;
  eng::log_line("account: the cloud save is ahead (level " + std::to_string(s.level) + "); the game plays on from it");
  DT::LEVEL = s.level - 1;
  DT::GOLD = std::min<std::int64_t>(s.gold, kMaxGold);
  // The cap is applied in 64 bits before the cast, so a large count is cut down and not wrapped.
  DT::ITEM_HINT = static_cast<std::int32_t>(std::min<std::int64_t>(s.hint, kMaxCount));
  DT::ITEM_MAGIC = static_cast<std::int32_t>(std::min<std::int64_t>(s.magic, kMaxCount));
  DT::ITEM_SHUFFLE = static_cast<std::int32_t>(std::min<std::int64_t>(s.shuffle, kMaxCount));
  DT::ID_THEME = s.theme;
  DT::GIFT_VALUE = static_cast<std::int32_t>(std::min<std::int64_t>(s.gift_value, kMaxCount));
  DT::GIFT_VALUE_OLD = std::clamp(s.gift_shown, 0, kGiftBoxFull);
  saveSystem::SaveData();
  if (hooks.progress_taken) hooks.progress_taken();
  return true;
}

void AccountCtr::kept(const eng::CloudRecord& r) {
  if (!r.save) return;
  take(*r.save);
  // Kept even when take declined it: if the cloud has level 3 and the game level 5, the two differ
  // and update offers the local save.
  kept_ = r.save;
}

// Runs then on success, on failure and with no backend, so a caller waiting on it still goes on.
void AccountCtr::Pull(const std::function<void()>& then) {
  eng::GameBackend* b = backend();
  if (!b || !ins) {
    if (then) then();
    return;
  }
  b->save_get(
      [then](const eng::CloudRecord& r) {
        if (ins) {
          ins->kept(r);
          // With no save in the cloud, an empty kept_ makes update offer whatever is held locally.
          if (!r.save) ins->kept_.reset();
          // Set only after a successful read, so local progress is not written before the cloud's
          // has been seen.
          ins->answering_ = true;
        }
        if (then) then();
      },
      [then](const eng::BackendError& e) {
        eng::log_line("account: the cloud save was not read: " + e.report());
        if (then) then();
      });
}

void AccountCtr::GetOwnRank() {
  if (eng::GameBackend* b = backend())
    b->leaderboard_around(
        "UserLevel", 0,
        [](const eng::AroundMe& a) {
          own_rank = a.rank;
          if (a.rank && hooks.show_rank) hooks.show_rank(*a.rank);
        },
        [](const eng::BackendError&) {});
}

void AccountCtr::update() {
  if (ins != this || !answering_ || !DT::USER_LOGIN || in_flight_ || now() < next_write_) return;
  if (kept_ && *kept_ == local()) return;
  put();
}

void AccountCtr::put() {
  eng::GameBackend* b = backend();
  if (!b) return;
  in_flight_ = true;
  // A copy, since DT may change before the answer comes and a refusal must mark exactly what was
  // sent.
  const eng::CloudSave offered = local();
  b->save_put(
      offered, kSchema,
      [this](const eng::CloudRecord& r) {
        in_flight_ = false;
        retry_ = 0;
        next_write_ = now() + kWriteEvery;
        kept(r);
      },
      [this, offered](const eng::BackendError& e) {
        in_flight_ = false;
        if (e.status == 400 || e.status == 413) {
          // The server will never take this one: not sent again until the progress changes.
          eng::log_line("account: the cloud save was refused: " + e.report());
          // Makes update's comparison match until local progress changes.
          kept_ = offered;
          return;
        }
        // The wait starts at kRetryFirst, doubles with each further failure up to kRetryMost, and
        // is reset by a successful write.
        retry_ = retry_ <= 0 ? kRetryFirst : std::min(kRetryMost, retry_ * 2);
        next_write_ = now() + retry_;
      });
}

void AccountCtr::SignIn(bool create, const std::string& email, const std::string& password, const std::string& username,
                        const std::function<void(SignInResult)>& done) {
  eng::GameBackend* b = backend();
  auto* d = eng::Engine::current().platform().device;
  if (!b || !d) {
    done({false, "No connection: try again later", ""});
    return;
  }
  const std::string device = d->device_id;
  // Shared by opening the account, linking and the board lookup, so a failure in any of them ends
  // the sign-in with a message.
  auto failed = [done, create](const eng::BackendError& e) {
    eng::log_line(std::string("account: ") + (create ? "creating the account" : "signing in") + " failed: " + e.code);
    done({false, sign_in_error(e, create), ""});
  };
  auto linked = [done, failed, create](const std::string&) {
    eng::GameBackend* now_b = backend();
    if (!now_b) return;
    // The account's name on the board, when it has one: signing in shows the player's own name.
    now_b->leaderboard_around(
        "UserLevel", 0,
        [done, create](const eng::AroundMe& a) {
          std::string name;
          for (const eng::LeaderboardEntry& e : a.entries)
            if (a.rank && e.rank == *a.rank) name = e.display_name;
          own_rank = a.rank;
          // A failed cloud read still reports success here, as Pull calls back either way.
          Pull([done, create, name] { done({true, "", create ? std::string() : name}); });
        },
        failed);
  };
  // The device is linked only once the account is open.
  auto opened = [device, linked, failed](const std::string&) {
    if (eng::GameBackend* now_b = backend()) now_b->link_device(device, linked, failed);
  };
  if (create) b->register_user(email, password, username, opened, failed);
  else b->login_email(email, password, opened, failed);
}
