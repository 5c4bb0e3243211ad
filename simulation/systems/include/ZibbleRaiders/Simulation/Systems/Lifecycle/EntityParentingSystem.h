#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Keeps the parent-child hierarchy: attaches and detaches children, moves them with their parent and
// tidies up when either side goes away.
class EntityParentingSystem : public Simkit::SystemPerFrame,
                              public Simkit::ISignalOnComponentRemoved<Parent>,
                              public Simkit::ISignalOnComponentAdded<Parent>,
                              public Simkit::ISignalOnComponentRemoved<Child> {
 public:
  EntityParentingSystem() : Simkit::SystemPerFrame("EntityParentingSystem") {}
  void Update(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, Parent* component) override;
  void OnAdded(Frame& frame, EntityRef entity, Parent* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Child* component) override;

  // Attaches the child to the parent; with worldPositionStays the child keeps its world pose,
  // otherwise it snaps onto its stored local transform at the next propagation.
  static Child* ParentEntity(Frame& frame, EntityRef childEntity, EntityRef parentEntity, bool worldPositionStays);
};

}  // namespace ZibbleRaiders::Simulation
