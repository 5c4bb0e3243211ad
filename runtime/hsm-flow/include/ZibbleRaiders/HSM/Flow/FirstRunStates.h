#pragma once
// The landing's first-run check: the terms and the age are asked once per installation, before the
// first sign-in, so that telemetry and the adapters find the age stored; and the way on after the
// tutorial.
#include <memory>

#include "ZibbleRaiders/HSM/Flow/FlowStates.h"

#include <ZibbleRaiders/Managers/AppManagerServices.h>

namespace ZibbleRaiders::HSM {

// "True" when the terms were accepted and an age is stored.
class CheckFirstRunAnswered final : public CheckState {
 public:
  static bool Answered();
  static void Reflect(Zr::ClassBuilder<CheckFirstRunAnswered>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

// After the tutorial: "True" when the practice match is done too (the menu comes next), "False"
// when it comes next.
class CheckPracticeMatchCompleted final : public CheckState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckPracticeMatchCompleted>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Managers::IAppManagerServices> m_services;
};

}  // namespace ZibbleRaiders::HSM
