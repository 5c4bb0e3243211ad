#pragma once
// QuickDictionary: a hash dictionary whose values lie densely in one array, so the whole content
// can be walked and each value reached by reference without a lookup. Keys are found through
// prime-sized buckets whose chains are threaded through a parallel array of nodes.
#include <Kelvora/Engine/ECS/DataStructures/Cells.hpp>
#include <Kelvora/Engine/ECS/DataStructures/HashHelpers.hpp>
#include <Kelvora/Engine/ECS/DataStructures/ReadOnlyCollectionStruct.hpp>
#include <Kelvora/Engine/ECS/Errors.hpp>

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace Kelvora::Engine::ECS::DataStructures {

ZR_DECLARE_EXCEPTION(QuickDictionaryException, Exception)

namespace detail {

// Integers hash to themselves; 64-bit values fold their halves.
template <class K>
int KeyHashCode(const K& key) {
    if constexpr (std::is_enum_v<K>) {
        return KeyHashCode(static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_integral_v<K>) {
        if constexpr (sizeof(K) <= 4) {
            return static_cast<int>(key);
        } else {
            const auto value = static_cast<std::uint64_t>(key);
            return static_cast<int>(static_cast<std::uint32_t>(value ^ (value >> 32)));
        }
    } else if constexpr (requires { key.GetHashCode(); }) {
        return static_cast<int>(key.GetHashCode());
    } else {
        return static_cast<int>(std::hash<K>{}(key));
    }
}

template <class K>
bool KeysEqual(const K& a, const K& b) {
    if constexpr (requires { a.CompareTo(b); }) {
        return a.CompareTo(b) == 0;
    } else if constexpr (std::three_way_comparable<K>) {
        return (a <=> b) == 0;
    } else {
        return a == b;
    }
}

template <class K>
std::string KeyText(const K& key) {
    if constexpr (std::is_enum_v<K>) {
        return std::to_string(static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_integral_v<K>) {
        return std::to_string(key);
    } else if constexpr (requires { key.ToString(); }) {
        return key.ToString();
    } else if constexpr (std::is_convertible_v<const K&, std::string>) {
        return std::string(key);
    } else {
        return "(key)";
    }
}

// Integers and enumerations are their own hash and compare in one instruction.
template <class K>
inline constexpr bool kKeyIsItsHash = std::is_integral_v<K> || std::is_enum_v<K>;

template <class K>
struct IntegerOfKey {
    using type = K;
};
template <class K>
    requires std::is_enum_v<K>
struct IntegerOfKey<K> {
    using type = std::underlying_type_t<K>;
};

// Keys of at least 32 bits that are their own hash are kept whole in the buckets, so a bucket
// settles them without a node; other keys are tagged there by their masked hash, and a tag that
// matches is confirmed at the node.
template <class K>
inline constexpr bool kKeyIsItsTag = kKeyIsItsHash<K> && sizeof(K) >= 4;

template <class K>
using BucketTag = std::conditional_t<kKeyIsItsTag<K>, typename IntegerOfKey<K>::type, int>;

// A chain node: the entry's key, its masked hash, and the cells of the next older (previous)
// and next newer (next) nodes of its bucket's chain, -1 for none.
template <class K>
struct DictionaryNode {
    K key{};
    int hashcode = 0;
    int previous = 0;
    int next = 0;
};

inline constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

// A bucket holds the tags and cells of the two newest nodes of its chain (the newest twice in a
// chain of one). With keys in sequence (entity ids) the bucket count leaves a third or more of
// all keys second in their chain: a lookup picks its slot by comparison, without a branch, and
// reaches the value straight from the bucket. An empty bucket's slots have no cell and a tag no
// key of that bucket can have.
template <class K>
struct DictionaryBucket {
    struct Slot {
        BucketTag<K> tag;
        std::uint32_t cell;
    };
    Slot slot[2];

    bool Empty() const noexcept { return slot[0].cell == kNoCell; }
    int Newest() const noexcept { return Empty() ? -1 : static_cast<int>(slot[0].cell); }
};

} // namespace detail

template <class TKey, class TValue>
class QuickDictionary;

// Placeholder: keys are reached through the key-value enumerator or GetKeyValueAtIndex.
template <class TKey>
class QuickDictionaryKeyEnumerator {
public:
    TKey Current{};
    [[noreturn]] bool MoveNext() { throw NotImplementedException(); }
    [[noreturn]] void Reset() { throw NotImplementedException(); }
    [[noreturn]] void Dispose() { throw NotImplementedException(); }
};

// Placeholder: keeps nothing of the dictionary it is built from.
template <class TKey>
class QuickDictionaryKeys {
public:
    QuickDictionaryKeys() = default;
    template <class TValue>
    explicit QuickDictionaryKeys(const QuickDictionary<TKey, TValue>&) {}

    int Count = 0;
    bool IsReadOnly = false;

    [[noreturn]] void Add(const TKey&) { throw NotImplementedException(); }
    [[noreturn]] void Clear() { throw NotImplementedException(); }
    [[noreturn]] bool Contains(const TKey&) const { throw NotImplementedException(); }
    [[noreturn]] void CopyTo(std::span<TKey>, int) const { throw NotImplementedException(); }
    [[noreturn]] bool Remove(const TKey&) { throw NotImplementedException(); }
    [[noreturn]] QuickDictionaryKeyEnumerator<TKey> GetEnumerator() const { throw NotImplementedException(); }
};

template <class TKey, class TValue>
class QuickDictionary {
public:
    using Node = detail::DictionaryNode<TKey>;
    using Bucket = detail::DictionaryBucket<TKey>;

    // Walks the entries in dense order; an insertion or removal between two advances is
    // noticed through the count.
    class QuickDictionaryKeyValueEnumerator {
    public:
        QuickDictionaryKeyValueEnumerator() = default;
        explicit QuickDictionaryKeyValueEnumerator(const QuickDictionary& dic) noexcept
            : m_dic(&dic), m_count(dic.Count()) {}

        bool MoveNext() {
            if (m_index < m_count - 1) {
                if (m_dic->Count() != m_count)
                    throw QuickDictionaryException("can't modify a dictionary during its iteration");
                ++m_index;
                return true;
            }
            return false;
        }
        std::pair<const TKey&, const TValue&> Current() const {
            const auto i = static_cast<std::size_t>(m_index);
            return {m_dic->m_valuesInfo[i].key, m_dic->m_valueData[i]};
        }
        [[noreturn]] void Reset() { throw NotImplementedException(); }
        void Dispose() noexcept {}

    private:
        const QuickDictionary* m_dic = nullptr;
        int m_count = 0;
        int m_index = -1;
    };

    QuickDictionary() : QuickDictionary(1) {}
    // A size of 0 is taken as 1, so that every insertion finds a free cell.
    explicit QuickDictionary(int size) {
        if (size < 0) throw ArgumentOutOfRangeException("size");
        size = std::max(size, 1);
        SetValueArrays(detail::MakeCells<TValue>(size), std::make_unique<Node[]>(static_cast<std::size_t>(size)));
        m_bucketCount = HashHelpers::GetPrime(size);
        m_bucketMultiplier = BucketMultiplier(m_bucketCount);
        m_buckets = EmptyBuckets(m_bucketCount);
    }

    QuickDictionary(const QuickDictionary&) = delete;
    QuickDictionary& operator=(const QuickDictionary&) = delete;
    QuickDictionary(QuickDictionary&&) = delete;
    QuickDictionary& operator=(QuickDictionary&&) = delete;
    ~QuickDictionary() = default;

    int Count() const noexcept { return m_freeValueCellIndex; }
    bool IsReadOnly() const noexcept { return false; }

    void Add(const TKey& key, const TValue& value) {
        if (!AddValue(key, value, false)) throw QuickDictionaryException("Key already present");
    }
    void Add(const TKey& key, TValue&& value) {
        if (!AddValue(key, std::move(value), false)) throw QuickDictionaryException("Key already present");
    }
    void ForceAdd(const TKey& key, const TValue& value) { AddValue(key, value, true); }
    void ForceAdd(const TKey& key, TValue&& value) { AddValue(key, std::move(value), true); }
    // The indexer's set: inserts or replaces.
    void Set(const TKey& key, TValue value) { AddValue(key, std::move(value), true); }

    bool Remove(const TKey& key) {
        const int hash = Hash(key);
        const auto bucketIndex = BucketOf(hash);
        Bucket& bucket = m_buckets[bucketIndex];
        int newest = bucket.Newest();
        const int index = ChainCell(key, hash, newest);
        if (index == -1) return false;

        const Node& removed = m_valuesInfo[static_cast<std::size_t>(index)];
        if (newest == index) {
            if (removed.next != -1)
                throw ArgumentException("if the bucket points to the cell, next MUST NOT exists");
            newest = removed.previous;
        } else if (removed.next == -1) {
            throw ArgumentException("if the bucket points to another cell, next MUST exists");
        }
        UpdateLinkedList(index, m_valuesInfo.get());
        SetNewest(bucket, bucketIndex, newest);

        --m_freeValueCellIndex;
        detail::Touch(m_values);
        const int last = m_freeValueCellIndex;
        if (index != last) {
            Node& moved = m_valuesInfo[static_cast<std::size_t>(last)];
            for (auto& slot : m_buckets[BucketOf(moved.hashcode)].slot)
                if (slot.cell == static_cast<std::uint32_t>(last)) slot.cell = static_cast<std::uint32_t>(index);
            if (moved.next != -1) m_valuesInfo[static_cast<std::size_t>(moved.next)].previous = index;
            if (moved.previous != -1) m_valuesInfo[static_cast<std::size_t>(moved.previous)].next = index;
            m_valuesInfo[static_cast<std::size_t>(index)] = std::move(moved);
            m_valueData[index] = std::move(m_valueData[last]);
        }
        // The stale last cell must not keep the removed value alive.
        m_valueData[last] = TValue{};
        m_valuesInfo[static_cast<std::size_t>(last)] = Node{};
        return true;
    }

    const TValue& operator[](const TKey& key) const { return m_valueData[GetIndex(key)]; }

    bool TryGetValue(const TKey& key, TValue& result) const {
        std::uint32_t index;
        if (FindIndex(key, index)) {
            result = m_valueData[index];
            return true;
        }
        result = TValue{};
        return false;
    }
    bool ContainsKey(const TKey& key) const {
        std::uint32_t index;
        return FindIndex(key, index);
    }
    bool FindKeyIndex(const TKey& key, std::uint32_t& index) const { return FindIndex(key, index); }

    TValue& GetRefValue(const TKey& key) { return m_valueData[GetIndex(key)]; }
    // Bounded by the array, not by Count.
    TValue& GetRefValue(std::uint32_t index) {
        if (index >= static_cast<std::uint32_t>(m_values->length)) throw ArgumentOutOfRangeException("index");
        return m_valueData[index];
    }

    // The dense value array itself (its length is the capacity) and the number of entries.
    std::span<TValue> GetValuesArray(int& count) noexcept {
        count = m_freeValueCellIndex;
        return {m_valueData, static_cast<std::size_t>(m_values->length)};
    }
    ReadOnlyCollectionStruct<TValue> Values() const { return ReadOnlyCollectionStruct<TValue>(m_values, Count()); }

    std::pair<TKey, TValue> GetKeyValueAtIndex(int index) const {
        if (index < 0) throw ArgumentOutOfRangeException("index");
        if (index >= m_freeValueCellIndex) return {TKey{}, TValue{}};
        return {m_valuesInfo[static_cast<std::size_t>(index)].key, m_valueData[index]};
    }

    QuickDictionaryKeyValueEnumerator GetEnumerator() const noexcept { return QuickDictionaryKeyValueEnumerator(*this); }
    auto begin() const { return detail::EnumeratorIterator<QuickDictionaryKeyValueEnumerator>(GetEnumerator()); }
    auto end() const noexcept { return typename detail::EnumeratorIterator<QuickDictionaryKeyValueEnumerator>::Sentinel{}; }

    void Clear() {
        if (m_freeValueCellIndex == 0) return;
        m_freeValueCellIndex = 0;
        detail::Touch(m_values);
        FillEmpty(m_buckets.get(), m_bucketCount);
        std::fill_n(m_valueData, m_values->length, TValue{});
        std::fill_n(m_valuesInfo.get(), m_values->length, Node{});
    }

    void Trim() {
        const int size = HashHelpers::ExpandPrime(m_freeValueCellIndex);
        if (size < m_values->length) ResizeValueArrays(size);
    }

    // The shared value cells, for walks that must outlive a change of the dictionary.
    const detail::CellsPtr<TValue>& SharedValueCells() const noexcept { return m_values; }

    [[noreturn]] QuickDictionaryKeys<TKey> Keys() const { throw NotImplementedException(); }
    [[noreturn]] void Add(const std::pair<TKey, TValue>&) { throw NotImplementedException(); }
    [[noreturn]] bool Contains(const std::pair<TKey, TValue>&) const { throw NotImplementedException(); }
    [[noreturn]] bool Remove(const std::pair<TKey, TValue>&) { throw NotImplementedException(); }
    [[noreturn]] void CopyTo(std::span<std::pair<TKey, TValue>>, int) const { throw NotImplementedException(); }
    [[noreturn]] void AddCapacity(int) { throw NotImplementedException(); }

protected:
    bool FindIndex(const TKey& key, std::uint32_t& findIndex) const {
        const int hash = Hash(key);
        const Bucket& bucket = m_buckets[BucketOf(hash)];
        const Tag tag = TagOf(key, hash);
        // The slot is picked by its index, not by a branch the processor would have to guess.
        const auto& slot = bucket.slot[bucket.slot[0].tag != tag];
        if (slot.tag == tag && (kKeyIsItsTag || detail::KeysEqual(m_valuesInfo[slot.cell].key, key))) {
            findIndex = slot.cell;
            return true;
        }
        return FindInChain(key, hash, bucket.Newest(), findIndex);
    }
    std::uint32_t GetValueIndex(const TKey& index) const { return GetIndex(index); }

    int BucketCount() const noexcept { return m_bucketCount; }
    int Collisions() const noexcept { return m_collisions; }

private:
    static constexpr bool kKeyIsItsHash = detail::kKeyIsItsHash<TKey>;
    static constexpr bool kKeyIsItsTag = detail::kKeyIsItsTag<TKey>;
    using Tag = detail::BucketTag<TKey>;
    using Slot = typename Bucket::Slot;

    static int Hash(const TKey& key) { return detail::KeyHashCode(key) & 0x7FFFFFFF; }
    static Tag TagOf(const TKey& key, int hash) noexcept {
        if constexpr (kKeyIsItsTag) {
            (void)hash;
            return static_cast<Tag>(key);
        } else {
            (void)key;
            return hash;
        }
    }
    static Slot SlotOf(const Node& node, int cell) noexcept {
        return {TagOf(node.key, node.hashcode), static_cast<std::uint32_t>(cell)};
    }
    // An integer key decides its hash, so equal keys always have equal hashes there and the
    // hash comparison would only add a branch to every step of a chain.
    static bool Matches(const Node& node, const TKey& key, int hash) {
        if constexpr (kKeyIsItsHash) {
            return node.key == key;
        } else {
            return node.hashcode == hash && detail::KeysEqual(node.key, key);
        }
    }

    // A key of bucket b has a hash congruent to b; b + 1 is not (it is below the bucket count,
    // or equal to it and then in bucket 0, while b is at least 2), and a masked hash is never -1.
    static Bucket EmptyBucket(int b) noexcept {
        Tag tag;
        if constexpr (kKeyIsItsTag) {
            tag = static_cast<Tag>(b + 1);
        } else {
            (void)b;
            tag = -1;
        }
        return {{{tag, detail::kNoCell}, {tag, detail::kNoCell}}};
    }
    static void FillEmpty(Bucket* buckets, int count) noexcept {
        for (int b = 0; b < count; ++b) buckets[b] = EmptyBucket(b);
    }
    static std::unique_ptr<Bucket[]> EmptyBuckets(int count) {
        auto buckets = std::make_unique_for_overwrite<Bucket[]>(static_cast<std::size_t>(count));
        FillEmpty(buckets.get(), count);
        return buckets;
    }
    // The bucket's slots after its newest node became `newest` (-1: the chain is gone).
    void SetNewest(Bucket& bucket, std::uint32_t bucketIndex, int newest) const noexcept {
        if (newest == -1) {
            bucket = EmptyBucket(static_cast<int>(bucketIndex));
            return;
        }
        const Node& node = m_valuesInfo[static_cast<std::size_t>(newest)];
        bucket.slot[0] = SlotOf(node, newest);
        bucket.slot[1] = node.previous == -1 ? bucket.slot[0]
                                             : SlotOf(m_valuesInfo[static_cast<std::size_t>(node.previous)], node.previous);
    }
    static void PushNewest(Bucket& bucket, const Slot& slot) noexcept {
        bucket.slot[1] = bucket.Empty() ? slot : bucket.slot[0];
        bucket.slot[0] = slot;
    }

    // The cell of the key in the chain from `index` down to its oldest node, or -1.
    int ChainCell(const TKey& key, int hash, int index) const {
        while (index != -1) {
            const Node& node = m_valuesInfo[static_cast<std::size_t>(index)];
            if (Matches(node, key, hash)) return index;
            index = node.previous;
        }
        return -1;
    }
    // Kept out of line: the bucket settles nearly every lookup of a key that is present.
    [[gnu::noinline]] bool FindInChain(const TKey& key, int hash, int index, std::uint32_t& findIndex) const {
        const int cell = ChainCell(key, hash, index);
        findIndex = cell == -1 ? 0 : static_cast<std::uint32_t>(cell);
        return cell != -1;
    }

    // hash % bucketCount through a multiplication by a precomputed inverse instead of a division
    // (exact for 32-bit operands), so the buckets are the same as with the remainder.
    static std::uint64_t BucketMultiplier(int bucketCount) noexcept {
        return ~std::uint64_t{0} / static_cast<std::uint32_t>(bucketCount) + 1;
    }
    static std::uint32_t BucketOf(int hash, int bucketCount, std::uint64_t multiplier) noexcept {
        __extension__ typedef unsigned __int128 Wide;
        const std::uint64_t low = multiplier * static_cast<std::uint32_t>(hash);
        return static_cast<std::uint32_t>((static_cast<Wide>(low) * static_cast<std::uint32_t>(bucketCount)) >> 64);
    }
    std::uint32_t BucketOf(int hash) const noexcept { return BucketOf(hash, m_bucketCount, m_bucketMultiplier); }

    std::uint32_t GetIndex(const TKey& key) const {
        std::uint32_t index;
        if (!FindIndex(key, index)) throw QuickDictionaryException("Key " + detail::KeyText(key) + " not found");
        return index;
    }

    // True for a new key; false when the key was present (its value replaced only if asked).
    template <class V>
    bool AddValue(const TKey& key, V&& value, bool replacePresent) {
        if (m_freeValueCellIndex == m_values->length) Grow();
        const int hash = Hash(key);
        Bucket& bucket = m_buckets[BucketOf(hash)];
        const int head = bucket.Newest();
        if (const int present = ChainCell(key, hash, head); present != -1) {
            if (replacePresent) m_valueData[present] = std::forward<V>(value);
            return false;
        }

        const int cell = m_freeValueCellIndex;
        m_valueData[cell] = std::forward<V>(value);
        Node& node = m_valuesInfo[static_cast<std::size_t>(cell)];
        node = Node{key, hash, head, -1};
        if (head != -1) {
            ++m_collisions;
            m_valuesInfo[static_cast<std::size_t>(head)].next = cell;
        }
        PushNewest(bucket, SlotOf(node, cell));
        ++m_freeValueCellIndex;
        detail::Touch(m_values);

        if (m_freeValueCellIndex == m_values->length) Grow();
        if (m_collisions > m_bucketCount) RebuildBuckets();
        return true;
    }

    void Grow() { ResizeValueArrays(HashHelpers::ExpandPrime(m_freeValueCellIndex)); }

    void ResizeValueArrays(int size) {
        auto values = detail::MakeCells<TValue>(size);
        auto nodes = std::make_unique<Node[]>(static_cast<std::size_t>(size));
        const int kept = std::min(size, m_values->length);
        detail::CarryOver(m_values, *values, kept);
        std::move(m_valuesInfo.get(), m_valuesInfo.get() + kept, nodes.get());
        detail::Touch(m_values);
        SetValueArrays(std::move(values), std::move(nodes));
    }

    void SetValueArrays(detail::CellsPtr<TValue> values, std::unique_ptr<Node[]> nodes) noexcept {
        m_values = std::move(values);
        m_valueData = m_values->data.get();
        m_valuesInfo = std::move(nodes);
    }

    // Threads every entry into buckets sized for the collisions seen so far; nothing moves.
    void RebuildBuckets() {
        const int bucketCount = HashHelpers::ExpandPrime(m_collisions);
        const std::uint64_t multiplier = BucketMultiplier(bucketCount);
        auto buckets = EmptyBuckets(bucketCount);
        m_collisions = 0;
        for (int i = 0; i < m_freeValueCellIndex; ++i) {
            Node& node = m_valuesInfo[static_cast<std::size_t>(i)];
            Bucket& bucket = buckets[BucketOf(node.hashcode, bucketCount, multiplier)];
            const int head = bucket.Newest();
            node.next = -1;
            node.previous = head;
            if (head != -1) {
                ++m_collisions;
                m_valuesInfo[static_cast<std::size_t>(head)].next = i;
            }
            PushNewest(bucket, SlotOf(node, i));
        }
        m_buckets = std::move(buckets);
        m_bucketCount = bucketCount;
        m_bucketMultiplier = multiplier;
    }

    static void UpdateLinkedList(int index, Node* valuesInfo) noexcept {
        const Node& node = valuesInfo[index];
        if (node.next != -1) valuesInfo[node.next].previous = node.previous;
        if (node.previous != -1) valuesInfo[node.previous].next = node.next;
    }

    detail::CellsPtr<TValue> m_values;
    TValue* m_valueData = nullptr;
    std::unique_ptr<Node[]> m_valuesInfo;
    std::unique_ptr<Bucket[]> m_buckets;
    int m_bucketCount = 0;
    std::uint64_t m_bucketMultiplier = 0;
    int m_freeValueCellIndex = 0;
    int m_collisions = 0;
};

} // namespace Kelvora::Engine::ECS::DataStructures
