#pragma once
// The two bases of the app-flow and match-flow states: plain instance text, or JSON instance data
// into the state's own fields; both with the shared state helpers (StateMixin).
// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h>
#include <ZibbleRaiders/Utils/HSM/StateMixin.h>
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM {

using IEntryPoint = ::Kelvora::HSM::IEntryPoint;
using IExitPoint = ::Kelvora::HSM::IExitPoint;
namespace Points = ::Kelvora::HSM::Attributes;

// A container-created state configured by plain instance text.
class FlowState : public StateMixin<::Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<FlowState>& c) {
    c.Name("ZibbleRaiders.HSM.FlowState")
        .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
        .Base<::Kelvora::DependencyInjection::IInject>()
        .Abstract();
  }
};

// A container-created state whose JSON instance data overwrites its serialised fields.
class FlowDataState : public StateMixin<::ZibbleRaiders::HSMClassStateWithGenericData> {
 public:
  static void Reflect(Zr::ClassBuilder<FlowDataState>& c) {
    c.Name("ZibbleRaiders.HSM.FlowDataState")
        .Base<::ZibbleRaiders::HSMClassStateWithGenericData>()
        .Base<::Kelvora::DependencyInjection::IInject>()
        .Abstract();
  }
};

}  // namespace ZibbleRaiders::HSM
