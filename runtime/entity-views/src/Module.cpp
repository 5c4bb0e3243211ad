/*
 * Describes the view types to the reflection registry. Module first makes its one-time
 * declarations to the pool system, then defines the module on top of the engine, dependency
 * injection and pool modules. The lambda lists the types, whose own Reflect functions give names,
 * bases and fields. A new view type needs both a Reflect function and an entry in that list.
 */
#include <Engine/Module.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/GOCS/ComponentTypeIndex.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <Zr/ReflectionJson.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/EntityViews/EntityView.h"
#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"
#include "ZibbleRaiders/EntityViews/EntityViewCache.h"
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"
#include "ZibbleRaiders/EntityViews/ViewEvents.h"

namespace Simkit {

// The strings are separate from the C++ identifiers: renaming a member leaves its reflected name
// as it was, and data that uses the name keeps matching.
void EntityView::Reflect(Zr::ClassBuilder<EntityView>& c) {
  c.Name("Simkit.EntityView")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&EntityView::BindBehaviour>("BindBehaviour")
      .Field<&EntityView::ManualDisposal>("ManualDisposal")
      .Field<&EntityView::ViewFlags>("ViewFlags")
      .Field<&EntityView::IsStatic>("IsStatic");
}

void MapData::Reflect(Zr::ClassBuilder<MapData>& c) {
  c.Name("Simkit.MapData")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&MapData::Asset>("Asset")
      .Field<&MapData::MapEntityReferences>("MapEntityReferences");
}

}  // namespace Simkit

namespace ZibbleRaiders::EntityViews {

// The static initialiser runs once, on the first call, and finishes before the module is defined.
const Zr::Module& Module() {
  // The pools track the custom views' transform parts and the parts the effects move onto a
  // target; declared before any pool exists.
  static const bool declared = [] {
    // Skipped once registration is closed. The type arguments and the strings pair up by position,
    // so both lists must keep the same order.
    if (!GOCS::ComponentTypeIndex::RegisterClosed())
      GOCS::ComponentTypeIndex::Declare<TransformView, ChildOfTargetReferenceView>(
          {"ZibbleRaiders.EntityViews.TransformView", "ZibbleRaiders.ChildOfTargetReferenceView"});
    // Lists of object references in the view behaviours' fields are read through this type.
    [[maybe_unused]] const Zr::Engine::Ref<Zr::Engine::GameObject> teachesTheReferenceList;
    // The constants are never read; defining them is enough to instantiate the Ref type for its
    // target.
    [[maybe_unused]] const Zr::Engine::Ref<Zr::Engine::Renderer> teachesTheRendererList;
    [[maybe_unused]] const Zr::Engine::Ref<Zr::Engine::ParticleSystem> teachesTheParticleReference;
    return true;
  }();
  (void)declared;
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.EntityViews",
      {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule(), &GOCS::Module()},
      [](Zr::ModuleBuilder& m) {
        // The pairs are written by hand, so a new enumerator has to be added here as well to be
        // known by name.
        m.Enum<Simkit::EntityViewBindBehaviour>(
            "Simkit.EntityViewBindBehaviour", {{"NonVerified", Simkit::EntityViewBindBehaviour::NonVerified},
                                               {"Verified", Simkit::EntityViewBindBehaviour::Verified}});
        m.Class<Simkit::EntityView>().Class<Simkit::MapData>().Class<EntityViewCache>();
        m.Class<CustomEntityView>().Class<CustomEntityViewComponent>().Class<ViewSystemBase>();
        m.Class<CustomEntityViewSystem>().Class<TransformView>().Class<TransformViewSystem>();
        m.Class<GameplaySystemSetup>().Class<PlayerSkinController>();
        m.Class<EntityViewBehaviour>().Class<VehicleView>().Class<BuildableView>().Class<CapturePointView>();
        // The two element types come first, then the vectors that hold them, and EnablerView
        // itself further down.
        m.Class<EnablerView::GameObjectActivation>().Class<EnablerView::RendererMaterial>();
        Zr::Json::RegisterContainer<std::vector<EnablerView::GameObjectActivation>>();
        Zr::Json::RegisterContainer<std::vector<EnablerView::RendererMaterial>>();
        m.Class<HoverVehicleView>().Class<SpawnpointView>().Class<MortarStrikeZoneView>();
        m.Class<InstantiateOnStart>().Class<EntityViewSubComponent>().Class<ChildOfTargetReferenceView>();
        m.Class<EnablerView>().Class<DroneView>().Class<EntityTriggerView>().Class<InstantiateOnDeath>();
        m.Class<EventVehicleInit>().Class<EventVehicleDestroyed>().Class<EventBuildableInit>();
        m.Class<EventBuildableDestroyed>();
      });
}

}  // namespace ZibbleRaiders::EntityViews
