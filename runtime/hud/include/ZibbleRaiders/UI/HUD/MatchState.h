#pragma once
// The match-wide displays: the match timer with its last-seconds pulse, the overtime banner, the
// team scores, the victory or defeat panel with its fan of rays, and the kill feed.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace Zr::Engine {
class Localization;
}
namespace Simkit {
class Frame;
}
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Items::Settings {
class ITeamColors;
}

namespace ZibbleRaiders::UI::HUD {

class MatchState final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  struct TeamScoreUI {
    Zr::Engine::Ref<Zr::Engine::UI::Text> ScoreText;
    Zr::Engine::Ref<Zr::Engine::UI::Image> Background;
    static void Reflect(Zr::ClassBuilder<TeamScoreUI>& c);
  };

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_timerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_stateText;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_stateTextSceneObjects;
  std::vector<TeamScoreUI> m_teamScoreUIs;
  float m_timerPulseThresholdSeconds = 10.0f;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_timerPulseCanvasGroup;

  // The time span "m:ss" of the exact time (65.7 s reads 1:05).
  static std::string FormatTime(float seconds);
  // The timer rule for `seconds` remaining in `state`.
  void ApplyTimer(float seconds, Simulation::GameModeState state);
  void ApplyState(Simulation::GameModeState state);
  void UpdateTeamScore(int teamId, int score);
  int RoundedTimeRemaining() const noexcept { return m_roundedTimeRemaining; }

  static void Reflect(Zr::ClassBuilder<MatchState>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  int m_roundedTimeRemaining = 0;
};

// Keeps its object only in the game modes with objectives (attack and defend, the tutorial).
class GameModeBasedActivation final : public Zr::Engine::Behaviour,
                                      public Kelvora::DependencyInjection::IInject {
 public:
  static void Reflect(Zr::ClassBuilder<GameModeBasedActivation>& c);

 protected:
  void OnEnable() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

// The victory or defeat panel of one outcome.
class MatchResultDetails final : public Zr::Engine::Behaviour {
 public:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_team1Elements;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_team2Elements;

  void Init(int teamId);
  static void Reflect(Zr::ClassBuilder<MatchResultDetails>& c);
};

class MatchResultHandler final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<MatchResultDetails> m_victoryDetails;
  Zr::Engine::Ref<MatchResultDetails> m_defeatDetails;

  // The panel for a winning team as the local team sees it; none for a draw or no team.
  void ShowResult(int winningTeamId, int localTeamId);
  void UpdateUI();
  static void Reflect(Zr::ClassBuilder<MatchResultHandler>& c);

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
};

// A rotating fan of rays behind the victory panel.
class VictoryRays final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_rayTemplate;
  int m_maxRayCount = 7;
  float m_rayRotationSpeed = 20.0f;

  // Whole degrees between two rays.
  static int RaySpacing(int rayCount) { return rayCount > 0 ? 360 / rayCount : 0; }
  void Step(float deltaTime);
  float RayAngle(std::size_t index) const;
  std::size_t RayCount() const noexcept { return m_victoryRays.size(); }

  static void Reflect(Zr::ClassBuilder<VictoryRays>& c);

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_victoryRays;
  float m_rayAngle = 0.0f;
};

// A frames-per-second read-out, rewritten once a second.
class FPS final : public Zr::Engine::Behaviour {
 public:
  static constexpr float UpdateTime = 1.0f;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_fpsText;
  void Step(float deltaTime);
  static void Reflect(Zr::ClassBuilder<FPS>& c);

 protected:
  void Update() override;

 private:
  float m_timer = 0.0f;
  float m_frames = 0.0f;
};

// One row of the kill feed.
class KillFeedPanel final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_killerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_victimText;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_killIconImage;
  std::string m_defaultKillIcon, m_kickKillIcon, m_fireKillIcon, m_roadKillIcon, m_explosionKillIcon,
      m_damagezoneKillIcon;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_canvasGroup;

  void Init(const std::string& victimName, const std::string& killerName, const glm::vec4& victimColor,
            const glm::vec4& killerColor, Simulation::DamageType damageType, const std::string& weaponIcon);
  void SetAlpha(float alpha);
  float Alpha() const;

  static void Reflect(Zr::ClassBuilder<KillFeedPanel>& c);
};

class KillFeed final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  struct KillFeedInfo {
    double FadeStartTime = 0.0;
    Zr::Engine::Ref<KillFeedPanel> Panel;
  };

  Zr::Engine::Ref<KillFeedPanel> m_panelTemplate;
  int m_maxPanelCount = 4;
  float m_displayDuration = 5.0f;
  float m_fadeDuration = 0.1f;
  glm::vec4 m_localPlayerColor{1.0f, 0.85f, 0.2f, 1.0f};

  KillFeedPanel& CreatePanel(const std::string& victimName, const std::string& killerName,
                             const glm::vec4& victimColor, const glm::vec4& killerColor,
                             Simulation::DamageType damageType, const std::string& weaponIcon);
  const std::deque<KillFeedInfo>& Rows() const noexcept { return m_killFeedInfos; }
  bool Fading() const noexcept { return m_fading; }

  static void Reflect(Zr::ClassBuilder<KillFeed>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void FadeStep();

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  std::deque<KillFeedInfo> m_killFeedInfos;
  // The fade runs only while some row shows.
  bool m_fading = false;
};

}  // namespace ZibbleRaiders::UI::HUD
