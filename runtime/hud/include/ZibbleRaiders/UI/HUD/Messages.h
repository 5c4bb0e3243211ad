#pragma once
// The centre message popup of the HUD with its optional countdown and fade, and the warnings of
// the damage zones (a team's protected spawn area, out of bounds) the local character enters.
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

// "{0:F1}": one decimal.
std::string FormatSeconds(float seconds);

}  // namespace ZibbleRaiders::UI::HUD
