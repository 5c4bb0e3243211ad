/*
 * Turns progress on a building site into a finished structure. AddProgress fills ProgressAmount
 * and calls Build when the required amount is reached; OnAdded does the same for a site that
 * starts out complete. BuiltEntity links the site to its structure, and Update derives the site's
 * aim flags from that link and the progress.
 */
#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>

namespace ZibbleRaiders::Simulation {

void BuildSystem::Update(Frame& frame) {
  // Flags only: a block of 64 at a time.
  frame.Filter<Buildable, AimTarget>().ForEachInBlocks(
      [&](EntityRef, Buildable& buildable, AimTarget& aimTarget) {
        aimTarget.SetAimTargetFlag(TargetingFlags::Damageable, buildable.ProgressAmount > 0);
        // A site whose structure is destroyed becomes buildable again, starting from the zero that
        // Build left.
        aimTarget.SetAimTargetFlag(TargetingFlags::Buildable, !frame.Exists(buildable.BuiltEntity));
      });
}

void BuildSystem::OnAdded(Frame& frame, EntityRef entity, Buildable* component) {
  if (component->ProgressAmount >= component->ProgressRequireAmount) Build(frame, entity, *component);
}

EntityRef BuildSystem::AddProgress(Frame& frame, EntityRef site, Buildable& buildable, std::int32_t& amount) {
  const std::int32_t room = buildable.ProgressRequireAmount - buildable.ProgressAmount;
  // Tells the caller how much was really added: at 90 of 100, a request for 25 comes back as 10
  // and completes the site. Negative requests become 0.
  amount = amount < 0 ? 0 : (amount > room ? (room < 0 ? 0 : room) : amount);
  buildable.ProgressAmount += amount;
  if (buildable.ProgressAmount < buildable.ProgressRequireAmount) return EntityRef::None;
  return Build(frame, site, buildable);
}

void BuildSystem::RemoveProgress(Frame& /*frame*/, EntityRef /*site*/, Buildable& buildable,
                                 std::int32_t& amount) {
  // Cut to what is there: taking 50 from 30 removes 30 and reports 30.
  amount = amount < 0 ? 0 : (amount > buildable.ProgressAmount ? buildable.ProgressAmount : amount);
  buildable.ProgressAmount -= amount;
}

EntityRef BuildSystem::Build(Frame& frame, EntityRef site, Buildable& buildable) {
  // Reset before the prototype check, so the progress is spent even when nothing can be built.
  buildable.ProgressAmount = 0;
  if (!buildable.Prototype.IsValid()) return EntityRef::None;
  const EntityRef structure = CreateWithSourcePrototype(frame, buildable.Prototype);
  std::int32_t team = 0;
  if (TryGetTeamId(frame, site, team))
    frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, structure, team);
  Transform3D siteTransform{};
  frame.TryGet<Transform3D>(site, siteTransform);
  const FPQuaternion localRotation = FPQuaternion::Euler(buildable.BuildLocalRotation);
  Transform3D placed{siteTransform.TransformPoint(buildable.BuildLocalPosition),
                     siteTransform.Rotation * localRotation};
  if (buildable.SetAsChild) {
    Child* child = EntityParentingSystem::ParentEntity(frame, structure, site, false);
    child->LocalTransform = Transform3D{buildable.BuildLocalPosition, localRotation};
    child->ApplyParentTransform(frame, siteTransform, placed);
  }
  // Covers both the parented and the free structure; one without a transform is left as it is.
  if (frame.Has<Transform3D>(structure)) frame.Set<Transform3D>(structure, placed);
  buildable.BuiltEntity = structure;
  return structure;
}

}  // namespace ZibbleRaiders::Simulation
