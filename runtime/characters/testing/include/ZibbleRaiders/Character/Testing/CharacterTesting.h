/*
 * Gives character tests a real simulation frame to write into and a manager stub through which the
 * code under test reads it back. CharacterFrame owns the assets, the frame and a share of the
 * manager; AddCharacter creates an entity, and Set overwrites its state, velocity and ground
 * contact between updates. Nothing here steps a simulation, so a test has to write each change
 * itself. HumanoidChains stands apart from the frame and turns bone paths below a model into
 * ragdoll chain definitions.
 */
#pragma once
// Characters driven from a frame without a running game: a gameplay manager that only hands out
// that frame, character entities in it, and ragdoll chains over the generated humanoid skeleton.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Engine/Transform.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <physics/Physics3D.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>
#include <glm/glm.hpp>

#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/Module.h"

namespace ZibbleRaiders::Character::Testing {

// Views handed out by entity, as a test placed them.
class ViewsByEntity final : public Managers::IEntityViewCache {
 public:
  // Raw pointers that this cache does not own: a test adds a pair by hand and must keep the view
  // alive while lookups can still reach it.
  std::vector<std::pair<Simkit::EntityRef, Simkit::EntityView*>> Views;
  void UpdateViews(Simkit::SessionRunner&) override {}
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  // Linear search in insertion order, so if an entity was added twice the earlier view wins. An
  // entity that was never added gives null.
  Simkit::EntityView* GetView(Simkit::EntityRef entity) override {
    for (auto& [e, view] : Views)
      if (e == entity) return view;
    return nullptr;
  }
  void Deinit() override {}
};

// Verified and predicted are the same frame.
class FrameGameplayManager final : public Managers::IGameplayManager {
 public:
  Simkit::Frame* Current = nullptr;
  // Mutable because EntityViewCache() is const but has to return a pointer through which the cache
  // can be changed.
  mutable ViewsByEntity Views;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  Managers::IEntityViewCache* EntityViewCache() const override { return &Views; }
  Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  Simkit::EntityRef LocalPlayerEntity() const override { return Simkit::EntityRef::None; }
  Simkit::EntityRef LocalCharacterEntity() const override { return Simkit::EntityRef::None; }
  Simulation::Class LocalCharacterClass() const override { return Simulation::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  // Reports that there is no team and leaves the argument unwritten, while GetLocalTeamId answers
  // 0.
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

// Converts to fixed point with 16 fractional bits, rounding to the nearest raw step: 4.0 gives raw
// 262144, and 0.1 gives 6553.6, rounded to 6554.
inline Simkit::FP Fp(float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0))); }

// A frame with a character config (id 500) and characters in it.
struct CharacterFrame {
  static constexpr uint64_t ConfigId = 500;
  // The frame's context keeps the addresses of Assets and Runtime. They are declared before Frame
  // so that they are destroyed after it, and the struct must stay where it was built.
  Simkit::AssetDB Assets;
  Simulation::RuntimeConfig Runtime;
  std::unique_ptr<Simkit::Frame> Frame;
  std::shared_ptr<FrameGameplayManager> Manager = std::make_shared<FrameGameplayManager>();

  explicit CharacterFrame(float maxSpeed = 4.0f) {
    // A function-local static runs the registration once per process, however many frames the
    // tests build, and ahead of the first one.
    static const bool once = [] {
      Module();
      Simulation::RegisterGameTypes();
      return true;
    }();
    (void)once;
    Simkit::FrameConfig c;
    c.PlayerCount = 1;
    c.MaxEntities = 256;
    c.HeapReserve = uint64_t{8} << 20;
    Frame = std::make_unique<Simkit::Frame>(c);
    Frame->Context() = {nullptr, &Assets, &Runtime, nullptr};
    auto config = std::make_unique<Simulation::CharacterConfig>();
    config->Id = ConfigId;
    config->Path = "Characters/Test";
    // The config has to be complete before it is moved into Assets below, as the local pointer is
    // empty after that.
    config->MaxSpeed = Fp(maxSpeed);
    Assets.Add(std::move(config));
    // A plain pointer into Frame: a component that still shares the manager after this struct is
    // gone must not use it.
    Manager->Current = Frame.get();
  }

  Simkit::EntityRef AddCharacter(Simulation::CharacterState state) {
    const Simkit::EntityRef e = Frame->Create();
    Frame->Add<Simkit::Transform3D>(e, Simkit::Transform3D{});
    Frame->Add<Simkit::Physics::PhysicsBody3D>(e, Simkit::Physics::PhysicsBody3D{});
    Simulation::Character character{};
    character.State = state;
    character.CharacterConfig = {ConfigId};
    character.SlideStartTime = -Simkit::FP::One;
    Frame->Add<Simulation::Character>(e, character);
    // Set dereferences the character and the body without a check, so it can run only now that
    // both have been added. The new character stands on the ground at rest.
    Set(e, state, glm::vec3(0.0f), true);
    return e;
  }

  void Set(Simkit::EntityRef e, Simulation::CharacterState state, glm::vec3 velocity, bool onGround) {
    auto* c = Frame->GetPointer<Simulation::Character>(e);
    c->State = state;
    // Ground contact is expressed as a vector and not as a flag: one unit up means grounded, the
    // zero vector means airborne.
    c->GroundCollision.GroundLocalPosition =
        onGround ? Simkit::FPVector3{Simkit::FP::Zero, Simkit::FP::One, Simkit::FP::Zero}
                 : Simkit::FPVector3{};
    Frame->GetPointer<Simkit::Physics::PhysicsBody3D>(e)->Velocity = {Fp(velocity.x), Fp(velocity.y),
                                                                      Fp(velocity.z)};
  }
};

// The ragdoll chains of the generated humanoid skeleton below `model`, from the kinematic root
// bone outward: body, arms, legs.
inline std::vector<CharacterRagdoll::JointChainDef> HumanoidChains(Zr::Engine::Transform& model,
                                                                   float force = 1.0f, float damping = 1.0f,
                                                                   float angleLimit = 60.0f) {
  const std::string chest = "Root/Hips/Spine/Chest";
  // The arms start again at the chest and the legs at the hips. Both bones are already in the body
  // chain, and this shared first bone is what ties each limb to the body.
  const std::vector<std::vector<std::string>> chains = {
      {"Root", "Root/Hips", "Root/Hips/Spine", chest, chest + "/Neck", chest + "/Neck/Head"},
      {chest, chest + "/UpperArm.L", chest + "/UpperArm.L/LowerArm.L",
       chest + "/UpperArm.L/LowerArm.L/Hand.L"},
      {chest, chest + "/UpperArm.R", chest + "/UpperArm.R/LowerArm.R",
       chest + "/UpperArm.R/LowerArm.R/Hand.R"},
      {"Root/Hips", "Root/Hips/UpperLeg.L", "Root/Hips/UpperLeg.L/LowerLeg.L",
       "Root/Hips/UpperLeg.L/LowerLeg.L/Foot.L"},
      {"Root/Hips", "Root/Hips/UpperLeg.R", "Root/Hips/UpperLeg.R/LowerLeg.R",
       "Root/Hips/UpperLeg.R/LowerLeg.R/Foot.R"},
  };
  std::vector<CharacterRagdoll::JointChainDef> out;
  for (const auto& chain : chains) {
    CharacterRagdoll::JointChainDef def;
    // A bone the model lacks is skipped, so its chain gets shorter: without Head the body chain
    // has five joints. The chain is added even when no bone was found, so the result has one entry
    // per row of the table.
    for (const auto& path : chain)
      if (Zr::Engine::Transform* bone = model.Find(path))
        def.Joints.push_back({Zr::Engine::Ref<Zr::Engine::Transform>(*bone), force, damping, angleLimit});
    out.push_back(std::move(def));
  }
  return out;
}

}  // namespace ZibbleRaiders::Character::Testing
