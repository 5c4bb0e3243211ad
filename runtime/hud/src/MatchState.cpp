/*
 * Drives several independent match HUD widgets: the timer with state text and team scores, the
 * result panel, rotating victory rays, a frame rate label and the kill feed. The match widgets
 * read the simulation through the verified frame when they are enabled or updated, while score
 * changes, state changes and kills arrive as session events. Event handlers capture the widget
 * itself, so each subscription made in OnEnable is paired with an unsubscribe in OnDisable. Scene
 * references are resolved at the point of use and mostly skipped when empty, so a partly wired
 * layout still runs.
 */
#include "ZibbleRaiders/UI/HUD/MatchState.h"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <Zr/Log.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::UI::HUD {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;

namespace {

// Accepts a null frame, so the result of VerifiedFrame can be passed straight in. A non-null
// result therefore also proves that the frame is non-null, which callers rely on when they query
// the frame again.
Sim::GameModeComponent* GameMode(Frame* frame) {
  Sim::GameModeComponent* mode = nullptr;
  if (frame == nullptr || !frame->TryGetSingleton(mode)) return nullptr;
  return mode;
}

// Checks for a running game before asking for the frame, and gives null when either the manager or
// the game is absent.
Frame* VerifiedFrame(const std::shared_ptr<Managers::IGameplayManager>& manager) {
  return manager && manager->Game() != nullptr ? manager->Verified() : nullptr;
}

}  // namespace

// --- MatchState --------------------------------------------------------------------------------

std::string MatchState::FormatTime(float seconds) {
  // Negative input is clamped to zero and fractions are dropped, so 125.7 gives 125 whole seconds
  // and the text "2:05".
  const auto whole = static_cast<long>(std::floor(std::max(seconds, 0.0f)));
  return fmt::format("{0}:{1:02}", whole / 60, whole % 60);
}

// Called once from OnEnable for the current state and then from the state change event. The label
// is written only on entering overtime, because its objects are hidden in the other states. The
// state name doubles as the localization key, and is shown raw when no localization service was
// injected.
void MatchState::ApplyState(Sim::GameModeState state) {
  const bool overtime = state == Sim::GameModeState::Overtime;
  for (const auto& ref : m_stateTextSceneObjects)
    if (auto* object = ref.Get()) object->SetActive(overtime);
  if (overtime)
    if (auto* text = m_stateText.Get())
      text->SetText(m_localization
                        ? m_localization->GetLocalizedString("Gameplay", Sim::GameModeStateName(state))
                        : Sim::GameModeStateName(state));
  if (auto* pulse = m_timerPulseCanvasGroup.Get()) pulse->SetAlpha(overtime ? 0.9f : 0.0f);
}

// m_roundedTimeRemaining holds the last whole second handled and links the label and the pulse. It
// must be compared for the label before the code below moves it on, otherwise the change of second
// would go unnoticed. It advances only in the Match state, so in other states the label is
// rewritten on every call where r differs from the stored value.
void MatchState::ApplyTimer(float t, Sim::GameModeState state) {
  const int r = static_cast<int>(std::ceil(t));
  if (auto* text = m_timerText.Get()) {
    if (r == 0)
      text->SetText(std::string());
    else if (r != m_roundedTimeRemaining)
      text->SetText(FormatTime(t));
  }
  auto* pulse = m_timerPulseCanvasGroup.Get();
  if (state == Sim::GameModeState::Match) {
    if (t > m_timerPulseThresholdSeconds) {
      // Keeps the stored second current above the threshold, so the pulse has a correct base when
      // the countdown crosses it.
      m_roundedTimeRemaining = r;
    } else {
      // Within the last seconds the pulse jumps up after each whole second and fades over it.
      if (pulse != nullptr) pulse->SetAlpha(t - static_cast<float>(m_roundedTimeRemaining) + 1.0f);
      // Moves on after the alpha is set. With 5 stored, t = 4.3 gives alpha 0.3 and t = 4.0 gives
      // 0; then 4 is stored, and t = 3.9 jumps back up to 0.9.
      if (r < m_roundedTimeRemaining) m_roundedTimeRemaining = r;
    }
  } else if (pulse != nullptr) {
    pulse->SetAlpha(0.0f);
  }
}

// Team ids start at 1 and map to list index id - 1. An id below 1 would wrap to a huge unsigned
// index, and ids beyond the configured entries have no widget, so both are ignored.
void MatchState::UpdateTeamScore(int teamId, int score) {
  const auto index = static_cast<std::size_t>(teamId - 1);
  if (teamId < 1 || index >= m_teamScoreUIs.size()) return;
  if (auto* text = m_teamScoreUIs[index].ScoreText.Get()) text->SetText(std::to_string(score));
}

void MatchState::OnEnable() {
  Frame* verified = VerifiedFrame(m_gameplayManager);
  Sim::GameModeComponent* mode = GameMode(verified);
  // Without a game mode the widget switches itself off and returns before subscribing to anything.
  if (mode == nullptr) {
    GetGameObject().SetActive(false);
    return;
  }
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo&) {
        ApplyState(e.NextState);
        Zr::LogInfo(fmt::format("Game mode state changed to {0}", Sim::GameModeStateName(e.NextState)));
      });
  events.Subscribe<Sim::EventTeamScoreUpdated>(
      this, [this](const Sim::EventTeamScoreUpdated& e, const Simkit::EventInfo&) {
        UpdateTeamScore(e.TeamId, e.Score);
      });
  // Events report changes only, so the state and scores that already hold are read from the frame
  // here.
  ApplyState(mode->GameModeState);
  // Team scores exist only in team deathmatch. In other modes the score texts and backgrounds are
  // hidden instead of showing stale values.
  if (Sim::TeamDeathmatch* tdm = nullptr; verified->TryGetSingleton(tdm) && tdm != nullptr) {
    for (std::size_t i = 0; i < m_teamScoreUIs.size(); ++i) {
      const int team = static_cast<int>(i) + 1;
      UpdateTeamScore(team, Sim::TeamScoreSystem::GetTeamScore(*verified, team));
      if (auto* background = m_teamScoreUIs[i].Background.Get(); background != nullptr && m_teamColors)
        background->SetColor(m_teamColors->GetMainColor(team));
    }
  } else {
    for (const TeamScoreUI& ui : m_teamScoreUIs) {
      if (auto* text = ui.ScoreText.Get()) text->GetGameObject().SetActive(false);
      if (auto* background = ui.Background.Get()) background->GetGameObject().SetActive(false);
    }
  }
}

void MatchState::OnDisable() { Simkit::SessionCallbacks::Events().UnsubscribeListener(this); }

void MatchState::Update() {
  Sim::GameModeComponent* mode = GameMode(VerifiedFrame(m_gameplayManager));
  if (mode == nullptr) return;
  const float t = ToFloat(mode->TimeRemaining.RawValue);
  // A negative remaining time is not applied, which leaves the label and the pulse as they were.
  if (t >= 0.0f) ApplyTimer(t, mode->GameModeState);
}

void MatchState::TeamScoreUI::Reflect(Zr::ClassBuilder<TeamScoreUI>& c) {
  c.Name("ZibbleRaiders.UI.HUD.MatchState.TeamScoreUI")
      .Constructor<>()
      .Field<&TeamScoreUI::ScoreText>("ScoreText")
      .Field<&TeamScoreUI::Background>("Background");
}

void MatchState::Reflect(Zr::ClassBuilder<MatchState>& c) {
  c.Name("ZibbleRaiders.UI.HUD.MatchState")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&MatchState::m_timerText>("m_timerText")
      .Field<&MatchState::m_stateText>("m_stateText")
      .Field<&MatchState::m_stateTextSceneObjects>("m_stateTextSceneObjects")
      .Field<&MatchState::m_teamScoreUIs>("m_teamScoreUIs")
      .Field<&MatchState::m_timerPulseThresholdSeconds>("m_timerPulseThresholdSeconds")
      .Field<&MatchState::m_timerPulseCanvasGroup>("m_timerPulseCanvasGroup")
      .Inject<&MatchState::m_gameplayManager>("m_gameplayManager")
      .Inject<&MatchState::m_teamColors>("m_teamColors")
      .Inject<&MatchState::m_localization>("m_localization");
}

// Runs once per enable and only ever deactivates. The mode test comes first because it also guards
// the use of the frame in the second half of the condition.
void GameModeBasedActivation::OnEnable() {
  Frame* verified = VerifiedFrame(m_gameplayManager);
  Sim::TeamDeathmatch* tdm = nullptr;
  if (GameMode(verified) == nullptr || (verified->TryGetSingleton(tdm) && tdm != nullptr))
    GetGameObject().SetActive(false);
}

void GameModeBasedActivation::Reflect(Zr::ClassBuilder<GameModeBasedActivation>& c) {
  c.Name("ZibbleRaiders.UI.HUD.GameModeBasedActivation")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&GameModeBasedActivation::m_gameplayManager>("m_gameplayManager");
}

// --- result panel --------------------------------------------------------------------------------

void MatchResultDetails::Init(int teamId) {
  for (const auto* list : {&m_team1Elements, &m_team2Elements})
    for (const auto& ref : *list)
      if (auto* object = ref.Get()) object->SetActive(false);
  // Both lists were hidden first, so elements left on by an earlier call disappear. Any id other
  // than 1 or 2 leaves everything hidden.
  const auto* shown = teamId == 1 ? &m_team1Elements : teamId == 2 ? &m_team2Elements : nullptr;
  if (shown != nullptr)
    for (const auto& ref : *shown)
      if (auto* object = ref.Get()) object->SetActive(true);
}

void MatchResultDetails::Reflect(Zr::ClassBuilder<MatchResultDetails>& c) {
  c.Name("ZibbleRaiders.UI.HUD.MatchResultDetails")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&MatchResultDetails::m_team1Elements>("m_team1Elements")
      .Field<&MatchResultDetails::m_team2Elements>("m_team2Elements");
}

void MatchResultHandler::Awake() {
  if (auto* v = m_victoryDetails.Get()) v->GetGameObject().SetActive(false);
  if (auto* d = m_defeatDetails.Get()) d->GetGameObject().SetActive(false);
}

void MatchResultHandler::OnEnable() { UpdateUI(); }

// Clears both panels before deciding, so a result from an earlier enable cannot remain visible.
// With winner 2 and local team 1 the defeat panel opens, and Init receives 1, the local team, so
// its elements match the player's side and not the winner's.
void MatchResultHandler::ShowResult(int winningTeamId, int localTeamId) {
  auto* victory = m_victoryDetails.Get();
  auto* defeat = m_defeatDetails.Get();
  if (victory != nullptr) victory->GetGameObject().SetActive(false);
  if (defeat != nullptr) defeat->GetGameObject().SetActive(false);
  if (winningTeamId == 0 || localTeamId == 0) return;  // a draw, or no team: no panel
  MatchResultDetails* panel = winningTeamId == localTeamId ? victory : defeat;
  if (panel == nullptr) return;
  panel->GetGameObject().SetActive(true);
  panel->Init(localTeamId);
}

// A missing game mode or manager is passed on as team 0, which ShowResult treats as nothing to
// show. The result is read only on enable, so a winner decided later needs another call.
void MatchResultHandler::UpdateUI() {
  Sim::GameModeComponent* mode = GameMode(VerifiedFrame(m_gameplayManager));
  ShowResult(mode != nullptr ? mode->WinningTeamId : 0,
             m_gameplayManager ? m_gameplayManager->GetLocalTeamId() : 0);
}

void MatchResultHandler::Reflect(Zr::ClassBuilder<MatchResultHandler>& c) {
  c.Name("ZibbleRaiders.UI.HUD.MatchResultHandler")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&MatchResultHandler::m_victoryDetails>("m_victoryDetails")
      .Field<&MatchResultHandler::m_defeatDetails>("m_defeatDetails")
      .Inject<&MatchResultHandler::m_gameplayManager>("m_gameplayManager");
}

// --- VictoryRays -------------------------------------------------------------------------------

void VictoryRays::Awake() {
  Zr::Engine::GameObject* ray = m_rayTemplate.Get();
  if (ray == nullptr) return;
  // The template only serves as the source for the clones. It stays hidden so that it does not
  // appear as an extra ray, and each clone is switched on separately.
  ray->SetActive(false);
  for (int i = 0; i < m_maxRayCount; ++i) {
    Zr::Engine::GameObject& clone = GetWorld().Instantiate(*ray, &GetTransform());
    clone.SetActive(true);
    m_victoryRays.emplace_back(&clone);
  }
  // Places the rays before the first Update. It has to follow the loop, because the spacing
  // depends on the final number of rays.
  Step(0.0f);
}

float VictoryRays::RayAngle(std::size_t index) const {
  return m_rayAngle +
         static_cast<float>(index) * static_cast<float>(RaySpacing(static_cast<int>(m_victoryRays.size())));
}

void VictoryRays::Step(float deltaTime) {
  // A positive speed makes the angle fall. fmod keeps the sign and holds the value within one
  // turn, so -350 less 20 degrees becomes -10 and precision does not suffer over time.
  m_rayAngle = std::fmod(m_rayAngle - m_rayRotationSpeed * deltaTime, 360.0f);
  for (std::size_t i = 0; i < m_victoryRays.size(); ++i)
    if (auto* ray = m_victoryRays[i].Get())
      ray->GetTransform().SetLocalRotation(
          glm::angleAxis(glm::radians(RayAngle(i)), glm::vec3(0.0f, 0.0f, 1.0f)));
}

void VictoryRays::Update() { Step(GetWorld().Time().DeltaTime); }

void VictoryRays::Reflect(Zr::ClassBuilder<VictoryRays>& c) {
  c.Name("ZibbleRaiders.UI.HUD.VictoryRays")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&VictoryRays::m_rayTemplate>("m_rayTemplate")
      .Field<&VictoryRays::m_maxRayCount>("m_maxRayCount")
      .Field<&VictoryRays::m_rayRotationSpeed>("m_rayRotationSpeed");
}

// --- FPS ---------------------------------------------------------------------------------------

void FPS::Step(float deltaTime) {
  m_frames += 1.0f;
  m_timer += deltaTime;
  if (m_timer < UpdateTime) return;
  // Divides by the time actually elapsed, since the last frame usually overshoots UpdateTime. For
  // example, 30 frames in 0.5 seconds show as "60.0".
  if (auto* text = m_fpsText.Get()) text->SetText(fmt::format("{0:.1f}", m_frames / m_timer));
  m_frames = 0.0f;
  m_timer = 0.0f;
}

void FPS::Update() { Step(GetWorld().Time().DeltaTime); }

void FPS::Reflect(Zr::ClassBuilder<FPS>& c) {
  c.Name("ZibbleRaiders.UI.HUD.FPS")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&FPS::m_fpsText>("m_fpsText");
}

// --- kill feed ---------------------------------------------------------------------------------

void KillFeedPanel::Init(const std::string& victimName, const std::string& killerName,
                         const glm::vec4& victimColor, const glm::vec4& killerColor,
                         Sim::DamageType damageType, const std::string& weaponIcon) {
  // Rows are reused, so the text object must be switched back on as well as off. An empty name
  // hides it and leaves its old text and colour untouched.
  auto show = [](Zr::Engine::UI::Text* text, const std::string& name, const glm::vec4& color) {
    if (text == nullptr) return;
    text->GetGameObject().SetActive(!name.empty());
    if (name.empty()) return;
    text->SetText(Utils::UsernameHelper::WithoutPostFix(name));
    text->SetColor(color);
  };
  show(m_killerText.Get(), killerName, killerColor);
  show(m_victimText.Get(), victimName, victimColor);
  std::string icon = weaponIcon;
  // An icon supplied by the weapon wins; the damage type is consulted only when there is none.
  if (icon.empty()) {
    switch (damageType) {
      case Sim::DamageType::Kick:
        icon = m_kickKillIcon;
        break;
      case Sim::DamageType::DamageZone:
        icon = m_damagezoneKillIcon;
        break;
      case Sim::DamageType::BurnStatusEffect:
        icon = m_fireKillIcon;
        break;
      case Sim::DamageType::Explosion:
        icon = m_explosionKillIcon;
        break;
      case Sim::DamageType::VehicleCollision:
        icon = m_roadKillIcon;
        break;
      default:
        icon = m_defaultKillIcon;
        break;
    }
  }
  if (auto* image = m_killIconImage.Get()) image->SetSprite(icon);
}

void KillFeedPanel::SetAlpha(float alpha) {
  if (auto* group = m_canvasGroup.Get()) group->SetAlpha(alpha);
}

// Without a canvas group the panel counts as fully opaque.
float KillFeedPanel::Alpha() const {
  const auto* group = m_canvasGroup.Get();
  return group != nullptr ? group->Alpha() : 1.0f;
}

void KillFeedPanel::Reflect(Zr::ClassBuilder<KillFeedPanel>& c) {
  // The registered name has no HUD segment, although the class lives in the HUD namespace.
  c.Name("ZibbleRaiders.UI.KillFeedPanel")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&KillFeedPanel::m_killerText>("m_killerText")
      .Field<&KillFeedPanel::m_victimText>("m_victimText")
      .Field<&KillFeedPanel::m_killIconImage>("m_killIconImage")
      .Field<&KillFeedPanel::m_defaultKillIcon>("m_defaultKillIcon")
      .Field<&KillFeedPanel::m_kickKillIcon>("m_kickKillIcon")
      .Field<&KillFeedPanel::m_fireKillIcon>("m_fireKillIcon")
      .Field<&KillFeedPanel::m_roadKillIcon>("m_roadKillIcon")
      .Field<&KillFeedPanel::m_explosionKillIcon>("m_explosionKillIcon")
      .Field<&KillFeedPanel::m_damagezoneKillIcon>("m_damagezoneKillIcon")
      .Field<&KillFeedPanel::m_canvasGroup>("m_canvasGroup");
}

// Keeps m_killFeedInfos ordered from oldest to newest, with the front as the next row to recycle.
// With a limit of 3, the fourth kill takes over the first row. Faded rows stay in the list, and
// new ones are still created until the limit is reached.
KillFeedPanel& KillFeed::CreatePanel(const std::string& victimName, const std::string& killerName,
                                     const glm::vec4& victimColor, const glm::vec4& killerColor,
                                     Sim::DamageType damageType, const std::string& weaponIcon) {
  KillFeedPanel* panel = nullptr;
  // The empty test ensures that front() is never called on an empty list, so a limit of 0 still
  // yields one row.
  if (static_cast<int>(m_killFeedInfos.size()) < m_maxPanelCount || m_killFeedInfos.empty()) {
    KillFeedPanel& original = *m_panelTemplate;
    Zr::Engine::GameObject& clone = GetWorld().Instantiate(original.GetGameObject(), &GetTransform());
    panel = clone.GetComponent<KillFeedPanel>();
  } else {
    // The oldest row moves to the bottom, even while it still shows.
    panel = m_killFeedInfos.front().Panel.Get();
    m_killFeedInfos.pop_front();
    panel->GetTransform().SetAsLastSibling();
  }
  panel->GetGameObject().SetActive(true);
  panel->Init(victimName, killerName, victimColor, killerColor, damageType, weaponIcon);
  // A recycled row may be partly or fully faded, so its opacity is restored.
  panel->SetAlpha(1.0f);
  m_killFeedInfos.push_back(
      {GetWorld().Time().Time + m_displayDuration, Zr::Engine::Ref<KillFeedPanel>(panel)});
  // Wakes Update, which does nothing once all rows have faded.
  m_fading = true;
  return *panel;
}

void KillFeed::OnEnable() {
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventCharacterKilled>(
      this, [this](const Sim::EventCharacterKilled& e, const Simkit::EventInfo& info) {
        Frame* frame = FrameOf(info);
        if (frame == nullptr) return;
        const Sim::DamageInfo& d = e.DamageInfo;
        // Damage can hit an entity that belongs to a player, so the owner is looked up for the
        // name and team colour.
        const EntityRef victim = Sim::GetOwningPlayer(*frame, d.TargetEntity);
        const EntityRef local = m_gameplayManager ? m_gameplayManager->LocalPlayerEntity() : EntityRef{};
        auto uiColor = [this](int team) {
          return m_teamColors ? m_teamColors->GetUIColor(team) : glm::vec4(1.0f);
        };
        const std::string victimName = Utils::UsernameHelper::GetUsername(*frame, victim);
        const glm::vec4 victimColor =
            victim == local ? m_localPlayerColor : uiColor(Sim::GetTeamId(*frame, victim));
        std::string icon;
        // Id 0 means no source asset. The icon then stays empty, and KillFeedPanel::Init picks one
        // by damage type.
        if (d.SourceAssetId != 0)
          if (const auto* weapon = frame->FindAsset(Simkit::AssetRef<Sim::WeaponConfig>{d.SourceAssetId}))
            icon = weapon->KillfeedIcon;
        // The killer is named only if it is set, differs from the victim and still exists in the
        // frame. Otherwise an empty name hides the killer text, and the zero colour passed with it
        // is never applied.
        if (d.SourcePlayer != EntityRef{} && d.SourcePlayer != victim && frame->Exists(d.SourcePlayer)) {
          const glm::vec4 killerColor =
              d.SourcePlayer == local ? m_localPlayerColor : uiColor(d.SourceTeamId);
          CreatePanel(victimName, Utils::UsernameHelper::GetUsername(*frame, d.SourcePlayer), victimColor,
                      killerColor, d.DamageType, icon);
        } else {
          CreatePanel(victimName, std::string(), victimColor, glm::vec4(0.0f), d.DamageType, icon);
        }
      });
  // OnDisable stops fading but leaves rows as they are, so any row still active needs the fade
  // restarted here.
  for (const KillFeedInfo& info : m_killFeedInfos)
    if (auto* panel = info.Panel.Get(); panel != nullptr && panel->GetGameObject().ActiveSelf())
      m_fading = true;
}

void KillFeed::OnDisable() {
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  m_fading = false;
}

void KillFeed::Update() {
  if (m_fading) FadeStep();
}

// Fade start times are absolute. A row created at 10 with a display time of 5 and a fade of 1
// starts fading at 15, and at 15.25 has alpha 0.75.
void KillFeed::FadeStep() {
  const double now = GetWorld().Time().Time;
  bool alive = false;
  for (const KillFeedInfo& info : m_killFeedInfos) {
    KillFeedPanel* panel = info.Panel.Get();
    if (panel == nullptr || !panel->GetGameObject().ActiveSelf()) continue;
    if (now < info.FadeStartTime) {
      alive = true;
      continue;
    }
    const float e = static_cast<float>(now - info.FadeStartTime);
    panel->SetAlpha(1.0f - std::min(e / m_fadeDuration, 1.0f));
    // The strict comparison lets a row reach alpha 0 first and be deactivated on a later step.
    if (e > m_fadeDuration)
      panel->GetGameObject().SetActive(false);
    else
      alive = true;
  }
  // Stays true while any row is waiting or fading; otherwise Update goes idle until CreatePanel or
  // OnEnable sets it again.
  m_fading = alive;
}

void KillFeed::Reflect(Zr::ClassBuilder<KillFeed>& c) {
  c.Name("ZibbleRaiders.UI.KillFeed")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&KillFeed::m_panelTemplate>("m_panelTemplate")
      .Field<&KillFeed::m_maxPanelCount>("m_maxPanelCount")
      .Field<&KillFeed::m_displayDuration>("m_displayDuration")
      .Field<&KillFeed::m_fadeDuration>("m_fadeDuration")
      .Field<&KillFeed::m_localPlayerColor>("m_localPlayerColor")
      .Inject<&KillFeed::m_gameplayManager>("m_gameplayManager")
      .Inject<&KillFeed::m_teamColors>("m_teamColors");
}

}  // namespace ZibbleRaiders::UI::HUD
