#pragma once
// A stack over a growable list.
#include <Kelvora/Engine/ECS/Errors.hpp>

#include <vector>

namespace Kelvora::Engine::ECS::DataStructures {

template <class T>
class StackList : public std::vector<T> {
public:
    StackList() = default;

    void Push(T item) { this->push_back(std::move(item)); }
    T Pop() {
        if (this->empty()) throw ArgumentOutOfRangeException("The stack is empty.");
        T item = std::move(this->back());
        this->pop_back();
        return item;
    }
    // The last element for -1, the element at `index` otherwise; the default value when empty.
    T Peek(int index = -1) const {
        if (this->empty()) return T{};
        if (index == -1) return this->back();
        if (index < 0 || static_cast<std::size_t>(index) >= this->size()) throw ArgumentOutOfRangeException("index");
        return (*this)[static_cast<std::size_t>(index)];
    }
};

} // namespace Kelvora::Engine::ECS::DataStructures
