/*
 * Keeps service registrations and turns them into objects, with providers chained to a parent
 * scope. Registering wraps the implementation type or the caller's factory into one form that
 * takes a provider and the requested type. Resolving walks the chain from the root down, gathers
 * entries first and runs transient factories afterwards. Singleton and scoped instances are cached
 * in the provider that owns the registration, while transients are built by the provider that was
 * asked. Construct resolves constructor parameters through the same provider, so dependencies
 * recurse until a guard meets a type twice.
 */
#include <algorithm>
#include <array>
#include <exception>

#include <fmt/format.h>

#include "Kelvora/DependencyInjection/ServiceCollection.h"

namespace Kelvora::DependencyInjection {

namespace {
// Adds `type` to `guard` for the lifetime of the object; the list is tiny, so a vector beats a set.
class Guard {
 public:
  Guard(std::vector<Zr::TypeId>& list, Zr::TypeId type) : m_list(list), m_type(type) {
    if (std::find(list.begin(), list.end(), type) != list.end())
      throw Zr::Exception(fmt::format("Circular dependency detected when resolving type '{0}'", type));
    // Reached only when the type was absent. If the constructor throws, the destructor does not
    // run, so the outer guard's entry stays in place.
    list.push_back(type);
  }
  ~Guard() {
    // Searches from the back because guards nest. A reverse iterator's base() lies one past its
    // element, hence std::next: for [A, B] and type B it erases B.
    auto it = std::find(m_list.rbegin(), m_list.rend(), m_type);
    if (it != m_list.rend()) m_list.erase(std::next(it).base());
  }
  // A copy would take the entry out at its own destruction, while the original guard still counts
  // on it.
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::vector<Zr::TypeId>& m_list;
  Zr::TypeId m_type;
};

[[noreturn]] void ThrowDisposed() { throw Zr::Exception("Object is disposed"); }
}  // namespace

// ---- ServiceDescriptor ----

void ServiceDescriptor::Add(Zr::TypeId implementationType, Factory factory) {
  // Both lists share this one factory object, so a caller holding a copied list can still run it
  // after the lists change.
  auto ptr = std::make_shared<const Factory>(std::move(factory));
  auto it = std::find_if(m_factories.begin(), m_factories.end(),
                         [&](auto& p) { return p.first == implementationType; });
  if (it == m_factories.end()) {
    m_factories.emplace_back(implementationType, std::vector<FactoryPtr>{});
    m_factories.back().second.reserve(1);
    // emplace_back may have reallocated the vector, so the iterator is taken again.
    it = std::prev(m_factories.end());
  }
  it->second.push_back(std::move(ptr));
  // Rebuilt grouped by implementation, in order of each one's first registration: adding Hello, Hi
  // and Hello again gives Hello, Hello, Hi.
  m_ordered.clear();
  for (auto& [type, list] : m_factories) m_ordered.insert(m_ordered.end(), list.begin(), list.end());
}

std::vector<Zr::TypeId> ServiceDescriptor::RegisteredTypes() const {
  std::vector<Zr::TypeId> types;
  for (auto& [type, list] : m_factories) types.push_back(type);
  return types;
}

std::vector<ServiceDescriptor::FactoryPtr> ServiceDescriptor::GetFactories(
    Zr::TypeId implementationType) const {
  for (auto& [type, list] : m_factories)
    if (type == implementationType) return list;
  return {};
}

// ---- ServiceCollection ----

ServiceCollection::ServiceCollection() : m_state(std::make_shared<State>()) {}

void ServiceCollection::Add(Zr::TypeId interfaceType, Zr::TypeId implementationType, ServiceLifetime lifetime,
                            ServiceFactory factory) {
  if (!interfaceType) throw Zr::ArgumentNullException("interfaceType");
  if (!implementationType) throw Zr::ArgumentNullException("implementationType");
  // A pair of open definitions, such as IRepo and Repo, skips the assignability test; any other
  // pair has to pass it.
  bool bothOpen = interfaceType->IsGenericDefinition() && implementationType->IsGenericDefinition();
  if (!bothOpen && !interfaceType->IsAssignableFrom(implementationType)) {
    if (interfaceType != implementationType && !implementationType->IsRegistered())
      throw Zr::Exception(
          fmt::format("'{0}' is not assignable from '{1}' ('{1}' is not in the class registry)",
                      interfaceType, implementationType));
    throw Zr::Exception(fmt::format("'{0}' is not assignable from '{1}'", interfaceType, implementationType));
  }

  // The lifetime counts only when the descriptor is created. A later Add for the same interface
  // keeps the first lifetime and does not enter the type in the order list again.
  auto it = m_state->descriptors.find(interfaceType);
  if (it == m_state->descriptors.end()) {
    it = m_state->descriptors.emplace(interfaceType, ServiceDescriptor(lifetime)).first;
    m_state->order.push_back(interfaceType);
  }

  ServiceDescriptor::Factory f;
  if (factory) {
    // The caller's factory receives just the provider; the requested type is dropped.
    f = [factory = std::move(factory)](ServiceProvider& provider, Zr::TypeId) { return factory(provider); };
  } else {
    // The types are captured by value because this runs long after Add has returned. Asking for
    // IRepo<Hello> on a registration of IRepo to Repo builds Repo<Hello>. If no closed type comes
    // back, the result stays empty and the error names the requested type.
    f = [interfaceType, implementationType](ServiceProvider& provider, Zr::TypeId requested) {
      Zr::TypeId build = implementationType;
      if (implementationType->IsGenericDefinition() && requested->IsClosedGeneric())
        build = implementationType->MakeGeneric(requested->GenericArguments());
      Zr::ObjectPtr result = build ? provider.Construct(build) : Zr::ObjectPtr();
      if (!result)
        throw Zr::InvalidOperationException(
            fmt::format("Failed to resolve '{0}'", requested ? requested : interfaceType));
      return result;
    };
  }
  it->second.Add(implementationType, std::move(f));
}

std::shared_ptr<IServiceProvider> ServiceCollection::Build() {
  // The copied collection shares its state with this one, so registrations made after Build still
  // reach the provider.
  return std::make_shared<ServiceProvider>(std::make_shared<ServiceCollection>(*this));
}

// Looks up the exact key and returns null if it is absent. A closed generic does not match its
// open registration here; callers retry with the definition.
const ServiceDescriptor* ServiceCollection::Find(Zr::TypeId serviceType) const {
  auto it = m_state->descriptors.find(serviceType);
  return it == m_state->descriptors.end() ? nullptr : &it->second;
}

std::vector<Zr::TypeId> ServiceCollection::ServiceTypes() const { return m_state->order; }

// ---- ServiceProvider ----

ServiceProvider::ServiceProvider(std::shared_ptr<ServiceCollection> collection,
                                 std::shared_ptr<ServiceProvider> parent)
    : m_parent(std::move(parent)), m_collection(std::move(collection)) {
  if (!m_collection) throw Zr::ArgumentNullException("serviceCollection");
}

// Does not go through Dispose, so running the instances' Dispose and raising the disposed event
// takes an explicit call.
ServiceProvider::~ServiceProvider() = default;

void ServiceProvider::ThrowIfDisposed() const {
  if (m_isDisposed) ThrowDisposed();
}

std::vector<Zr::TypeId> ServiceProvider::Services() const {
  std::vector<Zr::TypeId> result;
  // Goes from this scope up to the root. A type registered in two scopes is listed twice.
  for (const ServiceProvider* p = this; p; p = p->m_parent.get()) {
    auto types = p->m_collection->ServiceTypes();
    result.insert(result.end(), types.begin(), types.end());
  }
  return result;
}

// Calls fn(owner, descriptor) for every scope of the chain, root first, that registered `key`.
template <class Fn>
bool ServiceProvider::ForEachDescriptor(Zr::TypeId key, Fn&& fn) {
  // Visiting the parent first makes the nearest scope's entry the last one, which is what lets a
  // child's registration win in Resolve.
  bool found = m_parent ? m_parent->ForEachDescriptor(key, fn) : false;
  if (const ServiceDescriptor* d = m_collection->Find(key)) {
    fn(*this, *d);
    found = true;
  }
  return found;
}

bool ServiceProvider::HasRegistration(Zr::TypeId type) {
  auto any = [](ServiceProvider&, const ServiceDescriptor&) {};
  if (ForEachDescriptor(type, any)) return true;
  // Uses the same fallback as CollectEntries but creates no instances.
  return type->IsClosedGeneric() && ForEachDescriptor(type->GenericDefinition(), any);
}

std::vector<Zr::ObjectPtr>& ServiceProvider::InstanceSet(ServiceProvider& owner,
                                                         const ServiceDescriptor& descriptor,
                                                         Zr::TypeId type) {
  // The caller has checked only the asked provider; the owner may be a parent that was disposed
  // earlier.
  if (owner.m_isDisposed) ThrowDisposed();
  auto& map =
      descriptor.Lifetime() == ServiceLifetime::Scoped ? owner.m_scopedInstances : owner.m_singletonInstances;
  // Keyed by the requested type, so an open registration gets one set per closed type. Factories
  // may add other keys while this reference is in use, so the map must keep references to its
  // values valid.
  auto& set = map[type];
  // A set is filled once. If the second of two factories throws, the first instance stays and
  // later calls return it without running the factories again.
  if (set.empty()) {
    // Copy the list: a factory may register more implementations meanwhile.
    std::vector<ServiceDescriptor::FactoryPtr> factories = descriptor.Factories();
    for (const auto& factory : factories) {
      // Passing the owner makes the parameters of a cached instance come from the owner's scope,
      // never from a child that happened to ask first.
      Zr::ObjectPtr instance = (*factory)(owner, type);
      m_onServiceInstanceCreated.Invoke(instance);
      // Two factories may return the same object; it is stored once and so disposed once.
      if (std::find(set.begin(), set.end(), instance) == set.end()) set.push_back(std::move(instance));
    }
  }
  return set;
}

template <class Sink>
void ServiceProvider::CollectEntries(Zr::TypeId type, Sink&& sink) {
  ThrowIfDisposed();
  if (!type) throw Zr::ArgumentNullException("type");
  // Held while cached instances are built, so a singleton that needs itself through its parameters
  // ends in an error instead of endless recursion.
  Guard guard(m_resolving, type);
  bool any = false;
  auto visit = [&](ServiceProvider& owner, const ServiceDescriptor& descriptor) {
    if (descriptor.Lifetime() == ServiceLifetime::Transient) {
      // Transient factories are recorded, not run: Resolve needs just the last one, and running
      // them here could change the list being walked.
      for (const auto& f : descriptor.Factories()) {
        any = true;
        sink(Entry{{}, f});
      }
      return;
    }
    for (const Zr::ObjectPtr& instance : InstanceSet(owner, descriptor, type)) {
      any = true;
      sink(Entry{instance, nullptr});
    }
  };
  // The open definition is tried only if no scope in the chain has the exact type, so a child's
  // closed registration also hides the root's open one.
  if (!ForEachDescriptor(type, visit) && type->IsClosedGeneric())
    ForEachDescriptor(type->GenericDefinition(), visit);
  if (!any) throw Zr::Exception(fmt::format("Failed to resolve '{0}'", type));
}

Zr::ObjectPtr ServiceProvider::Materialise(const Entry& entry, Zr::TypeId type) {
  // An entry carries either a cached instance or a transient factory, never both.
  if (!entry.transient) return entry.instance;
  // A cycle through transient registrations alone never reaches the guard above, since it is
  // released before the factories run; this one catches it instead of overflowing the stack.
  Guard guard(m_activating, type);
  Zr::ObjectPtr instance = (*entry.transient)(*this, type);
  m_onServiceInstanceCreated.Invoke(instance);
  return instance;
}

Zr::ObjectPtr ServiceProvider::Resolve(Zr::TypeId type) {
  // Each entry overwrites the one before, so the last registration of the nearest scope remains.
  Entry last;
  CollectEntries(type, [&](Entry&& e) { last = std::move(e); });
  Zr::ObjectPtr result = Materialise(last, type);
  // Catches a transient factory that returned an empty object.
  if (!result) throw Zr::ArgumentException("object == null");
  return result;
}

std::vector<Zr::ObjectPtr> ServiceProvider::ResolveAll(Zr::TypeId type) {
  std::vector<Entry> entries;
  CollectEntries(type, [&](Entry&& e) { entries.push_back(std::move(e)); });
  std::vector<Zr::ObjectPtr> result;
  result.reserve(entries.size());
  for (const Entry& e : entries) result.push_back(Materialise(e, type));
  return result;
}

Zr::ObjectPtr ServiceProvider::ResolveOrConstruct(Zr::TypeId type) {
  ThrowIfDisposed();
  if (!type) throw Zr::ArgumentNullException("type");
  // An unregistered type is built anew on each call, without caching or a creation event.
  return HasRegistration(type) ? Resolve(type) : Construct(type);
}

Zr::ObjectPtr ServiceProvider::Construct(Zr::TypeId type) {
  if (!type) throw Zr::ArgumentNullException("type");
  const Zr::ConstructorInfo* ctor = type->Constructor();
  if (!ctor) throw Zr::Exception(fmt::format("No constructors found for type '{0}'", type));
  const std::size_t n = ctor->Parameters.size();
  // Up to eight arguments fit in the local array; a ninth switches all of them to the vector.
  std::array<std::shared_ptr<void>, 8> small;
  std::vector<std::shared_ptr<void>> large;
  std::shared_ptr<void>* args = small.data();
  if (n > small.size()) {
    large.resize(n);
    args = large.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    Zr::TypeId parameter = ctor->Parameters[i];
    // Parameters have to be registered themselves; there is no fallback to Construct.
    Zr::ObjectPtr value = Resolve(parameter);
    // The cast must happen here, since a shared_ptr<void> no longer carries the type needed to
    // adjust the pointer to a base.
    args[i] = value.CastTo(parameter);
    if (!args[i]) Zr::ThrowInvalidCast(value.Type(), parameter);
  }
  return Zr::ObjectPtr(ctor->Invoke(args), type);
}

std::shared_ptr<IServiceScope> ServiceProvider::CreateScope(
    Abstractions::ScopeConfigurator additionalServices) {
  ThrowIfDisposed();
  // The child holds its parent by shared_ptr and so keeps it alive. shared_from_this requires that
  // this provider is itself owned by a shared_ptr.
  auto child = std::make_shared<ServiceProvider>(std::make_shared<ServiceCollection>(), shared_from_this());
  if (additionalServices) additionalServices(*child->m_collection);
  return child;
}

void ServiceProvider::Dispose() {
  // m_disposing stops a nested Dispose, while m_isDisposed stays false so that instances can still
  // resolve during the loop.
  if (m_isDisposed || m_disposing) return;
  m_disposing = true;
  // Taken first: an instance's Dispose may still resolve here, which can insert into the maps
  // (and rehash them) while they would otherwise be walked.
  std::vector<std::shared_ptr<Zr::IDisposable>> disposables;
  // Covers cached instances only, scoped before singleton; transients are not tracked here.
  for (auto* map : {&m_scopedInstances, &m_singletonInstances})
    for (auto& [type, set] : *map)
      for (const Zr::ObjectPtr& instance : set)
        if (auto disposable = instance.As<Zr::IDisposable>()) disposables.push_back(std::move(disposable));
  // One failing Dispose must not leave the others undisposed nor the provider half disposed.
  std::exception_ptr firstError;
  for (const auto& disposable : disposables) {
    try {
      disposable->Dispose();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  m_scopedInstances.clear();
  m_singletonInstances.clear();
  // Set before the event, so subscribers already see a disposed provider. The first error is
  // rethrown last, when the state is complete.
  m_isDisposed = true;
  m_disposing = false;
  m_onDisposed.Invoke();
  if (firstError) std::rethrow_exception(firstError);
}

namespace Abstractions {
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.DependencyInjection.Abstractions", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<IServiceCollection>().Class<IServiceProvider>().Class<IServiceScope>();
      });
}
}  // namespace Abstractions

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.DependencyInjection", {&Zr::BaseModule(), &Abstractions::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<ServiceCollection>().Class<ServiceProvider>(); });
}

}  // namespace Kelvora::DependencyInjection
