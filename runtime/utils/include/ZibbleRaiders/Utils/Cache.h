#pragma once
// A slot map: dense data addressed through stable 32-bit handles (16-bit slot, 16-bit version),
// so that a handle to a removed entry is recognised as stale.
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "Zr/Exceptions.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Utils {

struct Handle {
  std::uint16_t index = 0;
  std::uint16_t version = 0;  // 0 is never handed out

  std::uint32_t Value() const noexcept { return static_cast<std::uint32_t>(version) * 65536u + index; }
  static Handle FromValue(std::uint32_t v) noexcept {
    return {static_cast<std::uint16_t>(v & 0xFFFFu), static_cast<std::uint16_t>(v >> 16)};
  }
  friend bool operator==(Handle a, Handle b) noexcept { return a.index == b.index && a.version == b.version; }
};

struct DataIndex {
  std::uint16_t version = 0;
  // Position in the data while the slot is in use; next free slot while it is free.
  std::uint16_t dataIndex = 0;
  std::uint16_t& nextFreeIndex() noexcept { return dataIndex; }
};

template <class T>
class Cache {
 public:
  explicit Cache(std::uint16_t initialSize) {
    m_indexArray.resize(initialSize);
    m_data.resize(initialSize);
    m_reverseIndex.resize(initialSize);
    Chain(0);
  }

  Handle Add(T data) {
    if (m_indexArray.size() < m_nextFreeIndex)
      throw Zr::Exception(fmt::format("Index({0}) > size({1})", m_nextFreeIndex, m_indexArray.size()));
    if (m_dataCount == MaxEntries)
      throw Zr::InvalidOperationException(fmt::format("Cache<{0}> is full", Name()));
    if (m_indexArray.size() == m_nextFreeIndex) {
      std::size_t old = m_indexArray.size();
      if (Grown(old) == old) throw Zr::InvalidOperationException(fmt::format("Cache<{0}> is full", Name()));
      m_indexArray.resize(Grown(old));
      Chain(old);
    }
    std::uint16_t slot = m_nextFreeIndex;
    DataIndex& entry = m_indexArray[slot];
    m_nextFreeIndex = entry.nextFreeIndex();
    if (entry.version == 0) entry.version = 1;
    std::uint16_t position = AddData(std::move(data));
    entry.dataIndex = position;
    m_reverseIndex[position] = slot;
    return {slot, entry.version};
  }

  void Remove(Handle handle) {
    DataIndex& entry = Slot(handle);
    // Version 0 is never handed out; accepting it would corrupt the count of a free slot.
    if (handle.version == 0 || handle.version != entry.version)
      throw Zr::Exception(
          fmt::format("Remove<{0}>: Invalid version {1} != {2}", Name(), handle.version, entry.version));
    --m_dataCount;
    std::uint16_t last = m_dataCount;
    std::uint16_t d = entry.dataIndex;
    if (d != last) {
      m_data[d] = std::move(m_data[last]);
      std::uint16_t movedSlot = m_reverseIndex[last];
      m_indexArray[movedSlot].dataIndex = d;
      m_reverseIndex[d] = movedSlot;
    }
    m_data[last] = T{};
    ++entry.version;  // wraps from 65535 to 0; the next Add makes it 1
    entry.nextFreeIndex() = m_nextFreeIndex;
    m_nextFreeIndex = handle.index;
  }

  bool Exists(Handle handle) const noexcept {
    if (handle.version == 0 || handle.index >= m_indexArray.size()) return false;
    const DataIndex& entry = m_indexArray[handle.index];
    return entry.version == handle.version && entry.dataIndex < m_dataCount;
  }

  T& GetRef(Handle handle) {
    DataIndex& entry = Slot(handle);
    if (handle.version == 0 || handle.version != entry.version)
      throw Zr::Exception(
          fmt::format("GetRef<{0}>: Invalid version {1} != {2}", Name(), handle.version, entry.version));
    if (entry.dataIndex >= m_dataCount)
      throw Zr::Exception(
          fmt::format("GetRef<{0}>: Out of bounds {1} >= {2}", Name(), entry.dataIndex, m_dataCount));
    return m_data[entry.dataIndex];
  }

  Handle GetHandleFromData(std::int32_t dataIndex) const {
    if (dataIndex < 0 || dataIndex >= m_dataCount)
      throw Zr::IndexOutOfRangeException(
          fmt::format("Data index {0} outside {1} entries", dataIndex, m_dataCount));
    std::uint16_t slot = m_reverseIndex[static_cast<std::size_t>(dataIndex)];
    return {slot, m_indexArray[slot].version};
  }

  // The dense data; valid entries are [0, Count()).
  std::vector<T>& Data() noexcept { return m_data; }
  const std::vector<T>& Data() const noexcept { return m_data; }
  std::uint16_t Count() const noexcept { return m_dataCount; }

  // Drops every entry. Versions move on instead of starting again, so handles issued before
  // stay stale, and the free list starts again at slot 0.
  void Clear() {
    m_dataCount = 0;
    for (std::size_t j = 0; j < m_indexArray.size(); ++j) {
      ++m_indexArray[j].version;
      m_indexArray[j].nextFreeIndex() = static_cast<std::uint16_t>(j + 1);
    }
    m_nextFreeIndex = 0;
    for (T& t : m_data) t = T{};
  }

  // Rebuild from saved contents: Set each entry, then SetDataCount.
  void Set(std::uint16_t dataIndex, Handle handle, T data) {
    if (m_indexArray.size() < static_cast<std::size_t>(handle.index) + 1)
      m_indexArray.resize(handle.index + 1u);
    if (m_data.size() < static_cast<std::size_t>(dataIndex) + 1) {
      m_data.resize(dataIndex + 1u);
      m_reverseIndex.resize(dataIndex + 1u);
    }
    m_indexArray[handle.index] = {handle.version, dataIndex};
    m_data[dataIndex] = std::move(data);
    m_reverseIndex[dataIndex] = handle.index;
  }
  // Sets the entry count and chains the slots not used by those entries as the free list, so
  // that a later Add cannot take a slot that is in use.
  void SetDataCount(std::uint16_t count) {
    if (count > m_data.size())
      throw Zr::ArgumentOutOfRangeException(fmt::format("Count {0} above {1} entries", count, m_data.size()));
    m_dataCount = count;
    std::vector<bool> used(m_indexArray.size(), false);
    for (std::uint16_t i = 0; i < count; ++i) used[m_reverseIndex[i]] = true;
    std::uint16_t next = static_cast<std::uint16_t>(m_indexArray.size());
    for (std::size_t j = m_indexArray.size(); j-- > 0;) {
      if (used[j]) continue;
      m_indexArray[j].nextFreeIndex() = next;
      next = static_cast<std::uint16_t>(j);
    }
    m_nextFreeIndex = next;
  }

  std::size_t SlotCount() const noexcept { return m_indexArray.size(); }

 private:
  static constexpr std::uint16_t MaxEntries = std::numeric_limits<std::uint16_t>::max();

  static const std::string& Name() { return Zr::TypeOf<T>().FullName(); }
  static std::size_t Grown(std::size_t size) {
    std::size_t grown = size == 0 ? 1 : size * 2;
    return grown > MaxEntries ? MaxEntries : grown;
  }

  DataIndex& Slot(Handle handle) {
    if (handle.index >= m_indexArray.size())
      throw Zr::IndexOutOfRangeException(
          fmt::format("Handle index {0} outside {1} slots", handle.index, m_indexArray.size()));
    return m_indexArray[handle.index];
  }
  void Chain(std::size_t from) {
    for (std::size_t j = from; j < m_indexArray.size(); ++j)
      m_indexArray[j] = {0, static_cast<std::uint16_t>(j + 1)};
  }
  std::uint16_t AddData(T data) {
    if (m_dataCount == m_data.size()) {
      std::size_t grown = Grown(m_data.size());
      m_data.resize(grown);
      m_reverseIndex.resize(grown);
    }
    m_data[m_dataCount] = std::move(data);
    return m_dataCount++;
  }

  std::uint16_t m_nextFreeIndex = 0;
  std::vector<DataIndex> m_indexArray;
  std::uint16_t m_dataCount = 0;
  std::vector<T> m_data;
  std::vector<std::uint16_t> m_reverseIndex;
};

}  // namespace ZibbleRaiders::Utils
