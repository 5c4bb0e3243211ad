#pragma once
// Preview render scenes: an authored template (camera, light, model) that renders into a texture
// a screen image shows. Static scenes render once per (template, parameters) into a cached texture
// kept for the run; dynamic scenes are clones in one of 32 slots far from everything else, each
// with its own render texture, re-rendered round-robin at 30 frames a second (one optional
// high-priority scene gets its own 30 a second). Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "Engine/Camera.h"
#include "Engine/GameObject.h"
#include "Engine/Light.h"
#include "Engine/Ref.h"
#include "Engine/Texture.h"

namespace Zr::Engine {
class Animator;
class Template;
class World;
}  // namespace Zr::Engine

namespace ZibbleRaiders::Simulation {
class ClassConfig;
class WeaponConfig;
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::UI {

// On the template's root.
class UIRenderScene final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::Camera> m_camera;
  Zr::Engine::Ref<Zr::Engine::Light> m_mainLight;
  bool m_static = true;
  glm::vec2 m_textureSize{256.f, 256.f};
  bool m_mipmaps = false;
  glm::vec4 m_ambientLight{0.f, 0.f, 0.f, 1.f};

  bool Static() const noexcept { return m_static; }
  const glm::vec2& TextureSize() const noexcept { return m_textureSize; }
  Zr::Engine::Camera* Camera() const { return m_camera.Get(); }
  // Renders the camera into the target with the scene's own ambient and light in place of the
  // world's, which come back afterwards.
  void RenderWithOwnLighting(
      Zr::Engine::RenderTexture& target,
      const std::function<void(Zr::Engine::Camera&, Zr::Engine::RenderTexture&)>& render);
  static void Reflect(Zr::ClassBuilder<UIRenderScene>& c);

 protected:
  // The camera and light stay off: the camera renders only on request.
  void Awake() override;
};

// On character preview templates: the class's outfit model made below the model root, wearing its
// cosmetics, the weapon in hand and the utility on the back.
class UIRenderScene_Character final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::Transform> m_modelRoot;

  // A cosmetic outfit takes the place of the class's own; missing templates are skipped.
  void Initialize(const Simulation::ClassConfig* classConfig, const Simulation::WeaponConfig* weapon,
                  const Simulation::WeaponConfig* utility, const std::string& hat,
                  const std::string& shoulderPads, const std::string& outfit, const glm::vec4& teamColor);
  void SetTeamColor(const glm::vec4& teamColor);
  void PlaySelectedAnimation(bool selected);
  Zr::Engine::Transform* ModelRoot() const { return m_modelRoot.Get() ? m_modelRoot.Get() : &GetTransform(); }
  // What it was dressed in last (none before Initialize).
  Zr::Engine::GameObject* Model() const { return m_model.Get(); }
  Zr::Engine::GameObject* Weapon() const { return m_weapon.Get(); }
  Zr::Engine::GameObject* Utility() const { return m_utility.Get(); }
  static void Reflect(Zr::ClassBuilder<UIRenderScene_Character>& c);

 private:
  Zr::Engine::GameObject* Make(const std::string& address, Zr::Engine::Transform& parent);
  Zr::Engine::Ref<Zr::Engine::GameObject> m_model, m_weapon, m_utility, m_hat, m_shoulderPads;
};

// The team colour on every renderer below the object ("_TeamColor" tints the team parts).
void SetTeamColors(Zr::Engine::GameObject& root, const glm::vec4& teamColor);

// The parameters a static rendering is cached under: the team colour.
struct RenderSceneParams_TeamColor {
  glm::vec4 TeamColor{1.f};
  // Equal when the squared distance of the colours is below 1e-10.
  bool Equals(const RenderSceneParams_TeamColor& other) const;
};

// Renders a camera into a target now; the engine's single-camera render by default.
using RenderCamera = std::function<void(Zr::Engine::Camera&, Zr::Engine::RenderTexture&)>;

class UIRenderSceneManager {
 public:
  explicit UIRenderSceneManager(Zr::Engine::World& world, RenderCamera render = {});
  // The cached texture of the template for these parameters, rendered on first request into a
  // 4x multisampled target and read back (InvalidOperationException for a template without a
  // UIRenderScene on its root).
  std::shared_ptr<Zr::Engine::Texture2D> GetStaticTexture(
      const std::string& address, const Zr::Engine::Template& renderSceneTemplate,
      const std::optional<RenderSceneParams_TeamColor>& parameters);
  std::size_t GeneratedCount() const noexcept { return m_instances.size(); }

 private:
  struct StaticRenderSceneInstance {
    std::string TemplateId;
    std::optional<RenderSceneParams_TeamColor> Parameters;
    std::shared_ptr<Zr::Engine::Texture2D> GeneratedTexture;
  };
  std::shared_ptr<Zr::Engine::Texture2D> Generate(
      const std::string& address, const Zr::Engine::Template& tmpl,
      const std::optional<RenderSceneParams_TeamColor>& parameters);
  Zr::Engine::World& m_world;
  RenderCamera m_render;
  std::vector<StaticRenderSceneInstance> m_instances;
};

// Added to a dynamic clone.
class UIDynamicRenderScene final : public Zr::Engine::Behaviour {
 public:
  const std::shared_ptr<Zr::Engine::RenderTexture>& RenderTexture() const noexcept { return m_renderTexture; }
  UIRenderScene* RenderScene() const { return m_renderScene.Get(); }
  bool IsRendered() const noexcept { return m_isRendered; }
  int RenderCount() const noexcept { return m_renderCount; }
  int Slot() const noexcept { return m_slot; }
  static void Reflect(Zr::ClassBuilder<UIDynamicRenderScene>& c);

 private:
  friend class UIDynamicRenderSceneUpdater;
  std::shared_ptr<Zr::Engine::RenderTexture> m_renderTexture;
  Zr::Engine::Ref<UIRenderScene> m_renderScene;
  bool m_isRendered = false;
  bool m_renderingStarted = false;
  int m_renderCount = 0;
  int m_slot = -1;
};

class UIDynamicRenderSceneUpdater {
 public:
  static constexpr int SlotCount = 32;
  static constexpr float RenderInterval = 1.0f / 30.0f;

  explicit UIDynamicRenderSceneUpdater(Zr::Engine::World& world, RenderCamera render = {});
  // A clone of the template in the first free slot, at (10 x slot, 1000, 0); a slot is free while
  // empty or its scene destroyed. InvalidOperationException "Too many renderscenes" when none is.
  UIDynamicRenderScene& CreateDynamicRenderScene(const Zr::Engine::Template& renderSceneTemplate);
  void StartRendering(UIDynamicRenderScene& scene);
  void StopRendering(UIDynamicRenderScene& scene);
  void SetHighPriority(UIDynamicRenderScene& scene);
  void RenderDynamic(UIDynamicRenderScene& scene);
  int GetFreeSlot() const;
  // One frame of the render loop: the high-priority scene and one other, each at most every
  // 1/30 s, and every started scene not rendered yet.
  void Step(float deltaTime);
  std::size_t Started() const noexcept { return m_dynamicInstances.size(); }
  // Steps the updater every frame from an object of its own that outlives scene changes; the
  // object does nothing once the updater is gone.
  static void RunEveryFrame(const std::shared_ptr<UIDynamicRenderSceneUpdater>& updater);

 private:
  Zr::Engine::World& m_world;
  RenderCamera m_render;
  std::vector<Zr::Engine::Ref<UIDynamicRenderScene>> m_dynamicInstances;
  std::array<Zr::Engine::Ref<UIDynamicRenderScene>, SlotCount> m_slots{};
  Zr::Engine::Ref<UIDynamicRenderScene> m_highPriorityScene;
  std::size_t m_renderIterator = 0;
  float m_highPriorityTimeAccumulator = 0;
  float m_lowPriorityTimeAccumulator = 0;
};

}  // namespace ZibbleRaiders::UI
