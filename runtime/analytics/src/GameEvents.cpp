/*
 * Describes the payload of each game event as a list: a short name first, then named, typed items.
 * The items hold closures over the event rather than values, so they read its members when they
 * are called, and the event has to outlive the list. Constructors shown here settle awkward input
 * beforehand, such as a missing revenue or empty match texts, which leaves GetAdditionalData with
 * nothing to convert. AnalyticsManager builds these events, except the framerate event, which
 * FramerateSampler fills.
 */
#include "ZibbleRaiders/Analytics/GameEvents.h"

#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders {

namespace D = Kelvora::Analytics::Abstractions::Data;
using Kelvora::Engine::AnalyticsEvents::Events::Item;
using Kelvora::Engine::AnalyticsEvents::Events::ShortName;

namespace AnalyticsEvents {

DataList ClassPlaytimeEvent::GetAdditionalData() const {
  return {ShortName("ClassPlaytime"),
          Item<D::String>("Class", [this] { return m_class; }),
          Item<D::String>("Weapon", [this] { return m_weapon; }),
          Item<D::String>("Utility", [this] { return m_utility; }),
          Item<D::Int>("PlaytimeLength", [this] { return m_playtime; }),
          Item<D::String>("Map", [this] { return m_map; })};
}

DataList InventoryUpdatedEvent::GetAdditionalData() const {
  // The wallet travels as a single JSON item, serialised when the closure runs, instead of one
  // item for each currency.
  return {ShortName("InventoryUpdated"), Item<D::Json>("Wallet", [this] {
            return std::optional<std::string>(Zr::Json::ToText(m_data, Zr::Json::Options{}, 2));
          })};
}

// The registration date is text that AnalyticsManager has already formatted, unlike the DateTime
// item of OnboardingEvent. An account without a creation date shows as "0001-01-01 00:00:00".
DataList ZRLoginSuccessEvent::GetAdditionalData() const {
  return {ShortName("LoginSuccess"), Item<D::Int>("PlayerAge", [this] { return m_age; }),
          Item<D::String>("AccountRegistrationDate", [this] { return m_date; })};
}

}  // namespace AnalyticsEvents

namespace Analytics {

// A missing revenue becomes 0, so the payload does not tell it apart from a real 0. Conversion and
// rounding to the number of places the Decimal item carries happen here, not in the closure, so a
// value that cannot be converted fails in AnalyticsManager::Send before anything is sent.
AdInteractionEvent::AdInteractionEvent(std::string action, std::string placement, std::string instanceId,
                                       std::string network, std::string precision,
                                       std::optional<double> revenue)
    : m_action(std::move(action)),
      m_placement(std::move(placement)),
      m_instanceId(std::move(instanceId)),
      m_network(std::move(network)),
      m_precision(std::move(precision)),
      m_revenue(Kelvora::Analytics::Values::Decimal::FromDouble(revenue.value_or(0.0))
                    .Round(D::Decimal::Decimals)) {}

DataList AdInteractionEvent::GetAdditionalData() const {
  return {ShortName("AdInteraction"),
          Item<D::String>("Action", [this] { return m_action; }),
          Item<D::String>("Placement", [this] { return m_placement; }),
          Item<D::String>("InstanceId", [this] { return m_instanceId; }),
          Item<D::String>("Network", [this] { return m_network; }),
          Item<D::String>("Precision", [this] { return m_precision; }),
          Item<D::Decimal>("Revenue", [this] { return m_revenue; })};
}

DataList ClientErrorEvent::GetAdditionalData() const {
  return {ShortName("ClientError"), Item<D::String>("Category", [this] { return m_category; }),
          Item<D::Int>("ErrorCode", [this] { return m_code; }),
          Item<D::String>("ErrorMessage", [this] { return m_message; })};
}

// The price and the items are JSON texts but go out as plain String items, unlike the wallet of
// InventoryUpdatedEvent, which is a Json item.
DataList DealPurchasedEvent::GetAdditionalData() const {
  return {ShortName("DealPurchased"), Item<D::String>("DealId", [this] { return m_dealId; }),
          Item<D::String>("PriceJson", [this] { return m_price; }),
          Item<D::String>("ItemsReceivedJson", [this] { return m_items; })};
}

// Device and settings values are read when the items are evaluated, while the statistics are those
// FramerateSampler stored in the event. A missing ActiveScene gives an empty text, but missing
// graphics settings throw.
DataList FramerateEvent::GetAdditionalData() const {
  // Shared by the six settings items. Each takes its own copy, because this local is gone by the
  // time they run, and each call fetches the settings again.
  auto settings = [this] {
    // Checked when an item is read, so the list itself can still be built without settings.
    if (!GraphicsSettings) throw Zr::InvalidOperationException("No graphics settings");
    return GraphicsSettings();
  };
  return {ShortName("Framerate"),
          Item<D::String>("DeviceModel", [this] { return Device().DeviceModel(); }),
          Item<D::String>("OS", [this] { return Device().OperatingSystem(); }),
          Item<D::String>("GPU", [this] { return Device().GraphicsDeviceName(); }),
          Item<D::Int>("VRAM", [this] { return Device().GraphicsMemorySizeMb(); }),
          Item<D::Int>("SystemMemory", [this] { return Device().SystemMemorySizeMb(); }),
          Item<D::Int>("CPUFrequency", [this] { return Device().ProcessorFrequencyMhz(); }),
          Item<D::Int>("ProcessorCount", [this] { return Device().ProcessorCount(); }),
          Item<D::Float>("BatteryLevel", [this] { return Device().BatteryLevel(); }),
          Item<D::String>("BatteryStatus",
                          [this]() -> std::string {
                            // The names are spelled out here, so a status added to the enumeration
                            // arrives as "Unknown" until it gets a case of its own. The explicit
                            // std::string return type turns the literals into the type the item
                            // holds.
                            switch (Device().BatteryStatus()) {
                              case Zr::Engine::BatteryStatus::Charging:
                                return "Charging";
                              case Zr::Engine::BatteryStatus::Discharging:
                                return "Discharging";
                              case Zr::Engine::BatteryStatus::NotCharging:
                                return "NotCharging";
                              case Zr::Engine::BatteryStatus::Full:
                                return "Full";
                              default:
                                return "Unknown";
                            }
                          }),
          Item<D::Float>("Min", [this] { return Min; }),
          Item<D::Float>("Max", [this] { return Max; }),
          Item<D::Float>("Avg", [this] { return Avg; }),
          Item<D::Float>("NinetyFifthPercentile", [this] { return NinetyFifthPercentile; }),
          Item<D::Float>("Median", [this] { return Median; }),
          Item<D::String>("Strategy", [this] { return StrategyDescription; }),
          Item<D::Int>("SampleCount", [this] { return SampleCount; }),
          Item<D::Float>("SampleInterval", [this] { return SampleInterval; }),
          Item<D::String>("ActiveScene", [this] { return ActiveScene ? ActiveScene() : std::string(); }),
          Item<D::Int>("QualityLevel", [settings] { return settings().QualityLevel; }),
          Item<D::Int>("TextureDetail", [settings] { return settings().TextureDetail; }),
          Item<D::Float>("RenderScale", [settings] { return settings().RenderScale; }),
          Item<D::Bool>("Shadows", [settings] { return settings().Shadows; }),
          Item<D::Int>("RefreshRate", [settings] { return settings().RefreshRate; }),
          Item<D::Bool>("CameraShake", [settings] { return settings().CameraShake; })};
}

// Price is a float that AnalyticsManager::InAppPurchase has already narrowed from a decimal; the
// currency is a separate item, so the two have to be read together.
DataList InAppPurchaseEvent::GetAdditionalData() const {
  return {ShortName("InAppPurchase"), Item<D::Float>("Price", [this] { return m_price; }),
          Item<D::String>("CurrencyCode", [this] { return m_currency; }),
          Item<D::String>("ProductId", [this] { return m_product; }),
          Item<D::String>("DealId", [this] { return m_deal; })};
}

namespace {
// Puts the word "null" in place of an empty text, so the field is never blank; other text passes
// through unchanged.
std::string OrNull(std::string text) { return text.empty() ? std::string("null") : text; }
}  // namespace

// The six descriptive texts go through OrNull once, at construction. The state does not, so an
// empty one stays empty; AnalyticsTrackingSystem always gives it at least the "CapturePoint: "
// prefix.
MatchEndedEvent::MatchEndedEvent(std::string gameMode, std::string gameType, std::string map,
                                 std::string team, std::string matchResult, std::string matchId,
                                 std::int32_t score, std::string gameState)
    : m_gameMode(OrNull(std::move(gameMode))),
      m_gameType(OrNull(std::move(gameType))),
      m_map(OrNull(std::move(map))),
      m_team(OrNull(std::move(team))),
      m_result(OrNull(std::move(matchResult))),
      m_matchId(OrNull(std::move(matchId))),
      m_score(score),
      m_state(std::move(gameState)) {}

// Team is the team's number as text. AnalyticsTrackingSystem sends "0" for a player without a
// team, so "null" appears there only if a caller passes an empty text.
DataList MatchEndedEvent::GetAdditionalData() const {
  return {ShortName("MatchEnded"),
          Item<D::String>("GameMode", [this] { return m_gameMode; }),
          Item<D::String>("GameType", [this] { return m_gameType; }),
          Item<D::String>("Map", [this] { return m_map; }),
          Item<D::String>("Team", [this] { return m_team; }),
          Item<D::String>("MatchResult", [this] { return m_result; }),
          Item<D::String>("MatchId", [this] { return m_matchId; }),
          Item<D::Int>("Score", [this] { return m_score; }),
          Item<D::String>("MatchState", [this] { return m_state; })};
}

// The registration date is a DateTime item, which AnalyticsManager sets to Zero for an account
// without a creation time. PhaseDuration is in whole seconds.
DataList OnboardingEvent::GetAdditionalData() const {
  return {ShortName("Onboarding"),
          Item<D::DateTime>("AccountRegistrationDate", [this] { return m_registered; }),
          Item<D::Int>("PhaseId", [this] { return m_id; }),
          Item<D::String>("PhaseEvent", [this] { return m_event; }),
          Item<D::String>("OnboardingPhase", [this] { return m_phase; }),
          Item<D::Int>("PhaseDuration", [this] { return m_seconds; })};
}

// Empty texts are sent as they are, without the "null" of MatchEndedEvent. AnalyticsTrackingSystem
// passes the room name both here as RoomId and there as MatchId, so the two events of one match
// can be paired by that value.
DataList RoomJoinedEvent::GetAdditionalData() const {
  return {ShortName("RoomJoined"), Item<D::String>("GameMode", [this] { return m_gameMode; }),
          Item<D::String>("GameType", [this] { return m_gameType; }),
          Item<D::String>("Map", [this] { return m_map; }),
          Item<D::String>("RoomId", [this] { return m_roomId; })};
}

}  // namespace Analytics

}  // namespace ZibbleRaiders
