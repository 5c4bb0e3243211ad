// One frame of a match-sized scene at 1280 x 720: 20 animated skinned characters, a 128 x 128
// cell terrain in 64 chunks with two water types, and 200 props, rendered offscreen with the GL
// backend (Mesa's software GL on the build machines, so the figure is for trend only), with the
// sun's soft shadows out to 50 units (argument 1) or without shadows (0), and without shadows
// with 40 hit marks on the ground in view. Also the engine's side alone (culling, animation,
// draw lists) with the null backend.
#include "Engine/Animation.h"
#include "Engine/Camera.h"
#include "Engine/DecalProjector.h"
#include "Engine/Light.h"
#include "Engine/Material.h"
#include "Engine/Module.h"
#include "Engine/Platform/GlRenderer.h"
#include "Engine/Platform/Image.h"
#include "Engine/Platform/Window.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Shader.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <benchmark/benchmark.h>

#include "GlContext.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

using namespace Zr::Engine;

// The map is 128 x 0.75 = 96 units on a side and 128 / 16 = 8 chunks across. kChunk must divide
// kCells evenly, or the cells past the last whole chunk would get no triangles.
constexpr int kCells = 128;
constexpr int kChunk = 16;
constexpr float kCellSize = 0.75f;

// Mesh, height texture, characters, props and hit marks all take their ground from this one
// function, so they agree without a lookup. The result stays within 1.5 + 0.6 = 2.1 units of zero.
float Height(float x, float z) {
  return 1.5f * std::sin(x * 0.11f) * std::cos(z * 0.09f) + 0.6f * std::sin(x * 0.37f + z * 0.23f);
}

// The terrain as the terrain view builds it: one mesh, a sub-mesh per 16 x 16 cell chunk, UVs at
// the cells' texel centres, and the control, water and height textures published globally.
std::shared_ptr<Mesh> Terrain() {
  std::vector<glm::vec3> pos, nor;
  std::vector<glm::vec2> uv;
  // Both loops include kCells, since 128 cells need 129 vertices a side; a row is therefore kCells
  // + 1 long, which the index arithmetic below relies on.
  for (int y = 0; y <= kCells; ++y)
    for (int x = 0; x <= kCells; ++x) {
      const float wx = static_cast<float>(x) * kCellSize, wz = static_cast<float>(y) * kCellSize;
      pos.emplace_back(wx, Height(wx, wz), wz);
      // Central differences over 0.2 units give the slopes; the normal is then (-slope x, 1,
      // -slope z), normalized.
      const float dx = Height(wx + 0.1f, wz) - Height(wx - 0.1f, wz),
                  dz = Height(wx, wz + 0.1f) - Height(wx, wz - 0.1f);
      nor.push_back(glm::normalize(glm::vec3(-dx / 0.2f, 1.0f, -dz / 0.2f)));
      // The half-texel shift puts vertex x on the centre of texel x. The last vertex lands at
      // 128.5 / 128, just past the edge, which is why the textures are clamped.
      uv.emplace_back((static_cast<float>(x) + 0.5f) / kCells, (static_cast<float>(y) + 0.5f) / kCells);
    }
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices(pos);
  mesh->SetNormals(nor);
  mesh->SetUVs(uv);
  const int chunks = kCells / kChunk;
  mesh->SetSubMeshCount(chunks * chunks);
  for (int cy = 0; cy < chunks; ++cy)
    for (int cx = 0; cx < chunks; ++cx) {
      std::vector<std::uint32_t> idx;
      for (int y = cy * kChunk; y < (cy + 1) * kChunk; ++y)
        for (int x = cx * kChunk; x < (cx + 1) * kChunk; ++x) {
          // a and b are neighbours in one row, c and d the same pair in the next. For x = 0, y = 1
          // they are 129, 130, 258 and 259. Both triangles share the diagonal a-d and wind the
          // same way, facing up.
          const auto a = static_cast<std::uint32_t>(y * (kCells + 1) + x), b = a + 1, c = a + kCells + 1,
                     d = c + 1;
          idx.insert(idx.end(), {a, c, d, a, d, b});
        }
      mesh->SetTriangles(std::move(idx), cy * chunks + cx);
    }
  return mesh;
}

void PublishTerrainTextures() {
  auto control = std::make_shared<Texture2D>(kCells, kCells);
  auto water = std::make_shared<Texture2D>(kCells, kCells);
  auto waterHeight = std::make_shared<Texture2D>(kCells, kCells, TextureFormat::R8);
  auto height = std::make_shared<Texture2D>(kCells, kCells, TextureFormat::R8);
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      // Sampled at the cell's corner, the same point as vertex (x, y), so texel and vertex hold
      // the same ground height.
      const float h = Height(static_cast<float>(x) * kCellSize, static_cast<float>(y) * kCellSize);
      // The first two channels sum to 255: ground above zero gets 255 and 0, the rest 60 and 195.
      const std::uint8_t grass = static_cast<std::uint8_t>(h > 0 ? 255 : 60);
      control->SetPixel(
          x, y, {grass, static_cast<std::uint8_t>(255 - grass), static_cast<std::uint8_t>((x * 7) % 120), 0});
      water->SetPixel(x, y, {static_cast<std::uint8_t>(h < -1.0f ? 255 : 0), 0, 0, 0});
      // Maps heights from -20 to 20 onto a byte, clamping beyond that. The water level -0.9 gives
      // 0.955 x 127.5 = 121.8, stored as 121; one step is about 0.16 units.
      auto encode = [](float v) {
        return static_cast<std::uint8_t>(std::clamp((v / 20.0f + 1.0f) * 127.5f, 0.0f, 255.0f));
      };
      waterHeight->RawData()[static_cast<std::size_t>(y * kCells + x)] = encode(-0.9f);
      height->RawData()[static_cast<std::size_t>(y * kCells + x)] = encode(h);
    }
  for (auto* t : {control.get(), water.get(), waterHeight.get(), height.get()})
    t->SetWrapMode(TextureWrapMode::Clamp);
  // These globals outlive the scene; RunScene clears them when it is done.
  Shader::SetGlobalTexture("_ControlTex", control);
  Shader::SetGlobalTexture("_WaterTypeTex", water);
  Shader::SetGlobalTexture("_WaterHeightTex", waterHeight);
  Shader::SetGlobalTexture("_TerrainHeightTex", height);
  Shader::SetGlobalVector("_MapSize", {kCells * kCellSize, kCells * kCellSize, 0, 0});
}

// The clock is declared before the world that is given its address, so it is built first and
// destroyed last.
struct Scene {
  ManualClock Clock;
  std::unique_ptr<World> W = std::make_unique<World>(&Clock);
  std::shared_ptr<Mesh> TerrainMesh = Terrain();
  std::shared_ptr<Material> TerrainMaterial, WaterMaterial;
  Camera* Cam = nullptr;

  Scene() {
    W->Assets().SetContentRoot(ZR_CONTENT_DIR);
    W->Assets().MountFolder(ZR_GENERATED_DIR);
    W->SetScreenSize(1280, 720);
    PublishTerrainTextures();
    TerrainMaterial = W->Assets().Load<Material>("terrain/meadow");
    // A copy, so that setting _WaterType changes this scene's material and not the loaded one.
    WaterMaterial = std::make_shared<Material>(*W->Assets().Load<Material>("terrain/meadow.water0"));
    WaterMaterial->SetVector(Shader::PropertyToID("_WaterType"), {1, 0, 0, 0});
    auto& sun = W->CreateGameObject("Sun");
    sun.GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(45, 150, 0))));
    sun.AddComponent<Light>().SetShadows(LightShadows::Soft);
    auto& cam = W->CreateGameObject("Camera");
    // The camera stands over the map's middle in x and looks 32 units ahead and 14 down, into the
    // area where the characters are placed.
    const glm::vec3 eye(48, 14, 20), target(48, 0, 52);
    cam.GetTransform().SetLocalPosition(eye);
    cam.GetTransform().SetLocalRotation(glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0, 1, 0)));
    Cam = &cam.AddComponent<Camera>();
    Cam->SetFieldOfView(70.0f);
    // The terrain draws its chunks for each camera, as the terrain view does.
    std::mt19937 rng(4);
    // The fixed seed repeats the same layout on every run. All placements draw from one sequence,
    // so an added or removed draw moves everything after it.
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const char* characters[] = {"characters/assault", "characters/medic", "characters/engineer",
                                "characters/scout"};
    for (int i = 0; i < 20; ++i) {
      const float x = 38.0f + 20.0f * u(rng), z = 36.0f + 22.0f * u(rng);
      auto t = W->Assets().Load<Template>(characters[i % 4]);
      auto& c = W->Instantiate(*t, glm::vec3(x, Height(x, z), z),
                               glm::angleAxis(u(rng) * 6.28f, glm::vec3(0, 1, 0)));
      auto* a = c.GetComponent<Animator>();
      a->SetFloat("MoveBlend", i % 3 == 0 ? 0.0f : 1.0f);
      // Starts each animator up to a second in, so the characters are not all in the same pose.
      a->Update(u(rng));
    }
    const char* props[] = {"props/crate", "props/barrel", "props/tree", "props/rock", "props/fence"};
    for (int i = 0; i < 200; ++i) {
      const float x = 4.0f + 88.0f * u(rng), z = 24.0f + 70.0f * u(rng);
      auto t = W->Assets().Load<Template>(props[i % 5]);
      W->Instantiate(*t, glm::vec3(x, Height(x, z), z), glm::angleAxis(u(rng) * 6.28f, glm::vec3(0, 1, 0)));
    }
  }
  // Bullet holes, and every fourth a blast's scorch, on the ground where the characters are.
  void AddDecals(int count) {
    // A generator of its own, so the marks do not depend on how many draws the scene made.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    auto hole = W->Assets().Load<Material>("effects/bullet-hole");
    auto scorch = W->Assets().Load<Material>("effects/scorch");
    for (int i = 0; i < count; ++i) {
      const float x = 38.0f + 20.0f * u(rng), z = 36.0f + 22.0f * u(rng);
      auto& go = W->CreateGameObject("Mark");
      go.GetTransform().SetLocalPosition({x, Height(x, z), z});
      // A quarter turn about x points the projector's local z axis straight down.
      go.GetTransform().SetLocalRotation(glm::quat(glm::radians(glm::vec3(90, 0, 0))));
      auto& d = go.AddComponent<DecalProjector>();
      const bool blast = i % 4 == 0;
      d.SetMaterial(blast ? scorch : hole);
      d.SetSize(glm::vec2(blast ? 3.0f : 0.3f));
      d.SetDepth(blast ? 2.0f : 0.3f);
    }
  }
  // Runs once per camera through the callback RunScene registers, submitting each of the 64 chunks
  // twice, as ground and as water. The mesh's own bounds serve as world bounds because the matrix
  // is the identity.
  void DrawTerrain(Camera& c) {
    RenderParams p;
    p.TargetCamera = &c;
    p.ShadowCasting = ShadowCastingMode::TwoSided;
    for (int s = 0; s < TerrainMesh->SubMeshCount(); ++s) {
      p.MaterialData = TerrainMaterial;
      p.HasWorldBounds = true;
      p.WorldBounds = TerrainMesh->GetSubMeshBounds(s);
      Graphics::RenderMesh(p, TerrainMesh, s, glm::mat4(1.0f));
      // Only the material changes; the water keeps the chunk's bounds and shadow setting.
      p.MaterialData = WaterMaterial;
      Graphics::RenderMesh(p, TerrainMesh, s, glm::mat4(1.0f));
    }
  }
  void Frame() {
    Clock.Advance(1.0 / 60.0);
    W->Tick();
  }
};

using RenderTests::Gl;

// The library may call a benchmark several times while it settles the iteration count, so each
// call builds its scene outside the timed loop and puts the shared renderer state back.
void RunScene(benchmark::State& state, IRenderBackend* backend, Platform::GlRenderer* gl, bool shadows,
              int decals = 0) {
  EngineModule();
  RenderPipelineManager::SetBackend(backend);
  auto pipeline = std::make_shared<RenderPipelineAsset>(std::vector<RendererData>{{"Default", {}}});
  // The sun asks for soft shadows in every variant; this distance alone turns them on or off.
  pipeline->SetShadowDistance(shadows ? 50.0f : 0.0f);
  RenderPipelineManager::SetPipeline(pipeline);
  auto scene = std::make_unique<Scene>();
  scene->AddDecals(decals);
  // Kept in a variable so that the same delegate can be removed later.
  Zr::Delegate<void(Camera&)> terrain = [&](Camera& c) { scene->DrawTerrain(c); };
  RenderPipelineManager::BeginCameraRendering() += terrain;
  if (gl) gl->SetScreenTarget(std::make_shared<RenderTexture>(1280, 720, 24, 1));
  for (int i = 0; i < 3; ++i) scene->Frame();  // uploads
  for (auto _ : state) {
    scene->Frame();
    // Waits for the GL work, so that the time covers the drawing and not just its submission.
    if (gl) gl->Finish();
  }
  if (gl) {
    // ZR_BENCH_SNAPSHOT=<file.png> keeps the last frame for a person to look at.
    if (const char* snapshot = std::getenv("ZR_BENCH_SNAPSHOT"); snapshot && *snapshot) {
      Platform::Image image;
      image.Rgba = gl->ReadPixels(nullptr, image.Width, image.Height);
      Platform::WritePng(snapshot, image);
    }
    state.counters["draws"] = static_cast<double>(gl->Statistics().DrawCalls);
    state.counters["triangles"] = static_cast<double>(gl->Statistics().Triangles);
    // Released only after the snapshot has been read from it.
    gl->SetScreenTarget(nullptr);
  }
  // The callback refers to the scene, so it goes before the scene does.
  RenderPipelineManager::BeginCameraRendering() -= terrain;
  scene.reset();
  RenderPipelineManager::SetPipeline(nullptr);
  RenderPipelineManager::SetBackend(nullptr);
  Shader::Globals().Clear();
}

void BM_MatchFrame_SoftwareGl(benchmark::State& state) {
  auto& g = Gl::Instance();
  if (!g.Renderer) {
    state.SkipWithError(("No OpenGL context: " + g.Error).c_str());
    return;
  }
  RunScene(state, g.Renderer.get(), g.Renderer.get(), state.range(0) != 0);
}
BENCHMARK(BM_MatchFrame_SoftwareGl)
    ->ArgName("shadows")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_MatchFrame_SoftwareGlWithDecals(benchmark::State& state) {
  auto& g = Gl::Instance();
  if (!g.Renderer) {
    state.SkipWithError(("No OpenGL context: " + g.Error).c_str());
    return;
  }
  // Without shadows, so the difference from the shadows:0 run is the cost of the 40 marks, 10
  // scorches and 30 holes.
  RunScene(state, g.Renderer.get(), g.Renderer.get(), false, 40);
}
BENCHMARK(BM_MatchFrame_SoftwareGlWithDecals)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MatchFrame_EngineOnly(benchmark::State& state) {
  // Culling, animation and callbacks without drawing: the null backend skips the draw lists,
  // so this is the part of a frame every run pays, headless ones included.
  RunScene(state, nullptr, nullptr, false);
}
BENCHMARK(BM_MatchFrame_EngineOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
