/*
 * Drives the tutorial's scene objects: areas the player must reach, televisions that travel in and
 * out, and highlights that follow input actions or indicator events. Waypoints answer whether a
 * position lies in their box and where a marker belongs, and the step data looks them up by name
 * or takes the last one as the target. A television moves through frame routines and hands its
 * position over to a per-frame bounce once it has landed. The two highlighting components
 * subscribe in Start and unsubscribe in OnDestroy, since their handlers are bound to the component
 * itself.
 */
#include "ZibbleRaiders/Tutorial/TutorialScene.h"

#include <algorithm>
#include <cmath>

#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/InputActions/InputActions.h>

namespace ZibbleRaiders::Tutorial {

namespace IA = ZibbleRaiders::InputActions;
using Managers::EventManager;

// --- waypoint ------------------------------------------------------------------------------------

bool TutorialWaypoint::IsWithinBounds(const glm::vec3& position) const {
  // A waypoint without a box contains no position.
  if (!HasBox()) return false;
  // The point is brought into the waypoint's own space, so the box turns and scales with the
  // object. Faces count as inside: with centre (0,1,0) and size (4,2,4), local point (2,0.5,0)
  // becomes (2,-0.5,0) against a half size of (2,1,2) and passes.
  const glm::vec3 local = GetTransform().InverseTransformPoint(position) - m_boxCenter;
  const glm::vec3 half = m_boxSize * 0.5f;
  return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y && std::abs(local.z) <= half.z;
}

// Gives the bottom centre of the box in world space, or the object's position when there is no
// box; that case returns early, so the marker offset is not applied to it.
glm::vec3 TutorialWaypoint::GetMarkerLocation() const {
  const Zr::Engine::Transform& t = GetTransform();
  if (!HasBox()) return t.Position();
  // The world bounds of the turned box: its centre, and its half height over the world's up.
  const glm::mat4 m = t.LocalToWorldMatrix();
  const glm::vec3 center = glm::vec3(m * glm::vec4(m_boxCenter, 1.0f));
  const glm::vec3 half = m_boxSize * 0.5f;
  // The matrix is indexed by column, then row, so these are the world-up parts of the three box
  // axes. With a half size of (1,2,3) and no turn the result is 2; after a quarter turn about x
  // the z axis points up or down and it is 3. The absolute values keep flipped axes from
  // cancelling.
  const float halfHeight =
      std::abs(m[0][1]) * half.x + std::abs(m[1][1]) * half.y + std::abs(m[2][1]) * half.z;
  glm::vec3 location(center.x, center.y - halfHeight, center.z);
  // The override is an offset in world axes added to the bottom centre, not a replacement for it.
  if (m_overrideMarkerPosition) location += m_markerPosition;
  return location;
}

void TutorialWaypoint::Reflect(Zr::ClassBuilder<TutorialWaypoint>& c) {
  c.Name("ZibbleRaiders.Tutorial.TutorialWaypoint")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TutorialWaypoint::m_name>("m_name")
      .Field<&TutorialWaypoint::m_showArrowMarker>("m_showArrowMarker")
      .Field<&TutorialWaypoint::m_overrideMarkerPosition>("m_overrideMarkerPosition")
      .Field<&TutorialWaypoint::m_markerPosition>("m_markerPosition")
      .Field<&TutorialWaypoint::m_isCompleted>("m_isCompleted")
      .Field<&TutorialWaypoint::m_boxCenter>("m_boxCenter")
      .Field<&TutorialWaypoint::m_boxSize>("m_boxSize");
}

// --- step data -----------------------------------------------------------------------------------

void TutorialStateData::Awake() {
  // The step's objects are switched off as the scene wakes, so they stay hidden until something
  // activates them. Empty references are skipped.
  for (const auto& ref : ActivateObjects)
    if (Zr::Engine::GameObject* object = ref.Get()) object->SetActive(false);
}

// The first match wins when names repeat, and empty references are passed over. An unknown name
// throws, so the returned reference always points at a waypoint.
TutorialWaypoint& TutorialStateData::GetWaypointByName(const std::string& name) const {
  for (const auto& ref : Waypoints)
    if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == name) return *w;
  throw Zr::Exception("No waypoint found with " + name);
}

// The last waypoint in the list is the target, so the authored order matters. The empty case is
// tested first because back() on an empty vector is undefined; the last reference may itself give
// null.
TutorialWaypoint* TutorialStateData::TargetArea() const {
  return Waypoints.empty() ? nullptr : Waypoints.back().Get();
}

void TutorialStateData::Reflect(Zr::ClassBuilder<TutorialStateData>& c) {
  [[maybe_unused]] const Zr::Engine::Ref<TutorialWaypoint> waypoints;
  [[maybe_unused]] const Zr::Engine::Ref<TutorialTelevision> televisions;
  c.Name("ZibbleRaiders.Tutorial.TutorialStateData")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TutorialStateData::ActivateObjects>("ActivateObjects")
      .Field<&TutorialStateData::Waypoints>("Waypoints")
      .Field<&TutorialStateData::Televisions>("Televisions")
      .Field<&TutorialStateData::WaypointMarkerTemplate>("WaypointMarkerTemplate")
      .Field<&TutorialStateData::PathLineTemplate>("PathLineTemplate")
      .Field<&TutorialStateData::StateCompletionAudio>("StateCompletionAudio")
      .Field<&TutorialStateData::DelayEnter>("DelayEnter")
      .Field<&TutorialStateData::DelayExit>("DelayExit");
}

// --- television ----------------------------------------------------------------------------------

namespace {
// This is a squared distance: 1e-10 means the television counts as arrived within 0.00001 units.
constexpr float kArrived = 1e-10f;
float DistanceSquared(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 d = a - b;
  return glm::dot(d, d);
}
}  // namespace

void TutorialTelevision::Start() { Prepare(); }

// Start, Land and Leave all come through here, so the first of them to run records the rest
// position and the original material. This has to happen before any movement, or a displaced
// position would be taken as the rest position.
void TutorialTelevision::Prepare() {
  if (m_prepared) return;
  // The throw comes before m_prepared is set, so each later call checks again instead of going on
  // half prepared.
  if (m_material.Address().empty() || m_panelMeshRenderer.Get() == nullptr)
    throw Zr::Exception("Television property null");
  m_prepared = true;
  m_originalMaterial = m_panelMeshRenderer.Get()->SharedMaterial();
  m_initialLocalPos = GetTransform().LocalPosition();
  // The destination differs from the rest position in height alone: rest (3,8,1) with a target
  // height of 2 gives (3,2,1).
  m_destinationLocalPos = m_initialLocalPos;
  m_destinationLocalPos.y = m_targetHeight;
}

void TutorialTelevision::Land() {
  Prepare();
  StartRoutine(LandRoutine());
}

void TutorialTelevision::Leave() {
  Prepare();
  StartRoutine(LeaveRoutine());
}

// Moves in a straight line by elapsed time. With a duration of 2 seconds and heights from 8 to 2,
// half a second gives f = 0.25 and a height of 6.5.
Zr::Engine::Routine TutorialTelevision::LandRoutine() {
  m_travelTime = 0.0f;
  m_bounceTime = 0.0f;
  for (;;) {
    Zr::Engine::Transform& t = GetTransform();
    // Arrival is tested before moving, so the panel changes its material on the frame after the
    // last step. Clamping f at 1 keeps a long frame from overshooting, and the tolerance absorbs
    // rounding.
    if (DistanceSquared(t.LocalPosition(), m_destinationLocalPos) < kArrived) {
      // Stored before m_hasLanded is set, because Update bounces around this position as soon as
      // the flag is true.
      m_landedLocalPos = t.LocalPosition();
      if (auto* panel = m_panelMeshRenderer.Get())
        panel->SetSharedMaterial(m_material.Get(GetWorld().Assets()));
      m_hasLanded = true;
      co_return;
    }
    m_travelTime += GetWorld().Time().DeltaTime;
    const float f = std::clamp(m_travelTime / m_travelDuration, 0.0f, 1.0f);
    t.SetLocalPosition(m_initialLocalPos + (m_destinationLocalPos - m_initialLocalPos) * f);
    co_await Zr::Engine::NextFrame{};
  }
}

Zr::Engine::Routine TutorialTelevision::LeaveRoutine() {
  m_travelTime = 0.0f;
  m_bounceTime = 0.0f;
  // The trip back starts from wherever the television is now, even in the middle of a bounce, so
  // it does not jump.
  m_landedLocalPos = GetTransform().LocalPosition();
  if (auto* panel = m_panelMeshRenderer.Get()) panel->SetSharedMaterial(m_originalMaterial);
  // Clearing the flag stops the bounce in Update, which would otherwise overwrite the position
  // that this routine sets each frame.
  m_hasLanded = false;
  while (DistanceSquared(GetTransform().LocalPosition(), m_initialLocalPos) >= kArrived) {
    m_travelTime += GetWorld().Time().DeltaTime;
    const float f = std::clamp(m_travelTime / m_travelDuration, 0.0f, 1.0f);
    GetTransform().SetLocalPosition(m_landedLocalPos + (m_initialLocalPos - m_landedLocalPos) * f);
    co_await Zr::Engine::NextFrame{};
  }
}

void TutorialTelevision::Update() {
  if (!m_hasLanded) return;
  // The offset is added to the fixed landing position, not the current one, so errors do not build
  // up. Landing resets the bounce time to zero, and the sine of zero starts the bounce without a
  // jump.
  m_bounceTime += GetWorld().Time().DeltaTime;
  // Column 1 of the matrix is the object's up axis; normalising it removes the scale, so the
  // amplitude is m_bounceHeight.
  const glm::vec3 up = glm::normalize(glm::vec3(GetTransform().LocalToWorldMatrix()[1]));
  GetTransform().SetLocalPosition(m_landedLocalPos +
                                  up * m_bounceHeight * std::sin(m_bounceTime * m_bounceSpeed));
}

void TutorialTelevision::Reflect(Zr::ClassBuilder<TutorialTelevision>& c) {
  c.Name("ZibbleRaiders.Tutorial.TutorialTelevision")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TutorialTelevision::m_material>("m_material")
      .Field<&TutorialTelevision::m_panelMeshRenderer>("m_panelMeshRenderer")
      .Field<&TutorialTelevision::m_bounceHeight>("m_bounceHeight")
      .Field<&TutorialTelevision::m_bounceSpeed>("m_bounceSpeed")
      .Field<&TutorialTelevision::m_travelDuration>("m_travelDuration")
      .Field<&TutorialTelevision::m_targetHeight>("m_targetHeight");
}

// --- input highlighter ---------------------------------------------------------------------------

namespace {
// Gives the action through its common interface, or null when the provider does not list the type.
template <class T>
std::shared_ptr<Kelvora::Engine::Input::Abstractions::IAction> ActionOf(
    Kelvora::DependencyInjection::Abstractions::IServiceProvider& services) {
  for (Zr::TypeId type : services.Services())
    if (type == Zr::TypeOf<T>()) return services.Resolve<T>();
  return nullptr;
}
}  // namespace

void InputActionHighlighter::Start() {
  using T = InputActionType;
  if (m_serviceProvider) {
    auto& s = *m_serviceProvider;
    // There is no default case: None, like an action that is not registered, leaves the pointer
    // null and ends in the warning below.
    switch (m_inputActionType) {
      case T::Look:
        m_inputAction = ActionOf<IA::ILookAction>(s);
        break;
      case T::Move:
        m_inputAction = ActionOf<IA::IMoveAction>(s);
        break;
      case T::Shoot:
        m_inputAction = ActionOf<IA::IShootAction>(s);
        break;
      case T::Jump:
        m_inputAction = ActionOf<IA::IJumpAction>(s);
        break;
      case T::Kick:
        m_inputAction = ActionOf<IA::IKickAction>(s);
        break;
      case T::Interact:
        m_inputAction = ActionOf<IA::IInteractAction>(s);
        break;
      case T::Utility:
        m_inputAction = ActionOf<IA::IUtilityAction>(s);
        break;
      case T::UtilityCancel:
        m_inputAction = ActionOf<IA::ICancelAction>(s);
        break;
      case T::None:
        break;
    }
  }
  if (!m_inputAction) {
    Zr::LogWarning(fmt::format("Input action type {0} not found", static_cast<int32_t>(m_inputActionType)));
    return;
  }
  // The present state is applied by hand before subscribing, so the highlight is right even if the
  // action does not change again.
  OnHighlightChanged(m_inputAction->IsHighlighted());
  m_inputAction->SubscribeOnHighlightChanged(
      Kelvora::Engine::Input::Abstractions::IAction::HighlightChangedHandler::Bind<
          &InputActionHighlighter::OnHighlightChanged>(this));
}

// The handler has to be bound exactly as in Start to be found. A highlighter whose action was not
// found has nothing to remove.
void InputActionHighlighter::OnDestroy() {
  if (m_inputAction)
    m_inputAction->UnsubscribeOnHighlightChanged(
        Kelvora::Engine::Input::Abstractions::IAction::HighlightChangedHandler::Bind<
            &InputActionHighlighter::OnHighlightChanged>(this));
  m_inputAction.reset();
}

void InputActionHighlighter::OnHighlightChanged(bool highlighted) {
  if (Zr::Engine::GameObject* h = m_highlight.Get()) h->SetActive(highlighted);
}

void InputActionHighlighter::Reflect(Zr::ClassBuilder<InputActionHighlighter>& c) {
  c.Name("ZibbleRaiders.Tutorial.InputActionHighlighter")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&InputActionHighlighter::m_inputActionType>("m_inputActionType")
      .Field<&InputActionHighlighter::m_highlight>("m_highlight")
      .Inject<&InputActionHighlighter::m_serviceProvider>("m_serviceProvider");
}

// --- HUD activator -------------------------------------------------------------------------------

void HudActivator::Start() {
  EventManager::RegisterHandler<EventActivateIndicator>(
      Kelvora::Events::Abstractions::EventHandlers<EventActivateIndicator>::Handler::Bind<
          &HudActivator::OnActivateIndicator>(this));
  // Lets OnDestroy skip the removal when Start has not run.
  m_registered = true;
}

void HudActivator::OnDestroy() {
  if (!m_registered) return;
  EventManager::UnregisterHandler<EventActivateIndicator>(
      Kelvora::Events::Abstractions::EventHandlers<EventActivateIndicator>::Handler::Bind<
          &HudActivator::OnActivateIndicator>(this));
  m_registered = false;
}

// Each activator receives the events for all indicators and picks out its own type, so several
// with the same type switch together.
void HudActivator::OnActivateIndicator(EventActivateIndicator& e) {
  if (e.IndicatorType != m_indicatorType) return;
  if (Zr::Engine::GameObject* target = m_target.Get()) target->SetActive(e.Activate);
}

void HudActivator::Reflect(Zr::ClassBuilder<HudActivator>& c) {
  c.Name("ZibbleRaiders.UI.Tutorial.HudActivator")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&HudActivator::m_indicatorType>("m_indicatorType")
      .Field<&HudActivator::m_target>("m_target");
}

}  // namespace ZibbleRaiders::Tutorial
