/*
 * Keeps the player's age as one integer preference, clamped on write and again on read; reading it
 * before one is stored throws.
 */
#include "ZibbleRaiders/Settings/AgeRecord.h"

#include <algorithm>

#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Exceptions.h"
#include "Zr/Preferences.h"

namespace ZibbleRaiders::Settings {

using Utils::PreferencesHelper;

int AgeRecord::Age() {
  if (!IsAgeSet()) throw Zr::InvalidOperationException("Age is not set");
  return std::clamp(PreferencesHelper::GetInt(AgeKey, AgeDefault), AgeMin, AgeMax);
}

void AgeRecord::SetAge(int age) {
  PreferencesHelper::SetInt(AgeKey, std::clamp(age, AgeMin, AgeMax));
  Zr::GetPreferences().Save();
}

bool AgeRecord::IsAgeSet() { return Zr::GetPreferences().HasKey(AgeKey); }

bool AgeRecord::IsUnderAge() { return Age() < AgeLimit; }

// Ages up to 12 are reported as 0, so 12 gives 0 and 13 gives 13; throws through Age when none is
// stored.
int AgeRecord::GetAnalyticsAge() {
  const int age = Age();
  return age > 12 ? age : 0;
}

}  // namespace ZibbleRaiders::Settings
