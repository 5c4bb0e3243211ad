#pragma once
// The game's one sender of telemetry: one operation per event. It fills the common values (country,
// input method, version, who is signed in) just before sending, and reports on its own the
// application start, every wallet change and every sign-in. A failure while an event is written
// becomes a non-fatal crash report; it never reaches the caller. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Kelvora/Analytics/Abstractions/IAnalytics.h>
#include <Kelvora/Engine/AnalyticsEvents/Abstractions/Sentiment.h>
#include <Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h>

#include "ZibbleRaiders/Analytics/GameEvents.h"
#include "ZibbleRaiders/Analytics/TelemetrySources.h"

namespace ZibbleRaiders::Managers {

using Kelvora::Engine::AnalyticsEvents::Abstractions::Sentiment;
using Kelvora::Engine::AnalyticsEvents::Events::AnalyticsEventBase;
using Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform;

// An item a deal granted, as the items wire model writes it (DefId, Properties, IsExpReward).
struct GainedItem {
  std::string DefId;
  std::shared_ptr<std::map<std::string, std::int32_t>> Properties;
  bool IsExpReward = false;
  static void Reflect(Zr::ClassBuilder<GainedItem>& c) {
    c.Name("ZibbleRaiders.Managers.GainedItem")
        .Field<&GainedItem::DefId>("DefId")
        .Field<&GainedItem::Properties>("Properties")
        .Field<&GainedItem::IsExpReward>("IsExpReward");
  }
};

class AnalyticsManager {
 public:
  AnalyticsManager(std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> analytics,
                   std::shared_ptr<Analytics::ITelemetrySources> sources,
                   std::shared_ptr<Analytics::ApplicationEvents> application,
                   std::shared_ptr<AnalyticsPlatform> platform);
  ~AnalyticsManager();

  // Stores the country, subscribes to the wallet, sign-in, low-memory and input notifications
  // (for the rest of the run) and sends the application start. Once, at start-up.
  void Init(const std::string& country);

  void MenuNavigation(const std::string& menuName);
  void OnboardingProgress(const std::string& onboardingPhase, std::int32_t id, const std::string& eventName,
                          std::int32_t timeSeconds);
  void AdInteraction(const std::string& action, const std::string& placement, const std::string& instanceId,
                     const std::string& network, const std::string& precision,
                     std::optional<double> revenue = std::nullopt);
  void ClientError(const std::string& category, std::int32_t errorCode,
                   std::optional<std::string> errorMessage);
  // A real-money purchase: the store's localised price, currency, product and the deal.
  void InAppPurchase(const Kelvora::Analytics::Values::Decimal& price, const std::string& currencyCode,
                     const std::string& productId, const std::string& dealId);
  // A granted deal: the price paid as JSON and the items it gave.
  void DealPurchased(const std::string& dealId, const std::string& priceJson,
                     const std::vector<GainedItem>& itemsReceived);
  void RoomJoined(const std::string& gameMode, const std::string& gameType, const std::string& map,
                  const std::string& roomId);
  void MatchEnded(const std::string& gameMode, const std::string& gameType, const std::string& mapName,
                  const std::string& team, const std::string& matchResult, const std::string& matchId,
                  std::int32_t score, const std::string& matchState);
  void ClassPlaytime(const std::string& className, const std::string& weaponName,
                     const std::string& utilityName, std::int32_t seconds, const std::string& mapName);
  void PlayerSentiment(Sentiment sentiment);
  void Session(const std::string& sessionId, const std::string& eventText);
  void FrameRateData(Analytics::FramerateEvent& evt);

  const std::string& Country() const noexcept { return m_country; }

  static void Reflect(Zr::ClassBuilder<AnalyticsManager>& c) {
    c.Name("ZibbleRaiders.Managers.AnalyticsManager")
        .Constructor<std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics>,
                     std::shared_ptr<Analytics::ITelemetrySources>,
                     std::shared_ptr<Analytics::ApplicationEvents>, std::shared_ptr<AnalyticsPlatform>>();
  }

 private:
  void SendAnalyticsEvent(AnalyticsEventBase& evt);
  template <class E, class... A>
  void Send(A&&... arguments);
  void OnInventoryUpdated();
  void OnSignedIn();
  void OnLowMemory();
  void OnInputDevice(const Analytics::InputDeviceDescription& device);

  std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> m_analytics;
  std::shared_ptr<Analytics::ITelemetrySources> m_sources;
  std::shared_ptr<Analytics::ApplicationEvents> m_application;
  std::shared_ptr<AnalyticsPlatform> m_platform;
  std::string m_country = "Unknown";
  std::optional<Analytics::InputDeviceDescription> m_lastInputDevice;
  std::string m_previousMenu = "N/A";
  bool m_initialized = false;
};

}  // namespace ZibbleRaiders::Managers
