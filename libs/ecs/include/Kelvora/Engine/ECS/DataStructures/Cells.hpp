#pragma once
// Shared building blocks of the collections: exact-size cell buffers, change stamps for walks,
// element conversion for the casting views, and a range adapter over enumerators.
#include <Kelvora/Engine/ECS/Errors.hpp>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace Kelvora::Engine::ECS::DataStructures {

// True when changes made during a walk are detected (builds with assertions).
#ifdef NDEBUG
inline constexpr bool kDetectChangesDuringWalks = false;
#else
inline constexpr bool kDetectChangesDuringWalks = true;
#endif

namespace detail {

// An exact-size array of cells. Collections hand it to their views and enumerators by shared
// ownership, so a view that outlives a growth still reads valid (old) cells, and the stamp lets
// walks notice that the owner changed underneath them.
template <class T>
struct Cells {
    explicit Cells(int size) : length(size), data(new T[static_cast<std::size_t>(size)]()) {}

    int length;
    std::unique_ptr<T[]> data;
    // Raised by the owner whenever its count or its buffer changes.
    std::uint64_t stamp = 0;
};

template <class T>
using CellsPtr = std::shared_ptr<Cells<T>>;

template <class T>
CellsPtr<T> MakeCells(int length) {
    if (length < 0) throw ArgumentOutOfRangeException("length");
    // An empty buffer is no buffer: empty lists and views cost no allocation.
    if (length == 0) return nullptr;
    return std::make_shared<Cells<T>>(length);
}

template <class T>
inline void Touch(const CellsPtr<T>& cells) noexcept {
    if (cells) ++cells->stamp;
}

template <class T>
inline std::uint64_t StampOf(const std::shared_ptr<T>& cells) noexcept {
    return cells ? cells->stamp : 0;
}

[[noreturn]] inline void ThrowChangedDuringWalk() {
    throw InvalidOperationException("Collection was modified; enumeration operation may not execute.");
}

template <class T>
inline void CheckUnchanged(const std::shared_ptr<T>& cells, std::uint64_t stamp) {
    if constexpr (kDetectChangesDuringWalks) {
        if (StampOf(cells) != stamp) ThrowChangedDuringWalk();
    }
}

// Copies the first `count` cells of `from` into `to`. A buffer nobody else holds is moved from;
// one that a view still holds keeps its contents for that view.
template <class T>
void CarryOver(const CellsPtr<T>& from, Cells<T>& to, int count) {
    if (!from || count <= 0) return;
    T* src = from->data.get();
    T* dst = to.data.get();
    if (from.use_count() == 1) {
        for (int i = 0; i < count; ++i) dst[i] = std::move(src[i]);
    } else {
        for (int i = 0; i < count; ++i) dst[i] = src[i];
    }
}

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Element = T;
};

// Converts an element to the type a casting view shows. Shared objects are checked at run time
// (an empty pointer converts to an empty pointer); anything else converts as the language allows.
template <class To, class From>
To CastElement(const From& value) {
    if constexpr (IsSharedPtr<To>::value && IsSharedPtr<From>::value) {
        if (!value) return To{};
        auto cast = std::dynamic_pointer_cast<typename IsSharedPtr<To>::Element>(value);
        if (!cast) throw InvalidCastException("Unable to cast object to the requested type.");
        return cast;
    } else {
        return static_cast<To>(value);
    }
}

// Lets range-for walk anything with MoveNext() and Current().
template <class Enumerator>
class EnumeratorIterator {
public:
    struct Sentinel {};

    EnumeratorIterator() = default;
    explicit EnumeratorIterator(Enumerator enumerator) : m_enumerator(std::move(enumerator)) { Advance(); }

    decltype(auto) operator*() const { return m_enumerator.Current(); }
    EnumeratorIterator& operator++() {
        Advance();
        return *this;
    }
    bool operator==(Sentinel) const noexcept { return !m_valid; }

private:
    void Advance() { m_valid = m_enumerator.MoveNext(); }

    Enumerator m_enumerator{};
    bool m_valid = false;
};

template <class Enumerator>
class EnumeratorRange {
public:
    explicit EnumeratorRange(Enumerator enumerator) : m_enumerator(std::move(enumerator)) {}
    EnumeratorIterator<Enumerator> begin() const { return EnumeratorIterator<Enumerator>(m_enumerator); }
    typename EnumeratorIterator<Enumerator>::Sentinel end() const { return {}; }

private:
    Enumerator m_enumerator;
};

} // namespace detail
} // namespace Kelvora::Engine::ECS::DataStructures
