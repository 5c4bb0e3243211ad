/*
 * Hands crash entries, breadcrumbs, user data and caught errors to one process-wide service. The
 * mutex guards only the pointer: each operation takes its own shared copy through Service() and
 * calls the service after the lock is released. A concurrent SetService therefore cannot destroy a
 * service in mid-call, but calls into the service are not serialised here.
 */
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"

#include <mutex>

#include "Kelvora/CrashReporting/ExceptionHandler.h"

namespace ZibbleRaiders::CrashCloud {

namespace {
std::mutex g_mutex;
std::shared_ptr<Zr::Services::ICrashReportingService> g_service;
}  // namespace

void CrashCloudCrashReporter::SetService(std::shared_ptr<Zr::Services::ICrashReportingService> service) {
  std::lock_guard lock(g_mutex);
  g_service = std::move(service);
}

std::shared_ptr<Zr::Services::ICrashReportingService> CrashCloudCrashReporter::Service() {
  std::lock_guard lock(g_mutex);
  return g_service;
}

void CrashCloudCrashReporter::HandleLog(const std::string& logString, const std::string& stackTrace,
                                        Kelvora::CrashReporting::Abstractions::LogType) {
  // The one cut text serves both the breadcrumb and the report: 1503 characters become 1024, while
  // 1024 or fewer pass whole.
  const std::string cut =
      stackTrace.size() > MaxStackTraceLength ? stackTrace.substr(0, MaxStackTraceLength) : stackTrace;
  Log("Crash log: " + logString);
  Log("Crash stacktrace: " + cut);
  // Recorded last, so both breadcrumbs are already with the service when the report is made.
  if (auto service = Service()) service->RecordUncaught("UncaughtException", logString, cut);
}

void CrashCloudCrashReporter::HandlePreviousCrash(
    const Kelvora::CrashReporting::Abstractions::CrashRecord& record) {
  // Unlike HandleLog, this passes the stack trace on uncut and leaves no breadcrumbs.
  if (auto service = Service()) service->RecordFatal(record.Kind, record.Message, record.StackTrace);
}

void CrashCloudCrashReporter::Log(const std::string& message) {
  if (auto service = Service()) service->Log(message);
}

void CrashCloudCrashReporter::SetUserId(const std::string& userId) {
  if (auto service = Service()) service->SetUserId(userId);
}

void CrashCloudCrashReporter::SetCustomKey(const std::string& key, const std::string& value) {
  if (auto service = Service()) service->SetCustomKey(key, value);
}

void CrashCloudCrashReporter::RecordNonFatal(const std::exception_ptr& error, const std::string& context) {
  auto service = Service();
  // A null error has no kind or message to read, so it is dropped here.
  if (!service || !error) return;
  service->RecordNonFatal(Zr::Engine::ExceptionKind(error), Zr::Engine::ExceptionMessage(error),
                          context.empty() ? std::string() : "at " + context);
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.CrashCloud", {&Kelvora::CrashReporting::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<CrashCloudCrashReporter>(); });
}

}  // namespace ZibbleRaiders::CrashCloud
