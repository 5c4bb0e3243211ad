#include "ZibbleRaiders/StandIns/StandIns.h"

#include <ZibbleRaiders/EntityViews/EntityView.h>

#include <Engine/Module.h>
#include <Engine/World.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>

namespace ZibbleRaiders::StandIns {

void GameplaySystemSetup::UpdateViews(Simkit::SessionRunner&) {}

GOCS::GOCSystem* GameplaySystemSetup::GOCS() { return GetComponent<GOCS::GOCSystem>(); }

Simkit::EntityView* GameplaySystemSetup::GetView(Simkit::EntityRef entity) {
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(entity.Version)) << 32) |
                       static_cast<uint32_t>(entity.Index);
  auto& view = m_views[key];
  // A real, empty view object: readers of a view look at its components (the match's sounds
  // look for the character's audio), so a made-up address would not do.
  if (!view.Get()) {
    auto& object = GetWorld().CreateGameObject(entity.ToString(), &GetTransform());
    object.SetActive(false);
    view = &object.AddComponent<Simkit::EntityView>();
    view.Get()->EntityRef = entity;
  }
  return view.Get();
}

void GameplaySystemSetup::Deinit() {
  for (auto& [key, view] : m_views)
    if (auto* v = view.Get()) GetWorld().Destroy(v->GetGameObject());
  m_views.clear();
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
