// The account that follows the player: signing in by e-mail and password (or creating the account), this
// device linked to it, and the progress kept in the cloud. The server keeps the record with the most
// progress; the game takes the cloud's when it is ahead (the higher level wins, and with it that record's
// gold, items, theme and gift box), so a second device, or one whose save was lost, plays on from it.
// Writes go at the game's save moments while signed in, one at a time, the latest progress each time, and
// are tried again with a growing wait while the server does not answer.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/game_backend.h"

class AccountCtr : public eng::Component {
 public:
  static AccountCtr* ins;
  // The layout of the cloud save this game writes.
  static constexpr int kSchema = 1;
  // Writes at most this often while the progress keeps changing; a failed one waits from kRetryFirst,
  // doubling, up to kRetryMost.
  static constexpr double kWriteEvery = 2.0, kRetryFirst = 2.0, kRetryMost = 60.0;

  struct Hooks {
    std::function<void(int rank)> show_rank;  // the player's own rank, from 1
    std::function<void()> progress_taken;     // the cloud's progress replaced the local one
  };
  static Hooks hooks;
  // The player's rank on the level board as the server last counted it (from 1), none before.
  static std::optional<int> own_rank;

  struct SignInResult {
    bool ok = false;
    std::string error;         // for the player, when !ok
    std::string display_name;  // the account's own name (signing in), empty when it has none
  };
  // Opens the account (create: registers it with the e-mail, password and user name; else logs in with the
  // e-mail and password), links this device to it (the device's own progress merged by the server), then
  // reads its cloud save back. done runs once, on the main loop.
  static void SignIn(bool create, const std::string& email, const std::string& password, const std::string& username,
                     const std::function<void(SignInResult)>& done);
  // After any login of this device: reads the cloud save back, taking it when it is ahead, and from then
  // on writes the local progress while signed in. then (if any) runs once it is answered or failed.
  static void Pull(const std::function<void()>& then = nullptr);
  static void GetOwnRank();

  // The local save's fields that the cloud keeps.
  static eng::CloudSave local();
  // Takes a cloud save's progress when its level is ahead of the local one (and saves); true when it did.
  static bool take(const eng::CloudSave& s);

  void awake() override;
  void update() override;

 private:
  void put();
  void kept(const eng::CloudRecord& r);
  bool answering_ = false;  // a read of the cloud save has answered: writes may go
  bool in_flight_ = false;
  std::optional<eng::CloudSave> kept_;  // what the server holds, as far as this run knows
  double next_write_ = 0, retry_ = 0;
};
