// Lighting and material utilities: neutral globals, the blob shadow's fade, property blocks,
// light-probe packing and distance scaling.
#include <gtest/gtest.h>

#include "Engine/Camera.h"
#include "Engine/Light.h"
#include "Engine/Shader.h"
#include "Engine/Transform.h"
#include "TerrainTestSupport.h"
#include "ZibbleRaiders/Rendering/Lighting.h"
#include "ZibbleRaiders/Rendering/MaterialUtil.h"

using namespace ZibbleRaiders::Rendering;
using Zr::Engine::Shader;

namespace {

TEST(Lighting, GlobalsAreNeutralUntilALevelSwitchesItsEnvironmentAndBakerOn) {
  RenderingTests::TestWorld t;
  // The shader globals are shared by the whole process, so both components' globals are put back
  // to neutral before anything is read.
  LevelEnvironment::Reset();
  GIBaker::Initialize();
  auto& g = Shader::Globals();
  EXPECT_EQ(g.GetFloat(Shader::PropertyToID("_MapEdgeExtensionDistance")), 0.0f);
  EXPECT_EQ(g.GetFloat(ShaderPropertyNameIds::AOMultiplier()), 0.0f);
  auto ao =
      std::dynamic_pointer_cast<Zr::Engine::Texture3D>(g.GetTexture(ShaderPropertyNameIds::AO3DTexture()));
  ASSERT_NE(ao, nullptr);
  // The neutral occlusion texture is a single voxel holding 0.
  EXPECT_EQ(ao->Width() * ao->Height() * ao->Depth(), 1);
  EXPECT_EQ(ao->RawData().at(0), 0);

  auto& level = t.W->CreateGameObject("Level");
  level.GetTransform().SetLocalPosition({10, 0, 20});
  level.GetTransform().SetLocalScale({40, 8, 0});
  auto& env = level.AddComponent<LevelEnvironment>();
  auto& baker = level.AddComponent<GIBaker>();
  baker.AOMultiplier = 0.7f;
  // The multiplier was changed after the component was added, so it has to be pushed to the
  // globals explicitly.
  baker.ApplyShaderProperties();
  EXPECT_EQ(g.GetFloat(Shader::PropertyToID("_MapEdgeExtensionDistance")), 60.0f);
  EXPECT_EQ(g.GetFloat(Shader::PropertyToID("_MapEdgeExtensionPower")), 2.0f);
  EXPECT_EQ(Zr::Engine::RenderSettings::Active().AmbientSkyColor, env.SkyColor);
  EXPECT_FLOAT_EQ(g.GetFloat(ShaderPropertyNameIds::AOMultiplier()), 0.7f);
  // The bounds are centred on the object: 10 - 40 / 2 = -10, 0 - 8 / 2 = -4 and 20 - 0 / 2 = 20.
  EXPECT_EQ(g.GetVector(ShaderPropertyNameIds::AO3DBoundsMin()), glm::vec4(-10, -4, 20, 0));
  // A flat axis gives 0, not infinity.
  EXPECT_EQ(g.GetVector(ShaderPropertyNameIds::AO3DBoundsInvSize()), glm::vec4(1.0f / 40, 1.0f / 8, 0, 0));

  // Deactivating the object must undo both components' globals; the neutral extension power is 1,
  // not 0.
  level.SetActive(false);
  EXPECT_EQ(g.GetFloat(Shader::PropertyToID("_MapEdgeExtensionDistance")), 0.0f);
  EXPECT_EQ(g.GetFloat(Shader::PropertyToID("_MapEdgeExtensionPower")), 1.0f);
  EXPECT_EQ(g.GetFloat(ShaderPropertyNameIds::AOMultiplier()), 0.0f);
  // The render settings outlive this test's world, so they are reset for the tests that follow.
  Zr::Engine::RenderSettings::Reset();
}

TEST(Lighting, BlobShadowStaysAtTakeOffHeightAndFadesOutInFiftyThreeFrames) {
  RenderingTests::TestWorld t;
  auto& character = t.W->CreateGameObject("Character");
  character.GetTransform().SetLocalPosition({3, 2, 4});
  auto& shadowObject = t.W->CreateGameObject("BlobShadow", &character.GetTransform());
  auto& renderer = shadowObject.AddComponent<Zr::Engine::MeshRenderer>();
  auto material = std::make_shared<Zr::Engine::Material>("Unlit");
  material->SetFloat("_Alpha", 1.0f);
  renderer.SetSharedMaterial(material);
  auto& shadow = shadowObject.AddComponent<BlobShadow>();
  shadow.m_renderer = &renderer;

  t.Tick();
  shadow.UpdateBlobShadow(true, true);
  // On the ground the shadow sits 0.65 below the character's origin, here 2 - 0.65 = 1.35.
  EXPECT_FLOAT_EQ(shadow.ShadowY(), 2.0f - 0.65f);
  EXPECT_FLOAT_EQ(renderer.GetMaterial()->GetFloat("_Alpha"), 1.0f);
  EXPECT_NEAR(shadowObject.GetTransform().Position().y, 1.35f, 1e-5f);

  int frames = 0;
  // The counter goes up after each update, so on exit it equals the number of airborne updates
  // made, including the one that disabled the renderer. The limit of 200 ends the loop if the fade
  // never finishes. After 53 steps of 0.05 the character is at 2 + 2.65 = 4.65.
  for (; frames < 200 && renderer.Enabled(); ++frames) {
    character.GetTransform().SetLocalPosition({3, 2.0f + 0.05f * static_cast<float>(frames + 1), 4});
    t.Tick();
    shadow.UpdateBlobShadow(true, false);
    EXPECT_FLOAT_EQ(shadow.ShadowY(), 1.35f);  // never rises while airborne
  }
  EXPECT_EQ(frames, 53);
  // Landing lower moves it down at once and shows it again.
  character.GetTransform().SetLocalPosition({3, 0.5f, 4});
  t.Tick();
  shadow.UpdateBlobShadow(true, true);
  EXPECT_TRUE(renderer.Enabled());
  EXPECT_FLOAT_EQ(shadow.ShadowY(), 0.5f - 0.65f);
  // A false first argument hides the shadow even though the character is on the ground.
  shadow.UpdateBlobShadow(false, true);
  EXPECT_FALSE(renderer.Enabled());
}

TEST(Lighting, PropertyBlockValuesAddUpAndMaterialValuesStayApart) {
  RenderingTests::TestWorld t;
  auto& object = t.W->CreateGameObject("Prop");
  auto& renderer = object.AddComponent<Zr::Engine::MeshRenderer>();
  auto shared = std::make_shared<Zr::Engine::Material>("Lit");
  renderer.SetSharedMaterial(shared);
  const int dissolve = Shader::PropertyToID("_DissolveAmount");
  MaterialUtil::AddColorProperty(renderer, ShaderPropertyNameIds::TeamColor(), {1, 0, 0, 1});
  MaterialUtil::AddFloatProperty(renderer, dissolve, 0.25f);
  // The colour is read back after the float was added, which shows that the second call kept the
  // first value in the block.
  EXPECT_EQ(MaterialUtil::GetColorProperty(renderer, ShaderPropertyNameIds::TeamColor()),
            glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(MaterialUtil::GetFloatPropertyProperty(renderer, dissolve), 0.25f);
  EXPECT_FALSE(shared->HasProperty(dissolve));

  // SetColor writes the renderer's own copies; GetColor reads the shared material.
  MaterialUtil::SetFloat(renderer, ShaderPropertyNameIds::EmissionGenericMultiplier(), 3.0f);
  EXPECT_EQ(renderer.GetMaterial()->GetFloat(ShaderPropertyNameIds::EmissionGenericMultiplier()), 3.0f);
  EXPECT_FALSE(shared->HasProperty(ShaderPropertyNameIds::EmissionGenericMultiplier()));

  auto overlay = std::make_shared<Zr::Engine::Material>("Overlay");
  auto& child =
      t.W->CreateGameObject("Child", &object.GetTransform()).AddComponent<Zr::Engine::MeshRenderer>();
  // Adding by object reaches the child renderers too. The child had no materials, so the overlay
  // becomes its only one, while the parent keeps its shared material in front.
  MaterialUtil::AddMaterial(object, overlay);
  EXPECT_EQ(renderer.SharedMaterials().size(), 2u);
  EXPECT_EQ(child.SharedMaterials(), std::vector<std::shared_ptr<Zr::Engine::Material>>{overlay});
  // The overlay is added to the parent a second time, yet one removal must leave just the shared
  // material there.
  MaterialUtil::AddMaterial(overlay, {&renderer});
  MaterialUtil::RemoveMaterial(object, overlay);
  EXPECT_EQ(renderer.SharedMaterials().size(), 1u);
  EXPECT_TRUE(child.SharedMaterials().empty());
}

TEST(Lighting, LightProbeVectorsPackTheNineCoefficientsPerChannel) {
  LightProbeUtility::Coefficients sh{};
  // Every coefficient encodes its own place as 10 * channel + index, so 23 is blue's coefficient 3
  // and a swapped channel or index shows up in the expected vectors.
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < 9; ++i) sh[c][i] = static_cast<float>(10 * c + i);
  const auto v = LightProbeUtility::Pack(sh);
  // The A vectors hold coefficients 3, 1, 2 and then 0 minus 6; for blue the last one is 20 - 26 =
  // -6.
  EXPECT_EQ(v[0], glm::vec4(3, 1, 2, 0 - 6));       // A red
  EXPECT_EQ(v[2], glm::vec4(23, 21, 22, 20 - 26));  // A blue
  // The B vectors follow the three A vectors, so green is at 3 + 1 = 4. They hold coefficients 4,
  // 6, three times 5, and 7.
  EXPECT_EQ(v[4], glm::vec4(14, 16, 3 * 15, 17));   // B green
  // The last vector takes coefficient 8 of each channel in the order red, blue, green.
  EXPECT_EQ(v[6], glm::vec4(8, 28, 18, 1));         // C
  Zr::Engine::MaterialPropertyBlock block;
  LightProbeUtility::SetSHCoefficients(sh, block);
  EXPECT_EQ(block.GetVector(Shader::PropertyToID("_SHC")), v[6]);
}

TEST(Lighting, DistanceScalingFollowsTheFirstCameraAndReportsAMissingOne) {
  RenderingTests::TestWorld t;
  auto& marker = t.W->CreateGameObject("Marker");
  marker.GetTransform().SetLocalScale({2, 2, 2});
  marker.AddComponent<DistanceBasedScaling>();
  // No camera exists yet, so this tick has to log an error.
  t.Tick();
  ASSERT_FALSE(t.Errors.empty());
  EXPECT_NE(t.Errors.back().find("Camera not found"), std::string::npos);

  auto& camera = t.W->CreateGameObject("Camera");
  camera.AddComponent<Zr::Engine::Camera>();
  // The second marker stays at the origin, so the distance is 27.5: (27.5 - 5) / 45 = 0.5, and 0.5
  // + 0.5 * 1.5 = 1.25.
  camera.GetTransform().SetLocalPosition({0, 0, 27.5f});
  auto& other = t.W->CreateGameObject("Marker2");
  other.AddComponent<DistanceBasedScaling>();
  t.Tick();
  // Halfway between 5 and 50: halfway between 0.5 and 2.
  EXPECT_NEAR(other.GetTransform().LocalScale().x, 1.25f, 1e-5f);
}

}  // namespace
