#pragma once
// Player commands: discrete requests delivered with the tick in which they take effect. They
// arrive from peers, so each is validated when it runs and an invalid one does nothing; raising
// inside a verified frame would stop the match for everyone.

#include <optional>
#include <string>

#include <simkit/Commands.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ClassConfig;

struct InteractionData {
  InteractionType Type{};
  EntityRef Target{};

  friend constexpr bool operator==(const InteractionData&, const InteractionData&) = default;
};

class IPlayerCommand {
 public:
  virtual ~IPlayerCommand() = default;
  // Whether the command also runs on predicted frames.
  virtual bool IsPredicted() const { return true; }
  virtual void Execute(Frame& frame, PlayerRef player) = 0;
};

class ChangeSeatCommand final : public Simkit::DeterministicCommand, public IPlayerCommand {
 public:
  // 0 is the driver seat of the vehicle, 1 the first additional seat.
  std::int32_t Seat = 0;

  void Serialize(BitStream& stream) override;
  void Execute(Frame& frame, PlayerRef player) override;
  // The same for the character itself: bots, which have no player slot, request through here.
  void ExecuteForCharacter(Frame& frame, EntityRef character) const;
  static bool TryFindVehicleSeat(Frame& frame, EntityRef vehicleEntity, std::int32_t seat,
                                 EntityRef& targetEntity);
};

class InteractCommand final : public Simkit::DeterministicCommand, public IPlayerCommand {
 public:
  InteractionData Interaction{};

  void Serialize(BitStream& stream) override;
  void Execute(Frame& frame, PlayerRef player) override;
  void ExecuteForCharacter(Frame& frame, EntityRef character) const;
  // The client's view may be older than this frame: a stale request is dropped, not corrected.
  static bool ValidateInteraction(Frame& frame, EntityRef characterEntity, const InteractionData& received);
};

class RequestSpawnCommand final : public Simkit::DeterministicCommand, public IPlayerCommand {
 public:
  AssetRef<Simulation::ClassConfig> ClassConfig{};
  AssetRef<EntityPrototype> Weapon{};
  AssetRef<EntityPrototype> Utility{};
  std::optional<std::string> HatItemId;
  std::optional<std::string> ShoulderPadsItemId;
  std::optional<std::string> OutfitItemId;

  bool IsPredicted() const override { return false; }
  void Serialize(BitStream& stream) override;
  void Execute(Frame& frame, PlayerRef player) override;
  void ExecuteForPlayerEntity(Frame& frame, EntityRef playerEntity) const;
  // Known class, weapon and utility among the class's allowed items, item ids that fit.
  bool IsValid(const Frame& frame) const;
};

// Registers the game's commands after the kit's own, in their fixed order.
void AddCommandFactoriesUser(Simkit::CommandRegistry& registry);

}  // namespace ZibbleRaiders::Simulation
