// The notification manager: five reminders scheduled through the device's local-notification service at
// every start, 6 hours and 1 to 4 days on, under fixed ids, so they always count from the latest start.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/sequence.h"

class MobileNotificationManager : public eng::Component {
 public:
  static constexpr int IDNOTI_01 = 10000;
  static constexpr int IDNOTI_02 = 9999;
  static constexpr int IDNOTI_03 = 9998;
  static constexpr int IDNOTI_04 = 9997;
  static constexpr int IDNOTI_05 = 9996;

  void awake() override;
  void start() override;

  static void CreateChannel();
  // _typeTime: 0 minutes, 1 hours, 2 days.
  static void CreateNewNoti(const std::string& _title, const std::string& _text, double _typeTime, double _time,
                            int _id);
  void fl();

 private:
  eng::Sequence fl_after(double seconds);
};
