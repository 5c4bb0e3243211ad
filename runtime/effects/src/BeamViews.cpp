/*
 * Draws a beam from a weapon's muzzle to a target, with a glow over the target and a looping
 * sound. ViewComponentCreated fixes the target entity and where on it the beam ends,
 * ViewComponentTick looks up the transforms of both ends until it has them, and ViewComponentLerp
 * does the drawing and returns early while either is missing. ViewComponentDestroyed frees the
 * sound and drops the transforms. Overlay materials are cached in the system and shared by its
 * beams.
 */
#include "ZibbleRaiders/Effects/BeamViews.h"

#include <fmt/format.h>

#include <glm/geometric.hpp>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/AudioEvent.h>
#include <ZibbleRaiders/Audio/AudioHandle.h>
#include <ZibbleRaiders/Character/PlayerSkin.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <Zr/Exceptions.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Effects/EffectMath.h"
#include "ZibbleRaiders/Effects/MaterialOverlay.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

namespace ZibbleRaiders::Effects {

namespace Sim = ZibbleRaiders::Simulation;

namespace {
// The raw value counts 1/65536ths, so a raw 98304 becomes 1.5.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
glm::vec3 ToVec(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
}  // namespace

// Lists the authored settings only. What the system fills in while running, such as
// SourceTransform, Points and SoundHandle, is left out.
void BeamView::Reflect(Zr::ClassBuilder<BeamView>& c) {
  c.Name("ZibbleRaiders.Effects.BeamView")
      .Base<EntityViews::CustomEntityViewComponent>()
      .Constructor<>()
      .Field<&BeamView::m_line>("m_line")
      .Field<&BeamView::m_startTransform>("m_startTransform")
      .Field<&BeamView::m_endTransform>("m_endTransform")
      .Field<&BeamView::m_beamEndRadiusFactor>("m_beamEndRadiusFactor")
      .Field<&BeamView::m_overlayMaterial>("m_overlayMaterial")
      .Field<&BeamView::m_curveTangentFactor>("m_curveTangentFactor")
      .Field<&BeamView::m_curvePointCount>("m_curvePointCount")
      .Field<&BeamView::m_loopSound>("m_loopSound");
}

// Null when there is no gameplay manager, no cache or no view for the entity, so callers check the
// result before using it.
Simkit::EntityView* BeamViewSystem::EntityViewOf(Simkit::EntityRef entity) const {
  Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  return cache != nullptr ? cache->GetView(entity) : nullptr;
}

void BeamViewSystem::ViewComponentCreated(Simkit::Frame& frame, BeamView& c) {
  Sim::TargetReference* reference = nullptr;
  const Simkit::EntityRef beam = c.Entity();
  if (!frame.TryGetPointer(beam, reference) || !frame.Exists(reference->TargetEntity)) {
    // No target to draw to: the beam stays empty rather than stopping the frame.
    GetWorld().Log().Error(fmt::format("Beam has no target {0}", beam.ToString()));
    // With no target entity, Tick has nothing to look up, TargetTransform stays null and Lerp
    // returns before it draws.
    c.TargetEntity = Simkit::EntityRef::None;
    return;
  }
  const Simkit::EntityRef target = reference->TargetEntity;
  c.TargetEntity = target;
  // Reset first because a target may have neither a collider nor an AimTarget; the beam then runs
  // to the target's own origin with radius 0.
  c.TargetColliderOffset = glm::vec3(0.0f);
  c.TargetColliderRadius = 0.0f;
  Simkit::Physics::PhysicsCollider3D* collider = nullptr;
  Sim::AimTarget* aim = nullptr;
  if (frame.TryGetPointer(target, collider)) {
    using Simkit::Physics::Shape3DType;
    Simkit::FPVector3 local{};
    Simkit::FP radius{};
    const Simkit::Physics::Shape3D& shape = collider->Shape;
    // Capsules (the soldiers) by their bounding sphere: the shared helper throws on them.
    if (shape.Type == Shape3DType::Sphere || shape.Type == Shape3DType::Box ||
        shape.Type == Shape3DType::Compound) {
      Sim::ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(frame, *collider, local, radius);
    } else {
      local = shape.PositionOffset;
      radius = shape.BoundingRadius;
    }
    c.TargetColliderOffset = ToVec(local);
    // Stores the scaled radius, not the collider's own: a factor of 0.5 and a radius of 1.2 give
    // 0.6. The AimTarget branch does the same with its size, and is used only when there is no
    // collider.
    c.TargetColliderRadius = c.m_beamEndRadiusFactor * ToFloat(radius);
  } else if (frame.TryGetPointer(target, aim)) {
    c.TargetColliderOffset = ToVec(aim->Offset);
    c.TargetColliderRadius = c.m_beamEndRadiusFactor * ToFloat(aim->Size);
  }
}

void BeamViewSystem::ViewComponentTick(Simkit::Frame& frame, BeamView& c) {
  // Tried on each tick until it succeeds, since the owner's view may not exist yet when the beam
  // is created. Once the transform is set, the search is skipped.
  if (c.SourceTransform.Get() == nullptr) {
    const Simkit::EntityRef owner = Sim::GetOwningEntity(frame, c.Entity());
    if (frame.Exists(owner)) {
      Simkit::EntityView* ownerView = EntityViewOf(owner);
      Character::WeaponModel* model =
          ownerView != nullptr ? ownerView->GetGameObject().GetComponentInChildren<Character::WeaponModel>()
                               : nullptr;
      if (model != nullptr && model->Muzzle.Get() != nullptr) {
        // A weapon model found under the owner's view wins. The owner's WeaponView is asked for
        // the muzzle of model 0 only when that model or its muzzle is missing.
        c.SourceTransform = model->Muzzle.Get();
      } else if (ViewSystemBase::ViewSystem != nullptr) {
        if (WeaponView* weapon = ViewSystemBase::ViewSystem->FindViewComponent<WeaponView>(frame, owner))
          if (Zr::Engine::Transform* muzzle = weapon->MuzzleOf(0)) c.SourceTransform = muzzle;
      }
    }
  }
  if (c.TargetTransform.Get() == nullptr && frame.Exists(c.TargetEntity))
    if (Simkit::EntityView* view = EntityViewOf(c.TargetEntity)) c.TargetTransform = &view->GetTransform();
}

// The interpolation factor is not used: both ends are read from the view transforms as they stand
// at this call.
void BeamViewSystem::ViewComponentLerp(Simkit::Frame& frame, BeamView& c, float /*lerp*/) {
  Zr::Engine::Transform* source = c.SourceTransform.Get();
  Zr::Engine::Transform* target = c.TargetTransform.Get();
  if (source == nullptr || target == nullptr) return;
  if (!c.m_overlayMaterial.empty()) {
    // The entry is added before the load. If the load throws, it stays null, so the error is
    // logged once per address and later beams with that address go without a glow instead of
    // trying again.
    auto [it, added] = m_materials.try_emplace(c.m_overlayMaterial);
    if (added) {
      try {
        it->second = GetWorld().Assets().Load<Zr::Engine::Material>(c.m_overlayMaterial);
      } catch (const Zr::Exception& e) {
        GetWorld().Log().Error(fmt::format("Beam overlay '{0}': {1}", c.m_overlayMaterial, e.what()));
      }
    }
    if (const auto& material = it->second) {
      // An overlay request lasts one frame, so it is repeated on every call for as long as the
      // beam should glow.
      MaterialOverlayRenderer::RenderWithOverlay(target->GetGameObject(), material);
      Sim::Parent* parent = nullptr;
      Simkit::FrameList<Simkit::EntityRef> children;
      if (frame.TryGetPointer(c.TargetEntity, parent) &&
          frame.TryResolveList(parent->ChildEntities, children))
        for (std::int32_t i = 0; i < children.Count(); ++i) {
          const Simkit::EntityRef child = children[i];
          // Existence is tested before the component lookup because the list may hold entities
          // that are gone. Characters among the children get no glow.
          if (!frame.Exists(child) || frame.Has<Sim::Character>(child)) continue;
          if (Simkit::EntityView* view = EntityViewOf(child))
            MaterialOverlayRenderer::RenderWithOverlay(view->GetGameObject(), material);
        }
      // When the target is itself a child, its parent glows too, but only one level up and without
      // the target's siblings.
      Sim::Child* child = nullptr;
      if (frame.TryGetPointer(c.TargetEntity, child))
        if (Simkit::EntityView* view = EntityViewOf(child->ParentEntity))
          MaterialOverlayRenderer::RenderWithOverlay(view->GetGameObject(), material);
    }
  }
  const glm::vec3 start = source->Position();
  // The offset is in the target's local space, so the end follows its movement and turning. An
  // offset of (0, 1, 0) on an unrotated, unscaled target at (5, 0, 2) gives (5, 1, 2).
  const glm::vec3 end = target->TransformPoint(c.TargetColliderOffset);
  BeamPoints(start, source->TransformDirection(glm::vec3(0.0f, 0.0f, 1.0f)), end, c.m_curveTangentFactor,
             c.m_curvePointCount, c.TargetColliderRadius, c.m_beamEndRadiusFactor, c.Points);
  if (Zr::Engine::LineRenderer* line = c.m_line.Get()) {
    // The points are world positions; in local space the line's own transform would be applied on
    // top of them.
    line->SetUseWorldSpace(true);
    line->SetPositions(c.Points);
  }
  // Needs at least one point from BeamPoints, as back() on an empty vector is undefined. The end
  // marker is placed here rather than at the computed end, which keeps it on the drawn line.
  const glm::vec3 last = c.Points.back();
  if (Zr::Engine::Transform* t = c.m_startTransform.Get()) t->SetPosition(start);
  if (Zr::Engine::Transform* t = c.m_endTransform.Get()) t->SetPosition(last);
  const glm::vec3 middle = (start + last) * 0.5f;
  // The first call that has a player and an address starts the sound at the beam's middle; later
  // calls only move it.
  if (!c.SoundHandle) {
    if (m_audioPlayer && !c.m_loopSound.empty()) {
      try {
        auto e = Audio::AudioEvent::Load(GetWorld().Assets(), c.m_loopSound);
        c.SoundHandle = m_audioPlayer->PlayAudioEvent(e, nullptr, middle, nullptr);
      } catch (const std::exception& e) {
        GetWorld().Log().Error(fmt::format("Beam sound '{0}': {1}", c.m_loopSound, e.what()));
        // Clearing the address stops this beam from retrying, and logging, on every rendered
        // frame.
        c.m_loopSound.clear();
      }
    }
  } else {
    c.SoundHandle->SetPosition(middle);
  }
}

// Leaves the component ready for another use: with the handle empty Lerp starts a new sound, and
// with the transforms null Tick searches again. The sound is freed before the last reference here
// is dropped.
void BeamViewSystem::ViewComponentDestroyed(BeamView& c) {
  if (c.SoundHandle) c.SoundHandle->Free();
  c.SoundHandle.reset();
  c.SourceTransform = nullptr;
  c.TargetTransform = nullptr;
}

// Neither service is assumed to be present: EntityViewOf checks the manager and the sound branch
// checks the player.
void BeamViewSystem::Reflect(Zr::ClassBuilder<BeamViewSystem>& c) {
  c.Name("ZibbleRaiders.Effects.BeamViewSystem")
      .Base<EntityViews::ViewSystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&BeamViewSystem::m_audioPlayer>("m_audioPlayer")
      .Inject<&BeamViewSystem::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Effects
