#pragma once
// The match set-up: the root of the authored template that holds the match's object pools, the
// entity view cache, the camera and every view-side system below it. The gameplay and tutorial
// app states create it when their scene has loaded and hand it to the gameplay manager.
#include <memory>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/EntityViews/CustomEntityViews.h"
#include "ZibbleRaiders/EntityViews/EntityViewCache.h"

namespace ZibbleRaiders {

class GameplaySystemSetup : public Zr::Engine::Behaviour,
                            public Kelvora::DependencyInjection::IInject,
                            public Managers::IGameplaySystemSetup {
 public:
  Managers::IEntityViewCache* EntityViewCache() override { return m_entityViewCache.Get(); }
  Managers::IGameplayCamera* Camera() override;
  GOCS::GOCSystem* GOCS() override { return m_gocs.Get(); }
  void InvokeUpdate() override { m_systems.InvokeUpdate(); }
  // The view templates (and the class outfits) of the simulation's content, loaded when the
  // gameplay manager takes the set-up: a bad one fails the match's start.
  void LoadMatchViews() override;

  EntityViews::EntityViewCache* ViewCache() const { return m_entityViewCache.Get(); }
  EntityViews::CustomEntityViewSystem* CustomViewSystem() const { return m_customEntityViewSystem; }
  const std::vector<GameplaySystemBase*>& Systems() const { return m_systems.Systems(); }
  // The earliest system that is a T; "System not found: " and T's full name when none is.
  template <class T>
  T& Get() const {
    return m_systems.Get<T>();
  }
  // Whether the running game holds this set-up.
  bool IsCurrent() const;

  static void Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c);

 protected:
  void Awake() override;

 private:
  // A camera that stays where the scene put it, while the set-up has none of its own.
  class FixedCamera final : public Managers::IGameplayCamera {
   public:
    void UpdateCamera() override {}
    Managers::WorldPoint PointAhead(double distance) const override { return {0.0, 0.0, distance}; }
  };

  Zr::Engine::Ref<GOCS::GOCSystem> m_gocs;
  Zr::Engine::Ref<EntityViews::EntityViewCache> m_entityViewCache;
  Managers::IGameplayCamera* m_camera = nullptr;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  EntityViews::CustomEntityViewSystem* m_customEntityViewSystem = nullptr;
  GameplaySystemList m_systems;
  FixedCamera m_fixedCamera;
};

}  // namespace ZibbleRaiders
