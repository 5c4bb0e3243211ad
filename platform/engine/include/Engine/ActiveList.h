#pragma once
// The components of one kind that are switched on in a world (renderers, animators, particle
// systems, audio sources), in the order they were switched on. Walks go over a copy, so that a
// callback may switch items off.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace Zr::Engine {

class World;

namespace Detail {
void ReportActiveListError(World& world, const std::exception_ptr& error, const char* what,
                           const std::string& name);
}

template <class T>
class ActiveList {
 public:
  void Add(T& item) {
    if (!Contains(&item)) m_items.push_back(&item);
  }
  void Remove(T& item) {
    auto it = std::find(m_items.begin(), m_items.end(), &item);
    if (it != m_items.end()) m_items.erase(it);
  }
  bool Contains(const T* item) const {
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
  }
  const std::vector<T*>& Items() const noexcept { return m_items; }

  // Calls f on every item still switched on; an error is logged with `what` and the item's
  // name, and the walk goes on.
  template <class F>
  void ForEach(World& world, const char* what, F&& f) {
    auto items = m_items;
    for (T* item : items) {
      if (!Contains(item)) continue;
      try {
        f(*item);
      } catch (...) {
        Detail::ReportActiveListError(world, std::current_exception(), what, item->Name());
      }
    }
  }

 private:
  std::vector<T*> m_items;
};

}  // namespace Zr::Engine
