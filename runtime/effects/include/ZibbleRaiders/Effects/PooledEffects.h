#pragma once
// Behaviours that effect templates carry so that an effect plays itself when the pools hand it
// out and hands itself back when it is done. None decides when an effect shows.
#include <vector>

#include <glm/vec3.hpp>

#include <Engine/DecalProjector.h>
#include <Engine/GameObject.h>
#include <Engine/Lines.h>
#include <Engine/Particles.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Effects {

// Returns itself a fixed time of game time after it was handed out.
class DestroyOnDelay final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  float m_delay = 1.0f;
  void OnAwake(GOCS::GOCSystem& gocs) override { m_gocs = &gocs; }
  void OnCreated(GOCS::GOCSystem& gocs) override;
  static void Reflect(Zr::ClassBuilder<DestroyOnDelay>& c);

 protected:
  void Update() override;

 private:
  double m_startTime = 0.0;
  GOCS::GOCSystem* m_gocs = nullptr;
};

// Plays every particle system under it and returns once all have stopped.
class ParticleSystemEffect final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  void OnAwake(GOCS::GOCSystem& gocs) override;
  void OnCreated(GOCS::GOCSystem& gocs) override;
  void Play();
  int StoppedCount() const noexcept { return m_stoppedCount; }
  static void Reflect(Zr::ClassBuilder<ParticleSystemEffect>& c);

 private:
  void OnStopped(Zr::Engine::ParticleSystem& system);
  GOCS::GOCSystem* m_gocs = nullptr;
  int m_stoppedCount = 0;
  std::vector<Zr::Engine::ParticleSystem*> m_systems;
};

// An impact mark that fades over its length after OnHit and then returns. Its decal (a child
// of the effect, so it goes with it) fades with it.
class ProjectileHitEffect final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  float m_effectLength = 1.0f;
  Zr::Engine::Ref<Zr::Engine::DecalProjector> m_decalProjector;
  void OnAwake(GOCS::GOCSystem& gocs) override { m_gocs = &gocs; }
  void OnHit();
  // 1 at the hit, 0 at the end of the length.
  float FadeFactor() const noexcept { return m_fade; }
  static void Reflect(Zr::ClassBuilder<ProjectileHitEffect>& c);

 protected:
  void Update() override;

 private:
  double m_startTime = 0.0;
  float m_fade = 1.0f;
  GOCS::GOCSystem* m_gocs = nullptr;
};

// Sized by a blast radius and started by OnExplode; returns when its timer runs out. The timer is
// set only by OnExplode, so an effect handed out again without it returns on its first frame.
class ExplosionEffect final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  float m_timeToLive = 1.0f;
  float m_damageRadiusConversionFactor = 0.25f;
  std::vector<Zr::Engine::Ref<Zr::Engine::ParticleSystem>> m_particleEmitters;
  void OnAwake(GOCS::GOCSystem& gocs) override;
  void Init(float explosionRadius);
  void OnExplode(const glm::vec3& up);
  static void Reflect(Zr::ClassBuilder<ExplosionEffect>& c);

 protected:
  void Update() override;

 private:
  float m_timer = 0.0f;
  glm::vec3 m_initialScale{1.0f};
  GOCS::GOCSystem* m_gocs = nullptr;
};

// A trail that returns once it has had no points for 3 frames in a row.
class PooledTrailEffect final : public Zr::Engine::Behaviour, public GOCS::IComponent {
 public:
  void OnAwake(GOCS::GOCSystem& gocs) override;
  void OnCreated(GOCS::GOCSystem& gocs) override;
  void OnDestroyed(GOCS::GOCSystem& gocs) override;
  int FramesInvisible() const noexcept { return m_framesInvisible; }
  // One frame's check (the frame's update calls it).
  void Step();
  static void Reflect(Zr::ClassBuilder<PooledTrailEffect>& c);

 protected:
  void Update() override { Step(); }

 private:
  Zr::Engine::TrailRenderer* m_trail = nullptr;
  GOCS::GOCSystem* m_gocs = nullptr;
  int m_framesInvisible = 0;
};

}  // namespace ZibbleRaiders::Effects
