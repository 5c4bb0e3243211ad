#include "ZibbleRaiders/StandIns/StandIns.h"

#include <Engine/Module.h>
#include <string>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::StandIns {

void GameplaySystemSetup::UpdateViews(Simkit::SessionRunner& game) { m_game = &game; }

void GameplaySystemSetup::InvokeUpdate() {
  if (!m_systemsCollected) {
    m_systems.Collect(GetGameObject());
    m_systemsCollected = true;
  }
  m_systems.InvokeUpdate();
}

// The view objects are children of the set-up and go with it.
void GameplaySystemSetup::Deinit() {
  m_views.clear();
  m_game = nullptr;
}

GOCS::GOCSystem* GameplaySystemSetup::GOCS() { return GetComponent<GOCS::GOCSystem>(); }

Simkit::EntityView* GameplaySystemSetup::GetView(Simkit::EntityRef entity) {
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(entity.Version)) << 32) |
                       static_cast<uint32_t>(entity.Index);
  Simkit::Frame* frame = m_game != nullptr ? m_game->Predicted() : nullptr;
  Simkit::Transform3D pose{};
  if (frame == nullptr || !frame->TryGet<Simkit::Transform3D>(entity, pose)) return nullptr;
  Zr::Engine::GameObject*& object = m_views[key];
  if (object == nullptr) {
    object = &GetWorld().CreateGameObject("View " + std::to_string(entity.Index), &GetTransform());
    object->AddComponent<Simkit::EntityView>().EntityRef = entity;
  }
  const auto f = [](Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); };
  object->GetTransform().SetPositionAndRotation(
      {f(pose.Position.X), f(pose.Position.Y), f(pose.Position.Z)},
      glm::quat(f(pose.Rotation.W), f(pose.Rotation.X), f(pose.Rotation.Y), f(pose.Rotation.Z)));
  return object->GetComponent<Simkit::EntityView>();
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
