#pragma once
// Advertisements: rewarded videos (a wheel spin in the store, the match-end bonus) and
// interstitials, through the platform's ad-mediation service. `AdMediationManager` starts the
// service after sign-in, keeps one ad of each kind loaded, and turns the service's callbacks into
// events on the client's bus and into ad telemetry. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ZibbleRaiders/Events/AdEvents.h>

#include "Engine/GameObject.h"
#include "Zr/Reflection.h"

namespace Kelvora::Identity::Client::Abstractions {
class IIdentityService;
}
namespace Kelvora::DependencyInjection::Abstractions {
class IServiceCollection;
class IServiceProvider;
}  // namespace Kelvora::DependencyInjection::Abstractions
namespace Zr::Engine {
class World;
}

namespace ZibbleRaiders::Managers {

class AnalyticsManager;

enum class AdType : std::int32_t { RewardedVideo = 0, Interstitial = 1 };

// --- the platform's ad-mediation service ---

enum class AdFormat : std::int32_t { Rewarded = 0, Interstitial = 1 };

struct AdCallbacks {
  std::function<void(const AdMediationAdInfo&)> OnLoaded, OnDisplayed, OnClicked, OnClosed, OnRewarded;
  std::function<void(const AdMediationAdError&)> OnLoadFailed;
  std::function<void(const AdMediationAdInfo&, const AdMediationAdError&)> OnDisplayFailed;
};

// One ad unit's ad: loaded, shown for a placement, then loaded again.
class IAdObject {
 public:
  virtual ~IAdObject() = default;
  virtual void Load() = 0;
  virtual bool IsReady() const = 0;
  virtual bool IsPlacementCapped(const std::string& placement) const = 0;
  virtual void Show(const std::string& placement) = 0;
};

class IAdMediationService {
 public:
  virtual ~IAdMediationService() = default;
  virtual void ValidateIntegration() = 0;
  virtual void SetMetaData(const std::string& key, const std::string& value) = 0;
  // Exactly one of the two callbacks, on the main thread.
  virtual void Initialize(const std::string& appKey, const std::string& userId,
                          const std::vector<AdFormat>& formats, std::function<void()> onSuccess,
                          std::function<void(const AdMediationAdError&)> onFailure) = 0;
  virtual std::shared_ptr<IAdObject> CreateAd(AdFormat format, const std::string& adUnitId,
                                              AdCallbacks callbacks) = 0;
};

// The build's settings of the service: app key and ad unit ids (resource "AdMediation").
struct AdMediationConfig {
  std::string AppKey;
  std::string InterstitialAdUnitId;
  std::string RewardedAdUnitId;
  // How long the local service's placeholder ad stays on screen (0: closed at once, headless).
  double PlaceholderSeconds = 2;
  // The resource's record; empty values when there is none.
  static AdMediationConfig FromResource();
};

// --- the manager ---

class IAdMediationManager {
 public:
  virtual ~IAdMediationManager() = default;
  virtual bool IsAdAvailable(AdType type, const std::string& placement) = 0;
  virtual void StartAd(AdType type, const std::string& placement) = 0;
  static void Reflect(Zr::ClassBuilder<IAdMediationManager>& c) {
    c.Name("ZibbleRaiders.Managers.IAdMediationManager").Interface();
  }
};

class IManager {
 public:
  virtual ~IManager() = default;
  virtual void Initialize() = 0;
  virtual void Reset() = 0;
};

class AdMediationManager final : public Zr::Engine::Behaviour, public IAdMediationManager, public IManager {
 public:
  static constexpr const char* StorePlacementName = "IAP_Store";
  static constexpr const char* PostMatchBoostPlacementName = "Matchend_Boost";

  void Setup(std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> identity,
             std::shared_ptr<AnalyticsManager> analytics, std::shared_ptr<IAdMediationService> service,
             AdMediationConfig config);

  bool IsAdAvailable(AdType type, const std::string& placement) override;
  void StartAd(AdType type, const std::string& placement) override;
  void Initialize() override;
  void Reset() override;
  bool IsInitialized() const noexcept { return m_initialized; }

  static void Reflect(Zr::ClassBuilder<AdMediationManager>& c);

 protected:
  void Awake() override;

 private:
  void OnSignedIn();
  void OnInitializationSuccess();
  void OnInitializationFailed(const AdMediationAdError& error);
  void Interaction(const std::string& action, const AdMediationAdInfo& info);

  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> m_identityService;
  std::shared_ptr<AnalyticsManager> m_analyticsManager;
  std::shared_ptr<IAdMediationService> m_service;
  AdMediationConfig m_config;
  std::shared_ptr<IAdObject> m_interstitialAd;
  std::shared_ptr<IAdObject> m_rewardedAd;
  std::string m_placement;
  bool m_initialized = false;
  bool m_subscribed = false;
  // Callbacks hold this weakly and carry the generation they were made in: Reset ends them.
  std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
};

// A new scene object "AdMediationManager" (kept across scene loads) carrying the manager, as the
// `IAdMediationManager` singleton; `service` is the platform's ad mediation.
void AddAdMediationManager(Kelvora::DependencyInjection::Abstractions::IServiceCollection& services,
                           Zr::Engine::World& world,
                           std::function<std::shared_ptr<IAdMediationService>(
                               Kelvora::DependencyInjection::Abstractions::IServiceProvider&)>
                               service);
void UseAdMediationManager(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider);

}  // namespace ZibbleRaiders::Managers
