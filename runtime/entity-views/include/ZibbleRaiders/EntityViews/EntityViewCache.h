#pragma once
// Keeps the scene's entity views in step with the simulation: per view update a verified pass
// over the last verified frame and a predicted pass over the newest predicted frame create, bind
// and destroy views, then every dynamic view moves towards its entity's predicted transform.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <simkit/EntityRef.h>

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace Simkit {
class Frame;
}

namespace ZibbleRaiders::EntityViews {

// Rolling average of the rendered frame rate, sampled every few frames.
struct FrameTimer {
  float RollingAverageFps = 0.0f;
  int Frames = 0;
  float FrameTime = 0.0f;
  void Update(float deltaTime, float targetFps, int frameCount, float rollingFactor);
};

// What one view update reads of the running game.
struct GameFrames {
  Simkit::SessionRunner* Game = nullptr;
  Simkit::Frame* Verified = nullptr;
  Simkit::Frame* Predicted = nullptr;
  // Simulated frames per second.
  int SimulationRate = 60;
};

class EntityViewCache : public Zr::Engine::Behaviour, public Managers::IEntityViewCache {
 public:
  static constexpr int MaxViewCount = 1024;

  EntityViewCache();

  // A map-placed view was bound to an entity.
  Zr::MulticastDelegate<void(Simkit::Frame&, Simkit::EntityRef, Zr::Engine::GameObject&)>
      EvtMapEntityActivated;

  void OnSimulateFinished(Simkit::SessionRunner& game, Simkit::Frame& frame) override;
  void OnSimulateFinished(const Simkit::Frame& frame);
  void UpdateViews(Simkit::SessionRunner& game) override;
  void UpdateViews(const GameFrames& frames);
  Simkit::EntityView* GetView(Simkit::EntityRef entity) override;
  void Deinit() override;

  // The pools views are made from (the set-up's) and the injecting service map views go through.
  void SetGOCS(GOCS::GOCSystem* gocs) { m_gocs = gocs; }
  void SetEngine(std::shared_ptr<Kelvora::DependencyInjection::IEngine> engine) {
    m_engine = std::move(engine);
  }
  // The frame rate the device is asked to render at.
  void SetTargetFrameRate(float fps) { m_targetFrameRate = fps; }
  const FrameTimer& Timer() const { return m_frameTimer; }
  // The view templates of the match's content; LoadAll at match start reports a bad one there.
  Simkit::EntityViewTemplates& Templates() { return m_templates; }

  static void Reflect(Zr::ClassBuilder<EntityViewCache>& c);

 private:
  struct EndCreate {
    GOCS::CreateObjectInfo Info;
  };

  void CreateViews(Simkit::Frame& frame, Simkit::EntityViewBindBehaviour bind);
  void CreateViewIfNeeded(Simkit::Frame& frame, Simkit::EntityRef entity, uint64_t asset,
                          Simkit::EntityViewBindBehaviour bind);
  void CreateEntityView(Simkit::Frame& frame, Simkit::EntityRef entity, const Simkit::EntityViewAsset* asset,
                        Simkit::EntityViewBindBehaviour bind);
  void BindMapEntityViews(Simkit::Frame& frame, Simkit::EntityViewBindBehaviour bind);
  void BindMapEntity(Simkit::Frame& frame, Simkit::EntityRef entity, int mapIndex,
                     Simkit::EntityViewBindBehaviour bind);
  void OnEntityViewInstantiated(Simkit::Frame& frame, Simkit::EntityView& view, Simkit::EntityRef entity);
  void DestroyObsoleteViews(std::vector<int>& list);
  void DestroyEntityView(Simkit::EntityView& view);
  void Mark(int index) { m_viewUpdateState[static_cast<size_t>(index)] = m_currentUpdateState; }
  void SetViewTransform(const Simkit::Frame& frame, Simkit::EntityView& view);
  void InterpolateViewTransform(const Simkit::Frame& frame, Simkit::EntityView& view);
  void SetParentView(Simkit::EntityView& view, Simkit::EntityView& parent, const glm::vec3& localPosition,
                     const glm::quat& localRotation);
  void RunPass(Simkit::Frame& frame, Simkit::EntityViewBindBehaviour bind, std::vector<int>& list);
  float DeltaTime() const;

  Simkit::MapData* m_mapData = nullptr;
  Zr::Engine::Ref<Simkit::MapData> m_mapDataRef;
  std::vector<Zr::Engine::Ref<Simkit::EntityView>> m_dynamicViews;
  std::vector<Zr::Engine::Ref<Simkit::EntityView>> m_entityIndexToView;
  std::vector<int> m_predictedViews;
  std::vector<int> m_verifiedViews;
  std::array<uint8_t, MaxViewCount> m_viewUpdateState{};
  uint8_t m_currentUpdateState = 0;
  bool m_updateVerified = false;
  bool m_updatePredicted = false;
  Simkit::SessionRunner* m_game = nullptr;
  bool m_hasGame = false;
  GOCS::GOCSystem* m_gocs = nullptr;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  FrameTimer m_frameTimer;
  std::vector<EndCreate> m_endCreateData;
  float m_targetFrameRate = 60.0f;
  Simkit::EntityViewTemplates m_templates;
};

// "ZibbleRaiders.EntityViews".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::EntityViews
