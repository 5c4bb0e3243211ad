#pragma once
// The terrain of the running match: watches the verified frame and, once its map's procedural
// data exists, builds the terrain renderer, the placed map objects, the edge models and the
// environment object. One map per match scene.
#include <cstdint>
#include <functional>
#include <memory>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Rendering/TerrainEdgeMeshes.h"
#include "ZibbleRaiders/Rendering/TerrainRenderer.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace Simkit {
class Frame;
}

namespace ZibbleRaiders::LevelEditor {

class ZRMapView : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // Where the view reads the verified frame; without one, the running game's (the gameplay
  // manager's, injected when the match set-up is made).
  using FrameSource = std::function<const Simkit::Frame*()>;

  void SetFrameSource(FrameSource source) { m_frameSource = std::move(source); }
  void SetTerrainRenderer(TerrainRenderer* renderer) { m_terrainRenderer = renderer; }
  TerrainRenderer* GetTerrainRenderer() const { return m_terrainRenderer.Get(); }
  uint64_t CurrentMap() const noexcept { return m_currentMap; }
  TerrainEdgeMeshes* EdgeMeshes() const noexcept { return m_edgeMeshes.get(); }
  Zr::Engine::GameObject* MapSceneObject() const noexcept { return m_mapSceneObject.Get(); }

  // Builds the view of a map whose procedural data exists; assets are looked up in db.
  void InitMap(const Simulation::ZRMap& map, const Simkit::AssetDB& db);
  // The environment object centred on the map, with the map's own template under it.
  static Zr::Engine::GameObject& CreateMapSceneObject(const Simulation::ZRMap& map, const Simkit::AssetDB& db,
                                                      Zr::Engine::World& world,
                                                      Zr::Engine::Transform* parent = nullptr);

  static void Reflect(Zr::ClassBuilder<ZRMapView>& c);

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void DestroyMapObjects();

  Zr::Engine::Ref<TerrainRenderer> m_terrainRenderer;
  uint64_t m_currentMap = 0;
  std::unique_ptr<TerrainEdgeMeshes> m_edgeMeshes;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_mapSceneObject;
  FrameSource m_frameSource;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

}  // namespace ZibbleRaiders::LevelEditor
