// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora, so they
// come before anything that opens Kelvora::Engine.
#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/Tutorial/Module.h"

#include <Engine/Module.h>
#include <Kelvora/Events/EventManager.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/UI/Module.h>

#include "ZibbleRaiders/Tutorial/TutorialManager.h"
#include "ZibbleRaiders/Tutorial/TutorialScene.h"
#include "ZibbleRaiders/Tutorial/TutorialScreens.h"
#include "ZibbleRaiders/Tutorial/TutorialStates.h"

namespace ZibbleRaiders::Tutorial {

namespace {
// Registers a step class that has no Reflect of its own. ITutorialState is given as the direct
// base, so TutorialStateBase does not appear in the reflected chain. No constructor is registered,
// which fits steps that can be built only with a manager and services.
template <class Step>
void StepClass(Zr::ModuleBuilder& m, const char* name) {
  // The name is captured by value, so the lambda stays usable after StepClass returns, provided
  // the characters live on, as string literals do. The word template is needed because the
  // builder's type depends on Step; without it the < after Base would parse as less-than.
  m.Class<Step>(
      [name](Zr::ClassBuilder<Step>& c) { c.Name(name).template Base<ITutorialState>().NoConstructor(); });
}
}  // namespace

const Zr::Module& Module() {
  // The braced list calls each dependency's module function while the arguments are evaluated, so
  // those calls finish before DefineModule starts. A type added here whose base comes from another
  // module needs that module in the list.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Tutorial",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::HSM::Module(), &Kelvora::Events::Module(),
       &UI::Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) {
        // The strings are written by hand and are independent of the enumerators. Renaming an
        // enumerator leaves its registered name as it was, and a new value stays unknown to
        // reflection until it gets a row.
        m.Enum<TutorialState>("ZibbleRaiders.Tutorial.TutorialState",
                              {{"None", TutorialState::None},
                               {"Initial", TutorialState::Initial},
                               {"LookAround", TutorialState::LookAround},
                               {"MovementPad", TutorialState::MovementPad},
                               {"Jump", TutorialState::Jump},
                               {"Dive", TutorialState::Dive},
                               {"Grab", TutorialState::Grab},
                               {"Kick", TutorialState::Kick},
                               {"Shoot", TutorialState::Shoot},
                               {"ShootBuggy", TutorialState::ShootBuggy},
                               {"EnterVehicle", TutorialState::EnterVehicle},
                               {"CapturePoint", TutorialState::CapturePoint},
                               {"Victory", TutorialState::Victory},
                               {"PracticeMatch", TutorialState::PracticeMatch},
                               {"FirstTimeMenuLoad", TutorialState::FirstTimeMenuLoad}});
        // Registered under ZibbleRaiders.UI.Tutorial although the C++ type lives in
        // ZibbleRaiders::Tutorial. A lookup by name has to use the registered spelling, which
        // EventActivateIndicator shares.
        m.Enum<IndicatorType>("ZibbleRaiders.UI.Tutorial.IndicatorType",
                              {{"None", IndicatorType::None},
                               {"CaptureIndicator", IndicatorType::CaptureIndicator},
                               {"CaptureIndicatorHighlight", IndicatorType::CaptureIndicatorHighlight},
                               {"BottomBarClusterHighlight", IndicatorType::BottomBarClusterHighlight}});
        using HT = InputActionHighlighter::InputActionType;
        m.Enum<HT>("ZibbleRaiders.Tutorial.InputActionHighlighter.InputActionType",
                   {{"None", HT::None},
                    {"Look", HT::Look},
                    {"Move", HT::Move},
                    {"Shoot", HT::Shoot},
                    {"Jump", HT::Jump},
                    {"Kick", HT::Kick},
                    {"Interact", HT::Interact},
                    {"Utility", HT::Utility},
                    {"UtilityCancel", HT::UtilityCancel}});
        // No lambda is passed here, so names and bases come from each type's static Reflect,
        // unlike the steps registered through StepClass.
        m.Class<EventShowTutorialPrompt>()
            .Class<EventHideTutorialPrompt>()
            .Class<EventShowTutorialOverlay>()
            .Class<EventShowTutorialSwipeGraphic>()
            .Class<EventHideTutorialSwipeGraphic>()
            .Class<EventShowTutorialShootGraphic>()
            .Class<EventHideTutorialShootGraphic>()
            .Class<EventTutorialCompleted>()
            .Class<EventTutorialObjectiveCompleted>()
            .Class<EventTutorialObjectiveUpdated>()
            .Class<EventActivateIndicator>();
        // Interfaces stand ahead of the classes built on them, and ITutorialState is registered
        // before the steps below name it as their base. Keep that order when adding a type.
        m.Class<ITutorialManager>()
            .Class<ITutorialObjective>()
            .Class<TutorialObjective>()
            .Class<ITutorialState>()
            .Class<ITutorialStateMachine>()
            .Class<TutorialStateMachine>()
            .Class<TutorialManager>();
        // Nothing ties the string to the template argument: a name paired with the wrong step
        // still compiles, so check both when copying a line.
        StepClass<InitialState>(m, "ZibbleRaiders.Tutorial.InitialState");
        StepClass<LookAroundState>(m, "ZibbleRaiders.Tutorial.LookAroundState");
        StepClass<MoveAroundState>(m, "ZibbleRaiders.Tutorial.MoveAroundState");
        StepClass<JumpState>(m, "ZibbleRaiders.Tutorial.JumpState");
        StepClass<DiveState>(m, "ZibbleRaiders.Tutorial.DiveState");
        StepClass<GrabState>(m, "ZibbleRaiders.Tutorial.GrabState");
        StepClass<KickState>(m, "ZibbleRaiders.Tutorial.KickState");
        StepClass<ShootState>(m, "ZibbleRaiders.Tutorial.ShootState");
        StepClass<ShootBuggyState>(m, "ZibbleRaiders.Tutorial.ShootBuggyState");
        StepClass<EnterVehicleState>(m, "ZibbleRaiders.Tutorial.EnterVehicleState");
        StepClass<CapturePointState>(m, "ZibbleRaiders.Tutorial.CapturePointState");
        StepClass<VictoryState>(m, "ZibbleRaiders.Tutorial.VictoryState");
        m.Class<TutorialWaypoint>()
            .Class<TutorialTelevision>()
            .Class<TutorialStateData>()
            .Class<InputActionHighlighter>()
            .Class<HudActivator>();
        // The same base-first order holds here: the context interface precedes its implementation,
        // and TutorialTextView precedes the prompt and overlay derived from it.
        m.Class<ITutorialMessageContext>()
            .Class<TutorialMessageContext>()
            .Class<TutorialEventListener>()
            .Class<StartTutorial>()
            .Class<EndTutorial>()
            .Class<TutorialTextView>()
            .Class<TutorialTextPrompt>()
            .Class<TutorialTextOverlay>()
            .Class<TutorialDragGraphic>()
            .Class<TutorialObjectiveListItem>()
            .Class<TutorialObjectiveList>();
      });
}

}  // namespace ZibbleRaiders::Tutorial
