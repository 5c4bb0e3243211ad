#pragma once
// A growable array whose count and storage are public, for per-frame loops over items[0, count)
// without an enumerator and constant-time unordered removal.
#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Utils {

template <class T>
class GrowArray {
 public:
  std::int32_t count = 0;
  // Backing storage; its size is the capacity. Entries at count and beyond are leftovers.
  std::vector<T> items;

  // A capacity below 1 could never grow by doubling, so it is refused.
  explicit GrowArray(std::int32_t initialSize) {
    if (initialSize < 1)
      throw Zr::ArgumentOutOfRangeException(
          fmt::format("GrowArray capacity must be at least 1, was {0}", initialSize));
    items.resize(static_cast<std::size_t>(initialSize));
  }

  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(items.size()); }

  void Add(const T& t) {
    if (count == Capacity()) {
      // `t` may be one of our own entries, which the resize moves.
      T copy = t;
      items.resize(static_cast<std::size_t>(count) * 2);
      items[static_cast<std::size_t>(count++)] = std::move(copy);
      return;
    }
    items[static_cast<std::size_t>(count++)] = t;
  }
  void Add(T&& t) {
    if (count == Capacity()) items.resize(static_cast<std::size_t>(count) * 2);
    items[static_cast<std::size_t>(count++)] = std::move(t);
  }

  void AddRange(const GrowArray& t) {
    AddRange(std::span<const T>(t.items.data(), static_cast<std::size_t>(t.count)));
  }
  void AddRange(std::span<const T> t) { AddRange(t, 0, static_cast<std::int32_t>(t.size())); }
  void AddRange(std::span<const T> t, std::int32_t startIndex, std::int32_t length) {
    if (startIndex < 0 || length < 0 ||
        static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(length) > t.size())
      throw Zr::ArgumentOutOfRangeException(
          fmt::format("Range {0}+{1} outside a source of {2}", startIndex, length, t.size()));
    std::int32_t newCount = count + length;
    std::size_t capacity = items.size();
    while (capacity < static_cast<std::size_t>(newCount)) capacity *= 2;
    if (capacity != items.size()) {
      // The source may be our own storage, which the resize frees: copy it out first.
      const T* data = items.data();
      if (t.data() < data + items.size() && data < t.data() + t.size()) {
        std::vector<T> source(t.begin() + startIndex, t.begin() + startIndex + length);
        items.resize(capacity);
        std::copy(source.begin(), source.end(), items.begin() + count);
        count = newCount;
        return;
      }
      items.resize(capacity);
    }
    for (std::int32_t i = 0; i < length; ++i)
      items[static_cast<std::size_t>(count + i)] = t[static_cast<std::size_t>(startIndex + i)];
    count = newCount;
  }

  std::vector<T> ToArray() const { return std::vector<T>(items.begin(), items.begin() + count); }

  // The storage is kept as it is.
  void Clear() noexcept { count = 0; }

  bool Remove(const T& item) {
    std::int32_t i = IndexOf(item);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  void UnorderedRemove(const T& item) {
    std::int32_t i = IndexOf(item);
    if (i >= 0) UnorderedRemoveAt(i);
  }

  // Keeps the order; the slot freed at the end is not cleared.
  void RemoveAt(std::int32_t index) {
    if (index < 0 || index >= count)
      throw Zr::IndexOutOfRangeException(fmt::format("Index out of bounds: {0}", index));
    for (std::int32_t i = index; i + 1 < count; ++i) {
      if constexpr (std::is_copy_assignable_v<T>)
        items[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i + 1)];
      else
        items[static_cast<std::size_t>(i)] = std::move(items[static_cast<std::size_t>(i + 1)]);
    }
    --count;
  }

  // Moves the last entry into the hole and resets the freed slot; out-of-range does nothing.
  void UnorderedRemoveAt(std::int32_t index) {
    if (index < 0 || index >= count) return;
    --count;
    if (index != count)
      items[static_cast<std::size_t>(index)] = std::move(items[static_cast<std::size_t>(count)]);
    items[static_cast<std::size_t>(count)] = T{};
  }

  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  T& operator[](std::int32_t i) { return items[static_cast<std::size_t>(i)]; }
  const T& operator[](std::int32_t i) const { return items[static_cast<std::size_t>(i)]; }

 private:
  std::int32_t IndexOf(const T& item) const {
    for (std::int32_t i = 0; i < count; ++i)
      if (items[static_cast<std::size_t>(i)] == item) return i;
    return -1;
  }
};

}  // namespace ZibbleRaiders::Utils
