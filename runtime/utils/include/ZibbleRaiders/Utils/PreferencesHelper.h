/*
 * Static calls that keep no state of their own: each one fetches the store again through
 * Zr::GetPreferences and forwards key and value as given, except that booleans are converted to
 * integers and so share their entries with GetInt and SetInt.
 */
#pragma once
// Stored preferences under plain string keys, over the installed Zr::IPreferences.
#include <string>
#include <string_view>

#include "Zr/Preferences.h"

namespace ZibbleRaiders::Utils {

class PreferencesHelper {
 public:
  // Stored as the integer 1 or 0; read as true above 0.
  static bool GetBool(std::string_view key, bool defaultValue) {
    // The default becomes 1 or 0 so that it passes the same test as a stored number; a stored 2
    // reads as true, a stored -1 as false.
    return Zr::GetPreferences().GetInt(key, defaultValue ? 1 : 0) > 0;
  }
  static void SetBool(std::string_view key, bool value) { Zr::GetPreferences().SetInt(key, value ? 1 : 0); }
  static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
    return Zr::GetPreferences().GetString(key, defaultValue);
  }
  static void SetString(std::string_view key, std::string_view value) {
    Zr::GetPreferences().SetString(key, value);
  }
  // With the default left out, a result of 0 does not tell a missing key from a stored 0.
  static int GetInt(std::string_view key, int defaultValue = 0) {
    return Zr::GetPreferences().GetInt(key, defaultValue);
  }
  static void SetInt(std::string_view key, int value) { Zr::GetPreferences().SetInt(key, value); }
  static float GetFloat(std::string_view key, float defaultValue = 0) {
    return Zr::GetPreferences().GetFloat(key, defaultValue);
  }
  static void SetFloat(std::string_view key, float value) { Zr::GetPreferences().SetFloat(key, value); }
};

}  // namespace ZibbleRaiders::Utils
