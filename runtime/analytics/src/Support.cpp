/*
 * Holds the smaller pieces that analytics rests on: text for dates and input devices, engine
 * behaviours that pass on application events, a country lookup and the module's type registration.
 * The relay hands engine focus and memory callbacks to the shared ApplicationEvents, whose
 * listeners, such as the session manager, hear of them from there. The pump drives the analytics
 * client every frame and flushes it when the application is left. Both behaviours do nothing until
 * their field has been injected.
 */
#include <fmt/format.h>

#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "ZibbleRaiders/Analytics/AnalyticsPump.h"
#include "ZibbleRaiders/Analytics/AnalyticsTrackingSystem.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Analytics/CountryLookup.h"
#include "ZibbleRaiders/Analytics/FramerateSampling/FramerateSampler.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"
#include "ZibbleRaiders/Analytics/SessionManager.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Services/Platform/Module.h"

namespace ZibbleRaiders::Analytics {

// The text is in UTC, as no time zone is applied, and fractions of a second are dropped. A missing
// time gives the first day of year 1.
std::string InvariantDateText(const std::optional<std::chrono::system_clock::time_point>& time) {
  if (!time) return "0001-01-01 00:00:00";
  // Rounding goes down, not towards zero, so times before 1970 stay right: half a second before
  // the epoch is 1969-12-31 23:59:59. It also keeps the time of day from being negative.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(*time);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day ymd(day);
  const std::chrono::hh_mm_ss hms(seconds - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

// The input system's one-line description of a device.
std::string InputDeviceDescription::ToText() const {
  // The most telling field that is filled in wins, and the interface follows in brackets: maker
  // "A", product "B" and interface "HID" give "A B (HID)".
  const std::string suffix = InterfaceName.empty() ? std::string() : " (" + InterfaceName + ")";
  if (!Manufacturer.empty() && !Product.empty()) return Manufacturer + " " + Product + suffix;
  // A maker without a product is not enough for the line above, and is left out from here on.
  if (!Product.empty()) return Product + suffix;
  if (!DeviceClass.empty()) return DeviceClass + suffix;
  // Up to 40 characters are kept whole; with 41 or more the first 40 are followed by "...".
  if (!Capabilities.empty())
    return (Capabilities.size() > 40 ? Capabilities.substr(0, 40) + "..." : Capabilities) + suffix;
  // The interface stands alone here, without the brackets it has as a suffix.
  if (!InterfaceName.empty()) return InterfaceName;
  return "<Empty Device Description>";
}

void ApplicationEvents::NotifyFocus(bool hasFocus) {
  // Stored before the listeners run, so one that asks for the focus during the call does not get
  // the old state.
  m_hasFocus = hasFocus;
  m_focusChanged(hasFocus);
}

void ApplicationEventsRelay::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }
void ApplicationEventsRelay::OnApplicationFocus(bool hasFocus) {
  // Focus changes that come before injection are dropped, not kept for later.
  if (m_events) m_events->NotifyFocus(hasFocus);
}
void ApplicationEventsRelay::OnLowMemory() {
  if (m_events) m_events->NotifyLowMemory();
}
void ApplicationEventsRelay::Reflect(Zr::ClassBuilder<ApplicationEventsRelay>& c) {
  c.Name("ZibbleRaiders.Analytics.ApplicationEventsRelay")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&ApplicationEventsRelay::m_events>("m_events");
}

void AnalyticsPump::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }
void AnalyticsPump::Update() {
  // Update belongs to the concrete client, so the interface is cast. The cast gives null for
  // another implementation or an empty field, and the frame is then skipped.
  if (auto* client = dynamic_cast<Kelvora::Analytics::Analytics*>(m_analytics.get())) client->Update();
}
// Only entering the pause flushes, as the application may not come back from it. Resuming needs
// nothing.
void AnalyticsPump::OnApplicationPause(bool paused) {
  if (auto* client = dynamic_cast<Kelvora::Analytics::Analytics*>(m_analytics.get()); client && paused)
    client->Flush();
}
// Losing focus flushes as well, for platforms or cases where no pause follows. When both happen,
// the client is flushed twice.
void AnalyticsPump::OnApplicationFocus(bool hasFocus) {
  if (auto* client = dynamic_cast<Kelvora::Analytics::Analytics*>(m_analytics.get()); client && !hasFocus)
    client->Flush();
}
void AnalyticsPump::Reflect(Zr::ClassBuilder<AnalyticsPump>& c) {
  c.Name("ZibbleRaiders.Analytics.AnalyticsPump")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&AnalyticsPump::m_analytics>("m_analytics");
}

void CountryLookup::GetCountryOrDefault(
    Kelvora::Engine::Services::Country::Abstractions::ICountryService& service,
    std::function<void(const std::string&)> done) {
  using Kelvora::Engine::Services::Country::Abstractions::CountryData;
  using Kelvora::Engine::Services::Country::Abstractions::State;
  // The success callback, the failure callback and the catch block all hold copies of the answer
  // function, so the target sits behind a shared pointer and is used up by whichever comes first.
  auto once = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
  auto answer = [once](const std::optional<std::string>& country) {
    // Taken out and cleared before the call, so a second answer, even one made from inside the
    // callback, finds nothing to call. The explicit clearing matters because a moved-from function
    // has no defined content.
    auto callback = std::move(*once);
    *once = nullptr;
    // An absent and an empty country are treated alike; both become Unknown.
    if (callback) callback(country && !country->empty() ? *country : std::string(Unknown));
  };
  try {
    service.GetUserCountry([answer](const CountryData& data) { answer(data.Country); },
                           [answer](std::int64_t, const std::string&) { answer(std::nullopt); });
  } catch (const Zr::Exception&) {
    // Asked before: an earlier answer serves, else the default.
    std::optional<std::string> known;
    // Country data is read only once the service has synchronized. In any other state the caller
    // gets Unknown right away instead of waiting.
    if (service.ServiceStatus() == State::Synchronized) known = service.GetCountryData().Country;
    answer(known);
  }
}

// The listed modules are the ones this one depends on. The types below must be registered before
// they can be injected or turned into JSON.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Analytics",
      {&Zr::Engine::EngineModule(), &Kelvora::Engine::AnalyticsEvents::Module(),
       &Zr::Services::PlatformModule(), &Kelvora::DependencyInjection::EngineModule(),
       &ZibbleRaiders::CrashCloud::Module(), &ZibbleRaiders::PushNotifications::Module(),
       &Kelvora::Engine::Services::Country::Module()},
      [](Zr::ModuleBuilder& m) {
        // JSON support for these containers goes by exact type, so the shared pointer around the
        // map is part of the second registration.
        Zr::Json::RegisterContainer<std::vector<Managers::GainedItem>>();
        Zr::Json::RegisterContainer<std::shared_ptr<std::map<std::string, std::int32_t>>>();
        m.Class<ITelemetrySources>()
            .Class<ApplicationEvents>()
            .Class<ApplicationEventsRelay>()
            .Class<AnalyticsPump>();
        m.Class<AnalyticsEvents::InventoryUpdatedEvent::Data>().Class<Managers::GainedItem>();
        m.Class<Managers::AnalyticsManager>()
            .Class<Managers::SessionData>()
            .Class<Managers::SessionManager>();
        m.Class<FramerateSampling::IGraphicsSettingsValues>().Class<FramerateSampling::FramerateSampler>();
        m.Class<Systems::AnalyticsTrackingSystem>().Class<Managers::AndroidAppUpdateManager>();
        // The interface is registered ahead of the class that implements it.
        m.Class<Kelvora::Engine::CloudServices::ICloudServicesHandler>()
            .Class<Kelvora::Engine::CloudServices::CloudServicesHandler>();
      });
}

}  // namespace ZibbleRaiders::Analytics
