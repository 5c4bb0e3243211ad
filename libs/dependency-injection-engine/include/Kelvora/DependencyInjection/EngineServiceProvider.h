#pragma once
// The engine-side container: a collection and provider that wrap the core ones, so that every
// instance the container creates, every clone made through IEngine and every object handed to
// TryInject gets its marked members filled. Main thread only.
#include <memory>
#include <vector>

#include <Zr/Delegate.h>

#include "Kelvora/DependencyInjection/IInject.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"

namespace Zr::Engine {
class World;
}

namespace Kelvora::DependencyInjection {

class EngineServiceProvider;

// IEngine of one scope.
class Engine final : public IEngine {
 public:
  // Raised with every clone (its root object) while the clone is still switched off.
  Zr::MulticastDelegate<void(Zr::Engine::GameObject&)> ObjectInstantiated;
  // Raised by whoever adds components at run time; the owning provider injects them.
  Zr::MulticastDelegate<void(Zr::Engine::Component&)> ComponentAdded;

  // `world` is where templates without a parent are cloned into.
  Engine(std::weak_ptr<EngineServiceProvider> serviceProvider, Zr::Engine::World* world);

  using IEngine::Instantiate;
  Zr::Engine::GameObject& Instantiate(const Zr::Engine::Template& original,
                                      Zr::Engine::Transform* parent = nullptr) override;
  Zr::Engine::GameObject& Instantiate(const Zr::Engine::GameObject& original,
                                      Zr::Engine::Transform* parent = nullptr) override;
  Zr::Engine::GameObject& Instantiate(const Zr::Engine::Template& original, const glm::vec3& position,
                                      const glm::quat& rotation) override;
  Zr::Engine::GameObject& Instantiate(const Zr::Engine::GameObject& original, const glm::vec3& position,
                                      const glm::quat& rotation) override;
  bool TryInject(const Zr::ObjectPtr& object) override;
  bool TryInject(Zr::Engine::GameObject& object) override;

  Zr::Engine::World* World() const noexcept { return m_world; }

  static void Reflect(Zr::ClassBuilder<Engine>& c) {
    c.Name("Kelvora.DependencyInjection.Engine").Base<IEngine>().NoConstructor();
  }

 private:
  Zr::Engine::World& WorldFor(Zr::Engine::Transform* parent) const;
  std::shared_ptr<EngineServiceProvider> Provider() const;
  std::weak_ptr<EngineServiceProvider> m_serviceProvider;
  Zr::Engine::World* m_world;
};

// Registrations forward unchanged to the wrapped core collection; Build makes a root
// EngineServiceProvider whose scopes all resolve their own IEngine and IServiceProvider.
class EngineServiceCollection final : public IServiceCollection {
 public:
  explicit EngineServiceCollection(Zr::Engine::World* world = nullptr,
                                   std::shared_ptr<ServiceCollection> serviceCollection = nullptr);

  using IServiceCollection::Add;
  void Add(Zr::TypeId interfaceType, Zr::TypeId implementationType, ServiceLifetime lifetime,
           ServiceFactory factory = {}) override;
  // Returns the root EngineServiceProvider.
  std::shared_ptr<IServiceProvider> Build() override;
  std::shared_ptr<EngineServiceProvider> BuildProvider();

  ServiceCollection& Wrapped() noexcept { return *m_serviceCollection; }

  static void Reflect(Zr::ClassBuilder<EngineServiceCollection>& c) {
    c.Name("Kelvora.DependencyInjection.EngineServiceCollection").Base<IServiceCollection>().NoConstructor();
  }

 private:
  Zr::Engine::World* m_world;
  std::shared_ptr<ServiceCollection> m_serviceCollection;
};

class EngineServiceProvider final : public IServiceScope,
                                    public std::enable_shared_from_this<EngineServiceProvider> {
 public:
  // A provider not yet initialised; `parent` is null for the root.
  static std::shared_ptr<EngineServiceProvider> Create(std::shared_ptr<EngineServiceProvider> parent,
                                                       Zr::Engine::World* world);
  ~EngineServiceProvider() override;

  // Registers this scope's IEngine and IServiceProvider (Scoped) in `collection`.
  void OnConfigure(IServiceCollection& collection);
  // Wraps the core provider; "Already initialized" the second time.
  void Initialize(std::shared_ptr<IServiceProvider> serviceProvider);

  const std::shared_ptr<Engine>& GetEngine() const noexcept { return m_engine; }
  const std::shared_ptr<EngineServiceProvider>& Parent() const noexcept { return m_parent; }
  const std::shared_ptr<IServiceProvider>& Wrapped() const noexcept { return m_serviceProvider; }

  // IServiceProvider / IServiceScope, forwarded to the wrapped provider.
  std::vector<Zr::TypeId> Services() const override;
  void SubscribeOnServiceInstanceCreated(const InstanceCreatedHandler& handler) override {
    m_onServiceInstanceCreated += handler;
  }
  void UnsubscribeOnServiceInstanceCreated(const InstanceCreatedHandler& handler) override {
    m_onServiceInstanceCreated -= handler;
  }
  void SubscribeOnDisposed(const DisposedHandler& handler) override { m_onDisposed += handler; }
  void UnsubscribeOnDisposed(const DisposedHandler& handler) override { m_onDisposed -= handler; }
  bool IsDisposed() const override { return m_isDisposed; }
  using IServiceProvider::Resolve;
  using IServiceProvider::ResolveAll;
  using IServiceProvider::ResolveOrConstruct;
  Zr::ObjectPtr ResolveOrConstruct(Zr::TypeId type) override;
  Zr::ObjectPtr Resolve(Zr::TypeId type) override;
  std::vector<Zr::ObjectPtr> ResolveAll(Zr::TypeId type) override;
  std::shared_ptr<IServiceScope> CreateScope(
      Abstractions::ScopeConfigurator additionalServices = {}) override;
  std::shared_ptr<IServiceScope> ParentScope() const override { return m_parent; }
  // Detaches from the wrapped provider; the wrapped provider and its instances stay.
  void Dispose() override;

  // True when it injected: a scene object's hierarchy, or an IInject object's members.
  bool TryInject(const Zr::ObjectPtr& object);
  bool TryInject(Zr::Engine::GameObject& object);
  // Member injection of one object (of exactly object.Type()).
  void InjectTo(const Zr::ObjectPtr& object);
  // Every IInject component of the object and all its descendants, inactive ones included.
  void InjectTo(Zr::Engine::GameObject& object);
  void InjectTo(Zr::Engine::Component& component);

  static void Reflect(Zr::ClassBuilder<EngineServiceProvider>& c) {
    c.Name("Kelvora.DependencyInjection.EngineServiceProvider").Base<IServiceScope>().NoConstructor();
  }

 private:
  EngineServiceProvider(std::shared_ptr<EngineServiceProvider> parent, Zr::Engine::World* world);
  void ServiceInstanceCreated(const Zr::ObjectPtr& object);
  void Detach();

  Zr::MulticastDelegate<void(const Zr::ObjectPtr&)> m_onServiceInstanceCreated;
  Zr::MulticastDelegate<void()> m_onDisposed;
  bool m_isDisposed = false;
  std::shared_ptr<EngineServiceProvider> m_parent;
  Zr::Engine::World* m_world;
  std::shared_ptr<Engine> m_engine;
  std::shared_ptr<IServiceProvider> m_serviceProvider;
  InstanceCreatedHandler m_instanceCreatedHandler;
};

// "Kelvora.DependencyInjection.Engine": IInject, IEngine, Engine and the engine-side container.
const Zr::Module& EngineModule();

}  // namespace Kelvora::DependencyInjection
