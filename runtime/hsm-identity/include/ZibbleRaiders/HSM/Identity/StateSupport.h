#pragma once
// The base of the identity and profile states: the shared state helpers (StateMixin: the context
// lookup, and callbacks of operations a state started that run only while that state is still in
// the same activation).
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <ZibbleRaiders/Utils/HSM/StateMixin.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM::Identity {

class IdentityStateBase : public StateMixin<::Kelvora::HSM::StateHandlers::HSMClassState> {
 public:
  static void Reflect(Zr::ClassBuilder<IdentityStateBase>& c) {
    c.Name("ZibbleRaiders.HSM.Identity.IdentityStateBase")
        .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
        .Base<::Kelvora::DependencyInjection::IInject>()
        .Abstract();
  }
};

}  // namespace ZibbleRaiders::HSM::Identity
