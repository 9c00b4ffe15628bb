// The reminders' channel, their schedule and the replacement of one already shown.
#include "services/reminders.h"

#include <cmath>

#include "platform/device.h"
#include "platform/notifications.h"
#include "platform/platform.h"
#include "state/lm.h"

namespace {
// Registers the notification channel when the component starts, waits one second, then schedules
// five reminders that share one title and text but have different delays. Each goes through
// CreateNewNoti, which turns a unit and an amount into a fire time and sends to the channel
// registered at the start. Without a notification service both steps do nothing.
eng::LocalNotifications* service() { return eng::Engine::current().platform().notifications; }
}  // namespace

void MobileNotificationManager::awake() { engine().dont_destroy_on_load(object()); }

void MobileNotificationManager::start() {
  CreateChannel();
  start_sequence(fl_after(1));
}

eng::Sequence MobileNotificationManager::fl_after(double seconds) {
  co_await eng::GameWait{seconds};
  fl();
}

void MobileNotificationManager::CreateChannel() {
  if (eng::LocalNotifications* s = service())
    s->register_channel({"channel_id", "Default Channel", "Generic notifications", 4});
}

void MobileNotificationManager::fl() {
  CreateNewNoti(LM::GV("pp_22"), LM::GV("pp_23"), 1, 6, IDNOTI_01);
  CreateNewNoti(LM::GV("pp_22"), LM::GV("pp_23"), 2, 1, IDNOTI_02);
  CreateNewNoti(LM::GV("pp_22"), LM::GV("pp_23"), 2, 2, IDNOTI_03);
  CreateNewNoti(LM::GV("pp_22"), LM::GV("pp_23"), 2, 3, IDNOTI_04);
  CreateNewNoti(LM::GV("pp_22"), LM::GV("pp_23"), 2, 4, IDNOTI_05);
}

void MobileNotificationManager::CreateNewNoti(const std::string& _title, const std::string& _text, double _typeTime,
                                              double _time, int _id) {
  eng::LocalNotifications* s = service();
  auto* d = eng::Engine::current().platform().device;
  if (!s || !d) return;
  eng::Notification n;
  n.id = _id;
  n.title = _title;
  n.body = _text;
  n.small_icon = "icon_0";
  n.large_icon = "icon_1";
  n.auto_cancel = true;
  // Seconds per unit: type 1 with _time 6 gives 6 * 3600 = 21600 seconds from now. A type other
  // than 0, 1 or 2 gives 0, and the notification is sent with no fire time.
  const double unit = _typeTime == 0 ? 60.0 : _typeTime == 1 ? 3600.0 : _typeTime == 2 ? 86400.0 : 0.0;
  if (unit > 0) {
    n.has_fire_time = true;
    n.fire_time = d->now() + static_cast<std::time_t>(std::llround(_time * unit));
  }
  // A reminder already delivered is cancelled before its id is used again; an unavailable service
  // ends the call with nothing sent.
  switch (s->status(_id)) {
    case eng::LocalNotifications::Status::Unavailable: return;
    case eng::LocalNotifications::Status::Delivered: s->cancel(_id); break;
    default: break;
  }
  s->send(n, "channel_id");
}
