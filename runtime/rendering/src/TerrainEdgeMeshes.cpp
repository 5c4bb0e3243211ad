/*
 * Builds the bent edge models along the terrain's borders and keeps them in step with the terrain.
 * UpdateEdges compares the current segments with a cache keyed by segment hash, makes a model for
 * each new hash and removes those no longer used. CreateMesh instantiates a prototype, places it
 * on its strip and bends its vertices through the strip's fixed-point transform. The models hang
 * under one root object, which Destroy removes along with the cache.
 */
#include "ZibbleRaiders/Rendering/TerrainEdgeMeshes.h"

#include <glm/gtc/quaternion.hpp>

#include "Engine/Renderer.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FixedPoint.h"

namespace ZibbleRaiders::LevelEditor {

using Simkit::FP;
using Simkit::FPQuaternion;
using Simkit::FPVector3;

TerrainEdgeMeshes::TerrainEdgeMeshes(Zr::Engine::Transform& parent) {
  m_root = &parent.GetWorld().CreateGameObject("TerrainEdges", &parent);
}

// Starts by treating the whole cache as obsolete and strikes off each hash still in use. What
// remains at the end has no segment left and is destroyed, so unchanged edges keep their objects.
void TerrainEdgeMeshes::UpdateEdges(const Simkit::AssetDB& db, const Simulation::TerrainPalette& palette,
                                    const Simulation::TerrainEdgeContainer& terrainEdges) {
  for (const auto& [hash, entry] : m_meshCache) m_obsolete.insert(hash);
  const auto& types = terrainEdges.EdgeTypes();
  // Edge types and palette entries are paired by index, and the shorter list sets the end.
  for (std::size_t i = 0; i < types.size() && i < palette.Edges.size(); ++i) {
    const auto& edgeType = palette.Edges[i];
    const FPQuaternion rotation = FPQuaternion::Euler(FP::Zero, edgeType.Rotation, FP::Zero);
    for (const auto& segment : types[i].Segments()) {
      const int32_t hash = Simulation::TerrainEdgeContainer::CalculateHash(segment, static_cast<int32_t>(i));
      // A successful erase means the model exists and was not yet claimed in this pass, so it is
      // kept as it is.
      if (m_obsolete.erase(hash) > 0) continue;
      if (m_meshCache.contains(hash)) continue;  // two segments of one hash: one model
      const auto prototype = Simulation::TerrainEdgeContainer::ChoosePrototype(segment, edgeType);
      const auto& strip = terrainEdges.CreateMeshSegment(segment, edgeType);
      CreateMesh(db, prototype, rotation, hash, strip);
    }
  }
  for (int32_t hash : m_obsolete) {
    auto it = m_meshCache.find(hash);
    if (it == m_meshCache.end()) continue;
    DestroyEntry(it->second);
    m_meshCache.erase(it);
  }
  m_obsolete.clear();
}

// Makes one edge piece and puts it in the cache. When the prototype or its source asset is missing
// it logs and returns without an entry, so the next update tries that hash again.
void TerrainEdgeMeshes::CreateMesh(const Simkit::AssetDB& db,
                                   Simkit::AssetRef<Simulation::SimTemplate> prototype, FPQuaternion rotation,
                                   int32_t hash, const Simulation::MeshSegment& strip) {
  Zr::Engine::World& world = m_root->GetWorld();
  const auto* sim = db.Find<Simulation::SimTemplate>(prototype.Id);
  if (sim == nullptr) {
    world.Log().Error("Edge piece " + std::to_string(prototype.Id) + " is no SimTemplate");
    return;
  }
  if (sim->SourceTemplate.empty() || !world.Assets().Exists(sim->SourceTemplate)) {
    world.Log().Error(sim->Path + " SourceTemplate missing");
    return;
  }
  const auto source = world.Assets().Load<Zr::Engine::Template>(sim->SourceTemplate);

  // The strip's two ends: the unit box's far faces along z bent onto it.
  const Simulation::FPBounds3 unit{FPVector3::Zero, FPVector3::One};
  // With centre zero and extents one, the box runs from -1 to 1, so these points are its near and
  // far ends on the z axis.
  FPVector3 p1{FP::Zero, FP::Zero, -FP::One}, p2{FP::Zero, FP::Zero, FP::One}, n1{}, n2{};
  strip.TransformVertex(p1, n1, FPQuaternion::Identity, unit);
  strip.TransformVertex(p2, n2, FPQuaternion::Identity, unit);

  Zr::Engine::GameObject& clone = world.Instantiate(*source, &m_root->GetTransform());
  Zr::Engine::Transform& t = clone.GetTransform();
  t.SetLocalPosition(glm::vec3(0.0f));
  t.SetLocalRotation(glm::quat(1, 0, 0, 0));
  t.SetLocalScale(glm::vec3(1.0f));
  // The object stands midway between the strip's ends: ends at x = 2 and x = 6 put it at x = 4.
  t.SetPosition(ToFloat((p1 + p2) / FP::FromInt(2)));
  const FPVector3 along = p2 - p1;
  // Ends that almost coincide give no usable direction, so such a piece keeps its identity
  // rotation.
  if (FPVector3::Dot(along, along) > FP::FromRaw(7))  // 0.0001
    t.SetRotation(ToFloat(FPQuaternion::LookRotation(along) * rotation));

  EdgeMeshObject entry{&clone, {}};
  std::vector<Zr::Engine::MeshFilter*> holders;
  clone.AppendComponentsInChildren(holders, true);
  // Taken once before the loop, so that turning a holder can't change the value used for the next.
  const glm::quat inverse = glm::inverse(t.Rotation());
  for (Zr::Engine::MeshFilter* holder : holders) {
    Zr::Engine::Mesh* mesh = holder->GetMesh();
    if (mesh == nullptr) continue;
    entry.meshes.push_back(mesh);
    Zr::Engine::Transform& ht = holder->GetTransform();
    // Takes the clone's rotation out of the holder, because the vertices below are already bent
    // into their final directions and would otherwise be turned twice.
    ht.SetRotation(inverse * ht.Rotation());
  }
  if (!entry.meshes.empty()) {
    // The first mesh's bounds serve for all of them, so the parts of one model are bent by the
    // same measure and still fit together. They are copied before RecalculateBounds changes them.
    const Zr::Engine::Bounds& b = entry.meshes.front()->GetBounds();
    const Simulation::FPBounds3 bounds{ToFixed(b.Center), ToFixed(b.Extents)};
    const glm::vec3 origin = t.Position();
    for (Zr::Engine::Mesh* mesh : entry.meshes) {
      auto vertices = mesh->Vertices();
      auto normals = mesh->Normals();
      TransformVertices(origin, vertices, normals, rotation, bounds, strip);
      mesh->SetVertices(std::move(vertices));
      mesh->SetNormals(std::move(normals));
      mesh->RecalculateBounds();
    }
  }
  m_meshCache[hash] = std::move(entry);
}

void TerrainEdgeMeshes::TransformVertices(const glm::vec3& origin, std::vector<glm::vec3>& vertices,
                                          std::vector<glm::vec3>& normals, FPQuaternion rotation,
                                          const Simulation::FPBounds3& bounds,
                                          const Simulation::MeshSegment& strip) {
  // Goes through fixed point because the strip works in it. Where normals are fewer than vertices,
  // a zero normal stands in for the call and isn't written back.
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    FPVector3 position = ToFixed(vertices[i]);
    FPVector3 normal = i < normals.size() ? ToFixed(normals[i]) : FPVector3::Zero;
    strip.TransformVertex(position, normal, rotation, bounds);
    // The strip gives positions in its own space; subtracting the object's position makes them
    // relative to the object, which then adds it again when drawn.
    vertices[i] = ToFloat(position) - origin;
    if (i < normals.size()) normals[i] = ToFloat(normal);
  }
}

namespace {
// Gone from the picture at once; the object itself goes at the end of the frame.
void Remove(Zr::Engine::GameObject& object) {
  object.SetActive(false);
  object.GetWorld().Destroy(object);
}
}  // namespace

// Maps a point to its share of the box on each axis, without clamping: with a range of -1 to 1,
// 0.5 gives 1.5 / 2 = 0.75. A flat axis gives 0 instead of dividing by zero.
FPVector3 TerrainEdgeMeshes::GetNormalizedPos(const Simulation::FPBounds3& bounds, FPVector3 p) {
  const FPVector3 min = bounds.Min(), size = bounds.Max() - bounds.Min();
  const auto axis = [](FP v, FP lo, FP s) { return s == FP::Zero ? FP::Zero : (v - lo) / s; };
  return {axis(p.X, min.X, size.X), axis(p.Y, min.Y, size.Y), axis(p.Z, min.Z, size.Z)};
}

void TerrainEdgeMeshes::DestroyEntry(EdgeMeshObject& entry) {
  entry.meshes.clear();  // the meshes are the holders' own copies and go with them
  if (entry.go != nullptr) Remove(*entry.go);
  entry.go = nullptr;
}

// Clears the entries before the root goes. No UpdateEdges call may follow, since CreateMesh
// reaches the world through the root.
void TerrainEdgeMeshes::Destroy() {
  for (auto& [hash, entry] : m_meshCache) DestroyEntry(entry);
  m_meshCache.clear();
  if (m_root != nullptr) Remove(*m_root);
  m_root = nullptr;
}

}  // namespace ZibbleRaiders::LevelEditor
