/*
 * Sets the contracts between the tutorial's steps and whatever runs them. A step is entered,
 * updated as a routine and exited; on the way it asks the manager for objectives, prompts and
 * graphics. Objectives are created one by one, handed over as a list, and tell their handlers when
 * they are completed or reopened. Steps are switched by number, a call that both the manager and
 * the step machine offer.
 */
#pragma once
// The tutorial as its steps, its screens and the shell see it: the step numbers, the objectives a
// step shows, the manager the steps ask for prompts, objectives and step switches, and the step
// machine the manager runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Routine.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Tutorial/TutorialEvents.h"

namespace Simkit {
// Declared only, since the manager's interface just returns a pointer to it; code that uses the
// session needs the full header.
class SessionRunner;
}

namespace ZibbleRaiders::Tutorial {

// 1 to 12 are the steps; 20 and 21 only name onboarding telemetry of the practice match and the
// first menu load.
enum class TutorialState : int32_t {
  // Zero lies outside the steps, and 13 to 19 name nothing, so code that goes from step to step by
  // number has to stop at Victory.
  None = 0,
  Initial = 1,
  LookAround = 2,
  MovementPad = 3,
  Jump = 4,
  Dive = 5,
  Grab = 6,
  Kick = 7,
  Shoot = 8,
  ShootBuggy = 9,
  EnterVehicle = 10,
  CapturePoint = 11,
  Victory = 12,
  PracticeMatch = 20,
  FirstTimeMenuLoad = 21,
};
const char* ToString(TutorialState state);

// A change is reported with the objective's id, so one handler can serve a whole list of
// objectives.
class ITutorialObjective {
 public:
  using StateChanged = Zr::Delegate<void(const std::string& id, bool completed)>;
  virtual ~ITutorialObjective() = default;
  virtual const std::string& Id() const = 0;
  virtual const std::string& ObjectiveText() const = 0;
  virtual bool IsCompleted() const = 0;
  virtual void SetCompleted(bool completed) = 0;
  virtual void AddOnStateChanged(const StateChanged& handler) = 0;
  virtual void RemoveOnStateChanged(const StateChanged& handler) = 0;
  static void Reflect(Zr::ClassBuilder<ITutorialObjective>& c) {
    c.Name("ZibbleRaiders.Tutorial.ITutorialObjective").Interface();
  }
};

class TutorialObjective final : public ITutorialObjective {
 public:
  // The starting state is stored directly and no handler can be attached yet, so an objective
  // created as done never announces it. Whoever adds a handler should read IsCompleted as well.
  TutorialObjective(std::string id, std::string text, bool isCompleted)
      : m_id(std::move(id)), m_text(std::move(text)), m_isCompleted(isCompleted) {}
  const std::string& Id() const override { return m_id; }
  const std::string& ObjectiveText() const override { return m_text; }
  bool IsCompleted() const override { return m_isCompleted; }
  // Notifies only a change.
  void SetCompleted(bool completed) override;
  void AddOnStateChanged(const StateChanged& handler) override { m_onStateChanged += handler; }
  void RemoveOnStateChanged(const StateChanged& handler) override { m_onStateChanged -= handler; }
  static void Reflect(Zr::ClassBuilder<TutorialObjective>& c) {
    // Objectives need an id and a text, and there is no default constructor that reflection could
    // call.
    c.Name("ZibbleRaiders.Tutorial.TutorialObjective").Base<ITutorialObjective>().NoConstructor();
  }

 private:
  std::string m_id;
  std::string m_text;
  bool m_isCompleted = false;
  Zr::MulticastDelegate<void(const std::string&, bool)> m_onStateChanged;
};

using Objectives = std::vector<std::shared_ptr<ITutorialObjective>>;

// Steps depend on this interface and not on the class behind it, so a test can put its own manager
// in its place.
class ITutorialManager {
 public:
  virtual ~ITutorialManager() = default;
  // Whether the tutorial's ticket is owned.
  virtual bool IsCompleted() const = 0;
  // The value is ignored: records the completion (once) when it is not recorded yet.
  virtual void SetIsCompleted(bool value) = 0;
  virtual void StartTutorial() = 0;
  // The tutorial's offline one-player session.
  virtual Simkit::SessionRunner* StartSimGame() = 0;
  virtual void SpawnCharacter() = 0;
  virtual void ShowTextPrompt(const std::string& message) = 0;
  virtual void ShowVictoryScreen() = 0;
  virtual std::shared_ptr<ITutorialObjective> CreateObjective(const std::string& id,
                                                              const std::string& localizationKey,
                                                              bool isDone) = 0;
  // Takes the whole list rather than a single entry, so a step that adds an objective passes the
  // ones to keep along with it.
  virtual void ChangeObjectives(const Objectives& objectives) = 0;
  // Returns a reference: copy the list before a call that changes the objectives if the old one is
  // still needed.
  virtual const Objectives& GetObjectives() const = 0;
  virtual void HideTextPrompt() = 0;
  virtual void ShowTextOverlay(const std::string& message, std::function<void()> callback) = 0;
  virtual void ShowSwipeGraphic() = 0;
  virtual void HideSwipeGraphic() = 0;
  virtual void ShowHudIndicator(IndicatorType type) = 0;
  virtual void HideHudIndicator(IndicatorType type) = 0;
  virtual void ShowShootGraphic() = 0;
  virtual void HideShootGraphic() = 0;
  virtual void SwitchState(TutorialState state) = 0;
  virtual void EndTutorial(bool skip) = 0;
  static void Reflect(Zr::ClassBuilder<ITutorialManager>& c) {
    c.Name("ZibbleRaiders.ITutorialManager").Interface();
  }
};

class ITutorialState {
 public:
  virtual ~ITutorialState() = default;
  virtual void Enter() = 0;
  // A routine rather than a plain call, so a step can wait across frames for the player, while
  // Enter and Exit run through in one go.
  virtual Zr::Engine::Routine Update() = 0;
  virtual void Exit() = 0;
  static void Reflect(Zr::ClassBuilder<ITutorialState>& c) {
    c.Name("ZibbleRaiders.Tutorial.ITutorialState").Interface();
  }
};

class ITutorialStateMachine {
 public:
  virtual ~ITutorialStateMachine() = default;
  virtual TutorialState CurrentState() const = 0;
  virtual void SetCurrentState(TutorialState state) = 0;
  virtual void SwitchState(TutorialState state) = 0;
  virtual void Stop() = 0;
  static void Reflect(Zr::ClassBuilder<ITutorialStateMachine>& c) {
    c.Name("ZibbleRaiders.Tutorial.ITutorialStateMachine").Interface();
  }
};

}  // namespace ZibbleRaiders::Tutorial
