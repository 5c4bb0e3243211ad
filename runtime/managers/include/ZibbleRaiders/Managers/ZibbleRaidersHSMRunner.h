#pragma once
// The runner on every app state's screen root: it prepares the root binding when the screen root
// is made, enters the authored root graph when the app state starts and exits it when it ends.
#include <memory>
#include <string>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/GameObject.h>

namespace ZibbleRaiders::HSM {

class ZibbleRaidersHSMRunner : public Zr::Engine::Behaviour {
 public:
  // The root graph's address and the entry point it is entered through.
  std::string m_scriptableStateMachineRoot;
  std::string m_entryPoint;

  // The root binding "Root", with a static context provider and a transition handler held weakly.
  void OnAwake();
  // Instantiates and enters the root graph; a missing entry point is the warning "No Entry Point".
  void OnStart();
  // Exits the whole graph and forgets it; a second call does nothing.
  void ExitRootState();

  Kelvora::HSM::IStateBlock* RootState() const noexcept { return m_rootStateInstance.get(); }
  static void Reflect(Zr::ClassBuilder<ZibbleRaidersHSMRunner>& c);

 private:
  void OnRootExit(Kelvora::HSM::IStateBinding& binding, Kelvora::HSM::IExitPoint* exitPoint);
  std::shared_ptr<Kelvora::HSM::IStateBlock> m_rootStateInstance;
  std::unique_ptr<Kelvora::HSM::StateHandlers::HSMSimpleStateBinding> m_rootStateBinding;
  std::shared_ptr<Kelvora::HSM::StateHandlers::HSMSimpleTransitionHandler> m_transitionHandler;
  Kelvora::HSM::IExitPoint* m_rootExitPoint = nullptr;
};

}  // namespace ZibbleRaiders::HSM
