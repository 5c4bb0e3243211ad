// One match-sized scene: a 128 x 128 terrain, 200 static boxes, 20 capsule characters and 30
// other bodies. Measures the step (bodies and contacts), line casts and sphere overlaps.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MedianRatios.h"
#include "PhysicsTestWorld.h"

using namespace PhysicsTest;

namespace {

int64_t Height(int x, int z) {
  // Rolling ground in raw units, up to about 3 units high.
  const int64_t a = ((x * 13 + z * 7) % 32) - 16, b = ((x * 5 + z * 11) % 24) - 12;
  return (a * a + b * b) * 256;
}

struct Scene {
  World W;
  std::vector<EntityRef> Characters;
  // With `allAwake` no body may sleep; otherwise most of the 30 other bodies fall asleep once
  // they settle and the step skips them.
  // `bodies` counts the 20 characters too; the first 50 stand where they always have.
  explicit Scene(bool allAwake, int bodies = 50) {
    // The float engine's scene below places the same things in the same order.
    StaticsBuilder s;
    s.Terrain(128, F("0.75"), Height);
    for (int i = 0; i < 200; ++i) {
      const int gx = (i * 37) % 120 + 4, gz = (i * 53) % 120 + 4;
      const FPVector3 c{F("0.75") * I(gx), FP::FromRaw(Height(gx, gz)) + F("0.5"), F("0.75") * I(gz)};
      s.Box(c, V("0.6", "0.8", "0.6"), 0, false, FPQuaternion::FromYaw(I(i * 17)));
    }
    s.BuildInto(W.Statics);
    W.Start();
    for (int i = 0; i < bodies; ++i) {
      const int gx = bodies <= 50 ? 20 + (i % 10) * 7 : 12 + (i % 20) * 5;
      const int gz = bodies <= 50 ? 20 + (i / 10) * 9 : 12 + (i / 20) * 10;
      const FPVector3 p{F("0.75") * I(gx), FP::FromRaw(Height(gx, gz)) + I(2), F("0.75") * I(gz)};
      if (i < 20) {
        const EntityRef e = W.AddBody(p, Shape3D::CreateCapsule(F("0.4"), F("0.5")), I(70), 1);
        auto& b = W.Frame->Get<PhysicsBody3D>(e);
        b.SetRotationFreeze(PhysicsBody3D::FreezeRotationAll);
        b.SetAllowedToSleep(false);
        Characters.push_back(e);
      } else {
        const Shape3D shape =
            i % 2 ? Shape3D::CreateSphere(F("0.4")) : Shape3D::CreateBox(V("0.4", "0.3", "0.5"));
        const EntityRef e = W.AddBody(p, shape, I(5), 2);
        if (allAwake) W.Frame->Get<PhysicsBody3D>(e).SetAllowedToSleep(false);
      }
    }
    W.Step(120);
    Start = std::make_unique<Simkit::Frame>(FrameConfig{}, FrameContext{&W.Schedule, nullptr, nullptr});
    Start->CopyFrom(*W.Frame);
  }
  // The same 300 frames over and over, so every run measures the same work.
  std::unique_ptr<Simkit::Frame> Start;
  int Stepped = 0;
  // Characters keep walking so the step never goes idle.
  void Drive() {
    const int n = W.Frame->Number();
    for (const EntityRef e : Characters) {
      auto& b = W.Frame->Get<PhysicsBody3D>(e);
      const int phase = (n / 60 + e.Index) % 4;
      const FP vx = phase == 0   ? I(3)
                    : phase == 2 ? I(-3)
                                 : FP::Zero,
               vz = phase == 1   ? I(3)
                    : phase == 3 ? I(-3)
                                 : FP::Zero;
      b.Velocity = {vx, b.Velocity.Y, vz};
    }
  }
};

Scene& SharedScene() {
  static Scene scene(false);
  return scene;
}
Scene& AwakeScene(int bodies) {
  if (bodies == 50) {
    static Scene scene(true);
    return scene;
  }
  static Scene crowded(true, 200);
  return crowded;
}

// The frame of each scene after its 120 settling steps, by benchmark: a faster build must show the
// same (printed at the end of the run).
std::map<std::string, uint64_t>& SettledChecksums() {
  static std::map<std::string, uint64_t> sums;
  return sums;
}

void RunSteps(benchmark::State& state, Scene& s, const std::string& label) {
  for (auto _ : state) {
    if (s.Stepped++ % 300 == 0) {
      state.PauseTiming();
      s.W.Frame->CopyFrom(*s.Start);
      state.ResumeTiming();
    }
    s.Drive();
    s.W.Step();
  }
  state.SetItemsProcessed(state.iterations());
  int awake = 0, bodies = 0;
  for (auto [e, b] : s.W.Frame->Filter<PhysicsBody3D>()) {
    (void)e;
    ++bodies;
    awake += b->IsSleeping() ? 0 : 1;
  }
  state.counters["awake"] = awake;
  state.counters["bodies"] = bodies;
  SettledChecksums()[label] = s.Start->CalculateChecksum();
}

void BM_Step(benchmark::State& state) { RunSteps(state, SharedScene(), "sleeping, 50 bodies"); }
BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same scene with every body kept awake: the work of all 50 bodies in every step.
void BM_StepAllAwake(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  RunSteps(state, AwakeScene(bodies), "all awake, " + std::to_string(bodies) + " bodies");
}
BENCHMARK(BM_StepAllAwake)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same scene in the float physics engine we compare with: the terrain's triangles as one
// static mesh, the 200 boxes, and the same bodies with the same shapes, masses, friction (0.5),
// gravity, solver iterations (8) and 1/60 s step, every body kept awake. Its step is one fixed
// step without sub-steps, the characters driven as in `Scene::Drive`.
struct FloatScene {
  btDefaultCollisionConfiguration Config;
  btCollisionDispatcher Dispatcher{&Config};
  btDbvtBroadphase Broadphase;
  btSequentialImpulseConstraintSolver Solver;
  btDiscreteDynamicsWorld World{&Dispatcher, &Broadphase, &Solver, &Config};
  btTriangleMesh Mesh;
  std::unique_ptr<btBvhTriangleMeshShape> TerrainShape;
  btBoxShape StaticBox{btVector3(0.6f, 0.8f, 0.6f)};
  btCapsuleShape Capsule{0.4f, 1.0f};
  btSphereShape Sphere{0.4f};
  btBoxShape SmallBox{btVector3(0.4f, 0.3f, 0.5f)};
  std::vector<std::unique_ptr<btDefaultMotionState>> Motions;
  std::vector<std::unique_ptr<btRigidBody>> Statics, Bodies;
  // Each body's state after the settling, put back every 300 steps.
  std::vector<btTransform> StartTransforms;
  std::vector<btVector3> StartVelocities, StartSpins;
  int Number = 0, Stepped = 0;

  static float H(int x, int z) { return static_cast<float>(Height(x, z)) / 65536.0f; }

  btRigidBody& Add(btCollisionShape* shape, float mass, const btTransform& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    Motions.push_back(std::make_unique<btDefaultMotionState>(at));
    btRigidBody::btRigidBodyConstructionInfo info(mass, Motions.back().get(), shape, inertia);
    info.m_friction = 0.5f;
    auto body = std::make_unique<btRigidBody>(info);
    World.addRigidBody(body.get());
    auto& list = mass > 0 ? Bodies : Statics;
    list.push_back(std::move(body));
    return *list.back();
  }

  explicit FloatScene(int bodies) {
    World.setGravity(btVector3(0, -9.81f, 0));
    World.getSolverInfo().m_numIterations = 8;
    const float step = 0.75f;
    for (int z = 0; z < 128; ++z) {
      for (int x = 0; x < 128; ++x) {
        const btVector3 a(step * x, H(x, z), step * z), b(step * (x + 1), H(x + 1, z), step * z),
            c(step * (x + 1), H(x + 1, z + 1), step * (z + 1)), d(step * x, H(x, z + 1), step * (z + 1));
        Mesh.addTriangle(a, d, c);
        Mesh.addTriangle(a, c, b);
      }
    }
    TerrainShape = std::make_unique<btBvhTriangleMeshShape>(&Mesh, true);
    Add(TerrainShape.get(), 0, btTransform::getIdentity());
    for (int i = 0; i < 200; ++i) {
      const int gx = (i * 37) % 120 + 4, gz = (i * 53) % 120 + 4;
      btTransform t(btQuaternion(btVector3(0, 1, 0), static_cast<float>(i * 17) * SIMD_RADS_PER_DEG),
                    btVector3(step * gx, H(gx, gz) + 0.5f, step * gz));
      Add(&StaticBox, 0, t);
    }
    for (int i = 0; i < bodies; ++i) {
      const int gx = bodies <= 50 ? 20 + (i % 10) * 7 : 12 + (i % 20) * 5;
      const int gz = bodies <= 50 ? 20 + (i / 10) * 9 : 12 + (i / 20) * 10;
      const btTransform t(btQuaternion::getIdentity(), btVector3(step * gx, H(gx, gz) + 2, step * gz));
      btRigidBody& b = i < 20 ? Add(&Capsule, 70, t)
                              : Add(i % 2 ? static_cast<btCollisionShape*>(&Sphere) : &SmallBox, 5, t);
      if (i < 20) b.setAngularFactor(0);
      b.setActivationState(DISABLE_DEACTIVATION);
    }
    for (int i = 0; i < 120; ++i) Step();
    for (const auto& b : Bodies) {
      StartTransforms.push_back(b->getWorldTransform());
      StartVelocities.push_back(b->getLinearVelocity());
      StartSpins.push_back(b->getAngularVelocity());
    }
  }

  void Restart() {
    for (size_t i = 0; i < Bodies.size(); ++i) {
      btRigidBody& b = *Bodies[i];
      b.setWorldTransform(StartTransforms[i]);
      b.getMotionState()->setWorldTransform(StartTransforms[i]);
      b.setLinearVelocity(StartVelocities[i]);
      b.setAngularVelocity(StartSpins[i]);
      b.clearForces();
      World.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(b.getBroadphaseHandle(),
                                                                            &Dispatcher);
    }
    Number = 120;
  }

  void Step() {
    ++Number;
    for (size_t i = 0; i < 20 && i < Bodies.size(); ++i) {
      btRigidBody& b = *Bodies[i];
      const int phase = (Number / 60 + static_cast<int>(i)) % 4;
      const float vx = phase == 0   ? 3.0f
                       : phase == 2 ? -3.0f
                                    : 0.0f,
                  vz = phase == 1   ? 3.0f
                       : phase == 3 ? -3.0f
                                    : 0.0f;
      b.setLinearVelocity(btVector3(vx, b.getLinearVelocity().y(), vz));
    }
    World.stepSimulation(1.0f / 60.0f, 0);
  }
};

void BM_FloatEngineStepAllAwake(benchmark::State& state) {
  static FloatScene fifty(50);
  static FloatScene crowded(200);
  FloatScene& s = state.range(0) == 50 ? fifty : crowded;
  for (auto _ : state) {
    if (s.Stepped++ % 300 == 0) {
      state.PauseTiming();
      s.Restart();
      state.ResumeTiming();
    }
    s.Step();
  }
  state.SetItemsProcessed(state.iterations());
  int resting = 0;
  for (const auto& b : s.Bodies) resting += b->getLinearVelocity().length() < 0.05f ? 1 : 0;
  state.counters["bodies"] = static_cast<double>(s.Bodies.size());
  state.counters["resting"] = resting;
}
BENCHMARK(BM_FloatEngineStepAllAwake)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

FPVector3 Ground(int gx, int gz) {
  return {F("0.75") * I(gx), FP::FromRaw(Height(gx, gz)), F("0.75") * I(gz)};
}

void RunLineCasts(benchmark::State& state, const std::vector<FPVector3>& from,
                  const std::vector<FPVector3>& to, QueryOptions options = QueryOptions::HitAll) {
  Scene& s = SharedScene();
  s.W.Frame->CopyFrom(*s.Start);
  Hit3D h;
  int hits = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < from.size(); ++i)
      hits += Linecast(*s.W.Frame, from[i], to[i], AllLayers, options, h) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_ratio"] =
      static_cast<double>(hits) / static_cast<double>(state.iterations() * static_cast<int64_t>(from.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}

// Ground probes (1 above to 1 below the surface) and projectile steps (1.5 units, slanting
// down): the casts a frame makes most.
void ShortCasts(std::vector<FPVector3>& from, std::vector<FPVector3>& to) {
  for (int i = 0; i < 300; ++i) {
    const FPVector3 g = Ground(7 + (i * 41) % 113, 5 + (i * 59) % 117) +
                        FPVector3{F("0.17") * I(i % 4), FP::Zero, F("0.13") * I(i % 5)};
    if (i % 2) {
      from.push_back(g + V(0, 1, 0));
      to.push_back(g - V(0, 1, 0));
    } else {
      from.push_back(g + V("0", "0.8", "0"));
      to.push_back(g + V("1.2", "-0.2", "0.9"));
    }
  }
}

void BM_LineCastsShort(benchmark::State& state) {
  std::vector<FPVector3> from, to;
  ShortCasts(from, to);
  RunLineCasts(state, from, to);
}
BENCHMARK(BM_LineCastsShort)->Unit(benchmark::kMicrosecond);

// The same casts against the map alone (terrain and boxes), without the bodies.
void BM_LineCastsShortStatics(benchmark::State& state) {
  std::vector<FPVector3> from, to;
  ShortCasts(from, to);
  RunLineCasts(state, from, to, QueryOptions::HitStatics);
}
BENCHMARK(BM_LineCastsShortStatics)->Unit(benchmark::kMicrosecond);

// Line of sight between two points 1.5 above the ground, about 20 units apart.
void BM_LineCastsLong(benchmark::State& state) {
  std::vector<FPVector3> from, to;
  for (int i = 0; i < 300; ++i) {
    const int gx = 10 + (i * 37) % 100, gz = 10 + (i * 53) % 100;
    from.push_back(Ground(gx, gz) + V("0", "1.5", "0"));
    to.push_back(Ground(gx + 18 - (i % 5) * 9, gz + 18 - (i % 3) * 18) + V("0", "1.5", "0"));
  }
  RunLineCasts(state, from, to);
}
BENCHMARK(BM_LineCastsLong)->Unit(benchmark::kMicrosecond);

void BM_SphereOverlaps(benchmark::State& state) {
  Scene& s = SharedScene();
  s.W.Frame->CopyFrom(*s.Start);
  std::vector<Hit3D> hits;
  const Shape3D sphere = Shape3D::CreateSphere(I(3));
  size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      const FPVector3 c{I(15 + i * 2), I(2), I(15 + (i * 3) % 40)};
      OverlapShape(
          *s.W.Frame, c, FPQuaternion::Identity, sphere, AllLayers,
          QueryOptions::HitKinematics | QueryOptions::HitDynamics | QueryOptions::ComputeDetailedInfo, hits);
      total += hits.size();
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_SphereOverlaps)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ZrBench::MedianRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both run five repetitions, which their names carry. Goal at 200 bodies: at most 0.25.
  for (const std::string n : {"50", "200"})
    reporter.PrintRatio("StepAllAwake / float engine, " + n, "BM_StepAllAwake/" + n + "/repeats:5",
                        "BM_FloatEngineStepAllAwake/" + n + "/repeats:5");
  for (const auto& [name, sum] : SettledChecksums())
    std::printf("  settled checksum, %s: %016" PRIx64 "\n", name.c_str(), sum);
  benchmark::Shutdown();
  return 0;
}
