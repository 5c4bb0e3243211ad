#pragma once
// Particle systems: emission over time and in bursts from a shape, start values picked between
// two bounds, gravity, colour and size over the lifetime, simulation in local or world space,
// stop actions; and the renderer that draws the particles as camera-facing quads.
//
// Systems step in the world's animation phase (after Update and the routines, before LateUpdate).
// A system that is stopped (Stop, or the end of a non-looping duration) stops emitting; once its
// last particle is gone it is no longer alive and its stop action runs: raise Stopped (Callback),
// switch its object off (Disable) or destroy its object (Destroy).
#include "Engine/ActiveList.h"
#include "Engine/GameObject.h"
#include "Engine/Renderer.h"

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace Zr::Engine {

class World;

enum class ParticleSimulationSpace { Local = 0, World = 1 };
enum class ParticleStopAction { None = 0, Disable = 1, Destroy = 2, Callback = 3 };
enum class ParticleShapeType { Point = 0, Sphere = 1, Hemisphere = 2, Cone = 3, Box = 4 };
enum class ParticleStopBehavior { StopEmitting = 0, StopEmittingAndClear = 1 };

// A value picked uniformly between Min and Max for each particle.
struct MinMax {
  float Min = 1.0f, Max = 1.0f;
  static void Reflect(Zr::ClassBuilder<MinMax>& c) {
    c.Name("Engine.MinMax").Field<&MinMax::Min>("Min").Field<&MinMax::Max>("Max");
  }
};

struct ParticleBurst {
  float Time = 0.0f;  // seconds after the start of each cycle
  int Count = 10;
  static void Reflect(Zr::ClassBuilder<ParticleBurst>& c) {
    c.Name("Engine.ParticleBurst").Field<&ParticleBurst::Time>("Time").Field<&ParticleBurst::Count>("Count");
  }
};

struct ParticleMainModule {
  float Duration = 5.0f;
  bool Loop = true;
  float StartDelay = 0.0f;
  MinMax StartLifetime{5.0f, 5.0f};
  MinMax StartSpeed{5.0f, 5.0f};
  MinMax StartSize{1.0f, 1.0f};
  glm::vec4 StartColor{1.0f};
  glm::vec4 StartColorMax{1.0f};  // each particle's colour lies between the two
  float GravityModifier = 0.0f;
  ParticleSimulationSpace SimulationSpace = ParticleSimulationSpace::Local;
  bool PlayOnAwake = true;
  int MaxParticles = 1000;
  ParticleStopAction StopAction = ParticleStopAction::None;
  static void Reflect(Zr::ClassBuilder<ParticleMainModule>& c);
};

struct ParticleEmissionModule {
  bool Enabled = true;
  float RateOverTime = 10.0f;
  std::vector<ParticleBurst> Bursts;
  static void Reflect(Zr::ClassBuilder<ParticleEmissionModule>& c);
};

struct ParticleShapeModule {
  bool Enabled = true;
  ParticleShapeType Shape = ParticleShapeType::Cone;
  float Radius = 1.0f;
  float Angle = 25.0f;  // cone half-angle, degrees
  glm::vec3 BoxSize{1.0f};
  static void Reflect(Zr::ClassBuilder<ParticleShapeModule>& c);
};

struct ParticleOverLifetimeModule {
  bool ColorEnabled = false;
  glm::vec4 EndColor{1.0f, 1.0f, 1.0f, 0.0f};  // multiplies the start colour, blended in over the life
  bool SizeEnabled = false;
  float EndSize = 0.0f;  // factor of the start size at the end of the life
  float Drag = 0.0f;     // share of the velocity lost per second
  static void Reflect(Zr::ClassBuilder<ParticleOverLifetimeModule>& c);
};

struct Particle {
  glm::vec3 Position{0.0f};  // in the simulation space
  glm::vec3 Velocity{0.0f};
  float Age = 0.0f;
  float Lifetime = 1.0f;
  float Size = 1.0f;
  glm::vec4 Color{1.0f};
};

class ParticleSystem final : public Behaviour {
 public:
  ParticleMainModule& Main() noexcept { return m_main; }
  ParticleEmissionModule& Emission() noexcept { return m_emission; }
  ParticleShapeModule& Shape() noexcept { return m_shape; }
  ParticleOverLifetimeModule& OverLifetime() noexcept { return m_lifetime; }
  const ParticleMainModule& Main() const noexcept { return m_main; }
  const ParticleEmissionModule& Emission() const noexcept { return m_emission; }

  // With children: the particle systems below this one too.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits now, from the shape around the system (or around `worldPosition`), without playing.
  void Emit(int count);
  void Emit(int count, const glm::vec3& worldPosition);
  // Advances by `seconds` at once (also while paused or stopped).
  void Simulate(float seconds);

  bool IsPlaying() const noexcept { return m_playing && !m_paused; }
  bool IsPaused() const noexcept { return m_paused; }
  bool IsEmitting() const noexcept { return m_playing && !m_stopping; }
  // Playing, or particles still alive.
  bool IsAlive() const noexcept { return m_playing || !m_particles.empty(); }
  bool IsStopped() const noexcept { return !IsAlive(); }
  int ParticleCount() const noexcept { return static_cast<int>(m_particles.size()); }
  const std::vector<Particle>& Particles() const noexcept { return m_particles; }
  // Seconds since the current cycle started.
  float Time() const noexcept { return m_time; }

  // Same seed, same particles (with automatic seeds each Play picks a new one).
  void SetRandomSeed(std::uint32_t seed);
  bool UseAutoRandomSeed() const noexcept { return m_autoSeed; }
  void SetUseAutoRandomSeed(bool on) noexcept { m_autoSeed = on; }

  // Raised when the system has stopped and its stop action is Callback.
  Zr::MulticastDelegate<void(ParticleSystem&)> Stopped;

  // One step of the simulation (called by the world's particle list).
  void Step(float seconds);

  static void Reflect(Zr::ClassBuilder<ParticleSystem>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EmitOne(const glm::mat4& toWorld, const glm::vec3* at);
  void Finish();
  std::vector<ParticleSystem*> Family(bool withChildren);
  float Random01();

  ParticleMainModule m_main;
  ParticleEmissionModule m_emission;
  ParticleShapeModule m_shape;
  ParticleOverLifetimeModule m_lifetime;
  std::vector<Particle> m_particles;
  bool m_playing = false, m_paused = false, m_stopping = false;
  bool m_autoSeed = true;
  std::uint32_t m_seed = 1;
  std::mt19937 m_random{1};
  float m_time = 0.0f, m_delay = 0.0f, m_emitDebt = 0.0f;
  std::size_t m_nextBurst = 0;
  bool m_wasAlive = false;
};

// Draws the particle system on its object as quads facing the camera.
class ParticleSystemRenderer final : public Renderer {
 public:
  Zr::Engine::Bounds WorldBounds() const override;
  void CollectDraws(RenderCollector& out, const CameraView& view) override;
  void CollectDraw(RenderCollector& out, const CameraView& view, int subMesh,
                   const Material& material) override;
  int SubMeshCount() const override { return 1; }
  static void Reflect(Zr::ClassBuilder<ParticleSystemRenderer>& c);

 private:
  void Build(const CameraView& view);
  std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>();
};

// The world's particle systems, stepped in the animation phase.
class ParticleSystems {
 public:
  explicit ParticleSystems(World& world);
  void Add(ParticleSystem& p);
  void Remove(ParticleSystem& p);
  void Step();

 private:
  World& m_world;
  ActiveList<ParticleSystem> m_systems;
};

}  // namespace Zr::Engine
