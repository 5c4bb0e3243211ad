/*
 * Checks that desktop device values are plausible, that two instances report the same device
 * identifier, and that a value written through Values() is read back through the interface.
 */
#include "Engine/DeviceInfo.h"

#include <gtest/gtest.h>

TEST(DeviceInfo, DesktopValuesAreSensibleAndStable) {
  Zr::Engine::DesktopDeviceInfo a, b;
  const Zr::Engine::IDeviceInfo& info = a;
  EXPECT_GE(info.ProcessorCount(), 1);
  EXPECT_GT(info.SystemMemorySizeMb(), 0);
  EXPECT_GT(info.ScreenWidth(), 0);
  EXPECT_GT(info.ScreenDpi(), 0.0f);
  // Exactly -1 is accepted as well as the range 0 to 1.
  EXPECT_TRUE(info.BatteryLevel() == -1.0f || (info.BatteryLevel() >= 0.0f && info.BatteryLevel() <= 1.0f));
  EXPECT_FALSE(info.DeviceUniqueIdentifier().empty());
  EXPECT_EQ(info.DeviceUniqueIdentifier(), b.DeviceUniqueIdentifier());
  EXPECT_FALSE(info.CultureName().empty());
  a.Values().Reachability = Zr::Engine::NetworkReachability::NotReachable;
  EXPECT_EQ(info.InternetReachability(), Zr::Engine::NetworkReachability::NotReachable);
}
