#pragma once
// QuickList: a growable array list that exposes its cells by reference, removes without
// ordering in constant time and can keep objects in its spare cells for reuse; with its
// allocation-free enumerators, read-only views and a lock-guarded wrapper.
#include <Kelvora/Engine/ECS/DataStructures/Cells.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <ranges>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kelvora::Engine::ECS::DataStructures {

// Marker shared by every QuickList.
class IQuickList {
protected:
    ~IQuickList() = default;
};

template <class T>
class QuickList;
template <class T>
class QuickReadOnlyList;

// Walks (buffer, size) as captured at creation. Cells written in place afterwards are seen; a
// change of the list's count or buffer during the walk is reported on the next advance in builds
// with assertions.
template <class T>
class QuickListEnumerator {
public:
    QuickListEnumerator() = default;
    QuickListEnumerator(detail::CellsPtr<T> buffer, int size)
        : m_size(size), m_buffer(std::move(buffer)), m_stamp(detail::StampOf(m_buffer)) {
        if (size < 0 || size > (m_buffer ? m_buffer->length : 0)) throw ArgumentOutOfRangeException("size");
    }

    bool MoveNext() {
        if (m_disposed) throw InvalidOperationException("The enumerator was disposed.");
        detail::CheckUnchanged(m_buffer, m_stamp);
        if (m_counter < m_size) {
            m_current = m_buffer->data[static_cast<std::size_t>(m_counter)];
            ++m_counter;
            return true;
        }
        m_current = T{};
        return false;
    }
    const T& Current() const noexcept { return m_current; }
    void Reset() noexcept { m_counter = 0; }
    void Dispose() noexcept {
        m_buffer.reset();
        m_disposed = true;
    }

private:
    int m_size = 0;
    detail::CellsPtr<T> m_buffer;
    int m_counter = 0;
    T m_current{};
    std::uint64_t m_stamp = 0;
    bool m_disposed = false;
};

// Walks a list of T2 and shows each element as a T1 (T1 derives from T2; for shared objects
// the check runs at run time).
template <class T1, class T2>
class QuickListEnumeratorCast {
public:
    QuickListEnumeratorCast() = default;
    explicit QuickListEnumeratorCast(QuickListEnumerator<T2> buffer) : m_buffer(std::move(buffer)) {}

    bool MoveNext() { return m_buffer.MoveNext(); }
    T1 Current() const { return detail::CastElement<T1>(m_buffer.Current()); }
    void Reset() noexcept { m_buffer.Reset(); }
    void Dispose() noexcept {}

private:
    QuickListEnumerator<T2> m_buffer;
};

template <class T>
class QuickList final : public IQuickList {
public:
    // Three-way comparison used by IndexOf and friends, as callers of Sort give it.
    using Comparison = std::function<int(const T&, const T&)>;

    static constexpr int MinSize = 4;
    static constexpr std::equal_to<T> CachedComparer{};

    // One shared empty list per element type. It is const: a caller cannot change it.
    static const QuickList& DefaultList() {
        static const QuickList list;
        return list;
    }

    QuickList() : QuickList(MinSize) {}
    explicit QuickList(int initialSize) : m_cells(detail::MakeCells<T>(initialSize)) {}

    template <std::ranges::sized_range R>
        requires(!std::same_as<std::remove_cvref_t<R>, QuickList> &&
                 std::convertible_to<std::ranges::range_reference_t<R>, T>)
    explicit QuickList(R&& collection, int extraSize = 0) {
        const auto size = static_cast<int>(std::ranges::size(collection));
        if (extraSize < 0) throw ArgumentOutOfRangeException("extraSize");
        m_cells = detail::MakeCells<T>(size + extraSize);
        std::ranges::copy(collection, Data());
        m_count = size;
    }

    // A copy holds exactly the other list's items.
    QuickList(const QuickList& listCopy) : m_cells(detail::MakeCells<T>(listCopy.m_count)), m_count(listCopy.m_count) {
        std::copy_n(listCopy.Data(), m_count, Data());
    }
    QuickList(QuickList&& other) noexcept : m_cells(std::move(other.m_cells)), m_count(std::exchange(other.m_count, 0)) {}
    QuickList& operator=(QuickList other) noexcept {
        Changed();
        std::swap(m_cells, other.m_cells);
        std::swap(m_count, other.m_count);
        return *this;
    }
    ~QuickList() = default;

    int Count() const noexcept { return m_count; }
    bool IsReadOnly() const noexcept { return false; }

    // Reads at or beyond Count read cell 0, as callers of the hot paths expect.
    const T& operator[](int i) const { return const_cast<QuickList*>(this)->GetByReference(i); }
    T& GetByReference(int i) {
        if (i < 0) throw ArgumentOutOfRangeException("index");
        if (i < m_count) return Data()[i];
        if (Length() == 0) throw ArgumentOutOfRangeException("index");
        return Data()[0];
    }
    // Stores item i; an index at or beyond Count is ignored.
    void Set(int i, T item) {
        if (i < 0) throw ArgumentOutOfRangeException("index");
        if (i < m_count) Data()[i] = std::move(item);
    }

    void Add(T item) {
        if (m_count == Length()) AllocateMore();
        Data()[m_count] = std::move(item);
        ++m_count;
        Changed();
    }
    void AddRef(const T& item) { Add(item); }
    void AddUnique(T item) {
        if (!Contains(item)) Add(std::move(item));
    }

    void AddRange(std::span<const T> items, int count) {
        if (count == 0) return;
        if (count < 0 || static_cast<std::size_t>(count) > items.size()) throw ArgumentOutOfRangeException("count");
        // Keep the source alive and intact in case it is this list's own buffer.
        const auto keep = m_cells;
        if (m_count + count >= Length()) AllocateMore(m_count + count);
        std::copy_n(items.data(), count, Data() + m_count);
        m_count += count;
        Changed();
    }
    void AddRange(std::span<const T> items) { AddRange(items, static_cast<int>(items.size())); }
    void AddRange(const QuickList& items) { AddRange(items.ToArrayFast(), items.m_count); }

    // Appends what an enumerator yields after making room for `count` more items once.
    template <class E>
        requires requires(E e) {
            { e.MoveNext() } -> std::convertible_to<bool>;
            e.Current();
        }
    void AddRange(E enumerator, int count) {
        ReserveFor(count);
        while (enumerator.MoveNext()) Append(enumerator.Current());
        Changed();
    }
    template <std::ranges::input_range R>
        requires(!std::convertible_to<R, std::span<const T>>)
    void AddRange(R&& enumerable, int count) {
        ReserveFor(count);
        for (auto&& item : enumerable) Append(item);
        Changed();
    }
    template <std::ranges::sized_range R>
        requires(!std::convertible_to<R, std::span<const T>> && !std::same_as<std::remove_cvref_t<R>, QuickList>)
    void AddRange(R&& collection) {
        AddRange(std::forward<R>(collection), static_cast<int>(std::ranges::size(collection)));
    }

    void Insert(int index, T item) {
        if (index < 0) throw ArgumentOutOfRangeException("index");
        if (index > m_count) return;
        if (m_count == Length()) AllocateMore();
        T* data = Data();
        std::move_backward(data + index, data + m_count, data + m_count + 1);
        data[index] = std::move(item);
        ++m_count;
        Changed();
    }

    void RemoveAt(int index) {
        if (index < 0) throw ArgumentOutOfRangeException("index");
        if (index >= m_count) return;
        --m_count;
        T* data = Data();
        std::move(data + index + 1, data + m_count + 1, data + index);
        data[m_count] = T{};
        Changed();
    }
    bool Remove(const T& item) {
        const int index = IndexOf(item);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }

    // Fills the hole with the last item; true when another item now sits at `index`.
    bool UnorderedRemoveAt(int index) {
        if (index < 0 || index >= m_count) return false;
        --m_count;
        Changed();
        T* data = Data();
        if (index == m_count) {
            data[m_count] = T{};
            return false;
        }
        data[index] = std::move(data[m_count]);
        data[m_count] = T{};
        return true;
    }
    // True when the item was found (and removed), also when it was the last one.
    bool UnorderedRemove(const T& item) {
        const int index = IndexOf(item);
        if (index < 0) return false;
        UnorderedRemoveAt(index);
        return true;
    }

    // As UnorderedRemoveAt, but the removed item is kept in the first spare cell for Reuse.
    bool UnorderedFreeAt(int index) {
        if (index < 0 || index >= m_count) return false;
        --m_count;
        Changed();
        if (index == m_count) return false;
        std::swap(Data()[index], Data()[m_count]);
        return true;
    }

    // Hands out the object kept in cell `index` (spare cells included).
    template <class T2>
        requires detail::IsSharedPtr<T>::value
    bool Reuse(int index, std::shared_ptr<T2>& result) const {
        result.reset();
        if (index < 0) throw ArgumentOutOfRangeException("index");
        if (index >= Length()) return false;
        const T& cell = Data()[index];
        result = detail::CastElement<std::shared_ptr<T2>>(cell);
        return cell != nullptr;
    }

    // An empty list whose first `initialSize` spare cells hold fresh objects for Reuse.
    template <class T2>
        requires detail::IsSharedPtr<T>::value
    static QuickList PreFill(int initialSize) {
        QuickList list(initialSize);
        for (int i = 0; i < initialSize; ++i) list.Add(std::make_shared<T2>());
        list.m_count = 0;
        return list;
    }

    void Clear() {
        std::fill_n(Data(), Length(), T{});
        m_count = 0;
        Changed();
    }
    void FastClear() noexcept {
        m_count = 0;
        Changed();
    }
    // Drops the buffer; the list is empty and without cells afterwards.
    void Release() noexcept {
        Changed();
        m_cells.reset();
        m_count = 0;
    }

    void SetCount(int count) {
        if (count < 0) throw ArgumentOutOfRangeException("count");
        if (Length() < count) AllocateMore(count);
        m_count = count;
        Changed();
    }
    void SetAt(int index, T value) {
        if (index < 0) throw ArgumentOutOfRangeException("index");
        if (index >= Length()) AllocateMore(index + 1);
        if (index >= m_count) {
            m_count = index + 1;
            Changed();
        }
        Set(index, std::move(value));
    }

    void Resize(int size) {
        if (size < 0) throw ArgumentOutOfRangeException("size");
        auto cells = detail::MakeCells<T>(std::max(size, MinSize));
        detail::CarryOver(m_cells, *cells, std::min(Length(), cells->length));
        Replace(std::move(cells));
        m_count = size;
    }
    void Trim() {
        if (m_count < Length()) Resize(m_count);
    }

    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    int IndexOf(const T& item) const {
        const T* data = Data();
        for (int i = 0; i < m_count; ++i) {
            if (CachedComparer(data[i], item)) return i;
        }
        return -1;
    }

    void CopyTo(std::span<T> array, int arrayIndex) const {
        if (arrayIndex < 0 || static_cast<std::size_t>(arrayIndex) + static_cast<std::size_t>(m_count) > array.size())
            throw ArgumentOutOfRangeException("arrayIndex");
        std::copy_n(Data(), m_count, array.data() + arrayIndex);
    }

    void Sort(const Comparison& comparer) {
        if (!comparer) throw ArgumentException("comparer");
        std::sort(Data(), Data() + m_count, [&](const T& a, const T& b) { return comparer(a, b) < 0; });
    }

    std::vector<T> ToArray() const { return std::vector<T>(Data(), Data() + m_count); }
    // The buffer itself: its length is the capacity, only the first Count cells are items.
    std::span<T> ToArrayFast() noexcept { return {Data(), static_cast<std::size_t>(Length())}; }
    std::span<const T> ToArrayFast() const noexcept { return {Data(), static_cast<std::size_t>(Length())}; }

    QuickReadOnlyList<T> AsReadOnly() const noexcept { return QuickReadOnlyList<T>(*this); }
    QuickListEnumerator<T> GetEnumerator() const { return QuickListEnumerator<T>(m_cells, m_count); }
    auto begin() const { return detail::EnumeratorIterator<QuickListEnumerator<T>>(GetEnumerator()); }
    auto end() const noexcept { return typename detail::EnumeratorIterator<QuickListEnumerator<T>>::Sentinel{}; }

    // The shared cells, for views built over this list's buffer.
    const detail::CellsPtr<T>& SharedCells() const noexcept { return m_cells; }

private:
    int Length() const noexcept { return m_cells ? m_cells->length : 0; }
    T* Data() const noexcept { return m_cells ? m_cells->data.get() : nullptr; }
    void Changed() noexcept { detail::Touch(m_cells); }

    void Replace(detail::CellsPtr<T> cells) noexcept {
        Changed();
        m_cells = std::move(cells);
    }

    static int CheckedLength(std::int64_t length) {
        if (length > std::numeric_limits<int>::max()) throw ArgumentOutOfRangeException("capacity");
        return static_cast<int>(length);
    }

    // Doubles the buffer (never below MinSize), carrying every cell, spare ones included.
    void AllocateMore() {
        auto cells = detail::MakeCells<T>(CheckedLength(std::max<std::int64_t>(2 * std::int64_t{Length()}, MinSize)));
        if (m_count > 0) detail::CarryOver(m_cells, *cells, Length());
        Replace(std::move(cells));
    }
    // Doubles until `newSize` fits, carrying only the items.
    void AllocateMore(int newSize) {
        std::int64_t length = std::max(Length(), MinSize);
        while (length < newSize) length *= 2;
        auto cells = detail::MakeCells<T>(CheckedLength(length));
        if (m_count > 0) detail::CarryOver(m_cells, *cells, m_count);
        Replace(std::move(cells));
    }

    void ReserveFor(int count) {
        if (count < 0) throw ArgumentOutOfRangeException("count");
        if (m_count + count >= Length()) AllocateMore(m_count + count);
    }
    template <class U>
    void Append(U&& item) {
        if (m_count >= Length()) {
            Changed();
            throw ArgumentOutOfRangeException("The enumeration yielded more items than the room made for it.");
        }
        Data()[m_count] = std::forward<U>(item);
        ++m_count;
    }

    detail::CellsPtr<T> m_cells;
    int m_count = 0;
};

// A read-only view that follows its list.
template <class T>
class QuickReadOnlyList {
public:
    explicit QuickReadOnlyList(const QuickList<T>& list) noexcept : m_list(&list) {}

    static const QuickReadOnlyList& DefaultList() {
        static const QuickReadOnlyList view(QuickList<T>::DefaultList());
        return view;
    }

    int Count() const noexcept { return m_list->Count(); }
    bool IsReadOnly() const noexcept { return true; }
    const T& operator[](int i) const { return (*m_list)[i]; }
    bool Contains(const T& item) const { return m_list->Contains(item); }
    int IndexOf(const T& item) const { return m_list->IndexOf(item); }
    void CopyTo(std::span<T> array, int arrayIndex) const { m_list->CopyTo(array, arrayIndex); }
    QuickListEnumerator<T> GetEnumerator() const { return m_list->GetEnumerator(); }
    auto begin() const { return m_list->begin(); }
    auto end() const noexcept { return m_list->end(); }

    [[noreturn]] void Set(int, const T&) { throw NotSupportedException(); }
    [[noreturn]] void Add(const T&) { throw NotSupportedException(); }
    [[noreturn]] void Clear() { throw NotSupportedException(); }
    [[noreturn]] bool Remove(const T&) { throw NotSupportedException(); }
    [[noreturn]] void Insert(int, const T&) { throw NotSupportedException(); }
    [[noreturn]] void RemoveAt(int) { throw NotSupportedException(); }

private:
    const QuickList<T>* m_list;
};

// A read-only view of a list of T1 that shows its items as T2 (T2 derives from T1).
template <class T1, class T2>
class QuickReadOnlyListCast {
public:
    explicit QuickReadOnlyListCast(const QuickList<T1>& list) noexcept : m_list(&list) {}

    static const QuickReadOnlyListCast& DefaultList() {
        static const QuickList<T1> empty;
        static const QuickReadOnlyListCast view(empty);
        return view;
    }

    int Count() const noexcept { return m_list->Count(); }
    bool IsReadOnly() const noexcept { return true; }
    T2 operator[](int i) const { return detail::CastElement<T2>((*m_list)[i]); }
    bool Contains(const T2& item) const { return m_list->Contains(detail::CastElement<T1>(item)); }
    int IndexOf(const T2& item) const { return m_list->IndexOf(detail::CastElement<T1>(item)); }
    void CopyTo(std::span<T2> array, int arrayIndex) const {
        const int count = m_list->Count();
        if (arrayIndex < 0 || static_cast<std::size_t>(arrayIndex) + static_cast<std::size_t>(count) > array.size())
            throw ArgumentOutOfRangeException("arrayIndex");
        for (int i = 0; i < count; ++i) array[static_cast<std::size_t>(arrayIndex + i)] = (*this)[i];
    }
    QuickListEnumeratorCast<T2, T1> GetEnumerator() const {
        return QuickListEnumeratorCast<T2, T1>(m_list->GetEnumerator());
    }
    auto begin() const { return detail::EnumeratorIterator<QuickListEnumeratorCast<T2, T1>>(GetEnumerator()); }
    auto end() const noexcept {
        return typename detail::EnumeratorIterator<QuickListEnumeratorCast<T2, T1>>::Sentinel{};
    }

    [[noreturn]] void Set(int, const T2&) { throw NotSupportedException(); }
    [[noreturn]] void Add(const T2&) { throw NotSupportedException(); }
    [[noreturn]] void Clear() { throw NotSupportedException(); }
    [[noreturn]] bool Remove(const T2&) { throw NotSupportedException(); }
    [[noreturn]] void Insert(int, const T2&) { throw NotSupportedException(); }
    [[noreturn]] void RemoveAt(int) { throw NotSupportedException(); }

private:
    const QuickList<T1>* m_list;
};

// A list guarded by a reader-writer lock. Copies share the list and the lock.
template <class T>
class QuickListThreadSafe {
public:
    explicit QuickListThreadSafe(std::shared_ptr<QuickList<T>> list)
        : m_list(std::move(list)), m_lockQ(std::make_shared<std::shared_mutex>()) {
        if (!m_list) throw ArgumentException("invalid list");
    }

    int Count() const {
        std::shared_lock lock(*m_lockQ);
        return m_list->Count();
    }
    T operator[](int i) const {
        std::shared_lock lock(*m_lockQ);
        return (*m_list)[i];
    }
    bool Contains(const T& item) const {
        std::shared_lock lock(*m_lockQ);
        return m_list->Contains(item);
    }
    void CopyTo(std::span<T> array, int arrayIndex) const {
        std::shared_lock lock(*m_lockQ);
        m_list->CopyTo(array, arrayIndex);
    }
    int IndexOf(const T& item) const {
        std::shared_lock lock(*m_lockQ);
        return m_list->IndexOf(item);
    }

    void Set(int i, T item) {
        std::unique_lock lock(*m_lockQ);
        m_list->Set(i, std::move(item));
    }
    void Add(T item) {
        std::unique_lock lock(*m_lockQ);
        m_list->Add(std::move(item));
    }
    void Clear() {
        std::unique_lock lock(*m_lockQ);
        m_list->Clear();
    }
    void FastClear() {
        std::unique_lock lock(*m_lockQ);
        m_list->FastClear();
    }
    bool Remove(const T& item) {
        std::unique_lock lock(*m_lockQ);
        return m_list->Remove(item);
    }
    void Insert(int index, T item) {
        std::unique_lock lock(*m_lockQ);
        m_list->Insert(index, std::move(item));
    }
    void RemoveAt(int index) {
        std::unique_lock lock(*m_lockQ);
        m_list->RemoveAt(index);
    }
    bool UnorderedRemoveAt(int index) {
        std::unique_lock lock(*m_lockQ);
        return m_list->UnorderedRemoveAt(index);
    }

    bool IsReadOnly() const noexcept { return false; }
    // A walk cannot hold the lock across the caller's loop, so it is refused.
    [[noreturn]] QuickListEnumerator<T> GetEnumerator() const { throw NotSupportedException(); }

private:
    std::shared_ptr<QuickList<T>> m_list;
    std::shared_ptr<std::shared_mutex> m_lockQ;
};

} // namespace Kelvora::Engine::ECS::DataStructures
