#pragma once
// The one interaction a character can do now. The client uses it to offer the interact button
// and the interact command uses it to validate a request, so both agree.

#include <ZibbleRaiders/Simulation/Commands/Commands.h>
#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

namespace ZibbleRaiders::Simulation {

class CharacterConfig;

// One overlap around a character.
struct InteractHit {
  EntityRef Entity{};
  bool IsStatic = false;
  FP Distance{};
};

struct InteractHelper {
  static constexpr std::int32_t MaxHits = 32;

  static InteractionData CheckInteraction(Frame& frame, EntityRef characterEntity);
  static bool FindInteractTarget(Frame& frame, EntityRef characterEntity, InteractionData& interaction);
  static bool FindEnterableVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity, EntityRef& emptyVehicle);
  static bool CanEnterVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity);
  static bool CheckGrabTarget(Frame& frame, EntityRef grabEntity, EntityRef& grabTarget);
  // Overlaps of the interact sphere, nearest first.
  static void Cast(Frame& frame, EntityRef entity, const CharacterConfig& characterConfig, UnsafeList<InteractHit>& hits);
};

// Reads the input that drives an entity, a human player's or a bot's.
struct InputHelper {
  static bool TryGetInputPtr(Frame& frame, EntityRef playerEntity, Input*& input);
  // All zero when the entity has no input.
  static Input GetInput(Frame& frame, EntityRef playerEntity);
  static Input GetOwnerInput(Frame& frame, EntityRef entity);
  static Input GetOwnerInput(Frame& frame, EntityRef entity, EntityRef& playerEntity);
};

}  // namespace ZibbleRaiders::Simulation
