#pragma once
// The game's crash reporter: forwards the crash handler's entry and the previous run's crash record
// to the crash-reporting cloud service, and gives the whole client one static face for
// breadcrumbs, keys, the user id and non-fatal error reports. Every operation may be called from
// any thread at any time; before the service is set they do nothing.
#include <exception>
#include <memory>
#include <string>

#include <Kelvora/CrashReporting/Abstractions/ICrashReporter.h>
#include <Zr/Services/Platform/CrashReportingService.h>

namespace ZibbleRaiders::CrashCloud {

class CrashCloudCrashReporter final : public Kelvora::CrashReporting::Abstractions::ICrashReporter,
                                      public Kelvora::CrashReporting::Abstractions::IPreviousCrashReporter {
 public:
  static constexpr std::size_t MaxStackTraceLength = 1024;

  // Two breadcrumbs, "Crash log: " + the message and "Crash stacktrace: " + its first 1024
  // characters, then the uncaught error itself.
  void HandleLog(const std::string& logString, const std::string& stackTrace,
                 Kelvora::CrashReporting::Abstractions::LogType type) override;
  void HandlePreviousCrash(const Kelvora::CrashReporting::Abstractions::CrashRecord& record) override;

  static void Log(const std::string& message);
  static void SetUserId(const std::string& userId);
  static void SetCustomKey(const std::string& key, const std::string& value);
  // A caught error that the game goes on after, with its kind and message.
  static void RecordNonFatal(const std::exception_ptr& error, const std::string& context = {});

  // The cloud service (composition root, before anything else runs).
  static void SetService(std::shared_ptr<Zr::Services::ICrashReportingService> service);
  static std::shared_ptr<Zr::Services::ICrashReportingService> Service();

  static void Reflect(Zr::ClassBuilder<CrashCloudCrashReporter>& c) {
    c.Name("ZibbleRaiders.CrashCloud.CrashCloudCrashReporter")
        .Base<Kelvora::CrashReporting::Abstractions::ICrashReporter>()
        .Base<Kelvora::CrashReporting::Abstractions::IPreviousCrashReporter>()
        .Constructor<>();
  }
};

// The module "ZibbleRaiders.CrashCloud".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::CrashCloud
