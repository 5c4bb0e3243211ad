#pragma once
// The state model: connection points, states, bindings, transition handlers, activators, and the
// faces of contexts and binders. A state never calls another state: it asks its binding to take
// one of its own exits or raise one of its own signals, and the enclosing block routes the request.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

#include "Engine/Ref.h"
#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"

namespace re2 {
class RE2;
}

namespace Zr::Engine {
class Transform;
}  // namespace Zr::Engine

namespace Kelvora::HSM {

using DependencyInjection::Abstractions::IServiceProvider;

// --- connection points ---------------------------------------------------------------------------
// Points are compared by identity; names only serve to find them in maps.

class IStateConnectionPoint {
 public:
  virtual ~IStateConnectionPoint() = default;
  virtual const std::string& ID() const = 0;
  virtual const std::string& Name() const = 0;
};
class IEntryPoint : public virtual IStateConnectionPoint {};
class IExitPoint : public virtual IStateConnectionPoint {};
class ISignalPoint : public virtual IStateConnectionPoint {};
class IDefaultConnection : public virtual IStateConnectionPoint {
 public:
  virtual void SetName(std::string name) = 0;
};

class SimpleConnectionBase : public virtual IStateConnectionPoint {
 public:
  explicit SimpleConnectionBase(std::string name = {}) : m_name(std::move(name)) {}
  const std::string& ID() const override { return m_name; }
  const std::string& Name() const override { return m_name; }

 protected:
  std::string m_name;
};

// Usable as entry, exit and signal point.
class SimpleConnectionPoint final : public SimpleConnectionBase,
                                    public IEntryPoint,
                                    public IExitPoint,
                                    public ISignalPoint,
                                    public IDefaultConnection {
 public:
  using SimpleConnectionBase::SimpleConnectionBase;
  void SetName(std::string name) override { m_name = std::move(name); }
};
class SimpleExitPoint final : public SimpleConnectionBase, public IEntryPoint, public IExitPoint {
 public:
  using SimpleConnectionBase::SimpleConnectionBase;
};
class SimpleSignalPoint final : public SimpleConnectionBase, public IEntryPoint, public ISignalPoint {
 public:
  using SimpleConnectionBase::SimpleConnectionBase;
};

// A block's own points carry a running number in authored order (entries, exits, signals).
class StateConnectionBase : public SimpleConnectionBase {
 public:
  StateConnectionBase(std::string name, int hashCode)
      : SimpleConnectionBase(std::move(name)), m_hashCode(hashCode) {}
  int HashCode() const noexcept { return m_hashCode; }

 private:
  int m_hashCode;
};
class StateConnectionPoint final : public StateConnectionBase,
                                   public IEntryPoint,
                                   public IExitPoint,
                                   public ISignalPoint {
 public:
  using StateConnectionBase::StateConnectionBase;
};
class StateConnectionExitPoint final : public StateConnectionBase, public IEntryPoint, public IExitPoint {
 public:
  using StateConnectionBase::StateConnectionBase;
};
class StateConnectionSignalPoint final : public StateConnectionBase, public IEntryPoint, public ISignalPoint {
 public:
  using StateConnectionBase::StateConnectionBase;
};

enum class HSMConnectionPointType : std::int32_t { In = 0, Out = 1, Signal = 2 };

template <class P>
using PointMap = std::map<std::string, P*, std::less<>>;

// What a state offers to its block.
class ITransitionPointsMap {
 public:
  virtual ~ITransitionPointsMap() = default;
  virtual const PointMap<IEntryPoint>& EntryPoints() const = 0;
  virtual const PointMap<IExitPoint>& ExitPoints() const = 0;
  virtual const PointMap<ISignalPoint>& SignalPoints() const = 0;
};

class TransitionPoints final : public ITransitionPointsMap {
 public:
  const PointMap<IEntryPoint>& EntryPoints() const override { return m_entryPoints; }
  const PointMap<IExitPoint>& ExitPoints() const override { return m_exitPoints; }
  const PointMap<ISignalPoint>& SignalPoints() const override { return m_signalPoints; }
  // A name used twice in one map is an ArgumentException.
  void AddEntryPoint(const std::string& name, IEntryPoint* point);
  void AddExitPoint(const std::string& name, IExitPoint* point);
  void AddSignalPoint(const std::string& name, ISignalPoint* point);
  void Clear();

 private:
  PointMap<IEntryPoint> m_entryPoints;
  PointMap<IExitPoint> m_exitPoints;
  PointMap<ISignalPoint> m_signalPoints;
};

// "An item with the same key has already been added. Key: {0}"
[[noreturn]] void ThrowDuplicateKey(std::string_view key);

class IStateBinding;
class IHSMContextProvider;
class IHSMBindingsProvider;

// Every state: leaf, block, screen logic.
class IStateBlock {
 public:
  virtual ~IStateBlock() = default;
  // Called once, before any entry; returns the state's points (null: none of its own).
  virtual const ITransitionPointsMap* Initialize(IStateBinding& binding, Zr::Engine::Transform* rootObject,
                                                 const std::string& instanceData) = 0;
  // `exitPoint` is the state's own exit that was taken, or null when its block is left as a whole.
  virtual void StateExit(IExitPoint* exitPoint) = 0;
  virtual void StateEnter(IEntryPoint* entryPoint) = 0;
  virtual IStateBinding* StateBinding() const = 0;

  static void Reflect(Zr::ClassBuilder<IStateBlock>& c) { c.Name("Kelvora.HSM.IStateBlock").Interface(); }
};

// A state's handle to its block.
class IStateBinding {
 public:
  virtual ~IStateBinding() = default;
  virtual int ID() const = 0;
  virtual void RequestExit(IExitPoint* exitPoint) = 0;
  virtual void InvokeSignal(ISignalPoint* signalPoint) = 0;
  virtual IHSMContextProvider* ContextProvider() const = 0;
  virtual std::shared_ptr<IHSMBindingsProvider> BindingsProvider() const = 0;
  virtual const std::string& Name() const = 0;
  virtual void SetName(std::string name) = 0;
};

// What routes a binding's requests.
class ITransitionHandler {
 public:
  virtual ~ITransitionHandler() = default;
  virtual void HandleExitTransition(IStateBinding& exitingStateBinding, IExitPoint* exitPoint) = 0;
  virtual void HandleSignal(IStateBinding& signallingStateBinding, ISignalPoint* signalPoint) = 0;
};

class IStateActivator {
 public:
  virtual ~IStateActivator() = default;
  // `services` is the provider of the state machine that makes the state (its binding's, which
  // goes back to the world's, set by UseHSM).
  virtual std::shared_ptr<IStateBlock> Instantiate(const std::shared_ptr<IServiceProvider>& services) = 0;
};

// --- contexts ---------------------------------------------------------------------------------

class IHSMContext {
 public:
  virtual ~IHSMContext() = default;
  static void Reflect(Zr::ClassBuilder<IHSMContext>& c) { c.Name("Kelvora.HSM.IHSMContext").Interface(); }
};

using ProvidedContextList = std::vector<std::pair<Zr::TypeId, std::shared_ptr<IHSMContext>>>;

// The contexts a component offers, each under the interface type by which states ask for it.
class IHSMContextBinding {
 public:
  virtual ~IHSMContextBinding() = default;
  virtual ProvidedContextList ProvidedContext() = 0;
  static void Reflect(Zr::ClassBuilder<IHSMContextBinding>& c) {
    c.Name("Kelvora.HSM.IHSMContextBinding").Interface();
  }
};

class IHSMContextProvider {
 public:
  using TypeCheck = bool (*)(IHSMContext*);
  virtual ~IHSMContextProvider() = default;
  virtual std::shared_ptr<IServiceProvider> ServiceProvider() const = 0;
  // Looks up the entry under exactly `type` whose object passes `isType`, from here outward.
  virtual bool TryGetContextOfType(Zr::TypeId type, TypeCheck isType,
                                   std::shared_ptr<IHSMContext>& context) = 0;

  template <class T>
  bool TryGetContext(std::shared_ptr<T>& context) {
    std::shared_ptr<IHSMContext> found;
    if (!TryGetContextOfType(
            Zr::TypeOf<T>(), [](IHSMContext* c) { return dynamic_cast<T*>(c) != nullptr; }, found)) {
      context = nullptr;
      return false;
    }
    context = std::dynamic_pointer_cast<T>(found);
    return context != nullptr;
  }
};

class IHSMServiceContainer {
 public:
  virtual ~IHSMServiceContainer() = default;
  virtual std::shared_ptr<IServiceProvider> ServiceProvider() const = 0;
  virtual void SetServiceProvider(std::shared_ptr<IServiceProvider> provider) = 0;
};

// --- binders ----------------------------------------------------------------------------------

class IHSMBinder {
 public:
  virtual ~IHSMBinder() = default;
  virtual std::string Name() const = 0;
  static void Reflect(Zr::ClassBuilder<IHSMBinder>& c) { c.Name("Kelvora.HSM.IHSMBinder").Interface(); }
};

// An authored binder pattern, matched in linear time (no back-references or look-arounds), so
// no pattern can stall the main thread. It matches anywhere in a name unless it is anchored.
class BinderPattern {
 public:
  // A pattern that does not compile is a BinderPatternException naming it.
  explicit BinderPattern(std::string_view pattern);
  bool Matches(std::string_view name) const;
  const std::string& Text() const noexcept { return m_text; }

 private:
  std::string m_text;
  std::shared_ptr<const re2::RE2> m_re;
};
using Zr::FormatException;
ZR_DECLARE_EXCEPTION(BinderPatternException, FormatException)

// A binder that stands for further binders it holds itself.
class IHSMUIDocumentBinder : public virtual IHSMBinder {
 public:
  // Held binders whose names match `pattern`, in order.
  virtual std::vector<IHSMBinder*> GetBinders(const BinderPattern& pattern) = 0;
  static void Reflect(Zr::ClassBuilder<IHSMUIDocumentBinder>& c) {
    c.Name("Kelvora.HSM.IHSMUIDocumentBinder").Interface().Base<IHSMBinder>();
  }
};

// Compiles a binder pattern; a malformed one is a BinderPatternException naming it.
inline BinderPattern MakePattern(std::string_view pattern) { return BinderPattern(pattern); }

class IHSMBindingsProvider;

// A lazily evaluated binder query: each Evaluate walks the binders as they are at that moment.
template <class T>
class BinderSequence {
 public:
  BinderSequence() = default;
  BinderSequence(std::shared_ptr<IHSMBindingsProvider> provider, std::string pattern)
      : m_provider(std::move(provider)), m_pattern(std::move(pattern)) {}
  std::vector<T*> Evaluate() const;

 private:
  std::shared_ptr<IHSMBindingsProvider> m_provider;
  std::string m_pattern;
};

class IHSMBindingsProvider {
 public:
  virtual ~IHSMBindingsProvider() = default;
  // Calls `visit` with every candidate in hierarchy order (document binders' results first);
  // stops when it returns false.
  virtual void VisitBinders(const BinderPattern& pattern, const std::function<bool(IHSMBinder&)>& visit) = 0;

  template <class T>
  T* GetBinder(std::string_view pattern) {
    T* result = nullptr;
    VisitBinders(MakePattern(pattern), [&](IHSMBinder& b) {
      result = dynamic_cast<T*>(&b);
      return result == nullptr;
    });
    return result;
  }
  template <class T>
  std::vector<T*> GetBindersNow(std::string_view pattern) {
    std::vector<T*> result;
    VisitBinders(MakePattern(pattern), [&](IHSMBinder& b) {
      if (auto* t = dynamic_cast<T*>(&b)) result.push_back(t);
      return true;
    });
    return result;
  }
};

// GetBinders of a provider that may be missing (a state without a screen above it).
template <class T>
BinderSequence<T> GetBinders(const std::shared_ptr<IHSMBindingsProvider>& provider, std::string pattern) {
  return BinderSequence<T>(provider, std::move(pattern));
}

template <class T>
std::vector<T*> BinderSequence<T>::Evaluate() const {
  if (!m_provider) return {};
  return m_provider->template GetBindersNow<T>(m_pattern);
}

// A binder pointer that knows whether its scene object still exists.
template <class T>
class BinderHandle {
 public:
  BinderHandle() = default;
  explicit BinderHandle(T* binder);
  T* Get() const;
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* m_binder = nullptr;
  std::weak_ptr<Zr::Engine::Object> m_life;
  bool m_tracked = false;
};

template <class T>
BinderHandle<T>::BinderHandle(T* binder) : m_binder(binder) {
  if (auto* object = dynamic_cast<Zr::Engine::Object*>(binder)) {
    m_life = object->weak_from_this();
    m_tracked = true;
  }
}
template <class T>
T* BinderHandle<T>::Get() const {
  if (!m_binder) return nullptr;
  if (m_tracked) {
    auto life = m_life.lock();
    if (!life || !life->IsAlive()) return nullptr;
  }
  return m_binder;
}

}  // namespace Kelvora::HSM
