/*
 * Builds one scene with bumpy ground, a wall, a post and a skinned box, and checks which of them
 * two decals mark. The scene's constructor creates the objects in the world and subscribes a
 * delegate that submits the ground for each camera; its destructor unsubscribes it. The test
 * renders the same view with the decals off, half faded, full and lifted off the ground. It then
 * compares brightness at known world points, which the scene's camera turns into pixels, so the
 * marked points must stay in view.
 */
#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/DecalProjector.h"
#include "Engine/Material.h"
#include "Engine/MeshBuilder.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace RenderTests {
namespace {

using namespace Zr::Engine;

// Heights stay within 0.25 of zero. The ground mesh and the decal's position both use this
// function, so the mark lies on the surface itself.
float GroundHeight(float x, float z) { return 0.25f * std::sin(1.3f * x) * std::cos(1.1f * z); }

// Ground with bumps (drawn directly, as the terrain is), a wall behind it, a character stand-in (skinned) and
// a post in front of the wall, with one decal on the ground and one on the wall.
struct DecalScene {
  // These pointers do not own anything: the components belong to objects in the world given to the
  // constructor, so that world must outlive their use.
  Camera* Cam = nullptr;
  DecalProjector* OnGround = nullptr;
  DecalProjector* OnWall = nullptr;
  glm::vec3 GroundMark{0.3f, 0.0f, 0.2f};
  // These points follow from the boxes placed in the constructor. The character's top is 0.3 + 0.5
  // / 2 = 0.55, the post's front is 2.0 - 0.4 / 2 = 1.8 and the wall's front is 3.0 - 0.4 / 2 =
  // 2.8. Move a box and its point has to move too.
  glm::vec3 CharacterTop{-0.55f, 0.55f, 0.0f};
  glm::vec3 PostFace{1.25f, 1.5f, 1.8f};  // in front of the wall's mark
  glm::vec3 WallMark{1.7f, 1.6f, 2.8f};

  std::shared_ptr<Mesh> Ground;
  std::shared_ptr<Material> GroundMaterial;
  // The lambda holds this, which is why the scene cannot be copied and must unsubscribe before it
  // goes away. TargetCamera ties each submission to the camera that is about to render. The mesh's
  // own bounds serve as world bounds because the matrix is the identity.
  Zr::Delegate<void(Camera&)> DrawGround = [this](Camera& camera) {
    RenderParams p;
    p.MaterialData = GroundMaterial;
    p.TargetCamera = &camera;
    p.HasWorldBounds = true;
    p.WorldBounds = Ground->GetBounds();
    p.ShadowCasting = ShadowCastingMode::TwoSided;
    Graphics::RenderMesh(p, Ground, 0, glm::mat4(1.0f));
  };

  explicit DecalScene(World& w) {
    Cam = &AddCamera(w, {0, 3.5f, -5}, {0.3f, 0.6f, 1.2f});
    AddSun(w, {50, -30, 0});
    auto lit = std::make_shared<Material>("Lit");
    MeshBuilder ground;
    const int n = 16;
    const float step = 8.0f / n;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) {
        // Sixteen cells of 8 / 16 = 0.5 each cover -4 to 4 on both axes.
        const float x0 = -4.0f + step * static_cast<float>(i), z0 = -4.0f + step * static_cast<float>(k);
        auto at = [&](float x, float z) { return glm::vec3(x, GroundHeight(x, z), z); };
        const glm::vec4 grass(0.55f, 0.7f, 0.45f, 1.0f);
        // Clockwise seen from above: the world is left-handed.
        ground.AddTriangle(at(x0, z0), at(x0, z0 + step), at(x0 + step, z0 + step), grass);
        ground.AddTriangle(at(x0, z0), at(x0 + step, z0 + step), at(x0 + step, z0), grass);
      }
    // Drawn as the terrain is: its own draw for each camera, both sides.
    Ground = ground.Build("Ground");
    GroundMaterial = lit;
    Zr::Engine::RenderPipelineManager::BeginCameraRendering() += DrawGround;
    Add(w, "Wall", Cube({0.8f, 0.78f, 0.72f, 1}), lit, {0, 1.5f, 3.0f}, {7, 3, 0.4f});
    Add(w, "Post", Cube({0.35f, 0.45f, 0.8f, 1}), lit, {1.25f, 0.8f, 2.0f}, {0.4f, 1.6f, 0.4f});
    auto& character = w.CreateGameObject("Character");
    character.GetTransform().SetLocalPosition({-0.55f, 0.3f, 0.0f});
    character.GetTransform().SetLocalScale({0.4f, 0.5f, 0.4f});
    auto& skin = character.AddComponent<SkinnedMeshRenderer>();
    skin.SetSharedMesh(Cube({0.9f, 0.5f, 0.3f, 1}));
    skin.SetSharedMaterial(lit);

    // A dark scorch fading out to its rim.
    auto texture = std::make_shared<Texture2D>(32, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // The centre 15.5 lies between the middle pixels of a 32-wide texture. The factor 1.6
        // keeps the mark fully opaque up to r = 0.375, since 0.625 * 1.6 = 1, and from there alpha
        // falls to zero at r = 1. The corners, at about 1.37, are clamped to zero.
        const float r =
            glm::length(glm::vec2(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f)) / 16.0f;
        const float a = std::clamp((1.0f - r) * 1.6f, 0.0f, 1.0f);
        texture->SetPixel(x, y, Color32{40, 20, 10, static_cast<std::uint8_t>(std::lround(a * 255.0f))});
      }
    texture->Apply(false);
    auto decal = std::make_shared<Material>("Decal");
    decal->SetTexture("_MainTex", texture);
    // The height has to be filled in before the next statement, which uses GroundMark as the
    // decal's position.
    GroundMark.y = GroundHeight(GroundMark.x, GroundMark.z);
    // Turning 90 degrees about x points the local z axis straight down, so the decal's depth runs
    // into the ground.
    OnGround =
        &AddDecal(w, decal, GroundMark, glm::quat(glm::radians(glm::vec3(90, 0, 0))), {2.2f, 2.2f}, 1.0f);
    // Without rotation the depth runs along z into the wall. The decal covers x from 1.1 to 2.3
    // and y from 1.0 to 2.2, so PostFace lies inside its outline, but a depth of 0.6 around z =
    // 2.8 does not reach the post's front at 1.8.
    OnWall = &AddDecal(w, decal, WallMark, glm::quat(1, 0, 0, 0), {1.2f, 1.2f}, 0.6f);
  }

  ~DecalScene() { Zr::Engine::RenderPipelineManager::BeginCameraRendering() -= DrawGround; }
  DecalScene(const DecalScene&) = delete;
  DecalScene& operator=(const DecalScene&) = delete;

  static void Add(World& w, const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat,
                  glm::vec3 pos, glm::vec3 scale) {
    auto& go = w.CreateGameObject(name);
    go.GetTransform().SetLocalPosition(pos);
    go.GetTransform().SetLocalScale(scale);
    go.AddComponent<MeshFilter>().SetSharedMesh(std::move(mesh));
    go.AddComponent<MeshRenderer>().SetSharedMaterial(std::move(mat));
  }

  static DecalProjector& AddDecal(World& w, std::shared_ptr<Material> mat, glm::vec3 pos, glm::quat rot,
                                  glm::vec2 size, float depth) {
    auto& go = w.CreateGameObject("Decal");
    go.GetTransform().SetLocalPosition(pos);
    go.GetTransform().SetLocalRotation(rot);
    auto& d = go.AddComponent<DecalProjector>();
    d.SetMaterial(std::move(mat));
    d.SetSize(size);
    d.SetDepth(depth);
    return d;
  }

  // Fractions are cut off, giving the pixel that contains the point. The test calls this after
  // rendering at the size of the images it reads.
  glm::ivec2 PixelOf(const glm::vec3& p) const {
    const glm::vec3 s = Cam->WorldToScreenPoint(p);
    return {static_cast<int>(s.x), static_cast<int>(s.y)};
  }
};

int Brightness(glm::ivec4 c) { return c.r + c.g + c.b; }

// The decals follow the bumps of the ground and sit on the wall, fade with their factor, and stay
// off the character and off the post that stands in front of the wall's decal.
TEST_F(GlTest, DecalsLieOnTheGroundAndTheWallOnly) {
  DecalScene scene(*World);
  auto at = [&](const Platform::Image& image, const glm::vec3& p) {
    const glm::ivec2 px = scene.PixelOf(p);
    return Pixel(image, px.x, px.y);
  };
  scene.OnGround->SetEnabled(false);
  scene.OnWall->SetEnabled(false);
  // This picture without decals is the baseline for each later comparison, so nothing but the
  // decals may change between the renders.
  const auto bare = RenderFrames(200, 150);
  scene.OnGround->SetEnabled(true);
  scene.OnWall->SetEnabled(true);
  scene.OnGround->SetFadeFactor(0.5f);
  const auto half = RenderFrames(200, 150);
  scene.OnGround->SetFadeFactor(1.0f);
  const auto marked = RenderFrames(200, 150);
  ExpectMatchesReference("decals_ground_and_wall", marked);

  // Brightness runs from 0 to 765. The full mark must darken the ground by more than 150, and the
  // half-faded one must differ by more than 40 from both the bare and the full picture, so a fade
  // factor that is ignored fails one of the checks.
  const int bareGround = Brightness(at(bare, scene.GroundMark));
  const int halfGround = Brightness(at(half, scene.GroundMark));
  const int markedGround = Brightness(at(marked, scene.GroundMark));
  EXPECT_LT(markedGround, bareGround - 150) << "no mark on the ground";
  EXPECT_LT(halfGround, bareGround - 40);
  EXPECT_GT(halfGround, markedGround + 40) << "the fade factor does not fade the mark";
  EXPECT_LT(Brightness(at(marked, scene.WallMark)), Brightness(at(bare, scene.WallMark)) - 150)
      << "no mark on the wall";
  for (const glm::vec3& untouched : {scene.CharacterTop, scene.PostFace})
    EXPECT_EQ(at(marked, untouched), at(bare, untouched)) << "a decal leaks onto what it must not mark";
  // A decal box far above the ground marks nothing: it does not float.
  scene.OnWall->SetEnabled(false);
  // The mark is at a height of about 0.09, so the box moves to about 2.09. Even a full depth of 1
  // downwards ends near 1.09, above the highest bump at 0.25 and the character's top at 0.55.
  scene.OnGround->GetTransform().SetPosition(scene.GroundMark + glm::vec3(0, 2.0f, 0));
  const auto floating = RenderFrames(200, 150);
  EXPECT_EQ(Platform::Compare(floating, bare, 0).PixelsOverTolerance, 0);
}

}  // namespace
}  // namespace RenderTests
