#pragma once
// The player's age as the first-run age gate stored it. Telemetry and ad consent read it; the gate's
// screen (TermsOfService::AgeHandler) writes it.

namespace ZibbleRaiders::Settings {

struct AgeRecord {
  static constexpr const char* AgeKey = "PlayerAge";
  static constexpr int AgeLimit = 13;
  static constexpr int AgeDefault = 18;
  static constexpr int AgeMin = 4;
  static constexpr int AgeMax = 60;

  // The stored age clamped to 4..60; Zr::InvalidOperationException "Age is not set" when none is
  // stored.
  static int Age();
  // Stores the value clamped to 4..60 and saves the preferences at once: the answer must survive a
  // crash right after.
  static void SetAge(int age);
  static bool IsAgeSet();
  static bool IsUnderAge();
  // The age when it is above 12, else 0.
  static int GetAnalyticsAge();
};

}  // namespace ZibbleRaiders::Settings
