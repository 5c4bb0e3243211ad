/*
 * Ties the state machine to its container, its activators and the routing records that running
 * blocks share. AddHSM walks the module references for concrete state classes, registers them as
 * transient and records them by full name. UseHSM then stores the provider in the world, where
 * HSMServices::Of looks it up. Activators make live states from a cloned asset or a resolved class
 * name. While states are entered and left, one static RoutingState tracks nesting, catches entry
 * cycles and holds discarded objects until no routing runs.
 */
#include "Kelvora/HSM/Runtime/HSM.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <Zr/ReflectionJson.h>

#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/HSM/Runtime/CommonStates/CommonStates.h"
#include "Kelvora/HSM/Runtime/StateActivators/ClassStateActivator.h"
#include "Routing.h"

namespace Kelvora::HSM {

// --- global references ------------------------------------------------------------------------

std::map<std::string, Zr::TypeId, std::less<>>& StaticReferences::StateBlockNameToTypeMap() {
  static std::map<std::string, Zr::TypeId, std::less<>> map;
  return map;
}

// The provider is reached through lock(), so the world does not keep it alive. One that has been
// released gives the same exception as one that was never set.
std::shared_ptr<IServiceProvider> HSMServices::Of(Zr::Engine::World& world) {
  const HSMServices* services = world.FindSubsystem<HSMServices>();
  std::shared_ptr<IServiceProvider> provider = services != nullptr ? services->Provider.lock() : nullptr;
  if (!provider)
    throw Zr::InvalidOperationException("The state machine is not set up: UseHSM was not called");
  return provider;
}

namespace {
std::shared_ptr<IServiceProvider> Require(const std::shared_ptr<IServiceProvider>& services) {
  if (!services)
    throw Zr::InvalidOperationException("The state machine is not set up: UseHSM was not called");
  return services;
}
}  // namespace

const std::vector<std::string>& Extension::IgnoreAssemblies() {
  // The standard and platform base libraries, the engine, the C and C++ runtimes, then outside
  // libraries (platform vendor, JSON, web tokens, logging, unit tests, development annotations,
  // accessibility) and two libraries of our own that hold no states.
  static const std::vector<std::string> prefixes = {
      "std",      "Zr.", "Engine", "engine", "libc", "libstdc++",     "libc++", "Android",
      "nlohmann", "jwt", "fmt",    "GTest",  "GSL",  "Accessibility", "KVAC",   "SecureMemory"};
  return prefixes;
}

namespace {

// Matches at the start of the full name only and is case-sensitive: "fmt" covers "fmt.Extra" but
// not "My.fmt". That is also why both "Engine" and "engine" are in the list.
bool Ignored(const Zr::Module& module) {
  for (const std::string& prefix : Extension::IgnoreAssemblies())
    if (module.FullName().rfind(prefix, 0) == 0) return true;
  return false;
}

// Classes of these two families stay out of the container and the name map. A
// ScriptableStateActivator makes its state by cloning itself, not by being resolved.
bool IsAssetClass(Zr::TypeId type) {
  return Zr::TypeOf<ScriptableStateActivator>()->IsAssignableFrom(type) ||
         Zr::TypeOf<Zr::Engine::Component>()->IsAssignableFrom(type);
}

// Depth first, with a module's own types ahead of those of its references. The visited set ends
// cyclic references and keeps a module that is referenced twice from listing its types twice. An
// ignored module also stops the walk, so states reachable only through it are not found.
void WalkStates(const Zr::Module& module, std::unordered_set<const Zr::Module*>& visited,
                std::vector<Zr::TypeId>& out) {
  if (Ignored(module) || !visited.insert(&module).second) return;
  for (Zr::TypeId type : module.Types())
    if (type->IsClass() && !type->IsAbstract() && Zr::TypeOf<IStateBlock>()->IsAssignableFrom(type))
      out.push_back(type);
  for (const Zr::Module* reference : module.References())
    if (reference) WalkStates(*reference, visited, out);
}

std::vector<Zr::TypeId> CodeStates(const Zr::Module& from) {
  std::unordered_set<const Zr::Module*> visited;
  std::vector<Zr::TypeId> found;
  WalkStates(from, visited, found);
  std::vector<Zr::TypeId> result;
  for (Zr::TypeId type : found)
    if (!IsAssetClass(type)) result.push_back(type);
  return result;
}

}  // namespace

// Without a start module the entry module is used, and failing that this library's own. The name
// map is static, so a later call replaces the names of an earlier one for the whole process.
void AddHSM(IServiceCollection& serviceCollection, const Zr::Module* from) {
  if (!from) from = Zr::Registry::Instance().EntryModule();
  if (!from) from = &Module();
  for (Zr::TypeId type : CodeStates(*from)) serviceCollection.AddTransient(type, type);
  auto& map = StaticReferences::StateBlockNameToTypeMap();
  map.clear();
  for (Zr::TypeId type : CodeStates(*from)) {
    if (type.FullName().empty()) throw Zr::Exception(fmt::format("'{0}' FullName is null or empty", type));
    // Two classes with one full name could not be told apart by ClassStateActivator, which knows
    // only the name.
    if (!map.emplace(type.FullName(), type).second) ThrowDuplicateKey(type.FullName());
  }
}

void UseHSM(std::shared_ptr<IServiceProvider> serviceProvider) {
  if (!serviceProvider) throw Zr::ArgumentNullException("serviceProvider");
  auto engine = std::dynamic_pointer_cast<DependencyInjection::Engine>(
      serviceProvider->Resolve<DependencyInjection::IEngine>());
  if (!engine || engine->World() == nullptr)
    throw Zr::InvalidOperationException("The state machine needs a provider with a world");
  // Only a weak link is stored here, so the caller has to hold the provider for as long as the
  // machine runs.
  engine->World()->Subsystem<HSMServices>().Provider = std::move(serviceProvider);
}

// --- activators -------------------------------------------------------------------------------

std::shared_ptr<ScriptableStateActivator> ScriptableStateActivator::CloneAsset() const {
  // typeid of *this yields the most derived class, so this one body clones any registered
  // subclass. The authored JSON is laid over a default-constructed object, and the text itself is
  // copied too, so that a clone can be cloned again.
  Zr::TypeId type = Zr::Registry::Instance().FindType(typeid(*this));
  if (!type)
    throw Zr::InvalidOperationException(fmt::format("State asset '{0}' is of an unregistered class", m_name));
  Zr::ObjectPtr object(type->CreateDefault(), type);
  auto clone = object.Cast<ScriptableStateActivator>();
  if (!m_authoredFields.empty()) Zr::Json::OverwriteFromText(type, object.Get(), m_authoredFields);
  clone->m_name = m_name;
  clone->m_authoredFields = m_authoredFields;
  clone->m_customContextPath = m_customContextPath;
  return clone;
}

// The asset stays a template: each call injects into and returns a fresh clone. The provider is
// checked first, so no clone is made without one. The final cast fails for an activator class that
// is not also a state block.
std::shared_ptr<IStateBlock> ScriptableStateActivator::Instantiate(
    const std::shared_ptr<IServiceProvider>& services) {
  const std::shared_ptr<IServiceProvider> provider = Require(services);
  std::shared_ptr<ScriptableStateActivator> clone = CloneAsset();
  Zr::ObjectPtr object = Zr::ObjectPtr::From(clone);
  provider->Resolve<DependencyInjection::IEngine>()->TryInject(object);
  auto state = std::dynamic_pointer_cast<IStateBlock>(clone);
  if (!state) Zr::ThrowInvalidCast(object.Type(), Zr::TypeOf<IStateBlock>());
  return state;
}

// Needs the map that AddHSM fills. The name is looked up before the provider is checked, so an
// unknown name is reported first.
std::shared_ptr<IStateBlock> StateActivators::ClassStateActivator::Instantiate(
    const std::shared_ptr<IServiceProvider>& services) {
  auto& map = StaticReferences::StateBlockNameToTypeMap();
  auto it = map.find(m_typeName);
  if (it == map.end()) throw Zr::Exception("Failed to get type for type name '" + m_typeName + "'");
  return Require(services)->Resolve(it->second).Cast<IStateBlock>();
}

// --- diagnostics and routing ------------------------------------------------------------------

namespace {
struct RoutingState {
  // Depth counts all open scopes, Nested only those opened with a path. An exit handled while one
  // child is being entered may thus give Depth 2 and Nested 1.
  int Depth = 0;
  std::size_t Nested = 0;
  // States being entered, and states that left during their own entry while what their exit
  // leads to is entered; with how often each path stands in it.
  std::vector<std::string> Chain;
  std::unordered_map<std::string, int> InChain;
  // shared_ptr<void> remembers the original deleter, so blocks, bindings and wrappers can share
  // one list.
  std::vector<std::shared_ptr<void>> Retired;
  TraceSink Sink;
};
RoutingState& Routing() {
  static RoutingState state;
  return state;
}

// Searches backwards for the repeated path and prints from there. With the chain A, B, C and B
// repeated, start stops at 2, the loop begins at index 1 and the text is "B -> C -> B".
[[noreturn]] void ThrowCycle(const std::vector<std::string>& chain, const std::string& repeated) {
  std::size_t start = chain.size();
  while (start > 0 && chain[start - 1] != repeated) --start;
  std::string text;
  for (std::size_t i = start == 0 ? 0 : start - 1; i < chain.size(); ++i) text += chain[i] + " -> ";
  throw Zr::InvalidOperationException("Cycle of states that exit during their own entry: " + text + repeated);
}
}  // namespace

namespace Detail {

void EnterChain(const std::string& path) {
  RoutingState& r = Routing();
  if (r.InChain[path]++ > 0) {
    // The count is taken back before throwing, because the path was not pushed and InChain must
    // agree with Chain while the exception unwinds.
    --r.InChain[path];
    ThrowCycle(r.Chain, path);
  }
  r.Chain.push_back(path);
}

void LeaveChain() {
  RoutingState& r = Routing();
  if (r.Chain.empty()) return;
  auto it = r.InChain.find(r.Chain.back());
  if (it != r.InChain.end() && --it->second == 0) r.InChain.erase(it);
  r.Chain.pop_back();
}

RoutingScope::RoutingScope(const std::string* enteringPath) {
  RoutingState& r = Routing();
  // The outermost scope is just opening, so no routing call is still running inside an object
  // retired earlier.
  if (r.Depth == 0) r.Retired.clear();
  if (!enteringPath) {
    ++r.Depth;
    return;
  }
  // Entries nested in entries (blocks in blocks, signals raised while entering) use the stack.
  if (r.Nested >= HSMDiagnostics::MaxRoutingDepth)
    throw Zr::InvalidOperationException(
        fmt::format("States are entered inside each other's entry deeper than {0} levels at {1}",
                    HSMDiagnostics::MaxRoutingDepth, *enteringPath));
  // The steps that can throw come before the counters change: a constructor that throws gets no
  // destructor call to undo them.
  EnterChain(*enteringPath);
  ++r.Depth;
  ++r.Nested;
  m_pushed = true;
}

// LeaveChain drops whichever path is last, so paths pushed inside this scope must already be gone.
// The local Frames object in EnterTargets sees to that.
RoutingScope::~RoutingScope() {
  RoutingState& r = Routing();
  if (m_pushed) {
    LeaveChain();
    --r.Nested;
  }
  --r.Depth;
}

// Keeps an object alive past its owner's release, since one of its methods may still be on the
// call stack. It goes when the next outermost scope opens or when CollectRetired runs.
void Retire(std::shared_ptr<void> object) {
  if (object) Routing().Retired.push_back(std::move(object));
}

}  // namespace Detail

void HSMDiagnostics::SetTraceSink(TraceSink sink) { Routing().Sink = std::move(sink); }
void HSMDiagnostics::Trace(TraceKind kind, const std::string& statePath, const std::string& point) {
  if (Routing().Sink) Routing().Sink(kind, statePath, point);
}
void HSMDiagnostics::CollectRetired() {
  if (Routing().Depth == 0) {
    // The list is moved to a local first, so a destructor that retires something more adds to the
    // shared list and not to the one being destroyed. While a scope is open nothing is freed.
    auto retired = std::move(Routing().Retired);
    Routing().Retired.clear();
  }
}

// --- module -----------------------------------------------------------------------------------

namespace {
template <class T>
void VectorCodec() {
  Zr::Json::RegisterCodec(
      Zr::TypeOf<std::vector<T>>(),
      [](Zr::TypeId, void* address, const nlohmann::json& value) {
        auto& out = *static_cast<std::vector<T>*>(address);
        if (!value.is_array()) throw Zr::FormatException("expected an array");
        // Elements are read into a local vector, so one that fails to parse leaves the target as
        // it was. On success the old content is replaced, not extended.
        std::vector<T> items(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) Zr::Json::Read(Zr::TypeOf<T>(), &items[i], value[i]);
        out = std::move(items);
      },
      [](Zr::TypeId, const void* address, nlohmann::json& out) {
        out = nlohmann::json::array();
        for (const T& item : *static_cast<const std::vector<T>*>(address)) {
          nlohmann::json j;
          Zr::Json::Write(Zr::TypeOf<T>(), &item, j);
          out.push_back(std::move(j));
        }
      });
}
}  // namespace

const Zr::Module& Module() {
  using namespace StateHandlers;
  using namespace CommonStates;
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.HSM", {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        m.Class<IStateBlock>()
            .Class<IHSMContext>()
            .Class<IHSMContextBinding>()
            .Class<IHSMBinder>()
            .Class<IHSMUIDocumentBinder>()
            .Class<ScriptableStateActivator>()
            .Class<HSMStateBlockBase>()
            .Class<HSMStateBlock>()
            .Class<StateActivators::ClassStateActivator>()
            .Class<HSMClassState>()
            .Class<HSMClassStateWithData>()
            .Class<HSMScriptableState>()
            .Class<HSMScriptableStateWithData>()
            .Class<HSMBinderBase>()
            .Class<HSMRootBinding>()
            .Class<EngineStateBinding>()
            .Class<HSMRunner>()
            .Class<Context::IHSMRoutineRunner>()
            .Class<Context::HSMRoutineRunner>()
            .Class<IHSMActionBinder>()
            .Class<IHSMAnimatorBinder>()
            .Class<IHSMButtonBinder>()
            .Class<IHSMTransitionBinder>()
            .Class<HSMActionBinder>()
            .Class<HSMButtonBinder>()
            .Class<HSMBackButtonHandling>()
            .Class<HSMAdvancedAnimatorBinder>()
            .Class<ConnectionPair>()
            .Class<HSMAnimatorController::StateData>()
            .Class<Connector>()
            .Class<DebugLog>()
            .Class<HSMMessageState>()
            .Class<HSMActionTrigger>()
            .Class<HSMButtonListener>()
            .Class<HSMSetActive>()
            .Class<HSMSetInteractable>()
            .Class<HSMWait>()
            .Class<HSMCheckState>()
            .Class<HSMCheckStateWithData>()
            .Class<HSMEntryRouter>()
            .Class<HSMAnimatorController>();
        VectorCodec<std::string>();
        VectorCodec<ConnectionPair>();
      });
}

}  // namespace Kelvora::HSM
