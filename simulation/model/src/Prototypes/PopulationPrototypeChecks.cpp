// The load-time checks of the characters', spawners', entity events' and map prototypes: values a
// tick could not take (negative times, enumerations out of range) and references of the wrong
// kind. A reference left at 0 switches its behaviour off unless the component cannot work
// without it.
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/CharacterPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/HealthPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/KitPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>

namespace ZibbleRaiders::Simulation {

namespace {

using C = PrototypeChecks;

// The member's own name becomes the text in the error, so ZR_NOT_NEGATIVE(SpawnDelay) tests
// SpawnDelay and reports "SpawnDelay". TypeName is taken from the surrounding class, so the macro
// works only inside a prototype's own methods.
#define ZR_NOT_NEGATIVE(Name) C::NotNegative(TypeName, #Name, Name)

// An enumeration can hold an integer that matches none of its names, and such a value falls
// through to the default and is refused. A state added to CharacterState must be added here too,
// or characters starting in it will not load.
bool IsCharacterState(CharacterState state) {
  switch (state) {
    case CharacterState::Idle:
    case CharacterState::Run:
    case CharacterState::Jump:
    case CharacterState::Dive:
    case CharacterState::Ragdoll:
    case CharacterState::Downed:
    case CharacterState::GrabMapItem:
    case CharacterState::GrabCharacter:
    case CharacterState::Kick:
    case CharacterState::InVehicle:
      return true;
    default:
      return false;
  }
}

// Shared by the death and activation events. The random spreads must be zero or more, and each
// axis is tested by itself, so an angular spread of (1, 0, -1) fails on Z. An empty spawn list
// passes.
void ValidateActions(const char* owner, const EntityEventActions& actions) {
  for (const SpawnAction& spawn : actions.Spawn) {
    C::NotNegative(owner, "Actions.Spawn.VelocityRandom", spawn.VelocityRandom);
    C::NotNegative(owner, "Actions.Spawn.AngularVelocityRandom", spawn.AngularVelocityRandom.X);
    C::NotNegative(owner, "Actions.Spawn.AngularVelocityRandom", spawn.AngularVelocityRandom.Y);
    C::NotNegative(owner, "Actions.Spawn.AngularVelocityRandom", spawn.AngularVelocityRandom.Z);
  }
}

// The closing true marks the reference as required: a spawn action with nothing to spawn is an
// error, while an empty list of actions is fine.
void CheckActionReferences(const Simkit::AssetDB& db, const char* owner, const EntityEventActions& actions) {
  for (const SpawnAction& spawn : actions.Spawn)
    C::Reference<EntityPrototype>(db, owner, "Actions.Spawn.EntityPrototype", spawn.EntityPrototype.Id, true);
}

}  // namespace

// ---- characters and loadouts ----

void CharacterPrototype::Validate() const {}
// What makes a working character: its config, one state to start in, and the pose, body and
// collider the character system moves.
void CharacterPrototype::CheckReferences(const Simkit::AssetDB& db,
                                         const Simkit::EntityPrototype& owner) const {
  // The member CharacterConfig hides the type of the same name inside this class, so the type has
  // to be written with its namespace. The same holds for ClassConfig below and GrabTargetConfig
  // further down.
  C::Reference<Simulation::CharacterConfig>(db, TypeName, "CharacterConfig", CharacterConfig.Id, true);
  // Passing false lets a character go without a class, whereas the config above must be set.
  C::Reference<Simulation::ClassConfig>(db, TypeName, "ClassConfig", ClassConfig.Id, false);
  if (!IsCharacterState(State))
    C::Fail(TypeName, "State", std::to_string(static_cast<std::int32_t>(State)) + " is no character state");
  // These components sit beside this one on the same entity prototype, so they can be found only
  // through the owner. This is why the check lives here and not in Validate, which is given no
  // owner.
  if (owner.FindComponentPrototype<Transform3DPrototype>() == nullptr ||
      owner.FindComponentPrototype<PhysicsBody3DPrototype>() == nullptr ||
      owner.FindComponentPrototype<PhysicsCollider3DPrototype>() == nullptr)
    C::Fail(TypeName, "State", "a character needs a transform, a physics body and a collider");
}

void GrabTargetPrototype::Validate() const {}
void GrabTargetPrototype::CheckReferences(const Simkit::AssetDB& db,
                                          const Simkit::EntityPrototype& /*owner*/) const {
  // A grab target without its config is refused, so 0 is not accepted here.
  C::Reference<Simulation::GrabTargetConfig>(db, TypeName, "GrabTargetConfig", GrabTargetConfig.Id, true);
}

void LoadoutPrototype::Validate() const {}
void LoadoutPrototype::CheckReferences(const Simkit::AssetDB& db,
                                       const Simkit::EntityPrototype& /*owner*/) const {
  // Either slot may stay at 0, which leaves the character without that item; a reference that is
  // set must still name an entity prototype.
  C::Reference<EntityPrototype>(db, TypeName, "WeaponEntityPrototype", WeaponEntityPrototype.Id, false);
  C::Reference<EntityPrototype>(db, TypeName, "UtilityEntityPrototype", UtilityEntityPrototype.Id, false);
}

// ---- spawners, entity events, lifetimes ----

void SpawnpointPrototype::Validate() const {
  // Zero is accepted for all four values; only negative ones are refused.
  ZR_NOT_NEGATIVE(SpawnDelay);
  ZR_NOT_NEGATIVE(SpawnDelayIncreasePerSpawn);
  ZR_NOT_NEGATIVE(DespawnDelay);
  ZR_NOT_NEGATIVE(DespawnRange);
}
void SpawnpointPrototype::CheckReferences(const Simkit::AssetDB& db,
                                          const Simkit::EntityPrototype& /*owner*/) const {
  // A spawnpoint has no use without something to spawn, so this reference is required.
  C::Reference<EntityPrototype>(db, TypeName, "Prototype", Prototype.Id, true);
}

void SpawnIntervalPrototype::Validate() const {
  // Both times may be zero.
  ZR_NOT_NEGATIVE(Interval);
  ZR_NOT_NEGATIVE(InitialDelay);
}
void SpawnIntervalPrototype::CheckReferences(const Simkit::AssetDB& db,
                                             const Simkit::EntityPrototype& /*owner*/) const {
  C::Reference<EntityPrototype>(db, TypeName, "SpawnPrototype", SpawnPrototype.Id, true);
}

void SpawnWithConditionPrototype::Validate() const { ZR_NOT_NEGATIVE(InitialDelay); }
void SpawnWithConditionPrototype::CheckReferences(const Simkit::AssetDB& db,
                                                  const Simkit::EntityPrototype& /*owner*/) const {
  C::Reference<EntityPrototype>(db, TypeName, "SpawnPrototype", SpawnPrototype.Id, true);
}

// The work is split by what it needs: Validate looks only at the authored numbers, and
// CheckReferences needs the asset database to look up what the actions spawn.
void OnDeathPrototype::Validate() const { ValidateActions(TypeName, Actions); }
void OnDeathPrototype::CheckReferences(const Simkit::AssetDB& db,
                                       const Simkit::EntityPrototype& /*owner*/) const {
  CheckActionReferences(db, TypeName, Actions);
}

// Beyond the spawn actions it shares with OnDeath, activation has a time of its own, which may be
// zero but not negative.
void OnActivatePrototype::Validate() const {
  ValidateActions(TypeName, Actions);
  ZR_NOT_NEGATIVE(ActivationTime);
}
void OnActivatePrototype::CheckReferences(const Simkit::AssetDB& db,
                                          const Simkit::EntityPrototype& /*owner*/) const {
  CheckActionReferences(db, TypeName, Actions);
}

void ParentPrototype::Validate() const {}
void ParentPrototype::CheckReferences(const Simkit::AssetDB& db,
                                      const Simkit::EntityPrototype& /*owner*/) const {
  // Every child needs a prototype, because ParentPrototype::Initialize creates an entity from each
  // definition without testing the reference first.
  for (const ChildEntityDefPrototype& def : ChildEntityDefs)
    C::Reference<EntityPrototype>(db, TypeName, "ChildEntityDefs.EntityPrototype", def.EntityPrototype.Id,
                                  true);
}

void DestroyTimerPrototype::Validate() const {
  // Any integer other than the two named kinds is refused, so a value of 2 fails here at load.
  if (DestroyType != EntityDestroyType::Destroy && DestroyType != EntityDestroyType::Kill)
    C::Fail(TypeName, "DestroyType", "is neither Destroy (0) nor Kill (1)");
}
void DestroyTimerPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void RevitalizeTargetPrototype::Validate() const {
  // The member shares its name with the enumeration. This compiles because a name in front of ::
  // is looked up as a type or namespace, which skips the member.
  if (RevitalizeType != RevitalizeType::Repair && RevitalizeType != RevitalizeType::Healing)
    C::Fail(TypeName, "RevitalizeType", "is neither Repair (0) nor Healing (1)");
  ZR_NOT_NEGATIVE(Interval);
  ZR_NOT_NEGATIVE(HealthAmountToRevitalize);
}
void RevitalizeTargetPrototype::CheckReferences(const Simkit::AssetDB&,
                                                const Simkit::EntityPrototype&) const {}

// ---- map pieces ----

void MovementSwitchPrototype::Validate() const { ZR_NOT_NEGATIVE(MovementTime); }
void MovementSwitchPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void InvulnerabilityZonePrototype::Validate() const { ZR_NOT_NEGATIVE(StartDelay); }
void InvulnerabilityZonePrototype::CheckReferences(const Simkit::AssetDB&,
                                                   const Simkit::EntityPrototype&) const {}

void MapEventPrototype::Validate() const {
  // Both waiting times may be zero, but neither may be negative.
  ZR_NOT_NEGATIVE(PreTriggerTimeSeconds);
  ZR_NOT_NEGATIVE(PreActionTimeSeconds);
  for (const MapEventTrigger& trigger : Triggers) {
    // The type is compared as a plain integer so that values outside the enumeration are caught: 0
    // to 2 pass, -1 and 3 fail. A new trigger type needs the upper bound raised.
    const auto type = static_cast<std::int32_t>(trigger.Type);
    if (type < 0 || type > 2)
      C::Fail(TypeName, "Triggers.Type", std::to_string(type) + " is no trigger type");
    // Map entities are referred to by number, so a negative one cannot name an entity.
    C::NotNegative(TypeName, "Triggers.TargetEntity", trigger.TargetEntity.MapEntity);
  }
  for (const MapEventAction& action : Actions) {
    const auto type = static_cast<std::int32_t>(action.Type);
    // Actions have two types, 0 and 1, so the bound differs from that of the triggers above.
    if (type < 0 || type > 1) C::Fail(TypeName, "Actions.Type", std::to_string(type) + " is no action type");
    // Each target is tested, and an action without targets passes.
    for (const MapEntityRef& target : action.TargetEntities)
      C::NotNegative(TypeName, "Actions.TargetEntities", target.MapEntity);
  }
}
void MapEventPrototype::CheckReferences(const Simkit::AssetDB&, const Simkit::EntityPrototype&) const {}

void ZoneMapPrototype::Validate() const { ZR_NOT_NEGATIVE(GridSize); }

#undef ZR_NOT_NEGATIVE

}  // namespace ZibbleRaiders::Simulation
