/*
 * Supplies the components, systems and driver functions of a small simulation. Call Register,
 * build a frame from Config, fill a schedule with BuildSchedule and call Start once; each Step
 * then advances the frame number, writes the input and updates the systems. Spawning creates
 * entities with collections on the frame's heap, and the damage system later frees those
 * collections and destroys the entities. Input follows from the frame number alone and random
 * draws from the seed.
 */
#pragma once
// A tiny game used by the kit's tests: a few components, globals, an input record and systems
// that move, spawn and destroy entities from input and the frame's random state.
#include <cstdint>
#include <cstring>

#include "simkit/Simkit.h"

namespace TestWorld {

using namespace Simkit;

struct Position {
  FPVector3 Value;
};
struct Velocity {
  FPVector3 Value;
};
struct Health {
  int32_t Hp;
  int32_t Max;
};
// Holds handles, not the collections themselves: SpawnSystem allocates them and DamageSystem frees
// them before it destroys the entity.
struct Inventory {
  ListHandle<int32_t> Items;
  HashSetHandle<EntityRef> Seen;
  DictionaryHandle<int32_t, FP> Scores;
  uint32_t Pad;
};
struct Tag {
  int32_t Value;
};
struct Rng {
  RNGSession Value;
};
// Counters are unsigned so that corrupted-snapshot tests never hit signed overflow.
struct GameState {  // singleton
  uint32_t Spawned;
  uint32_t Destroyed;
};
struct Globals {
  uint64_t Sum;
  uint32_t Ticks;
  // Fills the tail explicitly: 8 + 4 + 4 gives 16 bytes with no hidden padding.
  uint32_t Pad;
};
struct TestInput {  // 68 bytes like the game's record
  int8_t MoveX;
  int8_t MoveY;
  uint16_t AimTargetId;
  uint16_t RotX;
  uint16_t Pad;
  Button Buttons[5];
};
// The fields before the buttons take 8 bytes, which leaves 60 for five buttons of 12 bytes.
static_assert(sizeof(TestInput) == 68);

inline void Register() {
  ComponentRegistry::Register<Position>("Position");
  ComponentRegistry::Register<Velocity>("Velocity");
  ComponentRegistry::Register<Health>("Health");
  ComponentRegistry::Register<Inventory>("Inventory");
  ComponentRegistry::Register<Tag>("Tag");
  ComponentRegistry::Register<Rng>("Rng");
  ComponentRegistry::Register<GameState>("GameState", ComponentFlags::Singleton);
}

// The sizes must match the types later passed to f.Globals and f.GetInput.
inline FrameConfig Config() {
  FrameConfig c;
  c.GlobalsSize = sizeof(Globals);
  c.InputSize = sizeof(TestInput);
  c.HeapReserve = uint64_t{64} << 20;
  return c;
}

class MoveSystem : public SystemFiltered<Position, Velocity> {
 public:
  void Update(Frame& f, EntityRef, Position* p, Velocity* v) override {
    p->Value += v->Value * f.DeltaTime();
  }
};

class SpawnSystem : public SystemPerFrame {
 public:
  void Update(Frame& f) override {
    auto& g = f.Globals<Globals>();
    ++g.Ticks;
    for (int32_t player = 0; player < 4; ++player) {
      const TestInput* in = f.GetInput<TestInput>(player);
      // A negative MoveX is sign-extended, so adding it modulo 2^64 subtracts: -1 lowers Sum by
      // one. This comes before the button check so that idle players count too.
      g.Sum += static_cast<uint64_t>(in->MoveX);
      if (!in->Buttons[0].WasPressed()) continue;
      const EntityRef e = f.Create();
      const FP speed = f.RNG().Next(FP::One, FP::FromInt(5));
      const FPVector3 dir = FPQuaternion::FromYaw(FP::FromInt(in->RotX % 360)) * FPVector3::Forward;
      f.Add(e, Position{FPVector3{FP::FromInt(player), FP::Zero, FP::Zero}});
      f.Add(e, Velocity{dir * speed});
      f.Add(e, Health{100, 100});
      // Value initialisation also zeroes Pad, so no indeterminate bytes enter the frame.
      Inventory inv{};
      inv.Items = f.AllocateList<int32_t>();
      inv.Seen = f.AllocateHashSet<EntityRef>();
      inv.Scores = f.AllocateDictionary<int32_t, FP>();
      f.Add(e, inv);
      GameState* gs = nullptr;
      // The singleton is created on the first spawn, then fetched again to get a pointer to the
      // stored copy. DamageSystem relies on it existing by the time an entity dies.
      if (!f.TryGetSingleton(gs)) {
        f.SetSingleton(GameState{});
        f.TryGetSingleton(gs);
      }
      ++gs->Spawned;
    }
  }
};

class DamageSystem : public SystemFiltered<Health, Inventory> {
 public:
  void Update(Frame& f, EntityRef e, Health* h, Inventory* inv) override {
    // Unsigned subtraction wraps where signed would overflow. At most 9 is lost per update, so 100
    // points last at least 12 updates (11 * 9 = 99).
    h->Hp = static_cast<int32_t>(static_cast<uint32_t>(h->Hp) -
                                 static_cast<uint32_t>(f.RNG().NextInclusive(0, 9)));
    auto items = f.ResolveList(inv->Items);
    items.Add(h->Hp);
    // Drops the oldest entry once a ninth is added, keeping the last eight values.
    if (items.Count() > 8) items.RemoveAt(0);
    // The remainders keep the collections small: for non-negative frame numbers, at most 5 set
    // entries and 7 dictionary keys.
    f.ResolveHashSet(inv->Seen).Add(EntityRef{f.Number() % 5, 1});
    f.ResolveDictionary(inv->Scores).Set(f.Number() % 7, FP::FromInt(h->Hp) / 3);
    if (h->Hp <= 0) {
      f.FreeList(inv->Items);
      f.FreeHashSet(inv->Seen);
      f.FreeDictionary(inv->Scores);
      f.Destroy(e);
      ++f.GetSingleton<GameState>().Destroyed;
    }
  }
};

// Order matters: SpawnSystem and DamageSystem draw from the same random state, so swapping them
// changes the results.
inline void BuildSchedule(SystemSchedule& s) {
  s.Add<SpawnSystem>();
  s.Add<MoveSystem>();
  s.Add<DamageSystem>();
}

// Deterministic input for player slots 0..3 at a frame.
inline void WriteInput(Frame& f, int32_t number) {
  for (int32_t p = 0; p < 4; ++p) {
    TestInput* in = f.GetInput<TestInput>(p);
    const int64_t n = number;
    // For non-negative n this stays within -127..127; n = 1, p = 0 gives 7 - 127 = -120.
    in->MoveX = static_cast<int8_t>((n * 7 + p * 13) % 255 - 127);
    in->RotX = static_cast<uint16_t>(n * 1000 + p * 777);
    // The double remainder stays in 0..10 even for negative n. The button is down for 2 frames in
    // 11, shifted per player: player 0 at 11 and 12, player 1 at 8 and 9.
    in->Buttons[0].Update(number, ((n + p * 3) % 11 + 11) % 11 < 2);
  }
}

inline void Step(SystemSchedule& s, Frame& f) {
  // Adding as unsigned lets the largest frame number wrap to a negative one without signed
  // overflow.
  const auto n = static_cast<int32_t>(static_cast<uint32_t>(f.Number()) + 1u);
  f.SetNumber(n);
  WriteInput(f, n);
  s.Update(f);
}

// Time step, verified flag and seed are set before Init, so OnInit handlers already see them.
inline void Start(SystemSchedule& s, Frame& f, int64_t seed) {
  f.SetDeltaTime(FP::One / 60);
  f.SetVerified(true);
  f.RNG().Reset(seed);
  s.Init(f);
}

}  // namespace TestWorld
