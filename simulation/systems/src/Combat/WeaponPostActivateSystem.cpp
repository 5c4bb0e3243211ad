/*
 * Lets a weapon set off something it deployed earlier with a second press. Children report to
 * their owning weapon first; the second pass then blocks the weapon through the PostActivate flag
 * while its child exists and triggers that child on a press. Triggering gives the child a destroy
 * timer.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponPostActivateSystem.h>

#include <algorithm>
#include <vector>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponPostActivateSystem::Activate(Frame& frame, EntityRef child, EntityRef weapon) {
  const WeaponPostActivateChild settings = frame.Get<WeaponPostActivateChild>(child);
  // The destroy timer kills it when it runs out, which sets off its death actions.
  frame.Set<DestroyTimer>(child, DestroyTimer{EntityDestroyType::Kill, 0, settings.ActivationTime});
  frame.Events().Raise<EventEntityTriggered>(child, weapon);
}

void WeaponPostActivateSystem::Update(Frame& frame) {
  // Children that first reported to their weapon in this frame: the press that deployed one must
  // not set it off in the same frame.
  thread_local std::vector<EntityRef> reported;
  reported.clear();
  for (auto [child, owner, settings] : frame.Filter<Owner, WeaponPostActivateChild>()) {
    // A timer means the child is already triggered or expiring. Skipping it keeps it from being
    // triggered twice or from registering again after the weapon let go of it.
    if (frame.Has<DestroyTimer>(child)) continue;
    const EntityRef weapon = owner->OwnerEntity;
    WeaponPostActivate* post = nullptr;
    Character holder{};
    // Orphaned means the owner has no WeaponPostActivate, for example because it is gone, or the
    // character holding it is downed.
    const bool orphaned = !frame.TryGetPointer<WeaponPostActivate>(weapon, post) ||
                          (frame.TryGet<Character>(GetOwningEntity(frame, weapon), holder) &&
                           holder.State == CharacterState::Downed);
    if (orphaned) {
      if (settings->ActivateIfOrphaned) Activate(frame, child, weapon);
    } else if (post->Child != child) {
      post->Child = child;
      reported.push_back(child);
    }
  }
  for (auto [entity, post, item] : frame.Filter<WeaponPostActivate, LoadoutItem>()) {
    Weapon* weapon = nullptr;
    if (!frame.TryGetPointer<Weapon>(entity, weapon)) continue;
    WeaponPostActivateChild child{};
    const bool out = frame.Exists(post->Child) && frame.TryGet<WeaponPostActivateChild>(post->Child, child);
    // The flag is worked out afresh each frame, so it also clears when the child was destroyed in
    // some other way.
    if (out)
      weapon->ActivationFlags |= WeaponActivationFlags::PostActivate;
    else
      weapon->ActivationFlags &= ~WeaponActivationFlags::PostActivate;
    if (!out || !child.CanActivate || !item->btn.WasPressed() ||
        std::find(reported.begin(), reported.end(), post->Child) != reported.end() ||
        !WeaponActivationSystem::CheckCharacterState(frame, entity, GetOwningEntity(frame, entity), nullptr))
      continue;
    Activate(frame, post->Child, entity);
    // The flag set above stays for the rest of this pass; the next one finds no child here and
    // clears it, unless another has reported.
    post->Child = EntityRef::None;
  }
}

}  // namespace ZibbleRaiders::Simulation
