/*
 * Drives the HUD's messages and capture displays from simulation events and frames.
 * DamageZoneMessageHandler watches one character enter and leave zones and opens or closes a
 * message on NotificationMessagePopup, which then times and fades itself. ObjectiveReminder queues
 * objective texts when state events arrive, and its Update shows them one after another.
 * CapturePointIndicator follows a point picked by index, while CaptureProgressIndicator follows
 * the current point and shows it when the character stands on it. Event handlers are subscribed
 * under the object's own pointer, so the matching UnsubscribeListener in OnDisable or OnDestroy
 * has to stay.
 */
#include "ZibbleRaiders/UI/HUD/Messages.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;

// Keeps one decimal, so 2.34 becomes "2.3"; fmt formats this without looking at the locale.
std::string FormatSeconds(float seconds) { return fmt::format("{0:.1f}", seconds); }

// --- NotificationMessagePopup --------------------------------------------------------------------

int NotificationMessagePopup::OpenNotificationMessage(const std::string& message, float duration,
                                                      bool showTimer, bool applyBackground,
                                                      const glm::vec4& backgroundColor, float fadeTime,
                                                      IconType icon) {
  // Raising the id before anything else makes the ids of earlier messages stale, so a late
  // CloseNotificationMessage from an earlier caller cannot close the message opened here.
  ++m_notificationMessageId;
  // Activation comes before the timer reset, so any hidden time that OnEnable adds to the old
  // message's timer is wiped and the new message starts at zero.
  GetGameObject().SetActive(true);
  m_notificationTimer = 0.0f;
  SetAlpha(1.0f);
  m_current = NotificationMessage{message, duration, showTimer, applyBackground, backgroundColor, fadeTime};
  if (auto* text = m_messageText.Get()) text->SetText(message);
  if (auto* timer = m_timerText.Get()) {
    timer->GetGameObject().SetActive(showTimer);
    if (showTimer) timer->SetText(FormatSeconds(duration));
  }
  if (auto* background = m_backgroundImage.Get()) {
    background->GetGameObject().SetActive(applyBackground);
    if (applyBackground) background->SetColor(backgroundColor);
  }
  // All icons go off first because the popup is reused and an earlier message may have left a
  // different one on.
  for (const auto& ref : m_icons)
    if (auto* object = ref.Get()) object->SetActive(false);
  // The enum value is the index into m_icons. A value past the end, including a negative one that
  // wraps on the cast, leaves all icons off.
  const auto index = static_cast<std::size_t>(icon);
  if (index < m_icons.size())
    if (auto* object = m_icons[index].Get()) object->SetActive(true);
  return m_notificationMessageId;
}

// Closes the popup at once, without the fade, and only for the latest id. If message 4 has been
// replaced by message 5, closing 4 does nothing.
void NotificationMessagePopup::CloseNotificationMessage(int id) {
  if (id == m_notificationMessageId) GetGameObject().SetActive(false);
}

void NotificationMessagePopup::SetAlpha(float alpha) {
  if (auto* group = m_rootCanvasGroup.Get()) group->SetAlpha(alpha);
}

void NotificationMessagePopup::Update() { Step(GetWorld().Time().DeltaTime); }

void NotificationMessagePopup::Step(float deltaTime) {
  m_notificationTimer += deltaTime;
  const float duration = m_current.Duration;
  // The countdown is clamped at zero because the popup stays up through the fade: with a duration
  // of 3 and the timer at 3.1 the text reads "0.0".
  if (m_current.ShowTimer)
    if (auto* timer = m_timerText.Get())
      timer->SetText(FormatSeconds(std::max(duration - m_notificationTimer, 0.0f)));
  // A negative duration never expires by itself; such a message stays until it is closed by id or
  // replaced by another one.
  if (duration < 0.0f || m_notificationTimer < duration) return;
  const float fade = m_current.FadeTime;
  // This test also protects the division below: with a fade time of zero it is true as soon as the
  // duration is reached, so the fade is never computed.
  if (m_notificationTimer >= duration + fade) {
    GetGameObject().SetActive(false);
    return;
  }
  // Linear fade from 1 to 0. With duration 3 and fade 0.2, a timer of 3.05 gives an alpha of 0.75.
  SetAlpha(1.0f - (m_notificationTimer - duration) / fade);
}

// A message keeps its schedule while a parent hides the HUD.
void NotificationMessagePopup::OnDisable() {
  // ActiveSelf is still true when it was a parent that got switched off. A popup that closed
  // itself records no time, so it has nothing to catch up on.
  if (GetGameObject().ActiveSelf()) m_disabledTime = GetWorld().Time().Time;
}

void NotificationMessagePopup::OnEnable() {
  // Adds the hidden time to the timer: a message 1 second old that was hidden for 2.5 seconds
  // resumes at 3.5, and the next Step fades or closes it if that is past its end. A timer of zero
  // means the message has not been stepped yet.
  if (m_disabledTime >= 0.0 && m_notificationTimer > 0.0f)
    m_notificationTimer += static_cast<float>(GetWorld().Time().Time - m_disabledTime);
  // Back to the "not hidden" mark, so the same span is not added again at the next enable.
  m_disabledTime = -1.0;
}

void NotificationMessagePopup::Reflect(Zr::ClassBuilder<NotificationMessagePopup>& c) {
  c.Name("ZibbleRaiders.UI.HUD.NotificationMessagePopup")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&NotificationMessagePopup::m_rootCanvasGroup>("m_rootCanvasGroup")
      .Field<&NotificationMessagePopup::m_backgroundImage>("m_backgroundImage")
      .Field<&NotificationMessagePopup::m_messageText>("m_messageText")
      .Field<&NotificationMessagePopup::m_timerText>("m_timerText")
      .Field<&NotificationMessagePopup::m_icons>("m_icons");
}

// --- DamageZoneMessageHandler --------------------------------------------------------------------

namespace {
std::string Hex(const glm::vec4& color) {
  // Clamping keeps the result at two hex digits per channel, since colours may lie outside 0 to 1.
  // 0.5 scales to 127.5, rounds to 128 and prints as 80. Alpha is left out of the string.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("{0:02X}{1:02X}{2:02X}", byte(color.r), byte(color.g), byte(color.b));
}
}  // namespace

// Without a localization service the key itself is shown, so a message is still not empty and the
// handler in Awake does not drop it.
std::string DamageZoneMessageHandler::General(const std::string& key) const {
  return m_localization ? m_localization->GetLocalizedString("General", key) : key;
}

void DamageZoneMessageHandler::Init(Frame&, EntityRef character, NotificationMessagePopup* popup) {
  // Until a popup and a character are set here, the handler in Awake ignores zone events, because
  // it tests the popup for null and compares the event's target with this entity.
  m_characterEntity = character;
  m_notificationMessagePopup = popup;
}

std::string DamageZoneMessageHandler::ZoneMessage(Frame& frame, EntityRef zone) const {
  // Spawn protection is tested before out of bounds, so a zone with both components gets the team
  // message.
  if (frame.Has<Sim::SpawnProtection>(zone)) {
    // White and "Enemy" stand in when there is no game mode or its config cannot be found; the
    // message is then still built.
    std::string color = Hex(glm::vec4(1.0f)), team = "Enemy";
    Sim::GameModeComponent* mode = nullptr;
    if (frame.TryGetSingleton(mode) && mode != nullptr)
      if (const auto* config = frame.FindAsset(mode->GameModeConfig)) {
        // The zone is named after the team opposite the local player's, not after a team read from
        // the zone itself. Without a gameplay manager the local team counts as 0.
        const std::int32_t local = m_gameplayManager ? m_gameplayManager->GetLocalTeamId() : 0;
        const std::int32_t opposite = config->GetOppositeTeamId(local);
        team = General(config->GetTeamSettings(opposite).TeamName);
        if (m_teamColors) color = Hex(m_teamColors->GetUIColor(opposite));
      }
    return m_localization ? m_localization->Format("General", "LeaveTeamArea", color, team) : "LeaveTeamArea";
  }
  if (frame.Has<Sim::OutOfBounds>(zone)) return General("YouAreOutofBounds");
  // An empty string tells the caller that this kind of zone has no message, and no popup is
  // opened.
  return std::string();
}

void DamageZoneMessageHandler::Awake() {
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventAddedInDamageZone>(
      this, [this](const Sim::EventAddedInDamageZone& e, const Simkit::EventInfo& info) {
        Frame* frame = FrameOf(info);
        NotificationMessagePopup* popup = m_notificationMessagePopup.Get();
        // Events for other characters are ignored, as are zones that have no DamageZone component
        // in the event's frame.
        if (frame == nullptr || popup == nullptr || e.TargetEntity != m_characterEntity ||
            !frame->Has<Sim::DamageZone>(e.ZoneEntity))
          return;
        const std::string message = ZoneMessage(*frame, e.ZoneEntity);
        if (message.empty()) return;
        // The start delay becomes the visible countdown. A delay of 5 opens a 5 second message
        // with a timer; a delay of 0 turns into -1, which has no timer and stays up until the
        // character leaves the zone.
        const float delay = ToFloat(e.StartDelayTime.RawValue);
        const float duration = delay > 0.0f ? delay : -1.0f;
        m_notificationMessageId =
            popup->OpenNotificationMessage(message, duration, duration > 0.0f, false, glm::vec4(0.0f), 0.2f,
                                           NotificationMessagePopup::IconType::SkullBone);
        // Remembered together with the message id, so that the removal handler can tell which zone
        // the open message belongs to.
        m_currentZoneEntity = e.ZoneEntity;
      });
  events.Subscribe<Sim::EventRemovedFromDamageZone>(
      this, [this](const Sim::EventRemovedFromDamageZone& e, const Simkit::EventInfo&) {
        // An id of 0 means this handler has no message open. The zone check matters when zones
        // overlap: after entering A and then B, the popup shows B's message, and leaving A must
        // not close it.
        if (m_notificationMessageId == 0 || e.TargetEntity != m_characterEntity ||
            e.ZoneEntity != m_currentZoneEntity)
          return;
        if (auto* popup = m_notificationMessagePopup.Get())
          popup->CloseNotificationMessage(m_notificationMessageId);
        // Cleared even when the popup is gone, so a second removal event for the same zone is
        // ignored.
        m_notificationMessageId = 0;
        m_currentZoneEntity = EntityRef{};
      });
}

// The handlers capture this, so they must be removed before the object is destroyed.
void DamageZoneMessageHandler::OnDestroy() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void DamageZoneMessageHandler::Reflect(Zr::ClassBuilder<DamageZoneMessageHandler>& c) {
  c.Name("ZibbleRaiders.UI.HUD.DamageZoneMessageHandler")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&DamageZoneMessageHandler::m_gameplayManager>("m_gameplayManager")
      .Inject<&DamageZoneMessageHandler::m_teamColors>("m_teamColors")
      .Inject<&DamageZoneMessageHandler::m_localization>("m_localization");
}

// --- LocalizedText -------------------------------------------------------------------------------

void LocalizedText::Awake() {
  // The text is looked up once, here. With no Text component, an empty key or no localization
  // service, the text already on the component stays.
  auto* text = GetGameObject().GetComponent<Zr::Engine::UI::Text>();
  if (text == nullptr || m_key.empty() || !m_localization) return;
  text->SetText(m_localization->GetLocalizedString(m_table, m_key));
}

void LocalizedText::Reflect(Zr::ClassBuilder<LocalizedText>& c) {
  c.Name("ZibbleRaiders.UI.HUD.LocalizedText")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&LocalizedText::m_table>("m_table")
      .Field<&LocalizedText::m_key>("m_key")
      .Inject<&LocalizedText::m_localization>("m_localization");
}

// --- objectives ----------------------------------------------------------------------------------

const std::string& ObjectiveNotificationText::KeyFor(int localTeam, int objectiveTeam) const {
  // A local team of 0 is tested first; otherwise a teamless viewer and an unowned objective, both
  // 0, would compare equal and give the local team's text.
  if (localTeam == 0) return NeutralTextKey;
  return localTeam == objectiveTeam ? LocalTeamTextKey : EnemyTeamTextKey;
}

std::string ObjectiveNotificationText::GetText(Zr::Engine::Localization* localization, int localTeam,
                                               int objectiveTeam, const std::string& objectiveName) const {
  const std::string& key = KeyFor(localTeam, objectiveTeam);
  // With no localization service the raw key is returned and the objective name is dropped.
  return localization != nullptr ? localization->Format("Gameplay", key, objectiveName) : key;
}

Simkit::Frame* ObjectiveReminder::Verified() const {
  // Null until a game is running; callers test for it and skip their work.
  return m_gameplayManager && m_gameplayManager->Game() != nullptr ? m_gameplayManager->Verified() : nullptr;
}

void ObjectiveReminder::Awake() {
  // The starting alpha is kept so that fades scale from it and return to it, rather than assuming
  // 1.
  if (auto* group = m_canvasGroup.Get()) m_canvasStartingAlpha = group->Alpha();
}

// Only stores the message. Step decides when it is shown, so messages queued in the same frame
// appear in the order they were added.
void ObjectiveReminder::Enqueue(const std::string& message, float showTime) {
  m_notifications.push_back({message, showTime});
}

void ObjectiveReminder::AddCurrentObjectiveReminder(Frame& frame) {
  Sim::AttackAndDefend* mode = nullptr;
  if (!frame.TryGetSingleton(mode) || mode == nullptr || !frame.Exists(mode->CurrentCapturePoint)) return;
  const EntityRef point = mode->CurrentCapturePoint;
  const Sim::CapturePointPrototype* prototype = nullptr;
  Sim::TryGetComponentPrototype(frame, point, prototype);
  // The viewer's team and the point's team together pick the wording. If no prototype is found,
  // the point's name is empty and the reminder is still queued.
  const int local = m_gameplayManager ? m_gameplayManager->GetLocalTeamId() : 0;
  Enqueue(CurrentObjectiveTexts.GetText(m_localization.get(), local, Sim::GetTeamId(frame, point),
                                        prototype != nullptr ? prototype->Name : std::string()),
          m_persistObjectiveNotification ? InfiniteShowTime : m_notificationShowTime);
}

void ObjectiveReminder::OnEnable() {
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo&) {
        // Only the change into the match state queues the reminder; other state changes pass by.
        if (e.NextState != Sim::GameModeState::Match) return;
        if (Frame* frame = Verified()) AddCurrentObjectiveReminder(*frame);
      });
  events.Subscribe<Sim::EventCapturePointStateChanged>(
      this, [this](const Sim::EventCapturePointStateChanged& e, const Simkit::EventInfo&) {
        Frame* frame = Verified();
        Sim::AttackAndDefend* mode = nullptr;
        // A finished capture is announced unless it was the last point, after which there is no
        // next objective to point to.
        if (e.NextState != Sim::CapturePointState::FinishCapture || frame == nullptr ||
            !frame->TryGetSingleton(mode) || mode == nullptr || mode->IsLastCapturePoint(*frame, e.Entity))
          return;
        const Sim::CapturePointPrototype* prototype = nullptr;
        Sim::TryGetComponentPrototype(*frame, e.Entity, prototype);
        const int local = m_gameplayManager ? m_gameplayManager->GetLocalTeamId() : 0;
        // The captured message goes in before the objective reminder, so the queue shows what was
        // taken first and what to do next afterwards.
        Enqueue(PointCapturedTexts.GetText(m_localization.get(), local, Sim::GetTeamId(*frame, e.Entity),
                                           prototype != nullptr ? prototype->Name : std::string()),
                m_notificationShowTime);
        AddCurrentObjectiveReminder(*frame);
      });
  if (auto* root = m_root.Get()) root->SetActive(false);
  // In persistent mode the root was just hidden and the reminder has to come back at each enable,
  // if the match is already running. The other mode does this once in Start, so the two never
  // queue the same reminder twice.
  if (m_persistObjectiveNotification)
    if (Frame* frame = Verified()) {
      Sim::GameModeComponent* mode = nullptr;
      if (frame->TryGetSingleton(mode) && mode != nullptr && mode->GameModeState == Sim::GameModeState::Match)
        AddCurrentObjectiveReminder(*frame);
    }
}

void ObjectiveReminder::Start() {
  if (m_persistObjectiveNotification) return;
  // Covers a HUD that starts while the match is already on, when no state change event will arrive
  // to queue the first reminder.
  if (Frame* frame = Verified()) {
    Sim::GameModeComponent* mode = nullptr;
    if (frame->TryGetSingleton(mode) && mode != nullptr && mode->GameModeState == Sim::GameModeState::Match)
      AddCurrentObjectiveReminder(*frame);
  }
}

void ObjectiveReminder::OnDisable() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void ObjectiveReminder::Update() { Step(GetWorld().Time().DeltaTime); }

void ObjectiveReminder::Step(float deltaTime) {
  // No current message counts as a show time of 0, which lets the first queued one in. A timed
  // message is not interrupted: the queue waits until it has faded and been reset.
  const float showTime = m_currentNotification ? m_currentNotification->ShowTime : 0.0f;
  // A persistent reminder gives way as soon as another one is queued.
  if ((showTime <= 0.0f || showTime >= InfiniteShowTime) && !m_notifications.empty()) {
    m_currentNotification = m_notifications.front();
    m_notifications.pop_front();
    if (auto* text = m_objectiveText.Get()) text->SetText(m_currentNotification->Message);
    // Timer and alpha start afresh because the message being replaced may have been partly through
    // its own time.
    m_notificationTimer = 0.0f;
    if (auto* group = m_canvasGroup.Get()) group->SetAlpha(m_canvasStartingAlpha);
    if (auto* root = m_root.Get()) root->SetActive(true);
  }
  if (!m_currentNotification) return;
  m_notificationTimer += deltaTime;
  const float show = m_currentNotification->ShowTime;
  // A persistent message stays in this branch for as long as its show time has not passed, so it
  // is normally replaced through the queue rather than faded.
  if (m_notificationTimer < show) return;
  // With a show time of 3 and a fade time of 1, a timer of 3.25 leaves 0.75 of the starting alpha.
  // A fade time of zero fails this test and goes straight to hiding, so there is no division by
  // zero.
  if (m_notificationTimer < show + m_fadeTime) {
    if (auto* group = m_canvasGroup.Get())
      group->SetAlpha(m_canvasStartingAlpha * (1.0f - (m_notificationTimer - show) / m_fadeTime));
    return;
  }
  if (auto* root = m_root.Get()) root->SetActive(false);
  // Alpha is put back while the root is hidden. Resetting the current message then lets the next
  // Step take the next one from the queue.
  if (auto* group = m_canvasGroup.Get()) group->SetAlpha(m_canvasStartingAlpha);
  m_currentNotification.reset();
}

void ObjectiveReminder::Reflect(Zr::ClassBuilder<ObjectiveReminder>& c) {
  c.Name("ZibbleRaiders.UI.HUD.ObjectiveReminder")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ObjectiveReminder::m_root>("m_root")
      .Field<&ObjectiveReminder::m_objectiveText>("m_objectiveText")
      .Field<&ObjectiveReminder::m_persistObjectiveNotification>("m_persistObjectiveNotification")
      .Field<&ObjectiveReminder::m_notificationShowTime>("m_notificationShowTime")
      .Field<&ObjectiveReminder::m_fadeTime>("m_fadeTime")
      .Field<&ObjectiveReminder::m_canvasGroup>("m_canvasGroup")
      .Inject<&ObjectiveReminder::m_gameplayManager>("m_gameplayManager")
      .Inject<&ObjectiveReminder::m_localization>("m_localization");
}

// --- capture points ----------------------------------------------------------------------------

namespace {
// Touches the object only when its state differs, so callers can run this every frame without
// repeated activation.
void ShowObject(Zr::Engine::GameObject* object, bool shown) {
  if (object != nullptr && object->ActiveSelf() != shown) object->SetActive(shown);
}
void ShowText(Zr::Engine::UI::Text* text, bool shown) {
  if (text != nullptr) ShowObject(&text->GetGameObject(), shown);
}
}  // namespace

Simkit::Frame* CapturePointIndicator::Verified() const {
  return m_gameplayManager && m_gameplayManager->Game() != nullptr ? m_gameplayManager->Verified() : nullptr;
}

void CapturePointIndicator::SetAttackers(int count) {
  // The last count is cached to avoid rebuilding the text every frame. ChangeCapturePointIndex
  // sets the cache to -1, which forces a rewrite for the new point.
  if (count == m_attackingTeamEntitiesNumber) return;
  m_attackingTeamEntitiesNumber = count;
  if (auto* text = m_attackingTeamEntities.Get()) text->SetText(fmt::format("x{0}", count));
}

void CapturePointIndicator::SetProgress(float fill) { SetImageFill(m_capturePointProgress.Get(), fill); }

// Chooses one of three looks: a closed point shows the lock, Capture and Pause show the capturing
// info, and the remaining states show the name.
void CapturePointIndicator::ApplyState(int state) {
  const auto s = static_cast<Sim::CapturePointState>(state);
  const bool capturing = s == Sim::CapturePointState::Capture || s == Sim::CapturePointState::Pause;
  const bool closed = s == Sim::CapturePointState::FinishCapture || s == Sim::CapturePointState::Locked;
  // The fill is fixed here for closed points because Update stops while the lock object is shown
  // and would not set it.
  if (s == Sim::CapturePointState::FinishCapture) SetProgress(1.0f);
  if (s == Sim::CapturePointState::Locked) SetProgress(0.0f);
  ShowObject(m_locked.Get(), closed);
  ShowObject(m_capturingInfo.Get(), capturing);
  ShowText(m_capturePointNameText.Get(), !capturing && !closed);
}

void CapturePointIndicator::Bind(Frame& frame) {
  // Cleared first, so that a failed lookup does not leave the indicator following the previous
  // point.
  m_entityRef = EntityRef{};
  Sim::AttackAndDefend* mode = nullptr;
  Sim::Tutorial* tutorial = nullptr;
  if (frame.TryGetSingleton(mode) && mode != nullptr) {
    Simkit::FrameList<EntityRef> points;
    // In this mode each indicator shows one entry of the point list. With three points, index 3 is
    // out of range and the whole indicator is hidden.
    if (!frame.TryResolveList(mode->CapturePointEntities, points) || m_capturePointIndex < 0 ||
        m_capturePointIndex >= static_cast<int>(points.Count())) {
      GetGameObject().SetActive(false);
      return;
    }
    m_entityRef = points[static_cast<std::uint32_t>(m_capturePointIndex)];
  } else if (frame.TryGetSingleton(tutorial) && tutorial != nullptr) {
    // The tutorial has a single point, so the index is not used.
    m_entityRef = tutorial->CapturePoint;
  } else {
    // Neither mode is present, so Update is switched off.
    m_stepping = false;
    return;
  }
  const Sim::CapturePointPrototype* prototype = nullptr;
  // If the prototype is missing, the old name and maximum stay as they are; Update divides only by
  // a maximum above zero.
  if (Sim::TryGetComponentPrototype(frame, m_entityRef, prototype)) {
    if (auto* name = m_capturePointNameText.Get()) name->SetText(prototype->Name);
    m_maxCaptureProgress = ToFloat(prototype->MaxCapturePoint.RawValue);
  }
  const int team = Sim::GetTeamId(frame, m_entityRef);
  if (m_teamColors) {
    if (auto* background = m_defendBackground.Get()) background->SetColor(m_teamColors->GetUIColor(team));
    // The background has the owner's colour and the fill the other team's: an owner of 2 gives a
    // fill in team 1's colour, as does an unowned point.
    if (auto* progress = m_capturePointProgress.Get())
      progress->SetColor(m_teamColors->GetUIColor(team == 1 ? 2 : 1));
  }
}

void CapturePointIndicator::ChangeCapturePointIndex(int index) {
  m_capturePointIndex = index;
  m_attackingTeamEntitiesNumber = -1;
  if (Frame* frame = Verified()) Bind(*frame);
}

void CapturePointIndicator::Start() {
  if (Frame* frame = Verified()) Bind(*frame);
}

void CapturePointIndicator::OnEnable() {
  // State events are not heard while the indicator is disabled, so the current state is read once
  // here before listening again.
  if (Frame* frame = Verified()) {
    Sim::CapturePoint point{};
    if (frame->TryGet<Sim::CapturePoint>(m_entityRef, point)) ApplyState(static_cast<int>(point.State));
  }
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventCapturePointStateChanged>(
      this, [this](const Sim::EventCapturePointStateChanged& e, const Simkit::EventInfo&) {
        if (e.Entity == m_entityRef) ApplyState(static_cast<int>(e.NextState));
      });
}

void CapturePointIndicator::OnDisable() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void CapturePointIndicator::Update() {
  const auto* locked = m_locked.Get();
  // ApplyState has already set the final fill for a closed point; leaving here keeps it.
  if (!m_stepping || (locked != nullptr && locked->ActiveSelf())) return;
  Frame* frame = Verified();
  Sim::CapturePoint point{};
  if (frame == nullptr || !frame->TryGet<Sim::CapturePoint>(m_entityRef, point)) return;
  if (m_maxCaptureProgress > 0.0f)
    SetProgress(ToFloat(point.CaptureProgress.RawValue) / m_maxCaptureProgress);
  SetAttackers(point.AttackerEntities);
}

void CapturePointIndicator::Reflect(Zr::ClassBuilder<CapturePointIndicator>& c) {
  c.Name("ZibbleRaiders.UI.CapturePointIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CapturePointIndicator::m_capturePointIndex>("m_capturePointIndex")
      .Field<&CapturePointIndicator::m_defendBackground>("m_defendBackground")
      .Field<&CapturePointIndicator::m_capturePointProgress>("m_capturePointProgress")
      .Field<&CapturePointIndicator::m_locked>("m_locked")
      .Field<&CapturePointIndicator::m_capturingInfo>("m_capturingInfo")
      .Field<&CapturePointIndicator::m_capturePointNameText>("m_capturePointNameText")
      .Field<&CapturePointIndicator::m_attackingTeamEntities>("m_attackingTeamEntities")
      .Inject<&CapturePointIndicator::m_gameplayManager>("m_gameplayManager")
      .Inject<&CapturePointIndicator::m_teamColors>("m_teamColors");
}

// AttackAndDefend is asked before the tutorial, and an empty reference comes back when neither
// exists. Callers test it with Exists or TryGet.
EntityRef CaptureProgressIndicator::CurrentCapturePoint(Frame& frame) {
  Sim::AttackAndDefend* mode = nullptr;
  if (frame.TryGetSingleton(mode) && mode != nullptr) return mode->CurrentCapturePoint;
  Sim::Tutorial* tutorial = nullptr;
  if (frame.TryGetSingleton(tutorial) && tutorial != nullptr) return tutorial->CapturePoint;
  return EntityRef{};
}

void CaptureProgressIndicator::SetText(Frame& frame, EntityRef point) {
  const Sim::CapturePointPrototype* prototype = nullptr;
  Sim::TryGetComponentPrototype(frame, point, prototype);
  const std::string name = prototype != nullptr ? prototype->Name : std::string();
  if (auto* text = m_captureText.Get())
    text->SetText(m_localization ? m_localization->Format("Gameplay", m_localizationKey, name) : name);
}

void CaptureProgressIndicator::Awake() {
  // The object hides itself but stays subscribed until OnDestroy, so a later capture point event
  // can still switch it on.
  GetGameObject().SetActive(false);
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventCapturePointStateChanged>(
      this, [this](const Sim::EventCapturePointStateChanged&, const Simkit::EventInfo& info) {
        Frame* frame = FrameOf(info);
        if (frame == nullptr) return;
        // The event only serves as a signal. The point shown is the mode's current one, which need
        // not be the entity that changed.
        const EntityRef point = CurrentCapturePoint(*frame);
        GetGameObject().SetActive(frame->Exists(point));
        if (frame->Exists(point)) SetText(*frame, point);
      });
}

void CaptureProgressIndicator::OnDestroy() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void CaptureProgressIndicator::Init(Frame& frame, EntityRef character) {
  m_character = character;
  const EntityRef point = CurrentCapturePoint(frame);
  if (!frame.Exists(point)) {
    GetGameObject().SetActive(false);
    return;
  }
  GetGameObject().SetActive(true);
  const int team = Sim::GetTeamId(frame, point);
  if (m_teamColors) {
    if (auto* background = m_backgroundImage.Get()) background->SetColor(m_teamColors->GetUIColor(team));
    if (auto* fill = m_fillImage.Get()) fill->SetColor(m_teamColors->GetUIColor(team == 1 ? 2 : 1));
  }
  const int characterTeam = Sim::GetTeamId(frame, character);
  // Team 2 defends and team 1 captures. For another team the key keeps its present value. This has
  // to come before SetText, which formats with the key.
  if (characterTeam == 2) m_localizationKey = "DefendingPoint";
  if (characterTeam == 1) m_localizationKey = "CapturingPoint";
  SetText(frame, point);
}

void CaptureProgressIndicator::LateUpdate() {
  if (!m_gameplayManager || m_gameplayManager->Game() == nullptr) return;
  // Reads the predicted frame, unlike the verified frame used by CapturePointIndicator, so the
  // display follows the local character's predicted position.
  Frame* frame = m_gameplayManager->Predicted();
  if (frame == nullptr) return;
  const EntityRef point = CurrentCapturePoint(*frame);
  Sim::CapturePoint capture{};
  // The component is fetched first, so the position test runs only for a point that exists.
  const bool on = frame->TryGet<Sim::CapturePoint>(point, capture) &&
                  Sim::CapturePointSystem::IsEntityOnCapturePoint(*frame, m_character, point);
  ShowObject(m_root.Get(), on);
  if (!on) return;
  const Sim::CapturePointPrototype* prototype = nullptr;
  const float max = Sim::TryGetComponentPrototype(*frame, point, prototype)
                        ? ToFloat(prototype->MaxCapturePoint.RawValue)
                        : 0.0f;
  // A progress of 30 out of 120 gives a fill of 0.25; a missing prototype or a maximum of 0 gives
  // an empty bar.
  SetImageFill(m_fillImage.Get(), max > 0.0f ? ToFloat(capture.CaptureProgress.RawValue) / max : 0.0f);
  // At most one of the two elements is shown. In states other than Defend and Capture both are
  // hidden while the bar stays.
  const bool defend = capture.State == Sim::CapturePointState::Defend;
  ShowObject(m_defendElement.Get(), defend);
  ShowObject(m_captureElement.Get(), !defend && capture.State == Sim::CapturePointState::Capture);
}

void CaptureProgressIndicator::Reflect(Zr::ClassBuilder<CaptureProgressIndicator>& c) {
  c.Name("ZibbleRaiders.CaptureProgressIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CaptureProgressIndicator::m_root>("m_root")
      .Field<&CaptureProgressIndicator::m_backgroundImage>("m_backgroundImage")
      .Field<&CaptureProgressIndicator::m_fillImage>("m_fillImage")
      .Field<&CaptureProgressIndicator::m_captureText>("m_captureText")
      .Field<&CaptureProgressIndicator::m_captureElement>("m_captureElement")
      .Field<&CaptureProgressIndicator::m_defendElement>("m_defendElement")
      .Field<&CaptureProgressIndicator::m_localizationKey>("m_localizationKey")
      .Inject<&CaptureProgressIndicator::m_gameplayManager>("m_gameplayManager")
      .Inject<&CaptureProgressIndicator::m_teamColors>("m_teamColors")
      .Inject<&CaptureProgressIndicator::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::HUD
