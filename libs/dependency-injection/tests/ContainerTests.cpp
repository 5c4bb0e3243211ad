/*
 * Runs the container against small reflected fixture types and checks which object comes out,
 * which scope built it, how often creation and disposal are signalled and how errors read. The
 * tests fill a ServiceCollection, build a provider and resolve from it or from child scopes. The
 * fixture module must be defined first, because constructors and base types are found through
 * reflection. Tracked counts its disposals in a static shared by all tests, so a test that checks
 * the count first sets it to zero.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Kelvora/DependencyInjection/ServiceCollection.h"

using namespace Kelvora::DependencyInjection;

namespace Fixture {

struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::string Name() const = 0;
  static void Reflect(Zr::ClassBuilder<IGreeter>& c) { c.Name("Fixture.IGreeter").Interface(); }
};
// Hello and Hi differ in the name they return, which shows which registration or scope supplied a
// greeter.
struct Hello : IGreeter {
  std::string Name() const override { return "Hello"; }
  static void Reflect(Zr::ClassBuilder<Hello>& c) { c.Name("Fixture.Hello").Base<IGreeter>(); }
};
struct Hi : IGreeter {
  std::string Name() const override { return "Hi"; }
  static void Reflect(Zr::ClassBuilder<Hi>& c) { c.Name("Fixture.Hi").Base<IGreeter>(); }
};
// Declares no base, so registering it as an IGreeter is refused.
struct Unrelated {
  static void Reflect(Zr::ClassBuilder<Unrelated>& c) { c.Name("Fixture.Unrelated"); }
};
// Has a constructor that needs an int but declares none to reflection, so Construct finds nothing
// to call.
struct NoCtor {
  explicit NoCtor(int) {}
  static void Reflect(Zr::ClassBuilder<NoCtor>& c) { c.Name("Fixture.NoCtor"); }
};
// Needs a greeter: used to see from which scope constructor parameters come.
struct Consumer {
  explicit Consumer(std::shared_ptr<IGreeter> g) : greeter(std::move(g)) {}
  std::shared_ptr<IGreeter> greeter;
  static void Reflect(Zr::ClassBuilder<Consumer>& c) {
    c.Name("Fixture.Consumer").Constructor<std::shared_ptr<IGreeter>>();
  }
};
// Declared ahead because CycleA and CycleB name each other; a shared_ptr parameter needs no
// complete type here.
struct CycleB;
struct CycleA {
  explicit CycleA(std::shared_ptr<CycleB>) {}
  static void Reflect(Zr::ClassBuilder<CycleA>& c) {
    c.Name("Fixture.CycleA").Constructor<std::shared_ptr<CycleB>>();
  }
};
struct CycleB {
  explicit CycleB(std::shared_ptr<CycleA>) {}
  static void Reflect(Zr::ClassBuilder<CycleB>& c) {
    c.Name("Fixture.CycleB").Constructor<std::shared_ptr<CycleA>>();
  }
};
struct Tracked : Zr::IDisposable {
  // Static, so it sums over all instances and carries over from one test to the next.
  static inline int disposed = 0;
  void Dispose() override { ++disposed; }
  static void Reflect(Zr::ClassBuilder<Tracked>& c) { c.Name("Fixture.Tracked").Base<Zr::IDisposable>(); }
};
struct Faulty : Zr::IDisposable {
  void Dispose() override { throw Zr::InvalidOperationException("dispose failed"); }
  static void Reflect(Zr::ClassBuilder<Faulty>& c) { c.Name("Fixture.Faulty").Base<Zr::IDisposable>(); }
};
// Its Dispose still resolves services of the provider that is being disposed.
struct Resolver : Zr::IDisposable {
  // A plain pointer is enough: it is used inside the provider's own Dispose, while the provider
  // still exists.
  IServiceProvider* owner = nullptr;
  int resolved = 0;
  void Dispose() override {
    owner->Resolve<Hello>();
    owner->Resolve<Hi>();
    owner->Resolve<Consumer>();
    // Reached only if all three calls succeed; a throw above leaves the count at zero.
    ++resolved;
  }
  static void Reflect(Zr::ClassBuilder<Resolver>& c) { c.Name("Fixture.Resolver").Base<Zr::IDisposable>(); }
};
template <class T>
struct IRepo {
  virtual ~IRepo() = default;
  virtual std::string Kind() const = 0;
  // The `template` keyword is needed because the type of `c` depends on T.
  static void Reflect(Zr::ClassBuilder<IRepo>& c) { c.template GenericOf<IRepo, T>().Interface(); }
};
template <class T>
struct Repo : IRepo<T> {
  std::string Kind() const override { return "open"; }
  static void Reflect(Zr::ClassBuilder<Repo>& c) {
    c.template GenericOf<Repo, T>().template Base<IRepo<T>>();
  }
};
// An ordinary class that implements one closed interface, so it can compete with the open Repo for
// IRepo<Hello>.
struct SpecialRepo : IRepo<Hello> {
  std::string Kind() const override { return "special"; }
  static void Reflect(Zr::ClassBuilder<SpecialRepo>& c) {
    c.Name("Fixture.SpecialRepo").Base<IRepo<Hello>>();
  }
};

const Zr::Module& TestModule() {
  return Zr::Registry::Instance().DefineModule("Fixture", {&Module()}, [](Zr::ModuleBuilder& m) {
    m.Class<IGreeter>().Class<Hello>().Class<Hi>().Class<Unrelated>().Class<NoCtor>().Class<Consumer>();
    m.Class<CycleA>().Class<CycleB>().Class<Tracked>().Class<Faulty>().Class<Resolver>();
    m.GenericDefinition<IRepo>("Fixture.IRepo`1", 1, true).GenericDefinition<Repo>("Fixture.Repo`1", 1);
    m.Class<IRepo<Hello>>().Class<Repo<Hello>>().Class<IRepo<Hi>>().Class<Repo<Hi>>().Class<SpecialRepo>();
    // Listed without a matching Repo<Unrelated>, which gives the open generic test a closed type
    // that cannot be built.
    m.Class<IRepo<Unrelated>>();
  });
}

}  // namespace Fixture

using namespace Fixture;

class Container : public ::testing::Test {
 protected:
  // Runs before each test, so the same module definition is requested repeatedly.
  void SetUp() override { TestModule(); }
  ServiceCollection services;
  std::shared_ptr<IServiceProvider> Build() { return services.Build(); }
};

TEST_F(Container, TwoSingletonImplementationsAreCreatedTogetherAndLastWins) {
  services.AddSingleton<IGreeter, Hello>();
  services.AddSingleton<IGreeter, Hi>();
  auto root = Build();
  int created = 0;
  root->SubscribeOnServiceInstanceCreated(
      Zr::Delegate<void(const Zr::ObjectPtr&)>([&](const Zr::ObjectPtr&) { ++created; }));
  // Asking for one greeter fills the whole set: Hello is created, then Hi, so the counter reaches
  // 2 and the last one is returned.
  EXPECT_EQ(root->Resolve<IGreeter>()->Name(), "Hi");
  EXPECT_EQ(created, 2);
  auto all = root->ResolveAll<IGreeter>();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->Name(), "Hello");
  EXPECT_EQ(all[1], root->Resolve<IGreeter>());
  // Still 2, since the later calls were served from the cached set.
  EXPECT_EQ(created, 2);
}

TEST_F(Container, ChildRegistrationWinsInChildAndRootComesFirstInResolveAll) {
  services.AddSingleton<IGreeter, Hello>();
  auto root = Build();
  auto child = root->CreateScope([](IServiceCollection& c) { c.AddSingleton<IGreeter, Hi>(); });
  EXPECT_EQ(child->Resolve<IGreeter>()->Name(), "Hi");
  EXPECT_EQ(root->Resolve<IGreeter>()->Name(), "Hello");
  auto all = child->ResolveAll<IGreeter>();
  ASSERT_EQ(all.size(), 2u);
  // The root's Hello is visited first and is the very object the root caches, not a copy made for
  // the child.
  EXPECT_EQ(all[0], root->Resolve<IGreeter>());
  EXPECT_EQ(child->ParentScope(), std::dynamic_pointer_cast<IServiceScope>(root));
  // IGreeter is registered in both scopes and is counted once for each.
  EXPECT_EQ(child->Services().size(), 2u);
}

TEST_F(Container, FirstRegistrationFixesTheLifetime) {
  services.AddSingleton<IGreeter, Hello>();
  services.AddTransient<IGreeter, Hi>();  // stays a singleton
  auto root = Build();
  EXPECT_EQ(services.Find(Zr::TypeOf<IGreeter>())->Lifetime(), ServiceLifetime::Singleton);
  // Compares pointers: had the second registration made the service transient, the two calls would
  // give different objects.
  EXPECT_EQ(root->Resolve<IGreeter>(), root->Resolve<IGreeter>());
  EXPECT_EQ(root->Resolve<IGreeter>()->Name(), "Hi");
}

TEST_F(Container, OpenGenericRegistrationClosesOverTheRequestedArguments) {
  services.AddSingleton(Zr::GenericOf<IRepo>(), Zr::GenericOf<Repo>());
  auto root = Build();
  auto hello = root->Resolve<IRepo<Hello>>();
  auto hi = root->Resolve<IRepo<Hi>>();
  EXPECT_EQ(hello->Kind(), "open");
  // The two interface types are unrelated, so their pointers can be compared only as void
  // pointers.
  EXPECT_NE(static_cast<void*>(hello.get()), static_cast<void*>(hi.get()));  // one set per closed type
  EXPECT_EQ(hello, root->Resolve<IRepo<Hello>>());
  // A closed type whose implementation was never registered cannot be built.
  try {
    root->Resolve<IRepo<Unrelated>>();
    // Reached only if no exception came; FAIL also leaves the test.
    FAIL();
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Failed to resolve 'Fixture.IRepo<Fixture.Unrelated>'");
  }
  // IRepo<Hi> is an interface and cannot be constructed, so success shows that the registration
  // was found through the open definition.
  EXPECT_TRUE(root->ResolveOrConstruct<IRepo<Hi>>());
}

TEST_F(Container, ExactClosedRegistrationHidesTheOpenOneInTheWholeChain) {
  services.AddSingleton(Zr::GenericOf<IRepo>(), Zr::GenericOf<Repo>());
  auto root = Build();
  auto child = root->CreateScope([](IServiceCollection& c) { c.AddSingleton<IRepo<Hello>, SpecialRepo>(); });
  EXPECT_EQ(child->Resolve<IRepo<Hello>>()->Kind(), "special");
  EXPECT_EQ(child->ResolveAll<IRepo<Hello>>().size(), 1u);   // the root's open registration is hidden
  EXPECT_EQ(root->Resolve<IRepo<Hello>>()->Kind(), "open");  // the root cannot see the child
  // No scope registers IRepo<Hi> exactly, so the lookup falls back to the root's open
  // registration.
  EXPECT_EQ(child->Resolve<IRepo<Hi>>()->Kind(), "open");
}

TEST_F(Container, RootScopedIsSharedByChildrenChildScopedIsPerChild) {
  services.AddScoped<IGreeter, Hello>();
  auto root = Build();
  auto a = root->CreateScope();
  auto b = root->CreateScope();
  // The registration belongs to the root, so the scoped instance is cached there and both children
  // get it.
  EXPECT_EQ(a->Resolve<IGreeter>(), b->Resolve<IGreeter>());
  auto configure = [](IServiceCollection& c) { c.AddScoped<Hi>(); };
  auto c1 = root->CreateScope(configure);
  auto c2 = root->CreateScope(configure);
  // Here each child has its own registration and therefore its own cache, although the same lambda
  // configured both.
  EXPECT_NE(c1->Resolve<Hi>(), c2->Resolve<Hi>());
}

TEST_F(Container, ParametersOfSingletonsComeFromTheOwnerTransientsFromTheAskedScope) {
  services.AddSingleton<IGreeter, Hello>();
  services.AddSingleton<Consumer>();
  ServiceCollection transientServices;
  auto root = Build();
  auto child = root->CreateScope([](IServiceCollection& c) { c.AddSingleton<IGreeter, Hi>(); });
  // The root owns the Consumer registration and builds it with its own greeter, even though the
  // child that asks has Hi.
  EXPECT_EQ(child->Resolve<Consumer>()->greeter->Name(), "Hello");

  transientServices.AddSingleton<IGreeter, Hello>();
  transientServices.AddTransient<Consumer>();
  auto root2 = transientServices.Build();
  auto child2 = root2->CreateScope([](IServiceCollection& c) { c.AddSingleton<IGreeter, Hi>(); });
  // With a transient Consumer the asking child runs the factory, so the parameter is resolved from
  // the child and Hi wins.
  EXPECT_EQ(child2->Resolve<Consumer>()->greeter->Name(), "Hi");
}

TEST_F(Container, TransientsAreNewAndAnnouncedEachTime) {
  services.AddTransient<IGreeter, Hello>();
  auto root = Build();
  std::vector<Zr::ObjectPtr> seen;
  root->SubscribeOnServiceInstanceCreated(
      Zr::Delegate<void(const Zr::ObjectPtr&)>([&](const Zr::ObjectPtr& o) { seen.push_back(o); }));
  auto first = root->Resolve<IGreeter>();
  auto second = root->Resolve<IGreeter>();
  // Both pointers are still held, so a reused address cannot make two objects look like one.
  EXPECT_NE(first, second);
  ASSERT_EQ(seen.size(), 2u);
  // The event passes the same object that Resolve then returns.
  EXPECT_EQ(seen[1].As<IGreeter>(), second);
}

TEST_F(Container, DisposeTwiceDisposesOnceAndRaisesOnce) {
  Tracked::disposed = 0;
  services.AddSingleton<Tracked>();
  // A second service type for the same class means a second object, so one Tracked sits in the
  // singleton cache and one in the scoped cache. That is why the test expects 2 disposals.
  services.AddScoped<Zr::IDisposable, Tracked>();
  auto root = Build();
  root->Resolve<Tracked>();
  root->Resolve<Zr::IDisposable>();
  int raised = 0;
  root->SubscribeOnDisposed(Zr::Delegate<void()>([&] { ++raised; }));
  root->Dispose();
  // Returns at once because the provider is already disposed: no further count and no second
  // event.
  root->Dispose();
  EXPECT_EQ(Tracked::disposed, 2);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(root->IsDisposed());
}

TEST_F(Container, DisposeGoesOnPastAFailingInstanceAndEndsDisposed) {
  Tracked::disposed = 0;
  services.AddSingleton<Faulty>();
  services.AddSingleton<Tracked>();
  services.AddScoped<Zr::IDisposable, Tracked>();
  auto root = Build();
  root->Resolve<Faulty>();
  root->Resolve<Tracked>();
  // Scoped instances are disposed before singletons, and the order of Faulty and the singleton
  // Tracked is up to the map. The count has to be 2 in either order.
  root->Resolve<Zr::IDisposable>();
  int raised = 0;
  root->SubscribeOnDisposed(Zr::Delegate<void()>([&] { ++raised; }));
  // The error surfaces after the loop, the state change and the event, so the checks below hold
  // despite the throw.
  EXPECT_THROW(root->Dispose(), Zr::InvalidOperationException);
  EXPECT_EQ(Tracked::disposed, 2);
  EXPECT_TRUE(root->IsDisposed());
  EXPECT_EQ(raised, 1);
  // A repeated call does not throw the stored error again.
  root->Dispose();
  EXPECT_EQ(Tracked::disposed, 2);
}

TEST_F(Container, AnInstanceMayResolveFromItsProviderWhileItIsDisposed) {
  Tracked::disposed = 0;
  // The test keeps its own reference, so `resolved` can still be read after the provider has
  // dropped its instances.
  auto resolver = std::make_shared<Resolver>();
  services.AddSingleton<Resolver>([&](IServiceProvider& p) {
    // The factory of a singleton receives the owning provider, here the root.
    resolver->owner = &p;
    return resolver;
  });
  services.AddSingleton<Tracked>();
  services.AddSingleton<IGreeter, Hello>();
  services.AddSingleton<Hello>();
  // Neither Hello nor Hi has been resolved under its own type before Dispose, so the resolver adds
  // new sets to the singleton map while disposal is under way.
  services.AddSingleton<Hi>();
  services.AddTransient<Consumer>();
  auto root = Build();
  root->Resolve<Resolver>();
  root->Resolve<Tracked>();
  root->Dispose();
  EXPECT_EQ(resolver->resolved, 1);
  EXPECT_EQ(Tracked::disposed, 1);
  EXPECT_TRUE(root->IsDisposed());
}

TEST_F(Container, ResolveOrConstructOfUnregisteredTypeIsNotCachedNorAnnounced) {
  services.AddSingleton<IGreeter, Hello>();
  auto root = Build();
  int created = 0;
  root->SubscribeOnServiceInstanceCreated(
      Zr::Delegate<void(const Zr::ObjectPtr&)>([&](const Zr::ObjectPtr&) { ++created; }));
  root->Resolve<IGreeter>();
  // Resolving the greeter raised one event; the reset leaves only what the constructions below
  // would add.
  created = 0;
  auto a = root->ResolveOrConstruct<Consumer>();
  auto b = root->ResolveOrConstruct<Consumer>();
  EXPECT_NE(a, b);
  // The object is built outside the cache, but its parameter still comes from the container and is
  // the shared singleton.
  EXPECT_EQ(a->greeter, root->Resolve<IGreeter>());
  EXPECT_EQ(created, 0);
}

TEST_F(Container, FactoryErrorLeavesTheSetAsFilledAndTheGuardReleased) {
  int calls = 0;
  services.AddSingleton<IGreeter, Hello>();
  services.AddSingleton<IGreeter, Hi>([&](IServiceProvider&) -> std::shared_ptr<Hi> {
    // Only the first call throws, so a retry would succeed and return Hi; the checks below show
    // that none takes place.
    if (++calls == 1) throw Zr::InvalidOperationException("first call fails");
    return std::make_shared<Hi>();
  });
  auto root = Build();
  // Hello is already stored when the second factory throws. Unwinding also releases the guard on
  // IGreeter; if it stayed, the next Resolve would report a circular dependency.
  EXPECT_THROW(root->Resolve<IGreeter>(), Zr::InvalidOperationException);
  // The set holds the first instance, so it is not filled again and the failing factory is not retried.
  EXPECT_EQ(root->Resolve<IGreeter>()->Name(), "Hello");
  EXPECT_EQ(calls, 1);
}

// Every error of the container: what is set up, what is done, which kind and message come out.
struct ErrorCase {
  const char* name;
  // May be empty; the loop below then skips it.
  std::function<void(ServiceCollection&)> setup;
  std::function<void(ServiceCollection&)> act;
  // Compared with KindName(), because the loop catches the base exception and must still tell the
  // kinds apart.
  std::string kind;
  std::string message;
};

TEST_F(Container, Errors) {
  using P = IServiceProvider;
  const std::vector<ErrorCase> cases = {
      {"not assignable", nullptr,
       [](ServiceCollection& s) { s.AddSingleton(Zr::TypeOf<IGreeter>(), Zr::TypeOf<Unrelated>()); },
       "Exception", "'Fixture.IGreeter' is not assignable from 'Fixture.Unrelated'"},
      {"nothing registered", nullptr, [](ServiceCollection& s) { s.Build()->Resolve<IGreeter>(); },
       "Exception", "Failed to resolve 'Fixture.IGreeter'"},
      {"singleton cycle",
       [](ServiceCollection& s) {
         // The guard list grows to CycleA, CycleB, and the request for CycleA made by CycleB's
         // constructor parameter then fails.
         s.AddSingleton<CycleA>();
         s.AddSingleton<CycleB>();
       },
       [](ServiceCollection& s) { s.Build()->Resolve<CycleA>(); }, "Exception",
       "Circular dependency detected when resolving type 'Fixture.CycleA'"},
      {"transient-only cycle",
       [](ServiceCollection& s) {
         // Here the resolving guard is released before a factory runs, so the activating guard
         // finds CycleA the second time. The message is the same as for singletons.
         s.AddTransient<CycleA>();
         s.AddTransient<CycleB>();
       },
       [](ServiceCollection& s) { s.Build()->Resolve<CycleA>(); }, "Exception",
       "Circular dependency detected when resolving type 'Fixture.CycleA'"},
      {"no constructor", [](ServiceCollection& s) { s.AddSingleton<NoCtor>(); },
       [](ServiceCollection& s) { s.Build()->Resolve<NoCtor>(); }, "Exception",
       "No constructors found for type 'Fixture.NoCtor'"},
      {"typed factory returned null",
       [](ServiceCollection& s) {
         s.AddSingleton<IGreeter, Hello>([](P&) { return std::shared_ptr<Hello>(); });
       },
       [](ServiceCollection& s) { s.Build()->Resolve<IGreeter>(); }, "InvalidOperationException",
       "Kelvora.DependencyInjection.Abstractions.TypedServiceFactory<Fixture.Hello> returned null when "
       "resolving type Fixture.IGreeter"},
      {"factory with service type returned null",
       [](ServiceCollection& s) {
         // Returns null like the case above but goes through the overload that takes the service
         // type as an argument: the error has another kind and names Hello instead of IGreeter.
         s.AddSingleton<Hello>(Zr::TypeOf<IGreeter>(), [](P&) { return std::shared_ptr<Hello>(); });
       },
       [](ServiceCollection& s) { s.Build()->Resolve<IGreeter>(); }, "Exception",
       "Kelvora.DependencyInjection.Abstractions.TypedServiceFactory<Fixture.Hello> returned null when "
       "resolving type Fixture.Hello"},
      {"untyped factory returned null",
       [](ServiceCollection& s) {
         // An untyped factory's result is not checked when it runs, so the empty object gets as
         // far as the final check in Resolve.
         s.AddTransient(Zr::TypeOf<IGreeter>(), Zr::TypeOf<Hello>(), [](P&) { return Zr::ObjectPtr(); });
       },
       [](ServiceCollection& s) { s.Build()->Resolve<IGreeter>(); }, "ArgumentException", "object == null"},
      {"scope of disposed provider", nullptr,
       [](ServiceCollection& s) {
         auto p = s.Build();
         p->Dispose();
         p->CreateScope();
       },
       "Exception", "Object is disposed"},
      {"resolve on disposed provider", [](ServiceCollection& s) { s.AddSingleton<Hello>(); },
       [](ServiceCollection& s) {
         auto p = s.Build();
         p->Dispose();
         p->Resolve<Hello>();
       },
       "Exception", "Object is disposed"},
      {"child resolving a registration of its disposed owner",
       [](ServiceCollection& s) { s.AddSingleton<Hello>(); },
       [](ServiceCollection& s) {
         auto p = s.Build();
         auto child = p->CreateScope();
         p->Dispose();
         // The child itself is not disposed and passes its own check; the error comes from the
         // check on the owner of the registration.
         child->Resolve<Hello>();
       },
       "Exception", "Object is disposed"},
      {"bad cast in ResolveAll<T>", [](ServiceCollection& s) { s.AddSingleton<Hello>(); },
       [](ServiceCollection& s) {
         auto p = s.Build();
         auto objects = p->ResolveAll(Zr::TypeOf<Hello>());
         // Resolving succeeds; it is the cast of the returned object that throws.
         objects[0].Cast<Unrelated>();
       },
       "InvalidCastException", "Unable to cast object of type 'Fixture.Hello' to type 'Fixture.Unrelated'."},
  };
  for (const ErrorCase& c : cases) {
    // Adds the case name to any failure reported inside the loop.
    SCOPED_TRACE(c.name);
    ServiceCollection s;
    if (c.setup) c.setup(s);
    try {
      c.act(s);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Zr::Exception& e) {
      EXPECT_EQ(e.KindName(), c.kind);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_THROW(ServiceProvider(nullptr), Zr::ArgumentNullException);
  // Constructed a second time to read the parameter name, which EXPECT_THROW gives no access to. A
  // missing exception is already reported by the line above.
  try {
    ServiceProvider p(nullptr);
  } catch (const Zr::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "serviceCollection");
  }
}

TEST_F(Container, RegistrationsAfterBuildAreSeen) {
  // Built while the collection is still empty; the later registration arrives through the state
  // that both share.
  auto root = Build();
  services.AddSingleton<IGreeter, Hello>();
  EXPECT_EQ(root->Resolve<IGreeter>()->Name(), "Hello");
}
