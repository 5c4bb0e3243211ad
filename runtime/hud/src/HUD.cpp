/*
 * Keeps the in-match display in step with the simulation. HUD waits for the local character,
 * remembers it and its vehicle, initialises the bars, and from LateUpdate passes the predicted
 * frame to the Elements it gathered in Awake. Score, HealthBar and ArmorBar react to session
 * events instead, reading the frame that the event belongs to, while PreparationBar polls the
 * predicted frame itself. ChickenOMeter is the fill widget behind the health, armor and
 * preparation bars. Session subscriptions are keyed by a listener address, so the same address has
 * to be used to remove them.
 */
#include "ZibbleRaiders/UI/HUD/HUD.h"

#include <algorithm>
#include <cmath>

#include <Engine/Localization.h>
#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/LoadoutSystem.h>
#include <ZibbleRaiders/UI/HUD/Messages.h>
#include <ZibbleRaiders/Utils/Extensions/ExtensionMethods.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

namespace Sim = Simulation;
using Managers::EventManager;
using Simkit::EntityRef;
using Simkit::Frame;
template <class E>
using Handler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;

// Matches the frame to the event: a verified event is read against verified state, others against
// the prediction. Null means there is no game, or no such frame at the moment, and callers skip
// the event.
Simkit::Frame* FrameOf(const Simkit::EventInfo& info) {
  if (info.Game == nullptr) return nullptr;
  return info.Verified ? info.Game->Verified() : info.Game->Predicted();
}

float ToFloat(std::int64_t raw) { return static_cast<float>(static_cast<double>(raw) / 65536.0); }

// Fills by moving the right anchor and keeping its height. With the left anchor at 0, a fill of
// 0.25 ends the image a quarter of the way across its parent. Values outside 0 to 1 are clamped,
// so the image cannot leave its frame.
void SetImageFill(Zr::Engine::UI::Image* image, float fill) {
  if (image == nullptr) return;
  if (auto* rect = image->GetGameObject().GetComponent<Zr::Engine::RectTransform>())
    rect->SetAnchorMax({std::clamp(fill, 0.0f, 1.0f), rect->AnchorMax().y});
}

// The inverse of SetImageFill: reads the fill back from the right anchor, and gives 0 when there
// is no image or no rect to read.
float ImageFill(const Zr::Engine::UI::Image* image) {
  if (image == nullptr) return 0.0f;
  const auto* rect = image->GetGameObject().GetComponent<Zr::Engine::RectTransform>();
  return rect != nullptr ? rect->AnchorMax().x : 0.0f;
}

namespace {

// The array is indexed by the enum's numeric value, so its order has to follow Sim::ScoreType. The
// strings also serve as localization keys in Score::AddScore, so changing one changes the lookup.
const char* ScoreTypeName(Sim::ScoreType type) {
  static const char* const names[] = {
      "Kill",           "Revive",           "VehicleDestroyed", "Damage",        "Repair",
      "CapturingPoint", "DefendingPoint",   "PointCaptured",    "ObjectiveKill", "VehicleKillAssist",
      "MeleeKill",      "BuildingComplete", "Healing",          "Death",         "UtilityDestroyed",
      "HazardKill",     "AssistedSuicide"};
  // A negative value turns into a very large index in this cast, so the single upper bound test
  // below catches both ends.
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(names) ? names[index] : "Unknown";
}

bool HasCharacter(Frame& frame, EntityRef entity) { return frame.Has<Sim::Character>(entity); }

}  // namespace

// --- ChickenOMeter ---------------------------------------------------------------------------------

void ChickenOMeter::SetFill(float amount) {
  // Clamped first, so the comparison with m_fill uses the value that will be stored. On a drop
  // from 0.8 to 0.5 the component is enabled while m_fill is still 0.8, and the trailing fill
  // starts there. A second drop while it is running only moves the target, without a new delay.
  amount = std::clamp(amount, 0.0f, 1.0f);
  // Only a drop starts the trailing fill; its start copies the old fill.
  if (m_fillImageLerp.Get() != nullptr && !Enabled() && amount < m_fill) SetEnabled(true);
  m_fill = amount;
  Draw();
}

void ChickenOMeter::OnEnable() {
  Zr::Engine::UI::Image* lerp = m_fillImageLerp.Get();
  // With no trailing image there is nothing to animate, so the component switches itself off again
  // and Update does not run for nothing.
  if (lerp == nullptr) {
    SetEnabled(false);
    return;
  }
  m_lerpFill = m_fill;
  m_lerpTimer = 0.0f;
  lerp->GetGameObject().SetActive(true);
  Draw();
}

void ChickenOMeter::OnDisable() {
  // Hides only the trailing image. The main fill stays visible, since being disabled is this
  // component's resting state.
  if (auto* lerp = m_fillImageLerp.Get()) lerp->GetGameObject().SetActive(false);
}

void ChickenOMeter::Update() { Step(GetWorld().Time().DeltaTime); }

void ChickenOMeter::Step(float deltaTime) {
  // The trail ends once it is within Epsilon of the real fill, or when the fill has risen past it.
  // Disabling here also hides the trailing image through OnDisable.
  if (m_fillImageLerp.Get() == nullptr || !(m_lerpFill > m_fill + Epsilon)) {
    SetEnabled(false);
    return;
  }
  // The trail first holds still for m_lerpStartTime, so the size of the loss can be seen before it
  // drains.
  if (m_lerpTimer < m_lerpStartTime) {
    m_lerpTimer += deltaTime;
    return;
  }
  // First an exponential step, then a linear one. With m_fill 0.5, m_lerpFill 0.8, a deltaTime of
  // 0.1, m_expLerpSpeed 2 and m_linearLerpSpeed 0.1, the first covers 0.2 of the gap and gives
  // 0.74, and the second takes off 0.01 more for 0.73. The clamp keeps a long frame from
  // overshooting.
  float a = m_lerpFill + (m_fill - m_lerpFill) * std::clamp(deltaTime * m_expLerpSpeed, 0.0f, 1.0f);
  const float gap = m_fill - a, step = deltaTime * m_linearLerpSpeed;
  // The exponential part alone would only creep towards the target. The linear part closes the
  // rest, and snaps to m_fill when less than one step remains.
  a = std::abs(gap) <= step ? m_fill : a + (gap < 0.0f ? -step : step);
  m_lerpFill = a;
  Draw();
}

void ChickenOMeter::Draw() {
  SetImageFill(m_fillImage.Get(), m_fill);
  SetImageFill(m_fillImageLerp.Get(), m_lerpFill);
}

void ChickenOMeter::SetLabel(const std::string& label) {
  if (auto* text = m_labelText.Get()) text->SetText(label);
}

glm::vec4 ChickenOMeter::Color() const {
  const auto* image = m_fillImage.Get();
  // White is returned when there is no image, so a caller gets a usable colour without a null
  // test.
  return image != nullptr ? image->Color() : glm::vec4(1.0f);
}

void ChickenOMeter::SetColor(const glm::vec4& color) {
  if (auto* image = m_fillImage.Get()) image->SetColor(color);
}

void ChickenOMeter::Reflect(Zr::ClassBuilder<ChickenOMeter>& c) {
  c.Name("ZibbleRaiders.UI.HUD.ChickenOMeter")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ChickenOMeter::m_fillImage>("m_fillImage")
      .Field<&ChickenOMeter::m_fillImageLerp>("m_fillImageLerp")
      .Field<&ChickenOMeter::m_linearLerpSpeed>("m_linearLerpSpeed")
      .Field<&ChickenOMeter::m_expLerpSpeed>("m_expLerpSpeed")
      .Field<&ChickenOMeter::m_lerpStartTime>("m_lerpStartTime")
      .Field<&ChickenOMeter::m_labelText>("m_labelText");
}

// --- HUD root ----------------------------------------------------------------------------------

void HUD::Awake() {
  EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&HUD::OnLocalCharacterCreated>(this));
  // Opens the popup only when the local character leaves the Downed state. The entity is compared
  // when the event arrives, so this subscription can be made before any character exists.
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventChangeCharacterState>(
      this, [this](const Sim::EventChangeCharacterState& e, const Simkit::EventInfo&) {
        auto* popup = m_notificationMessagePopup.Get();
        if (popup == nullptr || e.Entity != m_localCharacterEntity ||
            e.FromState != Sim::CharacterState::Downed)
          return;
        const std::string text = m_localization
                                     ? m_localization->GetLocalizedString("Gameplay", "YouWereRevived")
                                     : "YouWereRevived";
        popup->OpenNotificationMessage(text, 2.0f, false, true, {0.239f, 1.0f, 0.239f, 0.3f}, 1.8f,
                                       NotificationMessagePopup::IconType::Heal);
      });
  // Tells OnDestroy that there is something to remove; a HUD that is destroyed without having been
  // awake then leaves the event lists alone.
  m_subscribed = true;
  if (auto* popup = m_notificationMessagePopup.Get()) popup->GetGameObject().SetActive(false);
  m_hudElements.clear();
  for (Element* element : GetGameObject().GetComponentsInChildren<Element>()) {
    // Gives the element its link to this HUD, which CharacterEntity and the other accessors go
    // through. It has to happen before Init calls OnInit.
    element->HUDAwake(*this);
    m_hudElements.emplace_back(element);
  }
}

void HUD::OnDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The handler is bound again from the same method and object, as that pair is what identifies
  // the registration made in Awake.
  EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Handler<Events::EventLocalCharacterCreated>::Bind<&HUD::OnLocalCharacterCreated>(this));
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void HUD::OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e) {
  // The event's view is the character's; the session names the same entity, and the match set-up
  // without entity views hands out views that only stand for it.
  if (e.Frame == nullptr || !m_gameplayManager) return;
  // Each new local character comes through here, so Init has to overwrite earlier state and must
  // not count on being called once.
  Init(*e.Frame, m_gameplayManager->LocalCharacterEntity());
}

void HUD::RefreshVehicle(Frame& frame) {
  Sim::Character character{};
  // If the character is not in this frame, the last known vehicle is kept.
  if (!frame.TryGet<Sim::Character>(m_localCharacterEntity, character)) return;
  // A vehicle reference that no longer exists becomes the empty entity. CurrentEntity relies on
  // this when it falls back from vehicle to character.
  m_vehicleEntity = frame.Exists(character.PilotedVehicle) ? character.PilotedVehicle : EntityRef{};
}

void HUD::Init(Frame& frame, EntityRef character) {
  m_localCharacterEntity = character;
  // Entity and vehicle are set before anything is initialised, because the elements read both back
  // through the HUD.
  RefreshVehicle(frame);
  if (auto* bar = m_preparationBar.Get()) bar->SetCharacter(character);
  if (auto* bar = m_healthBar.Get()) bar->Init(frame, character);
  if (auto* bar = m_armorBar.Get()) bar->Init(frame, character);
  if (auto* score = m_score.Get()) score->Init(frame, character);
  if (auto* zones = m_damageZoneMessageHandler.Get())
    zones->Init(frame, character, m_notificationMessagePopup.Get());
  if (auto* capture = m_captureProgressIndicator.Get()) capture->Init(frame, character);
  for (const auto& ref : m_hudElements)
    if (Element* element = ref.Get()) {
      element->OnInit(frame);
      // One update straight after OnInit gives the elements their first content from the same
      // frame, without waiting for the next LateUpdate.
      element->OnUpdate(frame);
    }
}

void HUD::UpdateElements(Frame& predicted) {
  // While the character is absent from the frame the elements are not updated at all, so they keep
  // what they last drew, and a fade in progress pauses.
  if (!HasCharacter(predicted, m_localCharacterEntity)) return;
  // Refreshed before the loop, so all elements see the vehicle as it is in the frame they are
  // given.
  RefreshVehicle(predicted);
  for (const auto& ref : m_hudElements)
    if (Element* element = ref.Get()) element->OnUpdate(predicted);
}

void HUD::LateUpdate() {
  // No game means no session to read frames from, which is normal outside a match and not an
  // error.
  if (!m_gameplayManager || m_gameplayManager->Game() == nullptr) return;
  if (Frame* predicted = m_gameplayManager->Predicted()) UpdateElements(*predicted);
}

void HUD::Reflect(Zr::ClassBuilder<HUD>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HUD")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&HUD::m_score>("m_score")
      .Field<&HUD::m_preparationBar>("m_preparationBar")
      .Field<&HUD::m_healthBar>("m_healthBar")
      .Field<&HUD::m_armorBar>("m_armorBar")
      .Field<&HUD::m_notificationMessagePopup>("m_notificationMessagePopup")
      .Field<&HUD::m_damageZoneMessageHandler>("m_damageZoneMessageHandler")
      .Field<&HUD::m_reminder>("m_reminder")
      .Field<&HUD::m_captureProgressIndicator>("m_captureProgressIndicator")
      .Inject<&HUD::m_gameplayManager>("m_gameplayManager")
      .Inject<&HUD::m_localization>("m_localization");
}

// Asked of the HUD on each call and not cached, so a new character is picked up without telling
// the element. An element without a HUD gets the empty entity.
EntityRef HUD::Element::CharacterEntity() const {
  const HUD* hud = m_hud.Get();
  return hud != nullptr ? hud->CharacterEntity() : EntityRef{};
}
EntityRef HUD::Element::VehicleEntity() const {
  const HUD* hud = m_hud.Get();
  return hud != nullptr ? hud->VehicleEntity() : EntityRef{};
}
// The vehicle takes precedence: while the character pilots one, the ammo and heat bars look for
// that vehicle's weapon, and afterwards they return to the character's own.
EntityRef HUD::Element::CurrentEntity() const {
  const EntityRef vehicle = VehicleEntity();
  return vehicle != EntityRef{} ? vehicle : CharacterEntity();
}
Managers::IGameplayManager* HUD::Element::GameplayManager() const {
  const HUD* hud = m_hud.Get();
  return hud != nullptr ? hud->GameplayManager() : nullptr;
}

// Moves one step per call and so has to be called on every update until the fade is over. At a
// fadeSpeed of 4 and a DeltaTime of 0.05 the step is 0.2, about five calls from clear to opaque.
void HUD::Element::FadeInAndOut(Zr::Engine::UI::CanvasGroup& group, bool visible, float fadeSpeed) {
  const float step = GetWorld().Time().DeltaTime * fadeSpeed;
  if (!visible) {
    // The group is deactivated on a later call, once its alpha is down to 0.01 or less, so the
    // fade can be seen to its end.
    if (group.Alpha() > 0.01f)
      group.SetAlpha(group.Alpha() - step);
    else
      group.GetGameObject().SetActive(false);
    return;
  }
  // Activated before the alpha rises, as a group that had faded out was switched off. The HUD
  // drives the update, so this can still run while the group is inactive.
  group.GetGameObject().SetActive(true);
  if (group.Alpha() < 1.0f) group.SetAlpha(std::min(1.0f, group.Alpha() + step));
}

void HUD::Element::Reflect(Zr::ClassBuilder<Element>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HUD.Element").Base<Zr::Engine::Behaviour>().Abstract();
}

// --- Score -------------------------------------------------------------------------------------

void Score::Awake() {
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventPlayerScoreUpdated>(
      this, [this](const Sim::EventPlayerScoreUpdated& e, const Simkit::EventInfo& info) {
        // The event names a player, not a character, hence the m_player that Init looks up from
        // the character.
        if (e.PlayerEntity != m_player) return;
        Frame* frame = FrameOf(info);
        if (frame == nullptr) return;
        // The event carries a type and a count; the points are worked out from the frame it
        // belongs to.
        AddScore(e.ScoreType, Sim::ScoreSystem::CalculatePoints(*frame, e.ScoreType, e.Count));
      });
  ResetScore();
}

void Score::OnDestroy() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void Score::Init(Frame& frame, EntityRef character) { m_player = Sim::GetOwningPlayer(frame, character); }

void Score::ResetScore() {
  if (auto* root = m_root.Get()) root->SetActive(false);
  m_totalScore = m_currentComboScore = 0;
  // Forgetting the type matters as much as clearing the sums: the next score then starts a fresh
  // combo and does not push an old line down.
  m_previousScoreType.reset();
  for (const auto& ref : m_actionsText)
    if (auto* text = ref.Get()) text->SetText(std::string());
}

// Adds to the running combo while the type stays the same. Two kills worth 100 and 50 show 150; a
// revive worth 25 then moves that line down and shows 25, while the total reads 175.
void Score::AddScore(Sim::ScoreType type, int points) {
  // A score worth nothing neither shows the panel nor extends its time.
  if (points == 0) return;
  if (auto* root = m_root.Get()) root->SetActive(true);
  m_resetTimer = m_maxResetTime;
  m_currentComboScore += points;
  if (m_previousScoreType && *m_previousScoreType != type) {
    // The finished combo moves down a line; line 0 is the current one.
    for (std::size_t i = m_actionsText.size(); i-- > 1;) {
      // Runs from the last line upwards, so a text is copied on before it is overwritten; with
      // three lines i is 2, then 1, and the oldest text drops out. The current line must not be
      // rewritten until this is done.
      auto* to = m_actionsText[i].Get();
      const auto* from = m_actionsText[i - 1].Get();
      if (to != nullptr && from != nullptr) to->SetText(from->GetText());
    }
    // The new points were already added to the old combo above, so the sum is replaced here and
    // not increased.
    m_currentComboScore = points;
  }
  const std::string name = m_localization
                               ? m_localization->GetLocalizedString("ScoreType", ScoreTypeName(type))
                               : std::string(ScoreTypeName(type));
  if (auto* text = m_currentScoreText.Get())
    text->SetText(name + " +" + Utils::Extensions::ExtensionMethods::Format(m_currentComboScore));
  m_previousScoreType = type;
  m_totalScore += points;
  if (auto* text = m_totalScoreText.Get())
    text->SetText(Utils::Extensions::ExtensionMethods::Format(m_totalScore));
}

void Score::Update() {
  const auto* root = m_root.Get();
  // The timer counts down only while the panel is showing. AddScore sets it back to
  // m_maxResetTime, so the panel clears after that long without points.
  if (root == nullptr || !root->ActiveSelf()) return;
  m_resetTimer -= GetWorld().Time().DeltaTime;
  if (m_resetTimer <= 0.0f) ResetScore();
}

void Score::Reflect(Zr::ClassBuilder<Score>& c) {
  c.Name("ZibbleRaiders.UI.HUD.Score")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&Score::m_root>("m_root")
      .Field<&Score::m_currentScoreText>("m_currentScoreText")
      .Field<&Score::m_totalScoreText>("m_totalScoreText")
      .Field<&Score::m_maxResetTime>("m_maxResetTime")
      .Field<&Score::m_actionsText>("m_actionsText")
      .Inject<&Score::m_localization>("m_localization");
}

// --- HealthBar ---------------------------------------------------------------------------------

void HealthBar::Init(Frame& frame, EntityRef character) {
  // Stored first, because both refresh calls below and the event filters work on m_entity.
  m_entity = character;
  RefreshFill(frame);
  RefreshLabel(frame);
}

void HealthBar::RefreshFill(Frame& frame) {
  ChickenOMeter* meter = m_meter.Get();
  if (meter == nullptr) return;
  Sim::Health health{};
  // A character that has gone, or has no health, shows an empty bar and not its last value.
  if (!frame.Exists(m_entity) || !frame.TryGet<Sim::Health>(m_entity, health)) {
    meter->SetFill(0.0f);
    return;
  }
  // Both amounts are converted before the division, so 75 of 100 gives 0.75 where whole numbers
  // would give 0. A maximum of zero or less shows an empty bar.
  meter->SetFill(
      health.MaxAmount > 0 ? static_cast<float>(health.Amount) / static_cast<float>(health.MaxAmount) : 0.0f);
}

void HealthBar::RefreshLabel(Frame& frame) {
  if (auto* meter = m_meter.Get())
    meter->SetLabel(Utils::UsernameHelper::GetOwnerUsernameWithoutPostFix(frame, m_entity));
}

void HealthBar::SetColor(const glm::vec4& color) {
  if (auto* meter = m_meter.Get()) meter->SetColor(color);
}

void HealthBar::OnEnable() {
  // The bar receives no events while it is disabled, so it catches up from the predicted frame
  // when it is enabled.
  if (m_gameplayManager && m_gameplayManager->Game() != nullptr)
    if (Frame* predicted = m_gameplayManager->Predicted()) RefreshFill(*predicted);
  // Comes after the refresh, because a lower fill may just have started the trailing animation for
  // damage taken while the bar was hidden.
  if (auto* meter = m_meter.Get()) meter->ResetLerp();
  if (m_teamColors && m_gameplayManager)
    SetColor(m_teamColors->GetUIColor(m_gameplayManager->GetLocalTeamId()));
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        if (e.DamageInfo.TargetEntity != m_entity) return;
        // The amount is read from the frame and not computed from the event's damage, so a
        // repeated event cannot make the bar drift from the simulation.
        if (Frame* frame = FrameOf(info)) RefreshFill(*frame);
      });
  events.Subscribe<Sim::EventAddHealth>(this,
                                        [this](const Sim::EventAddHealth& e, const Simkit::EventInfo& info) {
                                          if (e.Target != m_entity) return;
                                          if (Frame* frame = FrameOf(info)) RefreshFill(*frame);
                                        });
}

void HealthBar::OnDisable() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void HealthBar::Reflect(Zr::ClassBuilder<HealthBar>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HealthBar")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&HealthBar::m_meter>("m_meter")
      .Inject<&HealthBar::m_gameplayManager>("m_gameplayManager")
      .Inject<&HealthBar::m_teamColors>("m_teamColors");
}

// --- ArmorBar ----------------------------------------------------------------------------------

// The vehicle events are kept for the bar's whole life (they arrive while it is hidden), the
// damage events only while it shows: each set has a listener of its own.
void ArmorBar::Awake() {
  // Stays hidden until a vehicle is entered, unless a vehicle is already known by the time this
  // runs.
  if (m_vehicle == EntityRef{}) GetGameObject().SetActive(false);
  auto& events = Simkit::SessionCallbacks::Events();
  // The member's address serves only as a second key. OnDisable removes what is registered under
  // this, and would take the vehicle events with it if they shared that key.
  const void* listener = &m_vehicle;
  events.Subscribe<Sim::EventVehicleEntered>(listener, [this](const Sim::EventVehicleEntered& e,
                                                              const Simkit::EventInfo& info) {
    if (e.CharacterEntity != m_character) return;
    Frame* frame = FrameOf(info);
    // The event may name a part of a larger vehicle; the bar follows the parent. Without a frame
    // to search, the entity from the event is used as it stands.
    m_vehicle = frame != nullptr ? Sim::Vehicle::FindParentVehicle(*frame, e.VehicleEntity) : e.VehicleEntity;
    // m_vehicle has to be set by now, because activation leads to OnEnable, which reads the
    // vehicle's health at once.
    GetGameObject().SetActive(true);
  });
  events.Subscribe<Sim::EventVehicleExited>(
      listener, [this](const Sim::EventVehicleExited& e, const Simkit::EventInfo&) {
        if (e.CharacterEntity != m_character) return;
        m_vehicle = EntityRef{};
        // Deactivation also runs OnDisable and so drops the damage events, while the vehicle
        // events stay subscribed for the next entry.
        GetGameObject().SetActive(false);
      });
  m_subscribed = true;
}

void ArmorBar::OnDestroy() {
  if (m_subscribed) Simkit::SessionCallbacks::Events().UnsubscribeListener(&m_vehicle);
  m_subscribed = false;
}

void ArmorBar::Init(Frame& frame, EntityRef character) {
  m_character = character;
  Sim::Character c{};
  // Takes over the vehicle of a character who is already in one. In other states m_vehicle is left
  // as it was.
  if (frame.TryGet<Sim::Character>(character, c) && c.State == Sim::CharacterState::InVehicle)
    m_vehicle = c.PilotedVehicle;
}

void ArmorBar::RefreshFill(Frame& frame) {
  ChickenOMeter* meter = m_meter.Get();
  Sim::Health health{};
  // Unlike HealthBar, a missing character, vehicle or health component leaves the last fill in
  // place.
  if (meter == nullptr || !frame.Exists(m_character) || !frame.Exists(m_vehicle) ||
      !frame.TryGet<Sim::Health>(m_vehicle, health))
    return;
  meter->SetFill(
      health.MaxAmount > 0 ? static_cast<float>(health.Amount) / static_cast<float>(health.MaxAmount) : 0.0f);
}

void ArmorBar::OnEnable() {
  // The starting fill comes from the verified frame; later events choose their frame through
  // FrameOf.
  if (m_gameplayManager && m_gameplayManager->Game() != nullptr)
    if (Frame* verified = m_gameplayManager->Verified()) RefreshFill(*verified);
  if (auto* meter = m_meter.Get()) meter->ResetLerp();
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventDamageDealt>(
      this, [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo& info) {
        if (e.DamageInfo.TargetEntity != m_vehicle) return;
        if (Frame* frame = FrameOf(info)) RefreshFill(*frame);
      });
  events.Subscribe<Sim::EventAddHealth>(this,
                                        [this](const Sim::EventAddHealth& e, const Simkit::EventInfo& info) {
                                          if (e.Target != m_vehicle) return;
                                          if (Frame* frame = FrameOf(info)) RefreshFill(*frame);
                                        });
}

void ArmorBar::OnDisable() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void ArmorBar::Reflect(Zr::ClassBuilder<ArmorBar>& c) {
  c.Name("ZibbleRaiders.UI.HUD.ArmorBar")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ArmorBar::m_meter>("m_meter")
      .Inject<&ArmorBar::m_gameplayManager>("m_gameplayManager");
}

// --- AmmoBar, HeatBar --------------------------------------------------------------------------

namespace {
void SetActiveIfChanged(Zr::Engine::GameObject* object, bool active) {
  // Polled code calls this every frame, so an object that is already in the wanted state is left
  // untouched.
  if (object != nullptr && object->ActiveSelf() != active) object->SetActive(active);
}
}  // namespace

bool AmmoBar::IsNearEmpty(int ammo, int maxAmmo, float threshold) {
  // The last round counts as near empty whatever the magazine size, so 1 of 2 does even though
  // half is left. Otherwise the fraction must lie strictly below the threshold: at 0.25, 5 of 20
  // still looks normal and 4 of 20 does not.
  return ammo == 1 || (maxAmmo > 0 && static_cast<float>(ammo) / static_cast<float>(maxAmmo) < threshold);
}

void AmmoBar::Show(int ammo, int maxAmmo, float reload) {
  const float fill = maxAmmo > 0 ? static_cast<float>(ammo) / static_cast<float>(maxAmmo) : 0.0f;
  if (auto* image = m_ammoFillImage.Get()) {
    SetImageFill(image, fill);
    image->SetColor(IsNearEmpty(ammo, maxAmmo, m_nearEmptyThreshold) ? m_nearEmptyColor : m_normalColor);
  }
  Zr::Engine::UI::Image* reloadImage = m_reloadFillImage.Get();
  // Exactly zero means that no reload is under way. Any other value swaps the ammo icon for the
  // reload icon and shows the second fill.
  if (reload != 0.0f) {
    SetActiveIfChanged(m_ammoIcon.Get(), false);
    SetActiveIfChanged(m_reloadIcon.Get(), true);
    if (reloadImage != nullptr) {
      SetActiveIfChanged(&reloadImage->GetGameObject(), true);
      // The reload fill grows from the present ammo level to full. With 6 of 20 rounds the fill is
      // 0.3, and halfway through the reload it is 0.3 + 0.5 * 0.7 = 0.65.
      SetImageFill(reloadImage, fill + std::clamp(reload, 0.0f, 1.0f) * (1.0f - fill));
    }
  } else {
    if (reloadImage != nullptr) SetActiveIfChanged(&reloadImage->GetGameObject(), false);
    SetActiveIfChanged(m_reloadIcon.Get(), false);
    SetActiveIfChanged(m_ammoIcon.Get(), true);
  }
}

bool AmmoBar::TryUpdate(Frame& frame) {
  // A character whose loadout is not materialised yet has no weapon to show.
  EntityRef weapon{};
  Sim::WeaponReload reload{};
  const Sim::WeaponReloadPrototype* prototype = nullptr;
  // The order matters: the weapon found by the first call is what the next two look up. Failure of
  // any one means there is no magazine to show, and the bar fades out.
  if (!Sim::TryGetWeaponEntity(frame, CurrentEntity(), weapon) ||
      !frame.TryGet<Sim::WeaponReload>(weapon, reload) ||
      !Sim::TryGetComponentPrototype(frame, weapon, prototype))
    return false;
  if (reload.Ammo >= prototype->MaxAmmo) return false;  // a full magazine shows nothing
  const float r =
      ToFloat(Sim::WeaponReloadSystem::GetNormalizedReloadTime(frame, weapon, prototype).RawValue);
  Show(reload.Ammo, prototype->MaxAmmo, r);
  return true;
}

void AmmoBar::OnUpdate(Frame& frame) {
  // When TryUpdate fails, the images keep their last content while the group fades, so the bar
  // does not jump to empty on its way out.
  const bool visible = TryUpdate(frame);
  if (auto* root = m_root.Get()) FadeInAndOut(*root, visible, m_fadeSpeed);
}

void AmmoBar::Reflect(Zr::ClassBuilder<AmmoBar>& c) {
  c.Name("ZibbleRaiders.UI.HUD.AmmoBar")
      .Base<HUD::Element>()
      .Constructor<>()
      .Field<&AmmoBar::m_root>("m_root")
      .Field<&AmmoBar::m_ammoFillImage>("m_ammoFillImage")
      .Field<&AmmoBar::m_reloadFillImage>("m_reloadFillImage")
      .Field<&AmmoBar::m_normalColor>("m_normalColor")
      .Field<&AmmoBar::m_nearEmptyColor>("m_nearEmptyColor")
      .Field<&AmmoBar::m_nearEmptyThreshold>("m_nearEmptyThreshold")
      .Field<&AmmoBar::m_reloadIcon>("m_reloadIcon")
      .Field<&AmmoBar::m_ammoIcon>("m_ammoIcon")
      .Field<&AmmoBar::m_fadeSpeed>("m_fadeSpeed");
}

bool HeatBar::TryUpdate(Frame& frame) {
  EntityRef weapon{};
  bool overheated = false;
  Simkit::FP heat{};
  // Besides a missing weapon, this also covers one for which no heat value can be obtained; the
  // bar fades out in both cases.
  if (!Sim::TryGetWeaponEntity(frame, CurrentEntity(), weapon) ||
      !Sim::WeaponOverheatSystem::TryGetOverheatNormalized(frame, weapon, overheated, heat))
    return false;
  if (auto* image = m_fillImage.Get()) {
    // The colour follows the overheated flag and not the fill, so it can stay in the overheat
    // colour while the heat is already falling.
    image->SetColor(overheated ? m_overheatColor : m_normalColor);
    SetImageFill(image, ToFloat(heat.RawValue));
  }
  return true;
}

void HeatBar::OnUpdate(Frame& frame) {
  const bool visible = TryUpdate(frame);
  // Called whether or not there is heat to show, since hiding also takes several updates to
  // finish.
  if (auto* root = m_root.Get()) FadeInAndOut(*root, visible, m_fadeSpeed);
}

void HeatBar::Reflect(Zr::ClassBuilder<HeatBar>& c) {
  c.Name("ZibbleRaiders.UI.HUD.HeatBar")
      .Base<HUD::Element>()
      .Constructor<>()
      .Field<&HeatBar::m_root>("m_root")
      .Field<&HeatBar::m_fillImage>("m_fillImage")
      .Field<&HeatBar::m_normalColor>("m_normalColor")
      .Field<&HeatBar::m_overheatColor>("m_overheatColor")
      .Field<&HeatBar::m_fadeSpeed>("m_fadeSpeed");
}

// --- PreparationBar ----------------------------------------------------------------------------

bool PreparationBar::UpdateBar(Frame& frame) {
  Sim::Character character{};
  if (!frame.TryGet<Sim::Character>(m_characterEntity, character)) return false;
  // This bar is not a HUD::Element and has no CurrentEntity to ask, so it applies the same
  // preference for the piloted vehicle itself.
  const EntityRef entity =
      frame.Exists(character.PilotedVehicle) ? character.PilotedVehicle : m_characterEntity;
  const EntityRef item = Sim::LoadoutSystem::GetActiveItem(frame, entity);
  if (!frame.Exists(item)) return false;
  const float t = ToFloat(Sim::WeaponActivationSystem::GetAimingTime(frame, item).RawValue);
  // Next to no aiming time means that nothing is being prepared, and the bar stays hidden.
  if (t <= 0.001f) return false;
  const float d = ToFloat(Sim::WeaponActivationSystem::GetAimDuration(frame, item).RawValue);
  // Aims no longer than m_minAimDuration would only make the bar flicker, and a finished aim needs
  // no bar. With a minimum of 0.2, t = 0.3 and d = 1.2 fill a quarter. Since t is above 0.001 and
  // below d here, the division cannot meet a zero.
  if (m_minAimDuration >= d || t >= d) return false;
  if (auto* meter = m_meter.Get()) meter->SetFill(t / d);
  return true;
}

void PreparationBar::LateUpdate() {
  Zr::Engine::GameObject* root = m_rootObject.Get();
  if (root == nullptr || !m_gameplayManager || m_gameplayManager->Game() == nullptr) return;
  Frame* predicted = m_gameplayManager->Predicted();
  // A missing predicted frame hides the bar, just as a false result from UpdateBar does. Without a
  // game the method has already returned and the bar stays as it was.
  SetActiveIfChanged(root, predicted != nullptr && UpdateBar(*predicted));
}

void PreparationBar::Reflect(Zr::ClassBuilder<PreparationBar>& c) {
  c.Name("ZibbleRaiders.UI.HUD.PreparationBar")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&PreparationBar::m_rootObject>("m_rootObject")
      .Field<&PreparationBar::m_meter>("m_meter")
      .Field<&PreparationBar::m_minAimDuration>("m_minAimDuration")
      .Inject<&PreparationBar::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::UI::HUD
