/*
 * Registers the character types with the reflection registry as one module that depends on the
 * engine and dependency injection modules.
 */
#include <Engine/Module.h>
#include <Engine/RecordList.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/CharacterAudio.h"
#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/GrabbedItemAnimationController.h"
#include "ZibbleRaiders/Character/Module.h"
#include "ZibbleRaiders/Character/PlayerSkin.h"

namespace ZibbleRaiders::Character {

const Zr::Module& Module() {
  // Both dependencies are arguments, so their own module functions have returned before
  // DefineModule runs.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Character", {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        // The strings are written out apart from the enumerators, so a new enumerator needs its
        // own entry here to be known by name.
        m.Enum<CharacterSlot>("ZibbleRaiders.Character.CharacterSlot",
                              {{"None", CharacterSlot::None},
                               {"Outfit", CharacterSlot::Outfit},
                               {"Hat", CharacterSlot::Hat},
                               {"Head", CharacterSlot::Head},
                               {"Eyebrow", CharacterSlot::Eyebrow},
                               {"Beard", CharacterSlot::Beard},
                               {"Shoulders", CharacterSlot::Shoulders}});
        m.Enum<WeaponEquipSlot>(
            "ZibbleRaiders.Character.WeaponEquipSlot",
            {{"MainHand", WeaponEquipSlot::MainHand}, {"OffHand", WeaponEquipSlot::OffHand}});
        m.Enum<WeaponStashSlot>("ZibbleRaiders.Character.WeaponStashSlot",
                                {{"Main", WeaponStashSlot::Main},
                                 {"Secondary", WeaponStashSlot::Secondary},
                                 {"Utility", WeaponStashSlot::Utility}});
        // Registration goes from the inside out: JointDef and its list, then JointChainDef, which
        // holds such a list, then the ragdoll, which holds the chains. A record kept in a list
        // needs the RegisterRecordList call besides its class.
        m.Class<CharacterRagdoll::JointDef>();
        Zr::Engine::RegisterRecordList<CharacterRagdoll::JointDef>();
        m.Class<CharacterRagdoll::JointChainDef>();
        Zr::Engine::RegisterRecordList<CharacterRagdoll::JointChainDef>();
        m.Class<CharacterRagdoll>();
        // TransformData comes before WeaponModel, which has a field of that type, and the two
        // weapon slot enums it uses are registered above.
        m.Class<CompositionSlot>().Class<ComposedSceneObject>().Class<TransformData>().Class<WeaponModel>();
        m.Class<PlayerSkin>();
        m.Class<CharacterAudioConfig>().Class<IAnimationStateEventHandler::Event>();
        Zr::Engine::RegisterRecordList<IAnimationStateEventHandler::Event>();
        m.Class<AnimationStateEvents>().Class<CharacterAudioController>().Class<BobbingFactor>();
        m.Class<WeaponReloadSpeed>()
            .Class<CharacterAnimationController>()
            .Class<GrabbedItemAnimationController>();
      });
}

}  // namespace ZibbleRaiders::Character
