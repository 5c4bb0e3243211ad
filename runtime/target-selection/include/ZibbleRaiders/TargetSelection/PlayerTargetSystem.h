#pragma once
// Once per view update: whether the local player can shoot now and at which aim target. The
// result goes into the gameplay input context (ShootingEnabled gates Shoot, AimTargetId travels in
// every Input so the simulation aims at the same target on every peer) and into `Aiming`, which
// the aiming display and the tutorial read. Scores and sight tests are the simulation's own,
// run on the predicted frame. Main thread only; no allocation per update.
#include <cstdint>
#include <memory>
#include <vector>

#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Utils/MaxHeap.h>
#include <physics/Physics3D.h>
#include <simkit/EntityRef.h>
#include <simkit/FPQuaternion.h>

namespace Simkit {
class EntityView;
}
namespace ZibbleRaiders {
class GameplayActionContext;
}
namespace ZibbleRaiders::InputPolling {
class IInputGame;
}
namespace ZibbleRaiders::Managers {
class IEntityViewCache;
class IGameplayManager;
}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders::Systems {

// The local player's current aim.
struct AimingStateData {
  Simkit::EntityView* TargetEntityView = nullptr;
  // The character, or the vehicle it pilots.
  Simkit::EntityView* AimEntityView = nullptr;
  Simulation::AimParams AimParams{};
  // The aiming entity's view pose in fixed point.
  Simkit::Transform3D Transform{};
  // Horizontal forward of the look yaw (pitch plays no part).
  Simkit::FPVector3 CameraAimDirection{};
  Simkit::EntityRef TargetEntity{};
  uint16_t AimTargetId = 0;
  Simulation::WeaponState State = Simulation::WeaponState::None;
};

}  // namespace ZibbleRaiders::Systems

namespace ZibbleRaiders {

class PlayerTargetSystem : public GameplaySystemBase, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr int32_t MAX_TARGET_COUNT = 1024;

  Systems::AimingStateData Aiming;
  Simkit::EntityView* TargetEntityView() const { return Aiming.TargetEntityView; }

  void SystemInit() override;
  void SystemDestroy() override {}
  void SystemUpdate() override;

  // The update with what the gameplay manager gives: the running game, the input context, the
  // view cache and the camera's world position.
  void UpdateWith(InputPolling::IInputGame& game, GameplayActionContext& context,
                  Managers::IEntityViewCache& views, Simkit::FPVector3 cameraPosition);
  void SetRotationLockStates(Simulation::CharacterState states) {
    m_rotationLockStates = static_cast<int32_t>(states);
  }

  static void Reflect(Zr::ClassBuilder<PlayerTargetSystem>& c);

 private:
  enum class TargetChecks : uint8_t { WeaponLOS = 0, CameraLOS = 1 };
  // Check 2: both checks passed.
  static constexpr uint8_t ChecksPassed = 2;
  struct TargetCandidateData {
    Simkit::FP Proximity{};  // 0: rejected
    Simulation::AimTargetData AimTarget{};
    Simkit::EntityRef Entity{};
    Simkit::Physics::PhysicsCollider3D Collider{};
    uint8_t Check = 0;
  };
  struct CompareTargets {
    const PlayerTargetSystem* System;
    int operator()(uint16_t a, uint16_t b) const;
  };

  bool UpdateTargeting(InputPolling::IInputGame& game, GameplayActionContext& context,
                       Managers::IEntityViewCache& views, Simkit::FPVector3 cameraPosition);
  void UpdateTarget(Simkit::Frame& predicted, Simkit::Frame& verified, GameplayActionContext& context,
                    Simkit::FPVector3 cameraPosition);
  void FindAimTarget(Simkit::Frame& predicted, Simkit::Frame& verified, GameplayActionContext& context,
                     Simkit::FPVector3 cameraPosition);
  bool CheckCameraLOS(Simkit::Frame& frame, const TargetCandidateData& candidate,
                      Simkit::FPVector3 cameraPosition) const;

  // CharacterState flags (authored): in these the local character's view turns to the look yaw.
  int32_t m_rotationLockStates = 0;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::vector<uint16_t> m_heapStorage;
  std::vector<TargetCandidateData> m_targets;
  std::unique_ptr<Simulation::MaxHeap<uint16_t, CompareTargets>> m_targetHeap;
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::TargetSelection {
// "ZibbleRaiders.TargetSelection".
const Zr::Module& Module();
}  // namespace ZibbleRaiders::TargetSelection
