#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Indexes the entities that stand for the map's static colliders, so they can be switched on and off.
class StaticColliderReferenceSystem : public Simkit::SystemSignalsOnly,
                                      public Simkit::ISignalOnComponentAdded<StaticColliderReference>,
                                      public Simkit::ISignalOnComponentRemoved<StaticColliderReference> {
 public:
  StaticColliderReferenceSystem() : Simkit::SystemSignalsOnly("StaticColliderReferenceSystem") {}
  // One entity per collider.
  void OnAdded(Frame& frame, EntityRef entity, StaticColliderReference* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, StaticColliderReference* component) override;
  // The collider-to-entity map lives in the frame globals; it exists from the first tick on.
  void OnInit(Frame& frame) override;

  static bool TryGetStaticColliderEntity(Frame& frame, std::int32_t staticColliderIndex, EntityRef& entity);
  static FrameDictionary<std::int32_t, EntityRef> GetStaticColliderEntities(Frame& frame);
};

}  // namespace ZibbleRaiders::Simulation
