#pragma once
// Binary max-heap over a fixed-capacity array. The comparison is positive when its first
// argument ranks higher. Items move only on a strict rank difference, so equal items keep their
// slots and the pop order of ties is fixed on every peer.

#include <cstdint>

#include <simkit/Errors.h>

namespace ZibbleRaiders::Simulation {

template <typename T, typename Compare>
class MaxHeap {
 public:
  MaxHeap(T* storage, std::int32_t capacity, Compare compare)
      : m_items(storage), m_capacity(capacity), m_compare(compare) {}

  std::int32_t Count() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  const T& Peek() const {
    if (m_count == 0) throw Simkit::InvalidOperationError("Heap is empty");
    return m_items[0];
  }

  void Push(const T& item) {
    if (m_count >= m_capacity) throw Simkit::InvalidOperationError("Heap is full");
    std::int32_t i = m_count++;
    m_items[i] = item;
    while (i > 0) {
      const std::int32_t parent = (i - 1) / 2;
      if (m_compare(m_items[i], m_items[parent]) <= 0) break;
      Swap(i, parent);
      i = parent;
    }
  }

  T Pop() {
    if (m_count == 0) throw Simkit::InvalidOperationError("Heap is empty");
    T root = m_items[0];
    --m_count;
    if (m_count > 0) {
      m_items[0] = m_items[m_count];
      std::int32_t i = 0;
      for (;;) {
        const std::int32_t left = 2 * i + 1;
        if (left >= m_count) break;
        const std::int32_t right = left + 1;
        std::int32_t child = left;
        if (right < m_count && m_compare(m_items[right], m_items[left]) > 0) child = right;
        if (m_compare(m_items[i], m_items[child]) >= 0) break;
        Swap(i, child);
        i = child;
      }
    }
    return root;
  }

  void Clear() { m_count = 0; }

 private:
  void Swap(std::int32_t a, std::int32_t b) {
    T t = m_items[a];
    m_items[a] = m_items[b];
    m_items[b] = t;
  }

  T* m_items;
  std::int32_t m_capacity;
  Compare m_compare;
  std::int32_t m_count = 0;
};

}  // namespace ZibbleRaiders::Simulation
