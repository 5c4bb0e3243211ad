/*
 * Defines the "ZibbleRaiders.StandIns" module on top of the engine and shell modules, with a
 * builder callback that registers nothing.
 */
#include "ZibbleRaiders/StandIns/StandIns.h"

#include <Engine/Module.h>
#include <ZibbleRaiders/Managers/AppManager.h>

namespace ZibbleRaiders::StandIns {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule("ZibbleRaiders.StandIns",
                                               {&Zr::Engine::EngineModule(), &Managers::ShellModule()},
                                               [](Zr::ModuleBuilder&) {});
}

}  // namespace ZibbleRaiders::StandIns
