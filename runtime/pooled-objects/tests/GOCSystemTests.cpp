/*
 * Checks object pooling and component events in a real world: who hears what in which order, which
 * slot or handle is reused, what iteration yields and what a failure says. Test components and
 * receivers write short strings to one shared journal, which Fixture clears, so a test can compare
 * a whole sequence of calls. Fixture also declares the component types before it creates the
 * system, because a later declaration throws. Further tests drive the type registry, the sparse
 * set and the component set directly, and the last two cover gameplay systems that subscribe to
 * the pools.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/GOCS/GOCSystem.h"
#include "ZibbleRaiders/GOCS/GameplaySystems.h"

using namespace ZibbleRaiders::GOCS;

namespace {

// One list for the whole process, built on first use. Tests clear it again after their set-up
// steps so that a comparison covers just the calls that follow.
std::vector<std::string>& Journal() {
  static std::vector<std::string> j;
  return j;
}

class Mover : public Zr::Engine::Behaviour {
 public:
  std::string Tag;
  static void Reflect(Zr::ClassBuilder<Mover>& c) {
    c.Name("GocsTests.Mover").Base<Zr::Engine::Behaviour>().Field<&Mover::Tag>("Tag");
  }
};
// Not registered itself: counts as a Mover.
class FastMover : public Mover {
 public:
  static void Reflect(Zr::ClassBuilder<FastMover>& c) { c.Name("GocsTests.FastMover").Base<Mover>(); }
};
class Marker : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<Marker>& c) {
    c.Name("GocsTests.Marker").Base<Zr::Engine::Behaviour>();
  }
};
// Known to reflection but left out of the Declare calls in RegisterOnce, so iterating it or
// subscribing a receiver for it fails with "Unknown type ".
class Unregistered : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<Unregistered>& c) {
    c.Name("GocsTests.Unregistered").Base<Zr::Engine::Behaviour>();
  }
};
// A game type by name, declared after the test's own types.
class BeamView : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<BeamView>& c) {
    c.Name("GocsTests.BeamView").Base<Zr::Engine::Behaviour>();
  }
};
// Hears its own object's life.
class Own : public Zr::Engine::Behaviour, public IComponent {
 public:
  void OnAwake(GOCSystem&) override { Journal().push_back("own.awake"); }
  void OnCreated(GOCSystem&) override { Journal().push_back("own.created"); }
  void OnDestroyed(GOCSystem&) override { Journal().push_back("own.destroyed"); }
  static void Reflect(Zr::ClassBuilder<Own>& c) { c.Name("GocsTests.Own").Base<Zr::Engine::Behaviour>(); }
};

// Puts its own name before each entry, so two receivers of one event stay apart in the journal.
// The tag is read during the call: a Tag from the template's fields is already set when awake is
// heard.
class MoverReceiver : public IComponentAwake<Mover>,
                      public IComponentCreated<Mover>,
                      public IComponentDestroyed<Mover> {
 public:
  explicit MoverReceiver(std::string name) : m_name(std::move(name)) {}
  void OnComponentAwake(Mover* m) override { Journal().push_back(m_name + ".awake:" + m->Tag); }
  void OnComponentCreated(Mover* m) override { Journal().push_back(m_name + ".created:" + m->Tag); }
  void OnComponentDestroyed(Mover* m) override { Journal().push_back(m_name + ".destroyed:" + m->Tag); }

 private:
  std::string m_name;
};

// The handler stays empty because subscribing this receiver is expected to throw.
class UnregisteredReceiver : public IComponentCreated<Unregistered> {
 public:
  void OnComponentCreated(Unregistered*) override {}
};

// The initialiser of a function-local static runs once per process, so every Fixture may call this
// and only the first call defines the module and declares the types.
void RegisterOnce() {
  static const bool once = [] {
    Module();
    Zr::Registry::Instance().DefineModule("GocsTests", {&Module()}, [](Zr::ModuleBuilder& m) {
      m.Class<Mover>()
          .Class<FastMover>()
          .Class<Marker>()
          .Class<Unregistered>()
          .Class<Own>()
          .Class<BeamView>();
    });
    // The order decides the indexes: types outside the game's eleven are numbered as they are
    // declared, so Mover becomes 11 and Marker 12. BeamView is declared last and still gets 3, a
    // game slot.
    ComponentTypeIndex::Declare<Mover>({"Mover"});
    ComponentTypeIndex::Declare<Marker>({"Marker"});
    ComponentTypeIndex::Declare<BeamView>({"GocsTests.BeamView"});
    return true;
  }();
  (void)once;
}

// Both lists are pasted in as JSON text, so callers pass complete arrays. Create is handed the raw
// pointer, which is why each test keeps the shared one in a local.
std::shared_ptr<Zr::Engine::Template> Tpl(const std::string& components, const std::string& children = "[]",
                                          const std::string& name = "T") {
  return Zr::Engine::Template::FromText(
      R"({"name": ")" + name + R"(", "components": )" + components + R"(, "children": )" + children + "}",
      name);
}

// Clock stands before World because members are built in declaration order and World takes its
// address. Receiver is subscribed first, so its entries come before those of receivers a test adds
// later.
struct Fixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  GOCSystem* Gocs = nullptr;
  MoverReceiver Receiver{"r"};
  Fixture() {
    // Must come before the system is added: once the fixture is complete the register is closed
    // and Declare throws.
    RegisterOnce();
    Journal().clear();
    Gocs = &World.CreateGameObject("Setup").AddComponent<GOCSystem>();
    Gocs->ComponentEvents.Subscribe(Receiver);
  }
  // Gives the tags of the live movers in iteration order, which the slot tests compare; objects
  // returned to the pool do not appear.
  std::vector<std::string> Tags() {
    std::vector<std::string> tags;
    for (Mover* m : Gocs->IterateComponents<Mover>()) tags.push_back(m->Tag);
    return tags;
  }
};

using Strings = std::vector<std::string>;

}  // namespace

// The game's eleven types keep indexes 0 to 10 whoever declares them first; the others follow in
// declaration order, and a game slot nobody declared stays empty.
TEST(GOCSystem, GameTypesKeepTheirFixedIndexesAndOthersFollowInDeclarationOrder) {
  Fixture f;
  EXPECT_TRUE(ComponentTypeIndex::RegisterClosed());
  const auto& game = ComponentTypeIndex::GameComponentTypes();
  ASSERT_EQ(game.size(), 11u);
  EXPECT_EQ(game[0], "VehicleAudio");
  EXPECT_EQ(game[1], "TransformView");
  EXPECT_EQ(game[8], "ChildOfTargetReferenceView");
  EXPECT_EQ(game[10], "OverheadIndicatorView");
  EXPECT_EQ(ComponentTypeIndex::GetComponentTypeIndex<BeamView>(), 3);
  EXPECT_EQ(ComponentTypeIndex::GetComponentTypeIndex<Mover>(), 11);
  EXPECT_EQ(ComponentTypeIndex::GetComponentTypeIndex<Marker>(), 12);
  EXPECT_EQ(ComponentTypeIndex::GetType(3).Name, "GocsTests.BeamView");
  EXPECT_EQ(ComponentTypeIndex::GetType(0).Name, "VehicleAudio");
  // The name comes from the fixed list, but no type was declared for this slot, so its Is stays
  // null.
  EXPECT_EQ(ComponentTypeIndex::GetType(0).Is, nullptr);
  EXPECT_THROW(ComponentTypeIndex::Declare<Unregistered>({"Unregistered"}), Zr::InvalidOperationException);
}

TEST(GOCSystem, ReturnedObjectIsHandedOutAgainWithCreationEventsOnlyAndAtTheNewPose) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover", "fields": {"Tag": "a"}}, {"type": "GocsTests.Own"}])");
  // The pool has no object for this template yet, so one is made, and awake is heard before
  // created.
  Zr::Engine::GameObject& first = f.Gocs->Create(tpl.get(), {1, 2, 3}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(Journal(), (Strings{"r.awake:a", "own.awake", "r.created:a", "own.created"}))
      << "receivers hear before the object's own components";
  Journal().clear();

  f.Gocs->Destroy(first);
  EXPECT_EQ(Journal(), (Strings{"r.destroyed:a", "own.destroyed"}));
  EXPECT_FALSE(first.ActiveSelf());
  EXPECT_TRUE(f.Tags().empty());
  Journal().clear();

  // The freed object comes back at the same address. Awake belongs to its first creation and is
  // not repeated, while the pose changes from (1, 2, 3) to (4, 5, 6).
  Zr::Engine::GameObject& again = f.Gocs->Create(tpl.get(), {4, 5, 6}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(&again, &first);
  EXPECT_TRUE(again.ActiveSelf());
  EXPECT_EQ(again.GetTransform().Position(), glm::vec3(4, 5, 6));
  EXPECT_EQ(Journal(), (Strings{"r.created:a", "own.created"}));
  EXPECT_EQ(f.Gocs->InstanceCount(tpl.get()), 1);
}

TEST(GOCSystem, TheLowestFreeSlotIsReusedAndIterationFollowsTheDenseOrder) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover"}])");
  std::vector<Zr::Engine::GameObject*> objects;
  for (const char* tag : {"0", "1", "2"}) {
    objects.push_back(&f.Gocs->Create(tpl.get()));
    // The tag stays on the component while its object is pooled, so it later shows which object
    // came back.
    objects.back()->GetComponent<Mover>()->Tag = tag;
  }
  EXPECT_EQ(f.Tags(), (Strings{"0", "1", "2"}));

  // The dense order goes from [0, 1, 2] to [2, 1]: the hole at the front is filled from the end
  // instead of shifting the rest.
  f.Gocs->Destroy(*objects[0]);
  EXPECT_EQ(f.Tags(), (Strings{"2", "1"})) << "the last live object moves into the returned one's place";

  // Now slots 0 and 1 are free and the dense order is [2]. Slot 1 was freed last, yet slot 0 is
  // handed out first; each reused object joins at the end, giving [2, 0] and then [2, 0, 1].
  f.Gocs->Destroy(*objects[1]);
  EXPECT_EQ(&f.Gocs->Create(tpl.get()), objects[0]) << "slot 0 before slot 1";
  EXPECT_EQ(&f.Gocs->Create(tpl.get()), objects[1]);
  EXPECT_EQ(f.Gocs->InstanceCount(tpl.get()), 3);
  EXPECT_EQ(f.Tags(), (Strings{"2", "0", "1"}));
}

TEST(GOCSystem, WhichComponentsOfATemplateCount) {
  // createdEvents is the exact journal expected from one created event; the tags that iteration
  // should yield are derived from it.
  struct Case {
    const char* name;
    std::string components, children;
    Strings createdEvents;
  };
  const std::vector<Case> cases = {
      {"registered component on an inactive child is not seen",
       "[]",
       R"([{"name": "Off", "active": false, "components": [{"type": "GocsTests.Mover", "fields": {"Tag": "x"}}]}])",
       {}},
      {"a derived class counts as its registered base",
       R"([{"type": "GocsTests.FastMover", "fields": {"Tag": "fast"}}])",
       "[]",
       {"r.created:fast"}},
      {"two components of one type: one call each, then the own components",
       R"([{"type": "GocsTests.Own"}, {"type": "GocsTests.Mover", "fields": {"Tag": "p"}}])",
       R"([{"name": "Child", "components": [{"type": "GocsTests.Mover", "fields": {"Tag": "c"}}]}])",
       {"r.created:p", "r.created:c", "own.created"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto tpl = Tpl(c.components, c.children);
    Zr::Engine::GameObject& o = f.Gocs->Create(tpl.get());
    Journal().clear();
    // Create has already fired its events and the journal was cleared, so this shows the repeat
    // alone: created without awake, and no second entry in the iteration.
    f.Gocs->InvokeInstanceCreatedEvent(o);
    EXPECT_EQ(Journal(), c.createdEvents);
    Strings expectedTags;
    // "r.created:" is 10 characters long, so "r.created:fast" leaves "fast". Entries of Own are
    // skipped because Own is not iterated as a Mover.
    for (const std::string& e : c.createdEvents)
      if (e.starts_with("r.created:")) expectedTags.push_back(e.substr(10));
    EXPECT_EQ(f.Tags(), expectedTags);
  }
}

TEST(GOCSystem, AnUnsubscribedReceiverStopsHearingAndTheOtherGoesOn) {
  Fixture f;
  MoverReceiver second{"s"};
  f.Gocs->ComponentEvents.Subscribe(second);
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover", "fields": {"Tag": "m"}}])");
  f.Gocs->Create(tpl.get());
  f.Gocs->ComponentEvents.Unsubscribe(f.Receiver);
  Journal().clear();
  // The first object is still live, so this is a new one and the remaining receiver hears its
  // awake too.
  Zr::Engine::GameObject& o = f.Gocs->Create(tpl.get());
  f.Gocs->Destroy(o);
  EXPECT_EQ(Journal(), (Strings{"s.awake:m", "s.created:m", "s.destroyed:m"}));
}

TEST(GOCSystem, IteratingATypeNeverInstantiatedYieldsNothing) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover"}])");
  f.Gocs->Create(tpl.get());
  int markers = 0;
  // Marker is declared, so asking for it is valid and gives an empty range; an undeclared type
  // throws instead.
  for (Marker* m : f.Gocs->IterateComponents<Marker>()) markers += m != nullptr;
  EXPECT_EQ(markers, 0);
}

TEST(GOCSystem, FailuresNameWhatWentWrong) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover"}])");
  // Made by the world directly, so the pools do not know it and refuse to take it back.
  Zr::Engine::GameObject& loose = f.World.CreateGameObject("Loose");
  UnregisteredReceiver unregistered;
  // Turns an action into the message of the exception it throws. An action that throws nothing
  // gives "no error", which matches none of the expected texts.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const Zr::Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { f.Gocs->Create(nullptr); }), "Template is null");
  EXPECT_EQ(message([&] { f.Gocs->Destroy(loose); }), "Unknown or non-pooled scene object Loose");
  EXPECT_EQ(message([&] { f.Gocs->InvokeInstanceCreatedEvent(loose); }),
            "Unknown or non-pooled scene object Loose");
  EXPECT_TRUE(message([&] { f.Gocs->IterateComponents<Unregistered>(); }).starts_with("Unknown type "));
  EXPECT_TRUE(message([&] { f.Gocs->ComponentEvents.Subscribe(unregistered); }).starts_with("Unknown type "));

  // The object is returned to the pool and then destroyed through the world, behind the pool's
  // back. Its slot still counts as free, so the next Create picks it and finds the object gone.
  Zr::Engine::GameObject& pooled = f.Gocs->Create(tpl.get());
  f.Gocs->Destroy(pooled);
  f.World.Destroy(pooled);
  f.World.Tick();
  EXPECT_EQ(message([&] { f.Gocs->Create(tpl.get()); }), "Pooled SceneObject was prematurely destroyed");
}

TEST(GOCSystem, ReturningAFreeObjectAgainChangesNothing) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover"}])");
  Zr::Engine::GameObject& a = f.Gocs->Create(tpl.get());
  Zr::Engine::GameObject& b = f.Gocs->Create(tpl.get());
  a.GetComponent<Mover>()->Tag = "a";
  b.GetComponent<Mover>()->Tag = "b";
  // The dense order runs from [a, b] to [b], then [b, a] when a is reused, then [a] once b goes
  // back. The second return of b must leave that last state alone: no event, and c still live.
  f.Gocs->Destroy(a);
  Zr::Engine::GameObject& c = f.Gocs->Create(tpl.get());  // a again, with a's freed handle
  f.Gocs->Destroy(b);
  Journal().clear();
  f.Gocs->Destroy(b);
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(f.Gocs->IsLive(c));
  EXPECT_EQ(f.Tags(), (Strings{"a"}));
}

// Pooled objects live outside the system's object and hold the system to return to: they go with
// it, live or pooled, before any of them can update again.
TEST(GOCSystem, ThePoolsObjectsGoWithTheSystem) {
  Fixture f;
  auto tpl = Tpl(R"([{"type": "GocsTests.Mover"}])");
  Zr::Engine::GameObject& live = f.Gocs->Create(tpl.get());
  Zr::Engine::GameObject& pooled = f.Gocs->Create(tpl.get());
  f.Gocs->Destroy(pooled);
  // Moving the live object under another parent shows that its end does not depend on where it
  // hangs in the hierarchy.
  live.GetTransform().SetParent(&f.World.CreateGameObject("Target").GetTransform(), true);
  // The plain references dangle once the objects are destroyed, so the checks go through Ref,
  // whose Get gives null by then.
  const Zr::Engine::Ref<Zr::Engine::GameObject> liveRef(&live), pooledRef(&pooled);
  f.World.Destroy(f.Gocs->GetGameObject());
  f.World.Tick();
  EXPECT_EQ(liveRef.Get(), nullptr);
  EXPECT_EQ(pooledRef.Get(), nullptr);
}

namespace {
// Each N makes a distinct type, a cheap way to fill the registry.
template <int N>
class Numbered : public Zr::Engine::Behaviour {};
// The fold over the comma operator registers in rising N. All of them share the name "N" and still
// count separately, so types are told apart by their C++ type.
template <int... N>
void RegisterNumbered(ComponentTypeRegistry& r, std::integer_sequence<int, N...>) {
  (r.RegisterComponentType(ComponentTypeInfo::Of<Numbered<N>>("N")), ...);
}
struct NotAComponent {};
}  // namespace

// Works on a registry of its own, so filling and closing it leaves the process-wide indexes alone.
TEST(ComponentTypeRegistry, RegistrationFaults) {
  ComponentTypeRegistry r;
  EXPECT_TRUE(r.RegisterComponentType(ComponentTypeInfo::Of<Mover>("Mover")));
  EXPECT_FALSE(r.RegisterComponentType(ComponentTypeInfo::Of<Mover>("Mover"))) << "again: nothing changes";
  EXPECT_EQ(r.TypeCount(), 1);
  try {
    r.RegisterComponentType(ComponentTypeInfo::Of<NotAComponent>("NotAComponent"));
    ADD_FAILURE();
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "Component types must inherit from Engine.Component");
  }
  // Mover holds index 0, so the 63 numbered types take 1 to 63 and fill all 64 places; Marker
  // would be the 65th.
  RegisterNumbered(r, std::make_integer_sequence<int, 63>());
  EXPECT_EQ(r.TypeCount(), 64);
  EXPECT_EQ(r.GetComponentTypeIndex(typeid(Numbered<62>)), 63);
  try {
    r.RegisterComponentType(ComponentTypeInfo::Of<Marker>("Marker"));
    ADD_FAILURE();
  } catch (const Zr::IndexOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "Maximum number of types reached!");
  }
  // The registry is still full, yet the error is now the one for a closed register: that check
  // comes before the one for space.
  r.FinalizeRegister();
  EXPECT_EQ(r.GetType(0).Name, "Mover");
  try {
    r.RegisterComponentType(ComponentTypeInfo::Of<Marker>("Marker"));
    ADD_FAILURE();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "Register is closed, cannot add more components at this time");
  }
}

TEST(SparseSet, HandlesAreStableAndTheLastFreedIsReusedFirst) {
  SparseSet<int> s(1);
  const int a = s.Add(10), b = s.Add(20), c = s.Add(30);  // grows twice
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{0, 1, 2}));
  // The values go from [10, 20, 30] to [30, 20]. Handle c now leads to position 0, which is why
  // callers keep handles and not positions.
  s.Remove(a);
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Data()[0], 30) << "the last value moves into the hole";
  EXPECT_EQ(s.GetHandleFromData(0), c);
  EXPECT_EQ(s.GetRef(c), 30);
  EXPECT_EQ(s.GetRef(b), 20);
  // Handles 0 and then 2 are free, so the next two Adds take 2 and 0. With none left to reuse, the
  // third gets the new handle 3.
  s.Remove(c);
  EXPECT_EQ(s.Add(40), c) << "most recently freed first";
  EXPECT_EQ(s.Add(50), a);
  EXPECT_EQ(s.Add(60), 3);
  // Handle 7 was never given out; removing it throws instead of being ignored.
  EXPECT_THROW(s.Remove(7), Zr::InvalidOperationException);
  // b is handle 1 and three values remain after it goes, 60, 40 and 50. Reading through the freed
  // handle throws.
  s.Remove(b);
  try {
    s.GetRef(b);
    ADD_FAILURE();
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "GetRef<int>: Out of bounds 1 >= 3");
  }
}

TEST(ComponentSet, MembersAndPositions) {
  ComponentSet s;
  s.Add(0);
  s.Add(3);
  s.Add(63);
  EXPECT_EQ(s.Count(), 3);
  // A member's position is the number of members with a lower index: 3 has only 0 below it, 63 has
  // 0 and 3.
  EXPECT_EQ(s.GetIndex(3), 1);
  EXPECT_EQ(s.GetIndex(63), 2);
  ComponentSet sub;
  sub.Add(3);
  EXPECT_TRUE(s.Contains(sub));
  // With {3, 4} the set {0, 3, 63} no longer holds every member. And returns the common members as
  // a mask with one bit per index, here bit 3 alone, which is 8.
  sub.Add(4);
  EXPECT_FALSE(s.Contains(sub));
  EXPECT_EQ(ComponentSet::And(s, sub), uint64_t{1} << 3);
  s.Remove(3);
  EXPECT_FALSE(s.Contains(3));
}

namespace {
// A view-side system that hears movers and keeps its per-view-update step.
class MoverSystem : public ZibbleRaiders::GameplaySystemBase, public IComponentCreated<Mover> {
 public:
  std::string Tag;
  int Updates = 0;
  void OnComponentCreated(Mover* m) override { Journal().push_back(Tag + ".created:" + m->Tag); }
  void SystemUpdate() override { ++Updates; }
  void SystemDestroy() override { Journal().push_back(Tag + ".destroy"); }
};
// Keeps the default step.
class IdleSystem : public ZibbleRaiders::GameplaySystemBase, public IComponentCreated<Mover> {
 public:
  void OnComponentCreated(Mover*) override { Journal().push_back("idle.created"); }
};
// Never added to an object, so Get has to fail and name this type.
class MissingSystem : public ZibbleRaiders::GameplaySystemBase {};
}  // namespace

TEST(GameplaySystems, GetFindsTheEarliestSystemInHierarchyOrderOrNamesTheMissingType) {
  Fixture f;
  Zr::Engine::GameObject& root = f.World.CreateGameObject("Systems");
  Zr::Engine::GameObject& child = f.World.CreateGameObject("Child", &root.GetTransform());
  // The child gets its system first, so the result can only come from hierarchy order and not from
  // the order of adding.
  child.AddComponent<MoverSystem>().Tag = "child";
  root.AddComponent<MoverSystem>().Tag = "root";
  ZibbleRaiders::GameplaySystemList list;
  list.Collect(root);
  EXPECT_EQ(list.Get<MoverSystem>().Tag, "root") << "parents before children";
  try {
    list.Get<MissingSystem>();
    ADD_FAILURE();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_TRUE(e.Message().starts_with("System not found: ")) << e.Message();
    EXPECT_NE(e.Message().find("MissingSystem"), std::string::npos) << e.Message();
  }
}

TEST(GameplaySystems, ADefaultSystemIsSwitchedOffAtItsFirstUpdateButKeepsHearingThePools) {
  Fixture f;
  Zr::Engine::GameObject& root = f.World.CreateGameObject("Systems");
  auto& idle = root.AddComponent<IdleSystem>();
  auto& mover = root.AddComponent<MoverSystem>();
  mover.Tag = "m";
  GOCSystem* pools = f.Gocs;
  // Set before the first Tick because Start asks for the pools to subscribe. The lambda captures
  // the local pointer by reference, so clearing that pointer later cuts off both systems at once.
  idle.GOCSSource = mover.GOCSSource = [&pools] { return pools; };
  f.World.Tick();  // Start: subscribe, SystemInit
  ZibbleRaiders::GameplaySystemList list;
  // The list holds the systems found at this moment, so it is collected after both were added.
  list.Collect(root);
  list.InvokeUpdate();
  list.InvokeUpdate();
  EXPECT_FALSE(idle.Enabled());
  EXPECT_EQ(mover.Updates, 2);

  auto tpl = Tpl(R"([{"type": "GocsTests.Mover", "fields": {"Tag": "x"}}])");
  Journal().clear();
  f.Gocs->Create(tpl.get());
  // Receivers are called in the order they subscribed: the fixture's, then idle, then mover. Idle
  // still hears although its update is switched off.
  EXPECT_EQ(Journal(), (Strings{"r.awake:x", "r.created:x", "idle.created", "m.created:x"}));

  // The game forgot the set-up: the pools are out of reach, the systems still end.
  pools = nullptr;
  Journal().clear();
  // OnDestroy finds no pools, skips Unsubscribe and still calls SystemDestroy. Only MoverSystem
  // writes an entry there.
  f.World.Destroy(root);
  f.World.Tick();
  EXPECT_EQ(Journal(), (Strings{"m.destroy"}));
}
