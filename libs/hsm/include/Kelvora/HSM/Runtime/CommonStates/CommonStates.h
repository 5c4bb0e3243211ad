/*
 * Declares general-purpose states and the binder interfaces through which they reach screen
 * objects. A state is initialized once, where it reads its authored data and finds its binders,
 * and is then entered through one of its entry points. It goes on by asking for one of its own
 * exits, at once or after a click, a delay or an animation. States depend on the binder interfaces
 * and not on the concrete binders. Binders belong to the screen, so states hold them through
 * handles or lazy queries and not as owners.
 */
#pragma once
// Ready-made states and binders that authored graphs combine with the game's own states.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <Zr/Delegate.h>

#include "Engine/Routine.h"
#include "Engine/UI/Selectable.h"
#include "Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h"

namespace Zr::Engine::Input {
// The declaration is enough here, because a shared_ptr member does not need the complete type.
class InputSystem;
}

namespace Kelvora::HSM {

// An animation event as designers place it in clips: its text parameter names a point.
struct HSMAnimationEvent {
  std::string StringParameter;
};

class HSMUtils {
 public:
  using HSMLogicEvent = Zr::MulticastDelegate<void()>;
  // The animation system's name hash (32-bit FNV-1a).
  static std::int32_t StringToHash(std::string_view name);
};

namespace CommonStates {

using StateHandlers::HSMClassState;
using StateHandlers::HSMClassStateWithData;
using StateHandlers::HSMScriptableState;
using StateHandlers::HSMScriptableStateWithData;

// --- binder interfaces --------------------------------------------------------------------------

class IHSMActionBinder : public virtual IHSMBinder {
 public:
  virtual void TriggerAction() = 0;
  static void Reflect(Zr::ClassBuilder<IHSMActionBinder>& c) {
    c.Name("Kelvora.HSM.CommonStates.IHSMActionBinder").Interface().Base<IHSMBinder>();
  }
};

class IHSMAnimatorBinder : public virtual IHSMBinder {
 public:
  virtual HSMUtils::HSMLogicEvent& OnAnimationCompleted() = 0;
  virtual Zr::MulticastDelegate<void(const HSMAnimationEvent&)>& OnHSMAnimationEvent() = 0;
  // Attach to OnAnimationCompleted before calling this: a binder that has nothing to play
  // completes at once, and a handler added afterwards would miss it.
  virtual void Play(std::int32_t clipStringHash, int layer) = 0;
  static void Reflect(Zr::ClassBuilder<IHSMAnimatorBinder>& c) {
    c.Name("Kelvora.HSM.CommonStates.IHSMAnimatorBinder").Interface().Base<IHSMBinder>();
  }
};

class IHSMButtonBinder : public virtual IHSMBinder {
 public:
  virtual HSMUtils::HSMLogicEvent& OnButtonClicked() = 0;
  virtual void SetInteractable(bool isInteractable) = 0;
  static void Reflect(Zr::ClassBuilder<IHSMButtonBinder>& c) {
    c.Name("Kelvora.HSM.CommonStates.IHSMButtonBinder").Interface().Base<IHSMBinder>();
  }
};

class IHSMTransitionBinder : public virtual IHSMBinder {
 public:
  // Both directions report through this one event without arguments, so a listener must itself
  // know which one it started.
  virtual HSMUtils::HSMLogicEvent& OnTransitionCompleted() = 0;
  virtual void StartInTransition() = 0;
  virtual void StartOutTransition() = 0;
  static void Reflect(Zr::ClassBuilder<IHSMTransitionBinder>& c) {
    c.Name("Kelvora.HSM.CommonStates.IHSMTransitionBinder").Interface().Base<IHSMBinder>();
  }
};

// --- binders ----------------------------------------------------------------------------------

class HSMActionBinder final : public HSMBinderBase, public IHSMActionBinder {
 public:
  Zr::Engine::EventList<> m_action;
  // Both bases inherit IHSMBinder virtually and share one copy, so this override answers whichever
  // interface the caller holds.
  std::string Name() const override { return HSMBinderBase::Name(); }
  void TriggerAction() override;
  static void Reflect(Zr::ClassBuilder<HSMActionBinder>& c);
};

// Binds a selectable control (m_selectable); the template wires the control's click to
// OnButtonClickedEvent. SetInteractable goes to the control; without one only the binder
// remembers it.
class HSMButtonBinder : public HSMBinderBase, public IHSMButtonBinder {
 public:
  std::string Name() const override { return HSMBinderBase::Name(); }
  HSMUtils::HSMLogicEvent& OnButtonClicked() override { return m_onButtonClicked; }
  void SetInteractable(bool isInteractable) override {
    // Stored even when there is a control, so that Interactable() still has the last value set
    // here if the control goes away.
    m_interactable = isInteractable;
    if (Zr::Engine::UI::Selectable* control = m_selectable.Get()) control->SetInteractable(isInteractable);
  }
  // The control's own state wins, since it can change without passing through SetInteractable.
  // Without a control the answer is true until SetInteractable says otherwise.
  bool Interactable() const noexcept {
    const Zr::Engine::UI::Selectable* control = m_selectable.Get();
    return control ? control->Interactable() : m_interactable;
  }
  // Calls the handlers without consulting Interactable().
  void OnButtonClickedEvent() { m_onButtonClicked.Invoke(); }
  static void Reflect(Zr::ClassBuilder<HSMButtonBinder>& c);

  Zr::Engine::Ref<Zr::Engine::UI::Selectable> m_selectable;

 private:
  HSMUtils::HSMLogicEvent m_onButtonClicked;
  bool m_interactable = true;
};

// Clicks when the back key (Escape) went down in this frame.
class HSMBackButtonHandling final : public HSMButtonBinder, public DependencyInjection::IInject {
 public:
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
  static void Reflect(Zr::ClassBuilder<HSMBackButtonHandling>& c);

 protected:
  void Update() override;

 private:
  // Separates a press from a held key: down after up is a click, down after down is not.
  bool m_wasDown = false;
};

class HSMAdvancedAnimatorBinder final : public HSMBinderBase, public IHSMAnimatorBinder {
 public:
  std::string Name() const override { return HSMBinderBase::Name(); }
  HSMUtils::HSMLogicEvent& OnAnimationCompleted() override { return m_onAnimationCompleted; }
  Zr::MulticastDelegate<void(const HSMAnimationEvent&)>& OnHSMAnimationEvent() override {
    return m_onHSMAnimationEvent;
  }
  // Without an animator on its object: the warning "Animator binder has no animator" and an
  // immediate completion, so no state waits on it.
  void Play(std::int32_t clipStringHash, int layer) override;
  // Called by animation events in the clips.
  void RaiseAnimationEvent(const std::string& stringParameter);
  // Handlers of OnAnimationCompleted take no arguments, so stringParameter does not reach them,
  // unlike the text of an animation event.
  void AnimationCompleted(const std::string& stringParameter);
  static void Reflect(Zr::ClassBuilder<HSMAdvancedAnimatorBinder>& c);

 private:
  HSMUtils::HSMLogicEvent m_onAnimationCompleted;
  Zr::MulticastDelegate<void(const HSMAnimationEvent&)> m_onHSMAnimationEvent;
};

// --- states -----------------------------------------------------------------------------------

// A junction: entering "In" leaves through "Out" at once.
class Connector final : public HSMScriptableState {
 public:
  Connector();
  static void Reflect(Zr::ClassBuilder<Connector>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_in;
  std::shared_ptr<IExitPoint> m_out;
};

// Logs its instance data when entered; never leaves by itself.
class DebugLog final : public HSMScriptableStateWithData {
 public:
  static void Reflect(Zr::ClassBuilder<DebugLog>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  // Instance data is passed to OnInitialize only, so the text is kept here for OnStateEnter.
  std::string m_message;
};

// Unlike DebugLog it has an exit point, so a flow can continue behind it.
class HSMMessageState final : public HSMClassStateWithData {
 public:
  static void Reflect(Zr::ClassBuilder<HSMMessageState>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  std::string m_message;
};

class HSMActionTrigger final : public HSMScriptableStateWithData {
 public:
  static void Reflect(Zr::ClassBuilder<HSMActionTrigger>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_trigger;
  std::shared_ptr<IExitPoint> m_exit;
  // Handles and not bare pointers, because a screen object may be destroyed between initialization
  // and entry. Get() is then null, so it has to be checked at each use.
  std::vector<BinderHandle<IHSMActionBinder>> m_binders;
};

class HSMButtonListener final : public HSMScriptableStateWithData {
 public:
  // The binders can outlive this state, so OnClicked must no longer be reachable through their
  // click events once it is destroyed.
  ~HSMButtonListener() override;
  static void Reflect(Zr::ClassBuilder<HSMButtonListener>& c);

 protected:
  // The class overrides neither OnStateEnter nor OnStateExit, so attaching to the clicks cannot
  // depend on m_startListening being entered.
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;

 private:
  void OnClicked();
  std::shared_ptr<IEntryPoint> m_startListening;
  std::shared_ptr<IExitPoint> m_onButtonClicked;
  std::vector<BinderHandle<IHSMButtonBinder>> m_binders;
};

class HSMSetActive final : public HSMClassStateWithData {
 public:
  static void Reflect(Zr::ClassBuilder<HSMSetActive>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  // The entry point carries the choice between the two actions, and both share m_exit. Points are
  // compared by identity, so these must stay two separate objects.
  std::shared_ptr<IEntryPoint> m_setActive;
  std::shared_ptr<IEntryPoint> m_setInactive;
  std::shared_ptr<IExitPoint> m_exit;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_target;
};

class HSMSetInteractable final : public HSMClassStateWithData {
 public:
  static void Reflect(Zr::ClassBuilder<HSMSetInteractable>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_setInteractable;
  std::shared_ptr<IEntryPoint> m_setNonInteractable;
  std::shared_ptr<IExitPoint> m_exit;
  // Only the pattern is stored, and each Evaluate runs the query anew, so the resulting pointers
  // are for immediate use. A malformed pattern therefore throws at Evaluate and not when the
  // sequence is made; without a provider the result is empty.
  BinderSequence<IHSMButtonBinder> m_binders;
};

// Waits its seconds of game time, then leaves through "Exit". The data is read in the invariant
// number format; data that is not a number waits 1 second.
class HSMWait final : public HSMClassStateWithData {
 public:
  // A pending routine works on this object's members, so it must not be resumed after the state is
  // gone.
  ~HSMWait() override;
  float Seconds() const noexcept { return m_wait.Seconds; }
  // Parses "0.5" the same on every device; nullopt when the text is not a finite number.
  static std::optional<float> ParseSeconds(std::string_view text);
  static void Reflect(Zr::ClassBuilder<HSMWait>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  // The enclosing block can be left while the wait is still running. The routine must end then, or
  // it would later ask for an exit on behalf of a state that is no longer active.
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Returns a reference, so a caller cannot be told by null that there is no runner.
  Context::IHSMRoutineRunner& Runner();
  Zr::Engine::Routine WaitAndExit();
  std::shared_ptr<IEntryPoint> m_waitPoint;
  std::shared_ptr<IExitPoint> m_exit;
  // Also the fallback: "0.5" gives half a second, while "abc" leaves the wait at 1.
  Zr::Engine::WaitForSeconds m_wait{1.0f};
  // Shared ownership keeps the runner available for stopping m_routine, whose handle is of use
  // only with the runner that started it.
  std::shared_ptr<Context::IHSMRoutineRunner> m_runner;
  Zr::Engine::RoutineHandle m_routine;
};

// A branch with two exits: the subclass supplies the test, and entering the state turns its result
// into m_passed or m_notPassed.
class HSMCheckState : public HSMScriptableState {
 public:
  static void Reflect(Zr::ClassBuilder<HSMCheckState>& c);

 protected:
  // The points are private, so a subclass steers the way out through this result alone.
  virtual bool ShallTestPass() = 0;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_check;
  std::shared_ptr<IExitPoint> m_passed;
  std::shared_ptr<IExitPoint> m_notPassed;
};

class HSMCheckStateWithData : public HSMCheckState {
 public:
  static void Reflect(Zr::ClassBuilder<HSMCheckStateWithData>& c);
};

// One route of HSMEntryRouter, given by the names of its two points.
struct ConnectionPair {
  std::string m_entry;
  std::string m_exit;
  static void Reflect(Zr::ClassBuilder<ConnectionPair>& c);
};

// Remembers the way a flow came in and leaves the matching way when told to.
class HSMEntryRouter final : public HSMScriptableState {
 public:
  // With the pairs A to X and B to Y, a flow that came in through B leaves through Y once it is
  // told to.
  std::vector<ConnectionPair> m_connectionsMap;
  // These points come from the authored pairs and not from fields declared in Reflect, so their
  // names have to be added per object.
  void AddAuthoredPoints(PointNames& names) const override;
  static void Reflect(Zr::ClassBuilder<HSMEntryRouter>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Entering here selects no route; it asks to leave by the one already remembered.
  std::shared_ptr<IEntryPoint> m_triggerExit;
  // Owns the points to which m_routes and m_selected hold bare pointers, so none may be dropped
  // while a route can still be taken.
  std::vector<std::shared_ptr<SimpleConnectionPoint>> m_pairPoints;
  // Keyed by address, in line with the rule that points are compared by identity and not by name.
  std::unordered_map<IEntryPoint*, IExitPoint*> m_routes;
  // Null until a way in has been remembered; a trigger has no exit to take before that.
  IExitPoint* m_selected = nullptr;
  bool m_triggered = false;
};

class HSMAnimatorController final : public HSMScriptableStateWithData {
 public:
  // The authored data: Pattern selects the binders by name, and ClipName and Layer say what they
  // play.
  struct StateData {
    std::string Pattern;
    std::string ClipName;
    int Layer = 0;
    static void Reflect(Zr::ClassBuilder<StateData>& c);
  };
  // Progress of one binder, since several can match the pattern and finish at different times. The
  // handler is kept so that it can be taken off the binder's completion event again.
  struct BindersState {
    bool AnimationFinished = false;
    BinderHandle<IHSMAnimatorBinder> Binder;
    HSMUtils::HSMLogicEvent::Handler CompletedHandler;
  };

  // The text of an animation event names a point, so these two lists extend the names that a clip
  // can use: an exit leaves the state, a signal is raised from within it.
  std::vector<std::string> m_extraExits;
  std::vector<std::string> m_extraSignals;

  // Handlers attached to the binders refer to this state and its entries in m_binders, so they
  // must be detached before those are freed.
  ~HSMAnimatorController() override;
  void AddAuthoredPoints(PointNames& names) const override;
  static void Reflect(Zr::ClassBuilder<HSMAnimatorController>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  virtual void HandleAnimationEvent(const HSMAnimationEvent& evt);

 private:
  void Completed(BindersState& state);
  std::shared_ptr<IEntryPoint> m_play;
  std::shared_ptr<IExitPoint> m_finished;
  std::vector<std::shared_ptr<SimpleConnectionPoint>> m_extraPoints;
  // Each entry is allocated on its own, so a reference such as the one Completed takes stays valid
  // when the vector grows.
  std::vector<std::unique_ptr<BindersState>> m_binders;
  std::int32_t m_clipHash = 0;
  int m_layer = 0;
};

}  // namespace CommonStates
}  // namespace Kelvora::HSM
