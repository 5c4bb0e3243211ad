#pragma once
// What the game's container-created states share over their state base: injection, the context
// lookup, taking an exit, and callbacks of work a state started that run only while it is still
// in the same activation (a state that was left, or dropped with its block, ignores a late answer).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::HSM {

template <class Base>
class StateMixin : public Base, public ::Kelvora::DependencyInjection::IInject {
 protected:
  void StateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override {
    ++*m_activation;
    Base::StateEnter(entryPoint);
  }
  void StateExit(::Kelvora::HSM::IExitPoint* exitPoint) override {
    ++*m_activation;
    Base::StateExit(exitPoint);
  }
  // The context of interface T, or null.
  template <class T>
  std::shared_ptr<T> FindContext() const {
    std::shared_ptr<T> context;
    if (auto* binding = this->StateBinding())
      if (auto* provider = binding->ContextProvider()) provider->TryGetContext(context);
    return context;
  }
  // The context of interface T; Zr::Exception "Unable to retrieve <name>" when none provides it.
  template <class T>
  std::shared_ptr<T> RequireContext(const char* name) const {
    auto context = FindContext<T>();
    if (!context) throw Zr::Exception(std::string("Unable to retrieve ") + name);
    return context;
  }
  void Exit(const std::shared_ptr<::Kelvora::HSM::IExitPoint>& exitPoint) {
    this->StateBinding()->RequestExit(exitPoint.get());
  }
  // `callback` wrapped to run only while this activation lasts.
  template <class F>
  auto WhileEntered(F callback) {
    return [life = std::weak_ptr<std::uint64_t>(m_activation), activation = *m_activation,
            callback = std::move(callback)](auto&&... args) mutable {
      const auto alive = life.lock();
      if (!alive || *alive != activation) return;
      callback(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<std::uint64_t> m_activation = std::make_shared<std::uint64_t>(0);
};

}  // namespace ZibbleRaiders::HSM
