#pragma once
// Stand-ins for parts of the client that are not built yet, each behind the interface its part
// names, so that the client starts and plays its practice match. Each goes when the real part
// lands:
//   - TutorialManager: the tutorial (counted as completed, so the first run plays the practice match);
//   - GameplaySystemSetup: the match presentation's set-up (a bare view object per simulated
//     entity at its predicted pose, a camera that stays still; the object pools are the real
//     GOCSystem beside it, the view-side systems its children);
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <simkit/EntityRef.h>
#include <simkit/Systems.h>

namespace ZibbleRaiders::StandIns {

class TutorialManager final : public ITutorialManager {
 public:
  bool IsCompleted() const override { return true; }
  Simkit::SessionRunner* StartSimGame() override { return nullptr; }
  void StartTutorial() override {}
  static void Reflect(Zr::ClassBuilder<TutorialManager>& c) {
    c.Name("ZibbleRaiders.StandIns.TutorialManager").Base<ITutorialManager>().Constructor<>();
  }
};

class GameplaySystemSetup final : public Zr::Engine::Behaviour,
                                  public Managers::IGameplaySystemSetup,
                                  public Managers::IEntityViewCache,
                                  public Managers::IGameplayCamera {
 public:
  Managers::IEntityViewCache* EntityViewCache() override { return this; }
  Managers::IGameplayCamera* Camera() override { return this; }
  // The match's object pools, a component of the same set-up object.
  ::ZibbleRaiders::GOCS::GOCSystem* GOCS() override;
  void InvokeUpdate() override;
  void UpdateViews(Simkit::SessionRunner& game) override;
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  // A view object for an entity of the predicted frame, made on first sight and placed at the
  // entity's pose; none for an entity the frame does not have.
  Simkit::EntityView* GetView(Simkit::EntityRef entity) override;
  void Deinit() override;
  void UpdateCamera() override {}
  Managers::WorldPoint PointAhead(double distance) const override { return {0.0, 0.0, distance}; }
  static void Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c);

 private:
  Simkit::SessionRunner* m_game = nullptr;
  std::map<uint64_t, Zr::Engine::GameObject*> m_views;
  GameplaySystemList m_systems;
  bool m_systemsCollected = false;
};

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
