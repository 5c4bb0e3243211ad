#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/HSM/HSMClassStateWithGenericData.h"

namespace ZibbleRaiders {

const Zr::Module& HSMModule() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.HSM", {&Kelvora::HSM::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<HSMClassStateWithGenericData>(); });
}

}  // namespace ZibbleRaiders
