/*
 * Draws the local player's aiming aids once a frame: a frame around the aim target, the crosshair
 * and one predicted trajectory per weapon origin. AimingHUD reads the aiming state from the
 * PlayerTargetSystem and the entities from the predicted frame, and turns world points into screen
 * anchors through WorldToAnchor. The order within LateUpdate matters: the crosshair's anchor is
 * found first, because a hit marker too near to it is hidden, and the trajectories come next,
 * because their blocked result decides the crosshair's colour. The two indicator classes only
 * place and animate what they are given.
 */
#include "ZibbleRaiders/UI/HUD/Aiming.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <ZibbleRaiders/TargetSelection/PlayerTargetSystem.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

// Evaluates one segment of a Catmull-Rom spline. The curve runs from p1 at t = 0 to p2 at t = 1;
// p0 and p3 are not reached and only set the slopes, which is (p2 - p0) / 2 at p1.
glm::vec3 AimTrajectoryIndicator::CatmullRom(float t, const glm::vec3& p0, const glm::vec3& p1,
                                             const glm::vec3& p2, const glm::vec3& p3) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// Samples the whole path at f from 0 to 1, passing through each point. It needs at least two
// points, since otherwise the upper bound of the clamp falls below the lower one.
glm::vec3 AimTrajectoryIndicator::CatmullRom(const glm::vec3* points, int count, float f) {
  // The position counted in segments. With 5 points and f = 0.5, g is 2, the bias makes k 1, and
  // the local parameter 1 lands exactly on points[2]. With f = 1, g is 4 and k is 3, so points[k +
  // 1] stays inside the array.
  const float g = static_cast<float>(count - 1) * f;
  // The small bias keeps the last point inside the last segment.
  const int k = std::clamp(static_cast<int>(g - 0.0001f), 0, count - 2);
  const glm::vec3& p1 = points[k];
  const glm::vec3& p2 = points[k + 1];
  // The first segment has no point before it, so one is mirrored through p1. The slope there
  // becomes p2 - p1, and the curve leaves along the straight line to the next point.
  const glm::vec3 p0 = k < 1 ? 2.0f * p1 - p2 : points[k - 1];
  // The same mirroring at the far end, where points[k + 2] would lie past the array.
  const glm::vec3 p3 = k + 1 < count - 1 ? points[k + 2] : 2.0f * p2 - p1;
  return CatmullRom(g - static_cast<float>(k), p0, p1, p2, p3);
}

// Builds the drawn line: the offset start, n samples of the smoothed path, and the exact end, n +
// 2 points in all. An empty result means that there is nothing worth drawing.
std::vector<glm::vec3> AimTrajectoryIndicator::LinePoints(const std::vector<glm::vec3>& path,
                                                          const glm::vec3& visualOffset) {
  const int n = static_cast<int>(path.size());
  if (n < 2) return {};
  // The straight distance between the ends, not the length along the curve.
  const float length = glm::distance(path.front(), path.back());
  // At a length of 2 or less the sampled range 1 - 2 / length would be zero or negative, and the
  // samples would coincide or run backwards. The test also keeps a zero length out of the
  // divisions below.
  if (length <= 2.0f) return {};
  std::vector<glm::vec3> points(static_cast<std::size_t>(n) + 2);
  points.front() = path.front() + visualOffset;
  points.back() = path.back();
  for (int i = 0; i < n; ++i) {
    const float along = std::clamp(static_cast<float>(i) / static_cast<float>(n - 1), 0.0f, 1.0f);
    // Leaves out a share of 1 / length at both ends, which the exact first and last points then
    // bridge. For a length of 10 and 5 path points, t is 0.1, 0.3, 0.5, 0.7 and 0.9.
    const float t = 1.0f / length + (1.0f - 2.0f / length) * along;
    // The offset fades along the line: at t = 0.1 nine tenths of it remain, at t = 0.9 one tenth,
    // and the end point carries none. The line so starts at the offset origin and still ends where
    // the path does.
    points[static_cast<std::size_t>(i) + 1] = CatmullRom(path.data(), n, t) + visualOffset * (1.0f - t);
  }
  return points;
}

void AimTrajectoryIndicator::ShowTrajectory(const std::vector<glm::vec3>& path,
                                            const glm::vec3& visualOffset) {
  Zr::Engine::LineRenderer* line = m_line.Get();
  if (line == nullptr) return;
  std::vector<glm::vec3> points = LinePoints(path, visualOffset);
  // Hides the line when the path is too short, as the renderer would otherwise go on showing the
  // previous path.
  if (points.empty()) {
    HideTrajectory();
    return;
  }
  // The points are set before the object is switched on, so it does not appear with an old path.
  line->SetPositions(std::move(points));
  line->GetGameObject().SetActive(true);
}

// Converts the simulation's fixed-point positions to floats and leaves the rest to the overload
// above.
void AimTrajectoryIndicator::ShowTrajectory(const Simulation::ProjectileTrajectory& trajectory,
                                            const glm::vec3& visualOffset) {
  std::vector<glm::vec3> path;
  path.reserve(trajectory.Positions().size());
  for (const auto& p : trajectory.Positions())
    path.emplace_back(ToFloat(p.X.RawValue), ToFloat(p.Y.RawValue), ToFloat(p.Z.RawValue));
  ShowTrajectory(path, visualOffset);
}

void AimTrajectoryIndicator::HideTrajectory() {
  if (auto* line = m_line.Get()) line->GetGameObject().SetActive(false);
}

void AimTrajectoryIndicator::UpdateHitImage(const AimTrajectoryIndicatorConfig& config,
                                            const glm::vec2& anchor, float time) {
  Zr::Engine::UI::Image* image = m_hitPointImage.Get();
  if (image == nullptr) return;
  if (auto* rect = image->GetGameObject().GetComponent<Zr::Engine::RectTransform>()) {
    // Equal anchors pin the image to a single point of the screen, so its size does not follow the
    // anchors.
    rect->SetAnchorMin(anchor);
    rect->SetAnchorMax(anchor);
  }
  image->SetColor(config.Color);
  image->SetSprite(config.Sprite);
  // One turn a second in the negative direction: 0.25 s gives -90 degrees. The remainder keeps the
  // angle small however long the game has run.
  const float roll = config.AnimateRotation ? std::fmod(time, 1.0f) * -360.0f : 0.0f;
  image->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(roll), glm::vec3(0.0f, 0.0f, 1.0f)));
  // Pulses between 1 and 1.35. Because of the absolute value a beat takes pi / 8, about 0.39 s,
  // half the period of the sine.
  const float scale = config.AnimateScale ? 1.0f + 0.35f * std::abs(std::sin(8.0f * time)) : 1.0f;
  image->GetTransform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
  image->GetGameObject().SetActive(true);
}

void AimTrajectoryIndicator::HideHitImage() {
  if (auto* image = m_hitPointImage.Get()) image->GetGameObject().SetActive(false);
}

void AimTrajectoryIndicator::Reflect(Zr::ClassBuilder<AimTrajectoryIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.AimTrajectoryIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&AimTrajectoryIndicator::m_hitPointImage>("m_hitPointImage")
      .Field<&AimTrajectoryIndicator::m_line>("m_line");
}

void AimTrajectoryIndicatorConfig::Reflect(Zr::ClassBuilder<AimTrajectoryIndicatorConfig>& c) {
  c.Name("ZibbleRaiders.UI.HUD.AimTrajectoryIndicatorConfig")
      .Constructor<>()
      .Field<&AimTrajectoryIndicatorConfig::Color>("Color")
      .Field<&AimTrajectoryIndicatorConfig::Sprite>("Sprite")
      .Field<&AimTrajectoryIndicatorConfig::AnimateRotation>("AnimateRotation")
      .Field<&AimTrajectoryIndicatorConfig::AnimateScale>("AnimateScale");
}

// --- AimTargetIndicator ------------------------------------------------------------------------

void AimTargetIndicator::UpdateTransform(const glm::vec3& centre, float size,
                                         const Zr::Engine::Camera& camera, const glm::vec4& color,
                                         float time) {
  if (auto* sprite = m_targetSprite.Get()) sprite->SetColor(color);
  // Half the side of the framed square, since the corners lie at the centre minus and plus
  // `corner`. A size of 2 with m_sizeScale 0.5 gives h = 1 and a square 2 units wide.
  const float h = m_sizeScale * size;
  // Built from the camera's own right and up directions, so the square faces the camera from
  // wherever the target is seen.
  const glm::vec3 corner = (camera.GetTransform().TransformDirection({1.0f, 0.0f, 0.0f}) +
                            camera.GetTransform().TransformDirection({0.0f, 1.0f, 0.0f})) *
                           h;
  // The cap of 2 lets the frame run past the top edge of the screen, which is at 1, instead of
  // being squashed against it.
  const glm::vec2 a(AimingHUD::WorldToAnchor(centre - corner, camera, 2.0f));
  const glm::vec2 b(AimingHUD::WorldToAnchor(centre + corner, camera, 2.0f));
  // A camera rolled past the vertical would swap the corners; the frame still spans both.
  const glm::vec2 low = glm::min(a, b), high = glm::max(a, b);
  if (auto* rect = GetGameObject().GetComponent<Zr::Engine::RectTransform>()) {
    rect->SetAnchorMin(low);
    rect->SetAnchorMax(high);
    // With no extra size and no shift the rectangle coincides with its anchors, so the frame
    // follows the target's size on screen.
    rect->SetSizeDelta(glm::vec2(0.0f));
    rect->SetAnchoredPosition(glm::vec2(0.0f));
  }
  // A frame that covers no screen (the target behind the camera's point) does not pulse.
  const float extent = glm::length(high - low);
  // Dividing by the extent keeps the growth about equal on screen for near and far targets. With
  // m_scaleAnim 0.02, an extent of 0.2 grows by up to 10 percent and one of 0.4 by up to 5, both
  // 0.02 in anchor units.
  const float scale =
      extent > 0.0f ? 1.0f + m_scaleAnim / extent * std::abs(std::sin(time * m_scaleAnimSpeed)) : 1.0f;
  GetTransform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
}

// Compares with the object's own switch first, so calling it each frame with the same value
// changes nothing.
void AimTargetIndicator::SetShown(bool shown) {
  if (GetGameObject().ActiveSelf() != shown) GetGameObject().SetActive(shown);
}

void AimTargetIndicator::Reflect(Zr::ClassBuilder<AimTargetIndicator>& c) {
  c.Name("ZibbleRaiders.UI.HUD.AimTargetIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&AimTargetIndicator::m_targetSprite>("m_targetSprite")
      .Field<&AimTargetIndicator::m_sizeScale>("m_sizeScale")
      .Field<&AimTargetIndicator::m_scaleAnim>("m_scaleAnim")
      .Field<&AimTargetIndicator::m_scaleAnimSpeed>("m_scaleAnimSpeed");
}

// --- AimingHUD ---------------------------------------------------------------------------------

namespace {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;

// For display only: the result is a float and must not be fed back into the fixed-point
// simulation.
glm::vec3 ToVec(const Simkit::FPVector3& v) {
  return {ToFloat(v.X.RawValue), ToFloat(v.Y.RawValue), ToFloat(v.Z.RawValue)};
}

// Takes the first enabled camera that draws to the screen. One that renders into a texture would
// give anchors that belong to another picture. Returns null when there is none.
const Zr::Engine::Camera* SceneCamera(const Zr::Engine::World& world) {
  for (const Zr::Engine::Camera* camera : world.FindObjectsOfType<Zr::Engine::Camera>())
    if (camera->IsActiveAndEnabled() && camera->TargetTexture() == nullptr) return camera;
  return nullptr;
}

}  // namespace

// Turns a world point into fractions of the camera's picture: pixel 960 of 1920 gives x = 0.5.
// Only the top is limited, by highestY; the other sides may leave the range 0 to 1, and z is
// passed on as the camera gives it. A picture size below 1 counts as 1 to avoid dividing by zero.
glm::vec3 AimingHUD::WorldToAnchor(const glm::vec3& world, const Zr::Engine::Camera& camera, float highestY) {
  const glm::vec3 screen = camera.WorldToScreenPoint(world);
  const float width = static_cast<float>(std::max(camera.PixelWidth(), 1));
  const float height = static_cast<float>(std::max(camera.PixelHeight(), 1));
  return {screen.x / width, std::min(screen.y / height, highestY), screen.z};
}

// Keeps the indicators hidden until LateUpdate has something to draw.
void AimingHUD::Start() {
  for (const auto& ref : m_trajectoryIndicators)
    if (auto* indicator = ref.Get()) indicator->GetGameObject().SetActive(false);
}

void AimingHUD::LateUpdate() {
  if (!m_gameplayManager || m_gameplayManager->Game() == nullptr) return;
  // The target system is searched for only while the reference is null, because going through the
  // world's objects each frame would be wasteful. Until one exists nothing is drawn.
  if (m_targetSystem.Get() == nullptr) {
    const auto systems = GetWorld().FindObjectsOfType<PlayerTargetSystem>();
    if (systems.empty()) return;
    m_targetSystem = systems.front();
  }
  Frame* predicted = m_gameplayManager->Predicted();
  const Zr::Engine::Camera* camera = SceneCamera(GetWorld());
  if (predicted == nullptr || camera == nullptr) return;
  const Systems::AimingStateData& aim = m_targetSystem->Aiming;
  const Sim::AimParams& params = aim.AimParams;
  // The target may still be named by the aiming state after it has left the predicted frame, so
  // its existence is tested apart from the reference being valid.
  const bool targetExists = predicted->Exists(aim.TargetEntity);
  // The relation colour of the aim target.
  glm::vec4 relation(1.0f);
  if (targetExists) {
    const std::int32_t targetTeam = Sim::GetTeamId(*predicted, aim.TargetEntity);
    // The same team is tested first, so two entities of team 0 count as friendly. Seen from team
    // 1, a target of team 2 is an enemy and one of team 0 is neutral.
    relation = targetTeam == Sim::GetTeamId(*predicted, params.Entity) ? m_friendlyColor
               : targetTeam != 0                                       ? m_enemyColor
                                                                       : m_neutralColor;
  }
  UpdateTargetFrame(*predicted, *camera, targetExists, relation);
  glm::vec2 anchor(0.0f);
  // Holds only when there are no valid aim parameters, and in that case the crosshair is hidden
  // below.
  bool outOfScreen = true;
  if (params.IsValid() && params.AimingPrototype != nullptr) {
    // The aim point lies at the aiming prototype's range along the camera's aim direction,
    // measured from the centre position of the aim and not from the camera.
    const glm::vec3 point =
        ToVec(params.CenterPosition) +
        ToVec(aim.CameraAimDirection) * ToFloat(params.AimingPrototype->AimSettings().AimRange.RawValue);
    const glm::vec3 a = WorldToAnchor(point, *camera, 2.0f);
    anchor = glm::vec2(a);
    // Tested before the limit is applied, so the overshoot is not lost. With m_maxAnchorY 0.9, a
    // point at 1.3 sets the flag and the crosshair is held at 0.9.
    outOfScreen = anchor.y > m_maxAnchorY;
    if (outOfScreen) anchor.y = m_maxAnchorY;
  }
  const bool crosshairShown = params.IsValid() && params.AimingPrototype != nullptr &&
                              !params.AimingPrototype->ViewConfig.HideCrosshair;
  bool blocked = false;
  // Must follow the calculation of the anchor and precede the colouring of the crosshair, which
  // needs `blocked`.
  const int drawn = DrawTrajectories(*predicted, *camera, crosshairShown, anchor, blocked);
  // Switches off the indicators left over from earlier frames: with 3 indicators and 1 drawn, the
  // second and third go dark; with 0 drawn, all of them do.
  for (std::size_t i = static_cast<std::size_t>(drawn); i < m_trajectoryIndicators.size(); ++i)
    if (auto* indicator = m_trajectoryIndicators[i].Get()) indicator->GetGameObject().SetActive(false);
  Zr::Engine::UI::Image* crosshair = m_crosshair.Get();
  if (crosshair == nullptr) return;
  crosshair->GetGameObject().SetActive(crosshairShown);
  if (!crosshairShown) return;
  if (auto* rect = crosshair->GetGameObject().GetComponent<Zr::Engine::RectTransform>()) {
    rect->SetAnchorMin(anchor);
    rect->SetAnchorMax(anchor);
  }
  // The relation colour promises a hit, so a blocked shot or a missing target leaves the crosshair
  // white.
  crosshair->SetColor(targetExists && !blocked ? relation : glm::vec4(1.0f));
  // Being out of the screen takes precedence over having a target. The target sprite needs only a
  // valid reference, while the colour above needs the entity to exist.
  crosshair->SetSprite(outOfScreen                  ? m_crosshairSpriteOutOfScreen
                       : aim.TargetEntity.IsValid() ? m_crosshairSpriteTarget
                                                    : m_crosshairSpriteNoTarget);
}

void AimingHUD::UpdateTargetFrame(Frame& frame, const Zr::Engine::Camera& camera, bool targetExists,
                                  const glm::vec4& relation) {
  AimTargetIndicator* indicator = m_aimTargetIndicator.Get();
  if (indicator == nullptr) return;
  const Systems::AimingStateData& aim = m_targetSystem->Aiming;
  Sim::AimTarget target{};
  // The frame needs the target's view for its position and the AimTarget component for its offset
  // and size; without either it is hidden.
  if (aim.TargetEntityView == nullptr || !targetExists ||
      !frame.TryGet<Sim::AimTarget>(aim.TargetEntity, target)) {
    indicator->SetShown(false);
    return;
  }
  // The offset is applied in the space of the rendered view, so the frame stays on the object as
  // drawn and turns with it.
  const glm::vec3 centre = aim.TargetEntityView->GetTransform().TransformPoint(ToVec(target.Offset));
  indicator->SetShown(true);
  indicator->UpdateTransform(centre, ToFloat(target.Size.RawValue), camera, relation,
                             static_cast<float>(GetWorld().Time().Time));
}

// Draws one trajectory per weapon origin and returns how many indicators it covered, from the
// front of the list. `blocked` tells whether the shots are obstructed; on the early returns it
// stays false.
int AimingHUD::DrawTrajectories(Frame& frame, const Zr::Engine::Camera& camera, bool crosshairShown,
                                const glm::vec2& crosshairAnchor, bool& blocked) {
  blocked = false;
  const Systems::AimingStateData& aim = m_targetSystem->Aiming;
  const Sim::AimParams& params = aim.AimParams;
  const bool targetExists = frame.Exists(aim.TargetEntity);
  const Sim::AimingPrototype* aiming = params.AimingPrototype;
  const bool always = aiming != nullptr && aiming->ViewConfig.AlwaysUpdateTrajectory;
  // An idle weapon without a target shows nothing, unless its view settings ask for a trajectory
  // at all times.
  if (aim.State == Sim::WeaponState::Idle && !targetExists && !always) return 0;
  if (!params.IsValid() || params.ProjectilePrototype == nullptr || params.LocalOriginPoints == nullptr ||
      aiming == nullptr)
    return 0;
  bool hideLine = true;
  if (aiming->ViewConfig.ShowTrajectoryLine) {
    bool line = false;
    // The line belongs to the Aim state; while shooting, only the hit markers can remain.
    if (aim.State != Sim::WeaponState::Shoot) {
      const bool ready = aiming->ViewConfig.ShowTrajectoryLineOnlyWithTarget
                             ? aim.State == Sim::WeaponState::Aim && targetExists
                             : aim.State == Sim::WeaponState::Aim;
      if (ready) {
        const Simkit::FP duration = Sim::WeaponActivationSystem::GetAimDuration(frame, params.ItemEntity);
        // Unless the settings show it early, the line waits until aiming has lasted its full
        // duration: with a duration of 0.5 s it is hidden at 0.3 s. A duration of zero counts as
        // ready at once. Raw values compare correctly because both have the same scale.
        line = aiming->ViewConfig.ShowTrajectoryLineBeforeAimPrepared || duration.RawValue == 0 ||
               Sim::WeaponActivationSystem::GetAimingTime(frame, params.ItemEntity).RawValue >=
                   duration.RawValue;
      }
    }
    hideLine = !line;
  }
  // Starts true and is cleared by any trajectory that earns no marker, so with two origins one
  // free shot is enough to keep the target's colour on the crosshair.
  blocked = true;
  Sim::AimTargetData target = Sim::AimingHelper::GetAimTargetData(frame, aim.TargetEntity);
  // A target that fails validation is replaced by an empty one, so the shots are computed without
  // it. The classification below still goes by aim.TargetEntity.
  if (!Sim::AimingHelper::ValidateTarget(frame, params, target, true)) target = Sim::AimTargetData{};
  const float now = static_cast<float>(GetWorld().Time().Time);
  // Limited by both lists: 3 origins with 2 indicators draw 2 trajectories.
  const int count =
      static_cast<int>(std::min(params.LocalOriginPoints->size(), m_trajectoryIndicators.size()));
  for (int i = 0; i < count; ++i) {
    const Simkit::FPVector3 origin =
        Sim::WeaponHelper::TransformAimOrigin(frame, params, aim.Transform, i, target);
    const Sim::AimVectorData vector = Sim::WeaponHelper::CalculateAimVector(frame, params, origin, target);
    // The result goes into the member m_trajectory, which the next pass reuses, so everything
    // about this origin has to be read before the loop goes on.
    Sim::WeaponHelper::CalculateProjectileTrajectory(frame, params.Entity, *params.ProjectilePrototype,
                                                     vector, target, m_trajectory,
                                                     Simkit::FP::FromRaw(13107));
    AimTrajectoryHitType type;
    if (!aim.TargetEntity.IsValid()) {
      type = m_trajectory.Hit ? AimTrajectoryHitType::HitEnvironment : AimTrajectoryHitType::NoHit;
    } else if (!m_trajectory.Hit) {
      // With a target selected, meeting nothing on the way counts as reaching it.
      type = AimTrajectoryHitType::HitTarget;
    } else {
      const EntityRef hit = m_trajectory.Hit->Entity;
      Sim::Child child{};
      // A hit on a direct child of the target counts as a hit on the target itself; only one level
      // of parent is looked at.
      const bool onTarget = hit == aim.TargetEntity ||
                            (frame.TryGet<Sim::Child>(hit, child) && child.ParentEntity == aim.TargetEntity);
      // A foreign hit is told apart by time. If the target would be reached after 0.8 s, a hit at
      // 0.5 s lies in front of it and blocks the shot, while one at 0.9 s lies beyond and counts
      // as environment.
      type = onTarget ? AimTrajectoryHitType::HitTarget
             : m_trajectory.HitTime.RawValue < vector.TimeToHit.RawValue
                 ? AimTrajectoryHitType::TargetBlocked
                 : AimTrajectoryHitType::HitEnvironment;
    }
    // The hit type is the index into m_hitLooks, so the order of that list must follow the enum. A
    // type past its end has no look and gets no marker.
    const auto lookIndex = static_cast<std::size_t>(type);
    const AimTrajectoryIndicatorConfig* look =
        lookIndex < m_hitLooks.size() ? &m_hitLooks[lookIndex] : nullptr;
    AimTrajectoryIndicator* indicator = m_trajectoryIndicators[static_cast<std::size_t>(i)].Get();
    // An empty slot is skipped before `blocked` can be cleared, so it has no say in the result.
    if (indicator == nullptr) continue;
    indicator->GetGameObject().SetActive(true);
    // A blocked target is marked in any weapon state, a hit on the environment only while aiming,
    // shooting or always updating.
    const bool marker =
        (type == AimTrajectoryHitType::TargetBlocked ||
         (type == AimTrajectoryHitType::HitEnvironment &&
          (aim.State == Sim::WeaponState::Aim || aim.State == Sim::WeaponState::Shoot || always))) &&
        look != nullptr && !m_trajectory.Positions().empty();
    if (marker) {
      // The marker sits where the trajectory ends. The distance to the crosshair is measured in
      // anchor units, so 0.025 is 48 pixels across on a 1920 wide picture but 27 pixels up on one
      // 1080 high.
      const glm::vec2 at(WorldToAnchor(ToVec(m_trajectory.Positions().back()), camera, 2.0f));
      // A marker under the crosshair is hidden; the shot still counts as blocked.
      if (crosshairShown && glm::distance(at, crosshairAnchor) < 0.025f)
        indicator->HideHitImage();
      else
        indicator->UpdateHitImage(*look, at, now);
    } else {
      blocked = false;
      indicator->HideHitImage();
    }
    // One point makes no line. A path that passes this test can still be hidden by ShowTrajectory
    // when its ends are 2 units apart or less.
    if (hideLine || m_trajectory.Positions().size() < 2)
      indicator->HideTrajectory();
    else
      indicator->ShowTrajectory(m_trajectory, glm::vec3(0.0f));  // the weapon views give the muzzle offset
  }
  // Counts the slots gone through, even empty ones, because the caller uses it as the index of the
  // first indicator to switch off.
  return count;
}

void AimingHUD::Reflect(Zr::ClassBuilder<AimingHUD>& c) {
  [[maybe_unused]] const Zr::Engine::Ref<AimTrajectoryIndicator> registers;
  [[maybe_unused]] const Zr::Engine::Ref<AimTargetIndicator> registersFrame;
  c.Name("ZibbleRaiders.UI.HUD.AimingHUD")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&AimingHUD::m_aimTargetIndicator>("m_aimTargetIndicator")
      .Field<&AimingHUD::m_crosshair>("m_crosshair")
      .Field<&AimingHUD::m_crosshairSpriteTarget>("m_crosshairSpriteTarget")
      .Field<&AimingHUD::m_crosshairSpriteNoTarget>("m_crosshairSpriteNoTarget")
      .Field<&AimingHUD::m_crosshairSpriteOutOfScreen>("m_crosshairSpriteOutOfScreen")
      .Field<&AimingHUD::m_trajectoryIndicators>("m_trajectoryIndicators")
      .Field<&AimingHUD::m_hitLooks>("m_hitLooks")
      .Field<&AimingHUD::m_maxAnchorY>("m_maxAnchorY")
      .Field<&AimingHUD::m_enemyColor>("m_enemyColor")
      .Field<&AimingHUD::m_friendlyColor>("m_friendlyColor")
      .Field<&AimingHUD::m_neutralColor>("m_neutralColor")
      .Inject<&AimingHUD::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::UI::HUD
