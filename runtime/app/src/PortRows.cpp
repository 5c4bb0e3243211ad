// The shell's ports (ShellServices) and what telemetry, the reminders and new-item tracking read
// of the identity and the item service (ClientSources), the device and the localisation.
#include "Rows.h"

#include "PreviewRenderScenes.h"

#include "Engine/DeviceInfo.h"
#include "Engine/Localization.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/App/ClientSources.h"
#include "ZibbleRaiders/App/ShellServices.h"
#include "ZibbleRaiders/Economy/MatchRewards/MatchResultSource.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Match/IServerManager.h"
#include "ZibbleRaiders/MatchTelemetry/MatchTracking.h"
#include "ZibbleRaiders/Settings/EnginePorts.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/MainMenu/RatingPrompt.h"
#include "Zr/Preferences.h"

namespace ZibbleRaiders::App::Rows {

namespace DI = Kelvora::DependencyInjection;
using DI::Abstractions::IServiceProvider;
namespace Id = Kelvora::Identity::Client::Abstractions;
namespace IdEngine = Kelvora::Identity::Client::Engine;
namespace ItemsEngine = Items::Client::Engine;

namespace {

// The server's match result for the match-end screen, which does not see the match session.
class MatchResults final : public UI::MatchRewards::IMatchResultSource {
 public:
  explicit MatchResults(std::weak_ptr<Managers::IServerManager> server) : m_server(std::move(server)) {}
  std::shared_ptr<const UI::MatchRewards::MatchResultSummary> GetMatchResult() const override {
    auto server = m_server.lock();
    auto result = server ? server->GetMatchResult() : nullptr;
    if (!result) return nullptr;
    return std::make_shared<UI::MatchRewards::MatchResultSummary>(UI::MatchRewards::MatchResultSummary{
        result->IsNew, result->PlayerTeamId, result->MayhemMedalReward, result->BonusMayhemMedalReward});
  }
  void MarkSeen() override {
    if (auto server = m_server.lock())
      if (auto result = server->GetMatchResult()) result->IsNew = false;
  }

 private:
  std::weak_ptr<Managers::IServerManager> m_server;
};

}  // namespace

void AddPorts(Services& services, const Context& c) {
  services.AddSingleton<UI::MatchRewards::IMatchResultSource>(
      [](IServiceProvider& provider) -> std::shared_ptr<UI::MatchRewards::IMatchResultSource> {
        return std::make_shared<MatchResults>(provider.Resolve<Managers::IServerManager>());
      });
  // What the services above and the screens need beyond the list: the shell's ports, what
  // telemetry, the reminders and new-item tracking read of the identity and the item service,
  // the device, the localisation tables of the world's content (the locale kept in the installed
  // preferences, if any).
  services.AddSingleton<ShellServices>(
      [&world = c.World, &input = c.Input, options = c.Options](IServiceProvider& provider) {
        auto shell = std::make_shared<ShellServices>(world, input, options);
        shell->ResolveFrom(provider);
        return shell;
      });
  services.AddSingleton<Managers::IAppManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IAppManagerServices> {
        return provider.Resolve<ShellServices>();
      });
  services.AddSingleton<Managers::IServerManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IServerManagerServices> {
        return provider.Resolve<ShellServices>();
      });
  services.AddSingleton<ClientSources>([](IServiceProvider& provider) {
    return std::make_shared<ClientSources>(
        provider.Resolve<Id::IIdentityService>(), provider.Resolve<IdEngine::IIdentityTime>(),
        provider.Resolve<ItemsEngine::IEngineItemService>(), provider.Resolve<Zr::Engine::Localization>(),
        provider.Resolve<ZrUtility>());
  });
  services.AddSingleton<Analytics::ITelemetrySources>(
      [](IServiceProvider& provider) -> std::shared_ptr<Analytics::ITelemetrySources> {
        return provider.Resolve<ClientSources>();
      });
  services.AddSingleton<PushNotifications::INotificationSources>(
      [](IServiceProvider& provider) -> std::shared_ptr<PushNotifications::INotificationSources> {
        return provider.Resolve<ClientSources>();
      });
  services.AddSingleton<Settings::INewItemSource>(
      [](IServiceProvider& provider) -> std::shared_ptr<Settings::INewItemSource> {
        return provider.Resolve<ClientSources>();
      });
  services.AddSingleton<Analytics::FramerateSampling::IGraphicsSettingsValues>(
      [](IServiceProvider&) -> std::shared_ptr<Analytics::FramerateSampling::IGraphicsSettingsValues> {
        return std::make_shared<Analytics::StoredGraphicsSettings>();
      });
  services.AddSingleton<Zr::Engine::IDeviceInfo>(
      [](IServiceProvider&) -> std::shared_ptr<Zr::Engine::IDeviceInfo> {
        return std::shared_ptr<Zr::Engine::IDeviceInfo>(
            std::shared_ptr<void>(),
            const_cast<Zr::Engine::IDeviceInfo*>(&Settings::EnginePlatform::Device()));
      });
  services.AddSingleton<Zr::Engine::Localization>([&world = c.World](IServiceProvider&) {
    return std::make_shared<Zr::Engine::Localization>(world.Log(), world.Assets(),
                                                      Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
  });
  // The item previews' render scenes.
  services.AddSingleton<UI::IRenderScenes>(
      [&world = c.World](IServiceProvider&) -> std::shared_ptr<UI::IRenderScenes> {
        return MakePreviewRenderScenes(world);
      });
  // The store's in-app review: this build has no store review service, so no handler.
  services.AddSingleton<HSM::StarRatingPrompt::StoreReviewPlatform>();
}

}  // namespace ZibbleRaiders::App::Rows
