#pragma once
// What the shell's start-up and its decision after sign-in call of the composition root and of
// services that other parts of the client provide: the build step, the localisation package,
// crash reporting, the libraries' set-up functions, the country lookup,
// telemetry, the engine's gaming services, the item service, store purchasing, notifications,
// the tutorial and the practice-match progress. The composition root implements it over those
// services (or their stand-ins while they are not built).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <Zr/Reflection.h>

namespace Kelvora::DependencyInjection {
class EngineServiceProvider;
namespace Abstractions {
class IServiceProvider;
}
}  // namespace Kelvora::DependencyInjection

namespace ZibbleRaiders::Managers {

class AppManager;

// An asynchronous operation polled once per frame.
struct AsyncOperation {
  bool IsCompleted = false;
  // Completed with a fault; Error holds the fault's exception when it has one.
  bool IsFaulted = false;
  std::exception_ptr Error;
};

class IAppManagerServices {
 public:
  virtual ~IAppManagerServices() = default;
  // The composition root's build step: registers the client's services in start-up order and
  // builds the root provider.
  virtual std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
      AppManager& shell) = 0;
  // Blocks until the localisation tables are ready.
  virtual void WaitForLocalization() = 0;
  // CrashCloudCrashReporter.SetCustomKey and Log.
  virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
  virtual void CrashLog(const std::string& text) = 0;
  // The set-up functions in start-up order: UseCloudServices, UseEngineIdentity (identity
  // address, scope "zibbleraiders", no key), UseHSM, UseInputSystem (Menu active, no defaults,
  // saved bindings kept), UseAdMediationManager, UseCountryService (country address, "api/country").
  virtual void UseServices(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) = 0;
  // ICountryService.GetUserCountry: exactly one of the two runs, on the main thread.
  virtual void GetUserCountry(
      std::function<void(const std::string& country)> onSuccess,
      std::function<void(int32_t statusCode, const std::string& message)> onFailure) = 0;
  // Resolves AnalyticsManager (m_analyticsManager).
  virtual void ResolveAnalytics() = 0;
  // AnalyticsManager.Init(country), SessionManager.Init, AttributionManager.Init,
  // CustomerSupportManager.Init, in that order.
  virtual void InitializeAnalytics(const std::string& country) = 0;
  // AnalyticsManager.OnboardingProgress; nothing while the analytics manager is not resolved.
  virtual void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                                  int32_t seconds) = 0;
  // The engine's gaming-services initialisation.
  virtual std::shared_ptr<const AsyncOperation> InitializeGamingServices() = 0;
  // UseEngineItems with the catalogue text and the access-token getter.
  virtual void UseEngineItems(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider,
                              const std::string& catalogue, std::function<std::string()> getAccessToken) = 0;
  // IEngineItemService.Initialize: exactly one of the two runs, on the main thread.
  virtual void InitializeItemService(
      std::function<void()> onSuccess,
      std::function<void(int32_t statusCode, const std::string& message)> onFailure) = 0;
  // ClassLoadout.ValidateLoadout once the item service is ready.
  virtual void ValidateLoadout() = 0;
  // StoreManager.InitializeEnginePurchasing.
  virtual void InitializeEnginePurchasing() = 0;
  // ILocalPushNotifications.Initialize.
  virtual void InitializeLocalNotifications() = 0;
  // ITutorialManager.IsCompleted and Extensions.IsPracticeMatchCompleted.
  virtual bool IsTutorialCompleted() = 0;
  virtual bool IsPracticeMatchCompleted() = 0;
  // The device never dims while true (matches); false gives the timeout back to the system.
  virtual void KeepScreenAwake(bool awake) = 0;

  // Links out: the game's page in the store, customer support (its own view when the device
  // supports it, else the support mail address).
  virtual void OpenAppStore() = 0;
  virtual bool IsCustomerSupportSupported() = 0;
  virtual void OpenCustomerSupport() = 0;
  virtual std::string SupportMailAddress() = 0;
  // ILocalPushNotifications: the system's permission, the request for it, the reminders.
  virtual bool HasNotificationPermission() = 0;
  virtual std::shared_ptr<const AsyncOperation> AskNotificationPermission() = 0;
  virtual void ScheduleNotifications() = 0;

  static void Reflect(Zr::ClassBuilder<IAppManagerServices>& c) {
    c.Name("ZibbleRaiders.Managers.IAppManagerServices").Interface();
  }
};

}  // namespace ZibbleRaiders::Managers
