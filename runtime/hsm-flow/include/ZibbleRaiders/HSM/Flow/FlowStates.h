#pragma once
// The generic leaf states and binders the app-state graphs are assembled from: in-memory flags,
// once-markers, stopwatches and counters shared by all graphs of the run; stored preference
// booleans; switches of the app state and of the input contexts; binders that turn an input
// action or the back button into a click; screen transitions that wait for their animations.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/HSM/Flow/FlowStateBase.h"

#include <Kelvora/Engine/Input/ActionContext.h>
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>
#include <ZibbleRaiders/Managers/AppState.h>
#include <ZibbleRaiders/UI/Transitions/Transitions.h>

namespace Zr::Engine::Input {
class InputAction;
}
namespace ZibbleRaiders::Managers {
class IInputManager;
}
namespace ZibbleRaiders::InputActions {
class IBackButtonAction;
}

namespace ZibbleRaiders::HSM {

// A check: entered through "Entry", it leaves through "True" or "False".
template <class Base>
class CheckStateOf : public Base {
 protected:
  void Answer(bool value) { this->Exit(value ? m_true : m_false); }
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_true, m_false;

 public:
  template <class Self>
  static void AddPoints(Zr::ClassBuilder<Self>& c) {
    c.template Point<&Self::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
        .template Point<&Self::m_true>("m_true", Points::StateOutPoint, {"True"})
        .template Point<&Self::m_false>("m_false", Points::StateOutPoint, {"False"});
  }
};
using CheckState = CheckStateOf<FlowState>;
using CheckDataState = CheckStateOf<FlowDataState>;

// --- flags, once-markers, timers and counters -----------------------------------------------------

class CheckBoolean final : public CheckDataState {
 public:
  std::string m_name;
  // False for a name never set.
  static bool Get(const std::string& name);
  static void Set(const std::string& name, bool value);
  static void Reflect(Zr::ClassBuilder<CheckBoolean>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

class SetBoolean final : public FlowDataState {
 public:
  std::string m_name;
  bool m_value = false;
  static void Reflect(Zr::ClassBuilder<SetBoolean>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

// The first entry under a name in a run exits "False", every later one (from any graph) "True".
class CheckDoneOnce final : public CheckDataState {
 public:
  std::string m_name;
  static void Reflect(Zr::ClassBuilder<CheckDoneOnce>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

class CheckTimer final : public CheckDataState {
 public:
  std::string m_timerName;
  float m_secondsPassed = 0.0f;

  // Stopwatches by name, on the device's clock: a start restarts a running run, a stop adds the
  // run to the accumulated seconds, a reset clears the accumulated seconds only.
  static void StartTimer(const std::string& name);
  static void StopTimer(const std::string& name);
  static void ResetTimer(const std::string& name);
  static float GetTimerValue(const std::string& name);
  // The clock the timers read (tests move it).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static void SetClock(Clock clock);
  static void Reflect(Zr::ClassBuilder<CheckTimer>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

class HSMTimer final : public FlowDataState {
 public:
  enum class TimerAction : int32_t { Start = 0, Stop = 1, Reset = 2 };
  std::string m_name;
  TimerAction m_action = TimerAction::Start;
  static void Reflect(Zr::ClassBuilder<HSMTimer>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

// Every m_interval-th entry under a name exits "True".
class Interval final : public CheckDataState {
 public:
  std::string m_name;
  int32_t m_interval = 0;
  bool m_skipFirst = false;
  static void Reflect(Zr::ClassBuilder<Interval>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

// Process-wide tables of the states above; they start empty in every run.
void ResetFlowTables();

// --- environment checks ------------------------------------------------------------------------------

class CheckIsDebug final : public CheckState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckIsDebug>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
};

class CheckPlatform final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckPlatform>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_ios, m_android;
};

// --- stored preference booleans ------------------------------------------------------------------------

// Instance data "key;default".
class GetPreferencesBool final : public CheckState {
 public:
  const std::string& Key() const noexcept { return m_key; }
  bool Default() const noexcept { return m_default; }
  static void Reflect(Zr::ClassBuilder<GetPreferencesBool>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::string m_key;
  bool m_default = false;
};

// Instance data: the key. Entered through "True" or "False", stores that value.
class SetPreferencesBool final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<SetPreferencesBool>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::string m_key;
  std::shared_ptr<IEntryPoint> m_true, m_false;
  std::shared_ptr<IExitPoint> m_exit;
};

// --- app state and input contexts ----------------------------------------------------------------------

// Instance data: an app-state name; the change ends the whole graph, so there is no exit.
class SwitchAppState final : public FlowState {
 public:
  Managers::AppState Target() const noexcept { return m_target; }
  static void Reflect(Zr::ClassBuilder<SwitchAppState>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  Managers::AppState m_target = Managers::AppState::Start;
  std::shared_ptr<IEntryPoint> m_entry;
};

// Instance data: an action-context name.
class ActionContextState : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<ActionContextState>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  virtual void Apply(Kelvora::Engine::Input::ActionContext context) = 0;
  std::shared_ptr<Managers::IInputManager> m_inputManager;

 private:
  Kelvora::Engine::Input::ActionContext m_context = Kelvora::Engine::Input::ActionContext::Menu;
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
};

class EnableActionContext final : public ActionContextState {
 public:
  static void Reflect(Zr::ClassBuilder<EnableActionContext>& c);

 protected:
  void Apply(Kelvora::Engine::Input::ActionContext context) override;
};
class DisableActionContext final : public ActionContextState {
 public:
  static void Reflect(Zr::ClassBuilder<DisableActionContext>& c);

 protected:
  void Apply(Kelvora::Engine::Input::ActionContext context) override;
};
class SelectActionContext final : public ActionContextState {
 public:
  static void Reflect(Zr::ClassBuilder<SelectActionContext>& c);

 protected:
  void Apply(Kelvora::Engine::Input::ActionContext context) override;
};

// --- binders -------------------------------------------------------------------------------------------

// One press of the named input action is one click.
class InputActionBinder final : public Kelvora::HSM::CommonStates::HSMButtonBinder,
                                public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_inputActionName;
  static void Reflect(Zr::ClassBuilder<InputActionBinder>& c);

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::shared_ptr<Managers::IInputManager> m_inputManager;
  Zr::Engine::Input::InputAction* m_inputAction = nullptr;
};

// The menu's back button clicks in the frame it goes down.
class BackButtonBinder final : public Kelvora::HSM::CommonStates::HSMButtonBinder,
                               public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<BackButtonBinder>& c);

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::shared_ptr<InputActions::IBackButtonAction> m_backButtonAction;
  Zr::Engine::Input::InputAction* m_inputAction = nullptr;
};

// A screen's transition, animated in or out; without one it completes at once.
class TransitionBinder final : public Kelvora::HSM::HSMBinderBase,
                               public Kelvora::HSM::CommonStates::IHSMTransitionBinder {
 public:
  Zr::Engine::Ref<UI::Transitions::BaseTransition> m_transition;
  std::string Name() const override { return HSMBinderBase::Name(); }
  Kelvora::HSM::HSMUtils::HSMLogicEvent& OnTransitionCompleted() override { return m_onTransitionCompleted; }
  void StartInTransition() override;
  void StartOutTransition() override;
  // Wired to the transition's finished event in the screen template.
  void TransitionCompleted() { m_onTransitionCompleted.Invoke(); }
  static void Reflect(Zr::ClassBuilder<TransitionBinder>& c);

 private:
  Kelvora::HSM::HSMUtils::HSMLogicEvent m_onTransitionCompleted;
};

// Starts the in or out transition of every transition binder whose name matches its pattern and
// leaves through "Finished" once all of them completed.
class TransitionController final : public Kelvora::HSM::StateHandlers::HSMScriptableStateWithData {
 public:
  struct BindersState {
    bool AnimationFinished = false;
    Kelvora::HSM::CommonStates::IHSMTransitionBinder* Binder = nullptr;
    Zr::Engine::Ref<Zr::Engine::Component> Object;
  };
  static void Reflect(Zr::ClassBuilder<TransitionController>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void BinderCompleted(std::size_t index);
  std::vector<BindersState> m_binders;
  bool m_active = false;
  std::shared_ptr<IEntryPoint> m_in, m_out;
  std::shared_ptr<IExitPoint> m_finished;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace ZibbleRaiders::HSM
