#pragma once
// Identity of this installation and random identifiers: what the phone platform gives as the
// device's unique id, and the GUID text that play sessions and stored telemetry use.
#include <string>

#include <Zr/Preferences.h>

namespace Zr::Services {

// A new random GUID in its 36-character lower-case form (8-4-4-4-12 hexadecimal digits, version 4).
std::string NewGuid();

// The device id kept in the preferences under "Platform.DeviceId", made (and saved) on first use:
// a desktop has no platform device id, and telemetry needs a stable one.
std::string LoadOrCreateDeviceId(IPreferences& preferences);

}  // namespace Zr::Services
