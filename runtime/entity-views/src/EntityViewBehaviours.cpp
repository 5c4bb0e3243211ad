#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"

#include <fmt/format.h>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <Zr/Exceptions.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders {

void PlayerSkinController::Awake() {
  m_view = GetGameObject().GetComponent<Simkit::EntityView>();
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityInstantiated>(this);
    view->OnEntityDestroyed +=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityDestroyed>(this);
  }
}

void PlayerSkinController::OnDestroy() {
  if (Simkit::EntityView* view = m_view.Get()) {
    view->OnEntityInstantiated -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityInstantiated>(this);
    view->OnEntityDestroyed -=
        Zr::Delegate<void(Simkit::SessionRunner*)>::Bind<&PlayerSkinController::OnEntityDestroyed>(this);
  }
}

void PlayerSkinController::OnEntityInstantiated(Simkit::SessionRunner* game) {
  Simkit::EntityView* view = m_view.Get();
  if (view == nullptr) return;
  const Simkit::Frame* frame = game != nullptr ? game->Verified() : nullptr;
  if (frame == nullptr && m_gameplayManager) frame = m_gameplayManager->Verified();
  if (frame == nullptr) return;
  ApplyFrom(*frame, view->EntityRef);
}

void PlayerSkinController::OnEntityDestroyed(Simkit::SessionRunner* /*game*/) {}

void PlayerSkinController::ApplyFrom(const Simkit::Frame& frame, Simkit::EntityRef entity) {
  ClearOutfit();
  Simulation::Character* character = nullptr;
  if (!const_cast<Simkit::Frame&>(frame).TryGetPointer(entity, character)) return;
  const auto* config = frame.FindAsset(character->ClassConfig);
  if (config != nullptr) AddOutfit(config->DefaultOutfit);
}

void PlayerSkinController::ClearOutfit() {
  if (Zr::Engine::GameObject* current = m_current.Get()) current->SetActive(false);
  m_current = nullptr;
}

void PlayerSkinController::AddOutfit(const std::string& address) {
  if (address.empty()) return;
  auto& slot = m_outfits[address];
  if (slot.Get() == nullptr) {
    Zr::Engine::World& world = GetWorld();
    std::shared_ptr<Zr::Engine::Template> outfit;
    try {
      outfit = world.Assets().Load<Zr::Engine::Template>(address);
    } catch (const Zr::Exception& e) {
      world.Log().Error(fmt::format("Failed to load outfit '{0}': {1}", address, e.what()));
      return;
    }
    Zr::Engine::GameObject& clone = world.Instantiate(*outfit, &GetTransform());
    clone.GetTransform().SetLocalPosition(glm::vec3(0.0f));
    clone.GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    slot = &clone;
  }
  slot.Get()->SetActive(true);
  m_current = slot;
}

void PlayerSkinController::Reflect(Zr::ClassBuilder<PlayerSkinController>& c) {
  c.Name("ZibbleRaiders.PlayerSkinController")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&PlayerSkinController::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders
