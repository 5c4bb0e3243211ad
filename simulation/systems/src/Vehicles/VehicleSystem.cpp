/*
 * Runs the state machine of each vehicle and handles seating, death and collisions around it.
 * Every frame Update asks the current state for the next one and switches through StateEnter when
 * it differs. Getting in, getting out and changing seats all pass through AssignDriver, which sets
 * driver and owner first and then forces the matching state, since the state code and the input
 * lookup depend on them.
 */
#include <ZibbleRaiders/Simulation/Systems/Vehicles/VehicleSystem.h>

#include <vector>

#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InputHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

// Null means that the config is not found or that its type has no behaviours; callers treat both
// alike.
const IVehicleStateBehaviourService* VehicleSystem::GetService(Frame& frame, const Vehicle& vehicle) {
  const VehicleConfig* config = frame.FindAsset(vehicle.VehicleConfig);
  return config == nullptr ? nullptr : FindVehicleService(config->VehicleType());
}

// The order is fixed: Exit runs while the vehicle still holds its old state, then state and frame
// number are written, then Enter runs and sees the new ones. Either behaviour may be null and is
// then skipped.
void VehicleSystem::StateEnter(Frame& frame, VehicleView& view, const IVehicleStateBehaviour* leaving,
                               const IVehicleStateBehaviourService& service, VehicleState next,
                               const Input& input) {
  if (leaving != nullptr) leaving->Exit(frame, view, input);
  view.Vehicle->State = next;
  view.Vehicle->EnteredStateFrameNumber = frame.Number();
  if (const IVehicleStateBehaviour* entering = service.GetBehaviour(next))
    entering->Enter(frame, view, input);
}

// Switches without comparing states, so forcing the current state runs its Exit and Enter again.
// Without a service only the state and its frame number are recorded, which still counts as
// success. False means that a component of the view is missing.
bool VehicleSystem::ForceEnterState(Frame& frame, EntityRef vehicleEntity, VehicleState state) {
  VehicleView view;
  if (!VehicleView::TryGet(frame, vehicleEntity, view)) return false;
  const IVehicleStateBehaviourService* service = GetService(frame, *view.Vehicle);
  if (service == nullptr) {
    view.Vehicle->State = state;
    view.Vehicle->EnteredStateFrameNumber = frame.Number();
    return true;
  }
  const Input input = InputHelper::GetOwnerInput(frame, vehicleEntity);
  StateEnter(frame, view, service->GetBehaviour(view.Vehicle->State), *service, state, input);
  return true;
}

void VehicleSystem::AssignDriver(Frame& frame, EntityRef vehicleEntity, EntityRef driver) {
  Vehicle* vehicle = nullptr;
  if (!frame.TryGetPointer<Vehicle>(vehicleEntity, vehicle)) return;
  // Written before the state changes, because leaving Empty reads the driver to choose the team.
  vehicle->DriverEntity = driver;
  if (!driver.IsValid()) {
    frame.Remove<Owner>(vehicleEntity);
    ForceEnterState(frame, vehicleEntity, VehicleState::Empty);
  } else {
    // The owner must be in place before the state is forced, as ForceEnterState fetches the input
    // through it.
    frame.Set<Owner>(vehicleEntity, Owner{EntityRef::None, GetOwningPlayer(frame, driver)});
    ForceEnterState(frame, vehicleEntity, VehicleState::Idle);
  }
}

void VehicleSystem::Update(Frame& frame, EntityRef entity, Transform3D* transform,
                           PhysicsCollider3D* collider, PhysicsBody3D* body, Team* team, Vehicle* vehicle) {
  // The driver was destroyed while seated.
  if (vehicle->State != VehicleState::Empty && !frame.Exists(vehicle->DriverEntity)) {
    // This sets the state back to Empty, so the check above does not fire again in the next frame.
    // The exit event still carries the reference of the driver that is gone.
    ExitVehicle(frame, entity, vehicle->DriverEntity);
    return;
  }
  const IVehicleStateBehaviourService* service = GetService(frame, *vehicle);
  const IVehicleStateBehaviour* behaviour =
      service == nullptr ? nullptr : service->GetBehaviour(vehicle->State);
  if (behaviour == nullptr) return;
  VehicleView view{entity, transform, collider, body, team, vehicle};
  const Input input = InputHelper::GetOwnerInput(frame, entity);
  const VehicleState next = behaviour->Update(frame, view, input);
  // Compared with the stored state after the update, so staying in a state runs neither Exit nor
  // Enter and keeps its entry frame.
  if (next != vehicle->State) StateEnter(frame, view, behaviour, *service, next, input);
}

void VehicleSystem::EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) {
  AssignDriver(frame, vehicleEntity, characterEntity);
  frame.Events().Raise<EventVehicleEntered>(vehicleEntity, characterEntity);
}

void VehicleSystem::ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) {
  AssignDriver(frame, vehicleEntity, EntityRef::None);
  frame.Events().Raise<EventVehicleExited>(vehicleEntity, characterEntity);
}

// The new seat is filled before the old one is emptied. The other way round, the vehicle could be
// completely empty for a moment and turn neutral while its occupant only changes seats.
void VehicleSystem::ChangeSeat(Frame& frame, EntityRef currentEntity, EntityRef targetEntity,
                               EntityRef characterEntity) {
  AssignDriver(frame, targetEntity, characterEntity);
  AssignDriver(frame, currentEntity, EntityRef::None);
  frame.Events().Raise<EventVehicleSeatChanged>(currentEntity, targetEntity, characterEntity);
}

void VehicleSystem::EntityDied(Frame& frame, DamageInfo& damageInfo) {
  const EntityRef vehicleEntity = damageInfo.TargetEntity;
  Vehicle* vehicle = nullptr;
  if (!frame.TryGetPointer<Vehicle>(vehicleEntity, vehicle)) return;
  // Read before anyone is thrown out, since an emptied vehicle can turn neutral and the score
  // depends on the team it died with.
  const std::int32_t team = GetTeamId(frame, vehicleEntity);
  // Neutral vehicles and those of the shooter's own team give no score. A vehicle of team 1
  // destroyed by team 2 gives one point of VehicleDestroyed, if the player entity still exists.
  if (team != 0 && team != damageInfo.SourceTeamId && frame.Exists(damageInfo.SourcePlayer)) {
    ScoreSystem::AddPlayerScore(frame, damageInfo.SourcePlayer, ScoreType::VehicleDestroyed, 1);
    ScoreSystem::CheckAndAddVehicleAssistScore(frame, damageInfo.SourcePlayer);
  }
  // Signals below may change components: read again each time.
  if (frame.TryGetPointer<Vehicle>(vehicleEntity, vehicle) && frame.Exists(vehicle->DriverEntity))
    frame.Signal(&ISignalExitVehicle::ExitVehicle, vehicleEntity, vehicle->DriverEntity);
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  if (!frame.TryGetPointer<Parent>(vehicleEntity, parent) ||
      !frame.TryResolveList(parent->ChildEntities, children))
    return;
  // Copied out first, because the exit signals may change the child list during the loop.
  const std::vector<EntityRef> seats(children.begin(), children.end());
  for (const EntityRef seat : seats) {
    Vehicle* seatVehicle = nullptr;
    if (frame.TryGetPointer<Vehicle>(seat, seatVehicle) && frame.Exists(seatVehicle->DriverEntity))
      frame.Signal(&ISignalExitVehicle::ExitVehicle, vehicleEntity, seatVehicle->DriverEntity);
  }
}

// Only the ownership is dropped here; driver and state stay as they are, and Update empties the
// seat once the driver entity no longer exists.
void VehicleSystem::PlayerEntityPreDestroy(Frame& frame, EntityRef playerEntity) {
  for (auto [entity, vehicle, owner] : frame.Filter<Vehicle, Owner>())
    if (owner->OwnerPlayer == playerEntity) frame.Remove<Owner>(entity);
}

void VehicleSystem::ResetMap(Frame& frame) {
  for (auto [entity, vehicle] : frame.Filter<Vehicle>()) frame.Destroy(entity);
}

// The state component has to exist before the first Enter, so Initialize comes first. There is no
// state to leave yet, hence the null, and the vehicle enters whatever state it was created with.
void VehicleSystem::OnAdded(Frame& frame, EntityRef entity, Vehicle* component) {
  const IVehicleStateBehaviourService* service = GetService(frame, *component);
  if (service == nullptr) return;
  service->Initialize(frame, entity, *component);
  VehicleView view;
  if (VehicleView::TryGet(frame, entity, view))
    StateEnter(frame, view, nullptr, *service, view.Vehicle->State, Input{});
}

void VehicleSystem::OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) {
  Vehicle* vehicle = nullptr;
  if (info.IsTrigger || !frame.TryGetPointer<Vehicle>(info.Entity, vehicle)) return;
  Child* child = nullptr;
  // A vehicle and its direct children, such as a mounted turret, overlap by design. Their contact
  // is ignored and returns before any damage is worked out.
  if (frame.TryGetPointer<Child>(info.Other, child) && child->ParentEntity == info.Entity) {
    info.IgnoreCollision = true;
    return;
  }
  // Only vehicles for which a hover config is found take collision damage.
  if (const HoverVehicleConfig* hover =
          frame.FindAsset(AssetRef<HoverVehicleConfig>{vehicle->VehicleConfig.Id}))
    Vehicle::CollisionDamage(frame, info.Entity, info, *hover);
}

}  // namespace ZibbleRaiders::Simulation
