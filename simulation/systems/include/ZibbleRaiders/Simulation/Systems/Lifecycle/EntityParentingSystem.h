#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

namespace ZibbleRaiders::Simulation {

// Keeps the parent-child hierarchy: attaches and detaches children, moves them with their parent
// once per frame and tidies up when either side goes away.
class EntityParentingSystem : public Simkit::SystemPerFrame,
                              public Simkit::ISignalOnComponentRemoved<Parent>,
                              public Simkit::ISignalOnComponentAdded<Parent>,
                              public Simkit::ISignalOnComponentRemoved<Child> {
 public:
  // Ancestors a child may wait on in one frame.
  static constexpr std::int32_t MaxStaleAncestors = 10;

  EntityParentingSystem() : Simkit::SystemPerFrame("EntityParentingSystem") {}
  // Every child once, after its ancestors.
  void Update(Frame& frame) override;
  // A destroyed parent takes its children along; a living one lets them go.
  void OnRemoved(Frame& frame, EntityRef entity, Parent* component) override;
  void OnAdded(Frame& frame, EntityRef entity, Parent* component) override;
  void OnRemoved(Frame& frame, EntityRef entity, Child* component) override;

  // With worldPositionStays the child keeps its world pose; otherwise it snaps onto its stored
  // local transform at the next update.
  static Child* ParentEntity(Frame& frame, EntityRef childEntity, EntityRef parentEntity,
                             bool worldPositionStays);
  static void UnparentEntity(Frame& frame, EntityRef childEntity);
  // The entity, then each child's hierarchy in list order (depth first).
  static void CollectHierarchy(Frame& frame, EntityRef parentEntity, UnsafeList<EntityRef>& entities);
};

}  // namespace ZibbleRaiders::Simulation
