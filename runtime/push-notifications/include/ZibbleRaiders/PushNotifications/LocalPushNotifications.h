#pragma once
// Reminders scheduled on the device itself: one when the next daily drop is ready, and five
// come-back reminders one to five weeks ahead, all replaced whenever the schedule is rebuilt.
// Main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Engine/Routine.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <Zr/Services/Platform/LocalNotifications.h>

namespace Zr::Engine {
class Localization;
}

namespace ZibbleRaiders::PushNotifications {

class ILocalPushNotifications {
 public:
  virtual ~ILocalPushNotifications() = default;
  // Asks for the permission to post; ends once the player has answered. Schedules nothing.
  virtual Zr::Engine::Routine AskPermission() = 0;
  virtual bool HasNotificationPermission() const = 0;
  virtual void ScheduleNotifications() = 0;
  virtual void UnScheduleNotifications() = 0;
  // Whether this run scheduled the reminders.
  virtual bool AreNotificationsScheduled() const = 0;
  // The channel, the reminders when permitted, and a new daily reminder on every inventory update.
  virtual void Initialize() = 0;
  static void Reflect(Zr::ClassBuilder<ILocalPushNotifications>& c) {
    c.Name("ZibbleRaiders.PushNotifications.ILocalPushNotifications").Interface();
  }
};

// What the reminders read of the item service (its caches are ready before Initialize).
class INotificationSources {
 public:
  virtual ~INotificationSources() = default;
  // The item service's next drop time of that name; none when there is none.
  virtual std::optional<std::chrono::system_clock::time_point> TryGetNextDropTime(
      const std::string& name) const = 0;
  // All welcome login rewards are collected.
  virtual bool HasCollectedAllDailyRewards() const = 0;
  virtual Zr::MulticastDelegate<void()>& InventoryUpdated() = 0;
  static void Reflect(Zr::ClassBuilder<INotificationSources>& c) {
    c.Name("ZibbleRaiders.PushNotifications.INotificationSources").Interface();
  }
};

class LocalPushNotifications final : public ILocalPushNotifications {
 public:
  enum Ids : int {
    DailyRefresh = 0,
    HasNotPlayedInAWhile = 1,
    HasNotPlayedInAWhile2 = 2,
    HasNotPlayedInAWhile3 = 3,
    HasNotPlayedInAWhile4 = 4,
    HasNotPlayedInAWhile5 = 5,
  };
  static constexpr const char* Table = "PushNotifications";
  static constexpr const char* RewardAlertKey = "RewardAlert";
  static constexpr const char* DailyRewardsKey = "DailyRewardMessage";
  static constexpr const char* ZibbleDropAvailableKey = "ZibbleDropAvailable";
  static constexpr const char* ZibbleDropKey = "ZibbleDropMessage";
  static constexpr const char* TeamMateKey = "TeamMatesNeedYou";
  static constexpr const char* JoinThemKey = "JoinThemNow";
  static constexpr const char* ChannelId = "kelvora.zibbleraiders";

  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // `now` is the device clock (the system clock when empty).
  LocalPushNotifications(std::shared_ptr<Zr::Services::INotificationCenter> center,
                         std::shared_ptr<INotificationSources> itemService,
                         std::shared_ptr<Zr::Engine::Localization> localization, Clock now = {});
  ~LocalPushNotifications() override;

  Zr::Engine::Routine AskPermission() override;
  bool HasNotificationPermission() const override;
  void ScheduleNotifications() override;
  void UnScheduleNotifications() override;
  bool AreNotificationsScheduled() const override { return m_notificationsScheduled; }
  void Initialize() override;

  static void Reflect(Zr::ClassBuilder<LocalPushNotifications>& c) {
    c.Name("ZibbleRaiders.PushNotifications.LocalPushNotifications")
        .Base<ILocalPushNotifications>()
        .NoConstructor();
  }

 private:
  void ScheduleDailyReminder();
  void ScheduleComeBackReminder(int id, std::chrono::system_clock::time_point fireTime);
  void OnInventoryUpdated();
  std::string Text(const char* key) const;
  std::chrono::system_clock::time_point Now() const {
    return m_now ? m_now() : std::chrono::system_clock::now();
  }

  std::shared_ptr<Zr::Services::INotificationCenter> m_center;
  std::shared_ptr<INotificationSources> m_itemService;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  Clock m_now;
  bool m_notificationsScheduled = false;
  bool m_subscribed = false;
};

// The module "ZibbleRaiders.PushNotifications".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::PushNotifications
