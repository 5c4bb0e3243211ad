/*
 * Turns the simulation's terrain into one render mesh, a set of map-sized textures and the draw
 * calls for ground and water. UpdateTerrain prepares the material, rebuilds the mesh with one
 * submesh per chunk, then refreshes the texels of the changed rectangle. While enabled, the
 * component is called for each camera and draws the chunks, adding a water pass where a chunk has
 * that water type. Textures, materials and their buffers are made on first use and kept until
 * Clear. Submesh number and chunk index are the same number throughout.
 */
#include "ZibbleRaiders/Rendering/TerrainRenderer.h"

#include <algorithm>
#include <cmath>

#include "Engine/Camera.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Shader.h"
#include "Engine/World.h"
#include "FixedPoint.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::LevelEditor {

using Simkit::Int2;
using Simulation::ZRMap;
using Zr::Engine::Color32;

namespace {

// Stays well defined when lo is greater than hi, where std::clamp would not be. Inner relies on
// that: for size 1 it asks for the range 1 to -1, and its outer clamp then brings the result back
// to 0.
int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The texel whose neighbourhood a border texel reads: the nearest inner one.
int Inner(int v, int size) { return ClampInt(ClampInt(v, 1, size - 2), 0, size - 1); }

// Averages each texel of the rectangle with its four direct neighbours; max is exclusive. Input
// and output must be different vectors, or later texels would read values that are already
// averaged.
template <class T, class Sum>
void Smooth(const std::vector<T>& in, std::vector<T>& out, Int2 min, Int2 max, int w, int h, Sum&& average) {
  for (int y = std::max(min.y, 0); y < std::min(max.y, h); ++y)
    for (int x = std::max(min.x, 0); x < std::min(max.x, w); ++x) {
      // A border texel takes over the neighbourhood of the texel next to it: on a width of 5, x =
      // 0 is centred on 1 and x = 4 on 3. The clamps in at matter for maps too small to have an
      // inner texel.
      const int cx = Inner(x, w), cy = Inner(y, h);
      const auto at = [&](int px, int py) -> const T& {
        return in[static_cast<std::size_t>(ClampInt(py, 0, h - 1) * w + ClampInt(px, 0, w - 1))];
      };
      out[static_cast<std::size_t>(y * w + x)] =
          average(at(cx, cy), at(cx - 1, cy), at(cx + 1, cy), at(cx, cy - 1), at(cx, cy + 1));
    }
}

std::shared_ptr<Zr::Engine::Texture2D> MakeTexture(const std::string& name, int w, int h,
                                                   Zr::Engine::TextureFormat format) {
  auto t = std::make_shared<Zr::Engine::Texture2D>(w, h, format);
  t->SetName(name);
  t->SetWrapMode(Zr::Engine::TextureWrapMode::Clamp);
  return t;
}

// Selects one colour channel of the water type texture: index 2 gives (0, 0, 1, 0). From index 4
// on, the vector stays zero.
glm::vec4 OneHot(std::size_t index) {
  glm::vec4 v(0.0f);
  if (index < 4) v[static_cast<glm::length_t>(index)] = 1.0f;
  return v;
}

}  // namespace

// The buffers get their full size once, so ApplyMesh can write by index without growing them.
TerrainRenderer::TerrainRenderer()
    : m_finalVertices(MaxEntries),
      m_finalNormals(MaxEntries),
      m_finalUVs(MaxEntries),
      m_finalIndices(MaxEntries) {}

void TerrainRenderer::Reflect(Zr::ClassBuilder<TerrainRenderer>& c) {
  c.Name("ZibbleRaiders.LevelEditor.TerrainRenderer").Base<Zr::Engine::Behaviour>();
}

// Maps heights from -HeightExtent to +HeightExtent onto 0 to 255 and clamps what lies outside. The
// fraction is cut off, so height 0 gives 127.5 and is stored as 127.
std::uint8_t TerrainRenderer::EncodeHeight(float h) {
  return static_cast<std::uint8_t>(std::clamp((h / HeightExtent + 1.0f) * 127.5f, 0.0f, 255.0f));
}

// Each channel is summed as int, so five bytes can't overflow, and the division rounds down: a
// single 255 among zeros gives 51.
void TerrainRenderer::SmoothTexture(const std::vector<Color32>& input, std::vector<Color32>& output, Int2 min,
                                    Int2 max, int w, int h) {
  Smooth(input, output, min, max, w, h,
         [](const Color32& a, const Color32& b, const Color32& c, const Color32& d, const Color32& e) {
           const auto avg = [](int s) { return static_cast<std::uint8_t>(s / 5); };
           return Color32{avg(a.R + b.R + c.R + d.R + e.R), avg(a.G + b.G + c.G + d.G + e.G),
                          avg(a.B + b.B + c.B + d.B + e.B), avg(a.A + b.A + c.A + d.A + e.A)};
         });
}

// The int parameters widen the bytes before they are added.
void TerrainRenderer::SmoothTexture(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                                    Int2 min, Int2 max, int w, int h) {
  Smooth(input, output, min, max, w, h, [](int a, int b, int c, int d, int e) {
    return static_cast<std::uint8_t>((a + b + c + d + e) / 5);
  });
}

// Gives a copy, so the textures and vectors set on it later don't alter the loaded asset. An empty
// address takes the same fallback as a missing one, so the result is not null in either case.
std::shared_ptr<Zr::Engine::Material> TerrainRenderer::LoadMaterialCopy(const std::string& address,
                                                                        const char* shader) const {
  auto& assets = GetWorld().Assets();
  if (!address.empty() && assets.Exists(address))
    return std::make_shared<Zr::Engine::Material>(*assets.Load<Zr::Engine::Material>(address));
  // The shader's own defaults still draw the surface; the missing asset is a content fault.
  GetWorld().Log().Error("Terrain material '" + address + "' not found; using the " + shader +
                         " shader's defaults");
  return std::make_shared<Zr::Engine::Material>(shader);
}

// Needed before switching to a map of another size or to another palette: textures, buffers and
// materials are created only while they are absent, and keep the old sizes otherwise. Without a
// mesh, DrawForCamera draws nothing.
void TerrainRenderer::Clear() {
  m_mesh.reset();
  m_terrainMaterial.reset();
  m_controlTexture.reset();
  m_controlTexData.clear();
  m_controlTexDataSmooth.clear();
  m_terrainHeightTexture.reset();
  m_terrainHeightData.clear();
  m_waterTypeTexture.reset();
  m_waterTexData.clear();
  m_tempTexData.clear();
  m_waterHeightTexture.reset();
  m_waterHeightData.clear();
  m_tempHeightData.clear();
  m_waterMaterials.clear();
  m_waterChunks.clear();
  m_vertexCount = m_triangleCount = 0;
}

// The order matters. The material must exist when UpdateTextures first creates the control texture
// and binds it, ApplyMesh sets the chunk counts used there, and UpdateWater sizes the chunk bits
// that it fills. The rectangle limits just the texture work; the mesh is rebuilt whole.
void TerrainRenderer::UpdateTerrain(const Simulation::TerrainMesh& terrain, Int2 min, Int2 max) {
  if (!m_terrainMaterial) m_terrainMaterial = LoadMaterialCopy(terrain.Palette().Material, "Terrain");
  if (!m_mesh) m_mesh = std::make_shared<Zr::Engine::Mesh>();
  ApplyMesh(terrain, false);
  UpdateWater(terrain);
  UpdateTextures(terrain, min, max);
}

// Copies only the vertices that chunks really use and renumbers them in order of first use. Source
// indices 7, 9, 7 become 0, 1, 0, and a vertex shared by several chunks is stored once.
void TerrainRenderer::ApplyMesh(const Simulation::TerrainMesh& terrain, bool /*optimize*/) {
  const ZRMap& map = terrain.Map();
  m_chunkCountX = terrain.ChunkCountX();
  m_chunkCountY = terrain.ChunkCountY();
  const int chunkCount = m_chunkCountX * m_chunkCountY;
  if (!m_mesh) m_mesh = std::make_shared<Zr::Engine::Mesh>();
  m_mesh->Clear();
  m_vertexCount = 0;
  // Holds the new number for each source vertex; -1 means not copied yet.
  m_indexMap.assign(terrain.vertices.size(), -1);

  std::vector<std::vector<std::uint32_t>> chunkIndices(static_cast<std::size_t>(chunkCount));
  std::size_t totalIndices = 0;
  for (int c = 0; c < chunkCount && c < static_cast<int>(terrain.chunks.size()); ++c) {
    const auto& indices = terrain.chunks[static_cast<std::size_t>(c)].indices;
    // A limit per chunk, separate from the limit on distinct vertices of the whole terrain below.
    if (indices.size() > static_cast<std::size_t>(MaxEntries))
      throw Zr::InvalidOperationException("Terrain chunk " + std::to_string(c) + " has " +
                                          std::to_string(indices.size()) + " indices (at most 65535)");
    auto& out = chunkIndices[static_cast<std::size_t>(c)];
    out.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const auto v = static_cast<std::size_t>(indices[i]);
      // The checked access throws if a chunk refers to a vertex that doesn't exist.
      int& mapped = m_indexMap.at(v);
      if (mapped < 0) {
        if (m_vertexCount == MaxEntries)
          throw Zr::InvalidOperationException("Terrain of map '" + map.Path +
                                              "' uses more than 65535 vertices");
        mapped = m_vertexCount++;
        const auto m = static_cast<std::size_t>(mapped);
        m_finalVertices[m] = ToFloat(terrain.vertices[v]);
        // A vertex without a normal points straight up, and one without a uv counts as cell 0, 0.
        m_finalNormals[m] = v < terrain.normals.size() ? ToFloat(terrain.normals[v]) : glm::vec3(0, 1, 0);
        const glm::vec2 uv = v < terrain.uvs.size() ? ToFloat(terrain.uvs[v]) : glm::vec2(0.0f);
        // The centre of the cell's texel.
        m_finalUVs[m] = {(uv.x + 0.5f) / static_cast<float>(map.Width),
                         (uv.y + 0.5f) / static_cast<float>(map.Height)};
      }
      out[i] = static_cast<std::uint32_t>(mapped);
    }
    totalIndices += indices.size();
  }
  // The buffers are larger than the content, so just the filled front part goes to the mesh.
  const auto n = static_cast<std::ptrdiff_t>(m_vertexCount);
  m_mesh->SetVertices({m_finalVertices.begin(), m_finalVertices.begin() + n});
  m_mesh->SetNormals({m_finalNormals.begin(), m_finalNormals.begin() + n});
  m_mesh->SetUVs({m_finalUVs.begin(), m_finalUVs.begin() + n});
  m_mesh->SetSubMeshCount(chunkCount);
  // Goes over the full grid, so a chunk without data gets an empty submesh and the numbering still
  // matches the chunk index.
  for (int c = 0; c < chunkCount; ++c)
    m_mesh->SetTriangles(std::move(chunkIndices[static_cast<std::size_t>(c)]), c);
  m_triangleCount = static_cast<int>(totalIndices / 3);
}

// Runs once per palette, as filled materials make it return until Clear. List positions follow the
// palette's water types, which is how DrawForCamera pairs material and chunk bits.
void TerrainRenderer::UpdateWater(const Simulation::TerrainMesh& terrain) {
  if (!m_waterMaterials.empty()) return;
  const auto& types = terrain.Palette().WaterTypes;
  m_waterMaterials.resize(types.size());
  m_waterChunks.assign(types.size(),
                       std::vector<bool>(static_cast<std::size_t>(terrain.ChunkCount()), false));
  for (std::size_t i = 0; i < types.size(); ++i) {
    // The slot stays null instead of being left out, so later types keep their index; drawing
    // skips it.
    if (types[i].Material.empty()) continue;
    auto material = LoadMaterialCopy(types[i].Material, "Water");
    material->SetVector(Zr::Engine::Shader::PropertyToID("_WaterType"), OneHot(i));
    m_waterMaterials[i] = std::move(material);
  }
}

// Takes the zero-based type, one less than the ground type's WaterType. Out-of-range types or
// chunks count as having no water.
bool TerrainRenderer::HasWater(int waterType, int chunk) const {
  if (waterType < 0 || waterType >= static_cast<int>(m_waterChunks.size())) return false;
  const auto& bits = m_waterChunks[static_cast<std::size_t>(waterType)];
  return chunk >= 0 && chunk < static_cast<int>(bits.size()) && bits[static_cast<std::size_t>(chunk)];
}

void TerrainRenderer::UpdateTextures(const Simulation::TerrainMesh& terrain, Int2 min, Int2 max) {
  const ZRMap& map = terrain.Map();
  const auto& palette = terrain.Palette();
  const int w = map.Width, h = map.Height;
  const auto texels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The four textures and their buffers are created together, so one test covers them. The control
  // texture is bound to the material only here.
  if (!m_controlTexture) {
    using Zr::Engine::TextureFormat;
    m_controlTexture = MakeTexture(map.Path + "_ControlTexture", w, h, TextureFormat::RGBA32);
    m_waterTypeTexture = MakeTexture(map.Path + "_WaterTexture", w, h, TextureFormat::RGBA32);
    m_waterHeightTexture = MakeTexture(map.Path + "_WaterHeight", w, h, TextureFormat::R8);
    m_terrainHeightTexture = MakeTexture(map.Path + "_TerrainHeight", w, h, TextureFormat::R8);
    m_controlTexData.assign(texels, Color32{0, 0, 0, 0});
    m_controlTexDataSmooth.assign(texels, Color32{0, 0, 0, 0});
    m_waterTexData.assign(texels, Color32{0, 0, 0, 0});
    m_tempTexData.assign(texels, Color32{0, 0, 0, 0});
    m_waterHeightData.assign(texels, 0);
    m_tempHeightData.assign(texels, 0);
    m_terrainHeightData.assign(texels, 0);
    if (m_terrainMaterial) m_terrainMaterial->SetTexture("_ControlTex", m_controlTexture);
  }

  // Water bits of the rectangle's chunks are rebuilt below.
  const Int2 lastChunk{std::max(m_chunkCountX - 1, 0), std::max(m_chunkCountY - 1, 0)};
  const Int2 c0 = Simulation::TerrainMesh::GetChunkPosition(min),
             c1 = Simulation::TerrainMesh::GetChunkPosition(max);
  for (int cy = ClampInt(c0.y, 0, lastChunk.y); cy <= ClampInt(c1.y, 0, lastChunk.y); ++cy)
    for (int cx = ClampInt(c0.x, 0, lastChunk.x); cx <= ClampInt(c1.x, 0, lastChunk.x); ++cx)
      for (auto& bits : m_waterChunks) {
        const auto index = static_cast<std::size_t>(terrain.GetChunkIndex({cx, cy}));
        if (index < bits.size()) bits[index] = false;
      }

  // Clips the requested rectangle to the map; an empty result skips the loop and the smoothing
  // passes but still uploads the buffers.
  const Int2 lo{std::max(min.x, 0), std::max(min.y, 0)}, hi{std::min(max.x, w), std::min(max.y, h)};
  for (int y = lo.y; y < hi.y; ++y)
    for (int x = lo.x; x < hi.x; ++x) {
      const auto& ground = palette.GetGroundType(map.GetGroundTypeIndex(x, y));
      const auto t = static_cast<std::size_t>(y * w + x);
      m_controlTexData[t] = {ground.Texture1, ground.Texture2, ground.Texture3, ground.Texture4};
      Color32 water{0, 0, 0, 0};
      // The channel must agree with OneHot: type 1 is palette index 0 and uses R, type 4 is index
      // 3 and uses A. Other values leave the texel at zero.
      switch (ground.WaterType) {
        case 1:
          water.R = 255;
          break;
        case 2:
          water.G = 255;
          break;
        case 3:
          water.B = 255;
          break;
        case 4:
          water.A = 255;
          break;
        default:
          break;
      }
      m_waterTexData[t] = water;
      m_waterHeightData[t] = EncodeHeight(ToFloat(ground.WaterHeight));
      // Uses the height of the vertex at the cell's own map index. The checked access throws if
      // the terrain has too few vertices.
      m_terrainHeightData[t] =
          EncodeHeight(ToFloat(terrain.vertices.at(static_cast<std::size_t>(map.GetIndex(x, y))).Y));
      // WaterType counts from 1, with 0 for dry ground, while the chunk bits count from 0. One wet
      // cell is enough to have the whole chunk drawn with that water.
      if (ground.WaterType > 0) {
        const Int2 chunk = Simulation::TerrainMesh::GetChunkPosition({x, y});
        const auto k = static_cast<std::size_t>(ground.WaterType - 1);
        if (terrain.IsValidChunkPosition(chunk) && k < m_waterChunks.size())
          m_waterChunks[k][static_cast<std::size_t>(terrain.GetChunkIndex(chunk))] = true;
      }
    }

  // The unsmoothed values stay in their own buffer, so a later update starts from them and doesn't
  // blur the control data again.
  SmoothTexture(m_controlTexData, m_controlTexDataSmooth, lo, hi, w, h);
  m_controlTexture->SetPixels32(m_controlTexDataSmooth);
  m_controlTexture->Apply();
  // Eight passes in all, going back and forth between two buffers. The even number matters: the
  // result ends in m_waterTexData, which is the one uploaded.
  for (int i = 0; i < 4; ++i) {
    SmoothTexture(m_waterTexData, m_tempTexData, lo, hi, w, h);
    SmoothTexture(m_tempTexData, m_waterTexData, lo, hi, w, h);
  }
  SmoothTexture(m_waterHeightData, m_tempHeightData, lo, hi, w, h);
  SmoothTexture(m_tempHeightData, m_waterHeightData, lo, hi, w, h);

  m_waterTypeTexture->SetPixels32(m_waterTexData);
  m_waterTypeTexture->Apply();
  // One byte per texel in the R8 format, so the buffer can be assigned as it is. Terrain heights
  // are uploaded without smoothing, unlike the water heights.
  m_waterHeightTexture->RawData() = m_waterHeightData;
  m_waterHeightTexture->Apply();
  m_terrainHeightTexture->RawData() = m_terrainHeightData;
  m_terrainHeightTexture->Apply();
  // Set globally instead of on one material, so the terrain updated last provides these values for
  // all shaders that read them.
  Zr::Engine::Shader::SetGlobalTexture("_WaterTypeTex", m_waterTypeTexture);
  Zr::Engine::Shader::SetGlobalTexture("_WaterHeightTex", m_waterHeightTexture);
  Zr::Engine::Shader::SetGlobalTexture("_TerrainHeightTex", m_terrainHeightTexture);
  Zr::Engine::Shader::SetGlobalVector("_MapSize",
                                      {0.75f * static_cast<float>(w), 0.75f * static_cast<float>(h), 0, 0});
}

void TerrainRenderer::OnEnable() {
  // Kept in a member because OnDisable needs the same delegate to unsubscribe. It holds a plain
  // pointer to this object, so it must be removed before the object goes away.
  m_drawCallback = Zr::Delegate<void(Zr::Engine::Camera&)>::Bind<&TerrainRenderer::DrawForCamera>(this);
  Zr::Engine::RenderPipelineManager::BeginCameraRendering() += m_drawCallback;
  m_registered = true;
}

// The flag makes a call without an earlier OnEnable, or a second one, do nothing.
void TerrainRenderer::OnDisable() {
  if (!m_registered) return;
  Zr::Engine::RenderPipelineManager::BeginCameraRendering() -= m_drawCallback;
  m_registered = false;
}

// Called by the render pipeline before each camera draws. It submits each chunk once for the
// ground and once more for each water type found in it.
void TerrainRenderer::DrawForCamera(Zr::Engine::Camera& camera) {
  if (!m_mesh || !m_terrainMaterial) return;
  const int layer = GetGameObject().Layer();
  // Layer n is bit n of the mask: layer 3 tests the value 8.
  if ((camera.CullingMask() & (1u << static_cast<unsigned>(layer))) == 0) return;
  Zr::Engine::RenderParams p;
  p.TargetCamera = &camera;
  p.Layer = layer;
  p.HasWorldBounds = true;
  p.ShadowCasting = Zr::Engine::ShadowCastingMode::TwoSided;
  p.ReceiveShadows = true;
  for (int s = 0; s < m_mesh->SubMeshCount(); ++s) {
    // The submesh bounds can serve as world bounds because the mesh is drawn with an identity
    // matrix; the object's own transform has no effect on the terrain.
    p.WorldBounds = m_mesh->GetSubMeshBounds(s);
    // Set again for each chunk, since the water passes of the chunk before have replaced it.
    p.MaterialData = m_terrainMaterial;
    Zr::Engine::Graphics::RenderMesh(p, m_mesh, s, glm::mat4(1.0f));
    for (std::size_t k = 0; k < m_waterMaterials.size(); ++k) {
      // The submesh number is passed as the chunk index, which holds because ApplyMesh creates one
      // submesh per chunk in order.
      if (!m_waterMaterials[k] || !HasWater(static_cast<int>(k), s)) continue;
      p.MaterialData = m_waterMaterials[k];
      Zr::Engine::Graphics::RenderMesh(p, m_mesh, s, glm::mat4(1.0f));
    }
  }
}

}  // namespace ZibbleRaiders::LevelEditor
