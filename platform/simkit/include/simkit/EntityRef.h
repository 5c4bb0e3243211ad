#pragma once
#include <cstdint>
#include <string>

namespace Simkit {

// Names a live entity only while Version matches the slot; {0, 0} is none.
struct EntityRef {
  int32_t Index = 0;
  int32_t Version = 0;

  static const EntityRef None;
  constexpr bool IsNone() const { return Index == 0 && Version == 0; }
  constexpr bool IsValid() const { return !IsNone(); }
  friend constexpr bool operator==(EntityRef, EntityRef) = default;
  friend constexpr auto operator<=>(EntityRef, EntityRef) = default;
  constexpr uint64_t Raw() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Version)) << 32) | static_cast<uint32_t>(Index);
  }
  // "Entity:index:version"
  std::string ToString() const { return "Entity:" + std::to_string(Index) + ":" + std::to_string(Version); }
};
inline constexpr EntityRef EntityRef::None{};

// A player slot 0..19; the zero value is none, so zeroed components hold no player.
struct PlayerRef {
  int32_t Raw = 0;  // slot + 1

  static const PlayerRef None;
  static constexpr PlayerRef FromSlot(int32_t slot) { return PlayerRef{slot + 1}; }
  constexpr int32_t Slot() const { return Raw - 1; }
  constexpr bool IsValid() const { return Raw > 0; }
  friend constexpr bool operator==(PlayerRef, PlayerRef) = default;
  friend constexpr auto operator<=>(PlayerRef, PlayerRef) = default;
};
inline constexpr PlayerRef PlayerRef::None{};

// The 64-bit id of an authored asset; 0 is none. The type names what the id must resolve to.
template <class T>
struct AssetRef {
  uint64_t Id = 0;

  constexpr bool IsValid() const { return Id != 0; }
  friend constexpr bool operator==(AssetRef, AssetRef) = default;
};

}  // namespace Simkit
