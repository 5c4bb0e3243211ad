/*
 * Generates one abstract class per signal, each with a single pure virtual method that takes the
 * frame first and then the signal's own arguments. A system takes part by deriving from the class
 * and overriding the method.
 */
#pragma once
// The game's signals: synchronous calls from one system into every enabled system that
// implements them, in schedule order, inside the current frame update.

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

namespace ZibbleRaiders::Simulation {

// Declared by name only, which is enough for the AssetRef<ClassConfig> parameter of SpawnCharacter
// and keeps the config's header out of this one.
class ClassConfig;

// ZR_SIGNAL(TeamLeft, ...) yields class ISignalTeamLeft with a method TeamLeft. The comma before
// __VA_ARGS__ is fixed, so a signal needs at least one argument besides the frame; with none the
// parameter list would end in a comma and fail to compile, which is why ISignalResetMap is written
// out.
#define ZR_SIGNAL(Name, ...)                          \
  class ISignal##Name {                               \
   public:                                            \
    virtual ~ISignal##Name() = default;               \
    virtual void Name(Frame& frame, __VA_ARGS__) = 0; \
  };

// Arguments are passed by value except where a reference or pointer is shown. DealDamage and
// EntityDied take DamageInfo by mutable reference, so what one system changes in it is seen by the
// systems called after it and by the sender.
ZR_SIGNAL(AddHealth, EntityRef target, EntityRef source, std::int32_t healAmount)
ZR_SIGNAL(AssignEntityTeam, EntityRef entity, std::int32_t teamId)
ZR_SIGNAL(CapturePointStateChanged, EntityRef entity, CapturePointState nextState)
ZR_SIGNAL(ChangeSeat, EntityRef currentEntity, EntityRef targetEntity, EntityRef characterEntity)
ZR_SIGNAL(DealDamage, DamageInfo& damageInfo)
ZR_SIGNAL(EnabledStateChanged, EntityRef entity, bool isEnabled)
ZR_SIGNAL(EnterVehicle, EntityRef vehicleEntity, EntityRef characterEntity)
ZR_SIGNAL(EntityAddedInZone, EntityRef targetEntity, EntityRef zoneEntity, Zone* zone)
ZR_SIGNAL(EntityCreated, EntityRef entity)
ZR_SIGNAL(EntityDied, DamageInfo& damageInfo)
ZR_SIGNAL(EntityRemovedFromZone, EntityRef targetEntity, EntityRef zoneEntity, Zone* zone)
ZR_SIGNAL(ExitVehicle, EntityRef vehicleEntity, EntityRef characterEntity)
ZR_SIGNAL(ForceCharacterState, EntityRef characterEntity, CharacterState state)
ZR_SIGNAL(GameModeStateChanged, GameModeState nextState)
ZR_SIGNAL(PlayerEntityCreated, EntityRef playerEntity)
ZR_SIGNAL(PlayerEntityDestroyed, EntityRef playerEntity)
ZR_SIGNAL(PlayerEntityPreDestroy, EntityRef playerEntity)
ZR_SIGNAL(PlayerScoreUpdated, EntityRef playerEntity, ScoreType scoreType, std::int32_t prevScore,
          std::int32_t currentScore)
ZR_SIGNAL(ReviveCharacter, EntityRef revivingPlayer, EntityRef source, EntityRef targetCharacterEntity,
          FP hpPercent)
ZR_SIGNAL(SpawnCharacter, EntityRef playerEntity, AssetRef<ClassConfig> classConfig,
          AssetRef<EntityPrototype> weapon, AssetRef<EntityPrototype> utility, const ItemIdText& hatItemId,
          const ItemIdText& shoulderPadsItemId, const ItemIdText& outfitItemId)
ZR_SIGNAL(TeamJoined, std::int32_t team, EntityRef playerEntity)
ZR_SIGNAL(TeamLeft, std::int32_t team, EntityRef playerEntity)
ZR_SIGNAL(TeamScoreUpdated, std::int32_t teamId, std::int32_t totalScore)
ZR_SIGNAL(WeaponActivated, EntityRef weaponEntity)
ZR_SIGNAL(WeaponShoot, EntityRef weaponEntity)
ZR_SIGNAL(WeaponStateChanged, EntityRef weaponEntity, WeaponState fromState, WeaponState toState)

// ResetMap carries nothing but the frame.
class ISignalResetMap {
 public:
  virtual ~ISignalResetMap() = default;
  // Pure virtual like the generated methods, so a system deriving from this class must define it
  // before it can be instantiated.
  virtual void ResetMap(Frame& frame) = 0;
};

#undef ZR_SIGNAL

}  // namespace ZibbleRaiders::Simulation
