// An in-process game backend with the requests and replies of the real one: accounts by device, e-mail
// and user name, statistics, a leaderboard of any statistic. Replies come at the next pump, as a network's
// would, and every request fails as unreachable while the device is offline. It keeps its accounts for
// the life of the object only, passwords among them (in the clear: nothing here outlives the run).
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/game_backend.h"

namespace eng {

class LocalBackend : public GameBackend {
 public:
  explicit LocalBackend(const Device& device) : device_(device) {}
  bool has_title() const override { return !title_.empty(); }
  void set_title(const std::string& title) override { title_ = title; }
  void login_device(const std::string& device_id, bool create_account, Ok<std::string> ok, Fail fail) override;
  void register_user(const std::string& email, const std::string& password, const std::string& username,
                     Ok<std::string> ok, Fail fail) override;
  void execute_cloud(const std::string& function, const std::vector<Statistic>& args, bool generate_event, Done ok,
                     Fail fail) override;
  void add_username_password(const std::string& email, const std::string& password, const std::string& username,
                             Done ok, Fail fail) override;
  void update_display_name(const std::string& name, Done ok, Fail fail) override;
  void account_info(const std::string& email, Ok<std::string> ok, Fail fail) override;
  void leaderboard(const std::string& statistic, int start, int max, Ok<std::vector<LeaderboardEntry>> ok,
                   Fail fail) override;
  void update_statistics(const std::vector<Statistic>& stats, Done ok, Fail fail) override;
  void get_statistics(Ok<std::vector<Statistic>> ok, Fail fail) override;
  void login_email(const std::string& email, const std::string& password, Ok<std::string> ok, Fail fail) override;
  void link_device(const std::string& device_id, Ok<std::string> ok, Fail fail) override;
  void refresh(Ok<std::string> ok, Fail fail) override;
  void logout(Done ok, Fail fail) override;
  void change_password(const std::string& old_password, const std::string& new_password, Done ok, Fail fail) override;
  void delete_account(const std::string& password, Done ok, Fail fail) override;
  void save_get(Ok<CloudRecord> ok, Fail fail) override;
  void save_put(const CloudSave& save, int schema, Ok<CloudRecord> ok, Fail fail) override;
  void leaderboard_around(const std::string& statistic, int radius, Ok<AroundMe> ok, Fail fail) override;
  void pump() override;
  BackendReach reach() const override { return BackendReach::stand_in; }
  // No reply is waiting for a pump.
  bool idle() const { return queued_.empty(); }

  // Every request so far by name, in order, for tests and the driver.
  std::vector<std::string> requests;
  // Another player on the board (tests and a richer stand-in); returns the account id.
  std::string add_player(const std::string& display_name, const std::vector<Statistic>& stats);

 private:
  struct Account {
    std::string id, email, username, display_name, password;
    std::vector<std::string> devices;
    std::map<std::string, std::pair<std::int32_t, long long>> stats;  // value and when it was reached
    CloudRecord save;
  };
  // Queues a reply: run(account or null) answers, unless the device is offline or no one is logged in.
  void answer(const char* name, bool needs_session, std::function<void(Account*)> run, Fail fail);
  Account* find(const std::string& id);
  void set_stat(Account& a, const std::string& name, std::int32_t value);
  Account* by_email(const std::string& email);
  // Moves a device account's progress into the account it is linked to and removes it.
  void merge_into(Account& into, Account& from);

  const Device& device_;
  std::string title_;
  std::vector<std::unique_ptr<Account>> accounts_;
  std::string session_;  // the logged-in account's id
  long long clock_ = 0;  // orders equal values by when they were reached
  int made_ = 0;         // accounts made so far
  std::vector<std::function<void()>> queued_;
};

}  // namespace eng
