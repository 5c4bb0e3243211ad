#pragma once
// Helpers of the telemetry tests: a main thread to pump, a device with a fixed clock, the member
// names of a body in order (duplicates kept) and a fake clock for the flush rules.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/DeviceInfo.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Zr/Services/Http.h"

namespace TelemetryTest {

// The test thread plays the main thread: posted work waits in the dispatcher until the test drains
// it.
class MainThread {
 public:
  MainThread()
      : m_dispatcher(std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>()) {}
  Zr::Services::MainThreadPost Post() const { return Zr::Services::PostThrough(m_dispatcher); }
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> Dispatcher() const {
    return m_dispatcher;
  }
  std::size_t Drain() { return m_dispatcher->Drain(); }
  template <class Pred>
  bool PumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Measured on the real steady clock, so a FakeClock that stands still cannot keep the loop
    // from ending.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Draining comes before the check, and the check before the deadline, so even a limit of
      // zero gets one full turn and a late success still counts.
      Drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Gives other threads time to post more work without a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> m_dispatcher;
};

// A device whose values and clock the test sets.
class FixedDevice final : public Zr::Engine::IDeviceInfo {
 public:
  // Both members are read at each call, so a change made after an event was created shows the next
  // time the event is written.
  Zr::Engine::DeviceValues Values;
  std::chrono::system_clock::time_point Clock = std::chrono::sys_days(std::chrono::year(2026) / 12 / 24) +
                                                std::chrono::hours(9) + std::chrono::minutes(5);

  // Members not set here keep the defaults of DeviceValues. InstallerName is one of them, which is
  // why events report the store as "Unknown" until a test sets it.
  FixedDevice() {
    Values.DeviceUniqueIdentifier = "device-1";
    Values.DeviceModel = "Model X";
    Values.OperatingSystem = "Linux 6.1";
    Values.Platform = "LinuxPlayer";
    Values.SystemLanguage = "English";
    Values.SystemMemorySizeMb = 8192;
    Values.ProcessorCount = 8;
    Values.ProcessorFrequencyMhz = 2400;
  }
  Zr::Engine::NetworkReachability InternetReachability() const override { return Values.Reachability; }
  float ScreenDpi() const override { return Values.ScreenDpi; }
  int ScreenWidth() const override { return Values.ScreenWidth; }
  int ScreenHeight() const override { return Values.ScreenHeight; }
  int GraphicsMemorySizeMb() const override { return Values.GraphicsMemorySizeMb; }
  std::string GraphicsDeviceName() const override { return Values.GraphicsDeviceName; }
  int SystemMemorySizeMb() const override { return Values.SystemMemorySizeMb; }
  int ProcessorCount() const override { return Values.ProcessorCount; }
  int ProcessorFrequencyMhz() const override { return Values.ProcessorFrequencyMhz; }
  float BatteryLevel() const override { return Values.BatteryLevel; }
  Zr::Engine::BatteryStatus BatteryStatus() const override { return Values.BatteryState; }
  std::string DeviceUniqueIdentifier() const override { return Values.DeviceUniqueIdentifier; }
  std::string DeviceModel() const override { return Values.DeviceModel; }
  std::string OperatingSystem() const override { return Values.OperatingSystem; }
  std::string Platform() const override { return Values.Platform; }
  std::string SystemLanguage() const override { return Values.SystemLanguage; }
  std::string CultureName() const override { return Values.CultureName; }
  std::string InstallerName() const override { return Values.InstallerName; }
  std::chrono::system_clock::time_point Now() const override { return Clock; }
};

// The member names of a JSON object at the top level, in order, duplicates included.
inline std::vector<std::string> TopLevelKeys(const std::string& text) {
  std::vector<std::string> keys;
  const auto parsed_ = nlohmann::json::parse(
      text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Members of the outermost object are reported at depth 1; keys of nested objects come at
        // 2 or more and are passed over.
        if (depth == 1 && event == nlohmann::json::parse_event_t::key)
          keys.push_back(parsed.get<std::string>());
        // True keeps the element and parsing goes on. Malformed text makes parse throw, so a
        // broken body cannot pass as an empty list.
        return true;
      });
  (void)parsed_;
  return keys;
}

// The values of the top-level members named `key`, in order.
inline std::vector<nlohmann::json> MembersNamed(const std::string& text, const std::string& key) {
  std::vector<nlohmann::json> values;
  // Set by a matching key and cleared once its value is stored. For {"a":1,"b":[2],"a":3} and key
  // "a", the result is 1 and 3.
  bool next = false;
  const auto parsed_ = nlohmann::json::parse(
      text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key)
          next = parsed.get<std::string>() == key;
        else if (next && depth == 1 && event == nlohmann::json::parse_event_t::value) {
          values.push_back(parsed);
          next = false;
        } else if (next && depth == 1 &&
                   (event == nlohmann::json::parse_event_t::object_end ||
                    event == nlohmann::json::parse_event_t::array_end)) {
          // An object or array is complete at its end event, which is reported at depth 1 again.
          // Its inner keys and values lie deeper, so they neither clear the flag nor get stored.
          values.push_back(parsed);
          next = false;
        }
        return true;
      });
  (void)parsed_;
  return values;
}

// A steady clock the test moves.
struct FakeClock {
  // Starts at the clock's epoch; tests depend on differences alone.
  std::chrono::steady_clock::time_point Now{};
  std::function<std::chrono::steady_clock::time_point()> Function() {
    // The function points back at this object, so the clock must outlive it and stay where it is.
    return [this] { return Now; };
  }
};

}  // namespace TelemetryTest
