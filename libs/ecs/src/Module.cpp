/*
 * Describes the store's interface and its implementation to the reflection registry under dotted
 * names, with EntityDB based on IEntityDB, so that both can be found through the module.
 */
#include <Kelvora/Engine/ECS/EntityDB.hpp>
#include <Kelvora/Engine/ECS/Module.hpp>

namespace Kelvora::Engine::ECS {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.ECS", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<IEntityDB>(
            [](Zr::ClassBuilder<IEntityDB>& c) { c.Name("Kelvora.Engine.ECS.IEntityDB").Interface(); });
        m.Class<EntityDB>(
            [](Zr::ClassBuilder<EntityDB>& c) { c.Name("Kelvora.Engine.ECS.EntityDB").Base<IEntityDB>(); });
      });
}

}  // namespace Kelvora::Engine::ECS
