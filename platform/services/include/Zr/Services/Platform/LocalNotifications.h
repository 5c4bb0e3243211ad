#pragma once
// The platform's local-notification centre: a channel, notifications scheduled by identifier and
// fire time, cancellation, and the permission to post. Main thread.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Zr/Preferences.h>

#include <Zr/Reflection.h>

namespace Zr::Services {

enum class NotificationPermission {
  NotRequested = 0,
  Allowed = 1,
  Denied = 2,
  DeniedDontAskAgain = 3,
  RequestPending = 4,
  NotificationsBlockedForApp = 5,
};
const char* ToString(NotificationPermission permission) noexcept;

struct NotificationChannel {
  std::string Id, Name, Description;
};

struct ScheduledNotification {
  int Id = 0;
  std::string Title, Text;
  std::chrono::system_clock::time_point FireTime{};
};

// A permission request; `Status` stays RequestPending until the player answers.
class INotificationPermissionRequest {
 public:
  virtual ~INotificationPermissionRequest() = default;
  virtual NotificationPermission Status() const = 0;
};

class INotificationCenter {
 public:
  static void Reflect(Zr::ClassBuilder<INotificationCenter>& c) {
    c.Name("Zr.Services.INotificationCenter").Interface();
  }
  virtual ~INotificationCenter() = default;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  virtual NotificationPermission Permission() const = 0;
  virtual std::shared_ptr<INotificationPermissionRequest> RequestPermission() = 0;
  // Replaces a scheduled notification with the same id.
  virtual void Schedule(const ScheduledNotification& notification) = 0;
  virtual void CancelScheduled(int id) = 0;
  virtual void CancelAllScheduled() = 0;
  virtual void CancelAllDelivered() = 0;
  virtual std::vector<ScheduledNotification> Scheduled() const = 0;
};

// The desktop: every change is a log line, and the scheduled notifications are kept in a JSON file
// ("notifications.json" in `folder`, written atomically) so that they survive a restart as they
// would on a phone. The permission lives in the preferences ("Notifications.Permission"); a request
// answers at once with `answer`.
class DesktopNotificationCenter final : public INotificationCenter {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopNotificationCenter>& c) {
    c.Name("Zr.Services.DesktopNotificationCenter").Base<INotificationCenter>().NoConstructor();
  }
  static constexpr const char* FileName = "notifications.json";
  // An empty folder keeps the schedule in memory only.
  DesktopNotificationCenter(std::shared_ptr<IPreferences> preferences, std::filesystem::path folder,
                            NotificationPermission answer = NotificationPermission::Allowed);
  ~DesktopNotificationCenter() override;

  void RegisterChannel(const NotificationChannel& channel) override;
  NotificationPermission Permission() const override;
  std::shared_ptr<INotificationPermissionRequest> RequestPermission() override;
  void Schedule(const ScheduledNotification& notification) override;
  void CancelScheduled(int id) override;
  void CancelAllScheduled() override;
  void CancelAllDelivered() override;
  std::vector<ScheduledNotification> Scheduled() const override;

  const std::vector<NotificationChannel>& Channels() const noexcept { return m_channels; }
  // The player's answer to the next request; RequestPending leaves requests unanswered until
  // Answer is called.
  void SetAnswer(NotificationPermission answer) { m_answer = answer; }
  void Answer(NotificationPermission answer);

 private:
  struct Request;
  void Save() const;
  void Load();
  std::shared_ptr<IPreferences> m_preferences;
  std::filesystem::path m_file;
  NotificationPermission m_answer;
  std::vector<NotificationChannel> m_channels;
  std::vector<ScheduledNotification> m_scheduled;
  std::vector<std::shared_ptr<Request>> m_pending;
};

}  // namespace Zr::Services
