#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Runs every capture point as a small state machine.
class CapturePointSystem : public Simkit::SystemFiltered<CapturePoint>,
                           public ISignalResetMap,
                           public Simkit::ISignalOnComponentAdded<CapturePoint> {
 public:
  CapturePointSystem() : Simkit::SystemFiltered<CapturePoint>("CapturePointSystem") {}
  void Update(Frame& frame, EntityRef entity, CapturePoint* component) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, CapturePoint* component) override;
};

}  // namespace ZibbleRaiders::Simulation
