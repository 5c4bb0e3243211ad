#pragma once
// The container core: the collection of registrations and the provider that resolves them
// through a chain of scopes. Main thread only.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"

namespace Kelvora::DependencyInjection {

using Abstractions::IServiceCollection;
using Abstractions::IServiceProvider;
using Abstractions::IServiceScope;
using Abstractions::ServiceFactory;
using Abstractions::ServiceLifetime;

class ServiceProvider;

// All registrations of one service type inside one collection.
class ServiceDescriptor {
 public:
  // A factory builds an instance for the requested type with the provider it is given.
  using Factory = std::function<Zr::ObjectPtr(ServiceProvider& provider, Zr::TypeId requestedType)>;
  using FactoryPtr = std::shared_ptr<const Factory>;

  explicit ServiceDescriptor(ServiceLifetime lifetime) : m_lifetime(lifetime) {}

  ServiceLifetime Lifetime() const noexcept { return m_lifetime; }
  void Add(Zr::TypeId implementationType, Factory factory);
  // Every factory: implementation types in first-registration order, each in registration order.
  const std::vector<FactoryPtr>& Factories() const noexcept { return m_ordered; }
  std::vector<Zr::TypeId> RegisteredTypes() const;
  // The factories of one implementation type; empty when it has none.
  std::vector<FactoryPtr> GetFactories(Zr::TypeId implementationType) const;

 private:
  ServiceLifetime m_lifetime;
  std::vector<std::pair<Zr::TypeId, std::vector<FactoryPtr>>> m_factories;
  std::vector<FactoryPtr> m_ordered;
};

// Registrations by service type. Copies share the same registrations.
class ServiceCollection final : public IServiceCollection {
 public:
  ServiceCollection();

  using IServiceCollection::Add;
  void Add(Zr::TypeId interfaceType, Zr::TypeId implementationType, ServiceLifetime lifetime,
           ServiceFactory factory = {}) override;
  std::shared_ptr<IServiceProvider> Build() override;

  // The descriptor of a service type; null when the type has none.
  const ServiceDescriptor* Find(Zr::TypeId serviceType) const;
  std::vector<Zr::TypeId> ServiceTypes() const;

  static void Reflect(Zr::ClassBuilder<ServiceCollection>& c) {
    c.Name("Kelvora.DependencyInjection.ServiceCollection").Base<IServiceCollection>();
  }

 private:
  struct State {
    std::unordered_map<Zr::TypeId, ServiceDescriptor> descriptors;
    std::vector<Zr::TypeId> order;
  };
  std::shared_ptr<State> m_state;
};

// The owner of a registration together with the registration.
template <class T>
struct Reference {
  ServiceProvider* Owner = nullptr;
  const T* Object = nullptr;
};

class ServiceProvider final : public IServiceScope, public std::enable_shared_from_this<ServiceProvider> {
 public:
  // Throws ArgumentNullException ("serviceCollection") when `collection` is null.
  explicit ServiceProvider(std::shared_ptr<ServiceCollection> collection,
                           std::shared_ptr<ServiceProvider> parent = nullptr);
  ~ServiceProvider() override;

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
  void Dispose() override;

  // Builds `type` through its designated constructor, resolving each parameter on this
  // provider. Not cached and not announced.
  Zr::ObjectPtr Construct(Zr::TypeId type);

  ServiceCollection& Collection() noexcept { return *m_collection; }
  const std::shared_ptr<ServiceProvider>& Parent() const noexcept { return m_parent; }

  static void Reflect(Zr::ClassBuilder<ServiceProvider>& c) {
    c.Name("Kelvora.DependencyInjection.ServiceProvider").Base<IServiceScope>().NoConstructor();
  }

 private:
  // An entry of a resolution: a cached instance or a transient factory to call.
  struct Entry {
    Zr::ObjectPtr instance;
    ServiceDescriptor::FactoryPtr transient;
  };
  template <class Sink>
  void CollectEntries(Zr::TypeId type, Sink&& sink);
  template <class Fn>
  bool ForEachDescriptor(Zr::TypeId key, Fn&& fn);
  std::vector<Zr::ObjectPtr>& InstanceSet(ServiceProvider& owner, const ServiceDescriptor& descriptor,
                                          Zr::TypeId type);
  Zr::ObjectPtr Materialise(const Entry& entry, Zr::TypeId type);
  bool HasRegistration(Zr::TypeId type);
  void ThrowIfDisposed() const;

  Zr::MulticastDelegate<void(const Zr::ObjectPtr&)> m_onServiceInstanceCreated;
  Zr::MulticastDelegate<void()> m_onDisposed;
  bool m_isDisposed = false;
  bool m_disposing = false;
  std::shared_ptr<ServiceProvider> m_parent;
  std::shared_ptr<ServiceCollection> m_collection;
  std::unordered_map<Zr::TypeId, std::vector<Zr::ObjectPtr>> m_singletonInstances;
  std::unordered_map<Zr::TypeId, std::vector<Zr::ObjectPtr>> m_scopedInstances;
  // Types whose registrations are being collected, and types whose transient factories run.
  std::vector<Zr::TypeId> m_resolving;
  std::vector<Zr::TypeId> m_activating;
};

// The module of the core: "Kelvora.DependencyInjection".
const Zr::Module& Module();

}  // namespace Kelvora::DependencyInjection
