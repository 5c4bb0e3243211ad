/*
 * Declares the classes through which the frame is ticked and signalled. Per-frame systems receive
 * the whole frame, filtered systems receive one entity and its component per call, and
 * signals-only systems have no Update here. A class hears a signal by deriving from that signal's
 * interface, so its base list and its overrides have to change together. The non-empty inline
 * handlers do one job: when a component that holds a list or hash set is removed, they hand that
 * collection back to the frame, because the component stores just a handle to it. The component
 * operations that fill or empty those collections rely on this cleanup.
 */
#pragma once
// The game's systems in their fixed schedule order. Signals reach systems in this order and
// later systems see what earlier ones did in the same tick, so the order is final. Systems hold
// no match state: everything lives in the frame.

#include <memory>

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Systems/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

// A per-frame system gets no entity, so it has to look up what it works on in the frame. The name
// given to the base is a plain string: renaming the class does not change it.
class ZRMapSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapSystem() : Simkit::SystemPerFrame("ZRMapSystem") {}
  void Update(Frame& /*frame*/) override {}
};

// Joins a tick with the connect and disconnect signals, which carry a player slot and not an
// entity. Code that starts from a slot goes through FindPlayerEntity to reach the entity. The
// lookups are static, so other systems can use them without holding an instance.
class PlayerSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnPlayerConnected, public Simkit::ISignalOnPlayerDisconnected {
 public:
  PlayerSystem() : Simkit::SystemPerFrame("PlayerSystem") {}
  void Update(Frame& /*frame*/) override {}
  // The first player entity whose PlayerLink names the slot.
  static bool FindPlayerEntity(Frame& frame, PlayerRef player, EntityRef& entity);
  // Takes an entity, not a slot. A caller holding a PlayerRef resolves it with FindPlayerEntity
  // first and checks that result before asking here.
  static bool IsHumanPlayerEntity(Frame& frame, EntityRef playerEntity);
  void OnPlayerConnected(Frame& /*frame*/, PlayerRef /*player*/) override {}
  void OnPlayerDisconnected(Frame& /*frame*/, PlayerRef /*player*/) override {}
};

// Listens at both ends of the link: Parent holds the list of children, Child names its parent.
// Both removals arrive as OnRemoved and differ just in the pointer type of the last argument, so
// each overload needs its own ISignalOnComponentRemoved base.
class EntityParentingSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentRemoved<Parent>, public Simkit::ISignalOnComponentAdded<Parent>, public Simkit::ISignalOnComponentRemoved<Child> {
 public:
  EntityParentingSystem() : Simkit::SystemPerFrame("EntityParentingSystem") {}
  void Update(Frame& /*frame*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, Parent* component) override {
    // A Parent may go before a list was ever allocated; its handle is then invalid and there is
    // nothing to free. The list is released but the entities named in it are left alone.
    // Parent::DestroyAllChildren and Parent::RemoveAllChildren read this list, so they have to run
    // while the component still exists.
    if (component->ChildEntities.IsValid()) frame.FreeList(component->ChildEntities);
  }
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Parent* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Child* /*component*/) override {}
};

// Subscribes to the added signal alone. Taking an InertiaMultiplier off an entity is not reported
// here.
class PhysicsHelperSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentAdded<InertiaMultiplier> {
 public:
  PhysicsHelperSystem() : Simkit::SystemSignalsOnly("PhysicsHelperSystem") {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, InertiaMultiplier* /*component*/) override {}
};

// Like PhysicsHelperSystem, it is told when its component appears and not when it goes. State tied
// to the life of an AimTarget would need the removed interface as well.
class AimTargetSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentAdded<AimTarget> {
 public:
  AimTargetSystem() : Simkit::SystemSignalsOnly("AimTargetSystem") {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, AimTarget* /*component*/) override {}
};

class BotSystem : public Simkit::SystemPerFrame, public ISignalGameModeStateChanged {
 public:
  BotSystem() : Simkit::SystemPerFrame("BotSystem") {}
  void Update(Frame& /*frame*/) override {}
  // Carries the state being entered and not the one being left, so a handler that depends on the
  // transition has to know the old state from elsewhere.
  void GameModeStateChanged(Frame& /*frame*/, GameModeState /*nextState*/) override {}
};

// Receives the same two zone signals as DamageZoneSystem, so one entity crossing a zone border is
// reported to both. The zone involved need not concern this class; its components tell.
class InvulnerabilitySystem : public Simkit::SystemSignalsOnly, public ISignalEntityAddedInZone, public ISignalEntityRemovedFromZone {
 public:
  InvulnerabilitySystem() : Simkit::SystemSignalsOnly("InvulnerabilitySystem") {}
  // The target comes before the zone. Both are EntityRef, so swapping them still compiles and
  // would treat the zone as the visitor.
  void EntityAddedInZone(Frame& /*frame*/, EntityRef /*targetEntity*/, EntityRef /*zoneEntity*/, Zone* /*zone*/) override {}
  void EntityRemovedFromZone(Frame& /*frame*/, EntityRef /*targetEntity*/, EntityRef /*zoneEntity*/, Zone* /*zone*/) override {}
};

// Follows StaticColliderReference in both directions, added and removed, which is what a map from
// collider to entity needs to stay in step with the components.
// StaticColliderReference::SetEnabled goes the other way, from the component to the physics world
// by index, and does not use the map.
class StaticColliderReferenceSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentAdded<StaticColliderReference>, public Simkit::ISignalOnComponentRemoved<StaticColliderReference> {
 public:
  StaticColliderReferenceSystem() : Simkit::SystemSignalsOnly("StaticColliderReferenceSystem") {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, StaticColliderReference* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, StaticColliderReference* /*component*/) override {}
  // The collider-to-entity map lives in the frame globals; it exists from the first tick on.
  void OnInit(Frame& frame) override;
};

class BuildSystem : public Simkit::SystemPerFrame {
 public:
  BuildSystem() : Simkit::SystemPerFrame("BuildSystem") {}
  void Update(Frame& /*frame*/) override {}
};

// Update gets one capture point at a time, but ResetMap gets the frame alone, so reset work has to
// go through the points by itself.
class CapturePointSystem : public Simkit::SystemFiltered<CapturePoint>, public ISignalResetMap, public Simkit::ISignalOnComponentAdded<CapturePoint> {
 public:
  CapturePointSystem() : Simkit::SystemFiltered<CapturePoint>("CapturePointSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, CapturePoint* /*component*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, CapturePoint* /*component*/) override {}
};

// The filter is Character and not Health, so an entity with Health but no Character, such as a
// destructible object, does not reach Update.
class CharacterHealthRegenerationSystem : public Simkit::SystemFiltered<Character> {
 public:
  CharacterHealthRegenerationSystem() : Simkit::SystemFiltered<Character>("CharacterHealthRegenerationSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) override {}
};

class CharacterSpawnSystem : public Simkit::SystemSignalsOnly, public ISignalSpawnCharacter {
 public:
  CharacterSpawnSystem() : Simkit::SystemSignalsOnly("CharacterSpawnSystem") {}
  // The argument order is all that keeps the gear apart: weapon and utility are both prototype
  // references, and hat, shoulder pads and outfit are all ItemIdText. A swapped pair compiles
  // without complaint.
  void SpawnCharacter(Frame& /*frame*/, EntityRef /*playerEntity*/, AssetRef<ClassConfig> /*classConfig*/, AssetRef<EntityPrototype> /*weapon*/, AssetRef<EntityPrototype> /*utility*/, const ItemIdText& /*hatItemId*/, const ItemIdText& /*shoulderPadsItemId*/, const ItemIdText& /*outfitItemId*/) override {}
};

// ChangeSeat, EnterVehicle, ExitVehicle, EntityDied and ResetMap also reach VehicleSystem. The
// character side and the vehicle side of one seat change are therefore two separate calls, and the
// schedule decides which side sees the other's work.
class CharacterSystem : public Simkit::SystemPerFrame, public ISignalChangeSeat, public ISignalEnterVehicle, public ISignalEntityDied, public ISignalExitVehicle, public ISignalForceCharacterState, public ISignalResetMap, public ISignalReviveCharacter, public Simkit::ISignalOnComponentAdded<Character>, public Simkit::ISignalOnComponentRemoved<Character> {
 public:
  CharacterSystem() : Simkit::SystemPerFrame("CharacterSystem") {}
  void Update(Frame& /*frame*/) override {}
  // The three entities are the seat being left, the seat being taken and, last, the character.
  // EnterVehicle and ExitVehicle also put the character last.
  void ChangeSeat(Frame& /*frame*/, EntityRef /*currentEntity*/, EntityRef /*targetEntity*/, EntityRef /*characterEntity*/) override {}
  void EnterVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/, EntityRef /*characterEntity*/) override {}
  // The reference is not const, so a write to damageInfo reaches the object the caller passed in.
  // Treat it as shared with the other receivers of EntityDied.
  void EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
  void ExitVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/, EntityRef /*characterEntity*/) override {}
  void ForceCharacterState(Frame& /*frame*/, EntityRef /*characterEntity*/, CharacterState /*state*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  // The character to revive is the third entity, after the reviving player and the source. All
  // three have the same type, so the compiler does not catch a mix-up.
  void ReviveCharacter(Frame& /*frame*/, EntityRef /*revivingPlayer*/, EntityRef /*source*/, EntityRef /*targetCharacterEntity*/, FP /*hpPercent*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) override {}
};

class DamageReductionSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentRemoved<DamageReduction> {
 public:
  DamageReductionSystem() : Simkit::SystemSignalsOnly("DamageReductionSystem") {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, DamageReduction* component) override {
    // Without this call the modifier list would stay allocated in the frame after its component is
    // gone, and frame memory would grow with each such removal. An invalid handle means that no
    // list was allocated.
    if (component->Modifiers.IsValid()) frame.FreeList(component->Modifiers);
  }
};

// The zone signals hand over a Zone pointer and not a DamageZone. A handler has to fetch the
// DamageZone from the zone entity, and a zone that has none is not a damage zone.
class DamageZoneSystem : public Simkit::SystemFiltered<DamageZone>, public ISignalEnabledStateChanged, public ISignalEntityAddedInZone, public ISignalEntityRemovedFromZone, public Simkit::ISignalOnComponentRemoved<DamageZone> {
 public:
  DamageZoneSystem() : Simkit::SystemFiltered<DamageZone>("DamageZoneSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, DamageZone* /*component*/) override {}
  void EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) override {}
  void EntityAddedInZone(Frame& /*frame*/, EntityRef /*targetEntity*/, EntityRef /*zoneEntity*/, Zone* /*zone*/) override {}
  void EntityRemovedFromZone(Frame& /*frame*/, EntityRef /*targetEntity*/, EntityRef /*zoneEntity*/, Zone* /*zone*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, DamageZone* component) override {
    // This list belongs to DamageZone alone. The set of entities inside the zone belongs to the
    // Zone component and is freed by ZoneSystem, so removing a DamageZone leaves zone membership
    // intact.
    if (component->DamageZoneEntityInfos.IsValid()) frame.FreeList(component->DamageZoneEntityInfos);
  }
};

class DespawnSystem : public Simkit::SystemPerFrame {
 public:
  DespawnSystem() : Simkit::SystemPerFrame("DespawnSystem") {}
  void Update(Frame& /*frame*/) override {}
};

// Neither state signal passes an EnablerController. A handler receives an entity and its new
// state, and has to find the controllers concerned by itself.
class EnablerControllerSystem : public Simkit::SystemSignalsOnly, public ISignalCapturePointStateChanged, public ISignalEnabledStateChanged, public ISignalResetMap, public Simkit::ISignalOnComponentRemoved<EnablerController>, public Simkit::ISignalOnComponentAdded<EnablerController> {
 public:
  EnablerControllerSystem() : Simkit::SystemSignalsOnly("EnablerControllerSystem") {}
  void CapturePointStateChanged(Frame& /*frame*/, EntityRef /*entity*/, CapturePointState /*nextState*/) override {}
  void EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, EnablerController* component) override {
    // Frees the handle of the component being removed and of no other, so controllers must not
    // share one Actions list: the second removal would free it again.
    if (component->Actions.IsValid()) frame.FreeList(component->Actions);
  }
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, EnablerController* /*component*/) override {}
};

class ExplosionSystem : public Simkit::SystemFiltered<Explosion> {
 public:
  ExplosionSystem() : Simkit::SystemFiltered<Explosion>("ExplosionSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Explosion* /*component*/) override {}
};

// Works with two component types: it ticks GameModeComponent and hears it being added, but the
// removal it listens to is that of AttackAndDefend. Removing a GameModeComponent is not reported
// here.
class GameModeSystem : public Simkit::SystemFiltered<GameModeComponent>, public ISignalCapturePointStateChanged, public ISignalEntityDied, public ISignalResetMap, public Simkit::ISignalOnComponentRemoved<AttackAndDefend>, public Simkit::ISignalOnComponentAdded<GameModeComponent> {
 public:
  GameModeSystem() : Simkit::SystemFiltered<GameModeComponent>("GameModeSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, GameModeComponent* /*component*/) override {}
  void CapturePointStateChanged(Frame& /*frame*/, EntityRef /*entity*/, CapturePointState /*nextState*/) override {}
  void EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, AttackAndDefend* component) override {
    // Releases the ordered list of capture points, not the point entities. AttackAndDefend's index
    // and next-point lookups resolve this same list, so they have to be done before the component
    // is removed.
    if (component->CapturePointEntities.IsValid()) frame.FreeList(component->CapturePointEntities);
  }
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, GameModeComponent* /*component*/) override {}
};

// The grab logic itself sits on the component, in GrabTarget::StartGrab and GrabTarget::EndGrab.
// This class is told when a GrabTarget is removed, which can happen while a grab is still counted.
class GrabSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentRemoved<GrabTarget> {
 public:
  GrabSystem() : Simkit::SystemSignalsOnly("GrabSystem") {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, GrabTarget* /*component*/) override {}
};

// Healing and damage arrive in different shapes: AddHealth carries a plain amount with target and
// source, while DealDamage carries a whole DamageInfo with team, damage type and direction.
class HealthSystem : public Simkit::SystemSignalsOnly, public ISignalAddHealth, public ISignalDealDamage, public Simkit::ISignalOnComponentAdded<Health> {
 public:
  HealthSystem() : Simkit::SystemSignalsOnly("HealthSystem") {}
  void AddHealth(Frame& /*frame*/, EntityRef /*target*/, EntityRef /*source*/, std::int32_t /*healAmount*/) override {}
  // DamageInfo::Create sets Amount and RawAmount to the same value. Since the reference is not
  // const, a handler can change Amount for the caller while RawAmount keeps the original figure.
  void DealDamage(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Health* /*component*/) override {}
};

class KillAssistSystem : public Simkit::SystemPerFrame {
 public:
  KillAssistSystem() : Simkit::SystemPerFrame("KillAssistSystem") {}
  void Update(Frame& /*frame*/) override {}
};

// Told when a MapItem is added. Its removal is reported to ZoneSystem instead.
class MapItemSystem : public Simkit::SystemPerFrame, public ISignalResetMap, public Simkit::ISignalOnComponentAdded<MapItem> {
 public:
  MapItemSystem() : Simkit::SystemPerFrame("MapItemSystem") {}
  void Update(Frame& /*frame*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, MapItem* /*component*/) override {}
};

class PlayerCommandsSystem : public Simkit::SystemPerFrame {
 public:
  PlayerCommandsSystem() : Simkit::SystemPerFrame("PlayerCommandsSystem") {}
  // Runs each slot's command of this tick; spawn requests only on verified frames.
  void Update(Frame& frame) override;
};

class ProjectileHomingSystem : public Simkit::SystemFiltered<ProjectileHoming> {
 public:
  ProjectileHomingSystem() : Simkit::SystemFiltered<ProjectileHoming>("ProjectileHomingSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, ProjectileHoming* /*component*/) override {}
};

// Ticks Projectile but cleans up BulletPenetration, a separate component. A projectile without
// penetration has no hit set, and nothing needs freeing for it.
class ProjectileSystem : public Simkit::SystemFiltered<Projectile>, public ISignalResetMap, public Simkit::ISignalOnComponentRemoved<BulletPenetration>, public Simkit::ISignalOnComponentAdded<Projectile> {
 public:
  ProjectileSystem() : Simkit::SystemFiltered<Projectile>("ProjectileSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Projectile* /*component*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, BulletPenetration* component) override {
    // HitTargets is a hash set, so it has to go back through FreeHashSet. FreeList, which most of
    // the other cleanup handlers use, takes list handles.
    if (component->HitTargets.IsValid()) frame.FreeHashSet(component->HitTargets);
  }
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Projectile* /*component*/) override {}
};

// PlayerEntityCreated also reaches TeamManagementSystem. A handler that needs the new player's
// team already assigned depends on the order of the two in the schedule.
class ScoreSystem : public Simkit::SystemSignalsOnly, public ISignalEntityDied, public ISignalPlayerEntityCreated, public ISignalResetMap {
 public:
  ScoreSystem() : Simkit::SystemSignalsOnly("ScoreSystem") {}
  void EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
  void PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
};

class TeamScoreSystem : public Simkit::SystemSignalsOnly, public ISignalPlayerScoreUpdated, public ISignalResetMap {
 public:
  TeamScoreSystem() : Simkit::SystemSignalsOnly("TeamScoreSystem") {}
  // Both the old and the new score are passed so that a total can take the difference. A change
  // from 30 to 45 is worth 15; adding the current 45 would count the earlier 30 twice.
  void PlayerScoreUpdated(Frame& /*frame*/, EntityRef /*playerEntity*/, ScoreType /*scoreType*/, std::int32_t /*prevScore*/, std::int32_t /*currentScore*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
};

// EnabledStateChanged goes to damage zones, enabler controllers and zones too, so the entity it
// names need not have a Spawnpoint. Check before using it as one.
class SpawnPointSystem : public Simkit::SystemFiltered<Spawnpoint>, public ISignalEnabledStateChanged, public ISignalResetMap {
 public:
  SpawnPointSystem() : Simkit::SystemFiltered<Spawnpoint>("SpawnPointSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Spawnpoint* /*component*/) override {}
  void EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
};

// Completes the life of the Infos list. StatusEffect::AddOrStack allocates it on first use,
// StatusEffect::Remove takes entries out and drops the component with the last one, and the
// handler below then frees the list.
class StatusEffectSystem : public Simkit::SystemFiltered<StatusEffect>, public ISignalWeaponActivated, public Simkit::ISignalOnComponentRemoved<StatusEffect>, public Simkit::ISignalOnComponentAdded<StatusEffect> {
 public:
  StatusEffectSystem() : Simkit::SystemFiltered<StatusEffect>("StatusEffectSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, StatusEffect* /*component*/) override {}
  void WeaponActivated(Frame& /*frame*/, EntityRef /*weaponEntity*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, StatusEffect* component) override {
    // StatusEffect::Remove does not free the list itself, so this is where it is released. A
    // component that never went through AddOrStack has an invalid handle and is skipped.
    if (component->Infos.IsValid()) frame.FreeList(component->Infos);
  }
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, StatusEffect* /*component*/) override {}
};

// Told about a player entity both when it is created and when it is destroyed, so team bookkeeping
// can be kept balanced across joins and leaves.
class TeamManagementSystem : public Simkit::SystemSignalsOnly, public ISignalAssignEntityTeam, public ISignalPlayerEntityCreated, public ISignalPlayerEntityDestroyed {
 public:
  TeamManagementSystem() : Simkit::SystemSignalsOnly("TeamManagementSystem") {}
  // Team 0 stands for no team elsewhere: Vehicle::CollisionDamage does not spare a target whose
  // team is 0, even if the vehicle's team is 0 as well.
  void AssignEntityTeam(Frame& /*frame*/, EntityRef /*entity*/, std::int32_t /*teamId*/) override {}
  void PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) override {}
  void PlayerEntityDestroyed(Frame& /*frame*/, EntityRef /*playerEntity*/) override {}
};

class LoadoutSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentAdded<Loadout>, public Simkit::ISignalOnComponentRemoved<Loadout> {
 public:
  LoadoutSystem() : Simkit::SystemPerFrame("LoadoutSystem") {}
  void Update(Frame& /*frame*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Loadout* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Loadout* /*component*/) override {}
};

// Update runs for each entity with a Vehicle, and seats are child entities with a Vehicle of their
// own. Logic meant for the whole vehicle has to go to the root, as Vehicle::FindParentVehicle
// does.
class VehicleSystem : public Simkit::SystemFiltered<Vehicle>, public ISignalChangeSeat, public ISignalEnterVehicle, public ISignalEntityDied, public ISignalExitVehicle, public ISignalPlayerEntityPreDestroy, public ISignalResetMap, public Simkit::ISignalOnComponentAdded<Vehicle>, public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  VehicleSystem() : Simkit::SystemFiltered<Vehicle>("VehicleSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) override {}
  void ChangeSeat(Frame& /*frame*/, EntityRef /*currentEntity*/, EntityRef /*targetEntity*/, EntityRef /*characterEntity*/) override {}
  void EnterVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/, EntityRef /*characterEntity*/) override {}
  void EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
  void ExitVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/, EntityRef /*characterEntity*/) override {}
  // A different signal from PlayerEntityDestroyed, which TeamManagementSystem uses. Exchanging one
  // for the other changes the moment at which the handler runs.
  void PlayerEntityPreDestroy(Frame& /*frame*/, EntityRef /*playerEntity*/) override {}
  void ResetMap(Frame& /*frame*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) override {}
  // JumpPadSystem derives from the same interface, so a collision reported here need not involve a
  // vehicle. Vehicle::CollisionDamage assumes that its vehicleEntity has a Vehicle component, so
  // test for one first.
  void OnCollisionEnter3D(Frame& /*frame*/, Simkit::Physics::CollisionInfo3D& /*info*/) override {}
};

class WeaponCooldownSystem : public Simkit::SystemFiltered<WeaponCooldown>, public ISignalWeaponStateChanged {
 public:
  WeaponCooldownSystem() : Simkit::SystemFiltered<WeaponCooldown>("WeaponCooldownSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponCooldown* /*component*/) override {}
  // The state being left comes first and the one being entered second. They share a type, so a
  // swap compiles and reverses the transition.
  void WeaponStateChanged(Frame& /*frame*/, EntityRef /*weaponEntity*/, WeaponState /*fromState*/, WeaponState /*toState*/) override {}
};

// WeaponShoot reaches this class and WeaponOverheatSystem alike. The weapon named may have a
// WeaponReload, a WeaponOverheat or neither, so a handler has to look before it uses the
// component.
class WeaponReloadSystem : public Simkit::SystemFiltered<WeaponReload>, public ISignalWeaponShoot {
 public:
  WeaponReloadSystem() : Simkit::SystemFiltered<WeaponReload>("WeaponReloadSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponReload* /*component*/) override {}
  void WeaponShoot(Frame& /*frame*/, EntityRef /*weaponEntity*/) override {}
};

class WeaponOverheatSystem : public Simkit::SystemFiltered<WeaponOverheat>, public ISignalWeaponShoot {
 public:
  WeaponOverheatSystem() : Simkit::SystemFiltered<WeaponOverheat>("WeaponOverheatSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponOverheat* /*component*/) override {}
  void WeaponShoot(Frame& /*frame*/, EntityRef /*weaponEntity*/) override {}
};

class WeaponActivationSystem : public Simkit::SystemPerFrame {
 public:
  WeaponActivationSystem() : Simkit::SystemPerFrame("WeaponActivationSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class WeaponSystem : public Simkit::SystemPerFrame {
 public:
  WeaponSystem() : Simkit::SystemPerFrame("WeaponSystem") {}
  void Update(Frame& /*frame*/) override {}
};

// WeaponActivated is also received by StatusEffectSystem, so the weapon named need not be one that
// fires projectiles.
class WeaponShootProjectileSystem : public Simkit::SystemPerFrame, public ISignalWeaponActivated {
 public:
  WeaponShootProjectileSystem() : Simkit::SystemPerFrame("WeaponShootProjectileSystem") {}
  void Update(Frame& /*frame*/) override {}
  void WeaponActivated(Frame& /*frame*/, EntityRef /*weaponEntity*/) override {}
};

// The ticked component and the one whose removal is heard are the same here, unlike in
// ProjectileSystem and GameModeSystem.
class WeaponSpawnEntitySystem : public Simkit::SystemFiltered<WeaponSpawnEntity>, public Simkit::ISignalOnComponentRemoved<WeaponSpawnEntity> {
 public:
  WeaponSpawnEntitySystem() : Simkit::SystemFiltered<WeaponSpawnEntity>("WeaponSpawnEntitySystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponSpawnEntity* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, WeaponSpawnEntity* /*component*/) override {}
};

class WeaponPostActivateSystem : public Simkit::SystemPerFrame {
 public:
  WeaponPostActivateSystem() : Simkit::SystemPerFrame("WeaponPostActivateSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class SetTargetAsParentSystem : public Simkit::SystemFiltered<SetTargetAsParent> {
 public:
  SetTargetAsParentSystem() : Simkit::SystemFiltered<SetTargetAsParent>("SetTargetAsParentSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, SetTargetAsParent* /*component*/) override {}
};

// Ticks ReviveTarget components. The ReviveCharacter signal does not come here; it goes to
// CharacterSystem.
class ReviveSystem : public Simkit::SystemFiltered<ReviveTarget> {
 public:
  ReviveSystem() : Simkit::SystemFiltered<ReviveTarget>("ReviveSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, ReviveTarget* /*component*/) override {}
};

// Filters on the records that Vehicle::CollisionDamage attaches to newly created entities, one for
// each damaging impact. The entity given to Update is therefore that carrier and neither the
// vehicle nor the victim; those are the SourceEntity and TargetEntity of the record's DamageInfo.
class CollisionDamageSystem : public Simkit::SystemFiltered<CollisionDamage> {
 public:
  CollisionDamageSystem() : Simkit::SystemFiltered<CollisionDamage>("CollisionDamageSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, CollisionDamage* /*component*/) override {}
};

// Hears the removal of Zone and also of Character, MapItem and Vehicle, the kinds of component
// whose loss matters to zone membership. Each kind needs its own base and its own OnRemoved
// overload; tracking a further kind means adding both.
class ZoneSystem : public Simkit::SystemSignalsOnly, public ISignalEnabledStateChanged, public Simkit::ISignalOnComponentRemoved<Zone>, public Simkit::ISignalOnComponentRemoved<Character>, public Simkit::ISignalOnComponentRemoved<MapItem>, public Simkit::ISignalOnComponentRemoved<Vehicle>, public Simkit::Physics::ISignalOnTriggerEnter3D, public Simkit::Physics::ISignalOnTriggerExit3D {
 public:
  ZoneSystem() : Simkit::SystemSignalsOnly("ZoneSystem") {}
  void EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) override {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef /*entity*/, Zone* component) override {
    // Drops the membership set without touching the entities in it. This handler raises no
    // EntityRemovedFromZone for those still inside, so listeners must not count on one when a Zone
    // component is removed.
    if (component->EntitiesInZone.IsValid()) frame.FreeHashSet(component->EntitiesInZone);
  }
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Character* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, MapItem* /*component*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) override {}
  // Trigger information is passed as const, whereas the collision handlers of VehicleSystem and
  // JumpPadSystem get a CollisionInfo3D they can modify.
  void OnTriggerEnter3D(Frame& /*frame*/, const Simkit::Physics::TriggerInfo3D& /*info*/) override {}
  void OnTriggerExit3D(Frame& /*frame*/, const Simkit::Physics::TriggerInfo3D& /*info*/) override {}
};

class ForceFieldSystem : public Simkit::SystemFiltered<ForceField> {
 public:
  ForceFieldSystem() : Simkit::SystemFiltered<ForceField>("ForceFieldSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, ForceField* /*component*/) override {}
};

// Uses the collision signal and not the trigger signals of ZoneSystem, so a collider that reports
// trigger overlaps alone does not reach it.
class JumpPadSystem : public Simkit::SystemSignalsOnly, public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  JumpPadSystem() : Simkit::SystemSignalsOnly("JumpPadSystem") {}
  void OnCollisionEnter3D(Frame& /*frame*/, Simkit::Physics::CollisionInfo3D& /*info*/) override {}
};

// SpeedMultiplier::GetMultiplier reads AdditionalSpeedPercent first and PreviousValue second, so
// code that changes these fields has to keep both meaningful.
class SpeedMultiplierSystem : public Simkit::SystemFiltered<SpeedMultiplier> {
 public:
  SpeedMultiplierSystem() : Simkit::SystemFiltered<SpeedMultiplier>("SpeedMultiplierSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, SpeedMultiplier* /*component*/) override {}
};

class SpeedZoneSystem : public Simkit::SystemFiltered<SpeedZone> {
 public:
  SpeedZoneSystem() : Simkit::SystemFiltered<SpeedZone>("SpeedZoneSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, SpeedZone* /*component*/) override {}
};

class ZRMapGroundSpeedSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapGroundSpeedSystem() : Simkit::SystemPerFrame("ZRMapGroundSpeedSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class SpawnWithConditionSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentRemoved<SpawnWithCondition> {
 public:
  SpawnWithConditionSystem() : Simkit::SystemPerFrame("SpawnWithConditionSystem") {}
  void Update(Frame& /*frame*/) override {}
  void OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, SpawnWithCondition* /*component*/) override {}
};

class DroneSystem : public Simkit::SystemFiltered<Drone> {
 public:
  DroneSystem() : Simkit::SystemFiltered<Drone>("DroneSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, Drone* /*component*/) override {}
};

class SetTargetingFlagsSystem : public Simkit::SystemPerFrame {
 public:
  SetTargetingFlagsSystem() : Simkit::SystemPerFrame("SetTargetingFlagsSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class RepairSystem : public Simkit::SystemPerFrame {
 public:
  RepairSystem() : Simkit::SystemPerFrame("RepairSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class MovementSwitchSystem : public Simkit::SystemPerFrame {
 public:
  MovementSwitchSystem() : Simkit::SystemPerFrame("MovementSwitchSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class MapEventSystem : public Simkit::SystemFiltered<MapEvent> {
 public:
  MapEventSystem() : Simkit::SystemFiltered<MapEvent>("MapEventSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, MapEvent* /*component*/) override {}
};

class RevitalizeSystem : public Simkit::SystemFiltered<RevitalizeTarget> {
 public:
  RevitalizeSystem() : Simkit::SystemFiltered<RevitalizeTarget>("RevitalizeSystem") {}
  void Update(Frame& /*frame*/, EntityRef /*entity*/, RevitalizeTarget* /*component*/) override {}
};

// EntityDied is shared with CharacterSystem, GameModeSystem, ScoreSystem and VehicleSystem. What
// those have already changed in the frame by the time it arrives here depends on the schedule.
class EntityEventSystem : public Simkit::SystemPerFrame, public ISignalEntityDied {
 public:
  EntityEventSystem() : Simkit::SystemPerFrame("EntityEventSystem") {}
  void Update(Frame& /*frame*/) override {}
  void EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) override {}
};

class DamageOverTimeSystem : public Simkit::SystemPerFrame {
 public:
  DamageOverTimeSystem() : Simkit::SystemPerFrame("DamageOverTimeSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class TemperatureSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentAdded<Temperature> {
 public:
  TemperatureSystem() : Simkit::SystemPerFrame("TemperatureSystem") {}
  void Update(Frame& /*frame*/) override {}
  void OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Temperature* /*component*/) override {}
};

class DestroyTimerSystem : public Simkit::SystemPerFrame {
 public:
  DestroyTimerSystem() : Simkit::SystemPerFrame("DestroyTimerSystem") {}
  void Update(Frame& /*frame*/) override {}
};

class CustomViewSystemFrameEnd : public Simkit::SystemPerFrame {
 public:
  // The registered name has a dot and differs from the class name, unlike the other systems here.
  // A lookup by string has to use the dotted form.
  CustomViewSystemFrameEnd() : Simkit::SystemPerFrame("CustomViewSystem.FrameEnd") {}
  void Update(Frame& /*frame*/) override {}
};

// Appends the game's systems to the schedule, after the kit's systems.
void AddSystemsUser(Simkit::SystemSchedule& schedule);

}  // namespace ZibbleRaiders::Simulation
