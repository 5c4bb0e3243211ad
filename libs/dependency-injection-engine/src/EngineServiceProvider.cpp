/*
 * Wraps a core service provider so that objects get their injected members filled as they appear.
 * Three paths lead to the InjectTo overloads: the core provider's instance-created event, the
 * clone and component events of Engine, and direct calls to TryInject. InjectTo resolves each
 * member through the same provider, which may create further services and so inject again in a
 * nested call. A provider is built in a fixed order: Create, OnConfigure on the collection, then
 * Initialize with the core provider made from it. Engine and the event handlers hold the provider
 * weakly, so neither keeps it alive.
 */
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"

#include <fmt/format.h>

#include "Engine/Animation.h"
#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

namespace Kelvora::DependencyInjection {

namespace {

// Shares ownership with the component's existing owner. A component that no shared_ptr owns makes
// shared_from_this throw std::bad_weak_ptr.
Zr::ObjectPtr ComponentObject(Zr::Engine::Component& component) {
  return Zr::ObjectPtr::From(std::static_pointer_cast<Zr::Engine::Component>(component.shared_from_this()));
}

// A null type counts as not injectable, so callers need no check of their own.
bool IsInjectable(Zr::TypeId type) { return type && Zr::TypeOf<IInject>()->IsAssignableFrom(type); }

}  // namespace

// --- Engine ----------------------------------------------------------------------------------

Engine::Engine(std::weak_ptr<EngineServiceProvider> serviceProvider, Zr::Engine::World* world)
    : m_serviceProvider(std::move(serviceProvider)), m_world(world) {
  if (m_serviceProvider.expired()) throw Zr::ArgumentNullException("serviceProvider");
}

// Turns the weak reference into an owning one for the length of the call, so the provider cannot
// be destroyed halfway through an injection.
std::shared_ptr<EngineServiceProvider> Engine::Provider() const {
  auto provider = m_serviceProvider.lock();
  if (!provider) throw Zr::InvalidOperationException("Object is disposed");
  return provider;
}

// The parent's world wins over m_world, so a clone lands in the same world as its parent. An
// engine made without a world can therefore still clone a template, as long as a parent is given.
Zr::Engine::World& Engine::WorldFor(Zr::Engine::Transform* parent) const {
  if (parent) return parent->GetWorld();
  if (!m_world) throw Zr::InvalidOperationException("No world to instantiate into");
  return *m_world;
}

// The world builds the clone switched off and runs the hook before any Awake; afterwards (also
// when the hook fails) the clone takes the original's own flag, and the original is never touched.
Zr::Engine::GameObject& Engine::Instantiate(const Zr::Engine::Template& original,
                                            Zr::Engine::Transform* parent) {
  // The hook raises ObjectInstantiated, to which Create has attached the provider's TryInject.
  // That is how the clone's components are filled before Awake.
  return WorldFor(parent).Instantiate(
      original, parent, [this](Zr::Engine::GameObject& clone) { ObjectInstantiated.Invoke(clone); });
}
Zr::Engine::GameObject& Engine::Instantiate(const Zr::Engine::GameObject& original,
                                            Zr::Engine::Transform* parent) {
  // A live object brings its own world, so m_world is not consulted and may be null.
  return original.GetWorld().Instantiate(
      original, parent, [this](Zr::Engine::GameObject& clone) { ObjectInstantiated.Invoke(clone); });
}
Zr::Engine::GameObject& Engine::Instantiate(const Zr::Engine::Template& original, const glm::vec3& position,
                                            const glm::quat& rotation) {
  // No parent is passed here, so this overload needs m_world and throws without one.
  return WorldFor(nullptr).Instantiate(
      original, position, rotation, nullptr,
      [this](Zr::Engine::GameObject& clone) { ObjectInstantiated.Invoke(clone); });
}
Zr::Engine::GameObject& Engine::Instantiate(const Zr::Engine::GameObject& original, const glm::vec3& position,
                                            const glm::quat& rotation) {
  return original.GetWorld().Instantiate(
      original, position, rotation, nullptr,
      [this](Zr::Engine::GameObject& clone) { ObjectInstantiated.Invoke(clone); });
}

// Throws once the provider is gone, unlike the clone hooks set up in Create, which then skip the
// injection silently.
bool Engine::TryInject(const Zr::ObjectPtr& object) { return Provider()->TryInject(object); }
bool Engine::TryInject(Zr::Engine::GameObject& object) { return Provider()->TryInject(object); }

// --- EngineServiceCollection -----------------------------------------------------------------

EngineServiceCollection::EngineServiceCollection(Zr::Engine::World* world,
                                                 std::shared_ptr<ServiceCollection> serviceCollection)
    : m_world(world),
      m_serviceCollection(serviceCollection ? std::move(serviceCollection)
                                            : std::make_shared<ServiceCollection>()) {}

void EngineServiceCollection::Add(Zr::TypeId interfaceType, Zr::TypeId implementationType,
                                  ServiceLifetime lifetime, ServiceFactory factory) {
  m_serviceCollection->Add(interfaceType, implementationType, lifetime, std::move(factory));
}

std::shared_ptr<IServiceProvider> EngineServiceCollection::Build() { return BuildProvider(); }

std::shared_ptr<EngineServiceProvider> EngineServiceCollection::BuildProvider() {
  auto provider = EngineServiceProvider::Create(nullptr, m_world);
  // The registrations must be in the collection before Build, because the core provider is made
  // from it. Initialize then connects the finished core provider to this wrapper.
  provider->OnConfigure(*m_serviceCollection);
  provider->Initialize(m_serviceCollection->Build());
  return provider;
}

// --- EngineServiceProvider -------------------------------------------------------------------

EngineServiceProvider::EngineServiceProvider(std::shared_ptr<EngineServiceProvider> parent,
                                             Zr::Engine::World* world)
    : m_parent(std::move(parent)), m_world(world) {}

std::shared_ptr<EngineServiceProvider> EngineServiceProvider::Create(
    std::shared_ptr<EngineServiceProvider> parent, Zr::Engine::World* world) {
  // Read before the parent is moved into the constructor below; afterwards `parent` is empty.
  if (parent && !world) world = parent->m_world;
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  std::shared_ptr<EngineServiceProvider> provider(new EngineServiceProvider(std::move(parent), world));
  // Engine's constructor rejects an expired reference, so a shared_ptr must own the provider
  // first. This is why the engine is made here and not in the provider's constructor.
  provider->m_engine = std::make_shared<Engine>(provider, world);
  // The provider owns the engine, and the engine owns these handlers. A strong capture would close
  // a circle and neither would be freed.
  std::weak_ptr<EngineServiceProvider> weak = provider;
  provider->m_engine->ObjectInstantiated += [weak](Zr::Engine::GameObject& clone) {
    if (auto p = weak.lock()) p->TryInject(clone);
  };
  provider->m_engine->ComponentAdded += [weak](Zr::Engine::Component& component) {
    if (auto p = weak.lock()) p->InjectTo(component);
  };
  return provider;
}

EngineServiceProvider::~EngineServiceProvider() { Detach(); }

void EngineServiceProvider::OnConfigure(IServiceCollection& collection) {
  // The factory holds the engine itself and not this provider, so the engine lives as long as the
  // registration does. The engine refers back only weakly.
  std::shared_ptr<Engine> engine = m_engine;
  collection.Add(Zr::TypeOf<IEngine>(), Zr::TypeOf<Engine>(), ServiceLifetime::Scoped,
                 [engine](IServiceProvider&) { return Zr::ObjectPtr::From(engine); });
  // The core scope caches what this factory returns; an owning pointer would make the two
  // providers keep each other alive, so the scope hands out a non-owning one.
  EngineServiceProvider* self = this;
  collection.Add(Zr::TypeOf<IServiceProvider>(), Zr::TypeOf<EngineServiceProvider>(), ServiceLifetime::Scoped,
                 [self](IServiceProvider&) {
                   // Aliasing an empty shared_ptr gives a pointer with an address but no owner: it
                   // is not null, yet it keeps nothing alive. Whoever resolves IServiceProvider
                   // must not use it after this provider is destroyed.
                   return Zr::ObjectPtr(
                       std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void*>(self)),
                       Zr::TypeOf<EngineServiceProvider>());
                 });
}

// Allowed once. Until it has run, Services, CreateScope and the resolve methods throw through
// Require.
void EngineServiceProvider::Initialize(std::shared_ptr<IServiceProvider> serviceProvider) {
  if (m_serviceProvider) throw Zr::Exception("Already initialized");
  if (!serviceProvider) throw Zr::ArgumentNullException("serviceProvider");
  m_serviceProvider = std::move(serviceProvider);
  std::weak_ptr<EngineServiceProvider> weak = weak_from_this();
  // Kept in a member because Detach has to pass the same handler again to unsubscribe it.
  m_instanceCreatedHandler = InstanceCreatedHandler([weak](const Zr::ObjectPtr& o) {
    if (auto p = weak.lock()) p->ServiceInstanceCreated(o);
  });
  m_serviceProvider->SubscribeOnServiceInstanceCreated(m_instanceCreatedHandler);
}

void EngineServiceProvider::ServiceInstanceCreated(const Zr::ObjectPtr& object) {
  // Injection comes first, so subscribers to the outer event receive an object whose members are
  // already filled.
  TryInject(object);
  m_onServiceInstanceCreated.Invoke(object);
}

void EngineServiceProvider::Detach() {
  if (m_serviceProvider && m_instanceCreatedHandler)
    m_serviceProvider->UnsubscribeOnServiceInstanceCreated(m_instanceCreatedHandler);
  // Clearing the handler makes a second call harmless, which happens when Dispose is followed by
  // the destructor.
  m_instanceCreatedHandler = {};
}

namespace {
IServiceProvider& Require(const std::shared_ptr<IServiceProvider>& p) {
  if (!p) throw Zr::InvalidOperationException("The provider is not initialized");
  return *p;
}
}  // namespace

std::vector<Zr::TypeId> EngineServiceProvider::Services() const {
  return Require(m_serviceProvider).Services();
}
Zr::ObjectPtr EngineServiceProvider::ResolveOrConstruct(Zr::TypeId type) {
  return Require(m_serviceProvider).ResolveOrConstruct(type);
}
Zr::ObjectPtr EngineServiceProvider::Resolve(Zr::TypeId type) {
  return Require(m_serviceProvider).Resolve(type);
}
std::vector<Zr::ObjectPtr> EngineServiceProvider::ResolveAll(Zr::TypeId type) {
  return Require(m_serviceProvider).ResolveAll(type);
}

std::shared_ptr<IServiceScope> EngineServiceProvider::CreateScope(
    Abstractions::ScopeConfigurator additionalServices) {
  // The child holds its parent strongly, so a parent scope lives at least as long as its children.
  auto child = Create(std::static_pointer_cast<EngineServiceProvider>(shared_from_this()), m_world);
  // A raw pointer is enough because `child` outlives the CreateScope call. Both captures assume
  // that the configurator runs during that call: `additionalServices` is a parameter of this
  // method and is held by reference.
  EngineServiceProvider* raw = child.get();
  auto core =
      Require(m_serviceProvider).CreateScope([raw, &additionalServices](IServiceCollection& collection) {
        // Gives the new scope its own IEngine and IServiceProvider before the caller's additions
        // are applied.
        raw->OnConfigure(collection);
        if (additionalServices) additionalServices(collection);
      });
  child->Initialize(std::move(core));
  return child;
}

void EngineServiceProvider::Dispose() {
  if (m_isDisposed) return;
  // Set before the event is raised, so a subscriber that calls Dispose again returns at once.
  m_isDisposed = true;
  // From here on, new instances of the core provider are no longer injected. The pointer to it is
  // kept, so Resolve still forwards.
  Detach();
  m_onDisposed.Invoke();
}

bool EngineServiceProvider::TryInject(const Zr::ObjectPtr& object) {
  if (!object) return false;
  // A scene object is recognised by its exact type and always counts as injected, even when none
  // of its components is injectable.
  if (object.Type() == Zr::TypeOf<Zr::Engine::GameObject>()) {
    InjectTo(*static_cast<Zr::Engine::GameObject*>(object.Get()));
    return true;
  }
  if (IsInjectable(object.Type())) {
    InjectTo(object);
    return true;
  }
  return false;
}

bool EngineServiceProvider::TryInject(Zr::Engine::GameObject& object) {
  InjectTo(object);
  return true;
}

void EngineServiceProvider::InjectTo(const Zr::ObjectPtr& object) {
  if (!object) throw Zr::ArgumentNullException("obj");
  for (const Zr::BoundMember& member : object.Type()->Members(Zr::MemberKind::Injected)) {
    // A member may be declared in a base class whose part of the object starts at another address,
    // so the pointer is adjusted to the declaring type before Assign writes through it.
    void* owner = Zr::Registry::Upcast(object.Get(), object.Type(), member.Member->DeclaringType);
    if (!owner) Zr::ThrowInvalidCast(object.Type(), member.Member->DeclaringType);
    // Resolved one at a time: if a later member throws, the earlier ones keep their new values.
    Zr::ObjectPtr value = Resolve(member.Member->Type);
    std::shared_ptr<void> typed = value.CastTo(member.Member->Type);
    // Only an existing value of the wrong type is an error; an empty one goes on to Assign.
    if (value && !typed) Zr::ThrowInvalidCast(value.Type(), member.Member->Type);
    member.Member->Assign(owner, typed);
  }
}

void EngineServiceProvider::InjectTo(Zr::Engine::Component& component) {
  Zr::ObjectPtr object = ComponentObject(component);
  // The animator check that follows does not depend on this one, so state behaviours are filled
  // even when the animator itself is not injectable.
  if (IsInjectable(object.Type())) InjectTo(object);
  // An animator makes its state behaviours from its controller, out of the container's sight.
  if (auto* animator = dynamic_cast<Zr::Engine::Animator*>(&component))
    for (Zr::Engine::StateMachineBehaviour* behaviour :
         animator->GetBehaviours<Zr::Engine::StateMachineBehaviour>()) {
      // The animator keeps ownership of the behaviour, so this wrapper has an address but no owner
      // and must not outlive the call.
      Zr::ObjectPtr state = Zr::ObjectPtr::From(
          std::shared_ptr<Zr::Engine::StateMachineBehaviour>(std::shared_ptr<void>(), behaviour));
      if (IsInjectable(state.Type())) InjectTo(state);
    }
}

void EngineServiceProvider::InjectTo(Zr::Engine::GameObject& object) {
  // One list per call: a service built during injection may clone and inject another object.
  // Inactive children count too, so a panel hidden in its template has its services when shown.
  std::vector<Zr::Engine::Component*> components =
      object.GetComponentsInChildren<Zr::Engine::Component>(true);
  // Goes through the component overload, so animators found anywhere in the hierarchy have their
  // state behaviours filled too.
  for (Zr::Engine::Component* component : components) InjectTo(*component);
}

const Zr::Module& EngineModule() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.DependencyInjection.Engine", {&Module(), &Abstractions::Module(), &Zr::Engine::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        // Lists the types whose Reflect functions describe them; IsInjectable and the
        // registrations in OnConfigure look them up with TypeOf.
        m.Class<IInject>()
            .Class<IEngine>()
            .Class<Engine>()
            .Class<EngineServiceCollection>()
            .Class<EngineServiceProvider>();
      });
}

}  // namespace Kelvora::DependencyInjection
