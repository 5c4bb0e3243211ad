/*
 * Simulates particle effects on the CPU and turns the living particles into camera-facing quads.
 * ParticleSystems hooks into the world's Animation phase and steps each enabled system by the
 * frame time. A step moves and ages the existing particles, removes expired ones, emits new ones,
 * and finally checks whether the whole effect has ended. Play, Stop and Pause mostly set flags
 * that the next step acts on. When a camera collects draws, the renderer reads the particle list
 * and rebuilds its mesh for that view.
 */
#include "Engine/Particles.h"

#include "Engine/RenderBackend.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "ListCodec.h"

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Zr::Engine {

// The string keys are independent of the C++ names, so renaming a member leaves its key unchanged,
// while a new setting stays invisible to reflection until it is listed.
void ParticleMainModule::Reflect(Zr::ClassBuilder<ParticleMainModule>& c) {
  c.Name("Engine.ParticleMainModule")
      .Field<&ParticleMainModule::Duration>("Duration")
      .Field<&ParticleMainModule::Loop>("Loop")
      .Field<&ParticleMainModule::StartDelay>("StartDelay")
      .Field<&ParticleMainModule::StartLifetime>("StartLifetime")
      .Field<&ParticleMainModule::StartSpeed>("StartSpeed")
      .Field<&ParticleMainModule::StartSize>("StartSize")
      .Field<&ParticleMainModule::StartColor>("StartColor")
      .Field<&ParticleMainModule::StartColorMax>("StartColorMax")
      .Field<&ParticleMainModule::GravityModifier>("GravityModifier")
      .Field<&ParticleMainModule::SimulationSpace>("SimulationSpace")
      .Field<&ParticleMainModule::PlayOnAwake>("PlayOnAwake")
      .Field<&ParticleMainModule::MaxParticles>("MaxParticles")
      .Field<&ParticleMainModule::StopAction>("StopAction");
}
void ParticleEmissionModule::Reflect(Zr::ClassBuilder<ParticleEmissionModule>& c) {
  c.Name("Engine.ParticleEmissionModule")
      .Field<&ParticleEmissionModule::Enabled>("Enabled")
      .Field<&ParticleEmissionModule::RateOverTime>("RateOverTime")
      .Field<&ParticleEmissionModule::Bursts>("Bursts");
}
void ParticleShapeModule::Reflect(Zr::ClassBuilder<ParticleShapeModule>& c) {
  c.Name("Engine.ParticleShapeModule")
      .Field<&ParticleShapeModule::Enabled>("Enabled")
      .Field<&ParticleShapeModule::Shape>("Shape")
      .Field<&ParticleShapeModule::Radius>("Radius")
      .Field<&ParticleShapeModule::Angle>("Angle")
      .Field<&ParticleShapeModule::BoxSize>("BoxSize");
}
void ParticleOverLifetimeModule::Reflect(Zr::ClassBuilder<ParticleOverLifetimeModule>& c) {
  c.Name("Engine.ParticleOverLifetimeModule")
      .Field<&ParticleOverLifetimeModule::ColorEnabled>("ColorEnabled")
      .Field<&ParticleOverLifetimeModule::EndColor>("EndColor")
      .Field<&ParticleOverLifetimeModule::SizeEnabled>("SizeEnabled")
      .Field<&ParticleOverLifetimeModule::EndSize>("EndSize")
      .Field<&ParticleOverLifetimeModule::Drag>("Drag");
}

// Only settings and the seed are reflected. Run-time state such as the particles, the clock and
// the playing flags is left out.
void ParticleSystem::Reflect(Zr::ClassBuilder<ParticleSystem>& c) {
  c.Name("Engine.ParticleSystem")
      .Base<Behaviour>()
      .Field<&ParticleSystem::m_main>("m_main")
      .Field<&ParticleSystem::m_emission>("m_emission")
      .Field<&ParticleSystem::m_shape>("m_shape")
      .Field<&ParticleSystem::m_lifetime>("m_lifetime")
      .Field<&ParticleSystem::m_autoSeed>("m_autoSeed")
      .Field<&ParticleSystem::m_seed>("m_seed");
}

namespace {
// Shared by all systems, and atomic so that concurrent calls still draw different seeds. Play adds
// an odd step each time, so the value runs through all 32-bit numbers before one repeats.
std::atomic<std::uint32_t> g_autoSeed{0x9E3779B9u};
}  // namespace

// Works at once, but Play seeds again: from m_seed when auto-seeding is off, otherwise from the
// shared counter, which replaces this seed.
void ParticleSystem::SetRandomSeed(std::uint32_t seed) {
  m_seed = seed;
  m_random.seed(seed);
}

// Each call advances the generator, so a fixed seed repeats an effect only if the draws happen in
// the same number and order.
float ParticleSystem::Random01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(m_random); }

// Gives Emit a defined sequence even if Play has not run yet.
void ParticleSystem::Awake() { m_random.seed(m_seed); }

void ParticleSystem::OnEnable() {
  GetWorld().Subsystem<ParticleSystems>().Add(*this);
  // Pooled effects play again each time they are switched on.
  if (m_main.PlayOnAwake && !IsAlive()) Play(false);
}
// Particles and flags are kept; they merely stop advancing because the world no longer steps this
// system.
void ParticleSystem::OnDisable() { GetWorld().Subsystem<ParticleSystems>().Remove(*this); }

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) {
  // An unattached component has no game object to search, so it acts on itself alone.
  if (!withChildren || !IsAttached()) return {this};
  return GetGameObject().GetComponentsInChildren<ParticleSystem>(true);
}

void ParticleSystem::Play(bool withChildren) {
  for (auto* p : Family(withChildren)) {
    // A system that is already running is only unpaused. One that is stopping falls through and
    // restarts from time 0, keeping the particles still in flight.
    if (p->m_playing && !p->m_stopping) {
      p->m_paused = false;
      continue;
    }
    if (p->m_autoSeed)
      p->m_random.seed(g_autoSeed.fetch_add(0x6D2B79F5u));
    else
      p->m_random.seed(p->m_seed);
    p->m_playing = true;
    p->m_paused = false;
    p->m_stopping = false;
    p->m_time = 0.0f;
    p->m_delay = p->m_main.StartDelay;
    p->m_emitDebt = 0.0f;
    p->m_nextBurst = 0;
    // Arms the end-of-effect check in Step, which runs the stop action once the system is no
    // longer alive.
    p->m_wasAlive = true;
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  for (auto* p : Family(withChildren)) {
    if (!p->m_playing) continue;
    // Only emission ends here. Step clears m_playing when the last particle has gone, so the stop
    // action runs from there, even after a clear.
    p->m_stopping = true;
    // A paused system skips its steps and would never reach its end, so stopping also lifts the
    // pause.
    p->m_paused = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p->m_particles.clear();
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (auto* p : Family(withChildren))
    if (p->m_playing) p->m_paused = true;
}

// Leaves the playing state alone: a running system goes on emitting afterwards.
void ParticleSystem::Clear(bool withChildren) {
  for (auto* p : Family(withChildren)) p->m_particles.clear();
}

void ParticleSystem::EmitOne(const glm::mat4& toWorld, const glm::vec3* at) {
  // At the limit the particle is silently dropped, before any random number is drawn. A
  // MaxParticles of zero or less emits nothing.
  if (static_cast<int>(m_particles.size()) >= std::max(0, m_main.MaxParticles)) return;
  // Linear between the ends: Min 1, Max 3 and a draw of 0.25 give 1.5.
  auto pick = [&](const MinMax& m) { return m.Min + (m.Max - m.Min) * Random01(); };
  glm::vec3 pos(0.0f), dir(0.0f, 0.0f, 1.0f);
  if (m_shape.Enabled) {
    // All three numbers are drawn whatever the shape needs, so changing the shape does not shift
    // the later draws for lifetime, size, colour and speed.
    const float u = Random01(), v = Random01(), w = Random01();
    switch (m_shape.Shape) {
      case ParticleShapeType::Point:
        // The small z offset keeps the vector from being zero when all three draws are exactly
        // 0.5, which could not be normalised.
        dir = glm::normalize(glm::vec3(u - 0.5f, v - 0.5f, w - 0.5f) + glm::vec3(0, 0, 1e-4f));
        break;
      case ParticleShapeType::Sphere:
      case ParticleShapeType::Hemisphere: {
        // A height spread evenly along the axis gives directions spread evenly over the sphere.
        // The hemisphere uses only 0 to 1 and so stays on the +z side.
        const float z = m_shape.Shape == ParticleShapeType::Sphere ? 2.0f * u - 1.0f : u;
        const float a = glm::two_pi<float>() * v;
        // Radius of the unit sphere's circle at height z: 0.6 gives 0.8. The max guards the root
        // against a slightly negative rounding result.
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        dir = {s * std::cos(a), s * std::sin(a), z};
        // The cube root fills the volume evenly: half the radius holds an eighth of the volume,
        // and w = 0.125 gives just that half. Without it particles would crowd the centre.
        pos = dir * (m_shape.Radius * std::cbrt(w));
        break;
      }
      case ParticleShapeType::Cone: {
        const float a = glm::two_pi<float>() * u;
        // The square root does the same for a disc: v = 0.25 gives half the radius, which encloses
        // a quarter of the area.
        const float r = m_shape.Radius * std::sqrt(v);
        pos = {r * std::cos(a), r * std::sin(a), 0.0f};
        // The tangent grows without bound towards 90 degrees, hence the limit of 89.
        const float spread = std::tan(glm::radians(std::clamp(m_shape.Angle, 0.0f, 89.0f)));
        // The lean grows with the distance from the axis. At 45 degrees spread is 1, so a particle
        // on the rim leaves at 45 degrees and one halfway out at about 27. The lower limit on the
        // radius avoids dividing by zero; a radius of 0 sends everything straight along +z.
        dir = glm::normalize(glm::vec3(pos.x / std::max(m_shape.Radius, 1e-4f) * spread,
                                       pos.y / std::max(m_shape.Radius, 1e-4f) * spread, 1.0f));
        (void)w;
        break;
      }
      case ParticleShapeType::Box:
        pos = (glm::vec3(u, v, w) - 0.5f) * m_shape.BoxSize;
        dir = {0.0f, 0.0f, 1.0f};
        break;
    }
  }
  Particle p;
  // Must stay above zero because the renderer divides the age by it.
  p.Lifetime = std::max(1e-3f, pick(m_main.StartLifetime));
  p.Size = pick(m_main.StartSize);
  // One draw serves all channels, so the colour lies on the straight blend between the two rather
  // than mixing channels independently.
  const float t = Random01();
  p.Color = glm::mix(m_main.StartColor, m_main.StartColorMax, t);
  const float speed = pick(m_main.StartSpeed);
  // The shape is in the system's space; world simulation keeps particles where they were born.
  glm::mat4 frame = toWorld;
  // Replaces only the translation; rotation and scale still come from the system's transform.
  if (at) frame[3] = glm::vec4(*at, 1.0f);
  if (m_main.SimulationSpace == ParticleSimulationSpace::World) {
    p.Position = glm::vec3(frame * glm::vec4(pos, 1.0f));
    // The 3x3 part carries scale as well as rotation, so a system scaled by 2 throws its particles
    // twice as fast.
    p.Velocity = glm::mat3(frame) * dir * speed;
  } else {
    // Local particles are stored relative to the system, so the world point is converted back
    // first and the shape offset added in local space.
    p.Position = at ? glm::vec3(glm::inverse(toWorld) * glm::vec4(*at, 1.0f)) + pos : pos;
    p.Velocity = dir * speed;
  }
  m_particles.push_back(p);
}

// Works without Play, since Step moves particles whether or not the system is playing. The
// MaxParticles limit still applies.
void ParticleSystem::Emit(int count) {
  if (!IsAttached()) return;
  const glm::mat4 m = GetTransform().LocalToWorldMatrix();
  for (int i = 0; i < count; ++i) EmitOne(m, nullptr);
  // Lets a system that was never played also run its stop action when these particles are gone.
  if (count > 0) m_wasAlive = true;
}

// As above, but the shape is centred on the given world point instead of the system's position.
void ParticleSystem::Emit(int count, const glm::vec3& worldPosition) {
  if (!IsAttached()) return;
  const glm::mat4 m = GetTransform().LocalToWorldMatrix();
  for (int i = 0; i < count; ++i) EmitOne(m, &worldPosition);
  if (count > 0) m_wasAlive = true;
}

void ParticleSystem::Simulate(float seconds) {
  const bool paused = m_paused;
  // Step returns at once while paused, so the flag is lifted for the simulation and put back
  // afterwards. This allows a paused effect to be moved forward by hand.
  m_paused = false;
  // Fixed sub-steps keep a long simulation close to the frame-by-frame one.
  while (seconds > 0.0f) {
    // Simulate(0.05) takes one step of about 0.033 and one of about 0.017. Zero or negative time
    // does nothing.
    const float dt = std::min(seconds, 1.0f / 30.0f);
    Step(dt);
    seconds -= dt;
  }
  m_paused = paused;
}

void ParticleSystem::Step(float dt) {
  if (m_paused || !IsAttached()) return;
  // Particles.
  const glm::vec3 gravity = glm::vec3(0.0f, -9.81f, 0.0f) * m_main.GravityModifier;
  // Gravity points down in the world. Particles kept in local space need it turned into the
  // system's frame, or a tilted system would have them fall sideways.
  glm::vec3 localGravity = gravity;
  if (m_main.SimulationSpace == ParticleSimulationSpace::Local)
    localGravity = glm::inverse(GetTransform().Rotation()) * gravity;
  // Share of the speed lost in this step: Drag 2 over 0.1 s removes 20 percent. The upper limit of
  // 1 lets a long step halt a particle but not reverse it.
  const float drag = std::clamp(m_lifetime.Drag * dt, 0.0f, 1.0f);
  for (auto& p : m_particles) {
    p.Age += dt;
    p.Velocity += localGravity * dt;
    p.Velocity *= 1.0f - drag;
    p.Position += p.Velocity * dt;
  }
  // Expired particles go before emission, so their places under MaxParticles are free for new ones
  // in the same step.
  std::erase_if(m_particles, [](const Particle& p) { return p.Age >= p.Lifetime; });

  // Emission.
  if (m_playing && !m_stopping) {
    // The step that uses up the delay does not emit yet, and its overshoot is not carried over. A
    // delay of 0.05 with steps of 0.033 takes two steps, and emission begins in the third.
    if (m_delay > 0.0f) {
      m_delay -= dt;
    } else {
      const float before = m_time;
      m_time += dt;
      const glm::mat4 toWorld = GetTransform().LocalToWorldMatrix();
      if (m_emission.Enabled) {
        // Carries fractions of a particle from step to step: a rate of 45 over 0.1 s adds 4.5, so
        // 4 are emitted and 0.5 waits. This keeps the average rate independent of the frame rate.
        m_emitDebt += std::max(0.0f, m_emission.RateOverTime) * dt;
        while (m_emitDebt >= 1.0f) {
          EmitOne(toWorld, nullptr);
          m_emitDebt -= 1.0f;
        }
        // The window includes its start but not its end, so a burst on the border between two
        // steps fires in just one of them, and a burst at time 0 fires in the first step.
        for (auto& b : m_emission.Bursts)
          if (b.Time >= before && b.Time < m_time)
            for (int i = 0; i < b.Count; ++i) EmitOne(toWorld, nullptr);
      }
      if (m_time >= m_main.Duration) {
        if (m_main.Loop) {
          // Subtracting the duration keeps the overshoot: 1.02 with a duration of 1 becomes 0.02.
          // The next step's window begins there, so a burst at time 0 has to be fired below.
          m_time -= std::max(m_main.Duration, 1e-3f);
          // Bursts of the new cycle that fall into this step.
          if (m_emission.Enabled)
            for (auto& b : m_emission.Bursts)
              if (b.Time < m_time)
                for (int i = 0; i < b.Count; ++i) EmitOne(toWorld, nullptr);
        } else {
          // A single run ends in the same way as Stop: living particles play out first.
          m_stopping = true;
        }
      }
    }
  }
  if (m_stopping && m_particles.empty()) m_playing = false;
  if (m_wasAlive && !IsAlive()) {
    // Cleared before Finish, because a Stopped handler may call Play, which sets it again;
    // clearing it afterwards would lose the end of that new run.
    m_wasAlive = false;
    Finish();
  }
}

// Step calls this last and touches no member afterwards, since the handler, SetActive or Destroy
// may change or shut down this system.
void ParticleSystem::Finish() {
  switch (m_main.StopAction) {
    case ParticleStopAction::None:
      break;
    case ParticleStopAction::Callback:
      Stopped.Invoke(*this);
      break;
    case ParticleStopAction::Disable:
      GetGameObject().SetActive(false);
      break;
    case ParticleStopAction::Destroy:
      GetWorld().Destroy(GetGameObject());
      break;
  }
}

// --- renderer ---------------------------------------------------------------------------------

void ParticleSystemRenderer::Reflect(Zr::ClassBuilder<ParticleSystemRenderer>& c) {
  c.Name("Engine.ParticleSystemRenderer").Base<Renderer>();
}

Bounds ParticleSystemRenderer::WorldBounds() const {
  auto* ps = GetComponent<ParticleSystem>();
  const glm::mat4 m = GetTransform().LocalToWorldMatrix();
  // With nothing to enclose, the result is a box of no size at the object's position.
  if (!ps || ps->Particles().empty()) return Bounds{glm::vec3(m[3]), glm::vec3(0.0f)};
  const bool world = ps->Main().SimulationSpace == ParticleSimulationSpace::World;
  Bounds b{};
  bool first = true;
  for (auto& p : ps->Particles()) {
    glm::vec3 w = world ? p.Position : glm::vec3(m * glm::vec4(p.Position, 1.0f));
    Bounds q{w, glm::vec3(p.Size * 0.5f)};
    // Starts from the first particle's box, so that a default box at the origin does not stretch
    // the result.
    if (first) {
      b = q;
      first = false;
    } else {
      b.Encapsulate(q);
    }
  }
  return b;
}

// Refills the whole mesh for one camera, since both the facing and the sorting depend on the view.
// The mesh holds only the latest view's quads, and without a particle system it ends up empty.
void ParticleSystemRenderer::Build(const CameraView& view) {
  auto* ps = GetComponent<ParticleSystem>();
  std::vector<glm::vec3> pos;
  std::vector<glm::vec4> col;
  std::vector<glm::vec2> uv;
  std::vector<std::uint32_t> idx;
  if (ps) {
    const bool world = ps->Main().SimulationSpace == ParticleSimulationSpace::World;
    const glm::mat4 m = GetTransform().LocalToWorldMatrix();
    const auto& life = ps->OverLifetime();
    // Back to front, so the blended quads of one system cover each other in order.
    std::vector<std::pair<float, const Particle*>> order;
    for (auto& p : ps->Particles()) {
      glm::vec3 w = world ? p.Position : glm::vec3(m * glm::vec4(p.Position, 1.0f));
      // Depth is measured along the view direction, not as distance from the camera. The stored
      // pointers are good only while the particle list stays unchanged, as it does throughout this
      // method.
      order.emplace_back(glm::dot(w - view.Position, view.Forward), &p);
    }
    // Greatest depth first. The stable sort keeps particles of equal depth in list order, so they
    // do not swap places at random.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [depth, p] : order) {
      (void)depth;
      const float t = std::clamp(p->Age / p->Lifetime, 0.0f, 1.0f);
      glm::vec4 c = p->Color;
      // The end values are multipliers on the starting colour and size, blended from 1. A size of
      // 2 with EndSize 0.5 is 1.5 at half life.
      if (life.ColorEnabled) c *= glm::mix(glm::vec4(1.0f), life.EndColor, t);
      float size = p->Size;
      if (life.SizeEnabled) size *= glm::mix(1.0f, life.EndSize, t);
      const glm::vec3 w = world ? p->Position : glm::vec3(m * glm::vec4(p->Position, 1.0f));
      // Size is in world units: the transform's scale spreads local particles apart but does not
      // enlarge their quads.
      const glm::vec3 r = view.Right * (size * 0.5f), u = view.Up * (size * 0.5f);
      const auto base = static_cast<std::uint32_t>(pos.size());
      // Corners run bottom left, top left, top right, bottom right. The uvs and indices below rely
      // on this order; with base 4 the triangles are 4, 5, 6 and 4, 6, 7.
      pos.insert(pos.end(), {w - r - u, w - r + u, w + r + u, w + r - u});
      col.insert(col.end(), {c, c, c, c});
      uv.insert(uv.end(), {glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0)});
      idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  m_mesh->SetVertices(std::move(pos));
  m_mesh->SetColors(std::move(col));
  m_mesh->SetUVs(std::move(uv));
  if (m_mesh->SubMeshCount() != 1) m_mesh->SetSubMeshCount(1);
  m_mesh->SetTriangles(std::move(idx), 0, false);
}

void ParticleSystemRenderer::CollectDraws(RenderCollector& out, const CameraView& view) {
  auto material = SharedMaterial();
  // Leaves before Build, so a renderer without a material costs no mesh work.
  if (!material) return;
  CollectDraw(out, view, 0, *material);
}

void ParticleSystemRenderer::CollectDraw(RenderCollector& out, const CameraView& view, int,
                                         const Material& material) {
  Build(view);
  if (m_mesh->VertexCount() == 0) return;
  // The identity matrix is needed because Build already wrote world positions; passing the
  // object's transform would apply it twice.
  out.Add(*m_mesh, 0, material, glm::mat4(1.0f), m_block.IsEmpty() ? nullptr : &m_block.Sheet(), true);
}

// --- the world's systems -------------------------------------------------------------------------

ParticleSystems::ParticleSystems(World& world) : m_world(world) {
  // The hook captures this object, so it has to stay alive for as long as the world may run its
  // hooks.
  world.AddFrameHook(FramePhase::Animation, [this] { Step(); });
}
void ParticleSystems::Add(ParticleSystem& p) { m_systems.Add(p); }
void ParticleSystems::Remove(ParticleSystem& p) { m_systems.Remove(p); }
void ParticleSystems::Step() {
  const float dt = m_world.Time().DeltaTime;
  // Every system gets the same frame time in one piece; unlike Simulate, this path does not split
  // long frames.
  m_systems.ForEach(m_world, "particles of", [dt](ParticleSystem& p) { p.Step(dt); });
}

namespace Detail {
// Enum values are exposed by the names listed here, so a newly added value needs its own entry.
void RegisterParticleTypes(Zr::ModuleBuilder& m) {
  m.Enum<ParticleSimulationSpace>(
      "Engine.ParticleSimulationSpace",
      {{"Local", ParticleSimulationSpace::Local}, {"World", ParticleSimulationSpace::World}});
  m.Enum<ParticleStopAction>("Engine.ParticleStopAction", {{"None", ParticleStopAction::None},
                                                           {"Disable", ParticleStopAction::Disable},
                                                           {"Destroy", ParticleStopAction::Destroy},
                                                           {"Callback", ParticleStopAction::Callback}});
  m.Enum<ParticleShapeType>("Engine.ParticleShapeType", {{"Point", ParticleShapeType::Point},
                                                         {"Sphere", ParticleShapeType::Sphere},
                                                         {"Hemisphere", ParticleShapeType::Hemisphere},
                                                         {"Cone", ParticleShapeType::Cone},
                                                         {"Box", ParticleShapeType::Box}});
  m.Class<MinMax>().Class<ParticleBurst>().Class<ParticleMainModule>().Class<ParticleEmissionModule>();
  m.Class<ParticleShapeModule>()
      .Class<ParticleOverLifetimeModule>()
      .Class<ParticleSystem>()
      .Class<ParticleSystemRenderer>();
  // Bursts holds a list of ParticleBurst, and list codecs are registered per element type.
  RegisterListCodec<ParticleBurst>();
}
}  // namespace Detail

}  // namespace Zr::Engine
