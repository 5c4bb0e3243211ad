/*
 * Connects the game's rules to the simulation kit and converts its runtime config and player
 * records to bytes and back. The kit hands over configs as untyped pointers, which are cast back
 * to RuntimeConfig here. StartSimGame in ServerManager uses this class as the session's game and
 * calls RegisterKitSystems for its systems.
 */
#include "ZibbleRaiders/Match/SimulationGame.h"

#include <cstddef>

#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <physics/Physics3D.h>

namespace ZibbleRaiders::Managers {

using Simulation::Input;
using Simulation::RuntimeConfig;
using Simulation::RuntimePlayer;

// The layout holds byte offsets into Input, so moving a member in the struct needs no change here,
// while reordering this chain changes the wire format.
SimulationGame::SimulationGame() {
  Simulation::RegisterGameTypes();
  // The input record's wire order: MoveX, MoveY, AimTargetId, RotX, then the five buttons.
  m_layout.Field(offsetof(Input, MoveX), 8)
      .Field(offsetof(Input, MoveY), 8)
      .Field(offsetof(Input, AimTargetId), 16)
      .Field(offsetof(Input, RotX), 16)
      .ButtonField(offsetof(Input, Cancel))
      .ButtonField(offsetof(Input, Jump))
      .ButtonField(offsetof(Input, Kick))
      .ButtonField(offsetof(Input, Shoot))
      .ButtonField(offsetof(Input, Utility));
}

// The pointer must refer to a RuntimeConfig, as the cast has no means to check it.
Simkit::IGameDefinition::RuntimeInfo SimulationGame::Describe(const void* runtimeConfig) const {
  const auto& c = *static_cast<const RuntimeConfig*>(runtimeConfig);
  return {c.Seed, c.SimulationConfig.Id, c.SystemsConfig.Id};
}

Simkit::FrameConfig SimulationGame::GetFrameConfig() const { return Simulation::MakeFrameConfig(); }

void SimulationGame::BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig& kitSystems,
                                   const Simkit::SystemFactory& factory) const {
  Simulation::BuildSchedule(schedule, &kitSystems, &factory);
}

void SimulationGame::RegisterCommands(Simkit::CommandRegistry& registry) const {
  Simulation::RegisterCommands(registry);
}

void SimulationGame::RegisterKitSystems(Simkit::SystemFactory& factory, const Simkit::AssetDB& assets,
                                        const RuntimeConfig& config) {
  // The physics step over the map's static world, and the custom-view system.
  Simulation::RegisterKitSystemsUser(factory, assets, config);
}

namespace {
// Encoding and decoding both run through this one list, so they cannot drift apart. The order is
// the format: inserting or moving a line makes older records unreadable.
template <class Stream>
void Fields(Stream& s, RuntimeConfig& c) {
  s.Serialize(c.Seed);
  s.Serialize(c.Map);
  s.Serialize(c.SimulationConfig);
  s.Serialize(c.SystemsConfig);
  s.Serialize(c.IsTutorialEnabled);
  s.Serialize(c.MinPlayerCount);
  s.Serialize(c.MaxPlayerCount);
  s.Serialize(c.MaxClients);
  s.Serialize(c.PlayerDamageTakenMultiplier);
  s.Serialize(c.BotMatchConfig);
  s.Serialize(c.ForcedPlayerTeam);
  s.Serialize(c.ForcedClass);
  s.Serialize(c.ForcedWeapon);
  s.Serialize(c.ForcedUtility);
  s.Serialize(c.DownedTimer);
}
}  // namespace

std::vector<uint8_t> SimulationGame::EncodeRuntimeConfig(const RuntimeConfig& config) {
  Simkit::BitStream s;
  // Serialize takes its fields by mutable reference since it also reads, so a const config has to
  // be copied first.
  RuntimeConfig copy = config;
  Fields(s, copy);
  return s.Data();
}

RuntimeConfig SimulationGame::DecodeRuntimeConfigRecord(std::span<const uint8_t> bytes) {
  Simkit::BitStream s(bytes);
  RuntimeConfig c;
  Fields(s, c);
  // Up to 7 leftover bits are padding of the last byte: 13 bits fill two bytes and leave 3. Eight
  // or more mean an unread byte, so the record has another layout and is refused.
  if (s.BitsLeft() >= 8) throw Simkit::FormatError("Runtime configuration has trailing bytes");
  return c;
}

std::vector<uint8_t> SimulationGame::EncodeRuntimeConfig(const void* runtimeConfig) const {
  return EncodeRuntimeConfig(*static_cast<const RuntimeConfig*>(runtimeConfig));
}

// The shared pointer to void keeps the deleter of the real type, so the config is destroyed
// properly.
std::shared_ptr<const void> SimulationGame::DecodeRuntimeConfig(std::span<const uint8_t> bytes) const {
  return std::make_shared<const RuntimeConfig>(DecodeRuntimeConfigRecord(bytes));
}

std::vector<uint8_t> SimulationGame::EncodePlayer(const RuntimePlayer& player) {
  Simkit::BitStream s;
  RuntimePlayer copy = player;
  copy.SerializeUserData(s);
  return s.Data();
}

// Only a FormatError becomes an empty result; other exceptions pass through to the caller.
std::optional<RuntimePlayer> SimulationGame::DecodePlayer(std::span<const uint8_t> bytes) {
  try {
    Simkit::BitStream s(bytes);
    RuntimePlayer p;
    p.SerializeUserData(s);
    return p;
  } catch (const Simkit::FormatError&) {
    // Another client's record that does not decode names nobody.
    return std::nullopt;
  }
}

// Gives an empty result for a slot outside the frame, for one without data and for one whose
// record does not decode, so callers need a single check. With a PlayerCount of 6 the valid slots
// are 0 to 5.
std::optional<Simulation::RuntimePlayerData> SimulationGame::GetPlayerData(const Simkit::Frame& frame,
                                                                           int32_t slot) {
  if (slot < 0 || slot >= frame.Config().PlayerCount) return std::nullopt;
  const auto data = frame.GetPlayerData(slot);
  if (!data) return std::nullopt;
  auto player = DecodePlayer(data->Bytes);
  if (!player) return std::nullopt;
  // The actor id comes from the frame, not from the record that the player's client wrote.
  return Simulation::RuntimePlayerData{data->ActorId, slot, std::move(*player)};
}

}  // namespace ZibbleRaiders::Managers
