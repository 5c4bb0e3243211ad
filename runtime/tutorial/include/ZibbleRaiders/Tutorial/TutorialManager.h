#pragma once
// The service behind ITutorialManager: starts the tutorial's offline one-player session, runs the
// step machine in a child scope of the root services, spawns the player again with the forced
// loadout whenever the character goes, turns the steps' requests into the tutorial events,
// records completion on the items service and reports onboarding progress. A singleton of the
// root container for the whole run; one tutorial at a time; main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>

#include "ZibbleRaiders/Tutorial/ITutorialManager.h"
#include "ZibbleRaiders/Tutorial/TutorialStates.h"

namespace Zr::Engine {
class Localization;
}
namespace Zr::Services {
class ICloudServices;
class IAttributionService;
}  // namespace Zr::Services
namespace Simkit {
class SessionRunner;
}
namespace ZibbleRaiders::Events {
class EventLocalCharacterDestroyed;
}
namespace ZibbleRaiders::Managers {
class AnalyticsManager;
class SimulationGame;
}  // namespace ZibbleRaiders::Managers
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::Tutorial {

// What the composition root gives the manager beyond the container.
struct TutorialManagerOptions {
  Zr::Engine::World* World = nullptr;
  // The engine's clock for the offline session (microseconds); the steady clock when not set.
  std::function<int64_t()> EngineClockMicros;
  // The device's UTC clock, for the seconds a step took.
  std::function<std::chrono::system_clock::time_point()> Now;
};

class TutorialManager final : public ITutorialManager {
 public:
  static constexpr const char* ThirdPartyTutorialBeginSentkey = "CloudServicesTutorialBeginSent";
  static constexpr const char* ThirdPartyTutorialCompleteSentkey = "CloudServicesTutorialCompleteSent";
  static constexpr const char* LocalizationTable = "Tutorial";

  TutorialManager(
      std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> serviceProvider,
      std::shared_ptr<Managers::AnalyticsManager> analyticsManager,
      std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
      TutorialManagerOptions options = {});
  ~TutorialManager() override;

  bool IsCompleted() const override;
  void SetIsCompleted(bool value) override;
  void StartTutorial() override;
  Simkit::SessionRunner* StartSimGame() override;
  void SpawnCharacter() override;
  void ShowTextPrompt(const std::string& message) override;
  void ShowVictoryScreen() override;
  std::shared_ptr<ITutorialObjective> CreateObjective(const std::string& id,
                                                      const std::string& localizationKey,
                                                      bool isDone) override;
  void ChangeObjectives(const Objectives& objectives) override;
  const Objectives& GetObjectives() const override { return m_objectives; }
  void HideTextPrompt() override;
  void ShowTextOverlay(const std::string& message, std::function<void()> callback) override;
  void ShowSwipeGraphic() override;
  void HideSwipeGraphic() override;
  void ShowHudIndicator(IndicatorType type) override;
  void HideHudIndicator(IndicatorType type) override;
  void ShowShootGraphic() override;
  void HideShootGraphic() override;
  void SwitchState(TutorialState state) override;
  void EndTutorial(bool skip) override;

  // Raised with each step as it starts (the client's trace reads it).
  static Zr::MulticastDelegate<void(TutorialState)>& StateSwitched();
  // Raised with each objective that changes, its id and whether it is now done (the client's trace).
  static Zr::MulticastDelegate<void(const std::string&, bool)>& ObjectiveChanged();
  // Raised with the ids of each new list of objectives shown.
  static Zr::MulticastDelegate<void(const std::vector<std::string>&)>& ObjectivesShown();

  bool IsRunning() const noexcept { return m_scope != nullptr; }
  ITutorialStateMachine* StateMachine() const noexcept { return m_tutorialStateMachine.get(); }
  // The running tutorial's scope (tests reach the steps through it); null while idle.
  Kelvora::DependencyInjection::Abstractions::IServiceProvider* Scope() const;
  Simkit::SessionRunner* Session() const noexcept { return m_session.get(); }
  // The app stops: a tutorial still running ends with it, its session and scope let go.
  void Stop();

  static void Reflect(Zr::ClassBuilder<TutorialManager>& c);

 private:
  void OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& e);
  void OnObjectiveStateChanged(const std::string& id, bool completed);
  void SendTutorialAnalyticsEvent(const std::string& name);
  Zr::Engine::Routine TickSession();
  void ShutDownSessions();
  TutorialStepServices StepServices() const;
  std::chrono::system_clock::time_point Now() const;

  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> m_serviceProvider;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceScope> m_scope;
  std::shared_ptr<ITutorialStateMachine> m_tutorialStateMachine;
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  std::chrono::system_clock::time_point m_lastStateSwitchTime{};
  Objectives m_objectives;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  TutorialManagerOptions m_options;
  std::shared_ptr<Managers::SimulationGame> m_game;
  std::unique_ptr<Simkit::SessionRunner> m_session;
  Zr::Engine::RoutineHandle m_sessionTick{};
};

}  // namespace ZibbleRaiders::Tutorial
