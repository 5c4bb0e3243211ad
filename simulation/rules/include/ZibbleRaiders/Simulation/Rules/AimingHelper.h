#pragma once
// Aim targets and the aim of an item: the one test of whether an entity may be targeted, shared
// by weapons, bots and the client's target picker, so every device gives the same answer. Pure
// functions of a frame; nothing here is stored in it.

#include <vector>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

class AimingPrototype;
class ProjectilePrototype;

// How an item aims: valid when Entity (the shooter) is set.
struct AimParams {
  EntityRef Entity{};
  EntityRef ItemEntity{};
  FPVector3 CenterPosition{};
  // The shooter's horizontal forward.
  FPVector3 AimDirection{};
  // Shooter-local muzzle points, or none.
  const std::vector<FPVector3>* LocalOriginPoints = nullptr;
  CharacterState FlyThroughCharacterStates{};
  TargetTypes HitTargets{};
  LayerMask HitLayerMask = 0;
  const Simulation::AimingPrototype* AimingPrototype = nullptr;
  const Simulation::ProjectilePrototype* ProjectilePrototype = nullptr;
  AssetRef<EntityPrototype> ProjectilePrototypeAsset{};

  bool IsValid() const { return Entity.IsValid(); }
};

// A target as aiming sees it; empty (Entity none) when it does not exist.
struct AimTargetData {
  EntityRef Entity{};
  Simulation::AimTarget AimTarget{};
  Transform3D Transform{};
  // The target's transform applied to its aim offset.
  FPVector3 WorldPosition{};

  bool Exists() const { return Entity.IsValid(); }
  FPVector3 GetAimPosition(const Frame& frame) const;
};

struct AimingHelper {
  static AimTargetData GetAimTargetData(Frame& frame, EntityRef target);
  // False (and the record cleared) when the item has no Aiming. shooterTransform replaces the
  // owner's own transform when given.
  static bool GetAimingParametersForItem(Frame& frame, EntityRef owner, EntityRef item, AimParams& aimParams,
                                         const Transform3D* shooterTransform = nullptr);
  // The loadout's utility while it aims or shoots, else its weapon; false without a Loadout.
  static bool GetAimingParametersForLoadout(Frame& frame, EntityRef owner, AimParams& aimParams,
                                            const Transform3D* shooterTransform = nullptr);

  // Flags, type, relation, character state and invulnerability; the skip flags do not apply to
  // the target already held.
  static bool CheckAimTarget(Frame& frame, EntityRef target, EntityRef shooter, const AimSettings& settings,
                             const AimTarget& aimTarget, bool isCurrentTarget);
  static bool CheckAimTarget(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                             bool isCurrentTarget);
  // The aim-assist score of a target; 0 when it cannot be accepted.
  static FP CalculateProximity(Frame& frame, FPVector3 origin, FPVector3 aimDirection,
                               const AimTargetData& target, const AimSettings& settings, FP verticalAim,
                               bool isCurrentTarget);
  static FP CalculateProximity(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                               FP verticalAim, bool isCurrentTarget);
  static FP CalculateAngle() { return FP::Zero; }
  // The one acceptance test: the target exists, passes the filter, scores, and is in sight when
  // the item needs a line of sight.
  static bool ValidateTarget(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                             bool isCurrentTarget);
};

}  // namespace ZibbleRaiders::Simulation
