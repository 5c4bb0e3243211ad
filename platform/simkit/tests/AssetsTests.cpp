/*
 * Tests loading assets from JSON, looking them up by id, path and type, and building entities from
 * prototypes. Small asset and prototype classes stand in for game content; MakeLoader registers
 * most of them under the names used as "$type" in the JSON texts. Many tests load the shared
 * kAssets text into a database of their own and compare against its ids 77, 5 and the largest
 * 64-bit value. The failure tests record the state first, provoke an exception and then compare,
 * so that a failed load or creation must leave no trace.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "simkit/AssetJson.h"

using namespace Simkit;
using namespace TestWorld;

namespace {

class HealthPrototype : public ComponentPrototypeOf<Health> {
 public:
  int32_t Max = 0;
  void Materialize(Frame&, Health& h, const MaterializationContext&) const override {
    // One authored number fills both fields, so a new entity starts at full health.
    h.Max = Max;
    h.Hp = Max;
  }
};

class PositionPrototype : public ComponentPrototypeOf<Position> {
 public:
  FPVector3 Value;
  void Materialize(Frame&, Position& p, const MaterializationContext&) const override { p.Value = Value; }
};

// Stores the resolved map entity in Tag.Value (its index).
class TagPrototype : public ComponentPrototypeOf<Tag> {
 public:
  // -1 is also what the loader passes when the JSON has no MapEntity.
  int32_t MapEntity = -1;
  void Materialize(Frame&, Tag& t, const MaterializationContext& ctx) const override {
    t.Value = ctx.ResolveMapEntity(MapEntity).Index;
  }
};

class Speed : public AssetObject {
 public:
  FP Value;
  FPVector3 Direction;
};

// Fails its load check unless the asset it names is in the database.
class Linked : public AssetObject {
 public:
  uint64_t Target = 0;
  // The lookup goes to the database, so the target may be an asset that an earlier load added.
  void Loaded(const AssetDB& db) override {
    if (db.Find(Target) == nullptr) throw FormatError("Asset \"" + Path + "\": names a missing asset");
  }
};

class Watcher : public SystemSignalsOnly, public ISignalOnComponentAdded<Health> {
 public:
  // Records whether Position is already there when Health is announced. The crate in kAssets lists
  // Health first, so this is true only if the signal waits for the later components.
  void OnAdded(Frame& f, EntityRef e, Health*) override { sawPosition = f.Has<Position>(e); }
  bool sawPosition = false;
};

// Each call builds a separate loader, so tests share no registrations. The callbacks only copy
// JSON fields into objects they are handed.
Json::AssetLoader MakeLoader() {
  Json::AssetLoader l;
  l.RegisterAsset<Speed>("Speed", [](const nlohmann::json& j, Speed& s, Json::AssetLoader&) {
    s.Value = Json::GetFP(j, "Value");
    s.Direction = Json::GetFPVector3(j, "Direction");
  });
  l.RegisterAsset<Linked>("Linked", [](const nlohmann::json& j, Linked& a, Json::AssetLoader&) {
    a.Target = Json::GetUInt64(j, "Target");
  });
  l.RegisterComponentPrototype<HealthPrototype>(
      "HealthPrototype", [](const nlohmann::json& j, HealthPrototype& p, Json::AssetLoader&) {
        p.Max = static_cast<int32_t>(Json::GetInt(j, "Max"));
      });
  l.RegisterComponentPrototype<PositionPrototype>(
      "PositionPrototype", [](const nlohmann::json& j, PositionPrototype& p, Json::AssetLoader&) {
        p.Value = Json::GetFPVector3(j, "Value");
      });
  l.RegisterComponentPrototype<TagPrototype>(
      "TagPrototype", [](const nlohmann::json& j, TagPrototype& p, Json::AssetLoader&) {
        p.MapEntity = static_cast<int32_t>(Json::GetInt(j, "MapEntity", -1));
      });
  return l;
}

// The Speed id is 2^64 - 1, which a double cannot hold exactly, so it must stay an integer all the
// way from the text to the lookup. The numbers cover a plain decimal, a long fraction, an exponent
// and, in the crate's Z, a decimal given as a string.
const char* kAssets = R"({"Assets": [
  {"$type": "Speed", "Path": "Config/Speed", "Id": 18446744073709551615,
   "Value": 0.1, "Direction": {"X": -0.30000000000000004, "Y": 1e-5, "Z": 12345.6789}},
  {"$type": "EntityPrototype", "Path": "Prototypes/Crate", "Id": 77, "Components": [
    {"$type": "HealthPrototype", "Max": 250},
    {"$type": "PositionPrototype", "Value": {"X": 1.5, "Y": 0, "Z": "2.25"}},
    {"$type": "TagPrototype", "MapEntity": 1}]},
  {"$type": "SystemsConfig", "Path": "Config/Systems", "Id": 5, "Systems": [{"Type": "Culling", "Enabled": false}]}
]})";

}  // namespace

TEST(Assets, JsonDecimalsConvertExactlyAndAssetsResolveById) {
  TestWorld::Register();
  AssetDB db;
  auto loader = MakeLoader();
  loader.Load(kAssets, db);
  EXPECT_EQ(db.Count(), 3u);
  const Speed& s = db.Get<Speed>(18446744073709551615ull);
  // Raw values count 1/65536 steps: 0.1 * 65536 = 6553.6, which rounds to 6554.
  EXPECT_EQ(s.Value.RawValue, 6554);
  EXPECT_EQ(s.Direction.X.RawValue, -19661);     // -0.30000000000000004 * 65536 = -19660.8
  EXPECT_EQ(s.Direction.Y.RawValue, 1);          // 0.65536 rounds to 1
  EXPECT_EQ(s.Direction.Z.RawValue, 809086412);  // 12345.6789 * 65536 = 809086412.39
  EXPECT_EQ(db.Find<EntityPrototype>(18446744073709551615ull), nullptr);  // wrong type
  // Find answers a miss with null, while Get throws; id 1 is not in the database.
  EXPECT_THROW(db.Get<EntityPrototype>(1), InvalidOperationError);
  EXPECT_EQ(db.FindByPath("Prototypes/Crate")->Id, 77u);
  const auto& sc = db.Get<SystemsConfig>(5);
  ASSERT_EQ(sc.Systems.size(), 1u);
  EXPECT_FALSE(sc.Systems[0].Enabled);
  EXPECT_THROW(loader.Load(kAssets, db), InvalidOperationError);  // duplicate ids
  EXPECT_EQ(db.Count(), 3u);
  // Here the clash is inside one text: id 8 is new to the database, but both assets claim it. The
  // first must not stay behind.
  EXPECT_THROW(loader.Load(R"({"Assets": [{"$type": "Speed", "Id": 8}, {"$type": "Speed", "Id": 8}]})", db),
               InvalidOperationError);
  EXPECT_EQ(db.Count(), 3u);  // nothing of a failed load is added
}

TEST(Assets, ALoadWhoseChecksFailLeavesTheDatabaseAsItWas) {
  AssetDB db;
  auto loader = MakeLoader();
  loader.Load(kAssets, db);
  // Lists ids and paths in ForEach order, so comparing two snapshots also catches a changed order.
  auto snapshot = [&] {
    std::vector<std::pair<uint64_t, std::string>> all;
    db.ForEach([&](const AssetObject& a) { all.emplace_back(a.Id, a.Path); });
    return all;
  };
  const auto before = snapshot();
  // Kept as a pointer to show later that the path still leads to this very object, not just to
  // some asset.
  const AssetObject* speed = db.FindByPath("Config/Speed");
  // The first asset passes its check and the second fails it; one shares a path already taken.
  const std::string text = R"({"Assets": [
    {"$type": "Linked", "Path": "Config/Speed", "Id": 20, "Target": 77},
    {"$type": "Linked", "Path": "Links/B", "Id": 21, "Target": 99}]})";
  // Id 20 names 77, the crate, and passes; id 21 names 99, which does not exist yet, and throws.
  // By then the first asset has passed its check, so it has to be taken out again.
  EXPECT_THROW(loader.Load(text, db), FormatError);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(db.Find(20), nullptr);
  EXPECT_EQ(db.Find(21), nullptr);
  EXPECT_EQ(db.FindByPath("Links/B"), nullptr);
  EXPECT_EQ(db.FindByPath("Config/Speed"), speed);
  // Once the missing asset is there, the same text loads.
  loader.Load(R"({"$type": "Speed", "Path": "Config/Other", "Id": 99})", db);
  loader.Load(text, db);
  // The three are 99, 20 and 21.
  EXPECT_EQ(db.Count(), before.size() + 3);
  EXPECT_EQ(db.FindByPath("Links/B")->Id, 21u);
  // Id 20 carries the same path, but the asset that had it first keeps it.
  EXPECT_EQ(db.FindByPath("Config/Speed"), speed);
}

TEST(Assets, EveryIdIsFoundAsTheDatabaseGrowsAndNoOtherIs) {
  AssetDB db;
  std::vector<const AssetObject*> added;
  // Ids that differ only in high bits, in low bits and in strides, across several regrowths.
  auto idOf = [](uint64_t i) { return i % 3 == 0 ? (i << 40) : i % 3 == 1 ? i * 4096 : i * 7 + 1; };
  // For example, 1 gives 4096, 2 gives 15 and 3 gives 3 * 2^40. The three formulas yield no id
  // twice in this range, which Add requires.
  for (uint64_t i = 1; i <= 1500; ++i) {
    auto a = std::make_unique<Speed>();
    a->Id = idOf(i);
    added.push_back(&db.Add(std::move(a)));
    // After every 250 additions all earlier ids are looked up again, so an entry lost in a
    // regrowth shows up soon after it.
    if (i % 250 != 0) continue;
    for (uint64_t k = 1; k <= i; ++k) {
      // Compares addresses: growing the database must not move the assets, since callers hold
      // references to them.
      ASSERT_EQ(db.Find(idOf(k)), added[k - 1]) << k;
    }
  }
  EXPECT_EQ(db.Find(0), nullptr);
  // None of the formulas can give 5: i * 7 + 1 skips it and the other two give multiples of 4096.
  EXPECT_EQ(db.Find(5), nullptr);
  EXPECT_EQ(db.Find(uint64_t{1} << 63), nullptr);
  auto duplicate = std::make_unique<Speed>();
  // 10 leaves remainder 1 when divided by 3, so the id is 40960. Its first owner was the tenth
  // asset added, at position 9.
  duplicate->Id = idOf(10);
  EXPECT_THROW(db.Add(std::move(duplicate)), InvalidOperationError);
  EXPECT_EQ(db.Find(idOf(10)), added[9]);
}

TEST(Assets, MalformedJsonIsAClearError) {
  AssetDB db;
  auto loader = MakeLoader();
  // The fragment must occur in the exception's message, so each error has to point at the field or
  // type at fault and not merely be thrown.
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"{", "Malformed JSON"},
      {R"({"$type": "Nope", "Id": 1})", "Unknown asset type"},
      {R"({"$type": "Speed", "Path": "p"})", "Id"},
      {R"({"$type": "Speed", "Id": 3, "Value": true})", "Value"},
      {R"({"$type": "Speed", "Id": 3, "Value": "1.2.3"})", "Value"},
      {R"({"$type": "Speed", "Id": 3, "Value": 1e300})", "Value"},
      {R"({"$type": "EntityPrototype", "Id": 4, "Components": [{"$type": "Missing"}]})", "Missing"},
  };
  for (const Case& c : cases) {
    try {
      loader.Load(c.text, db);
      // Reached only if the load did not throw. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.text;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(db.Count(), 0u);
}

TEST(Assets, PrototypesMaterialiseOntoNewEntities) {
  TestWorld::Register();
  AssetDB db;
  MakeLoader().Load(kAssets, db);
  SystemSchedule s;
  Watcher& w = s.Add<Watcher>();
  FrameContext ctx;
  // Creating from an AssetRef needs the database to turn id 77 into a prototype.
  ctx.Assets = &db;
  Frame f(Config(), ctx);
  // Puts the schedule into the frame's context, through which component signals find the Watcher.
  s.Init(f);
  const EntityRef mapEntities[] = {f.Create(), f.Create()};
  MaterializationContext mc;
  // The crate authors MapEntity 1, so its Tag must receive the index of the second entity in this
  // array.
  mc.MapEntities = mapEntities;
  const EntityRef e = f.Create(AssetRef<EntityPrototype>{77}, &mc);
  EXPECT_EQ(f.Get<Health>(e).Hp, 250);
  EXPECT_EQ(f.Get<Position>(e).Value, (FPVector3{FP::FromString("1.5"), FP::Zero, FP::FromString("2.25")}));
  EXPECT_EQ(f.Get<Tag>(e).Value, mapEntities[1].Index);
  EXPECT_TRUE(w.sawPosition);  // added signals run once every component is in place
  // The same prototype without a context: MapEntity 1 has nothing to refer to, and Tag gets index
  // 0.
  const EntityRef plain = f.Create(db.Get<EntityPrototype>(77));
  EXPECT_EQ(f.Get<Tag>(plain).Value, 0);  // unknown map entity: none
  EXPECT_THROW(f.Create(AssetRef<EntityPrototype>{12}), InvalidOperationError);
  // Starts at a value that is no valid position, so the 1 below can only come from the lookup.
  // Position is the second component of the crate.
  int32_t index = -1;
  EXPECT_NE(db.Get<EntityPrototype>(77).FindForComponent<Position>(&index), nullptr);
  EXPECT_EQ(index, 1);
}

namespace {

// Fills one collection of each kind past its first capacity, so they grow while the entity is made.
class InventoryPrototype : public ComponentPrototypeOf<Inventory> {
 public:
  int32_t Items = 20;
  void Materialize(Frame& f, Inventory& inv, const MaterializationContext&) const override {
    inv.Items = f.AllocateList<int32_t>();
    inv.Seen = f.AllocateHashSet<EntityRef>();
    // Asks for room for 2 entries and then receives 20, which forces it to grow during the loop.
    inv.Scores = f.AllocateDictionary<int32_t, FP>(2);
    FrameList<int32_t> items = f.ResolveList(inv.Items);
    FrameHashSet<EntityRef> seen = f.ResolveHashSet(inv.Seen);
    FrameDictionary<int32_t, FP> scores = f.ResolveDictionary(inv.Scores);
    for (int32_t i = 0; i < Items; ++i) {
      items.Add(i);
      // These references serve only as set keys; no such entities need to exist.
      seen.Add(EntityRef{i, 1});
      scores.Set(i, FP::FromInt(i));
    }
  }
};

// Placed last in a prototype, it makes creation fail after the components before it have been
// built.
class ThrowingPrototype : public ComponentPrototypeOf<Tag> {
 public:
  void Materialize(Frame&, Tag&, const MaterializationContext&) const override {
    throw FormatError("bad authored value");
  }
};

// Makes a second entity from another prototype while the first is being made.
class ChildPrototype : public ComponentPrototypeOf<Velocity> {
 public:
  const EntityPrototype* Child = nullptr;
  // The child is complete by the time its parent fails, so undoing the parent has to remove a
  // whole other entity too.
  void Materialize(Frame& f, Velocity&, const MaterializationContext&) const override { f.Create(*Child); }
};

class HealthSignals : public SystemSignalsOnly,
                      public ISignalOnComponentAdded<Health>,
                      public ISignalOnComponentRemoved<Health> {
 public:
  // Only counts. A failed creation must change neither counter, not even by an added signal
  // balanced by a removed one.
  void OnAdded(Frame&, EntityRef, Health*) override { ++added; }
  void OnRemoved(Frame&, EntityRef, Health*) override { ++removed; }
  int added = 0, removed = 0;
};

// Takes ownership of the raw pointers, which end up in the prototype's owning Components list. The
// fold adds them in argument order, and that is the order in which components are listed.
template <class... P>
EntityPrototype MakePrototype(P*... components) {
  EntityPrototype p;
  (p.Components.emplace_back(components), ...);
  return p;
}

}  // namespace

TEST(Assets, PrototypeThatThrowsLeavesTheFrameAsItWas) {
  TestWorld::Register();
  // Held as a raw pointer only to set Max; MakePrototype owns it afterwards.
  HealthPrototype* health = new HealthPrototype;
  health->Max = 10;
  const EntityPrototype good = MakePrototype(health, new InventoryPrototype, new PositionPrototype);
  const EntityPrototype child = MakePrototype(new PositionPrototype, new InventoryPrototype);
  ChildPrototype* makesChild = new ChildPrototype;
  // Not owned: child is a local declared before the prototype that refers to it, so it lives
  // longer.
  makesChild->Child = &child;
  const EntityPrototype throwsLast =
      MakePrototype(new HealthPrototype, new InventoryPrototype, new ThrowingPrototype);
  const EntityPrototype throwsAfterChild =
      MakePrototype(new HealthPrototype, makesChild, new InventoryPrototype, new ThrowingPrototype);
  const EntityPrototype* bad[] = {&throwsLast, &throwsAfterChild};

  // The state before the failed creation decides where its memory comes from.
  struct Case {
    const char* what;
    // Plain function pointers, so a setup cannot capture anything and has to work through the
    // frame and prototype it is given. That lets it run identically on both frames.
    void (*setup)(Frame&, const EntityPrototype&);
  } cases[] = {
      {"empty frame", [](Frame&, const EntityPrototype&) {}},
      {"freed blocks to reuse",
       [](Frame& f, const EntityPrototype& g) {
         // Three entities with collections are created and marked for destruction, and a fourth is
         // made before CommitDestroys, so the frame holds live data next to freed memory.
         for (int i = 0; i < 3; ++i) f.Destroy(f.Create(g));
         f.Create(g);
         f.CommitDestroys();
       }},
      {"full entity block",
       [](Frame& f, const EntityPrototype&) {
         for (int i = 0; i < 64; ++i) f.Create();
       }},
      {"full entity directory",
       [](Frame& f, const EntityPrototype&) {
         for (int i = 0; i < 16 * 64; ++i) f.Create();
       }},
      {"full collection directory",
       [](Frame& f, const EntityPrototype& g) {
         // Each entity made from the good prototype holds three collections, so five of them and
         // the extra list make 16.
         for (int i = 0; i < 5; ++i) f.Create(g);
         f.AllocateList<int32_t>();
       }},
  };
  for (const Case& c : cases) {
    for (const EntityPrototype* b : bad) {
      SystemSchedule s;
      HealthSignals& signals = s.Add<HealthSignals>();
      FrameContext ctx;
      ctx.Schedule = &s;
      // Both frames share the schedule and thus the counters in signals. The counts are therefore
      // read only after both setups are done.
      Frame f(Config(), ctx), reference(Config(), ctx);
      s.Init(f);
      s.Init(reference);
      c.setup(f, good);
      c.setup(reference, good);
      const uint64_t before = f.CalculateChecksum();
      const int32_t entities = f.EntityCount();
      const int added = signals.added, removed = signals.removed;

      EXPECT_THROW(f.Create(*b), FormatError) << c.what;
      EXPECT_EQ(f.CalculateChecksum(), before) << c.what;
      // The checksum alone might miss memory left allocated, so the size is compared with a frame
      // that never tried the failing prototype.
      EXPECT_EQ(f.StateSize(), reference.StateSize()) << c.what;
      EXPECT_EQ(f.EntityCount(), entities) << c.what;
      EXPECT_EQ(signals.added, added) << c.what;
      EXPECT_EQ(signals.removed, removed) << c.what;
      // The frame goes on exactly like one that never saw the failure, and stays a valid snapshot.
      f.Create(good);
      reference.Create(good);
      EXPECT_EQ(f.CalculateChecksum(), reference.CalculateChecksum()) << c.what;
      const std::vector<std::byte> bytes = f.Serialize();
      EXPECT_NO_THROW(f.Deserialize(bytes.data(), bytes.size())) << c.what;
    }
  }
}

namespace {
// Adds nothing but a distinct runtime type, so an exact type match on Speed misses it and the cast
// has to find it.
class FastSpeed : public Speed {};
class BoostedHealthPrototype : public HealthPrototype {};
}  // namespace

// Lookups take the exact type first and fall back to a cast: a base class still finds a derived
// object, and another type finds nothing.
TEST(Assets, LookupsByBaseClassFindDerivedObjectsAndOtherTypesFindNothing) {
  TestWorld::Register();
  AssetDB db;
  auto fast = std::make_unique<FastSpeed>();
  fast->Id = 3;
  db.Add(std::move(fast));
  auto crate = std::make_unique<EntityPrototype>();
  crate->Id = 4;
  crate->Components.push_back(std::make_unique<PositionPrototype>());
  crate->Components.push_back(std::make_unique<BoostedHealthPrototype>());
  const EntityPrototype& prototype = static_cast<const EntityPrototype&>(db.Add(std::move(crate)));

  EXPECT_NE(db.Find<FastSpeed>(3), nullptr);
  // Both lookups must lead to the same object, whichever way they found it.
  EXPECT_EQ(db.Find<Speed>(3), db.Find<FastSpeed>(3));
  EXPECT_NE(db.Find<AssetObject>(3), nullptr);
  EXPECT_EQ(db.Find<SystemsConfig>(3), nullptr);
  EXPECT_EQ(db.Find<Speed>(4), nullptr);

  const ComponentPrototype* position = prototype.Components[0].get();
  const ComponentPrototype* health = prototype.Components[1].get();
  EXPECT_EQ(prototype.FindComponentPrototype<HealthPrototype>(), health);
  EXPECT_EQ(prototype.FindComponentPrototype<BoostedHealthPrototype>(), health);
  EXPECT_EQ(prototype.FindComponentPrototype<ComponentPrototypeOf<Health>>(), health);
  EXPECT_EQ(prototype.FindComponentPrototype<PositionPrototype>(), position);
  // Every component prototype matches this base, so the first in list order wins, which is the
  // position.
  EXPECT_EQ(prototype.FindComponentPrototype<ComponentPrototype>(), position);
  EXPECT_EQ(prototype.FindComponentPrototype<TagPrototype>(), nullptr);
}
