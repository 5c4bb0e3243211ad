/*
 * Registers the state class and popup context types of the client's state machine as one
 * reflection module.
 */
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

namespace ZibbleRaiders {

const Zr::Module& HSMModule() {
  // The dependency is an argument, so Kelvora's module call has returned before DefineModule
  // starts on this one.
  return Zr::Registry::Instance().DefineModule("ZibbleRaiders.HSM", {&Kelvora::HSM::Module()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<HSMClassStateWithGenericData>()
                                                     .Class<HSM::IMessagePopupContext>()
                                                     .Class<HSM::MessagePopupContext>();
                                               });
}

}  // namespace ZibbleRaiders
