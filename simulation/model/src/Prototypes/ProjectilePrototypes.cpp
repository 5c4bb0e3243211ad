/*
 * Keeps one list of the projectile prototypes and expands it twice, for their definitions and
 * their registration, so a name added to the list gets both.
 */
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_PROJECTILE_PROTOTYPES(X) \
  X(BulletPenetration)              \
  X(Explosion)                      \
  X(Projectile)                     \
  X(ProjectileHoming)               \
  X(ProjectileOriginOffset)

ZR_PROJECTILE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterProjectilePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_PROJECTILE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
