#pragma once
// An event whose subscriber list can change from any thread without a lock: the list is
// immutable and replaced as a whole by compare-and-swap. Raising calls the subscribers of the
// list as it is at that moment, on the raising thread.
#include <atomic>

#include <Zr/Delegate.h>

namespace Kelvora::Identity::Client {

template <class Signature>
class Event;

template <class... A>
class Event<void(A...)> {
 public:
  using Handler = Zr::Delegate<void(A...)>;
  using List = Zr::DelegateList<void(A...)>;

  void Add(const Handler& handler) {
    if (!handler) return;
    List current = m_list.load();
    while (!m_list.compare_exchange_weak(current, Zr::DelegateLists<void(A...)>::Added(current, handler))) {}
  }
  void Remove(const Handler& handler) {
    List current = m_list.load();
    for (;;) {
      List next = Zr::DelegateLists<void(A...)>::Removed(current, handler);
      if (next == current || m_list.compare_exchange_weak(current, next)) return;
    }
  }
  bool HasSubscribers() const { return m_list.load() != nullptr; }
  // Nothing happens without subscribers.
  void Raise(A... args) const {
    const List snapshot = m_list.load();
    if (!snapshot) return;
    for (const auto& handler : *snapshot) handler(args...);
  }

 private:
  std::atomic<List> m_list;
};

}  // namespace Kelvora::Identity::Client
