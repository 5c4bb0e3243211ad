/*
 * Keeps a live count over borrowed storage: slots 0 to m_count - 1 hold the items, and adding or
 * removing moves that bound. The same slots serve as a list, as a set through AddUnique and as a
 * stack whose top is the last item. Going past either end through Add, Pop, Peek or an index
 * throws before any slot is touched.
 */
#pragma once
// A list over caller-provided fixed storage (usually on the stack); it never allocates.

#include <cstdint>
#include <string>

#include <simkit/Errors.h>

namespace ZibbleRaiders::Simulation {

template <typename T>
class UnsafeList {
 public:
  // The storage must have room for maxCount items and outlive the list. A copy of the list shares
  // the slots but counts on its own.
  UnsafeList(T* storage, std::int32_t maxCount) : m_items(storage), m_max(maxCount) {}

  std::int32_t Count() const { return m_count; }
  std::int32_t MaxCount() const { return m_max; }
  bool IsFull() const { return m_count >= m_max; }
  bool IsEmpty() const { return m_count == 0; }

  T& operator[](std::int32_t index) {
    Check(index);
    return m_items[index];
  }
  const T& operator[](std::int32_t index) const {
    Check(index);
    return m_items[index];
  }

  void Add(const T& item) {
    if (IsFull()) throw Simkit::InvalidOperationError("List is full");
    m_items[m_count++] = item;
  }
  bool AddUnique(const T& item) {
    if (Contains(item)) return false;
    Add(item);
    return true;
  }
  void AddRange(const T* items, std::int32_t count) {
    // Items go in one at a time, so with 3 of 4 slots used a range of 2 stores its first item and
    // then throws.
    for (std::int32_t i = 0; i < count; ++i) Add(items[i]);
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }
  std::int32_t IndexOf(const T& item) const {
    for (std::int32_t i = 0; i < m_count; ++i)
      if (m_items[i] == item) return i;
    return -1;
  }
  bool Remove(const T& item) {
    const std::int32_t i = IndexOf(item);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  // Moves the last item into the hole: order is not kept.
  void RemoveAt(std::int32_t index) {
    Check(index);
    // Removing index 1 of {a, b, c} leaves {a, c}, so a loop that removes while walking forward
    // must look at the same index again.
    m_items[index] = m_items[m_count - 1];
    --m_count;
  }
  void Push(const T& item) { Add(item); }
  T Pop() {
    if (m_count == 0) throw Simkit::InvalidOperationError("List is empty");
    return m_items[--m_count];
  }
  T& Peek() {
    if (m_count == 0) throw Simkit::InvalidOperationError("List is empty");
    return m_items[m_count - 1];
  }
  void Clear() { m_count = 0; }

  T* begin() { return m_items; }
  T* end() { return m_items + m_count; }
  const T* begin() const { return m_items; }
  const T* end() const { return m_items + m_count; }

 private:
  void Check(std::int32_t index) const {
    if (index < 0 || index >= m_count)
      throw Simkit::ArgumentOutOfRangeError("index", "Index " + std::to_string(index) + " is out of range");
  }

  T* m_items;
  std::int32_t m_max;
  std::int32_t m_count = 0;
};

}  // namespace ZibbleRaiders::Simulation
