/*
 * Supplies the screens with preview textures rendered from the world's templates. An address is
 * first probed for a render scene; static scenes are then served by the texture manager, while a
 * dynamic one takes a slot in the updater and comes back as a CharacterPreview. The preview drives
 * its scene through a weak updater pointer and engine references, so its calls do nothing once
 * those are gone. The world is held by reference and has to outlive the service.
 */
#include "PreviewRenderScenes.h"

#include <map>
#include <string>

#include "Engine/Assets.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Rendering/RenderScenes.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::App {

namespace {

using UI::UIDynamicRenderScene;
using UI::UIDynamicRenderSceneUpdater;

// A dynamic scene's character as the screens drive it; the scene's object goes with it.
class CharacterPreview final : public UI::ICharacterPreview {
 public:
  // A scene without a character leaves m_character empty: Initialize and SetTeamColor then do
  // nothing and ModelRoot returns null, while rendering and visibility still work.
  CharacterPreview(std::weak_ptr<UIDynamicRenderSceneUpdater> updater, UIDynamicRenderScene& scene)
      : m_updater(std::move(updater)),
        m_scene(&scene),
        m_character(scene.GetGameObject().GetComponentInChildren<UI::UIRenderScene_Character>(true)) {}
  ~CharacterPreview() override {
    if (auto* scene = m_scene.Get()) {
      // StopRendering takes the scene itself, so it has to come before Destroy. With the updater
      // gone, only the object is left to remove.
      if (auto updater = m_updater.lock()) updater->StopRendering(*scene);
      scene->GetWorld().Destroy(scene->GetGameObject());
    }
  }

  // Turns the references into configs by id. An invalid weapon or utility is passed on as null,
  // meaning an empty hand, whereas the class is looked up as it stands.
  void Initialize(ClassConfigReference classConfig, WeaponConfigReference weapon,
                  WeaponConfigReference utility, const std::string& hat, const std::string& shoulderPads,
                  const std::string& outfit, const glm::vec4& teamColor) override {
    auto* character = m_character.Get();
    if (!character) return;
    const auto& assets = Settings::SimulationAssets::Configs();
    character->Initialize(assets.Find<Simulation::ClassConfig>(classConfig.Id),
                          weapon.IsValid() ? assets.Find<Simulation::WeaponConfig>(weapon.Id) : nullptr,
                          utility.IsValid() ? assets.Find<Simulation::WeaponConfig>(utility.Id) : nullptr,
                          hat, shoulderPads, outfit, teamColor);
  }
  void SetTeamColor(const glm::vec4& teamColor) override {
    if (auto* character = m_character.Get()) character->SetTeamColor(teamColor);
  }
  // Remembers the request even when the scene is hidden. Started while inactive, the preview sets
  // m_started but does not enter the loop; a later SetActive(true) sees the flag and starts it.
  void StartRendering() override {
    m_started = true;
    auto updater = m_updater.lock();
    if (auto* scene = m_scene.Get(); scene && updater && scene->GetGameObject().ActiveInHierarchy())
      updater->StartRendering(*scene);
  }
  void SetHighPriority() override {
    auto updater = m_updater.lock();
    if (auto* scene = m_scene.Get(); scene && updater) updater->SetHighPriority(*scene);
  }
  Zr::Engine::Transform* ModelRoot() const override {
    auto* character = m_character.Get();
    return character ? character->ModelRoot() : nullptr;
  }
  Zr::Engine::GameObject* SceneObject() const override {
    auto* scene = m_scene.Get();
    return scene ? &scene->GetGameObject() : nullptr;
  }
  // A hidden preview leaves the render loop and comes back when shown again.
  void SetActive(bool active) override {
    auto* scene = m_scene.Get();
    if (!scene) return;
    scene->GetGameObject().SetActive(active);
    auto updater = m_updater.lock();
    // A preview that was never started only changes its object's visibility here; showing it must
    // not start rendering nobody asked for.
    if (!updater || !m_started) return;
    if (active)
      updater->StartRendering(*scene);
    else
      updater->StopRendering(*scene);
  }

 private:
  std::weak_ptr<UIDynamicRenderSceneUpdater> m_updater;
  Zr::Engine::Ref<UIDynamicRenderScene> m_scene;
  Zr::Engine::Ref<UI::UIRenderScene_Character> m_character;
  // Says that rendering was requested, not that it is going on now; hiding the preview leaves it
  // true.
  bool m_started = false;
};

class PreviewRenderScenes final : public UI::IRenderScenes {
 public:
  explicit PreviewRenderScenes(Zr::Engine::World& world)
      : m_world(world), m_static(world), m_dynamic(std::make_shared<UIDynamicRenderSceneUpdater>(world)) {}

  bool HasRenderScene(const std::string& address) override { return Probe(address).Exists; }
  bool IsStatic(const std::string& address) override { return Probe(address).Static; }

  std::shared_ptr<Zr::Engine::Texture> GetStaticTexture(const std::string& address,
                                                        const std::optional<glm::vec4>& teamColor) override {
    if (!HasRenderScene(address)) return nullptr;
    std::optional<UI::RenderSceneParams_TeamColor> parameters;
    if (teamColor) parameters = UI::RenderSceneParams_TeamColor{*teamColor};
    // The loaded template is dereferenced straight away, which relies on the HasRenderScene check
    // above. That check covers existence only; IsStatic tells the caller the kind.
    return m_static.GetStaticTexture(address, *m_world.Assets().Load<Zr::Engine::Template>(address),
                                     parameters);
  }

  // Returns null, with texture untouched, when the address has no render scene or no slot is free.
  std::shared_ptr<UI::ICharacterPreview> CreateDynamicRenderScene(
      const std::string& address, std::shared_ptr<Zr::Engine::Texture>& texture) override {
    if (!HasRenderScene(address)) return nullptr;
    // A negative slot means that all are taken.
    if (m_dynamic->GetFreeSlot() < 0) {
      m_world.Log().Error("Too many renderscenes");
      return nullptr;
    }
    // The updater is hooked into the frame loop at the first dynamic preview and only once; a
    // second hook would run it twice a frame.
    if (!m_running) {
      UIDynamicRenderSceneUpdater::RunEveryFrame(m_dynamic);
      m_running = true;
    }
    auto& scene = m_dynamic->CreateDynamicRenderScene(*m_world.Assets().Load<Zr::Engine::Template>(address));
    texture = scene.RenderTexture();
    return std::make_shared<CharacterPreview>(m_dynamic, scene);
  }

 private:
  struct Kind {
    // The defaults are the answer for an empty or unknown address. A scene without a camera also
    // counts as not existing.
    bool Exists = false;
    bool Static = false;
  };
  // Whether the template has a render scene and of which kind, read once from a clone.
  const Kind& Probe(const std::string& address) {
    // Negative answers are kept too, so an address that was missing at its first probe stays
    // missing for the life of this object.
    if (auto it = m_kinds.find(address); it != m_kinds.end()) return it->second;
    Kind kind;
    if (!address.empty() && m_world.Assets().Exists(address)) {
      auto tmpl = m_world.Assets().Load<Zr::Engine::Template>(address);
      // The clone stands 2000 units below the origin, away from content placed near it, for the
      // short time it exists.
      auto& clone = m_world.Instantiate(*tmpl, glm::vec3(0.f, -2000.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
      if (auto* scene = clone.GetComponent<UI::UIRenderScene>()) {
        kind.Exists = scene->Camera() != nullptr;
        kind.Static = scene->Static();
      }
      clone.SetActive(false);
      m_world.Destroy(clone);
    }
    // References to std::map entries stay valid as others are added, so returning one is sound.
    return m_kinds.emplace(address, kind).first->second;
  }

  Zr::Engine::World& m_world;
  UI::UIRenderSceneManager m_static;
  std::shared_ptr<UIDynamicRenderSceneUpdater> m_dynamic;
  std::map<std::string, Kind> m_kinds;
  bool m_running = false;
};

}  // namespace

std::shared_ptr<UI::IRenderScenes> MakePreviewRenderScenes(Zr::Engine::World& world) {
  return std::make_shared<PreviewRenderScenes>(world);
}

}  // namespace ZibbleRaiders::App
