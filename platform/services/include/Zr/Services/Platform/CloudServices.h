#pragma once
// The cloud-services library: its dependency check, its crash reporter and its analytics. The
// analytics collect nothing until the consent gates switch collection on, and honour the consent
// given for analytics storage.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <Zr/Preferences.h>

#include <Zr/Reflection.h>

namespace Zr::Services {

enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdating = 5,
  UnavailableUpdaterequired = 6,
  UnavailableOther = 7,
};
const char* ToString(DependencyStatus status) noexcept;

enum class ConsentType { AdStorage = 0, AnalyticsStorage = 1 };
enum class ConsentValue { Granted = 0, Denied = 1 };
const char* ToString(ConsentType type) noexcept;
const char* ToString(ConsentValue value) noexcept;

using AnalyticsParameterValue = std::variant<std::string, long long, double>;
using AnalyticsParameters = std::vector<std::pair<std::string, AnalyticsParameterValue>>;

struct CloudAnalyticsEvent {
  std::string Name;
  AnalyticsParameters Parameters;
};

class ICloudServices {
 public:
  static void Reflect(Zr::ClassBuilder<ICloudServices>& c) {
    c.Name("Zr.Services.ICloudServices").Interface();
  }
  virtual ~ICloudServices() = default;
  // Checks the library's dependencies; `done` runs once, on a worker thread.
  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
  // The crash reporter's switch: uncaught exceptions are reported as fatal.
  virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) = 0;

  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual void SetConsent(const std::map<ConsentType, ConsentValue>& consent) = 0;
  virtual void LogEvent(const std::string& name, const AnalyticsParameters& parameters = {}) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
};

// Logs what it is told and keeps the collection switch and the consent in the preferences
// ("CloudServices.*"); events logged while collection is off or analytics storage is denied are
// dropped.
class DesktopCloudServices final : public ICloudServices {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopCloudServices>& c) {
    c.Name("Zr.Services.DesktopCloudServices").Base<ICloudServices>().NoConstructor();
  }
  explicit DesktopCloudServices(std::shared_ptr<IPreferences> preferences,
                                DependencyStatus dependencies = DependencyStatus::Available);
  ~DesktopCloudServices() override;  // waits for a dependency check still running

  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
  void SetReportUncaughtExceptionsAsFatal(bool fatal) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override;
  void SetConsent(const std::map<ConsentType, ConsentValue>& consent) override;
  void LogEvent(const std::string& name, const AnalyticsParameters& parameters = {}) override;
  void SetUserId(const std::string& userId) override;

  // What the stand-in holds (tests, the developer console).
  bool AnalyticsCollectionEnabled() const;
  std::map<ConsentType, ConsentValue> Consent() const;
  bool ReportsUncaughtExceptionsAsFatal() const;
  std::string UserId() const;
  std::vector<CloudAnalyticsEvent> CollectedEvents() const;
  int DroppedEvents() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Zr::Services
