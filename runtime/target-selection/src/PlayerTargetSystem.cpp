/*
 * Decides in each update whether the local player may shoot and which aim target the input
 * carries. SystemUpdate collects the running game, input context, views and camera and hands them
 * to UpdateWith, which publishes what UpdateTargeting decides. That step picks the aiming entity,
 * fills the shared `Aiming` state and then settles the target: a kept one if it still validates,
 * otherwise the winner of a heap search. The previous target survives only in `Aiming`, so
 * resetting that state also forgets it. Having no target does not stop shooting; only a failed
 * earlier step does.
 */
#include "ZibbleRaiders/TargetSelection/PlayerTargetSystem.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include <Engine/Module.h>
#include <Engine/Transform.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/InputPolling/GameplayActionContext.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders {

namespace {

using Simkit::FP;
using Simkit::FPQuaternion;
using Simkit::FPVector3;
namespace Sim = Simulation;

// Scales to 16 fractional bits and rounds to nearest instead of truncating: 0.5 becomes raw 32768,
// and 0.00001 (0.655 raw) becomes 1.
FP ToFP(double value) { return FP::FromRaw(static_cast<int64_t>(std::llround(value * 65536.0))); }
// The division is done in double, and only the final result is narrowed to float.
float ToFloat(FP value) { return static_cast<float>(static_cast<double>(value.RawValue) / 65536.0); }
FPVector3 ToFP(const glm::vec3& v) { return {ToFP(v.x), ToFP(v.y), ToFP(v.z)}; }
FPQuaternion ToFP(const glm::quat& q) { return {ToFP(q.x), ToFP(q.y), ToFP(q.z), ToFP(q.w)}; }
glm::quat ToGlm(const FPQuaternion& q) {
  // glm's constructor takes W first, while the fixed-point quaternion lists it last, so the order
  // changes here.
  return glm::quat(ToFloat(q.W), ToFloat(q.X), ToFloat(q.Y), ToFloat(q.Z));
}

}  // namespace

// The heap stores indexes into m_targets, and the scores are read at the moment of comparison. A
// candidate's Proximity must therefore not change while its index is in the heap; FindAimTarget
// changes it only after popping.
int PlayerTargetSystem::CompareTargets::operator()(uint16_t a, uint16_t b) const {
  const FP pa = System->m_targets[a].Proximity, pb = System->m_targets[b].Proximity;
  return pa > pb ? 1 : pa < pb ? -1 : 0;
}

// Allocates everything the search needs once. The heap keeps a pointer to m_heapStorage's data and
// its comparer keeps `this`, so that vector must not be reallocated and the system must stay at
// its address while the heap is in use.
void PlayerTargetSystem::SystemInit() {
  m_heapStorage.assign(MAX_TARGET_COUNT, 0);
  m_targets.assign(MAX_TARGET_COUNT, TargetCandidateData{});
  m_targetHeap = std::make_unique<Sim::MaxHeap<uint16_t, CompareTargets>>(
      m_heapStorage.data(), MAX_TARGET_COUNT, CompareTargets{this});
}

void PlayerTargetSystem::SystemUpdate() {
  if (!m_gameplayManager) return;
  GameplayActionContext* context = m_gameplayManager->GameplayActionContext();
  Simkit::SessionRunner* runner = m_gameplayManager->Game();
  Managers::IEntityViewCache* views = m_gameplayManager->EntityViewCache();
  // Without an input context there is nowhere to publish a result, so `Aiming` is left as it was.
  if (context == nullptr) return;
  // With no match running or no views, shooting is switched off and the old aim dropped, so no
  // pointer to a view of a finished match stays in `Aiming`.
  if (runner == nullptr || views == nullptr) {
    context->SetShootingEnabled(false);
    Aiming = {};
    return;
  }
  InputPolling::SessionInputGame game(*runner);
  // Without a gameplay camera the sight tests start from the world origin.
  FPVector3 camera{};
  if (Managers::IGameplayCamera* c = m_gameplayManager->GameplayCamera()) {
    const Managers::WorldPoint at = c->PointAhead(0.0);
    camera = {ToFP(at.X), ToFP(at.Y), ToFP(at.Z)};
  }
  UpdateWith(game, *context, *views, camera);
}

void PlayerTargetSystem::UpdateWith(InputPolling::IInputGame& game, GameplayActionContext& context,
                                    Managers::IEntityViewCache& views, FPVector3 cameraPosition) {
  // Lets a caller use UpdateWith directly, without SystemInit having run first.
  if (!m_targetHeap) SystemInit();
  if (UpdateTargeting(game, context, views, cameraPosition)) {
    context.SetShootingEnabled(true);
    // The id is written even when it is 0, which clears the target of an earlier update from the
    // input.
    context.SetAimTargetId(Aiming.AimTargetId);
    Aiming.TargetEntityView = Aiming.TargetEntity.IsNone() ? nullptr : views.GetView(Aiming.TargetEntity);
  } else {
    // The input keeps the last target id: only shooting stops.
    context.SetShootingEnabled(false);
    // UpdateTargeting may have failed halfway with some fields already filled, so the whole state
    // is reset. The next successful update then has no previous target to keep.
    Aiming = {};
  }
}

bool PlayerTargetSystem::UpdateTargeting(InputPolling::IInputGame& game, GameplayActionContext& context,
                                         Managers::IEntityViewCache& views, FPVector3 cameraPosition) {
  Simkit::Frame* predicted = game.Predicted();
  Simkit::Frame* verified = game.Verified();
  if (predicted == nullptr || verified == nullptr) return false;
  const Simkit::EntityRef character = context.GetCurrentCharacterEntity(game);
  Sim::Character c{};
  if (!predicted->TryGet<Sim::Character>(character, c)) return false;
  // A reference to a vehicle that no longer exists falls back to the character, so a pilot can aim
  // again as soon as the vehicle is gone.
  const Simkit::EntityRef aiming = predicted->Exists(c.PilotedVehicle) ? c.PilotedVehicle : character;

  Simkit::EntityView* view = views.GetView(aiming);
  Aiming.AimEntityView = view;
  if (view == nullptr) return false;

  const FPQuaternion yaw = FPQuaternion::FromYaw(ToFP(static_cast<double>(context.InputRotation().x)));
  // The view is turned before its pose is copied below, so the aim parameters are computed from
  // the new rotation. A view of a piloted vehicle is never turned here.
  if (aiming == character && (m_rotationLockStates & static_cast<int32_t>(c.State)) != 0)
    view->GetTransform().SetRotation(ToGlm(yaw));
  Aiming.Transform = Simkit::Transform3D::Create(ToFP(view->GetTransform().Position()),
                                                 ToFP(view->GetTransform().Rotation()));
  Aiming.CameraAimDirection = yaw * FPVector3::Forward;

  // Passes the view's pose captured above, so aiming starts from what is displayed. An entity
  // without usable aiming parameters ends the update with shooting off.
  if (!Sim::AimingHelper::GetAimingParametersForLoadout(*predicted, aiming, Aiming.AimParams,
                                                        &Aiming.Transform))
    return false;
  if (!Sim::WeaponActivationSystem::CheckCharacterState(*predicted, Aiming.AimParams.ItemEntity,
                                                        Aiming.AimParams.Entity, nullptr))
    return false;
  Sim::Weapon weapon{};
  // An item without a Weapon component is no failure: the state becomes None and targeting goes
  // on.
  Aiming.State = predicted->TryGet<Sim::Weapon>(Aiming.AimParams.ItemEntity, weapon) ? weapon.WeaponState
                                                                                     : Sim::WeaponState::None;
  UpdateTarget(*predicted, *verified, context, cameraPosition);
  return true;
}

// Keeps the previous target when the aiming prototype asks for it and it still validates, even if
// another would now score higher. Otherwise the fields stay cleared and a full search follows in
// the same update.
void PlayerTargetSystem::UpdateTarget(Simkit::Frame& predicted, Simkit::Frame& verified,
                                      GameplayActionContext& context, FPVector3 cameraPosition) {
  const uint16_t previousId = Aiming.AimTargetId;
  const Simkit::EntityRef previous = Aiming.TargetEntity;
  Aiming.AimTargetId = 0;
  Aiming.TargetEntity = Simkit::EntityRef::None;
  const Sim::AimingPrototype* prototype = Aiming.AimParams.AimingPrototype;
  // The order of the conditions matters: target data is read only once the previous entity is
  // known to exist in the predicted frame.
  if (prototype != nullptr && prototype->PreserveCurrentTarget && predicted.Exists(previous) &&
      Sim::AimingHelper::ValidateTarget(predicted, Aiming.AimParams,
                                        Sim::AimingHelper::GetAimTargetData(predicted, previous), true)) {
    Aiming.AimTargetId = previousId;
    Aiming.TargetEntity = previous;
  }
  if (Aiming.AimTargetId != 0) return;
  FindAimTarget(predicted, verified, context, cameraPosition);
}

void PlayerTargetSystem::FindAimTarget(Simkit::Frame& predicted, Simkit::Frame& verified,
                                       GameplayActionContext& context, FPVector3 cameraPosition) {
  const Sim::AimingPrototype* prototype = Aiming.AimParams.AimingPrototype;
  if (prototype == nullptr || static_cast<int32_t>(prototype->AimSettings().TargetTypeFilter) == 0) return;
  // The weight falls as the normalized vertical rotation rises: 0.25 gives 0.75, and 1 gives 0.
  const FP weight = FP::One - ToFP(static_cast<double>(context.GetNormalizedYRotation()));

  // A successful search returns with the remaining candidates still in the heap, so it has to be
  // emptied before m_targets is filled again.
  m_targetHeap->Clear();
  int32_t count = 0;
  // Candidates are listed from the verified frame, but their components are read from the
  // predicted one, hence the check that each still exists there.
  auto filter = verified.Filter<Sim::AimTarget>();
  Simkit::EntityRef entity;
  // Past MAX_TARGET_COUNT the rest of this update's aim targets are not considered.
  while (count < MAX_TARGET_COUNT && filter.Next(entity)) {
    if (entity == Aiming.AimParams.Entity || !predicted.Exists(entity)) continue;
    Simkit::Physics::PhysicsCollider3D collider{};
    if (!predicted.TryGet<Simkit::Physics::PhysicsCollider3D>(entity, collider) || !collider.IsEnabled())
      continue;
    const Sim::AimTargetData data = Sim::AimingHelper::GetAimTargetData(predicted, entity);
    if (!Sim::AimingHelper::CheckAimTarget(predicted, Aiming.AimParams, data, false)) continue;
    const FP proximity =
        Sim::AimingHelper::CalculateProximity(predicted, Aiming.AimParams, data, weight, false);
    // Zero is the mark for a rejected candidate, so such a score is never stored and its slot goes
    // to the next entity.
    if (proximity == FP::Zero) continue;
    m_targets[static_cast<size_t>(count)] = {proximity, data, entity, collider,
                                             static_cast<uint8_t>(TargetChecks::WeaponLOS)};
    // The slot is written before its index is pushed, because the push compares scores through
    // m_targets.
    m_targetHeap->Push(static_cast<uint16_t>(count));
    ++count;
  }

  // Sight tests run lazily, from the best candidate down, until one passes both.
  while (!m_targetHeap->IsEmpty()) {
    // A candidate goes back with the same score after each passed test. With scores 0.8 and 0.6,
    // the first is popped for the weapon test, again for the camera test and a third time to be
    // chosen; the second costs no sight test unless the first fails.
    const uint16_t index = m_targetHeap->Pop();
    TargetCandidateData& candidate = m_targets[index];
    if (candidate.Check == static_cast<uint8_t>(TargetChecks::WeaponLOS)) {
      Simkit::Physics::Hit3D hit{};
      // When the prototype does not require a weapon line of sight, this stage passes without a
      // test; the camera stage still follows.
      if (prototype->RequireWeaponLOS &&
          Sim::WeaponHelper::LineOfSightBlocked(predicted, Aiming.AimParams, candidate.AimTarget, hit))
        candidate.Proximity = FP::Zero;
    } else if (candidate.Check == static_cast<uint8_t>(TargetChecks::CameraLOS)) {
      if (!CheckCameraLOS(predicted, candidate, cameraPosition)) candidate.Proximity = FP::Zero;
    } else {
      Aiming.AimTargetId = candidate.AimTarget.AimTarget.Id;
      Aiming.TargetEntity = candidate.Entity;
      return;
    }
    // A rejected candidate is not pushed back, so the loop ends even if all fail, leaving the id
    // at 0.
    if (candidate.Proximity != FP::Zero) {
      ++candidate.Check;
      m_targetHeap->Push(index);
    }
  }
}

// Tests three points on the target, its upper part and both sides, and accepts the first one the
// camera can see. A target partly behind cover therefore still counts as visible.
bool PlayerTargetSystem::CheckCameraLOS(Simkit::Frame& frame, const TargetCandidateData& candidate,
                                        FPVector3 cameraPosition) const {
  FPVector3 local{};
  FP radius{};
  // The shared helper knows spheres, boxes and compounds and throws on other shapes; a capsule
  // (the soldiers' body) is taken by its bounding sphere, so no aim target stops the view update.
  const Simkit::Physics::Shape3D& shape = candidate.Collider.Shape;
  using Simkit::Physics::Shape3DType;
  if (shape.Type == Shape3DType::Sphere || shape.Type == Shape3DType::Box ||
      shape.Type == Shape3DType::Compound) {
    Sim::ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, candidate.Collider, local, radius);
  } else {
    local = shape.PositionOffset;
    radius = shape.BoundingRadius;
  }
  const FPVector3 centre = candidate.AimTarget.Transform.TransformPoint(local);
  // Pulls the points inside the bounding radius: a radius of 1 m puts them 0.75 m from the centre.
  const FP r = radius * FP::FromRaw(49152);  // 0.75
  // Perpendicular to the aim direction and level, so the side points spread across the line of aim
  // whichever way the target faces.
  const FPVector3 right = FPVector3::Cross(FPVector3::Up, Aiming.AimParams.AimDirection);
  const FPVector3 points[] = {centre + FPVector3::Up * r, centre - right * r, centre + right * r};
  const Sim::AimParams& p = Aiming.AimParams;
  for (const FPVector3& point : points) {
    Simkit::Physics::Hit3D hit{};
    if (!Sim::WeaponHelper::LineOfSightBlocked(frame, cameraPosition, point, p.Entity, candidate.Entity,
                                               p.FlyThroughCharacterStates, p.HitTargets, p.HitLayerMask,
                                               hit))
      return true;
  }
  return false;
}

// Exposes the rotation lock flags as a field and has the gameplay manager injected; until that is
// set, SystemUpdate returns at once.
void PlayerTargetSystem::Reflect(Zr::ClassBuilder<PlayerTargetSystem>& c) {
  c.Name("ZibbleRaiders.PlayerTargetSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&PlayerTargetSystem::m_rotationLockStates>("m_rotationLockStates")
      .Inject<&PlayerTargetSystem::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::TargetSelection {

// Names the modules this one depends on next to its own, and registers the system's class in it.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.TargetSelection",
      {&Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule(), &GOCS::Module(),
       &InputPolling::Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<PlayerTargetSystem>(); });
}

}  // namespace ZibbleRaiders::TargetSelection
