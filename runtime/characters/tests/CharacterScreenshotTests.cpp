// Characters of every class driven by their animation controller from simulated states, drawn
// with the GL backend: mid-run, and downed in the ragdoll. Compared with the reference pictures.
#include "RenderTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/Renderer.h>
#include <ZibbleRaiders/Character/Testing/CharacterTesting.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/CharacterRagdoll.h"

namespace RenderTests {
namespace {

using namespace ZibbleRaiders::Character;
namespace Sim = ZibbleRaiders::Simulation;
namespace Testing = ZibbleRaiders::Character::Testing;
using Simkit::EntityRef;

struct CharacterShot : GlTest {
  std::unique_ptr<Testing::CharacterFrame> Match;
  std::vector<Zr::Engine::GameObject*> Characters;

  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
    Match = std::make_unique<Testing::CharacterFrame>(6.0f);
    AddSun(*World, {40, 155, 0});
    World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("props/ground"))
        .GetTransform()
        .SetLocalScale({8, 1, 6});
  }

  // A character of the class, its entity in the frame in `state`, moving at `velocity`.
  void Spawn(const std::string& cls, glm::vec3 position, const glm::quat& rotation, Sim::CharacterState state,
             glm::vec3 velocity) {
    const EntityRef e = Match->AddCharacter(state);
    Match->Set(e, state, velocity, true);

    auto& model = World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("characters/" + cls),
                                     position, rotation);
    model.AddComponent<Simkit::EntityView>().EntityRef = e;
    // At the body's middle, so the floor (at most half a unit below it) is the ground.
    auto& holder = World->CreateGameObject("Ragdoll");
    holder.GetTransform().SetParent(&model.GetTransform(), false);
    holder.GetTransform().SetLocalPosition({0, 0.55f, 0});
    auto& ragdoll = holder.AddComponent<CharacterRagdoll>();
    ragdoll.Chains = Testing::HumanoidChains(model.GetTransform());
    ragdoll.FloorHeight = 0.06f;
    ragdoll.Build();
    auto& controller = model.AddComponent<CharacterAnimationController>();
    controller.SetGameplayManager(Match->Manager);
    model.GetComponent<Simkit::EntityView>()->OnEntityInstantiated(nullptr);
    if (auto* renderer = model.GetComponentInChildren<Zr::Engine::SkinnedMeshRenderer>())
      renderer->GetMaterial()->SetColor("_TeamColor", {0.9f, 0.25f, 0.15f, 1.0f});
    Characters.push_back(&model);
  }
};

const char* kClasses[] = {"assault", "medic", "engineer", "scout"};

TEST_F(CharacterShot, EveryClassMidRun) {
  AddCamera(*World, {3.2f, 1.6f, 4.2f}, {0, 0.9f, 0});
  for (int i = 0; i < 4; ++i)
    Spawn(kClasses[i], {-2.4f + 1.6f * static_cast<float>(i), 0, 0}, glm::quat(1, 0, 0, 0),
          Sim::CharacterState::Run, {0, 0, 6});
  auto image = RenderFrames(320, 180, 20);
  ExpectMatchesReference("characters_mid_run", image);
  // The run blend is full and the legs are apart.
  Zr::Engine::Animator* animator = Characters[0]->GetComponent<Zr::Engine::Animator>();
  EXPECT_NEAR(animator->GetFloat("MoveBlend"), 1.0f, 1e-4f);
  auto* left = Characters[0]->GetTransform().Find("Root/Hips/UpperLeg.L/LowerLeg.L/Foot.L");
  auto* right = Characters[0]->GetTransform().Find("Root/Hips/UpperLeg.R/LowerLeg.R/Foot.R");
  EXPECT_GT(std::abs(left->Position().z - right->Position().z), 0.25f);
}

TEST_F(CharacterShot, EveryClassDownedInTheRagdoll) {
  AddCamera(*World, {2.4f, 2.6f, 3.6f}, {0, 0.2f, -0.5f});
  // Downed bodies lean as they go; the ragdoll folds them onto the ground.
  for (int i = 0; i < 4; ++i)
    Spawn(kClasses[i], {-2.4f + 1.6f * static_cast<float>(i), 0, 0},
          glm::angleAxis(glm::radians(-12.0f - 4.0f * static_cast<float>(i)), glm::vec3(1, 0, 0.3f)),
          Sim::CharacterState::Downed, {0, 0, 0});
  auto image = RenderFrames(320, 180, 120);
  ExpectMatchesReference("characters_downed", image);
  for (auto* character : Characters) {
    EXPECT_FALSE(character->GetComponent<Zr::Engine::Animator>()->Enabled());
    EXPECT_TRUE(character->GetComponentInChildren<CharacterRagdoll>()->Enabled());
    // The head has come down from its standing height (1.6).
    EXPECT_LT(character->GetTransform().Find("Root/Hips/Spine/Chest/Neck/Head")->Position().y, 0.9f);
  }
}

}  // namespace
}  // namespace RenderTests
