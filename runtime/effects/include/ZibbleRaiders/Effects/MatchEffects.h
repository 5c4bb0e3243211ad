#pragma once
// Feedback no single entity view owns: the local player's damage-direction indicators and camera
// shake, kick impacts and burning characters. View-side systems of the match set-up; main thread
// only.
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <Engine/AnimationCurve.h>
#include <Engine/GameObject.h>
#include <Engine/Material.h>
#include <Engine/Particles.h>
#include <Engine/RenderPipeline.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Character/CharacterAnimationController.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {

class ExplosionView;

// The camera's shake: two springs pulled back to rest, kicked each frame in proportion to a
// shake amount that decays. Its offsets apply on top of the pose the camera was given this frame.
class ShakeEffect final : public Zr::Engine::Behaviour {
 public:
  glm::vec3 m_positionShakeFactor{0.3f};
  glm::vec3 m_rotationShakeFactor{20.0f};
  float m_decreaseSpeed = 4.0f;
  float m_positionAcceleration = 200.0f;
  float m_positionDamping = 10.0f;
  float m_rotationAcceleration = 200.0f;
  float m_rotationDamping = 10.0f;

  void AddShake(float amount);
  float ShakeAmount() const noexcept { return m_shakeAmount; }
  const Character::AnimationSpring& PositionSpring() const noexcept { return m_positionSpring; }
  const Character::AnimationSpring& RotationSpring() const noexcept { return m_rotationSpring; }
  // One frame of the shake; the offsets it gives, in the camera's own frame.
  void Step(float deltaTime, glm::vec3& positionOffset, glm::vec3& eulerOffset);
  static void Reflect(Zr::ClassBuilder<ShakeEffect>& c);

 protected:
  void LateUpdate() override;

 private:
  float m_shakeAmount = 0.0f;
  Character::AnimationSpring m_positionSpring;
  Character::AnimationSpring m_rotationSpring;
  std::uint32_t m_seed = 0x2545F491u;
  glm::vec3 m_basePosition{0.0f}, m_leftPosition{0.0f};
  glm::quat m_baseRotation{1.0f, 0.0f, 0.0f, 0.0f}, m_leftRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float Random01();
};

// Keeps the last damage's frame and source so that one source shows one indicator per frame.
class DamageIndicatorGate {
 public:
  // Whether damage from `source` in frame `frameNumber` may show; records it either way.
  bool Admit(std::int32_t frameNumber, Simkit::EntityRef source);

 private:
  std::int32_t m_previousDamageFrame = -1;
  Simkit::EntityRef m_previousDamageSource{};
};

// Implemented by the damage indicator the template carries.
class IDamageIndicator {
 public:
  virtual ~IDamageIndicator() = default;
  virtual void Init(Zr::Engine::Transform& target, float size, const glm::vec3& localCentre,
                    const glm::vec3& direction) = 0;
};

// The local character's damage-direction mark: a pooled world-space sprite beside the character
// on the side the damage came from, following it and fading by its curve, then returning itself.
class DamageIndicator final : public Zr::Engine::Behaviour, public GOCS::IComponent, public IDamageIndicator {
 public:
  Zr::Engine::Ref<Zr::Engine::Renderer> m_sprite;
  Zr::Engine::AnimationCurve m_fadeCurve;

  void OnAwake(GOCS::GOCSystem& gocs) override;
  void Init(Zr::Engine::Transform& target, float size, const glm::vec3& localCentre,
            const glm::vec3& direction) override;
  // One rendered frame: follows the target and fades; returns itself at the curve's end or
  // without an active target.
  void Step(float deltaTime);
  float Opacity() const noexcept { return m_opacity; }
  float Duration() const noexcept { return m_duration; }
  static void Reflect(Zr::ClassBuilder<DamageIndicator>& c);

 protected:
  void LateUpdate() override;

 private:
  Zr::Engine::Ref<Zr::Engine::Transform> m_targetTransform;
  float m_timer = 0.0f;
  glm::vec3 m_indicatorLocalPosition{0.0f};
  float m_duration = 0.0f;
  GOCS::GOCSystem* m_gocs = nullptr;
  glm::vec4 m_color{1.0f};
  float m_opacity = 1.0f;
};

// Sparks where vehicles hit something: one effect from the pools per collision of the match.
class VehicleCollisionEffectsController final : public Zr::Engine::Behaviour {
 public:
  std::string m_collisionEffectTemplate;
  Zr::Engine::Ref<GOCS::GOCSystem> m_gocs;

  void OnCollision(const glm::vec3& point, const glm::vec3& normal);
  int EffectsMade() const noexcept { return m_effectsMade; }
  static void Reflect(Zr::ClassBuilder<VehicleCollisionEffectsController>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  int m_effectsMade = 0;
  bool m_subscribed = false;
};

// Smoke from a vehicle whose health is low, thicker the lower it gets.
class VehicleDamagedEffect final : public Zr::Engine::Behaviour,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::ParticleSystem> m_smokeParticleSystem;
  float m_healthPercentThreshold = 50.0f;
  glm::vec2 m_smokeIntensityRange{5.0f, 30.0f};

  void OnEntityInstantiated(Simkit::SessionRunner* game);
  void OnEntityDestroyed(Simkit::SessionRunner* game);
  // Damage to or healing of `entity` in `frame`.
  void OnHealthChanged(Simkit::Frame& frame, Simkit::EntityRef entity);
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<VehicleDamagedEffect>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Zr::Engine::Ref<Simkit::EntityView> m_view;
  bool m_subscribed = false;
};

// A full-screen pass drawing one material after the transparent geometry of base cameras, while
// it is switched on and has a material. The features made live in Instances().
class FullScreenPassRendererFeature final : public Zr::Engine::ScriptableRendererFeature {
 public:
  void Create() override;
  void Dispose() override;
  void AddRenderPasses(Zr::Engine::ScriptableRenderer& renderer,
                       const Zr::Engine::CameraData& camera) override;
  void SetMaterial(std::shared_ptr<Zr::Engine::Material> material) { m_pass.Material = std::move(material); }
  Zr::Engine::Material* GetMaterial() const noexcept { return m_pass.Material.get(); }
  static const std::vector<FullScreenPassRendererFeature*>& Instances();
  static void Reflect(Zr::ClassBuilder<FullScreenPassRendererFeature>& c);

 private:
  class Pass final : public Zr::Engine::ScriptableRenderPass {
   public:
    Pass();
    void Execute(Zr::Engine::RenderContext& context) override;
    std::shared_ptr<Zr::Engine::Material> Material;
  };
  Pass m_pass;
};

// Darkens the picture while the local character's health is low: the full-screen passes take
// the darkening material and are on only while its intensity shows.
class LowHealthCharacterEffect final : public Zr::Engine::Behaviour,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_darkeningMaterial;  // its "_Darkening" float is the intensity
  float m_healthPercentThreshold = 30.0f;
  glm::vec2 m_effectIntensityRange{0.2f, 1.0f};

  void OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e);
  void OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& e);
  void OnHealthChanged(Simkit::Frame& frame, Simkit::EntityRef entity);
  void SetIntensity(float intensity);
  float Intensity() const noexcept { return m_intensity; }
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<LowHealthCharacterEffect>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Subscribe(bool on);
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Zr::Engine::Material> m_material;
  Simkit::EntityRef m_characterEntity{};
  float m_intensity = -1.0f;
  bool m_renderFeatureActive = true;
  bool m_subscribed = false;
};

class DamageEffectsSystem final : public GameplaySystemBase, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<ShakeEffect> m_cameraShake;
  float m_cameraShakeExplosionRadiusExponent = 1.0f;
  float m_cameraShakeExplosionDamageFactor = 0.01f;
  float m_cameraShakeDamageFactor = 0.0f;  // not used
  std::string m_damageIndicatorTemplate;

  void OnDamageDealt(Simkit::Frame& frame, const Simulation::DamageInfo& damage);
  void OnExplosionViewCreated(Simkit::Frame& frame, ExplosionView& view);
  int IndicatorsMade() const noexcept { return m_indicatorsMade; }
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  // Stands in for the stored setting in tests.
  void SetShakeEnabled(std::function<bool()> enabled) { m_shakeEnabled = std::move(enabled); }
  static void Reflect(Zr::ClassBuilder<DamageEffectsSystem>& c);

 protected:
  void SystemInit() override;
  void SystemDestroy() override;

 private:
  void ShowIndicator(Simkit::Frame& frame, const Simulation::DamageInfo& damage);
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  DamageIndicatorGate m_gate;
  std::function<bool()> m_shakeEnabled;
  int m_indicatorsMade = 0;
  bool m_subscribed = false;
};

// Copies of one material whose float property steps evenly over [Min, Max].
class MaterialPropertyRange {
 public:
  MaterialPropertyRange() = default;
  MaterialPropertyRange(const Zr::Engine::Material& material, const std::string& propertyName, int count,
                        float min, float max);
  const std::shared_ptr<Zr::Engine::Material>& Get(float value) const;
  float Min = 0.0f, Max = 1.0f;
  std::vector<std::shared_ptr<Zr::Engine::Material>> Materials;
};

class VisualEffectsSystem final : public GameplaySystemBase, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_kickHitVfx;
  Zr::Engine::Ref<Zr::Engine::ParticleSystem> m_burningParticles;
  float m_burningEmissionRate = 10.0f;
  std::string m_burningOverlayMaterial;

  void OnKickHit(Simkit::EntityRef target);
  // One view update of the burning entities of the predicted frame.
  void UpdateBurning(Simkit::Frame& frame, float deltaTime);
  const MaterialPropertyRange& BurnMaterials() const noexcept { return m_burnMaterials; }
  int BurningEmitted() const noexcept { return m_burningEmitted; }
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<VisualEffectsSystem>& c);

 protected:
  void SystemInit() override;
  void SystemDestroy() override;
  void SystemUpdate() override;

 private:
  Simkit::EntityView* ViewOf(Simkit::EntityRef entity) const;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  float m_burningUpdateTimer = 0.0f;
  MaterialPropertyRange m_burnMaterials;
  int m_burningEmitted = 0;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::Effects
