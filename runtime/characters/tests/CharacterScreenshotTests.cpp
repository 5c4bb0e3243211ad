// Characters of every class driven by their animation controller from simulated states, drawn
// with the GL backend: mid-run, and downed in the ragdoll. Compared with the reference pictures.
#include "RenderTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/Renderer.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <physics/Physics3D.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/Module.h"

namespace RenderTests {
namespace {

using namespace ZibbleRaiders::Character;
namespace Sim = ZibbleRaiders::Simulation;
using Simkit::EntityRef;

class FrameOnly final : public ZibbleRaiders::Managers::IGameplayManager {
 public:
  Simkit::Frame* Current = nullptr;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  ZibbleRaiders::Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  EntityRef LocalPlayerEntity() const override { return EntityRef::None; }
  EntityRef LocalCharacterEntity() const override { return EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(ZibbleRaiders::Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

Simkit::FrameConfig Config() {
  static const bool once = [] {
    Module();
    Sim::RegisterGameTypes();
    return true;
  }();
  (void)once;
  Simkit::FrameConfig c;
  c.PlayerCount = 1;
  c.MaxEntities = 64;
  c.HeapReserve = uint64_t{4} << 20;
  return c;
}

Simkit::FP Fp(float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0))); }

// Bone chains of the humanoid skeleton, each from a kinematic root outward.
std::vector<CharacterRagdoll::JointChainDef> HumanoidChains(Zr::Engine::Transform& model) {
  const std::vector<std::vector<std::string>> chains = {
      {"Root", "Root/Hips", "Root/Hips/Spine", "Root/Hips/Spine/Chest", "Root/Hips/Spine/Chest/Neck",
       "Root/Hips/Spine/Chest/Neck/Head"},
      {"Root/Hips/Spine/Chest", "Root/Hips/Spine/Chest/UpperArm.L",
       "Root/Hips/Spine/Chest/UpperArm.L/LowerArm.L", "Root/Hips/Spine/Chest/UpperArm.L/LowerArm.L/Hand.L"},
      {"Root/Hips/Spine/Chest", "Root/Hips/Spine/Chest/UpperArm.R",
       "Root/Hips/Spine/Chest/UpperArm.R/LowerArm.R", "Root/Hips/Spine/Chest/UpperArm.R/LowerArm.R/Hand.R"},
      {"Root/Hips", "Root/Hips/UpperLeg.L", "Root/Hips/UpperLeg.L/LowerLeg.L",
       "Root/Hips/UpperLeg.L/LowerLeg.L/Foot.L"},
      {"Root/Hips", "Root/Hips/UpperLeg.R", "Root/Hips/UpperLeg.R/LowerLeg.R",
       "Root/Hips/UpperLeg.R/LowerLeg.R/Foot.R"},
  };
  std::vector<CharacterRagdoll::JointChainDef> out;
  for (const auto& chain : chains) {
    CharacterRagdoll::JointChainDef def;
    for (const auto& path : chain) {
      Zr::Engine::Transform* bone = model.Find(path);
      EXPECT_NE(bone, nullptr) << path;
      if (bone != nullptr)
        def.Joints.push_back({Zr::Engine::Ref<Zr::Engine::Transform>(*bone), 1.0f, 1.0f, 60.0f});
    }
    out.push_back(std::move(def));
  }
  return out;
}

struct CharacterShot : GlTest {
  Simkit::AssetDB Assets;
  Sim::RuntimeConfig Runtime;
  std::unique_ptr<Simkit::Frame> Frame;
  std::shared_ptr<FrameOnly> Manager = std::make_shared<FrameOnly>();
  std::vector<Zr::Engine::GameObject*> Characters;

  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    World->Assets().SetContentRoot(ZR_CONTENT_DIR);
    World->Assets().MountFolder(ZR_GENERATED_DIR);
    Frame = std::make_unique<Simkit::Frame>(Config());
    Frame->Context() = {nullptr, &Assets, &Runtime, nullptr};
    auto config = std::make_unique<Sim::CharacterConfig>();
    config->Id = 500;
    config->Path = "Characters/Test";
    config->MaxSpeed = Simkit::FP::FromInt(6);
    Assets.Add(std::move(config));
    Manager->Current = Frame.get();
    AddSun(*World, {40, 155, 0});
    World->Assets().Load<Zr::Engine::Template>("props/ground");
    World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("props/ground"))
        .GetTransform()
        .SetLocalScale({8, 1, 6});
  }

  // A character of the class, its entity in the frame in `state`, moving at `velocity`.
  void Spawn(const std::string& cls, glm::vec3 position, const glm::quat& rotation, Sim::CharacterState state,
             glm::vec3 velocity) {
    const EntityRef e = Frame->Create();
    Frame->Add<Simkit::Transform3D>(e, Simkit::Transform3D{});
    Simkit::Physics::PhysicsBody3D body{};
    body.Velocity = {Fp(velocity.x), Fp(velocity.y), Fp(velocity.z)};
    Frame->Add<Simkit::Physics::PhysicsBody3D>(e, body);
    Sim::Character character{};
    character.State = state;
    character.CharacterConfig = {500};
    character.SlideStartTime = -Simkit::FP::One;
    character.GroundCollision.GroundLocalPosition = {Simkit::FP::Zero, Simkit::FP::One, Simkit::FP::Zero};
    Frame->Add<Sim::Character>(e, character);

    auto& model = World->Instantiate(*World->Assets().Load<Zr::Engine::Template>("characters/" + cls),
                                     position, rotation);
    model.AddComponent<Simkit::EntityView>().EntityRef = e;
    // At the body's middle, so the floor (at most half a unit below it) is the ground.
    auto& holder = World->CreateGameObject("Ragdoll");
    holder.GetTransform().SetParent(&model.GetTransform(), false);
    holder.GetTransform().SetLocalPosition({0, 0.55f, 0});
    auto& ragdoll = holder.AddComponent<CharacterRagdoll>();
    ragdoll.Chains = HumanoidChains(model.GetTransform());
    ragdoll.FloorHeight = 0.06f;
    ragdoll.Build();
    auto& controller = model.AddComponent<CharacterAnimationController>();
    controller.SetGameplayManager(Manager);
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
