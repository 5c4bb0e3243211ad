#pragma once
// The landing's first-run check: the terms and the age are asked once per installation, before the
// first sign-in, so that telemetry and the adapters find the age stored.
#include "ZibbleRaiders/HSM/Flow/FlowStates.h"

namespace ZibbleRaiders::HSM {

// "True" when the terms were accepted and an age is stored.
class CheckFirstRunAnswered final : public CheckState {
 public:
  static bool Answered();
  static void Reflect(Zr::ClassBuilder<CheckFirstRunAnswered>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

}  // namespace ZibbleRaiders::HSM
