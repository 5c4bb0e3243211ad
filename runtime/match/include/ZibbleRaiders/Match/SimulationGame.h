#pragma once
// The match simulation as the kit's session runner sees it: the frame layout, the input record's
// wire form, the schedule and commands (through the simulation's set-up entry point), and the
// session-start forms of the runtime configuration and of a joining player's record.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::Managers {

class SimulationGame : public Simkit::IGameDefinition {
 public:
  SimulationGame();
  RuntimeInfo Describe(const void* runtimeConfig) const override;
  Simkit::FrameConfig GetFrameConfig() const override;
  const Simkit::InputLayout& GetInputLayout() const override { return m_layout; }
  void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig& kitSystems,
                     const Simkit::SystemFactory& factory) const override;
  void RegisterCommands(Simkit::CommandRegistry& registry) const override;
  std::vector<uint8_t> EncodeRuntimeConfig(const void* runtimeConfig) const override;
  std::shared_ptr<const void> DecodeRuntimeConfig(std::span<const uint8_t> bytes) const override;

  // Registers the kit systems that live above the kit (physics over the map's static world,
  // with the gravity, solver and layer settings of the match's simulation settings; the
  // custom-view system).
  static void RegisterKitSystems(Simkit::SystemFactory& factory, const Simkit::AssetDB& assets,
                                 const Simulation::RuntimeConfig& config);

  static std::vector<uint8_t> EncodeRuntimeConfig(const Simulation::RuntimeConfig& config);
  // Simkit::FormatError for bytes that are not a runtime configuration.
  static Simulation::RuntimeConfig DecodeRuntimeConfigRecord(std::span<const uint8_t> bytes);
  // A player's record in its session-start form (user id and name).
  static std::vector<uint8_t> EncodePlayer(const Simulation::RuntimePlayer& player);
  static std::optional<Simulation::RuntimePlayer> DecodePlayer(std::span<const uint8_t> bytes);
  // The slot's player record in a frame, none for a slot that never joined.
  static std::optional<Simulation::RuntimePlayerData> GetPlayerData(const Simkit::Frame& frame, int32_t slot);

 private:
  Simkit::InputLayout m_layout;
};

}  // namespace ZibbleRaiders::Managers
