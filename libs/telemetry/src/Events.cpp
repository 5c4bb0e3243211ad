/*
 * Builds the value lists of the standard analytics events, defines their module and adapts table
 * schemas to them. GetData puts the common values first and then appends what the event type
 * returns from GetAdditionalData. The values are getters that capture the event, so an event has
 * to stay alive while its list is in use. The schema step works on a separate list of column
 * definitions and changes it in place.
 */
#include <time.h>

#include <fmt/format.h>

#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/StandardEvents.h"
#include "Kelvora/Engine/AnalyticsEvents/PostProcessCompanyDefaultMetrics.h"
#include "Zr/Exceptions.h"

namespace Kelvora::Engine::AnalyticsEvents {

namespace Data = Kelvora::Analytics::Abstractions::Data;

std::string Abstractions::ToString(Sentiment sentiment) {
  switch (sentiment) {
    case Sentiment::Negative:
      return "Negative";
    case Sentiment::Ignored:
      return "Ignored";
    case Sentiment::Positive:
      return "Positive";
  }
  // A value outside the enumerators is written as its number, so a cast 5 gives "5".
  return std::to_string(static_cast<std::int32_t>(sentiment));
}

namespace Events {

// Adds a second item of the EventName type: the common list already holds one with the class name,
// and this one carries the short name, such as "Session".
std::shared_ptr<const Kelvora::Analytics::Abstractions::IAnalyticsData> ShortName(std::string name) {
  return std::make_shared<const Data::EventName>(std::move(name));
}

const Zr::Engine::IDeviceInfo& AnalyticsEventBase::Device() const {
  // Both pointers are checked because either may be unset. The getters reach the device through
  // here, so a missing platform shows up as a failure of the value being read.
  if (!Platform || !Platform->Device) throw Zr::InvalidOperationException("No platform information");
  return *Platform->Device;
}

DataList AnalyticsEventBase::GetData() const {
  DataList items{
      std::make_shared<const Data::EventName>(std::string(ClassName()), Description()),
      Item<Data::Timestamp>("Timestamp",
                            [this] {
                              // Milliseconds since the Unix epoch; the cast cuts off any finer
                              // part.
                              return std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Device().Now().time_since_epoch())
                                  .count();
                            }),
      Item<Data::Int>("AccountAge", [this] { return AccountAgeDays; }),
      Item<Data::String>("DeviceId", [this] { return Device().DeviceUniqueIdentifier(); }),
      Item<Data::Int>("UserId", [this] { return UserId; }),
      Item<Data::Int>("UserType", [this] { return UserType; }),
      Item<Data::String>("LoginType", [this] { return LoginType; }),
      Item<Data::String>("Platform", [this] { return Device().Platform(); }),
      Item<Data::String>("Store",
                         [this] {
                           // An empty text value is refused when the event is written, so a
                           // missing installer name becomes "Unknown". Country and LoginType have
                           // no such fallback and must be set by the caller.
                           std::string store = Device().InstallerName();
                           return store.empty() ? std::string("Unknown") : store;
                         }),
      Item<Data::String>("InputMethod",
                         [this] { return InputMethod.empty() ? std::string("Unknown") : InputMethod; }),
      Item<Data::String>("Country", [this] { return Country; }),
      Item<Data::String>("GameVersion",
                         [this] {
                           // A version set on the event wins over the platform's. Platform is
                           // tested here directly, so without one this getter yields an empty
                           // string instead of throwing.
                           if (!Version.empty()) return Version;
                           return Platform ? Platform->ApplicationVersion : std::string();
                         }),
  };
  // Appending keeps the common values in front, and the event's own EventName comes after the
  // common one.
  for (auto& item : GetAdditionalData()) items.push_back(std::move(item));
  return items;
}

DataList ApplicationStartedEvent::GetAdditionalData() const {
  return {ShortName("ApplicationStarted"),
          Item<Data::String>("DeviceModel", [this] { return Device().DeviceModel(); }),
          Item<Data::String>("OS", [this] { return Device().OperatingSystem(); }),
          Item<Data::String>("GameLanguage", [this] { return m_gameLang; }),
          Item<Data::String>("DeviceLanguage", [this] { return Device().SystemLanguage(); })};
}

DataList LoginSuccessEvent::GetAdditionalData() const {
  return {ShortName("LoginSuccess"),
          Item<Data::String>("AccountRegistrationDate", [this] { return m_date; })};
}

DataList MenuNavigationEvent::GetAdditionalData() const {
  return {ShortName("MenuNavigation"), Item<Data::String>("Screen", [this] { return m_screen; }),
          Item<Data::String>("PreviousScreen", [this] { return m_previous; })};
}

DataList PlayerSentimentEvent::GetAdditionalData() const {
  return {ShortName("PlayerSentiment"),
          Item<Data::String>("Sentiment", [this] { return ToString(m_sentiment); })};
}

DataList SessionEvent::GetAdditionalData() const {
  return {ShortName("Session"), Item<Data::String>("SessionId", [this] { return m_sessionId; }),
          Item<Data::String>("Event", [this] { return m_event; }),
          Item<Data::String>("LocalTimeStamp", [this] {
            // The wall clock follows the process time zone, unlike the Timestamp value.
            // localtime_r fills a local struct, so concurrent calls share no buffer. Five past
            // nine gives "09:05".
            const std::time_t t = std::chrono::system_clock::to_time_t(Device().Now());
            std::tm local{};
            localtime_r(&t, &local);
            return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
          })};
}

}  // namespace Events

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.AnalyticsEvents", {&Kelvora::Analytics::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<Events::AnalyticsPlatform>(); });
}

void PostProcessCompanyDefaultMetrics::PostProcess(
    std::vector<Kelvora::Analytics::BigQuery::FieldDefinition>& fields) {
  using Kelvora::Analytics::BigQuery::FieldDefinition;
  using Mode = Kelvora::Analytics::BigQuery::DatabaseModes::Options;
  // Both inserts go to the front, so the one made last comes first: ts is added, then dt, and the
  // list starts dt, ts. Each call adds the pair again, so run the step once per list.
  fields.insert(fields.begin(),
                FieldDefinition("ts", "TIME",
                                "Timestamp of the event as returned by the server (Analytics API) in UTC TZ",
                                Mode::REQUIRED));
  fields.insert(
      fields.begin(),
      FieldDefinition("dt", "DATE", "Date of the event as returned by the server (Analytics API) in UTC",
                      Mode::REQUIRED));
  // Walking backwards keeps the indices still to be visited valid, since the split below only
  // shifts entries at or after i. For dt, ts, Timestamp, Score, index 3 is handled first, then
  // index 2 is split.
  for (std::size_t i = fields.size(); i-- > 0;) {
    // Name and type must both match; a Timestamp column of another type stays in place.
    if (fields[i].Name() == "Timestamp" && fields[i].Type() == "TIMESTAMP") {
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
      fields.insert(
          fields.begin() + static_cast<std::ptrdiff_t>(i),
          FieldDefinition("tsClient", "TIME", "Timestamp of the event as returned by the client in UTC TZ",
                          Mode::REQUIRED));
      // Inserted at the same index, dtClient pushes tsClient one place back, giving dtClient,
      // tsClient where Timestamp stood. fields[i] is now dtClient, already REQUIRED, so the check
      // below leaves it alone.
      fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(i),
                    FieldDefinition("dtClient", "DATE", "Date of the event as returned by the client in UTC",
                                    Mode::REQUIRED));
    }
    // REPEATED columns keep their mode; a NULLABLE one is replaced by a copy that differs in mode
    // alone.
    if (fields[i].Mode() == "NULLABLE")
      fields[i] =
          FieldDefinition(fields[i].Name(), fields[i].Type(), fields[i].Description(), Mode::REQUIRED);
  }
}

}  // namespace Kelvora::Engine::AnalyticsEvents
