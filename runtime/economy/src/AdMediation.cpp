// The ad manager over the platform's ad mediation, and the events it sends.
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"

#include <fmt/format.h>

#include "Engine/World.h"
#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "PlatformWire.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::Managers {

namespace Identity = Kelvora::Identity::Client::Abstractions;

// Runs interstitial and rewarded ads on top of a mediation service and passes what happens to them
// on as game events and analytics. Setup supplies the collaborators and has to come before
// Initialize, which subscribes to sign-in. A sign-in starts the service with the user's id, and
// its success callback creates both ads and begins loading them. From then on callers ask
// IsAdAvailable and call StartAd, while the ad callbacks send the events. The callbacks share the
// placement stored by StartAd and a generation counter that lets Reset silence callbacks still
// under way.
AdMediationConfig AdMediationConfig::FromResource() {
  AdMediationConfig config;
  const auto text = Settings::AppConfig::ReadResource("AdMediation");
  if (!text) return config;
  try {
    // The fields are copied only once the whole text has parsed, so a missing resource, a null
    // result or malformed text leaves the config at its defaults.
    if (auto settings = Zr::Json::FromText<Wire::AdMediationSettings>(*text, Wire::Encoding())) {
      config.AppKey = settings->AppKey;
      config.InterstitialAdUnitId = settings->InterstitialAdUnitId;
      config.RewardedAdUnitId = settings->RewardedAdUnitId;
      config.PlaceholderSeconds = settings->PlaceholderSeconds;
    }
  } catch (const Zr::FormatException& e) {
    Zr::LogError("The ad mediation settings could not be read: " + e.Message());
  }
  return config;
}

// Only stores its arguments. Initialize refuses to run without the identity service and the ad
// service, whereas analytics may be null and then no interactions are reported.
void AdMediationManager::Setup(std::shared_ptr<Identity::IIdentityService> identity,
                               std::shared_ptr<AnalyticsManager> analytics,
                               std::shared_ptr<IAdMediationService> service, AdMediationConfig config) {
  m_identityService = std::move(identity);
  m_analyticsManager = std::move(analytics);
  m_service = std::move(service);
  m_config = std::move(config);
}

// The ads and the sign-in subscription belong to this object, so it has to survive a change of
// scene.
void AdMediationManager::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }

void AdMediationManager::Initialize() {
  if (!m_identityService || !m_service)
    throw Zr::InvalidOperationException("AdMediationManager is not set up");
  // The flag keeps a second Initialize from subscribing twice, which would start the ad service
  // twice for one sign-in.
  if (!m_subscribed) {
    m_identityService->SubscribeSignedIn(Identity::EventHandler::Bind<&AdMediationManager::OnSignedIn>(this));
    m_subscribed = true;
  }
  m_service->ValidateIntegration();
  // Until the age gate is answered the player counts as a child.
  const bool child = !Settings::AgeRecord::IsAgeSet() || Settings::AgeRecord::IsUnderAge();
  // Set ahead of the direct OnSignedIn call below, so that the service has the child flag before
  // it is initialised. Only an age that is set and not under age gives "false".
  m_service->SetMetaData("is_child_directed", child ? "true" : "false");
  // A player who signed in before the subscription was made is handled here instead of waiting for
  // the next sign-in.
  if (m_identityService->ServiceStatus() == Identity::Status::SignedIn) OnSignedIn();
}

// Undoes the subscription and drops both ads. Clearing m_subscribed lets a later Initialize
// subscribe again.
void AdMediationManager::Reset() {
  if (m_subscribed && m_identityService)
    m_identityService->UnsubscribeSignedIn(
        Identity::EventHandler::Bind<&AdMediationManager::OnSignedIn>(this));
  m_subscribed = false;
  // Raised before the ads are released, so a callback that fires during their release is already
  // out of date and does nothing.
  ++*m_generation;
  m_interstitialAd.reset();
  m_rewardedAd.reset();
}

void AdMediationManager::OnSignedIn() {
  const std::string userId = std::to_string(m_identityService->GetIdentity().UserId);
  // The weak pointer detects a destroyed manager and the copied number detects a Reset. For
  // example, a callback made at generation 4 finds 5 after a Reset and returns without touching
  // `this`.
  std::weak_ptr<std::uint64_t> generation = m_generation;
  const std::uint64_t current = *m_generation;
  auto alive = [generation, current] {
    auto g = generation.lock();
    return g && *g == current;
  };
  m_service->Initialize(
      m_config.AppKey, userId, {AdFormat::Rewarded, AdFormat::Interstitial},
      [this, alive] {
        if (alive()) OnInitializationSuccess();
      },
      [this, alive](const AdMediationAdError& error) {
        if (alive()) OnInitializationFailed(error);
      });
}

// A failure is only logged. No ads are created here, so after a failed first start IsAdAvailable
// keeps answering false.
void AdMediationManager::OnInitializationFailed(const AdMediationAdError& error) {
  Zr::LogWarning(fmt::format("AdMediation Failed to Initialize: {0} {1}", error.Code, error.Message));
}

// Reports the placement last passed to StartAd, not the one in `info`; both ad formats share that
// one field.
void AdMediationManager::Interaction(const std::string& action, const AdMediationAdInfo& info) {
  if (m_analyticsManager)
    m_analyticsManager->AdInteraction(action, m_placement, info.InstanceId, info.AdNetwork, info.Precision,
                                      info.Revenue);
}

void AdMediationManager::OnInitializationSuccess() {
  m_initialized = true;
  std::weak_ptr<std::uint64_t> generation = m_generation;
  const std::uint64_t current = *m_generation;
  // Every callback runs only while this manager and this initialisation are current.
  auto guard = [generation, current, this](auto body) {
    // Wraps a handler of any signature. `*this` is dereferenced only after the check, and the
    // handlers take the manager as a parameter instead of capturing it, so none of them can bypass
    // the check.
    return [generation, current, this, body](const auto&... args) {
      auto g = generation.lock();
      if (g && *g == current) body(*this, args...);
    };
  };
  AdCallbacks interstitial;
  interstitial.OnLoaded = guard([](AdMediationManager&, const AdMediationAdInfo& info) {
    EventManager::Send(EventInterstitialOnAdReady::Create(info));
  });
  interstitial.OnLoadFailed = guard([](AdMediationManager&, const AdMediationAdError& error) {
    EventManager::Send(EventInterstitialOnAdLoadFailed::Create({}, error));
  });
  interstitial.OnDisplayed = guard([](AdMediationManager& self, const AdMediationAdInfo& info) {
    EventManager::Send(EventOnAdOpened::Create(info));
    self.Interaction("Opened", info);
  });
  interstitial.OnClicked = guard([](AdMediationManager&, const AdMediationAdInfo& info) {
    EventManager::Send(EventInterstitialOnAdClicked::Create(info));
  });
  interstitial.OnDisplayFailed =
      guard([](AdMediationManager& self, const AdMediationAdInfo& info, const AdMediationAdError& error) {
        EventManager::Send(EventInterstitialOnAdShowFailed::Create(info, error));
        self.Interaction(fmt::format("FailedToShow {0}", error.ToString()), info);
      });
  interstitial.OnClosed = guard([](AdMediationManager& self, const AdMediationAdInfo& info) {
    EventManager::Send(EventInterstitialOnAdClosed::Create(info));
    // A shown ad is used up, so the next one is requested as soon as this one closes.
    if (self.m_interstitialAd) self.m_interstitialAd->Load();
    self.Interaction("Closed", info);
  });
  m_interstitialAd = m_service->CreateAd(AdFormat::Interstitial, m_config.InterstitialAdUnitId, interstitial);

  AdCallbacks rewarded;
  rewarded.OnDisplayed = guard([](AdMediationManager& self, const AdMediationAdInfo& info) {
    EventManager::Send(EventOnAdOpened::Create(info));
    self.Interaction("Opened", info);
  });
  rewarded.OnClosed = guard([](AdMediationManager& self, const AdMediationAdInfo& info) {
    EventManager::Send(EventRewardedOnAdClosed::Create(info));
    // StartAd refuses an empty placement for rewarded ads, so the field is normally filled by now.
    // The throw comes after the closed event but before the reload and the analytics report.
    if (self.m_placement.empty())
      throw Zr::Exception("Rewarded Load Ad: Unknown placement: " + self.m_placement);
    if (self.m_rewardedAd) self.m_rewardedAd->Load();
    self.Interaction("Closed", info);
  });
  rewarded.OnLoaded = guard([](AdMediationManager&, const AdMediationAdInfo& info) {
    EventManager::Send(EventRewardedVideoOnAdAvailable::Create(info));
  });
  // Needs no guard because it touches nothing of the manager. Unlike the interstitial, a failed
  // rewarded load sends no event.
  rewarded.OnLoadFailed = [](const AdMediationAdError&) {};  // dropped
  rewarded.OnDisplayFailed =
      guard([](AdMediationManager& self, const AdMediationAdInfo& info, const AdMediationAdError& error) {
        EventManager::Send(EventRewardedVideoOnAdShowFailed::Create(info, error));
        self.Interaction(fmt::format("FailedToShow {0}", error.ToString()), info);
      });
  rewarded.OnRewarded = guard([](AdMediationManager& self, const AdMediationAdInfo& info) {
    // The event carries the placement named by the service, while the analytics line below uses
    // the stored one.
    EventManager::Send(EventRewardedVideoOnAdRewarded::Create(info, {}, info.PlacementName));
    self.Interaction("Rewarded", info);
  });
  rewarded.OnClicked = guard([](AdMediationManager&, const AdMediationAdInfo& info) {
    EventManager::Send(EventRewardedVideoOnAdClicked::Create(info, {}, info.PlacementName));
  });
  m_rewardedAd = m_service->CreateAd(AdFormat::Rewarded, m_config.RewardedAdUnitId, rewarded);

  // Loading starts once both ads exist and hold their callbacks, so even an immediate result finds
  // the manager complete.
  m_interstitialAd->Load();
  m_rewardedAd->Load();
}

// For interstitials this is more than a query: one that is not ready is asked to load, so this
// call returns false but a later one may succeed. A ready ad whose placement is capped also gives
// false, without a reload. For rewarded ads the placement is ignored and no load is started.
bool AdMediationManager::IsAdAvailable(AdType type, const std::string& placement) {
  if (!m_initialized) return false;
  switch (type) {
    case AdType::Interstitial: {
      if (!m_interstitialAd) return false;
      const bool ready = m_interstitialAd->IsReady();
      if (!ready) m_interstitialAd->Load();
      return ready && !m_interstitialAd->IsPlacementCapped(placement);
    }
    case AdType::RewardedVideo:
      return m_rewardedAd && m_rewardedAd->IsReady();
  }
  // Reached only by a value outside the two cases above, such as a number cast to AdType.
  throw Zr::Exception(fmt::format("IsAdAvailable: Unknown AdType: {0}", static_cast<std::int32_t>(type)));
}

// Does not check readiness itself; IsAdAvailable answers that. It throws when the ad has not been
// created yet, and for a rewarded ad also when the placement is empty.
void AdMediationManager::StartAd(AdType type, const std::string& placement) {
  if (type == AdType::Interstitial && m_interstitialAd) {
    // Stored before Show, so that callbacks raised during the call already report the right
    // placement.
    m_placement = placement;
    m_interstitialAd->Show(placement);
    return;
  }
  if (type == AdType::RewardedVideo && !placement.empty() && m_rewardedAd) {
    m_placement = placement;
    m_rewardedAd->Show(placement);
    return;
  }
  throw Zr::Exception(fmt::format("StartAd: Unknown AdType: {0}",
                                  type == AdType::RewardedVideo ? "RewardedVideo" : "Interstitial"));
}

void AdMediationManager::Reflect(Zr::ClassBuilder<AdMediationManager>& c) {
  c.Name("ZibbleRaiders.Managers.AdMediationManager")
      .Base<Zr::Engine::Behaviour>()
      .Base<IAdMediationManager>();
}

void AddAdMediationManager(Kelvora::DependencyInjection::Abstractions::IServiceCollection& services,
                           Zr::Engine::World& world,
                           std::function<std::shared_ptr<IAdMediationService>(
                               Kelvora::DependencyInjection::Abstractions::IServiceProvider&)>
                               service) {
  // The factory runs when the manager is resolved, not here, and keeps a plain pointer, so the
  // world has to outlive that moment.
  Zr::Engine::World* target = &world;
  services.AddSingleton<IAdMediationManager, AdMediationManager>(
      [target, service](Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
        Zr::Engine::GameObject& object = target->CreateGameObject("AdMediationManager");
        AdMediationManager& manager = object.AddComponent<AdMediationManager>();
        manager.Setup(provider.Resolve<Identity::IIdentityService>(), provider.Resolve<AnalyticsManager>(),
                      service ? service(provider) : nullptr, AdMediationConfig::FromResource());
        // Shares ownership with the component instead of creating a second owner for the same
        // object.
        return std::static_pointer_cast<AdMediationManager>(manager.shared_from_this());
      });
}

// Resolving builds the manager if needed, and Initialize then starts it. An implementation that is
// not an IManager is left unstarted, without an error.
void UseAdMediationManager(Kelvora::DependencyInjection::Abstractions::IServiceProvider& provider) {
  auto manager = provider.Resolve<IAdMediationManager>();
  if (auto* m = dynamic_cast<IManager*>(manager.get())) m->Initialize();
}

}  // namespace ZibbleRaiders::Managers
