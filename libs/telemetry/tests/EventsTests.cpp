// The common values every event carries, the standard events, and the table-schema step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/StandardEvents.h"
#include "Kelvora/Engine/AnalyticsEvents/PostProcessCompanyDefaultMetrics.h"
#include "TelemetryTestSupport.h"
#include "Zr/Exceptions.h"

using namespace Kelvora::Engine::AnalyticsEvents;
using namespace Kelvora::Engine::AnalyticsEvents::Events;
using Kelvora::Analytics::Analytics;
using TelemetryTest::MembersNamed;
using TelemetryTest::TopLevelKeys;

namespace {

class EventsTest : public ::testing::Test {
 protected:
  // The platform shares this device, so changing its values in a test changes what already filled
  // events report.
  std::shared_ptr<TelemetryTest::FixedDevice> device = std::make_shared<TelemetryTest::FixedDevice>();
  std::shared_ptr<AnalyticsPlatform> platform =
      std::make_shared<AnalyticsPlatform>(AnalyticsPlatform{device, "1.4.0"});

  // SessionEvent prints local time, so the zone is fixed to make 09:05 come out on any machine.
  // localtime_r need not reread TZ by itself, hence the tzset call. The setting lasts for the
  // whole process.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  template <class E>
  E& Fill(E& evt) {
    // Country and LoginType have no fallback in GetData and would stop the event if left empty.
    // The same event is returned, so the call can sit inside Serialize.
    evt.Platform = platform;
    evt.Country = "DE";
    evt.LoginType = "Guest";
    return evt;
  }
};

TEST_F(EventsTest, ApplicationStartedCarriesTheCommonValuesFirst) {
  ApplicationStartedEvent evt("en");
  Fill(evt);
  evt.UserId = 12;
  evt.AccountAgeDays = 3;
  const std::string body = Analytics::Serialize(evt);
  // Twelve common values come first, then the event's own five, so EventName stands in first and
  // thirteenth place.
  EXPECT_EQ(TopLevelKeys(body), (std::vector<std::string>{
                                    "EventName", "Timestamp", "AccountAge", "DeviceId", "UserId", "UserType",
                                    "LoginType", "Platform", "Store", "InputMethod", "Country", "GameVersion",
                                    "EventName", "DeviceModel", "OS", "GameLanguage", "DeviceLanguage"}));
  // The class name comes first and the short name second. The parsed object below holds one
  // EventName at most, so the pair has to be read from the text.
  EXPECT_EQ(MembersNamed(body, "EventName"),
            (std::vector<nlohmann::json>{"ApplicationStartedEvent", "ApplicationStarted"}));
  const auto j = nlohmann::json::parse(body);
  EXPECT_EQ(j["Timestamp"],
            std::chrono::duration_cast<std::chrono::milliseconds>(device->Clock.time_since_epoch()).count());
  EXPECT_EQ(j["AccountAge"], 3);
  EXPECT_EQ(j["DeviceId"], "device-1");
  EXPECT_EQ(j["UserId"], 12);
  // Not set by the test or by Fill, so this is the default.
  EXPECT_EQ(j["UserType"], 0);
  EXPECT_EQ(j["Platform"], "LinuxPlayer");
  EXPECT_EQ(j["Store"], "Unknown");
  EXPECT_EQ(j["InputMethod"], "Unknown");
  EXPECT_EQ(j["GameVersion"], "1.4.0");
  EXPECT_EQ(j["DeviceModel"], "Model X");
  EXPECT_EQ(j["OS"], "Linux 6.1");
  EXPECT_EQ(j["GameLanguage"], "en");
  EXPECT_EQ(j["DeviceLanguage"], "English");

  // The same event is written a second time: its getters read the device and the fields again, so
  // the fallbacks "Unknown" and "1.4.0" give way to the new values.
  device->Values.InstallerName = "com.store.app";
  evt.InputMethod = "Keyboard (SDL)";
  evt.Version = "1.4.0.77";
  const auto later = nlohmann::json::parse(Analytics::Serialize(evt));
  EXPECT_EQ(later["Store"], "com.store.app");
  EXPECT_EQ(later["InputMethod"], "Keyboard (SDL)");
  EXPECT_EQ(later["GameVersion"], "1.4.0.77");
}

TEST_F(EventsTest, StandardEventsAddTheirOwnValues) {
  MenuNavigationEvent menu("Options", "MainMenu");
  PlayerSentimentEvent ignored(Abstractions::Sentiment::Ignored);
  // No enumerator has the value 5, so the number itself is expected as text.
  PlayerSentimentEvent odd(static_cast<Abstractions::Sentiment>(5));
  SessionEvent session("0f8fad5b-d9cb-469f-a165-70867728950e", "OnApplicationFocus(True)");
  LoginSuccessEvent login("2026-01-02 03:04:05");
  const auto m = nlohmann::json::parse(Analytics::Serialize(Fill(menu)));
  EXPECT_EQ(m["Screen"], "Options");
  EXPECT_EQ(m["PreviousScreen"], "MainMenu");
  EXPECT_EQ(nlohmann::json::parse(Analytics::Serialize(Fill(ignored)))["Sentiment"], "Ignored");
  EXPECT_EQ(nlohmann::json::parse(Analytics::Serialize(Fill(odd)))["Sentiment"], "5");
  const std::string s = Analytics::Serialize(Fill(session));
  // back() is the short name, since the event's own values follow the common ones.
  EXPECT_EQ(MembersNamed(s, "EventName").back(), "Session");
  EXPECT_EQ(nlohmann::json::parse(s)["LocalTimeStamp"], "09:05");
  EXPECT_EQ(nlohmann::json::parse(s)["SessionId"], "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(nlohmann::json::parse(Analytics::Serialize(Fill(login)))["AccountRegistrationDate"],
            "2026-01-02 03:04:05");
}

TEST_F(EventsTest, MissingCommonValuesStopTheEvent) {
  // Each case spoils one input and names the key expected in the message. An empty text is
  // reported as such, while a missing platform makes a getter throw, and that error is wrapped.
  // Timestamp is named there because it is the first value that asks for the device.
  const struct {
    const char* what;
    std::function<void(ApplicationStartedEvent&)> spoil;
    const char* message;
  } cases[] = {
      {"no login type", [](ApplicationStartedEvent& e) { e.LoginType.clear(); },
       "value is null or empty (key: 'LoginType')"},
      {"no country", [](ApplicationStartedEvent& e) { e.Country.clear(); },
       "value is null or empty (key: 'Country')"},
      {"no device id", [this](ApplicationStartedEvent&) { device->Values.DeviceUniqueIdentifier.clear(); },
       "value is null or empty (key: 'DeviceId')"},
      {"no platform", [](ApplicationStartedEvent& e) { e.Platform.reset(); },
       "Failed to retrieve value (key: 'Timestamp')"},
  };
  for (const auto& c : cases) {
    // The event is new in each turn but the device is shared, so the id that one case clears must
    // be put back for the next.
    device->Values.DeviceUniqueIdentifier = "device-1";
    ApplicationStartedEvent evt("en");
    Fill(evt);
    c.spoil(evt);
    try {
      Analytics::Serialize(evt);
      // Reached when nothing was thrown; it records the failure under the case's name and lets the
      // other cases run.
      ADD_FAILURE() << c.what;
    } catch (const Zr::Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
  }
}

TEST(SchemaStep, SplitsTheClientTimestampAndRequiresEveryColumn) {
  using Kelvora::Analytics::BigQuery::FieldDefinition;
  using Mode = Kelvora::Analytics::BigQuery::DatabaseModes::Options;
  PostProcessCompanyDefaultMetrics step;
  std::vector<FieldDefinition> fields{{"Timestamp", "TIMESTAMP", "", Mode::NULLABLE},
                                      {"Score", "INTEGER", "", Mode::NULLABLE}};
  // dt and ts go in front, which moves Timestamp to index 2 and Score to 3. Score is made
  // REQUIRED, then Timestamp is replaced by dtClient and tsClient, so two columns become five.
  step.PostProcess(fields);
  std::vector<std::string> names, modes;
  for (const auto& f : fields) {
    names.push_back(f.Name());
    modes.push_back(f.Mode());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"dt", "ts", "dtClient", "tsClient", "Score"}));
  EXPECT_EQ(modes, std::vector<std::string>(5, "REQUIRED"));

  // With no columns given, dt and ts are still added, and the loop finds nothing to split or
  // change.
  std::vector<FieldDefinition> empty;
  step.PostProcess(empty);
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0].Name(), "dt");
  EXPECT_EQ(empty[1].Name(), "ts");
}

}  // namespace
