/*
 * Exercises the entity store through its IEntityDB interface: handing out ids, build steps,
 * queries, walks, removals and key switches. Entities are filed by exact type, then by group, then
 * by entity id, and most expectations follow from that nesting. The tests also pin down what
 * remains after a failure and which error text it gives. Item counts its disposals and NameStep
 * logs its calls, so side effects can be checked as well as results.
 */
#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kelvora::Engine::ECS;
using DataStructures::QuickDictionaryException;

namespace {

// Counts disposals so tests can see which removals call OnDispose.
struct Item : IEntity {
  // The store's error texts name the type by this string, which is why the expected messages
  // contain "Tests.Item".
  static constexpr std::string_view FullName = "Tests.Item";
  EntityKey gid;
  int disposed = 0;
  std::string name;
  EntityKey GID() const override { return gid; }
  void SetGID(EntityKey value) override { gid = value; }
  void OnDispose(IEntityDB&) override { ++disposed; }
};
// Adds nothing to Item, so a different answer for the two can only come from the type asked for.
struct Other : Item {};

// Appends its own name to the entity's and, when a log is set, records both calls, so the order of
// steps and their disposal can be read back.
struct NameStep : IEntityBuildStep<Item> {
  explicit NameStep(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<std::string>* log = nullptr;
  void OnBuildEntity(IEntityDB&, const std::shared_ptr<Item>& entity) override {
    entity->name += name;
    if (log) log->push_back("build " + name);
  }
  void Dispose() override {
    if (log) log->push_back("dispose " + name);
  }
};

// Returns the text of the error the action throws. The fixed text for a quiet return matches no
// expected message, so a missing error fails the comparison too.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Lists a group's entity ids in storage order, and checks on the way that the walk's index counts
// up from 0 without gaps.
std::vector<int> Ids(IEntityDB& db, int group) {
  std::vector<int> ids;
  db.ExecuteOnGroup<Item>(group, [&](std::shared_ptr<Item>& item, IEntityDB&, int index) {
    EXPECT_EQ(index, static_cast<int>(ids.size()));
    ids.push_back(item->GID().EntityId());
  });
  return ids;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty store and ids
// from 0.
struct EntityStore : ::testing::Test {
  EntityDB store;
  IEntityDB& db = store;
};

}  // namespace

TEST_F(EntityStore, GroupsHandOutIdsAndForgetThemWhenDropped) {
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(db.Create<Item>(3)->GID().EntityId());
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(db.TryRemove<Item>(EntityKey(1, 3)));
  // Ids 0 and 2 are left, so a count would give 2; the next id is 3 because it follows the highest
  // one handed out.
  EXPECT_EQ(db.Create<Item>(3)->GID(), EntityKey(3, 3)) << "removed ids are not handed out again";
  int freeId;
  db.GetFreeIdFromGroup<Item>(3, freeId);
  EXPECT_EQ(freeId, 4);
  for (int id : {0, 2, 3}) EXPECT_TRUE(db.TryRemove<Item>(EntityKey(id, 3)));
  EXPECT_FALSE(db.Exists<Item>(3)) << "the emptied collection is dropped";
  EXPECT_TRUE(db.Exists<Item>()) << "the type entry stays";
  EXPECT_EQ(db.Create<Item>(3)->GID().EntityId(), 0);

  // An id chosen by the caller also moves the next free id: after 40 comes 41. A group that does
  // not exist answers 0.
  db.Create<Item>(EntityKey(40, 7));
  db.GetFreeIdFromType<Item>(freeId);
  EXPECT_EQ(freeId, 41);
  db.GetFreeIdFromGroup<Item>(99, freeId);
  EXPECT_EQ(freeId, 0);
  EXPECT_EQ(MessageOf([&] { db.Create<Item>(-1); }), "Cannot create an entity with invalid id");
}

TEST_F(EntityStore, CreationRunsStepsInOrderAndReportsATakenId) {
  std::vector<std::string> log;
  NameStep a("a"), b("b");
  a.log = b.log = &log;
  auto item = db.Create<Item>(EntityKey(5, 2), {&a, &b});
  EXPECT_EQ(item->name, "ab");
  EXPECT_EQ(item->GID(), EntityKey(5, 2));
  // Each step is disposed right after its own build, before the next step starts.
  EXPECT_EQ(log, (std::vector<std::string>{"build a", "dispose a", "build b", "dispose b"}));

  log.clear();
  // The id is found to be taken only when the entity is added, after the steps have run on it.
  // With steps the message names both ids; without them, as below, it names the type alone.
  EXPECT_EQ(MessageOf([&] { db.Create<Item>(EntityKey(5, 2), {&a}); }),
            "Could not add EntityView to collection typeof : Tests.Item, EntityId : 5, GroupId : 2");
  EXPECT_EQ(log, (std::vector<std::string>{"build a", "dispose a"})) << "the steps ran";
  EXPECT_EQ(MessageOf([&] { db.Create<Item>(EntityKey(5, 2)); }),
            "Could not add EntityView to collection typeof : Tests.Item");
  EXPECT_EQ(db.Count<Item>(2), 1);
  EXPECT_EQ(db.Query<Item>(EntityKey(5, 2)), item);

  EXPECT_EQ(MessageOf([&] { db.Create<Item>(EntityKey(-1, 0)); }), "Cannot create an entity with invalid id");
  EXPECT_THROW(db.Create<Item>(EntityKey(0, -1), {&a}), ArgumentException);

  // A failing step leaves the collection it made, without the entity.
  struct Failing : IEntityBuildStep<Item> {
    void OnBuildEntity(IEntityDB&, const std::shared_ptr<Item>&) override {
      throw std::runtime_error("step");
    }
    void Dispose() override {}
  } failing;
  // The collection for group 9 is made before the step runs, so it outlives the error.
  EXPECT_EQ(MessageOf([&] { db.Create<Item>(9, {&failing}); }), "step");
  EXPECT_TRUE(db.Exists<Item>(9));
  EXPECT_EQ(db.Count<Item>(9), 0);
}

// Other derives from Item, yet neither type sees the other's entities. Ids are separate too: Item
// has only id 0 in group 0, while Other has 0 and 1.
TEST_F(EntityStore, TypesAreKeptApartByTheirExactType) {
  db.Create<Item>(0);
  db.Create<Other>(0);
  db.Create<Other>(0);
  EXPECT_EQ(db.Count<Item>(), 1);
  EXPECT_EQ(db.Count<Other>(), 2);
  EXPECT_FALSE(db.Exists<Item>(EntityKey(1, 0)));
  EXPECT_TRUE(db.Exists<Other>(EntityKey(1, 0)));
}

TEST_F(EntityStore, QueriesAndCounts) {
  // Group 1 gets ids 0 and 1, group 2 gets 0, 1 and 2, and group 1 is made first. The numbers
  // below rest on this layout.
  for (int group : {1, 2, 1, 2, 2}) db.Create<Item>(group)->name = "g" + std::to_string(group);
  EXPECT_EQ(db.Count<Item>(), 5);
  EXPECT_EQ(db.Count<Item>(2), 3);
  // Id 0 occurs once in each of the two groups.
  EXPECT_EQ(
      db.Count<Item>([](std::shared_ptr<Item>& item, IEntityDB&) { return item->GID().EntityId() == 0; }), 2);
  EXPECT_EQ(db.Count<Item>(2, [](std::shared_ptr<Item>&, IEntityDB&, int index) { return index > 0; }), 2);
  EXPECT_TRUE(
      db.Exists<Item>([](std::shared_ptr<Item>& item, IEntityDB&) { return item->GID().GroupId() == 2; }));
  EXPECT_TRUE(db.ExistsEntityId<Item>(2));
  EXPECT_FALSE(db.ExistsEntityId<Item>(3));

  std::shared_ptr<Item> found;
  EXPECT_TRUE(db.TryQuery<Item>(EntityKey(1, 2), found));
  EXPECT_EQ(found->name, "g2");
  EXPECT_FALSE(db.TryQuery<Item>(EntityKey(7, 2), found));
  // A miss clears the output, so the entity found just before does not linger in it.
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(db.TryQuery<Item>(EntityKey::Invalid(), found));
  EXPECT_TRUE(db.TryQueryWithEntityId<Item>(2, found));
  EXPECT_EQ(found->GID(), EntityKey(2, 2));

  std::span<std::shared_ptr<Item>> cells;
  int count = -1;
  EXPECT_TRUE(db.TryQuery<Item>(2, cells, count));
  EXPECT_EQ(count, 3);
  // The span may be longer than the number of entities; only the first count cells are in use.
  EXPECT_GE(cells.size(), 3u);
  EXPECT_FALSE(db.TryQuery<Item>(8, cells, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(db.Query<Item>(1).Count(), 2);
  EXPECT_EQ(db.Query<Item>(8).Count(), 0);
  EXPECT_EQ(db.Query<Item>(2, count).size(), 7u) << "the dense array itself";
  EXPECT_EQ(count, 3);

  std::span<std::shared_ptr<IEntityCollection>> groups;
  EXPECT_TRUE(db.TryQueryGroups<Item>(groups, count));
  EXPECT_EQ(count, 2);
  // Groups come in the order they were created, so group 1 is at index 0.
  EXPECT_EQ(groups[0]->GroupID(), 1);
  EXPECT_EQ(groups[1]->GetValuesArrayGeneric<Item>().Count(), 3);
  // Asking a collection for a type it does not hold gives an empty list, not an error.
  EXPECT_EQ(groups[1]->GetValuesArrayGeneric<Other>().Count(), 0);
  EXPECT_EQ(db.QueryGroups<Item>().Count(), 2);
  EXPECT_EQ(db.QueryGroups<Other>().Count(), 0);
  EXPECT_FALSE(db.TryQueryGroups<Other>(groups, count));

  // Indexes 0 and 2 pass the filter. The result's array still has three cells, one for each entity
  // in the group.
  auto matches = db.Query<Item>(2, [](std::shared_ptr<Item>&, IEntityDB&, int index) { return index != 1; });
  EXPECT_EQ(matches.Count(), 2);
  EXPECT_EQ(matches.ToArrayFast().size(), 3u) << "sized to the group";
  auto all = db.Query<Item>([](std::shared_ptr<Item>&, IEntityDB&) { return true; });
  EXPECT_EQ(all.Count(), 5);
  // A query over the type goes group by group: positions 0 and 1 come from group 1, and position 2
  // is the first of group 2.
  EXPECT_EQ(all[0]->GID(), EntityKey(0, 1));
  EXPECT_EQ(all[2]->GID(), EntityKey(0, 2));

  // The empty answer is the caller's own and leaves the shared empty list untouched.
  auto none = db.Query<Item>(8, [](std::shared_ptr<Item>&, IEntityDB&, int) { return true; });
  EXPECT_EQ(none.Count(), 0);
  none.Add(found);
  EXPECT_EQ(DataStructures::QuickList<std::shared_ptr<Item>>::DefaultList().Count(), 0);
  EXPECT_EQ(db.Count<Item>(8, [](std::shared_ptr<Item>&, IEntityDB&, int) { return true; }), 0);

  // The error names the level that failed: the group id here, then the type, then the entity id.
  // An invalid key is not an error and gives null.
  EXPECT_EQ(MessageOf([&] { db.Query<Item>(8, count); }), "Key 8 not found");
  EXPECT_EQ(MessageOf([&] { db.Query<Other>(1, count); }),
            "The given key '" + EntityTypeName<Other>() + "' was not present in the dictionary.");
  EXPECT_EQ(MessageOf([&] { db.Query<Item>(EntityKey(9, 1)); }), "Key 9 not found");
  EXPECT_EQ(db.Query<Item>(EntityKey::Invalid()), nullptr);
}

TEST_F(EntityStore, WalksGiveTheStoresOwnCells) {
  db.Create<Item>(EntityKey(0, 4));
  db.Create<Item>(EntityKey(0, 5));
  int calls = 0;
  // The lambda's store parameter hides the fixture's member, so the address check shows that the
  // callback receives the very same store.
  db.ExecuteOnType<Item>([&](std::shared_ptr<Item>& item, IEntityDB& store) {
    EXPECT_EQ(&store, &db);
    item->name = "seen";
    ++calls;
  });
  EXPECT_EQ(calls, 2);
  db.ExecuteOnType<Other>([&](std::shared_ptr<Other>&, IEntityDB&) { ++calls; });
  EXPECT_EQ(calls, 2);

  // Writing to the cell swaps the stored pointer without going through Create, so the replacement
  // must already carry the key of the cell it goes into.
  auto replacement = std::make_shared<Item>();
  replacement->gid = EntityKey(0, 4);
  db.ExecuteOnSingle<Item>(EntityKey(0, 4), [&](std::shared_ptr<Item>& cell) { cell = replacement; });
  EXPECT_EQ(db.Query<Item>(EntityKey(0, 4)), replacement);
  // An invalid key is skipped in silence, while a valid key with no entity throws. The text is the
  // same whether the entity or its whole group is missing.
  db.ExecuteOnSingle<Item>(EntityKey::Invalid(), [&](std::shared_ptr<Item>&) { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(MessageOf([&] { db.ExecuteOnSingle<Item>(EntityKey(3, 4), [](std::shared_ptr<Item>&) {}); }),
            "Entity Not Found, ID :3, Group ID :4, Type : Tests.Item");
  EXPECT_EQ(MessageOf([&] { db.ExecuteOnSingle<Item>(EntityKey(3, 6), [](std::shared_ptr<Item>&) {}); }),
            "Entity Not Found, ID :3, Group ID :6, Type : Tests.Item");
}

TEST_F(EntityStore, ChangingAGroupDuringItsWalkIsDetected) {
  for (int i = 0; i < 3; ++i) db.Create<Item>(1);
  // The callback adds to the group being walked, which the walk must report instead of carrying on
  // over a changed collection.
  EXPECT_THROW(db.ExecuteOnGroup<Item>(
                   1, [&](std::shared_ptr<Item>&, IEntityDB& store, int) { store.Create<Item>(1); }),
               InvalidOperationException);
  // Removing the walked entities, down to dropping their collection, never reads freed cells.
  EXPECT_THROW(db.ExecuteOnGroup<Item>(1, [&](std::shared_ptr<Item>& item, IEntityDB& store,
                                              int) { store.TryRemove<Item>(item->GID()); }),
               InvalidOperationException);
  // Dropping the whole type leaves the walked collections alive until the walk ends.
  db.Create<Item>(2);
  int visits = 0;
  db.ExecuteOnType<Item>([&](std::shared_ptr<Item>&, IEntityDB& store) {
    ++visits;
    store.TryRemoveType<Item>();
  });
  // How many cells are still visited after the first callback drops the type is left open, so just
  // one visit is required.
  EXPECT_GE(visits, 1);
  EXPECT_FALSE(db.Exists<Item>());
}

TEST_F(EntityStore, RemovalsDisposeWhatTheyRemove) {
  auto a = db.Create<Item>(1), b = db.Create<Item>(1), c = db.Create<Item>(2);
  EXPECT_FALSE(db.TryRemove<Item>(EntityKey::Invalid()));
  EXPECT_FALSE(db.TryRemove<Item>(EntityKey(0, 9)));
  EXPECT_FALSE(db.TryRemove<Item>(EntityKey(5, 1)));
  // Removals that find nothing must not dispose anything.
  EXPECT_EQ(a->disposed + b->disposed + c->disposed, 0);

  EXPECT_TRUE(db.TryRemove<Item>(a->GID()));
  EXPECT_EQ(a->disposed, 1);
  // Only the test's own pointer is left, so the freed cell was cleared and not merely left out of
  // the count.
  EXPECT_EQ(a.use_count(), 1) << "the store keeps no stale reference";
  EXPECT_TRUE(db.TryRemoveGroup<Item>(2));
  EXPECT_EQ(c->disposed, 1);
  EXPECT_FALSE(db.Exists<Item>(2));
  EXPECT_FALSE(db.TryRemoveGroup<Item>(2));

  EXPECT_FALSE(db.TryRemoveType<Other>());
  EXPECT_TRUE(db.TryRemoveType<Item>());
  // Entity b was the last one stored, and dropping the type disposes it once.
  EXPECT_EQ(b->disposed, 1);
  EXPECT_FALSE(db.Exists<Item>());
  EXPECT_EQ(db.Count<Item>(), 0);
  EXPECT_FALSE(db.TryRemoveType<Item>());
}

TEST_F(EntityStore, SwitchingIdentifiers) {
  auto only = db.Create<Item>(EntityKey(0, 1));
  auto first = db.Create<Item>(EntityKey(0, 2));
  db.Create<Item>(EntityKey(1, 2));

  // Within a group: the collection stays.
  db.SwitchIdentifier<Item>(EntityKey(0, 2), EntityKey(7, 2));
  // A switch changes the key on the same object and does not count as a removal, so OnDispose is
  // not called.
  EXPECT_EQ(first->GID(), EntityKey(7, 2));
  EXPECT_EQ(first->disposed, 0);
  EXPECT_TRUE(db.Exists<Item>(EntityKey(7, 2)));
  EXPECT_FALSE(db.Exists<Item>(EntityKey(0, 2)));

  // The only entity of a group moves out: its collection is dropped.
  EXPECT_TRUE(db.TrySwitchIdentifier<Item>(EntityKey(0, 1), EntityKey(3, 5)));
  EXPECT_FALSE(db.Exists<Item>(1));
  EXPECT_EQ(db.Query<Item>(EntityKey(3, 5)), only);

  struct Case {
    EntityKey from, to;
    const char* message;
  };
  // The cases cover an invalid key on either side, a target taken in the same or another group,
  // and a missing source entity or group.
  const Case failures[] = {
      {EntityKey(-1, 2), EntityKey(0, 2), "Current EntityKey is not valid"},
      {EntityKey(7, 2), EntityKey(0, -2), "New EntityKey is not valid"},
      {EntityKey(7, 2), EntityKey(1, 2), "Failed to add entity to collection! EntityKey: (1, 2)"},
      {EntityKey(7, 2), EntityKey(3, 5), "Failed to add entity to collection! EntityKey: (3, 5)"},
      {EntityKey(9, 2), EntityKey(0, 8), "Key 9 not found"},
      {EntityKey(0, 9), EntityKey(0, 8), "Key 9 not found"},
  };
  // Each case runs through both forms, one that throws and one that returns false, and the same
  // checks must hold after both.
  for (const auto& c : failures) {
    EXPECT_EQ(MessageOf([&] { db.SwitchIdentifier<Item>(c.from, c.to); }), c.message) << c.from.ToString();
    EXPECT_FALSE(db.TrySwitchIdentifier<Item>(c.from, c.to)) << c.from.ToString();
    // Nothing moved and nothing was lost.
    EXPECT_EQ(Ids(db, 2), (std::vector<int>{1, 7}));
    // Two entities in group 2 and the one moved to (3, 5). Group 8 must not appear either, since a
    // failed move may not leave an empty collection behind.
    EXPECT_EQ(db.Count<Item>(), 3);
    EXPECT_FALSE(db.Exists<Item>(8));
  }
  EXPECT_FALSE(db.TrySwitchIdentifier<Other>(EntityKey(7, 2), EntityKey(0, 8)));
  EXPECT_THROW(db.SwitchIdentifier<Other>(EntityKey(7, 2), EntityKey(0, 8)), KeyNotFoundException);
  // Switching a key to itself succeeds, although a target taken by another entity fails.
  EXPECT_TRUE(db.TrySwitchIdentifier<Item>(EntityKey(7, 2), EntityKey(7, 2)));
  EXPECT_EQ(first->GID(), EntityKey(7, 2));
}
