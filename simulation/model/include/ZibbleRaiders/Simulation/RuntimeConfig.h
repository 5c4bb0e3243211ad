#pragma once
// The two records that describe a match before its first tick: the match configuration chosen
// by the client that starts the room, the same read-only record on every peer, and one player
// record per joining player.

#include <string>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class SimulationConfig;
class BotMatchConfig;
class ClassConfig;
// The map asset of a match (its content belongs to the map system).
class ZRMap;

struct RuntimeConfig {
  // The kit's part.
  std::int32_t Seed = 0;
  AssetRef<ZRMap> Map{};
  AssetRef<Simulation::SimulationConfig> SimulationConfig{};
  AssetRef<Simkit::SystemsConfig> SystemsConfig{};
  // The game's part.
  bool IsTutorialEnabled = false;
  std::int32_t MinPlayerCount = 0;
  std::int32_t MaxPlayerCount = 0;
  std::int32_t MaxClients = 0;
  FP PlayerDamageTakenMultiplier{};
  AssetRef<Simulation::BotMatchConfig> BotMatchConfig{};
  std::int32_t ForcedPlayerTeam = 0;
  AssetRef<ClassConfig> ForcedClass{};
  AssetRef<EntityPrototype> ForcedWeapon{};
  AssetRef<EntityPrototype> ForcedUtility{};
  FP DownedTimer{};

  // Both records travel in the session's own start form; these hooks stay unused.
  void Serialize(BitStream& stream) const;
  [[noreturn]] std::vector<std::uint8_t> ToByteArray() const;
  [[noreturn]] static RuntimeConfig FromByteArray(const std::vector<std::uint8_t>& data);

  // Diagnostics: the kit's fields only.
  std::string Dump() const;
};

struct RuntimePlayer {
  AssetRef<EntityPrototype> PlayerAvatar{};
  std::string PlayerNickname;
  std::uint64_t UserId = 0;
  std::string Username;

  void Serialize(BitStream& stream) const;
  [[noreturn]] std::vector<std::uint8_t> ToByteArray() const;
  [[noreturn]] static RuntimePlayer FromByteArray(const std::vector<std::uint8_t>& data);

  // Writes or reads UserId, then Username as optional text.
  void SerializeUserData(BitStream& stream);
};

// What the session keeps per player slot.
struct RuntimePlayerData {
  std::int32_t ActorId = 0;
  std::int32_t PlayerSlot = 0;
  RuntimePlayer Player;
};

// A hook that is deliberately not implemented.
class NotImplementedError : public Simkit::SimulationError {
 public:
  NotImplementedError() : Simkit::SimulationError("The method or operation is not implemented.") {}
};

}  // namespace ZibbleRaiders::Simulation
