#pragma once
// A character's ragdoll: a position-and-velocity solver over chains of bones, view side only.
// While on, bones hang from the kinematic roots of their chains, fall under gravity, are pulled
// softly towards the default pose around the character, bounce on a floor, and their rotations
// are rebuilt from the simulated points once per rendered frame. Steps at a fixed 1/120 s.
#include <cstdint>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/Transform.h>
#include <ZibbleRaiders/Utils/GrowArray.h>
#include <Zr/Reflection.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ZibbleRaiders::Character {

class CharacterRagdoll final : public Zr::Engine::Behaviour {
 public:
  static constexpr float FixedDT = 1.0f / 120.0f;

  struct JointDef {
    Zr::Engine::Ref<Zr::Engine::Transform> Bone;
    float Force = 0.0f;       // pull towards the default pose, per second
    float Damping = 0.0f;     // pull of the velocity towards the pose's, per second
    float AngleLimit = 0.0f;  // degrees
    static void Reflect(Zr::ClassBuilder<JointDef>& c);
  };
  struct JointChainDef {
    std::vector<JointDef> Joints;  // from the chain's root outward
    static void Reflect(Zr::ClassBuilder<JointChainDef>& c);
  };
  struct BoneState {
    Zr::Engine::Transform* Bone = nullptr;
    glm::vec3 Position{0.0f};
    glm::vec3 LastPosition{0.0f};
    glm::vec3 Velocity{0.0f};
    bool Kinematic = true;
    glm::quat DefaultLocalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 DefaultPoseSpacePosition{0.0f};
    glm::vec3 TargetPosition{0.0f};
    glm::vec3 TargetVelocity{0.0f};
  };
  struct JointState {
    int32_t ParentBoneIndex = 0;
    int32_t BoneIndex = 0;
    float Length = 0.0f;
    JointDef Def;
  };

  std::vector<JointChainDef> Chains;
  glm::vec3 Gravity{0.0f, -9.81f, 0.0f};
  float FloorHeight = 0.0f;
  bool StartEnabled = false;

  int32_t GetOrAddBoneState(Zr::Engine::Transform* bone);
  BoneState& GetBoneState(int32_t boneIndex) { return m_boneStates.items[static_cast<size_t>(boneIndex)]; }
  int32_t BoneCount() const { return m_boneStates.count; }
  int32_t JointCount() const { return m_jointStates.count; }
  const JointState& GetJointState(int32_t index) const {
    return m_jointStates.items[static_cast<size_t>(index)];
  }

  void ResetBonePositions();
  void CopyKinematicBones(float deltaTime);
  // One fixed step.
  void UpdateRagdoll();
  void ApplyBoneTransforms();
  // The per-frame work while on: copy, fixed steps for the elapsed time, rotation rebuild.
  void Step(float deltaTime);
  void ApplyRandomForce();

  // Builds the bone and joint states from the chains (done when the object is created).
  void Build();

  static void Reflect(Zr::ClassBuilder<CharacterRagdoll>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

 private:
  Utils::GrowArray<BoneState> m_boneStates{1};
  Utils::GrowArray<JointState> m_jointStates{1};
  float m_timeAccumulation = 0.0f;
  bool m_built = false;
  uint32_t m_random = 0x2545f491u;
};

}  // namespace ZibbleRaiders::Character
