/*
 * Holds component types as bits in one 64-bit mask, and values in arrays indexed by position. Bit
 * numbers come from the ComponentTypeIndex registry, so a type's index has to stay below 64. The
 * sparse set keeps live values packed at the front and reaches them through handles; adding and
 * removing update the handle-to-position and position-to-handle tables together. Growing either
 * container moves its elements, so references and pointers into it last only until the next
 * growth, while indexes and handles remain usable.
 */
#pragma once
// The pools' storage: a bit set of registered component types, an exact-size array and a sparse
// set with stable handles.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include "ZibbleRaiders/GOCS/ComponentTypeIndex.h"

namespace ZibbleRaiders::GOCS {

namespace Detail {
// Readable name of a type for messages.
std::string TypeName(const char* mangledName);
inline std::string TypeName(const std::type_info& type) { return TypeName(type.name()); }
}  // namespace Detail

// A set of registered component types, bit i for type index i.
class ComponentSet {
 public:
  // The index must be 0 to 63, since a wider shift is undefined. Adding a member twice changes
  // nothing.
  void Add(int index) { m_bitMask |= uint64_t{1} << index; }
  void Add(std::type_index type) { Add(ComponentTypeIndex::Registry().GetComponentTypeIndex(type)); }
  void Remove(int index) { m_bitMask &= ~(uint64_t{1} << index); }
  uint64_t BitMask() const { return m_bitMask; }
  int Count() const { return CountBits(m_bitMask); }
  static int CountBits(uint64_t mask) { return std::popcount(mask); }
  static uint64_t And(ComponentSet a, ComponentSet b) { return a.m_bitMask & b.m_bitMask; }
  // True when every member of the other set is also here, so an empty set is contained in any set.
  bool Contains(ComponentSet other) const { return (m_bitMask & other.m_bitMask) == other.m_bitMask; }
  bool Contains(std::type_index type) const {
    return Contains(ComponentTypeIndex::Registry().GetComponentTypeIndex(type));
  }
  bool Contains(int index) const { return (m_bitMask >> index & 1u) != 0; }
  // Member indexes in ascending order, below the registered type count.
  std::vector<int> GetTypeIndexes() const {
    std::vector<int> out;
    const int count = ComponentTypeIndex::TypeCount();
    for (int i = 0; i < count && i < 64; ++i)
      if (Contains(i)) out.push_back(i);
    return out;
  }
  // Position of that type among the members.
  int GetIndex(int index) const {
    // Masks off the bits above index and counts the rest. With members 1, 2 and 4, index 4 keeps
    // three bits and gives position 2. Index 63 needs its own case because shifting by 64 is
    // undefined. A non-member gets the position of the nearest lower member, or -1 if there is
    // none.
    const uint64_t upTo = index >= 63 ? ~uint64_t{0} : (uint64_t{1} << (index + 1)) - 1;
    return CountBits(m_bitMask & upTo) - 1;
  }
  friend bool operator==(ComponentSet, ComponentSet) = default;

 private:
  uint64_t m_bitMask = 0;
};

// An array that grows by exactly what is added: no spare capacity.
template <class T>
class DataArray {
 public:
  int Count() const { return m_count; }
  T& operator[](int index) { return m_data[static_cast<size_t>(index)]; }
  const T& operator[](int index) const { return m_data[static_cast<size_t>(index)]; }
  // Writes the new element's index to the argument; the returned reference is valid until the next
  // add.
  T& Add(int& index) {
    index = Add();
    return m_data[static_cast<size_t>(index)];
  }
  int Add() {
    Resize(m_count + 1);
    return m_count - 1;
  }
  // Appends `count` default elements.
  void AddDefault(int count) { Resize(m_count + count); }
  void Add(const std::vector<T>& items) {
    const int start = m_count;
    // One resize for the whole batch, where adding singly would reallocate and move everything per
    // item.
    Resize(m_count + static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) m_data[static_cast<size_t>(start) + i] = items[i];
  }
  T* begin() { return m_data.get(); }
  T* end() { return m_data.get() + m_count; }

 private:
  void Resize(int count) {
    // make_unique value-initialises the elements, so added numbers and pointers start as zero or
    // null.
    auto data = std::make_unique<T[]>(static_cast<size_t>(count));
    for (int i = 0; i < m_count; ++i)
      data[static_cast<size_t>(i)] = std::move(m_data[static_cast<size_t>(i)]);
    m_data = std::move(data);
    m_count = count;
  }
  std::unique_ptr<T[]> m_data;
  int m_count = 0;
};

// Dense values behind stable handles. Freed handles are reused most recent first.
template <class T>
class SparseSet {
 public:
  // At least one slot is needed, because growth works by doubling and zero would stay zero.
  explicit SparseSet(int initialSize = 1) { Init(initialSize < 1 ? 1 : initialSize); }

  int Add(T value) {
    // A free index equal to the table size marks the end of the free list.
    if (m_nextFreeIndex >= static_cast<int>(m_indexArray.size())) GrowHandles();
    const int handle = m_nextFreeIndex;
    if (handle >= static_cast<int>(m_indexArray.size()))
      throw Zr::IndexOutOfRangeException(fmt::format("Index({0}) > size({1})", handle, m_indexArray.size()));
    // While a handle is free, its entry holds the next free handle, so this must be read before
    // the entry is overwritten with the position below.
    m_nextFreeIndex = m_indexArray[static_cast<size_t>(handle)];
    if (m_dataCount >= static_cast<int>(m_data.size())) {
      m_data.resize(m_data.size() * 2);
      m_reverseIndex.resize(m_reverseIndex.size() * 2);
    }
    m_data[static_cast<size_t>(m_dataCount)] = std::move(value);
    m_reverseIndex[static_cast<size_t>(m_dataCount)] = handle;
    m_indexArray[static_cast<size_t>(handle)] = m_dataCount;
    m_live[static_cast<size_t>(handle)] = true;
    ++m_dataCount;
    return handle;
  }

  void Remove(int handle) {
    if (!Exists(handle))
      throw Zr::InvalidOperationException(
          fmt::format("Remove<{0}>: Invalid handle {1}", Detail::TypeName(typeid(T)), handle));
    const int position = m_indexArray[static_cast<size_t>(handle)];
    const int last = m_dataCount - 1;
    // The last value fills the gap to keep the data packed, so positions can change while handles
    // don't. With handles 0, 1, 2 at positions 0, 1, 2, removing 0 moves handle 2's value to
    // position 0, and the next Add returns handle 0 at position 2.
    if (position != last) {
      m_data[static_cast<size_t>(position)] = std::move(m_data[static_cast<size_t>(last)]);
      const int moved = m_reverseIndex[static_cast<size_t>(last)];
      m_reverseIndex[static_cast<size_t>(position)] = moved;
      m_indexArray[static_cast<size_t>(moved)] = position;
    }
    --m_dataCount;
    m_live[static_cast<size_t>(handle)] = false;
    m_indexArray[static_cast<size_t>(handle)] = m_nextFreeIndex;
    m_nextFreeIndex = handle;
  }

  // The reference may refer to another value after a Remove, which can move the last value into
  // its place.
  T& GetRef(int handle) {
    if (!Exists(handle))
      throw Zr::IndexOutOfRangeException(fmt::format("GetRef<{0}>: Out of bounds {1} >= {2}",
                                                     Detail::TypeName(typeid(T)), handle, m_dataCount));
    return m_data[static_cast<size_t>(m_indexArray[static_cast<size_t>(handle)])];
  }
  bool Exists(int handle) const {
    return handle >= 0 && handle < static_cast<int>(m_live.size()) && m_live[static_cast<size_t>(handle)];
  }
  int Count() const { return m_dataCount; }
  T* Data() { return m_data.data(); }
  // Maps a position in Data() back to its handle; meaningful for positions below Count().
  int GetHandleFromData(int position) const { return m_reverseIndex[static_cast<size_t>(position)]; }
  // Keeps the grown handle count but resets the values and frees every handle, so numbering
  // restarts at 0 and old handles must be dropped.
  void Clear() { Init(static_cast<int>(m_indexArray.size())); }
  void SetDataCount(int count) { m_dataCount = static_cast<int16_t>(count); }

 private:
  void Init(int n) {
    m_indexArray.assign(static_cast<size_t>(n), 0);
    m_live.assign(static_cast<size_t>(n), false);
    // Chains each handle to the next; the last one points to n, the end mark that makes Add grow.
    for (int i = 0; i < n; ++i) m_indexArray[static_cast<size_t>(i)] = i + 1;
    m_data.assign(static_cast<size_t>(n), T{});
    m_reverseIndex.assign(static_cast<size_t>(n), 0);
    m_nextFreeIndex = 0;
    m_dataCount = 0;
  }
  // Every handle is in use: double the handles, the new ones free in ascending order.
  void GrowHandles() {
    const int old = static_cast<int>(m_indexArray.size());
    m_indexArray.resize(static_cast<size_t>(old * 2));
    m_live.resize(static_cast<size_t>(old * 2), false);
    for (int i = old; i < old * 2; ++i) m_indexArray[static_cast<size_t>(i)] = i + 1;
    m_nextFreeIndex = old;
  }

  int m_nextFreeIndex = 0;
  // Position in m_data for a live handle, next free handle for a free one.
  std::vector<int> m_indexArray;
  // Whether a handle is live; the free list shares m_indexArray, so it cannot say.
  std::vector<bool> m_live;
  int m_dataCount = 0;
  std::vector<T> m_data;
  // Handle owning each position, needed by Remove to find whose entry to update when a value
  // moves.
  std::vector<int> m_reverseIndex;
};

}  // namespace ZibbleRaiders::GOCS
