#pragma once
// What the app-flow and match-flow states share: container injection, the context lookup, taking
// an exit, and callbacks of work a state started that run only while it is still in the same
// activation (a state that was left ignores a late answer).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>
#include <Zr/Exceptions.h>
#include <Zr/Reflection.h>
#include <ZibbleRaiders/HSM/HSMClassStateWithGenericData.h>

namespace ZibbleRaiders::HSM {

using IEntryPoint = ::Kelvora::HSM::IEntryPoint;
using IExitPoint = ::Kelvora::HSM::IExitPoint;
namespace Points = ::Kelvora::HSM::Attributes;

namespace Detail {
// The activation counter and the helpers, for both state bases below.
template <class Base>
class FlowStateMixin : public Base, public ::Kelvora::DependencyInjection::IInject {
protected:
    void StateEnter(IEntryPoint* entryPoint) override {
        ++*m_activation;
        Base::StateEnter(entryPoint);
    }
    void StateExit(IExitPoint* exitPoint) override {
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
    void Exit(const std::shared_ptr<IExitPoint>& exitPoint) { this->StateBinding()->RequestExit(exitPoint.get()); }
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
    bool IsEnteredActivation(std::uint64_t activation) const { return *m_activation == activation; }
    std::uint64_t Activation() const { return *m_activation; }

private:
    std::shared_ptr<std::uint64_t> m_activation = std::make_shared<std::uint64_t>(0);
};
}  // namespace Detail

// A container-created state configured by plain instance text.
class FlowState : public Detail::FlowStateMixin<::Kelvora::HSM::StateHandlers::HSMClassState> {
public:
    static void Reflect(Zr::ClassBuilder<FlowState>& c) {
        c.Name("ZibbleRaiders.HSM.FlowState")
            .Base<::Kelvora::HSM::StateHandlers::HSMClassState>()
            .Base<::Kelvora::DependencyInjection::IInject>()
            .Abstract();
    }
};

// A container-created state whose JSON instance data overwrites its serialised fields.
class FlowDataState : public Detail::FlowStateMixin<::ZibbleRaiders::HSMClassStateWithGenericData> {
public:
    static void Reflect(Zr::ClassBuilder<FlowDataState>& c) {
        c.Name("ZibbleRaiders.HSM.FlowDataState")
            .Base<::ZibbleRaiders::HSMClassStateWithGenericData>()
            .Base<::Kelvora::DependencyInjection::IInject>()
            .Abstract();
    }
};

}  // namespace ZibbleRaiders::HSM
