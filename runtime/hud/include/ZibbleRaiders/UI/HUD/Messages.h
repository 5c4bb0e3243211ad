#pragma once
// The centre message popup of the HUD with its optional countdown and fade, and the warnings of
// the damage zones (a team's protected spawn area, out of bounds) the local character enters.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <simkit/EntityRef.h>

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

struct NotificationMessage {
  std::string Message;
  float Duration = 0.0f;  // negative: until closed
  bool ShowTimer = false;
  bool ApplyBackground = false;
  glm::vec4 BackgroundColor{0.0f};
  float FadeTime = 0.0f;
};

class NotificationMessagePopup final : public Zr::Engine::Behaviour {
 public:
  enum class IconType : int { SkullBone = 0, Heal = 1 };

  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_rootCanvasGroup;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_backgroundImage;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_messageText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_timerText;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_icons;

  // Returns the id of the new message; only that id closes it.
  int OpenNotificationMessage(const std::string& message, float duration, bool showTimer,
                              bool applyBackground, const glm::vec4& backgroundColor, float fadeTime,
                              IconType icon);
  void CloseNotificationMessage(int id);
  // One frame of the message's countdown and fade.
  void Step(float deltaTime);
  const NotificationMessage& Current() const noexcept { return m_current; }

  static void Reflect(Zr::ClassBuilder<NotificationMessagePopup>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void SetAlpha(float alpha);
  NotificationMessage m_current;
  float m_notificationTimer = 0.0f;
  int m_notificationMessageId = 0;
  double m_disabledTime = -1.0;
};

class DamageZoneMessageHandler final : public Zr::Engine::Behaviour,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  void Init(Simkit::Frame& frame, Simkit::EntityRef character, NotificationMessagePopup* popup);
  // The warning for a zone, or empty when the zone warns of nothing.
  std::string ZoneMessage(Simkit::Frame& frame, Simkit::EntityRef zone) const;

  static void Reflect(Zr::ClassBuilder<DamageZoneMessageHandler>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::string General(const std::string& key) const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  Simkit::EntityRef m_characterEntity{};
  Zr::Engine::Ref<NotificationMessagePopup> m_notificationMessagePopup;
  int m_notificationMessageId = 0;
  Simkit::EntityRef m_currentZoneEntity{};
};

// Three keys of table "Gameplay": for a player without a team, for the objective's own team and
// for the other team; {0} is the objective's name.
struct ObjectiveNotificationText {
  std::string NeutralTextKey, LocalTeamTextKey, EnemyTeamTextKey;
  const std::string& KeyFor(int localTeam, int objectiveTeam) const;
  std::string GetText(Zr::Engine::Localization* localization, int localTeam, int objectiveTeam,
                      const std::string& objectiveName) const;
};

// The queue of objective reminders: one shows at a time, for its show time, then fades.
class ObjectiveReminder final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr float InfiniteShowTime = 10000.0f;
  static inline const ObjectiveNotificationText CurrentObjectiveTexts{"CurrentPoint", "DefendPoint",
                                                                      "CapturePoint"};
  static inline const ObjectiveNotificationText PointCapturedTexts{"PointHasBeenCaptured", "PointCaptured",
                                                                   "PointLost"};
  struct ObjectiveNotification {
    std::string Message;
    float ShowTime = 0.0f;
  };

  Zr::Engine::Ref<Zr::Engine::GameObject> m_root;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_objectiveText;
  bool m_persistObjectiveNotification = false;
  float m_notificationShowTime = 4.0f;
  float m_fadeTime = 0.5f;
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_canvasGroup;

  void Enqueue(const std::string& message, float showTime);
  // One frame of the queue.
  void Step(float deltaTime);
  const std::optional<ObjectiveNotification>& Current() const noexcept { return m_currentNotification; }

  static void Reflect(Zr::ClassBuilder<ObjectiveReminder>& c);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void AddCurrentObjectiveReminder(Simkit::Frame& frame);
  Simkit::Frame* Verified() const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::deque<ObjectiveNotification> m_notifications;
  std::optional<ObjectiveNotification> m_currentNotification;
  float m_notificationTimer = 0.0f;
  float m_canvasStartingAlpha = 1.0f;
};

// The status of one capture point of the attack-and-defend list (or the tutorial's point).
class CapturePointIndicator final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  int m_capturePointIndex = 0;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_defendBackground;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_capturePointProgress;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_locked;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_capturingInfo;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_capturePointNameText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_attackingTeamEntities;

  void ChangeCapturePointIndex(int index);
  // "x{0}", rebuilt only when the count changes.
  void SetAttackers(int count);
  void SetProgress(float fill);
  void ApplyState(int state);

  static void Reflect(Zr::ClassBuilder<CapturePointIndicator>& c);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Bind(Simkit::Frame& frame);
  Simkit::Frame* Verified() const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  Simkit::EntityRef m_entityRef{};
  int m_attackingTeamEntitiesNumber = -1;
  float m_maxCaptureProgress = 1.0f;
  bool m_stepping = true;
};

// The capture bar shown while the local character stands on the current point.
class CaptureProgressIndicator final : public Zr::Engine::Behaviour,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_root;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_backgroundImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_fillImage;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_captureText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_captureElement;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_defendElement;
  std::string m_localizationKey = "CapturingPoint";

  void Init(Simkit::Frame& frame, Simkit::EntityRef character);
  // The current capture point of a frame: the attack-and-defend one, else the tutorial's.
  static Simkit::EntityRef CurrentCapturePoint(Simkit::Frame& frame);

  static void Reflect(Zr::ClassBuilder<CaptureProgressIndicator>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void SetText(Simkit::Frame& frame, Simkit::EntityRef point);

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  Simkit::EntityRef m_character{};
};

// An authored label of the match screens in the player's language: the entry `m_key` of table
// `m_table`, written into the text on the same object when it wakes.
class LocalizedText final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_table = "Gameplay";
  std::string m_key;
  static void Reflect(Zr::ClassBuilder<LocalizedText>& c);

 protected:
  void Awake() override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

// "{0:F1}": one decimal.
std::string FormatSeconds(float seconds);

}  // namespace ZibbleRaiders::UI::HUD
