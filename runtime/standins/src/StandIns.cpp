#include "ZibbleRaiders/StandIns/StandIns.h"

#include <Engine/Module.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>

namespace ZibbleRaiders::StandIns {

void GameplaySystemSetup::UpdateViews(Simkit::SessionRunner&) {}

GOCS::GOCSystem* GameplaySystemSetup::GOCS() { return GetComponent<GOCS::GOCSystem>(); }

Simkit::EntityView* GameplaySystemSetup::GetView(Simkit::EntityRef entity) {
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(entity.Version)) << 32) |
                       static_cast<uint32_t>(entity.Index);
  auto& view = m_views[key];
  if (!view) view = std::make_unique<View>(View{entity});
  // An address that stands for the entity's view; no one looks inside it.
  return reinterpret_cast<Simkit::EntityView*>(view.get());
}

void GameplaySystemSetup::Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c) {
  c.Name("ZibbleRaiders.StandIns.GameplaySystemSetup").Base<Zr::Engine::Behaviour>().Constructor<>();
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.StandIns", {&Zr::Engine::EngineModule(), &Managers::ShellModule(), &GOCS::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<TutorialManager>().Class<GameplaySystemSetup>(); });
}

}  // namespace ZibbleRaiders::StandIns
