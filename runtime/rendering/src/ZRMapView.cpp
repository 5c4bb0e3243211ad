/*
 * Builds the visible scene for a map: terrain mesh, placed templates, edge models and an
 * environment object. Update looks up the map of the current frame and, once its terrain mesh
 * exists and its id differs from the last one built, passes it to InitMap, which can also be
 * called directly. InitMap reuses one terrain renderer, and tears down the previous edge models
 * and environment before making new ones. OnDestroy runs that same teardown.
 */
#include "ZibbleRaiders/Rendering/ZRMapView.h"

#include <glm/gtc/quaternion.hpp>

#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FixedPoint.h"
#include "ZibbleRaiders/Simulation/Rules/FrameHelpers.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::LevelEditor {

using Simulation::ZRMap;

namespace {

// World units per map cell along X and Z; a width of 64 cells gives 64 * 0.75 = 48 units.
constexpr float kCell = 0.75f;

// Gives null for an empty address, an unknown one, or an asset that is not a template, so callers
// must test the result. Other load exceptions pass through.
std::shared_ptr<Zr::Engine::Template> FindTemplate(Zr::Engine::World& world, const std::string& address) {
  if (address.empty() || !world.Assets().Exists(address)) return nullptr;
  try {
    return world.Assets().Load<Zr::Engine::Template>(address);
  } catch (const Zr::InvalidCastException&) {
    // The address is a scene (the match scene itself, loaded by the app state): nothing to clone.
    return nullptr;
  }
}

}  // namespace

void ZRMapView::Reflect(Zr::ClassBuilder<ZRMapView>& c) {
  c.Name("ZibbleRaiders.LevelEditor.ZRMapView")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&ZRMapView::m_gameplayManager>("m_gameplayManager");
}

void ZRMapView::Update() {
  // A frame source that is set wins outright: if it returns null, the injected manager is not
  // asked instead.
  const Simkit::Frame* frame = m_frameSource       ? m_frameSource()
                               : m_gameplayManager ? m_gameplayManager->Verified()
                                                   : nullptr;
  if (frame == nullptr || frame->Context().Assets == nullptr) return;
  const ZRMap* map = Simulation::GetFrameMap(*frame);
  if (map == nullptr || map->Id == m_currentMap) return;
  if (!map->Procedural || map->Procedural->TerrainMesh.vertices.empty()) return;  // not built yet
  // Stored before the build, so a build that throws is not tried again on the next tick for the
  // same id.
  m_currentMap = map->Id;
  InitMap(*map, *frame->Context().Assets);
}

void ZRMapView::InitMap(const ZRMap& map, const Simkit::AssetDB& db) {
  if (!map.Procedural)
    throw Zr::InvalidOperationException("Map '" + map.Path + "' has no terrain (it was not built)");
  if (m_terrainRenderer.Get() == nullptr) m_terrainRenderer = GetGameObject().GetComponent<TerrainRenderer>();
  if (m_terrainRenderer.Get() == nullptr)
    m_terrainRenderer = &GetGameObject().AddComponent<TerrainRenderer>();
  Zr::Engine::World& world = GetWorld();
  // A second map replaces the first one's edge models and environment.
  DestroyMapObjects();

  const auto& terrain = map.Procedural->TerrainMesh;
  m_terrainRenderer.Get()->Clear();
  m_terrainRenderer.Get()->UpdateTerrain(terrain, {0, 0}, {map.Width, map.Height});

  for (const auto& entity : map.Entities) {
    const auto* sim = db.Find<Simulation::SimTemplate>(entity.Asset.Id);
    if (sim == nullptr) continue;
    auto source = FindTemplate(world, sim->SourceTemplate);
    if (!source) continue;
    const glm::vec3 position = ToFloat(terrain.FromRelativeHeight(entity.Position));
    // The entity's rotation is in degrees about the vertical axis, while glm expects radians.
    const glm::quat rotation = glm::angleAxis(glm::radians(ToFloat(entity.Rotation)), glm::vec3(0, 1, 0));
    Zr::Engine::GameObject& clone = world.Instantiate(*source, position, rotation);
    clone.GetTransform().SetLocalScale(ToFloat(entity.Scale));
  }

  m_edgeMeshes = std::make_unique<TerrainEdgeMeshes>(GetTransform());
  m_edgeMeshes->UpdateEdges(db, terrain.Palette(), map.Procedural->TerrainEdges);
  m_mapSceneObject = &CreateMapSceneObject(map, db, world);
}

Zr::Engine::GameObject& ZRMapView::CreateMapSceneObject(const ZRMap& map, const Simkit::AssetDB& db,
                                                        Zr::Engine::World& world,
                                                        Zr::Engine::Transform* parent) {
  const auto* palette = db.Find<Simulation::TerrainPalette>(map.TerrainPalette.Id);
  const std::string address = palette != nullptr ? palette->EnvironmentTemplate : std::string();
  auto environmentTemplate = FindTemplate(world, address);
  if (!environmentTemplate) world.Log().Warning("Environment template '" + address + "' not found");
  Zr::Engine::GameObject& environment = environmentTemplate ? world.Instantiate(*environmentTemplate, parent)
                                                            : world.CreateGameObject("Environment", parent);
  const float w = kCell * static_cast<float>(map.Width), h = kCell * static_cast<float>(map.Height);
  // The map's corner lies at the origin, so its centre is half its size: a 48 by 48 map puts the
  // environment at (24, 0, 24).
  environment.GetTransform().SetPosition({w / 2, 0, h / 2});
  Zr::Engine::Transform* mapSize = environment.GetTransform().Find("MapSize");
  if (mapSize != nullptr) mapSize->SetLocalScale({w, 1, h});

  if (auto mapTemplate = FindTemplate(world, map.MapTemplate)) {
    Zr::Engine::GameObject& clone = world.Instantiate(*mapTemplate, &environment.GetTransform());
    clone.GetTransform().SetLocalPosition(glm::vec3(0.0f));
    if (Zr::Engine::Transform* own = clone.GetTransform().Find("MapSize");
        own != nullptr && mapSize != nullptr) {
      // Below the environment's MapSize this node inherits the (w, 1, h) scale, so its own local
      // scale must be 1. Position and scale are set after the move because they are relative to
      // the new parent.
      own->SetParent(mapSize);
      own->SetLocalPosition(glm::vec3(0.0f));
      own->SetLocalScale(glm::vec3(1.0f));
    }
  }
  return environment;
}

// Also runs before the first build, when there is nothing to remove, so both parts are checked for
// null.
void ZRMapView::DestroyMapObjects() {
  if (m_edgeMeshes) m_edgeMeshes->Destroy();
  m_edgeMeshes.reset();
  if (Zr::Engine::GameObject* environment = m_mapSceneObject.Get()) GetWorld().Destroy(*environment);
  m_mapSceneObject = nullptr;
}

void ZRMapView::OnDestroy() { DestroyMapObjects(); }

}  // namespace ZibbleRaiders::LevelEditor
