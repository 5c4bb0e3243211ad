#pragma once
// The drawn terrain of a match: one mesh with a sub-mesh per 16 x 16 cell chunk, the palette's
// terrain material and one material per water type, and the four per-map textures the terrain
// and water shaders read (ground weights, water type, water height, terrain height).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Engine/GameObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Texture.h"
#include "ZibbleRaiders/Simulation/Map/TerrainMesh.h"
#include "Zr/Delegate.h"

namespace Zr::Engine {
class Camera;
}

namespace ZibbleRaiders::LevelEditor {

class TerrainRenderer : public Zr::Engine::Behaviour {
 public:
  // Heights from -HeightExtent to +HeightExtent world units span the byte range.
  static constexpr float HeightExtent = 20.0f;
  // The mesh's index type and the work arrays are sized for this many entries.
  static constexpr int MaxEntries = 65535;

  TerrainRenderer();

  int VertexCount() const noexcept { return m_vertexCount; }
  int TriangleCount() const noexcept { return m_triangleCount; }

  void Clear();
  // Builds what is missing and refreshes the cells min..max (max exclusive).
  void UpdateTerrain(const Simulation::TerrainMesh& terrain, Simkit::Int2 min, Simkit::Int2 max);
  void ApplyMesh(const Simulation::TerrainMesh& terrain, bool optimize = false);
  void UpdateWater(const Simulation::TerrainMesh& terrain);
  void UpdateTextures(const Simulation::TerrainMesh& terrain, Simkit::Int2 min, Simkit::Int2 max);

  static std::uint8_t EncodeHeight(float h);
  // Five-point average (truncated) over the rectangle min..max (max exclusive); each texel
  // reads the neighbourhood of the nearest inner texel, so the border repeats the inside.
  static void SmoothTexture(const std::vector<Zr::Engine::Color32>& input,
                            std::vector<Zr::Engine::Color32>& output, Simkit::Int2 min, Simkit::Int2 max,
                            int w, int h);
  static void SmoothTexture(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                            Simkit::Int2 min, Simkit::Int2 max, int w, int h);

  // What the renderer built (tests and tools).
  const std::shared_ptr<Zr::Engine::Mesh>& Mesh() const noexcept { return m_mesh; }
  const std::shared_ptr<Zr::Engine::Material>& TerrainMaterial() const noexcept { return m_terrainMaterial; }
  const std::vector<std::shared_ptr<Zr::Engine::Material>>& WaterMaterials() const noexcept {
    return m_waterMaterials;
  }
  bool HasWater(int waterType, int chunk) const;
  const std::shared_ptr<Zr::Engine::Texture2D>& ControlTexture() const noexcept { return m_controlTexture; }
  const std::shared_ptr<Zr::Engine::Texture2D>& WaterTypeTexture() const noexcept {
    return m_waterTypeTexture;
  }
  const std::shared_ptr<Zr::Engine::Texture2D>& WaterHeightTexture() const noexcept {
    return m_waterHeightTexture;
  }
  const std::shared_ptr<Zr::Engine::Texture2D>& TerrainHeightTexture() const noexcept {
    return m_terrainHeightTexture;
  }

  // Draws the chunks for one camera (called at the start of every camera's rendering).
  void DrawForCamera(Zr::Engine::Camera& camera);

  static void Reflect(Zr::ClassBuilder<TerrainRenderer>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Zr::Engine::Material> LoadMaterialCopy(const std::string& address,
                                                         const char* shader) const;

  std::shared_ptr<Zr::Engine::Mesh> m_mesh;
  int m_vertexCount = 0;
  int m_triangleCount = 0;
  int m_chunkCountX = 0;
  int m_chunkCountY = 0;
  std::shared_ptr<Zr::Engine::Material> m_terrainMaterial;
  std::shared_ptr<Zr::Engine::Texture2D> m_controlTexture;
  std::vector<Zr::Engine::Color32> m_controlTexData, m_controlTexDataSmooth;
  std::shared_ptr<Zr::Engine::Texture2D> m_terrainHeightTexture;
  std::vector<std::uint8_t> m_terrainHeightData;
  std::shared_ptr<Zr::Engine::Texture2D> m_waterTypeTexture;
  std::vector<Zr::Engine::Color32> m_waterTexData, m_tempTexData;
  std::shared_ptr<Zr::Engine::Texture2D> m_waterHeightTexture;
  std::vector<std::uint8_t> m_waterHeightData, m_tempHeightData;
  std::vector<std::shared_ptr<Zr::Engine::Material>> m_waterMaterials;
  std::vector<std::vector<bool>> m_waterChunks;

  std::vector<glm::vec3> m_finalVertices, m_finalNormals;
  std::vector<glm::vec2> m_finalUVs;
  std::vector<std::uint32_t> m_finalIndices;
  std::vector<int> m_indexMap;

  Zr::Delegate<void(Zr::Engine::Camera&)> m_drawCallback;
  bool m_registered = false;
};

}  // namespace ZibbleRaiders::LevelEditor
