#pragma once
// The base of every telemetry event: twelve common values (who, which device, platform, store,
// input method, country, game version and when) at the head, then the event's own. The sender
// fills the common fields and the platform just before sending; every value is read when the
// event is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <Engine/DeviceInfo.h>
#include <Kelvora/Analytics/Abstractions/Data/AnalyticsData.h>

namespace Kelvora::Engine::AnalyticsEvents::Events {

using Kelvora::Analytics::Abstractions::DataList;

// Where the platform values come from: the device queries and the application's own version.
struct AnalyticsPlatform {
  std::shared_ptr<const Zr::Engine::IDeviceInfo> Device;
  std::string ApplicationVersion;
  static void Reflect(Zr::ClassBuilder<AnalyticsPlatform>& c) {
    c.Name("Kelvora.Engine.AnalyticsEvents.Events.AnalyticsPlatform").NoConstructor();
  }
};

class AnalyticsEventBase : public Kelvora::Analytics::Abstractions::IAnalyticsEvent {
 public:
  std::int32_t AccountAgeDays = 0;
  std::string Country;
  std::int32_t UserId = 0;
  std::string LoginType;
  std::string InputMethod;
  std::int32_t UserType = 0;
  std::string Version;
  // Read by the platform values; an event written without it fails ("No platform information").
  std::shared_ptr<const AnalyticsPlatform> Platform;

  DataList GetData() const final;
  virtual std::string Description() const { return "No description provided"; }
  // The simple name of the event's class ("ApplicationStartedEvent"): the first "EventName".
  virtual std::string_view ClassName() const = 0;

 protected:
  virtual DataList GetAdditionalData() const { return {}; }
  // The device, or an error when the event has no platform.
  const Zr::Engine::IDeviceInfo& Device() const;
};

// A value made from a getter, with the description left empty (shared by the event classes).
template <class D, class G>
std::shared_ptr<const Kelvora::Analytics::Abstractions::IAnalyticsData> Item(std::string key, G getter) {
  return std::make_shared<const D>(std::move(key), typename D::Getter(std::move(getter)));
}
std::shared_ptr<const Kelvora::Analytics::Abstractions::IAnalyticsData> ShortName(std::string name);

}  // namespace Kelvora::Engine::AnalyticsEvents::Events

namespace Kelvora::Engine::AnalyticsEvents {
// The module "Kelvora.Engine.AnalyticsEvents".
const Zr::Module& Module();
}  // namespace Kelvora::Engine::AnalyticsEvents
