/*
 * Draws simple cubes through the whole renderer, first unlit and then lit. The unlit test needs no
 * light and compares exact colours at two pixels, so it shows whether clearing and camera
 * placement work at all. The lit test places three blocks under a sun and compares the picture
 * with a stored reference.
 */
#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Material.h"
#include "Engine/MeshBuilder.h"
#include "Engine/Renderer.h"
#include "Engine/Transform.h"

#include <glm/gtc/quaternion.hpp>

namespace RenderTests {
namespace {

using namespace Zr::Engine;

// The mesh must not be null, and its name is read first because the pointer is moved into the
// filter further down. The default rotation is the identity, as glm takes w first.
GameObject& AddMesh(World& w, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, glm::vec3 pos,
                    glm::vec3 scale = glm::vec3(1.0f), glm::quat rot = glm::quat(1, 0, 0, 0)) {
  auto& go = w.CreateGameObject(mesh->Name());
  go.GetTransform().SetLocalPosition(pos);
  go.GetTransform().SetLocalRotation(rot);
  go.GetTransform().SetLocalScale(scale);
  go.AddComponent<MeshFilter>().SetSharedMesh(std::move(mesh));
  go.AddComponent<MeshRenderer>().SetSharedMaterial(std::move(mat));
  return go;
}

TEST_F(GlTest, ClearsToTheBackgroundAndDrawsAnUnlitQuadWhereTheCameraLooks) {
  auto& cam = AddCamera(*World, {0, 0, -5}, {0, 0, 0});
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({0.0f, 0.0f, 1.0f, 1.0f});
  auto mat = std::make_shared<Material>("Unlit");
  mat->SetRenderQueue(RenderQueue::Geometry);
  mat->SetColor("_Color", {1.0f, 0.0f, 0.0f, 1.0f});
  // White vertex colours leave the red of the material as it is, so the middle pixel can be
  // compared exactly.
  AddMesh(*World, Cube(glm::vec4(1.0f)), mat, {0, 0, 0});
  auto image = RenderFrames(64, 48);
  EXPECT_EQ(Pixel(image, 32, 24), glm::ivec4(255, 0, 0, 255));  // the cube's middle
  EXPECT_EQ(Pixel(image, 2, 2), glm::ivec4(0, 0, 255, 255));    // background
}

TEST_F(GlTest, LitSceneOfBlocks) {
  auto& cam = AddCamera(*World, {4, 3.5f, -6}, {0, 0.5f, 0});
  (void)cam;
  AddSun(*World, {50, -30, 0});
  auto lit = std::make_shared<Material>("Lit");
  // The ground block is 0.5 thick and centred at -0.25, which puts its top at y = 0. The other two
  // are centred at half their heights, 0.5 and 0.75, so they stand on it.
  AddMesh(*World, Cube({0.35f, 0.6f, 0.3f, 1}), lit, {0, -0.25f, 0}, {8, 0.5f, 8});
  AddMesh(*World, Cube({0.85f, 0.55f, 0.25f, 1}), lit, {0, 0.5f, 0});
  AddMesh(*World, Cube({0.4f, 0.5f, 0.9f, 1}), lit, {-1.6f, 0.75f, 1.0f}, {1, 1.5f, 1},
          glm::quat(glm::radians(glm::vec3(0, 30, 0))));
  auto image = RenderFrames(160, 120);
  ExpectMatchesReference("lit_blocks", image);
}

}  // namespace
}  // namespace RenderTests
