/*
 * Steps the same fifty-body scene in two separate worlds and compares the frame checksums step by
 * step, then puts one world back to its halfway snapshot and checks that the second half repeats.
 * BuildScene sets both up alike and RunScene appends one checksum per step. The scene depends on
 * loop counters and the frame number alone, with no clock or random source.
 */
#include <gtest/gtest.h>

#include "PhysicsTestWorld.h"

using namespace PhysicsTest;

namespace {

constexpr int kFrames = 2000;

// With x and z from 0 up, v lies in 0 to 23, so heights run from 0 to 94208 raw. Hill(1, 0) gives
// 37 % 24 = 13, which is 53248 raw or 0.8125 units.
int64_t Hill(int x, int z) {
  // Integer bumps up to 1.5 units.
  const int v = (x * 37 + z * 61 + (x * z) % 17) % 24;
  return static_cast<int64_t>(v) * 4096;
}

void BuildScene(World& w) {
  StaticsBuilder s;
  s.Terrain(24, F("0.75"), Hill);
  s.Box(V(9, 1, 9), V(1, 1, 1), 0);
  s.BuildInto(w.Statics);
  w.Start();
  for (int i = 0; i < 50; ++i) {
    // Seven bodies per layer, layers one unit apart. As i * 3 % 7 takes seven different values
    // within a layer, no two of its bodies share an x or a z.
    const FPVector3 p{F("1.6") + F("0.35") * I(i % 7) * I(2), I(4) + I(i / 7),
                      F("1.6") + F("0.35") * I((i * 3) % 7) * I(2)};
    Shape3D shape;
    switch (i % 3) {
      case 0:
        shape = Shape3D::CreateSphere(F("0.3"));
        break;
      case 1:
        shape = Shape3D::CreateBox(V("0.25", "0.3", "0.2"));
        break;
      default:
        shape = Shape3D::CreateCapsule(F("0.25"), F("0.3"));
        break;
    }
    const EntityRef e = w.AddBody(p, shape, I(1 + i % 4));
    auto& b = w.Frame->Get<PhysicsBody3D>(e);
    b.Velocity = {F("0.1") * I(i % 5 - 2), FP::Zero, F("0.1") * I(i % 3 - 1)};
    b.AngularVelocity = {F("0.2") * I(i % 4), FP::Zero, FP::Zero};
  }
}

void RunScene(World& w, int frames, std::vector<uint64_t>& sums) {
  // Pushes go by the frame number, not by i: a run resumed from a snapshot starts i at 0 again but
  // must push on the same frames as the first run.
  for (int i = 0; i < frames; ++i) {
    // Some bodies get pushed now and then, so the scene keeps moving.
    if (w.Frame->Number() % 97 == 0) {
      for (auto [e, t, b] : w.Frame->Filter<Transform3D, PhysicsBody3D>()) {
        if (e.Index % 5 == w.Frame->Number() % 5)
          b->AddLinearImpulseAtPosition(V(1, 3, 0), t->Position + V("0", "0.1", "0"), *t);
      }
    }
    w.Step();
    sums.push_back(w.Frame->CalculateChecksum());
  }
}

TEST(Determinism, FiftyBodiesOnTerrainGiveTheSameChecksumsTwiceAndAfterRestore) {
  World a, b;
  BuildScene(a);
  BuildScene(b);
  std::vector<uint64_t> sumsA, sumsB, sumsRestored;
  RunScene(a, kFrames / 2, sumsA);
  Simkit::Frame snapshot(FrameConfig{}, FrameContext{&a.Schedule, nullptr, nullptr});
  snapshot.CopyFrom(*a.Frame);
  RunScene(a, kFrames - kFrames / 2, sumsA);
  RunScene(b, kFrames, sumsB);
  ASSERT_EQ(sumsA.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(sumsA[static_cast<size_t>(i)], sumsB[static_cast<size_t>(i)]) << "frame " << i;

  // Only the frame goes back. The schedule and its physics system stay as they are after frame
  // 2000, so leftovers in them that affect a step would show as a differing checksum.
  a.Frame->CopyFrom(snapshot);
  RunScene(a, kFrames - kFrames / 2, sumsRestored);
  for (int i = 0; i < kFrames - kFrames / 2; ++i)
    ASSERT_EQ(sumsRestored[static_cast<size_t>(i)], sumsA[static_cast<size_t>(kFrames / 2 + i)])
        << "frame " << i;

  // Nothing fell through the terrain: whatever is below it has left its edges.
  const FP edge = F("0.75") * I(24);
  for (auto [e, t, body] : a.Frame->Filter<Transform3D, PhysicsBody3D>()) {
    (void)body;
    const FPVector3 p = t->Position;
    const bool over = p.X > FP::Zero && p.X < edge && p.Z > FP::Zero && p.Z < edge;
    if (!over) continue;
    // Hill is never below 0, so a body resting on the terrain has its centre above 0 even at the
    // lowest point.
    EXPECT_GT(p.Y, FP::Zero) << e.Index << " " << Real(p.X) << " " << Real(p.Y) << " " << Real(p.Z);
  }
}

}  // namespace
