/*
 * Sets up small physics scenes for the tests. The usual path is to collect statics in a
 * StaticsBuilder, write them into World::Statics with BuildInto, call Start, add bodies and
 * colliders, then call Step. Start creates the frame, so nothing can be added or stepped before
 * it. The schedule holds a physics system that was given the address of Statics, so a World must
 * stay where it is once started.
 */
#pragma once
// A frame with the physics step as its only system, plus helpers to place statics and bodies.
#include <memory>
#include <vector>

#include "physics/Physics3D.h"

namespace PhysicsTest {

using namespace Simkit;
using namespace Simkit::Physics;

inline FP F(const char* text) { return FP::FromString(text); }
inline FP I(int v) { return FP::FromInt(v); }
// Whole numbers take this overload and decimal strings the next, so fractions are parsed straight
// to fixed point without a float in between. V(0, 0, 0) lands here because int is an exact match.
inline FPVector3 V(int x, int y, int z) { return {I(x), I(y), I(z)}; }
inline FPVector3 V(const char* x, const char* y, const char* z) { return {F(x), F(y), F(z)}; }
inline long double Real(FP v) { return static_cast<long double>(v.RawValue) / 65536.0L; }

// Members are destroyed in reverse order: the frame first, then the schedule with its systems, and
// last the statics they point to. Keep the declarations in this order.
struct World {
  StaticWorld3D Statics;
  SystemSchedule Schedule;
  PhysicsSystem3D* Physics = nullptr;
  // The member hides the type of the same name inside World, hence the qualified Simkit::Frame.
  std::unique_ptr<Simkit::Frame> Frame;

  // Systems the test wants after the physics step.
  template <class... Extra>
  void Start(Extra*... extra) {
    RegisterComponents();
    // Added first so the extra systems come after it. Their raw pointers pass into unique_ptrs
    // owned by the schedule: hand over objects made with new and don't delete them.
    Physics = &Schedule.Add<PhysicsSystem3D>(&Statics);
    (Schedule.Add(std::unique_ptr<SystemBase>(extra)), ...);
    Frame = std::make_unique<Simkit::Frame>(FrameConfig{}, FrameContext{&Schedule, nullptr, nullptr});
    // 65536 / 60 is 1092.27, cut to 1092, so sixty steps add up to 65520 raw, slightly less than a
    // second.
    Frame->SetDeltaTime(FP::FromRaw(1092));  // 1/60
    Schedule.Init(*Frame);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // The number goes up before the update, so systems see the number of the frame they are
      // computing.
      Frame->SetNumber(Frame->Number() + 1);
      Schedule.Update(*Frame);
    }
  }
  EntityRef AddBody(FPVector3 position, const Shape3D& shape, FP mass, int32_t layer = 0) {
    const EntityRef e = Frame->Create();
    Frame->Add(e, Transform3D{position, FPQuaternion::Identity});
    Frame->Add(e, PhysicsCollider3D::Create(shape, layer));
    Frame->Add(e, PhysicsBody3D::CreateDynamic(mass, shape));
    return e;
  }
  // Without a body the collider counts as kinematic in queries.
  EntityRef AddCollider(FPVector3 position, const Shape3D& shape, int32_t layer = 0, bool trigger = false) {
    const EntityRef e = Frame->Create();
    Frame->Add(e, Transform3D{position, FPQuaternion::Identity});
    Frame->Add(e, PhysicsCollider3D::Create(shape, layer, {}, trigger));
    return e;
  }
};

// Statics are appended one by one and built at the end.
struct StaticsBuilder {
  // Meshes[i] holds the triangles of Colliders[i] and is empty for other shapes. Push grows both
  // together, so add through it.
  std::vector<StaticCollider3D> Colliders;
  std::vector<std::vector<StaticTriangle3D>> Meshes;

  // Extents are half sizes: a box at x = 7 with extent 1 has its near face at x = 6.
  int32_t Box(FPVector3 center, FPVector3 extents, int32_t layer = 0, bool trigger = false,
              FPQuaternion rotation = FPQuaternion::Identity) {
    StaticCollider3D c;
    c.ShapeType = Shape3DType::Box;
    c.Position = center;
    c.Rotation = rotation;
    c.Extents = extents;
    c.Layer = layer;
    c.IsTrigger = trigger;
    return Push(c, {});
  }
  int32_t Sphere(FPVector3 center, FP radius, int32_t layer = 0, bool trigger = false) {
    StaticCollider3D c;
    c.ShapeType = Shape3DType::Sphere;
    c.Position = center;
    c.Radius = radius;
    c.Layer = layer;
    c.IsTrigger = trigger;
    return Push(c, {});
  }
  // A height field of n x n cells of the given step; height(x, z) in raw units.
  template <class H>
  int32_t Terrain(int n, FP step, H&& height, int32_t layer = 8) {
    std::vector<StaticTriangle3D> tris;
    // Corners run from 0 to n, so height is asked for n + 1 points a side, and several times for
    // shared corners. It must return the same value each time or cracks open between cells.
    auto p = [&](int x, int z) { return FPVector3{step * x, FP::FromRaw(height(x, z)), step * z}; };
    for (int z = 0; z < n; ++z) {
      for (int x = 0; x < n; ++x) {
        const FPVector3 a = p(x, z), b = p(x + 1, z), c = p(x + 1, z + 1), d = p(x, z + 1);
        // Counter-clockwise seen from above (normal up).
        tris.push_back(Tri(a, d, c));
        tris.push_back(Tri(a, c, b));
      }
    }
    StaticCollider3D c;
    c.ShapeType = Shape3DType::Mesh;
    c.Layer = layer;
    return Push(c, std::move(tris));
  }
  static StaticTriangle3D Tri(FPVector3 a, FPVector3 b, FPVector3 c) {
    StaticTriangle3D t;
    t.V0 = a;
    t.V1 = b;
    t.V2 = c;
    return t;
  }
  int32_t Push(StaticCollider3D c, std::vector<StaticTriangle3D> tris) {
    c.ColliderIndex = static_cast<int32_t>(Colliders.size());
    Colliders.push_back(c);
    Meshes.push_back(std::move(tris));
    return c.ColliderIndex;
  }
  void BuildInto(StaticWorld3D& world) const {
    // Reset needs the total up front, as all meshes share one triangle array. Meshes of 2 and 3
    // triangles get the ranges (0, 2) and (2, 3).
    int32_t total = 0;
    for (const auto& m : Meshes) total += static_cast<int32_t>(m.size());
    world.Reset(static_cast<int32_t>(Colliders.size()), total);
    int32_t offset = 0;
    for (size_t i = 0; i < Colliders.size(); ++i) {
      world.Collider(static_cast<int32_t>(i)) = Colliders[i];
      const auto& mesh = Meshes[i];
      for (size_t k = 0; k < mesh.size(); ++k) {
        StaticTriangle3D t = mesh[k];
        t.ColliderIndex = static_cast<int32_t>(i);
        t.TriangleIndex = static_cast<int32_t>(k);
        t.ComputeMetadata();
        world.Triangles()[offset + static_cast<int32_t>(k)] = t;
      }
      if (!mesh.empty())
        world.SetTriangleRange(static_cast<int32_t>(i), offset, static_cast<int32_t>(mesh.size()));
      offset += static_cast<int32_t>(mesh.size());
    }
    // Comes last because Build checks the finished records and throws on a bad one.
    world.Build();
  }
};

}  // namespace PhysicsTest
