#pragma once
// The main-thread dispatcher: a lock-free multi-producer queue of actions that the main loop
// drains once per frame (Drain). The engine layer puts it on its scene object and calls Drain.
#include <cstddef>
#include <memory>

#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"

namespace Kelvora::Engine::MainThreadDispatcher {

using Abstractions::Action;
using Abstractions::IMainThreadDispatcher;

class MainThreadDispatcher final : public IMainThreadDispatcher {
public:
    MainThreadDispatcher();
    ~MainThreadDispatcher() override;
    MainThreadDispatcher(const MainThreadDispatcher&) = delete;
    MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

    void Dispatch(Action action) override;

    // Main thread, once per frame: runs queued actions oldest first until none is left,
    // including actions queued meanwhile (by workers or by the actions themselves). An action's
    // error ends the drain and propagates; the actions behind it stay queued for the next drain.
    // Returns the number of actions run.
    std::size_t Drain();

    static void Reflect(Zr::ClassBuilder<MainThreadDispatcher>& c) {
        c.Name("Kelvora.Engine.MainThreadDispatcher.MainThreadDispatcher").Base<IMainThreadDispatcher>();
    }

private:
    struct Impl;
    std::unique_ptr<Impl> m_mainThreadQueue;
};

// The module "Kelvora.Engine.MainThreadDispatcher".
const Zr::Module& Module();

} // namespace Kelvora::Engine::MainThreadDispatcher
