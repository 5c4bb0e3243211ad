#pragma once
// The tutorial's screen side: the listener state that turns the tutorial events into signals of
// its block, the context that carries a prompt's text and OK callback to the text screens, the
// text screens with their one-character-at-a-time reveal, the objective list, and the two
// app-flow states that start the tutorial and end it as skipped.
// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/HSM/Runtime/Context/Context.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <ZibbleRaiders/Utils/HSM/StateMixin.h>

#include "ZibbleRaiders/Tutorial/ITutorialManager.h"
#include "ZibbleRaiders/Tutorial/TutorialEvents.h"

namespace Zr::Engine {
class Localization;
}

namespace ZibbleRaiders::Tutorial {

class ITutorialMessageContext : public ::Kelvora::HSM::IHSMContext {
 public:
  // A key of the string table "Tutorial".
  virtual const std::string& Message() const = 0;
  virtual void SetMessage(std::string message) = 0;
  virtual const std::function<void()>& Callback() const = 0;
  virtual void SetCallback(std::function<void()> callback) = 0;
  static void Reflect(Zr::ClassBuilder<ITutorialMessageContext>& c) {
    c.Name("ZibbleRaiders.HSM.Tutorial.ITutorialMessageContext")
        .Interface()
        .Base<::Kelvora::HSM::IHSMContext>();
  }
};

class TutorialMessageContext final : public Zr::Engine::Behaviour,
                                     public ITutorialMessageContext,
                                     public ::Kelvora::HSM::IHSMContextBinding {
 public:
  const std::string& Message() const override { return m_message; }
  void SetMessage(std::string message) override { m_message = std::move(message); }
  const std::function<void()>& Callback() const override { return m_callback; }
  void SetCallback(std::function<void()> callback) override { m_callback = std::move(callback); }
  ::Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {
        {Zr::TypeOf<ITutorialMessageContext>(), ::Kelvora::HSM::ContextOf<ITutorialMessageContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<TutorialMessageContext>& c);

 private:
  std::string m_message;
  std::function<void()> m_callback;
};

using TutorialFlowState = HSM::StateMixin<::Kelvora::HSM::StateHandlers::HSMClassState>;

// Turns each tutorial event into a signal of its block while it is active.
class TutorialEventListener final : public TutorialFlowState {
 public:
  // A machine dropped without leaving its states must not leave handlers behind.
  ~TutorialEventListener() override;
  static void Reflect(Zr::ClassBuilder<TutorialEventListener>& c);

 protected:
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(::Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  template <class E>
  using Handler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;
  void Raise(const std::shared_ptr<::Kelvora::HSM::ISignalPoint>& signal);
  void OnShowPrompt(EventShowTutorialPrompt& e);
  void OnShowOverlay(EventShowTutorialOverlay& e);
  void OnHidePrompt(EventHideTutorialPrompt&) { Raise(m_hideTextPrompt); }
  void OnShowVictory(EventShowTutorialVictoryScreen&) { Raise(m_showVictoryScreen); }
  void OnShowSwipe(EventShowTutorialSwipeGraphic&) { Raise(m_showSwipeGraphic); }
  void OnHideSwipe(EventHideTutorialSwipeGraphic&) { Raise(m_hideSwipeGraphic); }
  void OnShowShoot(EventShowTutorialShootGraphic&) { Raise(m_showShootGraphic); }
  void OnHideShoot(EventHideTutorialShootGraphic&) { Raise(m_hideShootGraphic); }
  void OnObjectiveCompleted(EventTutorialObjectiveCompleted&) { Raise(m_objectiveCompleted); }
  void OnObjectiveUpdated(EventTutorialObjectiveUpdated&) { Raise(m_objectiveUpdated); }
  void OnCompleted(EventTutorialCompleted&) { Raise(m_tutorialCompleted); }
  void Register(bool add);

  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::ISignalPoint> m_textOverlay, m_showTextPrompt, m_hideTextPrompt,
      m_showVictoryScreen, m_showSwipeGraphic, m_hideSwipeGraphic, m_showShootGraphic, m_hideShootGraphic,
      m_objectiveCompleted, m_objectiveUpdated, m_tutorialCompleted;
  std::shared_ptr<ITutorialMessageContext> m_context;
  bool m_registered = false;
};

class StartTutorial final : public TutorialFlowState {
 public:
  static void Reflect(Zr::ClassBuilder<StartTutorial>& c);

 protected:
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<ITutorialManager> m_tutorialManager;
};

// Ends the tutorial as skipped.
class EndTutorial final : public TutorialFlowState {
 public:
  static void Reflect(Zr::ClassBuilder<EndTutorial>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<::Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<::Kelvora::HSM::IExitPoint> m_exit;
  std::shared_ptr<ITutorialManager> m_tutorialManager;
};

// The prompt and overlay screens: the text of the context's message revealed one character
// every 0.03 s, with the reveal sound playing meanwhile; OK calls the context's callback.
class TutorialTextView : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                         public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr float RevealStep = 0.03f;
  Zr::Engine::Ref<UI::UIStyleButton> m_okButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  // The reveal sound's address; empty for none.
  std::string m_revealSound;

  // Shows `text` 0, 1, ... n characters (code points), one step every RevealStep seconds; calls
  // `done` after the last wait.
  static Zr::Engine::Routine Reveal(Zr::Engine::UI::Text& element, std::string text,
                                    std::function<void()> done);
  static void Reflect(Zr::ClassBuilder<TutorialTextView>& c);

 protected:
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(::Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  void OnOk();
  std::shared_ptr<ITutorialMessageContext> m_context;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<UI::IUIAudio> m_uiAudio;
  bool m_okAttached = false;
};

class TutorialTextPrompt final : public TutorialTextView {
 public:
  static void Reflect(Zr::ClassBuilder<TutorialTextPrompt>& c);
};

class TutorialTextOverlay final : public TutorialTextView {
 public:
  static void Reflect(Zr::ClassBuilder<TutorialTextOverlay>& c);
};

class TutorialDragGraphic final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding {
 public:
  static void Reflect(Zr::ClassBuilder<TutorialDragGraphic>& c);
};

// One row of the objective list: open or done look, and the slide in and out.
class TutorialObjectiveListItem final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_openLook;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_doneLook;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  // Slides in with the style class "objective:slideright" and out with "objective:slideleft".
  Zr::Engine::Ref<UI::StyleSystem::UIStyleElement> m_styleElement;

  void SetTutorialObjective(std::shared_ptr<ITutorialObjective> objective);
  void SetCompleted(bool completed);
  void Hide();
  const std::shared_ptr<ITutorialObjective>& Objective() const noexcept { return m_objective; }
  static void Reflect(Zr::ClassBuilder<TutorialObjectiveListItem>& c);

 protected:
  void OnDestroy() override;

 private:
  void OnStateChanged(const std::string& id, bool completed);
  std::shared_ptr<ITutorialObjective> m_objective;
};

class TutorialObjectiveList final : public ::Kelvora::HSM::StateHandlers::EngineStateBinding,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_root;
  Zr::Engine::Ref<TutorialObjectiveListItem> m_itemTemplate;
  const std::vector<Zr::Engine::Ref<TutorialObjectiveListItem>>& Items() const noexcept { return m_items; }
  static void Reflect(Zr::ClassBuilder<TutorialObjectiveList>& c);

 protected:
  void Awake() override;
  void OnStateEntered(::Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Swap();
  std::shared_ptr<ITutorialManager> m_tutorialManager;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::vector<Zr::Engine::Ref<TutorialObjectiveListItem>> m_items;
  Zr::Engine::RoutineHandle m_swap{};
};

}  // namespace ZibbleRaiders::Tutorial
