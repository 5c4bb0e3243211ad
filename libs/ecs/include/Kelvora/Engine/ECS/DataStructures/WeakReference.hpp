#pragma once
// A typed weak reference to a shared object.
#include <memory>

namespace Kelvora::Engine::ECS::DataStructures {

template <class T>
class WeakReference : public std::weak_ptr<T> {
public:
    WeakReference() = default;
    explicit WeakReference(const std::shared_ptr<T>& target) : std::weak_ptr<T>(target) {}
    // Shared objects have no resurrection; the flag is accepted and has no effect.
    WeakReference(const std::shared_ptr<T>& target, bool /*trackResurrection*/) : std::weak_ptr<T>(target) {}

    std::shared_ptr<T> Target() const noexcept { return this->lock(); }
    void Target(const std::shared_ptr<T>& target) noexcept { std::weak_ptr<T>::operator=(target); }
    bool IsValid() const noexcept { return Target() != nullptr && !this->expired(); }

    operator std::shared_ptr<T>() const noexcept { return Target(); }
};

} // namespace Kelvora::Engine::ECS::DataStructures
