/*
 * Declares the effects module to the runtime: its name, the modules it depends on and the classes
 * it reflects. On the first call it also declares the view component types to the index shared
 * with the entity views; the registry call after that is reached on each call.
 */
#include "ZibbleRaiders/Effects/Module.h"

#include <Engine/Module.h>
#include <Engine/RecordList.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/Audio/Module.h>
#include <ZibbleRaiders/Character/Module.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/GOCS/ComponentTypeIndex.h>

#include "ZibbleRaiders/Effects/BeamViews.h"
#include "ZibbleRaiders/Effects/MatchEffects.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/ProjectileViews.h"
#include "ZibbleRaiders/Effects/StatusEffectViews.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

namespace ZibbleRaiders::EntityViews {
// Called in the dependency list below; the declaration must stay in step with the function's
// definition.
const Zr::Module& Module();
}

namespace ZibbleRaiders::Effects {

const Zr::Module& Module() {
  // A function-local static runs its initializer once, even if several threads arrive together, so
  // the declarations are not repeated on later calls. When the component index is already closed,
  // the declaration is skipped. The strings follow the order of the type arguments, so a new type
  // needs its name at the same position.
  static const bool declared = [] {
    // The custom view parts the effect systems walk, declared before any pool exists.
    if (!GOCS::ComponentTypeIndex::RegisterClosed())
      GOCS::ComponentTypeIndex::Declare<ProjectileView, WeaponView, BeamView, TeamColorView,
                                        WeaponRotateBarrelWhenShooting>(
          {"ZibbleRaiders.Effects.ProjectileView", "ZibbleRaiders.Effects.WeaponView",
           "ZibbleRaiders.Effects.BeamView", "ZibbleRaiders.Effects.TeamColorView",
           "ZibbleRaiders.Effects.WeaponRotateBarrelWhenShooting"});
    // These three objects are never read. Defining them instantiates Ref for the particle system,
    // weapon model and decal projector types, and that is the whole point of them; removing them
    // as unused would drop those instantiations from here.
    [[maybe_unused]] const Zr::Engine::Ref<Zr::Engine::ParticleSystem> teachesTheParticleList;
    [[maybe_unused]] const Zr::Engine::Ref<Character::WeaponModel> teachesTheModelList;
    [[maybe_unused]] const Zr::Engine::Ref<Zr::Engine::DecalProjector> teachesTheDecalReference;
    return true;
  }();
  (void)declared;
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Effects",
      {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule(), &EntityViews::Module(),
       &Character::Module(), &Audio::Module()},
      [](Zr::ModuleBuilder& m) {
        // A class reflected in this library becomes part of the module only through an entry in
        // this builder.
        m.Class<DestroyOnDelay>()
            .Class<ParticleSystemEffect>()
            .Class<ProjectileHitEffect>()
            .Class<ExplosionEffect>();
        m.Class<PooledTrailEffect>().Class<ProjectileHitEffectDef>();
        // ProjectileViewDef reflects a HitEffects list made of these records, so the element class
        // and its list type are registered ahead of it.
        Zr::Engine::RegisterRecordList<ProjectileHitEffectDef>();
        m.Class<ProjectileViewDef>();
        // ProjectileView has a reflected StaticData field holding the definition registered just
        // before.
        m.Class<ProjectileView>().Class<ProjectileViewSystem>().Class<ExplosionView>();
        m.Class<AudioVisualEffect>()
            .Class<WeaponView>()
            .Class<WeaponViewSystem>()
            .Class<WeaponRotateBarrelWhenShooting>();
        m.Class<BeamView>().Class<BeamViewSystem>();
        m.Class<ShakeEffect>()
            .Class<DamageEffectsSystem>()
            .Class<VisualEffectsSystem>()
            .Class<DamageIndicator>();
        m.Class<VehicleCollisionEffectsController>().Class<VehicleDamagedEffect>();
        m.Class<FullScreenPassRendererFeature>().Class<LowHealthCharacterEffect>();
        m.Class<MaterialOverlayRendererFeature>().Class<MaterialOverlay>();
        m.Class<StatusEffectView>().Class<ShieldView>().Class<StatusEffectViewSystem>();
        m.Class<TeamColoredRenderer>().Class<TeamColoredParticleSystem>().Class<TeamColoredTrail>();
        m.Class<TeamColorView>().Class<TeamColorSystem>();
      });
}

}  // namespace ZibbleRaiders::Effects
