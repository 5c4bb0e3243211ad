#pragma once
// The game's telemetry under test: sources the test sets, a sender that keeps the bodies it is
// given, and the crash service that receives the non-fatal reports.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kelvora/Analytics/Analytics.h"
#include "TelemetryTestSupport.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "Zr/Preferences.h"

namespace AnalyticsTest {

using namespace ZibbleRaiders::Analytics;

class FakeSources final : public ITelemetrySources {
 public:
  IdentitySnapshot Identity;
  std::optional<std::chrono::system_clock::time_point> ServerNow;  // none: not synchronised
  std::string Version = "1.4.0.77";
  Wallet Money;
  bool Paying = false;
  std::string Locale = "en-US";
  // Tests call these like functions to raise the event. The getters below return them by
  // reference, so a handler added through the interface sits on the very object the test calls.
  Zr::MulticastDelegate<void()> Inventory, SignIn;
  Zr::MulticastDelegate<void(const std::string&)> LocaleChanged;

  IdentitySnapshot GetIdentity() const override { return Identity; }
  std::chrono::system_clock::time_point IdentityTimeNow() const override {
    // Throwing, rather than returning some default time, lets a test drive the failure path of an
    // event that needs the account's age.
    if (!ServerNow) throw Zr::InvalidOperationException("Time is not synced yet");
    return *ServerNow;
  }
  std::string FullVersion() const override { return Version; }
  Wallet GetWallet() const override { return Money; }
  bool IsPayingUser() const override { return Paying; }
  std::string SelectedLocaleName() const override { return Locale; }
  Zr::MulticastDelegate<void()>& InventoryUpdated() override { return Inventory; }
  Zr::MulticastDelegate<void()>& SignedIn() override { return SignIn; }
  Zr::MulticastDelegate<void(const std::string&)>& SelectedLocaleChanged() override { return LocaleChanged; }

  static void Reflect(Zr::ClassBuilder<FakeSources>& c) {
    c.Name("AnalyticsTest.FakeSources").Base<ITelemetrySources>().NoConstructor();
  }

  void SignInAs(std::uint64_t id, std::string name, std::chrono::system_clock::time_point created) {
    Identity = {IdentityStatus::SignedIn, id, std::move(name), created, "Guest"};
    // A day and a half after creation, so the clock counts as synchronised and the account is one
    // whole day old.
    ServerNow = created + std::chrono::hours(36);
  }
};

// Keeps the body of every event it is given.
class RecordingAnalytics final : public Kelvora::Analytics::Abstractions::IAnalytics {
 public:
  std::vector<std::string> Bodies;
  void FireAndForget(const Kelvora::Analytics::Abstractions::IAnalyticsEvent& evt) override {
    // The event is turned into text at once, since it is only lent by reference for the length of
    // this call.
    Bodies.push_back(Kelvora::Analytics::Analytics::Serialize(evt));
  }
  // With nothing sent, the index wraps round to the largest size and at() throws std::out_of_range
  // instead of reading outside the vector.
  nlohmann::json Last() const { return nlohmann::json::parse(Bodies.at(Bodies.size() - 1)); }
  // The short names, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& b : Bodies)
      names.push_back(TelemetryTest::MembersNamed(b, "EventName").back().get<std::string>());
    return names;
  }
};

// Members are built in the order they are declared, and Platform copies the Device pointer, so
// Device has to stay above it. The test and the manager share these objects, which is why a change
// made through Device or Sources is seen by later calls.
struct Fixture {
  std::shared_ptr<Zr::InMemoryPreferences> Prefs = std::make_shared<Zr::InMemoryPreferences>();
  std::shared_ptr<TelemetryTest::FixedDevice> Device = std::make_shared<TelemetryTest::FixedDevice>();
  std::shared_ptr<Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform> Platform =
      std::make_shared<Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform>(
          Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform{Device, "1.4.0"});
  std::shared_ptr<FakeSources> Sources = std::make_shared<FakeSources>();
  std::shared_ptr<ApplicationEvents> Application = std::make_shared<ApplicationEvents>();
  std::shared_ptr<RecordingAnalytics> Sent = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<Zr::Services::DesktopCrashReportingService> Crash =
      std::make_shared<Zr::Services::DesktopCrashReportingService>();
  std::shared_ptr<ZibbleRaiders::Managers::AnalyticsManager> Manager;

  Fixture() {
    ZibbleRaiders::Analytics::Module();
    Zr::SetPreferences(Prefs);
    ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(Crash);
    Manager =
        std::make_shared<ZibbleRaiders::Managers::AnalyticsManager>(Sent, Sources, Application, Platform);
  }
  // This body runs before the members are destroyed, so the manager is still alive when the
  // process-wide slots are emptied. Members of a derived test class are already gone by then.
  ~Fixture() {
    ZibbleRaiders::CrashCloud::CrashCloudCrashReporter::SetService(nullptr);
    Zr::SetPreferences(nullptr);
  }
  std::size_t NonFatals() const {
    std::size_t n = 0;
    // A bool adds as 0 or 1, so fatal reports are left out of the count.
    for (const auto& r : Crash->Reports()) n += !r.Fatal;
    return n;
  }
};

}  // namespace AnalyticsTest
