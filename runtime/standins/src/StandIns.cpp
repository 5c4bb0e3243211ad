#include "ZibbleRaiders/StandIns/StandIns.h"

#include <ZibbleRaiders/EntityViews/EntityView.h>

#include <Engine/Module.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::StandIns {

void GameplaySystemSetup::UpdateViews(Simkit::SessionRunner& game) {
  Simkit::Frame* frame = game.Predicted();
  if (frame == nullptr) return;
  auto toFloat = [](Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); };
  for (auto& [key, ref] : m_views) {
    Simkit::EntityView* view = ref.Get();
    Simkit::Transform3D transform{};
    if (view == nullptr || !frame->TryGet<Simkit::Transform3D>(view->EntityRef, transform)) continue;
    const auto& p = transform.Position;
    const auto& q = transform.Rotation;
    view->GetTransform().SetPositionAndRotation(
        {toFloat(p.X), toFloat(p.Y), toFloat(p.Z)},
        glm::quat(toFloat(q.W), toFloat(q.X), toFloat(q.Y), toFloat(q.Z)));
  }
}

Managers::IGameplayCamera* GameplaySystemSetup::Camera() {
  for (auto* camera : GetGameObject().GetComponentsInChildren<Managers::IGameplayCamera>())
    if (camera != this) return camera;
  return this;
}

void GameplaySystemSetup::Deinit() {
  for (auto& [key, ref] : m_views)
    if (Simkit::EntityView* view = ref.Get()) GetWorld().Destroy(view->GetGameObject());
  m_views.clear();
}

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

void GameplaySystemSetup::Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c) {
  c.Name("ZibbleRaiders.StandIns.GameplaySystemSetup").Base<Zr::Engine::Behaviour>().Constructor<>();
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.StandIns", {&Zr::Engine::EngineModule(), &Managers::ShellModule(), &GOCS::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<TutorialManager>().Class<GameplaySystemSetup>(); });
}

}  // namespace ZibbleRaiders::StandIns
