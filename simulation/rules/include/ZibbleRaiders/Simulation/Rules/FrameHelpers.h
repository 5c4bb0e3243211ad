#pragma once
// The game's globals in the frame and the entity, loadout, ownership and prototype helpers the
// systems share, with the component queries beneath them. Queries answer none or 0 rather than
// failing unless noted.

#include <climits>
#include <string>

#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>

namespace ZibbleRaiders::Simulation {

class ItemIdMapping;
class SimulationConfig;
class ZRMap;
struct RuntimeConfig;

// The match configuration the session started with; an error without one.
const RuntimeConfig& GetRuntimeConfig(const Frame& frame);
const Simulation::SimulationConfig& GetSimulationConfig(const Frame& frame);
// The item-id mapping named by the simulation settings, or null.
const Simulation::ItemIdMapping* GetItemIdMapping(const Frame& frame);

// The entity must have a Loadout.
EntityRef GetWeaponEntity(Frame& frame, EntityRef entity);
EntityRef GetUtilityEntity(Frame& frame, EntityRef entity);
// False without a Loadout; otherwise whether the stored entity still exists.
bool TryGetWeaponEntity(Frame& frame, EntityRef entity, EntityRef& result);
bool TryGetUtilityEntity(Frame& frame, EntityRef entity, EntityRef& result);

// Credit for damage and score flows to the player entity through this.
void DescendOwnership(Frame& frame, EntityRef entity, EntityRef ownerEntity,
                      EntityRef playerOverride = EntityRef::None);

void SetSpawnTimestamp(Frame& frame, EntityRef entity);
// INT32_MAX without a spawn time stamp.
std::int32_t GetLifetimeFrames(Frame& frame, EntityRef entity);

bool IsEnabled(Frame& frame, EntityRef entity);
// INT32_MAX as the frame number while disabled.
bool IsEnabled(Frame& frame, EntityRef entity, std::int32_t& enabledFrameNumber);

// Ticks per second: the time step is 1 / rate, so the rate is recovered rounded (0 without a step).
std::int32_t GetSimulationRate(const Frame& frame);

// The entity has an Invulnerability whose start frame has been reached; aiming, explosions and
// the health system ask it.
bool IsInvulnerable(Frame& frame, EntityRef entity);
// Switches an entity on or off: its map-entity group first, the other holders of its exclusive
// tag off when it is enabled, then the Enabled component, the signal and the event. Nothing
// happens to an entity being destroyed, or (outside the start-up initialisation) when the state
// is already the asked one.
void SetEnabled(Frame& frame, EntityRef entity, bool enabled, bool isInitialization = false);

// The match's map, or null when the runtime configuration names none.
const ZRMap* GetFrameMap(const Frame& frame);
// The entity created for entry `index` of the map's entity list, or none.
EntityRef FindMapEntity(Frame& frame, std::int32_t index);

// The asset id of the entity's weapon config, or 0 without a Weapon.
struct LoadoutHelper {
  static std::uint64_t GetConfigAssetId(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
