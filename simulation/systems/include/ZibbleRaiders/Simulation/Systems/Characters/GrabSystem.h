#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Ends a grab when its target's GrabTarget component is removed.
class GrabSystem : public Simkit::SystemSignalsOnly, public Simkit::ISignalOnComponentRemoved<GrabTarget> {
 public:
  GrabSystem() : Simkit::SystemSignalsOnly("GrabSystem") {}
  void OnRemoved(Frame& frame, EntityRef entity, GrabTarget* component) override;
};

}  // namespace ZibbleRaiders::Simulation
