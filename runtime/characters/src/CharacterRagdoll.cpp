/*
 * Simulates chains of bones as points held at set distances, then turns the parent bones so the
 * skeleton follows those points. Build flattens the chains into a bone list and a joint list
 * linked by index, and must run before a step can move anything. LateUpdate then reads kinematic
 * bones and rest-pose targets, runs zero or more fixed steps on the shared bone states, and writes
 * rotations back. Joint order matters, because a joint reads world positions that earlier joints
 * have already turned.
 */
#include "ZibbleRaiders/Character/CharacterRagdoll.h"

#include <algorithm>
#include <cmath>

#include <Engine/World.h>
#include <Zr/Exceptions.h>
#include <glm/gtx/quaternion.hpp>

namespace ZibbleRaiders::Character {

namespace {

glm::vec3 Direction(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 d = to - from;
  const float length = glm::length(d);
  return length < 0.00001f ? glm::vec3(0.0f) : d / length;
}

// The shortest rotation from a to b; identity when either is zero.
glm::quat FromToRotation(const glm::vec3& a, const glm::vec3& b) {
  // Both inputs come from Direction, so their length is 1 or 0 and 0.5 tells the two apart.
  if (glm::length(a) < 0.5f || glm::length(b) < 0.5f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  const float cosine = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
  if (cosine < -0.999999f) {
    // Opposite: any axis across a.
    glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), a);
    if (glm::length(axis) < 0.00001f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  return glm::rotation(a, b);
}

}  // namespace

// A bone already known returns its existing index, so chains that share a bone share one state.
// States are only appended, which keeps the indices stored in joints valid until the next Build.
int32_t CharacterRagdoll::GetOrAddBoneState(Zr::Engine::Transform* bone) {
  if (bone == nullptr) throw Zr::ArgumentNullException("bone", "bone");
  for (int32_t i = 0; i < m_boneStates.count; ++i)
    if (m_boneStates.items[static_cast<size_t>(i)].Bone == bone) return i;
  BoneState state;
  state.Bone = bone;
  state.Position = state.LastPosition = bone->Position();
  state.DefaultLocalRotation = bone->LocalRotation();
  state.DefaultPoseSpacePosition = GetTransform().InverseTransformPoint(bone->Position());
  m_boneStates.Add(state);
  return m_boneStates.count - 1;
}

void CharacterRagdoll::Build() {
  m_boneStates = Utils::GrowArray<BoneState>(1);
  m_jointStates = Utils::GrowArray<JointState>(1);
  for (const JointChainDef& chain : Chains) {
    for (size_t j = 0; j + 1 < chain.Joints.size(); ++j) {
      const int32_t p = GetOrAddBoneState(chain.Joints[j].Bone.Get());
      const int32_t c = GetOrAddBoneState(chain.Joints[j + 1].Bone.Get());
      BoneState& child = GetBoneState(c);
      // A bone that is a child in some joint is simulated; one that is only a parent keeps its
      // initial flag. The joint below takes its settings from the child's entry, so Joints A, B, C
      // give A-B with B's settings and B-C with C's.
      child.Kinematic = false;
      const float length = glm::distance(GetBoneState(p).Bone->Position(), child.Bone->Position());
      m_jointStates.Add(JointState{p, c, length, chain.Joints[j + 1]});
    }
  }
  m_built = true;
}

void CharacterRagdoll::Awake() {
  Build();
  SetEnabled(StartEnabled);
}

void CharacterRagdoll::OnEnable() {
  if (m_built) ResetBonePositions();
}

void CharacterRagdoll::LateUpdate() { Step(GetWorld().Time().DeltaTime); }

void CharacterRagdoll::ResetBonePositions() {
  const Zr::Engine::Transform& root = GetTransform();
  for (int32_t i = 0; i < m_boneStates.count; ++i) {
    BoneState& b = m_boneStates.items[static_cast<size_t>(i)];
    b.Position = b.Bone->Position();
    b.TargetPosition = root.TransformPoint(b.DefaultPoseSpacePosition);
    // Starting from the target keeps any distance moved while disabled out of the next
    // TargetVelocity.
    b.LastPosition = b.TargetPosition;
  }
}

void CharacterRagdoll::CopyKinematicBones(float deltaTime) {
  const Zr::Engine::Transform& root = GetTransform();
  for (int32_t i = 0; i < m_boneStates.count; ++i) {
    BoneState& b = m_boneStates.items[static_cast<size_t>(i)];
    if (b.Kinematic) b.Position = b.Bone->Position();
    const glm::vec3 target = root.TransformPoint(b.DefaultPoseSpacePosition);
    // A zero-length frame moves no target.
    b.TargetVelocity = deltaTime > 0.0f ? (target - b.LastPosition) / deltaTime : glm::vec3(0.0f);
    b.TargetPosition = target;
    b.LastPosition = target;
  }
}

void CharacterRagdoll::Step(float deltaTime) {
  CopyKinematicBones(deltaTime);
  m_timeAccumulation += deltaTime;
  // If FixedDT were 0.02, a frame of 0.05 would run two steps and carry 0.01 over. A short frame
  // may run none and still pose the bones.
  while (m_timeAccumulation >= FixedDT) {
    m_timeAccumulation -= FixedDT;
    UpdateRagdoll();
  }
  ApplyBoneTransforms();
}

void CharacterRagdoll::UpdateRagdoll() {
  constexpr float dt = FixedDT;
  for (int32_t i = 0; i < m_boneStates.count; ++i) {
    BoneState& b = m_boneStates.items[static_cast<size_t>(i)];
    if (!b.Kinematic) b.Velocity += Gravity * dt;
  }
  for (int32_t j = 0; j < m_jointStates.count; ++j) {
    const JointState& joint = m_jointStates.items[static_cast<size_t>(j)];
    BoneState& p = GetBoneState(joint.ParentBoneIndex);
    BoneState& c = GetBoneState(joint.BoneIndex);
    const glm::vec3 n = Direction(p.Position, c.Position);
    const float length = joint.Length;
    if (p.Kinematic) {
      // Half the error goes per step: with the parent at 0, the child at 2 and a length of 1, the
      // child moves to 1.5. Velocity along the joint is halved as well.
      c.Position += ((p.Position + n * length) - c.Position) * 0.5f;
      c.Velocity -= n * 0.5f * glm::dot(n, c.Velocity);
    } else {
      // Both ends close in on a midpoint taken before either moves: 0 and 2 with length 1 become
      // 0.25 and 1.75.
      const glm::vec3 m = (p.Position + c.Position) * 0.5f;
      c.Position += ((m + n * (length * 0.5f)) - c.Position) * 0.5f;
      p.Position += ((m - n * (length * 0.5f)) - p.Position) * 0.5f;
      c.Velocity -= n * 0.5f * glm::dot(n, c.Velocity);
      p.Velocity -= n * 0.5f * glm::dot(n, p.Velocity);
    }
    c.Velocity += (c.TargetPosition - c.Position) * joint.Def.Force * dt;
    // Damping pulls towards the target's velocity, not towards zero, so it does not drag on a
    // moving character.
    c.Velocity += (c.TargetVelocity - c.Velocity) * joint.Def.Damping * dt;
  }
  // Never above half a unit below the character's root.
  const float floor = std::min(FloorHeight, GetTransform().Position().y - 0.5f);
  for (int32_t i = 0; i < m_boneStates.count; ++i) {
    BoneState& b = m_boneStates.items[static_cast<size_t>(i)];
    if (b.Kinematic) continue;
    b.Position += b.Velocity * dt;
    if (b.Position.y < floor) {
      b.Position.y = floor;
      b.Velocity *= 0.75f;
    }
  }
}

void CharacterRagdoll::ApplyBoneTransforms() {
  for (int32_t j = 0; j < m_jointStates.count; ++j) {
    const JointState& joint = m_jointStates.items[static_cast<size_t>(j)];
    BoneState& p = GetBoneState(joint.ParentBoneIndex);
    BoneState& c = GetBoneState(joint.BoneIndex);
    // Back to the rest rotation first; otherwise each frame's turn would pile onto the last.
    p.Bone->SetLocalRotation(p.DefaultLocalRotation);
    const glm::vec3 origin = p.Bone->Position();
    const glm::vec3 a = Direction(origin, c.Bone->Position());
    const glm::vec3 b = Direction(origin, c.Position);
    glm::quat q = FromToRotation(a, b);
    // w is the cosine of half the angle, and q and -q are the same turn, hence fabs. A w of 0.7071
    // gives 45 degrees, doubled to 90.
    const float cosine = std::min(std::fabs(q.w), 1.0f);
    const float angle = cosine > 0.999999f ? 0.0f : glm::degrees(2.0f * std::acos(cosine));
    // With AngleLimit 30 and an angle of 90 the slerp goes a third of the way, to 30 degrees.
    // Skipping zero avoids dividing by it.
    if (angle != 0.0f)
      q = glm::slerp(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), q, std::min(1.0f, joint.Def.AngleLimit / angle));
    p.Bone->SetRotation(q * p.Bone->Rotation());
    // The turn may be cut short by the limit and never stretches the bone, so the point is moved
    // to where the bone really ended up.
    c.Position = c.Bone->Position();
  }
}

void CharacterRagdoll::ApplyRandomForce() {
  auto next = [this] {
    // A xorshift generator: a state of zero would stay zero, so m_random has to start nonzero.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return static_cast<float>(m_random) / 4294967296.0f;
  };
  for (int32_t i = 0; i < m_boneStates.count; ++i) {
    const float x = next(), y = next(), z = next();
    m_boneStates.items[static_cast<size_t>(i)].Velocity +=
        glm::vec3((x - 0.5f) * 10.0f, (y - 0.5f) * 10.0f, (z - 0.5f) * 10.0f);
  }
}

void CharacterRagdoll::JointDef::Reflect(Zr::ClassBuilder<JointDef>& c) {
  c.Name("ZibbleRaiders.Character.CharacterRagdoll.JointDef")
      .Field<&JointDef::Bone>("Bone")
      .Field<&JointDef::Force>("Force")
      .Field<&JointDef::Damping>("Damping")
      .Field<&JointDef::AngleLimit>("AngleLimit");
}

void CharacterRagdoll::JointChainDef::Reflect(Zr::ClassBuilder<JointChainDef>& c) {
  c.Name("ZibbleRaiders.Character.CharacterRagdoll.JointChainDef").Field<&JointChainDef::Joints>("Joints");
}

void CharacterRagdoll::Reflect(Zr::ClassBuilder<CharacterRagdoll>& c) {
  c.Name("ZibbleRaiders.Character.CharacterRagdoll")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&CharacterRagdoll::Chains>("Chains")
      .Field<&CharacterRagdoll::Gravity>("Gravity")
      .Field<&CharacterRagdoll::FloorHeight>("FloorHeight")
      .Field<&CharacterRagdoll::StartEnabled>("StartEnabled");
}

}  // namespace ZibbleRaiders::Character
