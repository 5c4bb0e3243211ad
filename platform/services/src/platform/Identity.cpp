/*
 * Generates random version 4 GUIDs and keeps one in the preferences as a lasting device id,
 * created on first use and returned from then on.
 */
#include "Zr/Services/Platform/Identity.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace Zr::Services {

std::string NewGuid() {
  static std::mutex mutex;
  static std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::array<std::uint8_t, 16> b{};
  {
    // The engine is shared and not thread-safe, so both draws happen under the lock. Seeding
    // happens once, when the static is initialised.
    std::lock_guard lock(mutex);
    const std::uint64_t hi = engine(), lo = engine();
    for (int i = 0; i < 8; ++i) {
      b[i] = static_cast<std::uint8_t>(hi >> (8 * i));
      b[8 + i] = static_cast<std::uint8_t>(lo >> (8 * i));
    }
  }
  // The high four bits become 4 and the low four stay random: 0xAB turns into 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10: 0xFF turns into 0xBF.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fmt::format(
      "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

std::string LoadOrCreateDeviceId(IPreferences& preferences) {
  constexpr const char* key = "Platform.DeviceId";
  std::string id = preferences.GetString(key, "");
  if (id.empty()) {
    id = NewGuid();
    preferences.SetString(key, id);
    preferences.Save();
  }
  return id;
}

}  // namespace Zr::Services
