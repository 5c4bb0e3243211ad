#pragma once
// The thin adapters to outside mobile services: install attribution, customer support and the
// store's in-app update. What each sends, when and under which condition (age, sign-in) is theirs;
// the services are the platform stand-ins.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Services/Platform/AppStore.h>
#include <Zr/Services/Platform/Attribution.h>
#include <Zr/Services/Platform/CloudServices.h>
#include <Zr/Services/Platform/CustomerSupport.h>

#include "ZibbleRaiders/Analytics/TelemetrySources.h"

namespace ZibbleRaiders::Managers {

// The names the outside services know the ad mediation by.
struct AttributionSettings {
  std::string MediationVendor = "local-mediation";
  std::string MediationVendorCloudName = "local_mediation";
  // The ad network that reports its own impressions to the cloud analytics.
  std::string SelfReportingNetwork = "self-reporting-network";
};

// One ad impression as the ad mediation reports it.
struct AdImpressionData {
  std::optional<double> Revenue;
  std::string AdNetwork, AdUnitName, AdFormat;
};

class AttributionManager {
 public:
  static constexpr double CommaErrorRevenueThreshold = 10.0;

  AttributionManager(std::shared_ptr<Zr::Services::IAttributionService> attribution,
                     std::shared_ptr<Zr::Services::ICloudServices> cloud,
                     std::shared_ptr<Analytics::ITelemetrySources> sources,
                     AttributionSettings settings = {});
  ~AttributionManager();

  // Subscribes to sign-ins, starts the attribution service and stops all tracking for a player
  // under age (resumes it otherwise); before the age gate is answered the player counts as under
  // age.
  void Init();

  // Connected by the composition root to the store's real-money purchase subscribers, the ad
  // mediation's impression event and the match's game-mode state changes.
  void OnIapPurchaseSuccess(const std::string& productId, const std::string& dealId);
  void OnAdImpression(const std::optional<AdImpressionData>& impression);
  void OnGameModeStateChanged(std::int32_t nextState, bool practiceMatch);

 private:
  void OnSignedIn();
  std::shared_ptr<Zr::Services::IAttributionService> m_attribution;
  std::shared_ptr<Zr::Services::ICloudServices> m_cloud;
  std::shared_ptr<Analytics::ITelemetrySources> m_sources;
  AttributionSettings m_settings;
  bool m_subscribed = false;
};

// The support service's credentials: settings of the build, never logged.
struct CustomerSupportSettings {
  std::string Token;   // 36 characters in UUID form
  std::string Domain;  // the support tenant's host name
};

class CustomerSupportManager {
 public:
  static constexpr const char* PayingUserTag = "payingUser";
  static constexpr const char* NonPayingUserTag = "nonPayingUser";

  CustomerSupportManager(std::shared_ptr<Zr::Services::ICustomerSupportService> support,
                         std::shared_ptr<Analytics::ITelemetrySources> sources,
                         CustomerSupportSettings settings);
  ~CustomerSupportManager();

  // Follows sign-ins, the inventory (paying tags) and the language; sets the player when signed
  // in; starts the service in privacy mode for a player under age (or of no
  // stored age yet).
  void Init();

 private:
  void SetPlayer();
  void UpdateTags();
  void OnLocaleChanged(const std::string& culture);
  std::shared_ptr<Zr::Services::ICustomerSupportService> m_support;
  std::shared_ptr<Analytics::ITelemetrySources> m_sources;
  CustomerSupportSettings m_settings;
  bool m_subscribed = false;
};

// Checks the store for an update when the first scene starts and starts an immediate update when
// one is available.
class AndroidAppUpdateManager final : public Zr::Engine::Behaviour,
                                      public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<AndroidAppUpdateManager>& c);

 protected:
  void Awake() override;
  void Start() override;

 private:
  Zr::Engine::Routine CheckForUpdate();
  Zr::Engine::Routine StartImmediateUpdate();
  std::shared_ptr<Zr::Services::IAppUpdateService> m_updateService;
};

}  // namespace ZibbleRaiders::Managers
