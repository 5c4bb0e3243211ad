#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Switches map entities on and off: their authored state at start and after a map reset, the
// switching that capture points drive, colliders that follow the state, and the children of a
// disabled entity.
class EnablerControllerSystem : public Simkit::SystemSignalsOnly,
                                public ISignalCapturePointStateChanged,
                                public ISignalEnabledStateChanged,
                                public ISignalResetMap,
                                public Simkit::ISignalOnComponentRemoved<EnablerController>,
                                public Simkit::ISignalOnComponentAdded<EnablerController> {
 public:
  EnablerControllerSystem() : Simkit::SystemSignalsOnly("EnablerControllerSystem") {}
  // Every map entity announces its authored state once.
  void OnInit(Frame& frame) override;
  void CapturePointStateChanged(Frame& frame, EntityRef entity, CapturePointState nextState) override;
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  // Only the entities whose state differs from the authored one change.
  void ResetMap(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, EnablerController* component) override;
  void OnAdded(Frame& frame, EntityRef entity, EnablerController* component) override;

  static void InitializeEnabledStates(Frame& frame, bool isInitialization);
};

}  // namespace ZibbleRaiders::Simulation
