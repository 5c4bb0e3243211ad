#pragma once
// A lazy sequence: nothing is read or converted until a walk reaches it, and every walk starts
// afresh. Errors of the walk (a cache not set, an item that is not in the catalogue) surface at
// the step that meets them.
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace ZibbleRaiders::Items::Client::Engine {

template <class T>
class Sequence {
 public:
  // One walk: fills the next element and answers true, or answers false at the end.
  using Walk = std::function<bool(T& next)>;
  // Starts a walk.
  using Start = std::function<Walk()>;

  Sequence() = default;  // empty
  explicit Sequence(Start start) : m_start(std::move(start)) {}

  // Element i is `at(i)`, for i below the count that `count()` gives when the walk starts.
  template <class Count, class At>
  static Sequence Indexed(Count count, At at) {
    return Sequence([count = std::move(count), at = std::move(at)]() -> Walk {
      const std::size_t n = count();
      return [n, at, i = std::size_t{0}](T& next) mutable {
        if (i >= n) return false;
        next = at(i++);
        return true;
      };
    });
  }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Iterator() = default;
    explicit Iterator(Walk walk) : m_walk(std::make_shared<Walk>(std::move(walk))) { Advance(); }
    const T& operator*() const { return m_current; }
    const T* operator->() const { return &m_current; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return !it.m_walk; }

   private:
    void Advance() {
      if (!m_walk) return;
      if (!(*m_walk)(m_current)) m_walk.reset();
    }
    std::shared_ptr<Walk> m_walk;
    T m_current{};
  };

  Iterator begin() const { return m_start ? Iterator(m_start()) : Iterator(); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Walks the whole sequence once.
  std::vector<T> ToVector() const {
    std::vector<T> out;
    for (const T& item : *this) out.push_back(item);
    return out;
  }

 private:
  Start m_start;
};

}  // namespace ZibbleRaiders::Items::Client::Engine
