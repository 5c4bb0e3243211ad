#pragma once
// The composition root as the shell and the room connection see it: the build step over
// BuildServices, the libraries' set-up functions in start-up order, and the services of other
// parts of the client behind the shell's ports (the real ones where they are built, the
// stand-ins of runtime/standins or nothing where they are not: store purchasing, ad mediation, the
// engine's gaming services).
#include <functional>
#include <memory>
#include <string>

#include <Engine/Ref.h>
#include <ZibbleRaiders/Managers/AppManagerServices.h>
#include <ZibbleRaiders/Match/ServerManagerServices.h>

#include "ZibbleRaiders/App/CompositionRoot.h"

namespace ZibbleRaiders::Managers {
class AnalyticsManager;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::App {

class ShellServices : public Managers::IAppManagerServices,
                      public Managers::IServerManagerServices,
                      public std::enable_shared_from_this<ShellServices> {
 public:
  // `world` and `input` must outlive the services; `configure` adds a caller's registrations
  // after the client's own (tests).
  ShellServices(Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input, ClientOptions options,
                Configure configure = {});
  ~ShellServices() override;

  const ClientOptions& Options() const noexcept { return m_options; }
  // The provider the services are resolved from when this object did not build it (one that
  // the container made); it must outlive this object.
  void ResolveFrom(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
    m_resolveFrom = &provider;
  }

  // IAppManagerServices
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
      Managers::AppManager& shell) override;
  void WaitForLocalization() override;
  void SetCustomKey(const std::string& key, const std::string& value) override;
  void CrashLog(const std::string& text) override;
  void UseServices(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) override;
  void GetUserCountry(std::function<void(const std::string&)> onSuccess,
                      std::function<void(int32_t, const std::string&)> onFailure) override;
  void ResolveAnalytics() override;
  void InitializeAnalytics(const std::string& country) override;
  void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                          int32_t seconds) override;
  std::shared_ptr<const Managers::AsyncOperation> InitializeGamingServices() override;
  void UseEngineItems(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider,
                      const std::string& catalogue, std::function<std::string()> getAccessToken) override;
  void InitializeItemService(std::function<void()> onSuccess,
                             std::function<void(int32_t, const std::string&)> onFailure) override;
  void ValidateLoadout() override;
  void InitializeEnginePurchasing() override;
  void InitializeLocalNotifications() override;
  bool IsTutorialCompleted() override;
  bool IsPracticeMatchCompleted() override;
  void KeepScreenAwake(bool awake) override;
  void OpenAppStore() override;
  bool IsCustomerSupportSupported() override { return false; }
  void OpenCustomerSupport() override {}
  std::string SupportMailAddress() override { return m_options.SupportMailAddress; }
  bool HasNotificationPermission() override;
  std::shared_ptr<const Managers::AsyncOperation> AskNotificationPermission() override;
  void ScheduleNotifications() override;

  // IServerManagerServices
  void ChangeToGameplayState() override;
  void SavePracticeMatchCompletion() override;
  int32_t GetSkillLevel() override;
  std::vector<std::string> CharacterClassItemIds() override;
  void RecordNonFatal(const std::string& message) override;
  std::string RegionCode() override;
  bool ValidateRegionCode(const std::string& code) override;
  void SetPracticeMatchStarted(bool started) override;
  const Simkit::AssetDB& SimulationAssets() override;

  bool ScreenKeptAwake() const noexcept { return m_screenAwake; }

 private:
  // The economy's utility (the container's) follows the identity from here on.
  static void UseEconomy(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider);
  Kelvora::DependencyInjection::Abstractions::IServiceProvider& Provider() const;
  Items::Client::Engine::IEngineItemService& ItemService() const;

  Zr::Engine::World& m_world;
  Zr::Engine::Input::InputSystem& m_input;
  ClientOptions m_options;
  Configure m_configure;
  // The shell owns the provider, and the provider caches this object: held weakly, no cycle.
  std::weak_ptr<Kelvora::DependencyInjection::EngineServiceProvider> m_provider;
  Kelvora::DependencyInjection::Abstractions::IServiceProvider* m_resolveFrom = nullptr;
  std::shared_ptr<Managers::AnalyticsManager> m_analytics;
  // The shell that had the services built; the app-state switch goes to it.
  Zr::Engine::Ref<Managers::AppManager> m_shell;
  bool m_screenAwake = false;
};

}  // namespace ZibbleRaiders::App
