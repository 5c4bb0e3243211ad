/*
 * Turns game happenings into telemetry records, one final class per kind on top of
 * AnalyticsEventBase. An event is filled with its values first, through its constructor or, for
 * the frame rate, through public fields. When it is written, GetAdditionalData hands those values
 * over as a DataList, and ClassName tells the kinds apart. Events own copies of their strings, so
 * the caller's may go away before sending. AnalyticsManager is the sender and adds the common
 * values just before that.
 */
#pragma once
// The game's telemetry events. Each sends the twelve common values first, then its short name
// and its own values.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <Kelvora/Analytics/Values.h>
#include <Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::AnalyticsEvents {

using Kelvora::Analytics::Abstractions::DataList;
using Kelvora::Engine::AnalyticsEvents::Events::AnalyticsEventBase;

class ClassPlaytimeEvent final : public AnalyticsEventBase {
 public:
  // Class, weapon and utility are neighbouring strings, so a swapped pair still compiles and only
  // shows up in the reported data.
  ClassPlaytimeEvent(std::string characterClass, std::string weapon, std::string utility,
                     std::int32_t playtimeLength, std::string map)
      : m_class(std::move(characterClass)),
        m_weapon(std::move(weapon)),
        m_utility(std::move(utility)),
        m_playtime(playtimeLength),
        m_map(std::move(map)) {}
  // Returns a view of a literal, which stays valid for the whole run. An override that built a
  // temporary string here would leave the view dangling.
  std::string_view ClassName() const override { return "ClassPlaytimeEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_class, m_weapon, m_utility;
  // Whole seconds, the unit AnalyticsManager::ClassPlaytime takes.
  std::int32_t m_playtime;
  std::string m_map;
};

class InventoryUpdatedEvent final : public AnalyticsEventBase {
 public:
  // The wallet's two balances as plain numbers. A field that is never filled in reports 0, the
  // same as an empty balance.
  class Data {
   public:
    std::int32_t MayhemMedals = 0;
    std::int32_t ZibbleTokens = 0;
    static void Reflect(Zr::ClassBuilder<Data>& c) {
      // Reflection knows the fields by these quoted names. Renaming a C++ member leaves them as
      // they are, while changing a string changes what anything keyed on it finds.
      c.Name("ZibbleRaiders.AnalyticsEvents.InventoryUpdatedEvent.Data")
          .Field<&Data::MayhemMedals>("MayhemMedals")
          .Field<&Data::ZibbleTokens>("ZibbleTokens");
    }
  };
  // Keeps a copy, so a wallet change after this point does not alter an event already built.
  explicit InventoryUpdatedEvent(Data data) : m_data(data) {}
  std::string_view ClassName() const override { return "InventoryUpdatedEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  Data m_data;
};

class ZRLoginSuccessEvent final : public AnalyticsEventBase {
 public:
  ZRLoginSuccessEvent(std::int32_t playerAge, std::string accountRegistrationDate)
      : m_age(playerAge), m_date(std::move(accountRegistrationDate)) {}
  std::string_view ClassName() const override { return "ZRLoginSuccessEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::int32_t m_age;
  // Text the caller has already formatted, unlike OnboardingEvent, which keeps a DateTime.
  std::string m_date;
};

}  // namespace ZibbleRaiders::AnalyticsEvents

namespace ZibbleRaiders::Analytics {

using Kelvora::Analytics::Abstractions::DataList;
using Kelvora::Engine::AnalyticsEvents::Events::AnalyticsEventBase;

class AdInteractionEvent final : public AnalyticsEventBase {
 public:
  // The revenue (0 when absent) becomes a decimal rounded to 9 digits now; a value no decimal
  // holds throws Zr::ArgumentOutOfRangeException.
  AdInteractionEvent(std::string action, std::string placement, std::string instanceId, std::string network,
                     std::string precision, std::optional<double> revenue = std::nullopt);
  std::string_view ClassName() const override { return "AdInteractionEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_action, m_placement, m_instanceId, m_network, m_precision;
  // Converted in the constructor, so an unrepresentable revenue throws where the event is built,
  // before any sending starts. An absent revenue and a real 0 look the same from here on.
  Kelvora::Analytics::Values::Decimal m_revenue;
};

class ClientErrorEvent final : public AnalyticsEventBase {
 public:
  // Only an absent message is replaced by the fixed text. One that is present but empty stays
  // empty, so the two cases remain distinct in the data.
  ClientErrorEvent(std::string category, std::int32_t errorCode, std::optional<std::string> errorMessage)
      : m_category(std::move(category)),
        m_code(errorCode),
        m_message(errorMessage ? std::move(*errorMessage) : "Message was null") {}
  std::string_view ClassName() const override { return "ClientErrorEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_category;
  std::int32_t m_code;
  std::string m_message;
};

class DealPurchasedEvent final : public AnalyticsEventBase {
 public:
  // Price and items arrive as finished JSON. AnalyticsManager::DealPurchased takes the items as
  // GainedItem objects, so they have to be serialised before this constructor is called.
  DealPurchasedEvent(std::string dealId, std::string priceJson, std::string itemsReceivedJson)
      : m_dealId(std::move(dealId)), m_price(std::move(priceJson)), m_items(std::move(itemsReceivedJson)) {}
  std::string_view ClassName() const override { return "DealPurchasedEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_dealId, m_price, m_items;
};

// The graphics settings a frame-rate report carries.
struct GraphicsSettingsValues {
  std::int32_t QualityLevel = 0;
  std::int32_t TextureDetail = 0;
  float RenderScale = 1.0f;
  bool Shadows = false;
  std::int32_t RefreshRate = 0;  // the stored index, not frames per second
  bool CameraShake = false;
};

// Unlike the other events, this one is filled field by field and can be reused: FramerateSampler
// keeps one as a member. A field not set again before the next report still holds the previous
// report's value.
class FramerateEvent final : public AnalyticsEventBase {
 public:
  std::string StrategyDescription;
  std::int32_t SampleCount = 0;
  // In seconds. Multiplied by SampleCount it gives the time covered: 120 samples at 0.5 are a full
  // minute, and the sampler's minimum of 20 covers 10 seconds.
  float SampleInterval = 0.0f;
  float Min = 0.0f, Max = 0.0f, Avg = 0.0f, NinetyFifthPercentile = 0.0f, Median = 0.0f;
  // Read when the event is written.
  std::function<std::string()> ActiveScene;
  // Returns the settings by value, so the report shows them as they are at writing, even if the
  // player changed them during sampling. Calling a std::function that was never assigned throws
  // std::bad_function_call.
  std::function<GraphicsSettingsValues()> GraphicsSettings;

  // The only event here that overrides Description; the text differs from its class name.
  std::string Description() const override { return "Framerate"; }
  std::string_view ClassName() const override { return "FramerateEvent"; }

 protected:
  DataList GetAdditionalData() const override;
};

class InAppPurchaseEvent final : public AnalyticsEventBase {
 public:
  // The price is an amount in the currency of currencyCode, so neither is of use without the
  // other.
  InAppPurchaseEvent(float price, std::string currencyCode, std::string productId, std::string dealId)
      : m_price(price),
        m_currency(std::move(currencyCode)),
        m_product(std::move(productId)),
        m_deal(std::move(dealId)) {}
  std::string_view ClassName() const override { return "InAppPurchaseEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  float m_price;
  std::string m_currency, m_product, m_deal;
};

class MatchEndedEvent final : public AnalyticsEventBase {
 public:
  // Each of the first six that is empty is sent as "null"; gameState goes in unchanged.
  MatchEndedEvent(std::string gameMode, std::string gameType, std::string map, std::string team,
                  std::string matchResult, std::string matchId, std::int32_t score, std::string gameState);
  std::string_view ClassName() const override { return "MatchEndedEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  // AnalyticsTrackingSystem's helpers already turn an empty map name into "Unknown" and an empty
  // mode into "N/A", so "null" in those two points to a value that did not pass through them.
  std::string m_gameMode, m_gameType, m_map, m_team, m_result, m_matchId;
  std::int32_t m_score;
  std::string m_state;
};

class OnboardingEvent final : public AnalyticsEventBase {
 public:
  OnboardingEvent(std::string onboardingPhase, std::int32_t phaseId, std::string phaseEvent,
                  std::int32_t phaseDurationSeconds, Kelvora::Analytics::Values::DateTime registrationDate)
      : m_phase(std::move(onboardingPhase)),
        m_id(phaseId),
        m_event(std::move(phaseEvent)),
        m_seconds(phaseDurationSeconds),
        m_registered(registrationDate) {}
  std::string_view ClassName() const override { return "OnboardingEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_phase;
  std::int32_t m_id;
  std::string m_event;
  std::int32_t m_seconds;
  // Kept as a DateTime, so turning it into an output value is left to GetAdditionalData.
  Kelvora::Analytics::Values::DateTime m_registered;
};

class RoomJoinedEvent final : public AnalyticsEventBase {
 public:
  // AnalyticsTrackingSystem::GameType builds a game type from play type and matchmaking pool, such
  // as "JoinRandomRoom 0". In offline play the match's room name is "Offline", so a room id need
  // not name a real room.
  RoomJoinedEvent(std::string gameMode, std::string gameType, std::string map, std::string roomId)
      : m_gameMode(std::move(gameMode)),
        m_gameType(std::move(gameType)),
        m_map(std::move(map)),
        m_roomId(std::move(roomId)) {}
  std::string_view ClassName() const override { return "RoomJoinedEvent"; }

 protected:
  DataList GetAdditionalData() const override;

 private:
  std::string m_gameMode, m_gameType, m_map, m_roomId;
};

}  // namespace ZibbleRaiders::Analytics
