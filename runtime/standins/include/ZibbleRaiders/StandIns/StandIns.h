#pragma once
// Stand-ins for parts of the client that are not built yet, each behind the interface its part
// names, so that the client starts and plays its practice match. Each goes when the real part
// lands:
//   - TutorialManager: the tutorial (counted as completed, so the first run plays the practice match);
//   - GameplaySystemSetup: the match presentation's set-up (a bare view object per simulated
//     entity that follows its predicted transform, no view-side systems; the camera is the
//     set-up's GameplayCamera when it has one, else one that stays still; the object pools are
//     the real GOCSystem beside it);
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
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
  Managers::IGameplayCamera* Camera() override;
  // The match's object pools, a component of the same set-up object.
  ::ZibbleRaiders::GOCS::GOCSystem* GOCS() override;
  void InvokeUpdate() override {}
  void UpdateViews(Simkit::SessionRunner& game) override;
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  // An empty view object of the entity (nothing on it), made on first sight.
  Simkit::EntityView* GetView(Simkit::EntityRef entity) override;
  void Deinit() override;
  void UpdateCamera() override {}
  Managers::WorldPoint PointAhead(double distance) const override { return {0.0, 0.0, distance}; }
  static void Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c);

 private:
  std::map<uint64_t, Zr::Engine::Ref<Simkit::EntityView>> m_views;
};

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
