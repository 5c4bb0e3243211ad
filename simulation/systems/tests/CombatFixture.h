#pragma once
// Combat tests: a match frame with the authored content and the full schedule, entities put
// together from components, and the events of the last tick.

#include <string>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

namespace Physics = Simkit::Physics;

struct CombatWorld : SimWorld {
  CombatWorld() { Runtime.PlayerDamageTakenMultiplier = FP::One; }
  template <typename Build>
  explicit CombatWorld(Build&& build) : SimWorld(true, std::forward<Build>(build)) {
    Runtime.PlayerDamageTakenMultiplier = FP::One;
  }

  Frame& f() { return *F; }

  // The events of the last tick only.
  void Tick() {
    F->Events().Clear();
    SimWorld::Tick();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  template <typename E>
  std::vector<E> Events() const {
    std::vector<E> out;
    for (const auto& r : F->Events().Records())
      if (r.Id == E::Id) out.push_back(F->Events().Get<E>(r));
    return out;
  }

  void Load(const std::string& json) { LoadSimulationContent(json, Assets); }

  // A player entity with a team and a score.
  EntityRef Player(std::int32_t team) {
    const EntityRef p = F->Create();
    F->Add<Simulation::Player>(p);
    F->Add<Team>(p, Team{team});
    F->Add<ScoreComponent>(p);
    return p;
  }
  // Something that can be hit: a transform, a sphere collider on layer 1 and health.
  EntityRef Target(FPVector3 at, std::int32_t team, std::int32_t health, FP radius = FP::Half) {
    const EntityRef e = F->Create();
    F->Add<Transform3D>(e, Transform3D{at, FPQuaternion::Identity});
    F->Add<Physics::PhysicsCollider3D>(e,
                                       Physics::PhysicsCollider3D::Create(Shape3D::CreateSphere(radius), 1));
    if (health > 0) F->Add<Health>(e, Health{health, 0, 0, health, false});
    if (team != 0) F->Add<Team>(e, Team{team});
    return e;
  }
  // A soldier of the authored prototype (its capsule collider and body) owned by the player.
  EntityRef Soldier(EntityRef player, FPVector3 at, FP yaw = FP::Zero) {
    const EntityRef c = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{1101});
    F->Set<Transform3D>(c, Transform3D{at, FPQuaternion::FromYaw(yaw)});
    F->Set<Owner>(c, Owner{player, player});
    std::int32_t team = 0;
    if (TryGetTeamId(*F, player, team)) F->Set<Team>(c, Team{team});
    if (F->Has<Simulation::Player>(player)) F->Get<Simulation::Player>(player).ControlledCharacter = c;
    return c;
  }
  std::int32_t HealthOf(EntityRef e) { return F->Get<Health>(e).Amount; }
  std::int32_t Score(EntityRef player, ScoreType type) {
    return F->Get<ScoreComponent>(player).Score.GetCount(type);
  }
};

inline FPVector3 V(FP x, FP y, FP z) { return {x, y, z}; }
inline FPVector3 V(int x, int y, int z) { return {FP::FromInt(x), FP::FromInt(y), FP::FromInt(z)}; }

}  // namespace ZibbleRaiders::Simulation::Testing
