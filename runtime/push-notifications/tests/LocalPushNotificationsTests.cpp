// The reminders against the desktop notification centre: what is scheduled when, with which texts,
// and what the permission changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/Assets.h"
#include "Engine/Localization.h"
#include "Engine/World.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"

using namespace ZibbleRaiders::PushNotifications;
using namespace std::chrono_literals;
using Zr::Services::NotificationPermission;

namespace {

// Stands in for the item service with values a test can change at will. Calling Updated plays an
// inventory update, which reaches the reminders synchronously.
class FakeItems final : public INotificationSources {
 public:
  std::optional<std::chrono::system_clock::time_point> Drop;
  bool AllCollected = false;
  Zr::MulticastDelegate<void()> Updated;
  std::optional<std::chrono::system_clock::time_point> TryGetNextDropTime(
      const std::string& name) const override {
    // Answers to "daily" alone, so a request under another name would schedule no daily reminder.
    return name == "daily" ? Drop : std::nullopt;
  }
  bool HasCollectedAllDailyRewards() const override { return AllCollected; }
  Zr::MulticastDelegate<void()>& InventoryUpdated() override { return Updated; }
};

class NotificationsTest : public ::testing::Test {
 protected:
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::shared_ptr<Zr::InMemoryPreferences> prefs = std::make_shared<Zr::InMemoryPreferences>();
  // Passing Allowed here does not grant the permission yet: a test that never calls Answer still
  // finds it missing.
  std::shared_ptr<Zr::Services::DesktopNotificationCenter> center =
      std::make_shared<Zr::Services::DesktopNotificationCenter>(prefs, std::filesystem::path{},
                                                                NotificationPermission::Allowed);
  std::shared_ptr<FakeItems> items = std::make_shared<FakeItems>();
  std::shared_ptr<Zr::Engine::Localization> localization;
  // 1 March 2026, 14:30. The clock handed to the reminders always returns this moment, so fire
  // times can be compared exactly: the first come-back reminder falls on 8 March and the fifth on
  // 5 April, both at 14:30.
  const std::chrono::system_clock::time_point day =
      std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 14h + 30min;
  std::unique_ptr<LocalPushNotifications> notifications;

  void SetUp() override {
    world.Assets().SetContentRoot(ZR_CONTENT_DIR);
    // Names the default locale and the table the reminders read, and is added before Localization
    // is built from these assets.
    world.Assets().AddText(
        "Localization/Locales",
        R"({"default": "en", "locales": [{"code": "en", "name": "English"}], "tables": ["PushNotifications"]})");
    localization = std::make_shared<Zr::Engine::Localization>(world.Log(), world.Assets());
    notifications =
        std::make_unique<LocalPushNotifications>(center, items, localization, [this] { return day; });
    items->Drop = day + 5h;
  }
  // Returns a copy of the reminder with that id, or none. The tests dereference the result
  // unchecked, so the number of reminders is asserted first.
  std::optional<Zr::Services::ScheduledNotification> Scheduled(int id) const {
    for (const auto& n : center->Scheduled())
      if (n.Id == id) return n;
    return std::nullopt;
  }
};

TEST_F(NotificationsTest, InitializeWithPermissionSchedulesTheDailyAndTheComeBackReminders) {
  center->Answer(NotificationPermission::Allowed);
  notifications->Initialize();
  ASSERT_EQ(center->Channels().size(), 1u);
  EXPECT_EQ(center->Channels()[0].Id, "kelvora.zibbleraiders");
  EXPECT_EQ(center->Channels()[0].Name, "Notifications");
  EXPECT_EQ(center->Channels()[0].Description, "Main notifications");
  EXPECT_TRUE(notifications->AreNotificationsScheduled());
  // One daily reminder and five come-back reminders.
  ASSERT_EQ(center->Scheduled().size(), 6u);
  EXPECT_EQ(Scheduled(0)->FireTime, day + 5h);
  EXPECT_EQ(Scheduled(0)->Title, "Your daily reward is waiting");
  EXPECT_EQ(Scheduled(0)->Text, "Come back and collect today's login reward.");
  for (int week = 1; week <= 5; ++week) {
    EXPECT_EQ(Scheduled(week)->FireTime, day + std::chrono::days(7 * week)) << week;
    EXPECT_EQ(Scheduled(week)->Title, "Your team mates need you");
    EXPECT_EQ(Scheduled(week)->Text, "Join them now for a quick match.");
  }

  // With all login rewards collected the update switches the daily reminder to the drop text and
  // moves it from 19:30 today to 19:30 tomorrow.
  items->AllCollected = true;
  items->Drop = day + 29h;
  items->Updated();
  EXPECT_EQ(Scheduled(0)->Title, "A ZibbleDrop is ready");
  EXPECT_EQ(Scheduled(0)->FireTime, day + 29h);

  // No drop time makes the update return before it cancels anything.
  items->Drop.reset();
  items->Updated();
  EXPECT_EQ(Scheduled(0)->FireTime, day + 29h) << "without a drop time the reminder stays";
}

TEST_F(NotificationsTest, UnschedulingLeavesTheFlagOffWhileInventoryUpdatesMoveTheDailyReminder) {
  center->Answer(NotificationPermission::Allowed);
  notifications->Initialize();
  notifications->UnScheduleNotifications();
  EXPECT_FALSE(notifications->AreNotificationsScheduled());
  EXPECT_TRUE(center->Scheduled().empty());
  // The subscription and the permission outlast unscheduling, so the update brings back the daily
  // reminder alone. The flag speaks for the full schedule and stays off.
  items->Updated();
  ASSERT_EQ(center->Scheduled().size(), 1u);
  EXPECT_EQ(center->Scheduled()[0].Id, 0);
  EXPECT_FALSE(notifications->AreNotificationsScheduled());
}

// Initialize still subscribes here, so the update does arrive and is stopped by the permission
// check.
TEST_F(NotificationsTest, WithoutPermissionNothingIsScheduled) {
  notifications->Initialize();
  items->Updated();
  EXPECT_TRUE(center->Scheduled().empty());
  EXPECT_FALSE(notifications->AreNotificationsScheduled());
  EXPECT_FALSE(notifications->HasNotificationPermission());
}

TEST_F(NotificationsTest, AskingWaitsForTheAnswerAndSchedulesNothing) {
  // Keeps the request open, so the routine has something to wait for until Answer is called.
  center->SetAnswer(NotificationPermission::RequestPending);
  bool ended = false;
  // The captures live in the lambda object and not in the coroutine, so the lambda is kept in a
  // local that outlasts the routine.
  auto ask = [&]() -> Zr::Engine::Routine {
    co_await notifications->AskPermission();
    ended = true;
  };
  world.StartRoutine(ask());
  world.Tick();
  world.Tick();
  EXPECT_FALSE(ended);
  // A refusal ends the wait just as a grant would.
  center->Answer(NotificationPermission::Denied);
  world.Tick();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(notifications->HasNotificationPermission());
  EXPECT_TRUE(center->Scheduled().empty());
}

}  // namespace
