#pragma once
// A read-only view of the first `count` cells of an array, with its own enumerator.
#include <Kelvora/Engine/ECS/DataStructures/Cells.hpp>

#include <cstdint>
#include <span>

namespace Kelvora::Engine::ECS::DataStructures {

// Walks (values, count) as captured at creation; ends still holding the last item. A change of
// the owner's count or buffer during the walk is reported on the next advance in builds with
// assertions.
template <class T>
class ReadOnlyCollectionStructEnumerator {
public:
    ReadOnlyCollectionStructEnumerator() = default;
    ReadOnlyCollectionStructEnumerator(detail::CellsPtr<T> values, int count)
        : m_values(std::move(values)), m_count(count), m_stamp(detail::StampOf(m_values)) {}

    bool MoveNext() {
        detail::CheckUnchanged(m_values, m_stamp);
        if (m_index < m_count) {
            m_current = m_values->data[static_cast<std::size_t>(m_index)];
            ++m_index;
            return true;
        }
        return false;
    }
    const T& Current() const noexcept { return m_current; }
    void Reset() noexcept { m_index = 0; }
    void Dispose() noexcept {}

private:
    detail::CellsPtr<T> m_values;
    T m_current{};
    int m_index = 0;
    int m_count = 0;
    std::uint64_t m_stamp = 0;
};

template <class T>
class ReadOnlyCollectionStruct {
public:
    ReadOnlyCollectionStruct() = default;
    ReadOnlyCollectionStruct(detail::CellsPtr<T> values, int count) : m_values(std::move(values)), m_count(count) {
        if (count < 0 || count > Length()) throw ArgumentOutOfRangeException("count");
    }

    int Count() const noexcept { return m_count; }
    bool IsReadOnly() const noexcept { return true; }
    bool IsSynchronized() const noexcept { return false; }
    const void* SyncRoot() const noexcept { return nullptr; }

    // The array itself; it may be longer than Count.
    std::span<const T> Buffer() const noexcept {
        return m_values ? std::span<const T>(m_values->data.get(), static_cast<std::size_t>(m_values->length))
                        : std::span<const T>();
    }
    // Bounded by the array, not by Count.
    const T& operator[](int i) const {
        if (i < 0 || i >= Length()) throw ArgumentOutOfRangeException("index");
        return m_values->data[static_cast<std::size_t>(i)];
    }

    ReadOnlyCollectionStructEnumerator<T> GetEnumerator() const {
        return ReadOnlyCollectionStructEnumerator<T>(m_values, m_count);
    }
    auto begin() const { return detail::EnumeratorIterator<ReadOnlyCollectionStructEnumerator<T>>(GetEnumerator()); }
    auto end() const noexcept {
        return typename detail::EnumeratorIterator<ReadOnlyCollectionStructEnumerator<T>>::Sentinel{};
    }

    [[noreturn]] void CopyTo(std::span<T>, int) const { throw NotSupportedException(); }
    [[noreturn]] void Add(const T&) { throw NotSupportedException(); }
    [[noreturn]] void Clear() { throw NotSupportedException(); }
    [[noreturn]] bool Contains(const T&) const { throw NotSupportedException(); }
    [[noreturn]] bool Remove(const T&) { throw NotSupportedException(); }

private:
    int Length() const noexcept { return m_values ? m_values->length : 0; }

    detail::CellsPtr<T> m_values;
    int m_count = 0;
};

} // namespace Kelvora::Engine::ECS::DataStructures
