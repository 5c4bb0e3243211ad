#include "ZibbleRaiders/UI/HUD/Messages.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;

std::string FormatSeconds(float seconds) { return fmt::format("{0:.1f}", seconds); }

// --- NotificationMessagePopup --------------------------------------------------------------------

int NotificationMessagePopup::OpenNotificationMessage(const std::string& message, float duration,
                                                      bool showTimer, bool applyBackground,
                                                      const glm::vec4& backgroundColor, float fadeTime,
                                                      IconType icon) {
  ++m_notificationMessageId;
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
  for (const auto& ref : m_icons)
    if (auto* object = ref.Get()) object->SetActive(false);
  const auto index = static_cast<std::size_t>(icon);
  if (index < m_icons.size())
    if (auto* object = m_icons[index].Get()) object->SetActive(true);
  return m_notificationMessageId;
}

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
  if (m_current.ShowTimer)
    if (auto* timer = m_timerText.Get())
      timer->SetText(FormatSeconds(std::max(duration - m_notificationTimer, 0.0f)));
  if (duration < 0.0f || m_notificationTimer < duration) return;
  const float fade = m_current.FadeTime;
  if (m_notificationTimer >= duration + fade) {
    GetGameObject().SetActive(false);
    return;
  }
  SetAlpha(1.0f - (m_notificationTimer - duration) / fade);
}

// A message keeps its schedule while a parent hides the HUD.
void NotificationMessagePopup::OnDisable() {
  if (GetGameObject().ActiveSelf()) m_disabledTime = GetWorld().Time().Time;
}

void NotificationMessagePopup::OnEnable() {
  if (m_disabledTime >= 0.0 && m_notificationTimer > 0.0f)
    m_notificationTimer += static_cast<float>(GetWorld().Time().Time - m_disabledTime);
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
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return fmt::format("{0:02X}{1:02X}{2:02X}", byte(color.r), byte(color.g), byte(color.b));
}
}  // namespace

std::string DamageZoneMessageHandler::General(const std::string& key) const {
  return m_localization ? m_localization->GetLocalizedString("General", key) : key;
}

void DamageZoneMessageHandler::Init(Frame&, EntityRef character, NotificationMessagePopup* popup) {
  m_characterEntity = character;
  m_notificationMessagePopup = popup;
}

std::string DamageZoneMessageHandler::ZoneMessage(Frame& frame, EntityRef zone) const {
  if (frame.Has<Sim::SpawnProtection>(zone)) {
    std::string color = Hex(glm::vec4(1.0f)), team = "Enemy";
    Sim::GameModeComponent* mode = nullptr;
    if (frame.TryGetSingleton(mode) && mode != nullptr)
      if (const auto* config = frame.FindAsset(mode->GameModeConfig)) {
        const std::int32_t local = m_gameplayManager ? m_gameplayManager->GetLocalTeamId() : 0;
        const std::int32_t opposite = config->GetOppositeTeamId(local);
        team = General(config->GetTeamSettings(opposite).TeamName);
        if (m_teamColors) color = Hex(m_teamColors->GetUIColor(opposite));
      }
    return m_localization ? m_localization->Format("General", "LeaveTeamArea", color, team) : "LeaveTeamArea";
  }
  if (frame.Has<Sim::OutOfBounds>(zone)) return General("YouAreOutofBounds");
  return std::string();
}

void DamageZoneMessageHandler::Awake() {
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventAddedInDamageZone>(
      this, [this](const Sim::EventAddedInDamageZone& e, const Simkit::EventInfo& info) {
        Frame* frame = FrameOf(info);
        NotificationMessagePopup* popup = m_notificationMessagePopup.Get();
        if (frame == nullptr || popup == nullptr || e.TargetEntity != m_characterEntity ||
            !frame->Has<Sim::DamageZone>(e.ZoneEntity))
          return;
        const std::string message = ZoneMessage(*frame, e.ZoneEntity);
        if (message.empty()) return;
        const float delay = ToFloat(e.StartDelayTime.RawValue);
        const float duration = delay > 0.0f ? delay : -1.0f;
        m_notificationMessageId =
            popup->OpenNotificationMessage(message, duration, duration > 0.0f, false, glm::vec4(0.0f), 0.2f,
                                           NotificationMessagePopup::IconType::SkullBone);
        m_currentZoneEntity = e.ZoneEntity;
      });
  events.Subscribe<Sim::EventRemovedFromDamageZone>(
      this, [this](const Sim::EventRemovedFromDamageZone& e, const Simkit::EventInfo&) {
        if (m_notificationMessageId == 0 || e.TargetEntity != m_characterEntity ||
            e.ZoneEntity != m_currentZoneEntity)
          return;
        if (auto* popup = m_notificationMessagePopup.Get())
          popup->CloseNotificationMessage(m_notificationMessageId);
        m_notificationMessageId = 0;
        m_currentZoneEntity = EntityRef{};
      });
}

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

}  // namespace ZibbleRaiders::UI::HUD
