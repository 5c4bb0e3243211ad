#pragma once
// The client's view of the running match. It follows the kit's game callbacks, keeps the game
// and its frames at hand, tracks the local player entity and the character it controls,
// announces when that character appears or goes, tunes prediction every rendered frame and
// hands the view-side systems their per-frame work in a fixed order.
#include <memory>
#include <vector>

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Match/IGameplayManager.h"

namespace ZibbleRaiders::Managers {

class GameplayManager : public IGameplayManager {
 public:
  GameplayManager(std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentity> identity,
                  std::shared_ptr<IInputContextState> inputManager,
                  std::shared_ptr<ZibbleRaiders::GameplayActionContext> gameplayActionContext = nullptr);
  ~GameplayManager() override;

  Simkit::SessionRunner* Game() const override { return m_game; }
  Simkit::Frame* Verified() const override { return m_game != nullptr ? m_game->Verified() : nullptr; }
  Simkit::Frame* Predicted() const override { return m_game != nullptr ? m_game->Predicted() : nullptr; }
  IEntityViewCache* EntityViewCache() const override {
    return m_setup != nullptr ? m_setup->EntityViewCache() : nullptr;
  }
  IGameplayCamera* GameplayCamera() const override {
    return m_setup != nullptr ? m_setup->Camera() : nullptr;
  }
  IGameplaySystemSetup* Systems() const override { return m_setup; }
  Simkit::EntityRef LocalPlayerEntity() const override { return m_localPlayerEntity; }
  Simkit::EntityRef LocalCharacterEntity() const override { return m_localCharacterEntity; }
  Simulation::Class LocalCharacterClass() const override { return m_localCharacterClass; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override {
    return m_gameplayActionContext.get();
  }
  ::ZibbleRaiders::GOCS::GOCSystem* GOCS() const override {
    return m_setup != nullptr ? m_setup->GOCS() : nullptr;
  }
  void Init(IGameplaySystemSetup* setup) override;
  void Destroy() override;
  int32_t GetLocalTeamId() const override;
  bool TryGetLocalTeamId(int32_t& teamId) const override;

  // The minimum input delay for a round trip p (ms), a rate of f frames per second, the ping k
  // (ms) at which delay starts and the time scale s.
  static int32_t InputDelayFrames(double p, double f, double k, double s);

 private:
  void OnGameStarted(Simkit::SessionRunner& game);
  void OnGameDestroyed(Simkit::SessionRunner& game);
  void OnUpdateView(Simkit::SessionRunner& game);
  void OnSimulateFinished(Simkit::SessionRunner& game, Simkit::Frame& frame);
  void UpdateLocalEntityRefs();
  void UpdatePrediction();

  Simkit::SessionRunner* m_game = nullptr;
  Simkit::EntityRef m_localPlayerEntity{};
  Simkit::EntityRef m_localCharacterEntity{};
  Simulation::Class m_localCharacterClass = Simulation::Class::None;
  std::vector<Simkit::CallbackSubscription> m_disposables;
  std::shared_ptr<ZibbleRaiders::GameplayActionContext> m_gameplayActionContext;
  std::shared_ptr<IInputContextState> m_inputManager;
  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentity> m_identity;
  IGameplaySystemSetup* m_setup = nullptr;
};

}  // namespace ZibbleRaiders::Managers
