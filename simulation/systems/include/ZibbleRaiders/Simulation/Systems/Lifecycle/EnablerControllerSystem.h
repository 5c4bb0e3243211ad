#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Enables and disables entities as capture points change state.
class EnablerControllerSystem : public Simkit::SystemSignalsOnly,
                                public ISignalCapturePointStateChanged,
                                public ISignalEnabledStateChanged,
                                public ISignalResetMap,
                                public Simkit::ISignalOnComponentRemoved<EnablerController>,
                                public Simkit::ISignalOnComponentAdded<EnablerController> {
 public:
  EnablerControllerSystem() : Simkit::SystemSignalsOnly("EnablerControllerSystem") {}
  void CapturePointStateChanged(Frame& frame, EntityRef entity, CapturePointState nextState) override;
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  void ResetMap(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, EnablerController* component) override;
  void OnAdded(Frame& frame, EntityRef entity, EnablerController* component) override;
};

}  // namespace ZibbleRaiders::Simulation
