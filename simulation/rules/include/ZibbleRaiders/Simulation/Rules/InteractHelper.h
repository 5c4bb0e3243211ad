#pragma once
// The one interaction a character can do now. The client uses it to offer the interact button
// and the interact command uses it to validate a request, so both agree.

#include <ZibbleRaiders/Simulation/Rules/Commands.h>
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
  static bool FindEnterableVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity,
                                   EntityRef& emptyVehicle);
  static bool CanEnterVehicle(Frame& frame, std::int32_t teamId, EntityRef vehicleEntity);
  static bool CheckGrabTarget(Frame& frame, EntityRef grabEntity, EntityRef& grabTarget);
  // Overlaps of the interact sphere, nearest first.
  static void Cast(Frame& frame, EntityRef entity, const CharacterConfig& characterConfig,
                   UnsafeList<InteractHit>& hits);
};

}  // namespace ZibbleRaiders::Simulation
