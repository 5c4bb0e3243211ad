/*
 * Keeps the device's local reminders in step with the item service. Initialize registers the
 * channel, schedules everything if posting is permitted and subscribes to inventory updates; each
 * later update renews just the daily reminder. Fixed ids let a new reminder replace the old one of
 * its kind. The scheduled flag follows the full schedule and its removal, not the daily renewals.
 */
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"

#include "Engine/Localization.h"
#include "Engine/Module.h"
#include "Zr/Exceptions.h"
#include "Zr/Services/Platform/Module.h"

namespace ZibbleRaiders::PushNotifications {

using Zr::Services::NotificationPermission;

LocalPushNotifications::LocalPushNotifications(std::shared_ptr<Zr::Services::INotificationCenter> center,
                                               std::shared_ptr<INotificationSources> itemService,
                                               std::shared_ptr<Zr::Engine::Localization> localization,
                                               Clock now)
    : m_center(std::move(center)),
      m_itemService(std::move(itemService)),
      m_localization(std::move(localization)),
      m_now(std::move(now)) {
  // The parameters have been moved from by now, so the members are tested.
  if (!m_center) throw Zr::ArgumentNullException("center");
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
  if (!m_localization) throw Zr::ArgumentNullException("localization");
}

// The delegate holds a plain pointer to this object, so it has to go before the object does.
// Removal needs the same binding that was added.
LocalPushNotifications::~LocalPushNotifications() {
  if (m_subscribed)
    m_itemService->InventoryUpdated() -=
        Zr::Delegate<void()>::Bind<&LocalPushNotifications::OnInventoryUpdated>(this);
}

std::string LocalPushNotifications::Text(const char* key) const {
  return m_localization->GetLocalizedString(Table, key);
}

bool LocalPushNotifications::HasNotificationPermission() const {
  return m_center->Permission() == NotificationPermission::Allowed;
}

// Looks at the request once per frame until it is no longer pending, whatever the answer. A null
// request ends the wait at once.
Zr::Engine::Routine LocalPushNotifications::AskPermission() {
  auto request = m_center->RequestPermission();
  while (request && request->Status() == NotificationPermission::RequestPending)
    co_await Zr::Engine::NextFrame{};
}

void LocalPushNotifications::Initialize() {
  m_center->RegisterChannel({ChannelId, "Notifications", "Main notifications"});
  if (HasNotificationPermission()) ScheduleNotifications();
  // Subscribes even without permission, so a permission granted later brings the daily reminder at
  // the next update. The flag keeps a repeated Initialize from subscribing twice.
  if (!m_subscribed) {
    m_subscribed = true;
    m_itemService->InventoryUpdated() +=
        Zr::Delegate<void()>::Bind<&LocalPushNotifications::OnInventoryUpdated>(this);
  }
}

void LocalPushNotifications::OnInventoryUpdated() {
  if (HasNotificationPermission()) ScheduleDailyReminder();
}

void LocalPushNotifications::ScheduleNotifications() {
  m_center->CancelAllDelivered();
  m_center->CancelAllScheduled();
  ScheduleDailyReminder();
  // Weeks 1 to 5 map to ids 1 to 5 and fire 7 to 35 days from now.
  for (int week = 1; week <= 5; ++week)
    ScheduleComeBackReminder(HasNotPlayedInAWhile + week - 1, Now() + std::chrono::days(7 * week));
  m_notificationsScheduled = true;
}

void LocalPushNotifications::UnScheduleNotifications() {
  m_center->CancelAllDelivered();
  m_center->CancelAllScheduled();
  m_notificationsScheduled = false;
}

// Without a "daily" drop time an earlier reminder stays as it was.
void LocalPushNotifications::ScheduleDailyReminder() {
  const auto drop = m_itemService->TryGetNextDropTime("daily");
  // Leaving before the cancel is what keeps the earlier reminder.
  if (!drop) return;
  m_center->CancelScheduled(DailyRefresh);
  // While login rewards are left the text announces the reward; once all are collected it
  // announces the drop.
  const bool collected = m_itemService->HasCollectedAllDailyRewards();
  m_center->Schedule({DailyRefresh, Text(collected ? ZibbleDropAvailableKey : RewardAlertKey),
                      Text(collected ? ZibbleDropKey : DailyRewardsKey), *drop});
}

void LocalPushNotifications::ScheduleComeBackReminder(int id,
                                                      std::chrono::system_clock::time_point fireTime) {
  m_center->CancelScheduled(id);
  m_center->Schedule({id, Text(TeamMateKey), Text(JoinThemKey), fireTime});
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.PushNotifications", {&Zr::Engine::EngineModule(), &Zr::Services::PlatformModule()},
      [](Zr::ModuleBuilder& m) {
        m.Class<ILocalPushNotifications>().Class<INotificationSources>().Class<LocalPushNotifications>();
      });
}

}  // namespace ZibbleRaiders::PushNotifications
