#pragma once
// Projectile and explosion views: a projectile's view starts at the muzzle of the weapon that
// fired it and slides onto its simulated path, outlives its entity briefly, and spawns hit and
// bounce effects from the simulation's projectile events; an explosion's view sizes and plays
// itself when it is made.
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <Engine/AnimationCurve.h>
#include <Engine/Particles.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Simulation {
class ProjectilePrototype;
class ExplosionPrototype;
}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Effects {

struct ProjectileHitEffectDef {
  float Damage = 0.0f;
  std::string Template;  // an object template's address
  static void Reflect(Zr::ClassBuilder<ProjectileHitEffectDef>& c);
};

// Authored with the projectile's view template.
struct ProjectileViewDef {
  std::vector<ProjectileHitEffectDef> HitEffects;
  bool HitEffectUsesHitNormal = true;
  bool DisableOnHit = false;
  std::string BounceEffectTemplate;
  float Radius = 0.0f;
  // Hit damage to uniform scale; a constant 1 when it has no keys.
  Zr::Engine::AnimationCurve ScaleByDamage;

  // The template of the entry whose damage is nearest; ties go to the earlier entry.
  const std::string* GetHitEffectTemplate(float damage) const;
  float ScaleFor(float damage) const;
  static void Reflect(Zr::ClassBuilder<ProjectileViewDef>& c);
};

class ProjectileView final : public EntityViews::CustomEntityViewComponentOf<ProjectileView> {
 public:
  ProjectileViewDef StaticData;
  glm::vec3 CurrentPosition{0.0f};
  glm::quat CurrentRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 PreviousPosition{0.0f};
  glm::quat PreviousRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 VisualOffset{0.0f};
  glm::vec3 BounceOffset{0.0f};
  float Speed = 0.0f;
  float Timer = 0.0f;
  const Simulation::ProjectilePrototype* Prototype = nullptr;
  float HitDamage() const;
  // Where the view's object is placed (the root's transform).
  Zr::Engine::Transform& ViewTransform() const;
  static void Reflect(Zr::ClassBuilder<ProjectileView>& c);
};

class ProjectileViewSystem final : public EntityViews::ViewSystem<ProjectileView>,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  void ViewSystemInit() override;
  void ViewSystemDestroy() override;
  void ViewComponentCreated(Simkit::Frame& frame, ProjectileView& c) override;
  void ViewComponentTick(Simkit::Frame& frame, ProjectileView& c) override;
  void ViewComponentLerp(Simkit::Frame& frame, ProjectileView& c, float lerp) override;
  void ViewBeforeDestroy(Simkit::Frame& frame, ProjectileView& c) override;

  // The event reactions, with the frame the event refers to.
  void OnProjectileHit(Simkit::Frame& frame, const Simulation::ProjectileCollision& hit,
                       Simkit::EntityRef projectile);
  void OnProjectileBounce(Simkit::Frame& frame, const Simulation::ProjectileCollision& hit,
                          Simkit::EntityRef projectile);
  // Makes a hit or bounce effect; null when the collision has no place to show it.
  Zr::Engine::GameObject* CreateHitEffect(const std::string& templ, const glm::quat* rotation,
                                          const Simulation::ProjectileCollision& collision);

  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  // Seconds of one simulation frame (the fade's two-frame floor).
  void SetSimulationDeltaTime(float seconds) { m_simulationDeltaTime = seconds; }
  int HitEffectsMade() const noexcept { return m_hitEffectsMade; }

  static void Reflect(Zr::ClassBuilder<ProjectileViewSystem>& c);

 private:
  Simkit::EntityView* EntityViewOf(Simkit::EntityRef entity) const;
  Simkit::Frame* FrameFor(const Simkit::EventInfo& info) const;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  float m_simulationDeltaTime = 1.0f / 60.0f;
  int m_hitEffectsMade = 0;
  bool m_subscribed = false;
};

// Sizes itself by the blast radius, plays its emitters and asks to outlive its entity by its
// time to live.
class ExplosionView final : public EntityViews::CustomEntityViewComponentOf<ExplosionView> {
 public:
  float m_timeToLive = 1.0f;
  float m_damageRadiusConversionFactor = 0.25f;
  std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>> m_particleEmitters;
  const Simulation::ExplosionPrototype* ExplosionPrototype() const noexcept { return m_prototype; }
  void OnViewCreated(Simkit::Frame& frame) override;
  static void Reflect(Zr::ClassBuilder<ExplosionView>& c);

 protected:
  void Awake() override;

 private:
  glm::vec3 m_initialScale{1.0f};
  const Simulation::ExplosionPrototype* m_prototype = nullptr;
};

}  // namespace ZibbleRaiders::Effects
