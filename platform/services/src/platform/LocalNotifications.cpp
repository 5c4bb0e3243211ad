/*
 * Keeps a list of scheduled notifications and the notification permission without displaying
 * anything. The schedule is rewritten to a JSON file after each change and loaded again at
 * construction. Permission requests wait in a list until Answer settles them, either at once with
 * the answer given at construction or on a later call. Nothing here locks, so callers must not use
 * one object from several threads at the same time.
 */
#include "Zr/Services/Platform/LocalNotifications.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/Platform/Files.h"

namespace Zr::Services {

const char* ToString(NotificationPermission permission) noexcept {
  switch (permission) {
    case NotificationPermission::NotRequested:
      return "NotRequested";
    case NotificationPermission::Allowed:
      return "Allowed";
    case NotificationPermission::Denied:
      return "Denied";
    case NotificationPermission::DeniedDontAskAgain:
      return "DeniedDontAskAgain";
    case NotificationPermission::RequestPending:
      return "RequestPending";
    case NotificationPermission::NotificationsBlockedForApp:
      return "NotificationsBlockedForApp";
  }
  // Covers values outside the listed enumerators, which the language allows in an enum.
  return "NotRequested";
}

namespace {
constexpr const char* kPermissionKey = "Notifications.Permission";

std::int64_t Millis(std::chrono::system_clock::time_point t) {
  // Anything finer than a millisecond is cut off, so a fire time read back by Load can differ
  // slightly from the one scheduled.
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
}  // namespace

// Shared by the caller and m_pending. The caller reads Status, which stays RequestPending until
// Answer sets it.
struct DesktopNotificationCenter::Request final : INotificationPermissionRequest {
  NotificationPermission status = NotificationPermission::RequestPending;
  NotificationPermission Status() const override { return status; }
};

DesktopNotificationCenter::DesktopNotificationCenter(std::shared_ptr<IPreferences> preferences,
                                                     std::filesystem::path folder,
                                                     NotificationPermission answer)
    : m_preferences(std::move(preferences)), m_answer(answer) {
  if (!m_preferences) throw ArgumentNullException("preferences");
  // Without a folder m_file stays empty, and both Save and Load then do nothing.
  if (!folder.empty()) m_file = folder / FileName;
  Load();
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

void DesktopNotificationCenter::RegisterChannel(const NotificationChannel& channel) {
  // Channel ids are unique: registering a known id replaces that channel in its place.
  auto it =
      std::find_if(m_channels.begin(), m_channels.end(), [&](const auto& c) { return c.Id == channel.Id; });
  if (it != m_channels.end())
    *it = channel;
  else
    m_channels.push_back(channel);
  Zr::LogInfo(fmt::format("Notifications: channel {0} ({1})", channel.Id, channel.Name));
}

NotificationPermission DesktopNotificationCenter::Permission() const {
  return static_cast<NotificationPermission>(
      m_preferences->GetInt(kPermissionKey, static_cast<int>(NotificationPermission::NotRequested)));
}

std::shared_ptr<INotificationPermissionRequest> DesktopNotificationCenter::RequestPermission() {
  auto request = std::make_shared<Request>();
  // Must be in the list before Answer runs, because Answer updates only the requests it finds
  // there.
  m_pending.push_back(request);
  // RequestPending as the configured answer means no automatic reply; the request waits for a
  // later call to Answer.
  if (m_answer != NotificationPermission::RequestPending) Answer(m_answer);
  return request;
}

// Stores the permission and settles all waiting requests with the same answer. Clearing the list
// only drops its own references, so callers still holding a request can read the result.
void DesktopNotificationCenter::Answer(NotificationPermission answer) {
  m_preferences->SetInt(kPermissionKey, static_cast<int>(answer));
  for (auto& r : m_pending) r->status = answer;
  m_pending.clear();
  Zr::LogInfo(fmt::format("Notifications: permission {0}", ToString(answer)));
}

void DesktopNotificationCenter::Schedule(const ScheduledNotification& notification) {
  // Scheduling a known id replaces the earlier entry and moves it to the end: ids 1, 2 followed by
  // a new 1 leave 2, 1.
  std::erase_if(m_scheduled, [&](const auto& n) { return n.Id == notification.Id; });
  m_scheduled.push_back(notification);
  const std::time_t when = std::chrono::system_clock::to_time_t(notification.FireTime);
  std::tm local{};
  localtime_r(&when, &local);
  // Local time is used for the log line only. tm_year counts from 1900 and tm_mon from 0, hence
  // the additions.
  Zr::LogInfo(fmt::format("Notifications: {0} scheduled for {1:04}-{2:02}-{3:02} {4:02}:{5:02}: {6}",
                          notification.Id, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, notification.Title));
  Save();
}

void DesktopNotificationCenter::CancelScheduled(int id) {
  // The file is rewritten only if something was removed; an unknown id changes nothing.
  if (std::erase_if(m_scheduled, [&](const auto& n) { return n.Id == id; }) > 0) {
    Zr::LogInfo(fmt::format("Notifications: {0} cancelled", id));
    Save();
  }
}

void DesktopNotificationCenter::CancelAllScheduled() {
  if (m_scheduled.empty()) return;
  m_scheduled.clear();
  Zr::LogInfo("Notifications: all cancelled");
  Save();
}

// A desktop shows nothing, so nothing is ever delivered.
void DesktopNotificationCenter::CancelAllDelivered() {}

std::vector<ScheduledNotification> DesktopNotificationCenter::Scheduled() const { return m_scheduled; }

// Writes the whole list each time. A failed write is logged and the schedule in memory stays as it
// is, so scheduling carries on.
void DesktopNotificationCenter::Save() const {
  if (m_file.empty()) return;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& n : m_scheduled)
    list.push_back(
        {{"id", n.Id}, {"title", n.Title}, {"text", n.Text}, {"fire_time_ms", Millis(n.FireTime)}});
  try {
    // Invalid UTF-8 in a title or text is replaced; the default handler would throw and no entry
    // would be saved.
    WriteFileAtomically(m_file, nlohmann::ordered_json{{"notifications", list}}.dump(
                                    2, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const std::exception& e) {
    Zr::LogWarning(fmt::format("Notifications: the schedule could not be kept: {0}", e.what()));
  }
}

// A damaged file loses the schedule, not the start: the game schedules everything again.
void DesktopNotificationCenter::Load() {
  std::string text;
  // A file that can't be opened, as on a first start, leaves the schedule empty without a warning.
  if (m_file.empty() || !ReadFile(m_file, text)) return;
  try {
    const auto j = nlohmann::json::parse(text);
    // at throws on a missing field and get on a wrong type, so both end in the catch below, like
    // parse errors.
    for (const auto& n : j.at("notifications")) {
      ScheduledNotification s;
      s.Id = n.at("id").get<int>();
      s.Title = n.at("title").get<std::string>();
      s.Text = n.at("text").get<std::string>();
      s.FireTime = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::milliseconds(n.at("fire_time_ms").get<std::int64_t>())));
      m_scheduled.push_back(std::move(s));
    }
  } catch (const std::exception&) {
    Zr::LogWarning(fmt::format("Notifications: '{0}' is unreadable and was ignored", m_file.string()));
    // Entries read before the bad one are dropped too, so a file is loaded whole or not at all.
    m_scheduled.clear();
  }
}

}  // namespace Zr::Services
