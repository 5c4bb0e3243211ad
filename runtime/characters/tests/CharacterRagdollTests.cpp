#include <gtest/gtest.h>

#include <cmath>

#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>
#include <glm/gtc/quaternion.hpp>

#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/Module.h"

using ZibbleRaiders::Character::CharacterRagdoll;

namespace {

constexpr float kDt = CharacterRagdoll::FixedDT;

// A ragdoll object at the origin with a chain of bones hanging below each other.
struct Chain {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Zr::Engine::GameObject* Root = nullptr;
  std::vector<Zr::Engine::Transform*> Bones;
  CharacterRagdoll* Ragdoll = nullptr;

  // `offsets`: each bone's local position below the previous one.
  explicit Chain(const std::vector<glm::vec3>& offsets, float angleLimit = 180.0f, float force = 0.0f) {
    ZibbleRaiders::Character::Module();
    Root = &World.CreateGameObject("Character");
    Zr::Engine::Transform* parent = &Root->GetTransform();
    CharacterRagdoll::JointChainDef chain;
    for (size_t i = 0; i < offsets.size(); ++i) {
      Zr::Engine::GameObject& bone = World.CreateGameObject("Bone" + std::to_string(i));
      bone.GetTransform().SetParent(parent, false);
      bone.GetTransform().SetLocalPosition(offsets[i]);
      Bones.push_back(&bone.GetTransform());
      parent = &bone.GetTransform();
      chain.Joints.push_back(
          {Zr::Engine::Ref<Zr::Engine::Transform>(bone.GetTransform()), force, 0.0f, angleLimit});
    }
    Ragdoll = &Root->AddComponent<CharacterRagdoll>();
    Ragdoll->Chains = {chain};
    Ragdoll->Gravity = glm::vec3(0.0f);
    Ragdoll->Build();
    Ragdoll->SetEnabled(true);
  }
};

}  // namespace

TEST(CharacterRagdoll, BuildsKinematicRootsAndDynamicChildren) {
  Chain c({{0, 2, 0}, {0, -0.5f, 0}, {0, -0.5f, 0}});
  ASSERT_EQ(c.Ragdoll->BoneCount(), 3);
  ASSERT_EQ(c.Ragdoll->JointCount(), 2);
  EXPECT_TRUE(c.Ragdoll->GetBoneState(0).Kinematic);
  EXPECT_FALSE(c.Ragdoll->GetBoneState(1).Kinematic);
  EXPECT_FALSE(c.Ragdoll->GetBoneState(2).Kinematic);
  EXPECT_FLOAT_EQ(c.Ragdoll->GetJointState(0).Length, 0.5f);

  CharacterRagdoll::JointChainDef broken;
  broken.Joints.resize(2);
  c.Ragdoll->Chains = {broken};
  EXPECT_THROW(c.Ragdoll->Build(), Zr::ArgumentNullException);
}

TEST(CharacterRagdoll, ABoneLandingBelowTheFloorStaysOnItAndKeepsThreeQuartersOfItsVelocity) {
  // The root at the object's height: the floor is half a unit below it, whatever FloorHeight says.
  Chain c({{0, 0, 0}, {0, -0.49f, 0}});
  c.Ragdoll->FloorHeight = 10.0f;
  CharacterRagdoll::BoneState& child = c.Ragdoll->GetBoneState(1);
  child.Velocity = glm::vec3(1.0f, -3.0f, 2.0f);
  c.Ragdoll->UpdateRagdoll();
  // At its rest length below a kinematic parent: the position stays, the velocity along the joint
  // (3 down) loses half; then the fall ends on the floor with 0.75 of every axis.
  EXPECT_NEAR(child.Position.y, -0.5f, 1e-6f);
  EXPECT_NEAR(child.Position.x, 1.0f * kDt, 1e-6f);
  EXPECT_NEAR(child.Position.z, 2.0f * kDt, 1e-6f);
  EXPECT_NEAR(child.Velocity.x, 0.75f, 1e-5f);
  EXPECT_NEAR(child.Velocity.y, -1.5f * 0.75f, 1e-5f);
  EXPECT_NEAR(child.Velocity.z, 1.5f, 1e-5f);
}

TEST(CharacterRagdoll, AChainFallingUnderGravityEndsOnTheFloor) {
  Chain c({{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}});
  c.Ragdoll->Gravity = glm::vec3(0, -9.81f, 0);
  c.Ragdoll->FloorHeight = -0.3f;
  for (int frame = 0; frame < 240; ++frame) {
    c.Ragdoll->Step(1.0f / 60.0f);
    for (int b = 1; b < 3; ++b)
      ASSERT_GE(c.Ragdoll->GetBoneState(b).Position.y, -0.5f - 1e-4f) << "frame " << frame;
  }
  // The tip rests on the floor (min(-0.3, 0 - 0.5)), the links keep their length.
  EXPECT_NEAR(c.Ragdoll->GetBoneState(2).Position.y, -0.5f, 0.05f);
  EXPECT_NEAR(glm::distance(c.Bones[0]->Position(), c.Bones[1]->Position()), 0.5f, 1e-4f);
}

TEST(CharacterRagdoll, FrameTimeRunsWholeFixedSteps) {
  struct Case {
    float frame;
    int steps;
  };
  for (const Case k : {Case{1.0f / 60.0f, 2}, Case{1.0f / 200.0f, 0}}) {
    Chain c({{0, 5, 0}, {0, -0.5f, 0}});
    c.Ragdoll->Gravity = glm::vec3(0, -12.0f, 0);
    // The child falls straight along its joint, so only the gravity of each step is left half of.
    c.Ragdoll->GetBoneState(1).Velocity = glm::vec3(0.0f);
    c.Ragdoll->Step(k.frame);
    float expected = 0.0f;
    for (int i = 0; i < k.steps; ++i) expected = (expected - 12.0f * kDt) * 0.5f;
    EXPECT_NEAR(c.Ragdoll->GetBoneState(1).Velocity.y, expected, 1e-5f) << k.frame;
  }
}

TEST(CharacterRagdoll, SwingStaysWithinItsAngleLimit) {
  Chain c({{0, 1, 0}, {0, -1, 0}}, 10.0f);
  // The simulated child lies 30 degrees off the bone's direction.
  CharacterRagdoll::BoneState& child = c.Ragdoll->GetBoneState(1);
  const float a = glm::radians(30.0f);
  child.Position = c.Bones[0]->Position() + glm::vec3(std::sin(a), -std::cos(a), 0.0f);
  c.Ragdoll->ApplyBoneTransforms();
  const glm::quat turned = c.Bones[0]->LocalRotation();
  EXPECT_NEAR(glm::degrees(glm::angle(turned)), 10.0f, 0.01f);
  // The point is back on the bone, 10 degrees out.
  const glm::vec3 dir = glm::normalize(child.Position - c.Bones[0]->Position());
  EXPECT_NEAR(glm::degrees(std::acos(glm::dot(dir, glm::vec3(0, -1, 0)))), 10.0f, 0.01f);
  EXPECT_NEAR(glm::distance(child.Position, c.Bones[1]->Position()), 0.0f, 1e-5f);
}

TEST(CharacterRagdoll, ChainsAreAuthoredInATemplate) {
  ZibbleRaiders::Character::Module();
  Zr::Engine::World world;
  auto templ = Zr::Engine::Template::FromText(R"({"name": "Character", "children": [
      {"name": "Root", "children": [{"name": "Hips", "transform": {"position": [0, 1, 0]},
        "children": [{"name": "Spine", "transform": {"position": [0, 0.3, 0]}}]}]},
      {"name": "Ragdoll", "components": [{"type": "ZibbleRaiders.Character.CharacterRagdoll", "fields": {
        "FloorHeight": 0.05, "Chains": [{"Joints": [
          {"Bone": {"ref": "Root"}, "Force": 1, "Damping": 1, "AngleLimit": 60},
          {"Bone": {"ref": "Root/Hips"}, "Force": 2, "Damping": 1, "AngleLimit": 60},
          {"Bone": {"ref": "Root/Hips/Spine"}, "Force": 3, "Damping": 1, "AngleLimit": 45}]}]}}]}]})",
                                              "test/ragdoll");
  auto& character = world.Instantiate(*templ);
  auto* ragdoll = character.GetComponentInChildren<CharacterRagdoll>(true);
  ASSERT_NE(ragdoll, nullptr);
  ASSERT_EQ(ragdoll->JointCount(), 2);
  EXPECT_EQ(ragdoll->GetBoneState(2).Bone, character.GetTransform().Find("Root/Hips/Spine"));
  EXPECT_FLOAT_EQ(ragdoll->GetJointState(1).Def.AngleLimit, 45.0f);
  EXPECT_FLOAT_EQ(ragdoll->GetJointState(1).Length, 0.3f);
}
