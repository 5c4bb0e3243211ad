#pragma once
// Comparable delegates and multicast lists.
//
// A delegate is a target plus a function; two delegates are equal when both match, so a handler
// can be removed with a delegate built the same way it was added:
//   auto d = Zr::Delegate<void(int)>::Bind<&Foo::OnValue>(this);
//   list += d;  ...  list -= Zr::Delegate<void(int)>::Bind<&Foo::OnValue>(this);
// A delegate made from a lambda or other callable is equal only to its own copies.
//
// A multicast list is immutable and replaced as a whole on change; invocation runs over the
// snapshot taken when it starts, so handlers added or removed meanwhile do not affect it.
// Removal removes the last matching occurrence.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Zr/Exceptions.h"

namespace Zr {

template <class Signature>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
  using Thunk = R (*)(const Delegate&, A...);

 public:
  using FunctionPointer = R (*)(A...);

  Delegate() = default;
  Delegate(std::nullptr_t) {}

  // A plain function pointer (target none).
  Delegate(FunctionPointer fn) : m_thunk(fn ? &CallFunction : nullptr), m_fn(fn) {}

  // Any other callable (lambda, std::function, functor). Equal only to copies of this delegate.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                              !std::is_convertible_v<F, FunctionPointer> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, A...>>>
  Delegate(F&& f) {
    // An empty std::function (or other testable callable) gives an empty delegate.
    if constexpr (std::is_constructible_v<bool, const std::decay_t<F>&>)
      if (!static_cast<bool>(f)) return;
    auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(f));
    m_obj = holder.get();
    m_callable = std::move(holder);
    m_thunk = &CallCallable<std::decay_t<F>>;
  }

  // A member function bound to an object: Bind<&Class::Method>(object).
  template <auto Method, class C>
  static Delegate Bind(C* target) {
    Delegate d;
    d.m_obj = const_cast<void*>(static_cast<const void*>(target));
    d.m_thunk = &CallMember<Method, C>;
    return d;
  }

  // A function known at compile time, without target: Bind<&Function>().
  template <auto Function>
  static Delegate Bind() {
    Delegate d;
    d.m_thunk = &CallStatic<Function>;
    return d;
  }

  explicit operator bool() const noexcept { return m_thunk != nullptr; }
  bool IsEmpty() const noexcept { return m_thunk == nullptr; }

  // Throws InvalidOperationException when empty.
  R operator()(A... args) const {
    if (!m_thunk) ThrowEmpty();
    return m_thunk(*this, std::forward<A>(args)...);
  }
  R Invoke(A... args) const { return (*this)(std::forward<A>(args)...); }

  // The bound object (null for free functions and callables).
  const void* Target() const noexcept { return m_callable ? nullptr : m_obj; }

  friend bool operator==(const Delegate& a, const Delegate& b) noexcept {
    return a.m_thunk == b.m_thunk && a.m_obj == b.m_obj && a.m_fn == b.m_fn;
  }
  friend bool operator==(const Delegate& a, std::nullptr_t) noexcept { return a.IsEmpty(); }

 private:
  [[noreturn]] static void ThrowEmpty() { throw InvalidOperationException("Invoked an empty delegate"); }
  static R CallFunction(const Delegate& d, A... args) { return d.m_fn(std::forward<A>(args)...); }
  template <class F>
  static R CallCallable(const Delegate& d, A... args) {
    return std::invoke(*static_cast<F*>(d.m_obj), std::forward<A>(args)...);
  }
  template <auto Method, class C>
  static R CallMember(const Delegate& d, A... args) {
    return std::invoke(Method, static_cast<C*>(d.m_obj), std::forward<A>(args)...);
  }
  template <auto Function>
  static R CallStatic(const Delegate&, A... args) {
    return std::invoke(Function, std::forward<A>(args)...);
  }

  Thunk m_thunk = nullptr;
  void* m_obj = nullptr;
  FunctionPointer m_fn = nullptr;
  std::shared_ptr<void> m_callable;
};

// An immutable list of delegates, shared between snapshots.
template <class Signature>
using DelegateList = std::shared_ptr<const std::vector<Delegate<Signature>>>;

// The list operations shared by MulticastDelegate and by lists kept elsewhere (for example in an
// atomic slot updated by compare-and-swap).
template <class Signature>
struct DelegateLists {
  using List = DelegateList<Signature>;
  // Old list with `d` appended.
  static List Added(const List& list, const Delegate<Signature>& d) {
    auto next = std::make_shared<std::vector<Delegate<Signature>>>();
    if (list) {
      next->reserve(list->size() + 1);
      *next = *list;
    }
    next->push_back(d);
    return next;
  }
  // Old list without the last occurrence of `d`; the same list when `d` is absent, null when
  // the list becomes empty.
  static List Removed(const List& list, const Delegate<Signature>& d) {
    if (!list) return list;
    for (std::size_t i = list->size(); i-- > 0;) {
      if ((*list)[i] == d) {
        if (list->size() == 1) return nullptr;
        auto next = std::make_shared<std::vector<Delegate<Signature>>>(*list);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        return next;
      }
    }
    return list;
  }
};

// Multicast event with copy-on-change semantics (main thread).
template <class Signature>
class MulticastDelegate;

template <class... A>
class MulticastDelegate<void(A...)> {
 public:
  using Handler = Delegate<void(A...)>;
  using List = DelegateList<void(A...)>;

  void Add(const Handler& handler) {
    if (handler) m_list = DelegateLists<void(A...)>::Added(m_list, handler);
  }
  void Remove(const Handler& handler) { m_list = DelegateLists<void(A...)>::Removed(m_list, handler); }
  MulticastDelegate& operator+=(const Handler& handler) {
    Add(handler);
    return *this;
  }
  MulticastDelegate& operator-=(const Handler& handler) {
    Remove(handler);
    return *this;
  }
  void Clear() { m_list.reset(); }

  // Calls every handler of the current snapshot in order; an error stops the invocation.
  void Invoke(A... args) const {
    List snapshot = m_list;
    if (!snapshot) return;
    for (const auto& h : *snapshot) h(args...);
  }
  void operator()(A... args) const { Invoke(args...); }

  bool IsEmpty() const noexcept { return !m_list; }
  std::size_t Count() const noexcept { return m_list ? m_list->size() : 0; }
  const List& Snapshot() const noexcept { return m_list; }

 private:
  List m_list;
};

}  // namespace Zr
