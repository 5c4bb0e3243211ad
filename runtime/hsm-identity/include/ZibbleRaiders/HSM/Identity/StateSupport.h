#pragma once
// What the identity and profile states share: the context lookup, and callbacks of operations a
// state started that run only while that state is still in the same activation (a state that was
// left, or dropped with its block, ignores a late answer).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::HSM::Identity {

class IdentityStateBase : public ::Kelvora::HSM::StateHandlers::HSMClassState,
                          public ::Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<IdentityStateBase>& c) {
    c.Name("ZibbleRaiders.HSM.Identity.IdentityStateBase")
        .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
        .Base<::Kelvora::DependencyInjection::IInject>()
        .Abstract();
  }

 protected:
  void StateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override {
    ++*m_activation;
    HSMClassState::StateEnter(entryPoint);
  }
  void StateExit(::Kelvora::HSM::IExitPoint* exitPoint) override {
    ++*m_activation;
    HSMClassState::StateExit(exitPoint);
  }

  // The context of interface T, or null.
  template <class T>
  std::shared_ptr<T> FindContext() const {
    std::shared_ptr<T> context;
    if (auto* binding = StateBinding())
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
    StateBinding()->RequestExit(exitPoint.get());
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

}  // namespace ZibbleRaiders::HSM::Identity
