#pragma once
// The service container's interfaces: registration (IServiceCollection), resolution
// (IServiceProvider) and scopes (IServiceScope). Types are Zr::TypeId; every service and
// implementation class is described in the class registry (bases, designated constructor).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "Zr/Delegate.h"
#include "Zr/Exceptions.h"
#include "Zr/Reflection.h"

namespace Kelvora::DependencyInjection::Abstractions {

enum class ServiceLifetime : std::int32_t { Singleton = 0, Transient = 1, Scoped = 2 };

class IServiceProvider;
class IServiceScope;
class IServiceCollection;

// A user factory; it may return a null object (see the checking wrappers).
using ServiceFactory = std::function<Zr::ObjectPtr(IServiceProvider&)>;
template <class T>
using TypedServiceFactory = std::function<std::shared_ptr<T>(IServiceProvider&)>;
using ScopeConfigurator = std::function<void(IServiceCollection&)>;

namespace detail {
// The name of a typed factory's type, for "returned null" messages.
template <class T>
std::string FactoryTypeName() {
  return fmt::format("Kelvora.DependencyInjection.Abstractions.TypedServiceFactory<{0}>", Zr::TypeOf<T>());
}
// Wraps a typed factory so that a null result raises `E` with the checking message.
template <class E, class T>
ServiceFactory Checked(TypedServiceFactory<T> factory, Zr::TypeId reported) {
  return [factory = std::move(factory), reported](IServiceProvider& provider) -> Zr::ObjectPtr {
    std::shared_ptr<T> result = factory(provider);
    if (!result)
      throw E(fmt::format("{0} returned null when resolving type {1}", FactoryTypeName<T>(), reported));
    return Zr::ObjectPtr::From(result);
  };
}
}  // namespace detail

class IServiceCollection {
 public:
  virtual ~IServiceCollection() = default;

  // The one general registration every form ends in. An empty factory means: build the
  // implementation through its designated constructor.
  virtual void Add(Zr::TypeId interfaceType, Zr::TypeId implementationType, ServiceLifetime lifetime,
                   ServiceFactory factory = {}) = 0;
  // A new root provider over this collection (later registrations are seen by it).
  virtual std::shared_ptr<IServiceProvider> Build() = 0;

#define KELVORA_DI_FORMS(Name, Lifetime)                                                       \
  void Name(Zr::TypeId interfaceType, Zr::TypeId implementationType) {                         \
    Add(interfaceType, implementationType, Lifetime);                                          \
  }                                                                                            \
  void Name(Zr::TypeId interfaceType, Zr::TypeId implementationType, ServiceFactory factory) { \
    Add(interfaceType, implementationType, Lifetime, std::move(factory));                      \
  }                                                                                            \
  template <class T>                                                                           \
  void Name(Zr::TypeId interfaceType, TypedServiceFactory<T> factory) {                        \
    if (!factory) throw Zr::ArgumentNullException("factory");                                  \
    Add(interfaceType, Zr::TypeOf<T>(), Lifetime,                                              \
        detail::Checked<Zr::Exception, T>(std::move(factory), Zr::TypeOf<T>()));               \
  }                                                                                            \
  template <class TInterface, class TImpl>                                                     \
  void Name(TypedServiceFactory<TImpl> factory = {}) {                                         \
    AddTyped<TInterface, TImpl>(Lifetime, std::move(factory));                                 \
  }                                                                                            \
  template <class TImpl>                                                                       \
  void Name(TypedServiceFactory<TImpl> factory = {}) {                                         \
    AddTyped<TImpl, TImpl>(Lifetime, std::move(factory));                                      \
  }

  KELVORA_DI_FORMS(AddTransient, ServiceLifetime::Transient)
  KELVORA_DI_FORMS(AddScoped, ServiceLifetime::Scoped)
  KELVORA_DI_FORMS(AddSingleton, ServiceLifetime::Singleton)
#undef KELVORA_DI_FORMS

  template <class TInterface, class TImpl>
  void AddTyped(ServiceLifetime lifetime, TypedServiceFactory<TImpl> factory) {
    static_assert(std::is_base_of_v<TInterface, TImpl> || std::is_same_v<TInterface, TImpl>,
                  "TImpl must implement TInterface");
    ServiceFactory wrapped;
    if (factory)
      wrapped =
          detail::Checked<Zr::InvalidOperationException, TImpl>(std::move(factory), Zr::TypeOf<TInterface>());
    Add(Zr::TypeOf<TInterface>(), Zr::TypeOf<TImpl>(), lifetime, std::move(wrapped));
  }

  static void Reflect(Zr::ClassBuilder<IServiceCollection>& c) {
    c.Name("Kelvora.DependencyInjection.Abstractions.IServiceCollection").Interface();
  }
};

class IServiceProvider : public Zr::IDisposable {
 public:
  using InstanceCreatedHandler = Zr::Delegate<void(const Zr::ObjectPtr&)>;
  using DisposedHandler = Zr::Delegate<void()>;

  // Service types of this scope's collection, then of each ancestor up to the root.
  virtual std::vector<Zr::TypeId> Services() const = 0;
  virtual void SubscribeOnServiceInstanceCreated(const InstanceCreatedHandler& handler) = 0;
  virtual void UnsubscribeOnServiceInstanceCreated(const InstanceCreatedHandler& handler) = 0;
  virtual void SubscribeOnDisposed(const DisposedHandler& handler) = 0;
  virtual void UnsubscribeOnDisposed(const DisposedHandler& handler) = 0;
  virtual bool IsDisposed() const = 0;
  // Resolve when the chain has a registration for the type, else build it without caching.
  virtual Zr::ObjectPtr ResolveOrConstruct(Zr::TypeId type) = 0;
  // The last registration of the innermost scope that registered the type.
  virtual Zr::ObjectPtr Resolve(Zr::TypeId type) = 0;
  // Every registration of the type, root scope first.
  virtual std::vector<Zr::ObjectPtr> ResolveAll(Zr::TypeId type) = 0;
  virtual std::shared_ptr<IServiceScope> CreateScope(ScopeConfigurator additionalServices = {}) = 0;

  template <class T>
  std::shared_ptr<T> Resolve() {
    return Resolve(Zr::TypeOf<T>()).template Cast<T>();
  }
  template <class T>
  std::shared_ptr<T> ResolveOrConstruct() {
    return ResolveOrConstruct(Zr::TypeOf<T>()).template Cast<T>();
  }
  template <class T>
  std::vector<std::shared_ptr<T>> ResolveAll() {
    std::vector<std::shared_ptr<T>> result;
    for (const Zr::ObjectPtr& o : ResolveAll(Zr::TypeOf<T>())) result.push_back(o.template Cast<T>());
    return result;
  }

  static void Reflect(Zr::ClassBuilder<IServiceProvider>& c) {
    c.Name("Kelvora.DependencyInjection.Abstractions.IServiceProvider").Interface().Base<Zr::IDisposable>();
  }
};

class IServiceScope : public IServiceProvider {
 public:
  // The enclosing scope; null for the root.
  virtual std::shared_ptr<IServiceScope> ParentScope() const = 0;

  static void Reflect(Zr::ClassBuilder<IServiceScope>& c) {
    c.Name("Kelvora.DependencyInjection.Abstractions.IServiceScope").Interface().Base<IServiceProvider>();
  }
};

// The module of the interfaces: "Kelvora.DependencyInjection.Abstractions".
const Zr::Module& Module();

}  // namespace Kelvora::DependencyInjection::Abstractions
