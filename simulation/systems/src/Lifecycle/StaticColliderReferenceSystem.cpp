#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void StaticColliderReferenceSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/,
                                            StaticColliderReference* /*component*/) {}

void StaticColliderReferenceSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/,
                                              StaticColliderReference* /*component*/) {}

void StaticColliderReferenceSystem::OnInit(Frame& frame) {
  FrameGlobals& globals = Globals(frame);
  if (!globals.StaticColliderEntities.IsValid())
    globals.StaticColliderEntities = frame.AllocateDictionary<std::int32_t, EntityRef>();
}

}  // namespace ZibbleRaiders::Simulation
