#pragma once
// The crash-reporting cloud service: breadcrumbs, custom keys and the user id that travel with the
// next report, non-fatal error records, and the crash records a previous run left behind. Every
// operation may be called from any thread at any time and never fails.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Zr/Reflection.h>

namespace Zr::Services {

struct CrashReport {
  bool Fatal = false;
  std::string Kind{};  // "NonFatal", "SIGSEGV", "Exception", ...
  std::string Message{};
  std::string StackTrace{};
  std::string UserId{};
  std::map<std::string, std::string> CustomKeys{};
  std::vector<std::string> Breadcrumbs{};  // oldest first
};

class ICrashReportingService {
 public:
  static void Reflect(Zr::ClassBuilder<ICrashReportingService>& c) {
    c.Name("Zr.Services.ICrashReportingService").Interface();
  }
  virtual ~ICrashReportingService() = default;
  virtual void Log(const std::string& message) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
  // A handled error, reported with the current breadcrumbs and keys.
  virtual void RecordNonFatal(const std::string& kind, const std::string& message,
                              const std::string& stackTrace) = 0;
  // A fatal crash (a crash record of the previous run, or the error screen's crash).
  virtual void RecordFatal(const std::string& kind, const std::string& message,
                           const std::string& stackTrace) = 0;
  // An uncaught error that the crash handler saw: fatal when uncaught exceptions are reported as
  // fatal, else non-fatal.
  virtual void RecordUncaught(const std::string& kind, const std::string& message,
                              const std::string& stackTrace) = 0;
  virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) = 0;
};

// Keeps the last 64 breadcrumbs, the keys and the user id in memory and "sends" a report by
// writing it as JSON into `reportsFolder` (one file per report, written atomically) and logging
// one line. Secrets are redacted from every text before it is kept.
class DesktopCrashReportingService final : public ICrashReportingService {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopCrashReportingService>& c) {
    c.Name("Zr.Services.DesktopCrashReportingService").Base<ICrashReportingService>().NoConstructor();
  }
  static constexpr std::size_t MaxBreadcrumbs = 64;
  // An empty folder keeps reports in memory only.
  explicit DesktopCrashReportingService(std::filesystem::path reportsFolder = {});
  ~DesktopCrashReportingService() override;

  void Log(const std::string& message) override;
  void SetUserId(const std::string& userId) override;
  void SetCustomKey(const std::string& key, const std::string& value) override;
  void RecordNonFatal(const std::string& kind, const std::string& message,
                      const std::string& stackTrace) override;
  void RecordFatal(const std::string& kind, const std::string& message,
                   const std::string& stackTrace) override;
  void RecordUncaught(const std::string& kind, const std::string& message,
                      const std::string& stackTrace) override;
  void SetReportUncaughtExceptionsAsFatal(bool fatal) override;

  std::vector<CrashReport> Reports() const;
  std::vector<std::string> Breadcrumbs() const;
  std::map<std::string, std::string> CustomKeys() const;
  std::string UserId() const;
  bool ReportsUncaughtExceptionsAsFatal() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Zr::Services
