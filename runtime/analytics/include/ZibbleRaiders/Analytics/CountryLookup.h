#pragma once
// The country that telemetry carries, asked once at start-up.
#include <functional>
#include <string>

#include <Kelvora/Engine/Services/Country/Abstractions/Abstractions.h>

namespace ZibbleRaiders::Analytics {

class CountryLookup {
 public:
  static constexpr const char* Unknown = "Unknown";
  // The looked-up code; "Unknown" when the lookup fails, answers an empty country or none at all
  // (the request ends by its time-out), or cannot be started. `done` runs exactly once: on the
  // main thread when the engine's country service answers, at once when it cannot start.
  static void GetCountryOrDefault(Kelvora::Engine::Services::Country::Abstractions::ICountryService& service,
                                  std::function<void(const std::string& country)> done);
};

}  // namespace ZibbleRaiders::Analytics
