/*
 * Collects crash reports together with the context gathered before them. Log, SetCustomKey and
 * SetUserId build up that context; Record snapshots it into a report, keeps the report in memory
 * and, when a folder is set, also writes it to its own JSON file. Messages, user ids and custom
 * values pass through RedactSecrets before they are stored, so memory and disk hold the replaced
 * text.
 */
#include "Zr/Services/Platform/CrashReportingService.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/Log.h"
#include "Zr/Services/Platform/Files.h"
#include "Zr/Services/Platform/Identity.h"
#include "Zr/Services/Platform/Redaction.h"

namespace Zr::Services {

struct DesktopCrashReportingService::Impl {
  std::filesystem::path folder;
  mutable std::mutex mutex;
  std::deque<std::string> breadcrumbs;
  std::map<std::string, std::string> keys;
  std::string userId;
  bool fatal = false;
  std::vector<CrashReport> reports;

  // Common path of the three recording methods. The lock covers building the report and adding it
  // to the list; logging and file work use the local copy after its release, so a slow disk
  // doesn't block other threads.
  void Record(bool isFatal, const std::string& kind, const std::string& message, const std::string& stack) {
    CrashReport report;
    {
      std::lock_guard lock(mutex);
      report.Fatal = isFatal;
      report.Kind = RedactSecrets(kind);
      report.Message = RedactSecrets(message);
      report.StackTrace = RedactSecrets(stack);
      // The user id, the custom values and the breadcrumbs were redacted when they were set, so
      // they are copied as they are.
      report.UserId = userId;
      report.CustomKeys = keys;
      report.Breadcrumbs.assign(breadcrumbs.begin(), breadcrumbs.end());
      reports.push_back(report);
    }
    Zr::LogInfo(fmt::format("Crash reporting: {0} report {1}", isFatal ? "fatal" : "non-fatal", report.Kind));
    // Without a folder, reports stay in memory only.
    if (folder.empty()) return;
    // The ordered variant keeps insertion order, so the file lists the fields in the order used
    // here.
    nlohmann::ordered_json j;
    j["fatal"] = report.Fatal;
    j["kind"] = report.Kind;
    j["message"] = report.Message;
    j["stack_trace"] = report.StackTrace;
    j["user_id"] = report.UserId;
    j["custom_keys"] = report.CustomKeys;
    j["breadcrumbs"] = report.Breadcrumbs;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Milliseconds since the epoch plus the first 8 hex digits of a GUID, as in
    // 1000-3f2a9c1e.json, so two reports from the same millisecond are very unlikely to share a
    // name.
    const auto file = folder / fmt::format("{0}-{1}.json",
                                           std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                                           NewGuid().substr(0, 8));
    // A failed write is only logged. The report is already in the list, and the caller is busy
    // handling an error of its own.
    try {
      // The replace handler substitutes invalid UTF-8; the default one would throw, and the report
      // would never reach the disk.
      WriteFileAtomically(file, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception& e) {
      Zr::LogWarning(fmt::format("Crash reporting: the report could not be kept: {0}", e.what()));
    }
  }
};

DesktopCrashReportingService::DesktopCrashReportingService(std::filesystem::path reportsFolder)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->folder = std::move(reportsFolder);
}
// Defaulted here because unique_ptr needs the complete Impl type to destroy it.
DesktopCrashReportingService::~DesktopCrashReportingService() = default;

void DesktopCrashReportingService::Log(const std::string& message) {
  std::lock_guard lock(m_impl->mutex);
  // Once the count passes MaxBreadcrumbs the oldest entries go first, so a report carries the most
  // recent ones.
  m_impl->breadcrumbs.push_back(RedactSecrets(message));
  while (m_impl->breadcrumbs.size() > MaxBreadcrumbs) m_impl->breadcrumbs.pop_front();
}
void DesktopCrashReportingService::SetUserId(const std::string& userId) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->userId = RedactSecrets(userId);
}
void DesktopCrashReportingService::SetCustomKey(const std::string& key, const std::string& value) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->keys[key] = RedactSecrets(value);
}
void DesktopCrashReportingService::RecordNonFatal(const std::string& kind, const std::string& message,
                                                  const std::string& stackTrace) {
  m_impl->Record(false, kind, message, stackTrace);
}
void DesktopCrashReportingService::RecordFatal(const std::string& kind, const std::string& message,
                                               const std::string& stackTrace) {
  m_impl->Record(true, kind, message, stackTrace);
}
void DesktopCrashReportingService::RecordUncaught(const std::string& kind, const std::string& message,
                                                  const std::string& stackTrace) {
  // The getter takes and releases the mutex before Record locks it. std::mutex isn't recursive, so
  // reading the flag this way inside Record's locked block would deadlock.
  m_impl->Record(ReportsUncaughtExceptionsAsFatal(), kind, message, stackTrace);
}
void DesktopCrashReportingService::SetReportUncaughtExceptionsAsFatal(bool fatal) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->fatal = fatal;
}

std::vector<CrashReport> DesktopCrashReportingService::Reports() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->reports;
}
std::vector<std::string> DesktopCrashReportingService::Breadcrumbs() const {
  std::lock_guard lock(m_impl->mutex);
  return {m_impl->breadcrumbs.begin(), m_impl->breadcrumbs.end()};
}
std::map<std::string, std::string> DesktopCrashReportingService::CustomKeys() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->keys;
}
std::string DesktopCrashReportingService::UserId() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->userId;
}
bool DesktopCrashReportingService::ReportsUncaughtExceptionsAsFatal() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->fatal;
}

}  // namespace Zr::Services
