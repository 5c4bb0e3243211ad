/*
 * Runs the state-machine graph behind one screen. OnAwake prepares the root binding and its exit
 * handler, OnStart loads the graph and enters it at the configured entry point, and ExitRootState
 * ends it. AppStateBase drives these in that order and exits the root before destroying the object
 * that carries the runner.
 */
#include "ZibbleRaiders/Managers/ZibbleRaidersHSMRunner.h"

#include <fmt/format.h>

#include <Engine/World.h>
#include <Kelvora/HSM/Runtime/HSM.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>

namespace ZibbleRaiders::HSM {

using namespace Kelvora::HSM;

void ZibbleRaidersHSMRunner::OnAwake() {
  m_rootStateBinding = std::make_unique<StateHandlers::HSMSimpleStateBinding>();
  m_rootStateBinding->SetName("Root");
  m_rootStateBinding->SetContextProvider(std::make_shared<StaticContextProvider>(&GetWorld()));
  m_transitionHandler = std::make_shared<StateHandlers::HSMSimpleTransitionHandler>();
  // Subscribed before any graph is loaded, so an exit requested while the root is still being
  // entered already reaches OnRootExit.
  m_transitionHandler->OnRequestExit +=
      Zr::Delegate<void(IStateBinding&, IExitPoint*)>::Bind<&ZibbleRaidersHSMRunner::OnRootExit>(this);
  m_rootStateBinding->TransitionHandler = m_transitionHandler;
}

void ZibbleRaidersHSMRunner::OnStart() {
  // Covers a start without an earlier OnAwake; otherwise the existing binding is kept and not
  // rebuilt.
  if (!m_rootStateBinding) OnAwake();
  if (m_scriptableStateMachineRoot.empty())
    throw Zr::InvalidOperationException(fmt::format("State machine runner '{0}' has no root", Name()));
  HSMGraphLoader loader(GetWorld().Assets());
  std::shared_ptr<HSMStateBlock> root = loader.LoadBlock(m_scriptableStateMachineRoot);
  m_rootStateInstance = root->Instantiate(HSMServices::Of(GetWorld()));
  const ITransitionPointsMap* points =
      m_rootStateInstance->Initialize(*m_rootStateBinding, &GetTransform(), "");
  // A null map and an unknown entry name end the same way, with a warning and no exception: the
  // root stays initialized but is not entered.
  if (points != nullptr) {
    auto it = points->EntryPoints().find(m_entryPoint);
    if (it != points->EntryPoints().end()) {
      HSMDiagnostics::Trace(TraceKind::Enter, m_rootStateBinding->Name(), m_entryPoint);
      m_rootStateInstance->StateEnter(it->second);
      return;
    }
  }
  Zr::LogWarning("No Entry Point");
}

void ZibbleRaidersHSMRunner::ExitRootState() {
  if (!m_rootStateInstance) return;
  // Emptying the member before calling StateExit means that a second call, even one made from
  // inside the exit, returns at the check above.
  std::shared_ptr<IStateBlock> root = std::move(m_rootStateInstance);
  root->StateExit(nullptr);
  HSMDiagnostics::Trace(TraceKind::Exit,
                        m_rootStateBinding ? m_rootStateBinding->Name() : std::string("Root"), "");
}

// Only records and logs the request. The root instance is kept, so leaving it is still up to
// ExitRootState. A null exit point is logged as an empty name.
void ZibbleRaidersHSMRunner::OnRootExit(IStateBinding&, IExitPoint* exitPoint) {
  // The app flows end by switching the app state; a root graph that leaves stays shown.
  m_rootExitPoint = exitPoint;
  Zr::LogInfo(fmt::format("State machine root state requested exit '{0}'",
                          exitPoint ? exitPoint->Name() : std::string()));
}

void ZibbleRaidersHSMRunner::Reflect(Zr::ClassBuilder<ZibbleRaidersHSMRunner>& c) {
  c.Name("ZibbleRaiders.HSM.ZibbleRaidersHSMRunner")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ZibbleRaidersHSMRunner::m_scriptableStateMachineRoot>("m_scriptableStateMachineRoot")
      .Field<&ZibbleRaidersHSMRunner::m_entryPoint>("m_entryPoint");
}

}  // namespace ZibbleRaiders::HSM
