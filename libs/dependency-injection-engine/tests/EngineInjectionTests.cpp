/*
 * Checks that objects cloned through the container's engine, or built by its provider, have their
 * registered members filled. The fixture registers three singletons over a fresh world, builds a
 * provider and resolves the engine from it. A test then writes a template as text, loads it,
 * clones it with engine->Instantiate and inspects the clone's components. The type names in that
 * text must match the names given in the Reflect functions, and TestModule has to run first so
 * that they are known. The static members of Spawner carry a template into a constructor that the
 * container calls and bring the resulting clone back out.
 */
#include <gtest/gtest.h>

#include "Engine/Animation.h"
#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"

namespace {

using namespace Kelvora::DependencyInjection;

class IGreeter {
 public:
  virtual ~IGreeter() = default;
  static void Reflect(Zr::ClassBuilder<IGreeter>& c) { c.Name("DiEngineTests.IGreeter").Interface(); }
};
class Greeter final : public IGreeter {
 public:
  static void Reflect(Zr::ClassBuilder<Greeter>& c) { c.Name("DiEngineTests.Greeter").Base<IGreeter>(); }
};
// Left out of the fixture's registrations on purpose: a class that asks for it makes injection
// throw.
class IMissing {
 public:
  virtual ~IMissing() = default;
  static void Reflect(Zr::ClassBuilder<IMissing>& c) { c.Name("DiEngineTests.IMissing").Interface(); }
};

// Records whether its member was filled when its creation code ran.
class Probe : public Zr::Engine::Behaviour, public IInject {
 public:
  std::shared_ptr<IGreeter> m_greeter;
  // Kept apart from m_greeter because a member filled after Awake would look just the same once
  // the test reads it.
  bool m_awakeSawGreeter = false;
  int m_awakes = 0;
  static void Reflect(Zr::ClassBuilder<Probe>& c) {
    c.Name("DiEngineTests.Probe")
        .Base<Zr::Engine::Behaviour>()
        .Base<IInject>()
        .Inject<&Probe::m_greeter>("m_greeter");
  }

 protected:
  void Awake() override {
    ++m_awakes;
    m_awakeSawGreeter = m_greeter != nullptr;
  }
};

class NeedsMissing : public Zr::Engine::Behaviour, public IInject {
 public:
  // No registration answers this type, so injecting the member fails after the clone already
  // exists.
  std::shared_ptr<IMissing> m_missing;
  static void Reflect(Zr::ClassBuilder<NeedsMissing>& c) {
    c.Name("DiEngineTests.NeedsMissing")
        .Base<Zr::Engine::Behaviour>()
        .Base<IInject>()
        .Inject<&NeedsMissing::m_missing>("m_missing");
  }
};

// A container-built service that is itself injectable.
class InjectedSingleton : public IInject {
 public:
  std::shared_ptr<IEngine> m_engine;
  static void Reflect(Zr::ClassBuilder<InjectedSingleton>& c) {
    c.Name("DiEngineTests.InjectedSingleton")
        .Base<IInject>()
        .Inject<&InjectedSingleton::m_engine>("m_engine");
  }
};

// Built lazily while a hierarchy is being injected; its constructor clones another template.
class ISpawner {
 public:
  virtual ~ISpawner() = default;
  static void Reflect(Zr::ClassBuilder<ISpawner>& c) { c.Name("DiEngineTests.ISpawner").Interface(); }
};
class Spawner final : public ISpawner {
 public:
  // Must be set before ISpawner is first resolved, since the constructor dereferences it. It is
  // static because the container passes the constructor nothing but the engine.
  static inline std::shared_ptr<Zr::Engine::Template> s_template;
  static inline Zr::Engine::GameObject* s_spawned = nullptr;
  explicit Spawner(std::shared_ptr<IEngine> engine) { s_spawned = &engine->Instantiate(*s_template); }
  static void Reflect(Zr::ClassBuilder<Spawner>& c) {
    // Names the parameter list the container uses; the engine argument is resolved by its type
    // when Spawner is built.
    c.Name("DiEngineTests.Spawner").Base<ISpawner>().Constructor<std::shared_ptr<IEngine>>();
  }
};
class NeedsSpawner : public Zr::Engine::Behaviour, public IInject {
 public:
  // Filling this member makes the container build Spawner, which starts a second clone while the
  // first is still being injected.
  std::shared_ptr<ISpawner> m_spawner;
  static void Reflect(Zr::ClassBuilder<NeedsSpawner>& c) {
    c.Name("DiEngineTests.NeedsSpawner")
        .Base<Zr::Engine::Behaviour>()
        .Base<IInject>()
        .Inject<&NeedsSpawner::m_spawner>("m_spawner");
  }
};

// A controller state's script that asks for a service; the animator makes it, not the container.
class StateProbe : public Zr::Engine::StateMachineBehaviour, public IInject {
 public:
  std::shared_ptr<IGreeter> m_greeter;
  static void Reflect(Zr::ClassBuilder<StateProbe>& c) {
    c.Name("DiEngineTests.StateProbe")
        .Base<Zr::Engine::StateMachineBehaviour>()
        .Base<IInject>()
        .Inject<&StateProbe::m_greeter>("m_greeter");
  }
};

// Has no IInject base, so the provider has to decline it.
class Plain {
 public:
  static void Reflect(Zr::ClassBuilder<Plain>& c) { c.Name("DiEngineTests.Plain"); }
};

// The fixture calls this before each test, so the same module name is defined repeatedly in one
// process. A new test class has to be added to this list as well as given a Reflect function.
const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule("DiEngineTests", {&EngineModule()}, [](Zr::ModuleBuilder& m) {
    m.Class<IGreeter>()
        .Class<Greeter>()
        .Class<IMissing>()
        .Class<Probe>()
        .Class<NeedsMissing>()
        .Class<InjectedSingleton>()
        .Class<Plain>()
        .Class<ISpawner>()
        .Class<Spawner>()
        .Class<NeedsSpawner>()
        .Class<StateProbe>();
  });
}

class EngineInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    TestModule();
    EngineServiceCollection services(&world);
    services.AddSingleton<IGreeter, Greeter>();
    services.AddSingleton<InjectedSingleton>();
    // Registering only records the type. Spawner is not constructed here, so tests that never
    // resolve ISpawner can leave s_template null.
    services.AddSingleton<ISpawner, Spawner>();
    provider = services.BuildProvider();
    engine = provider->Resolve<IEngine>();
  }
  // Each call uses the one asset name "T", so a test that needs another asset alongside it adds
  // that under its own name, as with "Controller" and "Inner".
  std::shared_ptr<Zr::Engine::Template> Load(const std::string& text) {
    world.Assets().AddText("T", text);
    return world.Assets().Load<Zr::Engine::Template>("T");
  }

  // Declaration order matters: the world takes the clock's address, and destruction runs in
  // reverse, so the engine and provider references go before the world and the world before the
  // clock.
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::shared_ptr<EngineServiceProvider> provider;
  std::shared_ptr<IEngine> engine;
};

TEST_F(EngineInjection, TemplateMembersAreFilledBeforeAwakeIncludingInactiveChildren) {
  auto tpl = Load(R"({"name": "Screen", "components": [{"type": "DiEngineTests.Probe"}],
        "children": [{"name": "Hidden", "active": false, "components": [{"type": "DiEngineTests.Probe"}]}]})");
  Zr::Engine::GameObject& clone = engine->Instantiate(*tpl);
  EXPECT_TRUE(clone.ActiveSelf());
  // Awake has to wait for injection, yet neither the clone nor the template may end up with a
  // changed active flag.
  EXPECT_TRUE(tpl->ActiveSelf());
  auto* root = clone.GetComponent<Probe>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_awakes, 1);
  EXPECT_TRUE(root->m_awakeSawGreeter);

  // The hidden panel's creation code runs only when it is shown, and must find its services.
  auto* hidden = clone.GetTransform().Find("Hidden")->GetGameObject().GetComponent<Probe>();
  EXPECT_EQ(hidden->m_awakes, 0);
  hidden->GetGameObject().SetActive(true);
  EXPECT_EQ(hidden->m_awakes, 1);
  EXPECT_TRUE(hidden->m_awakeSawGreeter);
}

// The state behaviours of every animator in a clone, inactive children included, get their
// members; an animator created outside the container does not.
TEST_F(EngineInjection, AnimatorStateBehavioursOfAClone) {
  world.Assets().AddText("Controller", R"({"layers": [{"name": "Base", "defaultState": "Idle", "states": [
        {"name": "Idle", "behaviours": [{"type": "DiEngineTests.StateProbe"}]}]}]})");
  auto tpl = Load(
      R"({"name": "Root", "components": [{"type": "Engine.Animator", "fields": {"m_controller": "Controller"}}],
        "children": [{"name": "Hidden", "active": false,
                      "components": [{"type": "Engine.Animator", "fields": {"m_controller": "Controller"}}]}]})");
  Zr::Engine::GameObject& clone = engine->Instantiate(*tpl);
  for (Zr::Engine::GameObject* object : {&clone, &clone.GetTransform().Find("Hidden")->GetGameObject()}) {
    auto* state = object->GetComponent<Zr::Engine::Animator>()->GetBehaviour<StateProbe>();
    ASSERT_NE(state, nullptr) << object->Name();
    EXPECT_NE(state->m_greeter, nullptr) << object->Name();
  }
  // Cloning straight through the world bypasses the container. The null member shows that the
  // filled ones above came from engine->Instantiate and not from the animator.
  Zr::Engine::GameObject& outside = world.Instantiate(*tpl);
  EXPECT_EQ(outside.GetComponent<Zr::Engine::Animator>()->GetBehaviour<StateProbe>()->m_greeter, nullptr);
}

TEST_F(EngineInjection, InactiveTemplateAndLiveOriginalKeepTheirFlags) {
  auto tpl = Load(R"({"name": "Off", "active": false, "components": [{"type": "DiEngineTests.Probe"}]})");
  Zr::Engine::GameObject& clone = engine->Instantiate(*tpl);
  EXPECT_FALSE(clone.ActiveSelf());
  EXPECT_FALSE(tpl->ActiveSelf());
  EXPECT_NE(clone.GetComponent<Probe>()->m_greeter, nullptr);
  // Injection does not depend on the active flag but Awake does: the member is filled while the
  // count stays 0.
  EXPECT_EQ(clone.GetComponent<Probe>()->m_awakes, 0);

  Zr::Engine::GameObject& live = world.CreateGameObject("Live");
  live.SetActive(false);
  live.AddComponent<Probe>();
  Zr::Engine::GameObject& liveClone = engine->Instantiate(live);
  EXPECT_FALSE(live.ActiveSelf());
  EXPECT_FALSE(liveClone.ActiveSelf());

  // Given a component, Instantiate returns the matching component of the copy, so the owner's
  // address must differ from the original's.
  Probe& probeClone = engine->Instantiate(*live.GetComponent<Probe>());
  EXPECT_NE(&probeClone.GetGameObject(), &live);
  EXPECT_NE(probeClone.m_greeter, nullptr);
}

TEST_F(EngineInjection, FailedInjectionReachesTheCallerAndLeavesTheOriginalAsItWas) {
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    Zr::Engine::GameObject& live = world.CreateGameObject("Broken");
    live.SetActive(active);
    live.AddComponent<NeedsMissing>();
    // Read after the original is created and again on each pass, so leftovers of an earlier pass
    // do not count. With n roots here, the failed call must leave n + 1, because the half-injected
    // clone stays in the world.
    std::size_t roots = world.RootObjects().size();
    EXPECT_THROW(engine->Instantiate(live), Zr::Exception);
    EXPECT_EQ(live.ActiveSelf(), active);
    // The clone is not left switched off either: it took the original's flag.
    ASSERT_EQ(world.RootObjects().size(), roots + 1);
    EXPECT_EQ(world.RootObjects().back()->ActiveSelf(), active);

    auto tpl = Load(R"({"name": "T", "components": [{"type": "DiEngineTests.NeedsMissing"}]})");
    // The text gives no active flag, so it is set here on both passes.
    tpl->SetActive(active);
    EXPECT_THROW(engine->Instantiate(*tpl), Zr::Exception);
    EXPECT_EQ(tpl->ActiveSelf(), active);
  }
}

TEST_F(EngineInjection, CloningDuringInjectionLeavesTheOuterCloneComplete) {
  world.Assets().AddText("Inner", R"({"name": "Inner", "components": [{"type": "DiEngineTests.Probe"}]})");
  // Has to precede the outer Instantiate, which resolves ISpawner and so runs the constructor that
  // reads it.
  Spawner::s_template = world.Assets().Load<Zr::Engine::Template>("Inner");
  auto outer = Load(R"({"name": "Outer", "components": [{"type": "DiEngineTests.NeedsSpawner"}],
        "children": [{"name": "A", "components": [{"type": "DiEngineTests.Probe"}]},
                     {"name": "B", "components": [{"type": "DiEngineTests.Probe"}]}]})");
  Zr::Engine::GameObject& clone = engine->Instantiate(*outer);
  ASSERT_NE(Spawner::s_spawned, nullptr);
  EXPECT_NE(Spawner::s_spawned->GetComponent<Probe>()->m_greeter, nullptr);
  // Both children belong to the outer clone that was in progress when the nested one ran. Each
  // must still get its greeter before its own Awake.
  for (const char* child : {"A", "B"})
    EXPECT_TRUE(clone.GetTransform().Find(child)->GetGameObject().GetComponent<Probe>()->m_awakeSawGreeter)
        << child;
  // A static would otherwise keep the template alive after the fixture's world is gone.
  Spawner::s_template.reset();
}

TEST_F(EngineInjection, ScopesResolveTheirOwnEngineAndProvider) {
  auto child = std::dynamic_pointer_cast<EngineServiceProvider>(provider->CreateScope());
  ASSERT_NE(child, nullptr);
  // Both sides are converted to the same base pointer type, so the comparison is about object
  // identity.
  EXPECT_EQ(child->Resolve<IServiceProvider>().get(), static_cast<IServiceProvider*>(child.get()));
  EXPECT_EQ(provider->Resolve<IServiceProvider>().get(), static_cast<IServiceProvider*>(provider.get()));
  EXPECT_EQ(child->Resolve<IEngine>().get(), static_cast<IEngine*>(child->GetEngine().get()));
  // Each scope has an engine of its own, so what a clone receives is resolved in the scope whose
  // engine made it.
  EXPECT_NE(child->Resolve<IEngine>(), provider->Resolve<IEngine>());
  EXPECT_EQ(child->Parent(), provider);
}

TEST_F(EngineInjection, ContainerInstancesAndPlainObjects) {
  // A singleton that is injectable has its members before Resolve returns.
  auto singleton = provider->Resolve<InjectedSingleton>();
  EXPECT_EQ(singleton->m_engine, engine);

  auto plain = std::make_shared<Plain>();
  EXPECT_FALSE(provider->TryInject(Zr::ObjectPtr::From(plain)));
  // An empty pointer is answered with false, not an exception.
  EXPECT_FALSE(provider->TryInject(Zr::ObjectPtr()));

  // BuildProvider has already initialized the provider, so a second call must be refused.
  EXPECT_THROW(provider->Initialize(provider->Wrapped()), Zr::Exception);
  // EXPECT_THROW discards the exception, so the call is repeated to read its message. If nothing
  // were thrown, the check above would already have failed.
  try {
    provider->Initialize(provider->Wrapped());
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "Already initialized");
  }

  // Nothing in this test resolves IGreeter before this point, so the later Resolve cannot simply
  // return an instance the test obtained earlier.
  provider->Dispose();
  EXPECT_TRUE(provider->IsDisposed());
  // Resolution still reaches the wrapped provider.
  EXPECT_NE(provider->Resolve<IGreeter>(), nullptr);
}

}  // namespace
