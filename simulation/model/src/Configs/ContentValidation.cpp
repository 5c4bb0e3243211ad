// Checks that span the whole content: references between assets of different files, and values
// that a tick could not take. Run once every content file is in the database, outside the tick,
// so that nothing authored can fail inside one.
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include <string>

#include <simkit/Errors.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

namespace ZibbleRaiders::Simulation {

namespace {

class Checker {
 public:
  Checker(const AssetDB& db, const AssetObject& asset, std::string part = {})
      : m_db(db), m_asset(asset), m_part(std::move(part)) {}

  [[noreturn]] void Fail(const std::string& member, const std::string& why) const {
    std::string message = "\"";
    message.append(m_asset.Path).append("\" (").append(std::to_string(m_asset.Id)).append(")");
    if (!m_part.empty()) message.append(" ").append(m_part);
    message.append(" member \"").append(member).append("\": ").append(why);
    throw Simkit::FormatError(message);
  }
  void NotNegative(FP value, const char* member) const {
    if (value < FP::Zero) Fail(member, value.ToString() + " is negative");
  }
  void NotNegative(std::int32_t value, const char* member) const {
    if (value < 0) Fail(member, std::to_string(value) + " is negative");
  }
  // A reference that must name an asset of type T (optional ones may be 0).
  template <typename T>
  void Reference(AssetRef<T> ref, const char* member, bool required, const char* kind) const {
    if (!ref.IsValid()) {
      if (required) Fail(member, std::string("no ") + kind + " is named");
      return;
    }
    if (m_db.Find<T>(ref.Id) != nullptr) return;
    std::string why = "asset ";
    why.append(std::to_string(ref.Id));
    if (m_db.Find(ref.Id) == nullptr)
      why.append(" does not exist");
    else
      why.append(" is no ").append(kind);
    Fail(member, why);
  }
  void Prototype(AssetRef<EntityPrototype> ref, const char* member, bool required) const {
    Reference(ref, member, required, "entity prototype");
  }

 private:
  const AssetDB& m_db;
  const AssetObject& m_asset;
  std::string m_part;
};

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

void CheckCharacterConfig(const Checker& c, const CharacterConfig& a) {
  const std::pair<FP, const char*> notNegative[] = {
      {a.GroundCheckDistance, "GroundCheckDistance"}, {a.GroundVelocityFadeTime, "GroundVelocityFadeTime"},
      {a.MaxSpeed, "MaxSpeed"},                       {a.Acceleration, "Acceleration"},
      {a.Deceleration, "Deceleration"},               {a.AirAcceleration, "AirAcceleration"},
      {a.MinJumpDuration, "MinJumpDuration"},         {a.JumpCoyoteTime, "JumpCoyoteTime"},
      {a.DiveSlideTime, "DiveSlideTime"},             {a.DiveRechargeTime, "DiveRechargeTime"},
      {a.RagdollSlideTime, "RagdollSlideTime"},       {a.KickTime, "KickTime"},
      {a.KickRange, "KickRange"},                     {a.KickHeight, "KickHeight"},
      {a.KickAngle, "KickAngle"},                     {a.KickRechargeTime, "KickRechargeTime"},
      {a.InteractRadius, "InteractRadius"},
  };
  for (const auto& [value, member] : notNegative) c.NotNegative(value, member);
  if (a.DownedInertiaScale <= FP::Zero) c.Fail("DownedInertiaScale", "the inertia of a downed body is scaled by it: it must be positive");
  c.Reference(a.DownedGrabConfig, "DownedGrabConfig", true, "GrabTargetConfig");
  c.Reference(a.NormalMaterial, "NormalMaterial", false, "PhysicsMaterial");
  c.Reference(a.DiveMaterial, "DiveMaterial", false, "PhysicsMaterial");
  c.Reference(a.RagdollMaterial, "RagdollMaterial", false, "PhysicsMaterial");
  const std::pair<const ShapeConfig*, const char*> shapes[] = {{&a.NormalCollisionShape, "NormalCollisionShape"},
                                                               {&a.DiveCollisionShape, "DiveCollisionShape"},
                                                               {&a.RagdollCollisionShape, "RagdollCollisionShape"}};
  for (const auto& [shape, member] : shapes)
    if (shape->Type == Simkit::Physics::Shape3DType::None) c.Fail(member, "a character state needs its shape");
}

void CheckEntityEventActions(const Checker& c, const EntityEventActions& actions) {
  for (const SpawnAction& spawn : actions.Spawn) {
    c.Prototype(spawn.EntityPrototype, "Actions.Spawn.EntityPrototype", true);
    c.NotNegative(spawn.VelocityRandom, "Actions.Spawn.VelocityRandom");
    c.NotNegative(spawn.AngularVelocityRandom.X, "Actions.Spawn.AngularVelocityRandom");
    c.NotNegative(spawn.AngularVelocityRandom.Y, "Actions.Spawn.AngularVelocityRandom");
    c.NotNegative(spawn.AngularVelocityRandom.Z, "Actions.Spawn.AngularVelocityRandom");
  }
}

void CheckEntityPrototype(const AssetDB& db, const EntityPrototype& prototype) {
  const auto checker = [&](const char* part) { return Checker(db, prototype, part); };
  if (const auto* p = prototype.FindComponentPrototype<CharacterPrototype>()) {
    const Checker c = checker(CharacterPrototype::TypeName);
    c.Reference(p->CharacterConfig, "CharacterConfig", true, "CharacterConfig");
    c.Reference(p->ClassConfig, "ClassConfig", false, "ClassConfig");
    if (!IsCharacterState(p->State)) c.Fail("State", std::to_string(static_cast<std::int32_t>(p->State)) + " is no character state");
    if (prototype.FindComponentPrototype<Transform3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<PhysicsBody3DPrototype>() == nullptr ||
        prototype.FindComponentPrototype<PhysicsCollider3DPrototype>() == nullptr)
      c.Fail("State", "a character needs a transform, a physics body and a collider");
  }
  if (const auto* p = prototype.FindComponentPrototype<GrabTargetPrototype>())
    checker(GrabTargetPrototype::TypeName).Reference(p->GrabTargetConfig, "GrabTargetConfig", true, "GrabTargetConfig");
  if (const auto* p = prototype.FindComponentPrototype<LoadoutPrototype>()) {
    const Checker c = checker(LoadoutPrototype::TypeName);
    c.Prototype(p->WeaponEntityPrototype, "WeaponEntityPrototype", false);
    c.Prototype(p->UtilityEntityPrototype, "UtilityEntityPrototype", false);
  }
  if (const auto* p = prototype.FindComponentPrototype<SpawnpointPrototype>()) {
    const Checker c = checker(SpawnpointPrototype::TypeName);
    c.Prototype(p->Prototype, "Prototype", true);
    c.NotNegative(p->SpawnDelay, "SpawnDelay");
    c.NotNegative(p->SpawnDelayIncreasePerSpawn, "SpawnDelayIncreasePerSpawn");
    c.NotNegative(p->DespawnDelay, "DespawnDelay");
    c.NotNegative(p->DespawnRange, "DespawnRange");
  }
  if (const auto* p = prototype.FindComponentPrototype<SpawnIntervalPrototype>()) {
    const Checker c = checker(SpawnIntervalPrototype::TypeName);
    c.Prototype(p->SpawnPrototype, "SpawnPrototype", true);
    c.NotNegative(p->Interval, "Interval");
    c.NotNegative(p->InitialDelay, "InitialDelay");
  }
  if (const auto* p = prototype.FindComponentPrototype<SpawnWithConditionPrototype>()) {
    const Checker c = checker(SpawnWithConditionPrototype::TypeName);
    c.Prototype(p->SpawnPrototype, "SpawnPrototype", true);
    c.NotNegative(p->InitialDelay, "InitialDelay");
  }
  if (const auto* p = prototype.FindComponentPrototype<OnDeathPrototype>())
    CheckEntityEventActions(checker(OnDeathPrototype::TypeName), p->Actions);
  if (const auto* p = prototype.FindComponentPrototype<OnActivatePrototype>()) {
    const Checker c = checker(OnActivatePrototype::TypeName);
    CheckEntityEventActions(c, p->Actions);
    c.NotNegative(p->ActivationTime, "ActivationTime");
  }
  if (const auto* p = prototype.FindComponentPrototype<ParentPrototype>())
    for (const ChildEntityDefPrototype& def : p->ChildEntityDefs)
      checker(ParentPrototype::TypeName).Prototype(def.EntityPrototype, "ChildEntityDefs.EntityPrototype", true);
  if (const auto* p = prototype.FindComponentPrototype<DestroyTimerPrototype>())
    if (p->DestroyType != EntityDestroyType::Destroy && p->DestroyType != EntityDestroyType::Kill)
      checker(DestroyTimerPrototype::TypeName).Fail("DestroyType", "is neither Destroy (0) nor Kill (1)");
  if (const auto* p = prototype.FindComponentPrototype<MovementSwitchPrototype>())
    checker(MovementSwitchPrototype::TypeName).NotNegative(p->MovementTime, "MovementTime");
  if (const auto* p = prototype.FindComponentPrototype<InvulnerabilityZonePrototype>())
    checker(InvulnerabilityZonePrototype::TypeName).NotNegative(p->StartDelay, "StartDelay");
  if (const auto* p = prototype.FindComponentPrototype<RevitalizeTargetPrototype>()) {
    const Checker c = checker(RevitalizeTargetPrototype::TypeName);
    if (p->RevitalizeType != RevitalizeType::Repair && p->RevitalizeType != RevitalizeType::Healing)
      c.Fail("RevitalizeType", "is neither Repair (0) nor Healing (1)");
    c.NotNegative(p->Interval, "Interval");
    c.NotNegative(p->HealthAmountToRevitalize, "HealthAmountToRevitalize");
  }
  if (const auto* p = prototype.FindComponentPrototype<MapEventPrototype>()) {
    const Checker c = checker(MapEventPrototype::TypeName);
    c.NotNegative(p->PreTriggerTimeSeconds, "PreTriggerTimeSeconds");
    c.NotNegative(p->PreActionTimeSeconds, "PreActionTimeSeconds");
    for (const MapEventTrigger& trigger : p->Triggers) {
      const auto type = static_cast<std::int32_t>(trigger.Type);
      if (type < 0 || type > 2) c.Fail("Triggers.Type", std::to_string(type) + " is no trigger type");
      c.NotNegative(trigger.TargetEntity.MapEntity, "Triggers.TargetEntity");
    }
    for (const MapEventAction& action : p->Actions) {
      const auto type = static_cast<std::int32_t>(action.Type);
      if (type < 0 || type > 1) c.Fail("Actions.Type", std::to_string(type) + " is no action type");
      for (const MapEntityRef& target : action.TargetEntities) c.NotNegative(target.MapEntity, "Actions.TargetEntities");
    }
  }
}

}  // namespace

void ValidateSimulationContent(const AssetDB& db) {
  db.ForEach([&](const AssetObject& asset) {
    const Checker c(db, asset);
    if (const auto* a = dynamic_cast<const CharacterConfig*>(&asset)) CheckCharacterConfig(c, *a);
    if (const auto* a = dynamic_cast<const ClassConfig*>(&asset)) {
      c.Prototype(a->DefaultWeapon, "DefaultWeapon", false);
      c.Prototype(a->DefaultUtility, "DefaultUtility", false);
    }
    if (const auto* a = dynamic_cast<const GrabTargetConfig*>(&asset)) {
      c.NotNegative(a->MaxGrabCharacters, "MaxGrabCharacters");
      c.NotNegative(a->GrabSpeedMultiplier, "GrabSpeedMultiplier");
    }
    if (const auto* a = dynamic_cast<const SimulationConfig*>(&asset)) {
      c.Prototype(a->CharacterPrototype, "CharacterPrototype", false);
      if (const auto* p = db.Find<EntityPrototype>(a->CharacterPrototype.Id))
        if (p->FindComponentPrototype<CharacterPrototype>() == nullptr)
          c.Fail("CharacterPrototype", "\"" + p->Path + "\" makes no character");
    }
    if (const auto* a = dynamic_cast<const GameModeConfig*>(&asset)) {
      if (a->TeamCount < 1 || a->TeamCount > 30) c.Fail("TeamCount", std::to_string(a->TeamCount) + " is not 1..30");
      const auto strategy = static_cast<std::int32_t>(a->TeamAssignment);
      if (strategy < 0 || strategy > 2) c.Fail("TeamAssignment", std::to_string(strategy) + " is no assignment strategy");
      c.NotNegative(a->HealthRegenerationDelay, "HealthRegenerationDelay");
      c.NotNegative(a->HealthRegenerationUpdateTime, "HealthRegenerationUpdateTime");
    }
    if (const auto* p = dynamic_cast<const EntityPrototype*>(&asset)) CheckEntityPrototype(db, *p);
  });
}

}  // namespace ZibbleRaiders::Simulation
