#pragma once
// The heads-up display of the local player: the root that follows the local character and feeds
// its per-frame elements the predicted frame, the score popup with its combo lines, the fill
// meter and the character bars (health, vehicle armour, ammunition with reload, heat, aim
// preparation).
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
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <simkit/EntityRef.h>

namespace Zr::Engine {
class Localization;
}
namespace Simkit {
class Frame;
struct EventInfo;
}  // namespace Simkit
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Events {
class EventLocalCharacterCreated;
}
namespace ZibbleRaiders::Items::Settings {
class ITeamColors;
}

namespace ZibbleRaiders::UI::HUD {

class NotificationMessagePopup;
class DamageZoneMessageHandler;
class ObjectiveReminder;
class CaptureProgressIndicator;

// The frame an event was raised on: the verified frame for synced events, else the predicted one.
Simkit::Frame* FrameOf(const Simkit::EventInfo& info);
// A fixed-point value (16 fractional bits) as a float, for display only.
float ToFloat(std::int64_t raw);

// A fill meter with a trailing fill that waits, then drains after the main fill when the value
// drops. The fills are drawn by the images' right anchors. Its per-frame step is the behaviour
// being switched on.
class ChickenOMeter : public Zr::Engine::Behaviour {
 public:
  static constexpr float Epsilon = 0.001f;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_fillImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_fillImageLerp;
  float m_linearLerpSpeed = 0.5f;
  float m_expLerpSpeed = 4.0f;
  float m_lerpStartTime = 0.4f;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_labelText;

  void SetFill(float amount);
  void ResetLerp() { SetEnabled(false); }
  void SetLabel(const std::string& label);
  glm::vec4 Color() const;
  void SetColor(const glm::vec4& color);
  float Fill() const noexcept { return m_fill; }
  float LerpFill() const noexcept { return m_lerpFill; }
  // One frame of the trailing fill.
  void Step(float deltaTime);

  static void Reflect(Zr::ClassBuilder<ChickenOMeter>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Draw();
  float m_fill = 1.0f;
  float m_lerpFill = 1.0f;
  float m_lerpTimer = 0.0f;
};

class HealthBar;
class ArmorBar;
class PreparationBar;
class Score;

class HUD final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  class Element;

  Zr::Engine::Ref<Score> m_score;
  Zr::Engine::Ref<PreparationBar> m_preparationBar;
  Zr::Engine::Ref<HealthBar> m_healthBar;
  Zr::Engine::Ref<ArmorBar> m_armorBar;
  Zr::Engine::Ref<NotificationMessagePopup> m_notificationMessagePopup;
  Zr::Engine::Ref<DamageZoneMessageHandler> m_damageZoneMessageHandler;
  Zr::Engine::Ref<ObjectiveReminder> m_reminder;
  Zr::Engine::Ref<CaptureProgressIndicator> m_captureProgressIndicator;

  void Init(Simkit::Frame& frame, Simkit::EntityRef character);
  Simkit::EntityRef CharacterEntity() const noexcept { return m_localCharacterEntity; }
  Simkit::EntityRef VehicleEntity() const noexcept { return m_vehicleEntity; }
  Managers::IGameplayManager* GameplayManager() const noexcept { return m_gameplayManager.get(); }
  // The per-frame step on a given frame (the predicted one in a match).
  void UpdateElements(Simkit::Frame& predicted);

  static void Reflect(Zr::ClassBuilder<HUD>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  void OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e);
  void RefreshVehicle(Simkit::Frame& frame);

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  Simkit::EntityRef m_localCharacterEntity{};
  Simkit::EntityRef m_vehicleEntity{};
  std::vector<Zr::Engine::Ref<Element>> m_hudElements;
  bool m_subscribed = false;
};

class HUD::Element : public Zr::Engine::Behaviour {
 public:
  virtual void OnInit(Simkit::Frame&) {}
  virtual void OnUpdate(Simkit::Frame&) {}
  void HUDAwake(HUD& hud) { m_hud = &hud; }
  Simkit::EntityRef CharacterEntity() const;
  Simkit::EntityRef VehicleEntity() const;
  // The piloted vehicle when there is one, else the character.
  Simkit::EntityRef CurrentEntity() const;
  Managers::IGameplayManager* GameplayManager() const;
  // Fades the group towards shown or hidden; a hidden group's object goes off.
  void FadeInAndOut(Zr::Engine::UI::CanvasGroup& group, bool visible, float fadeSpeed);

  static void Reflect(Zr::ClassBuilder<Element>& c);

 private:
  Zr::Engine::Ref<HUD> m_hud;
};

// The local player's points of the running streak: one line per score type, the newest on top.
class Score final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_root;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_currentScoreText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_totalScoreText;
  float m_maxResetTime = 3.0f;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Text>> m_actionsText;

  void Init(Simkit::Frame& frame, Simkit::EntityRef character);
  void SetPlayer(Simkit::EntityRef player) noexcept { m_player = player; }
  // One scoring of the local player worth `points`.
  void AddScore(Simulation::ScoreType type, int points);
  void ResetScore();
  int TotalScore() const noexcept { return m_totalScore; }

  static void Reflect(Zr::ClassBuilder<Score>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  Simkit::EntityRef m_player{};
  int m_totalScore = 0;
  int m_currentComboScore = 0;
  float m_resetTimer = 0.0f;
  std::optional<Simulation::ScoreType> m_previousScoreType;
};

class HealthBar final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<ChickenOMeter> m_meter;

  void Init(Simkit::Frame& frame, Simkit::EntityRef character);
  void RefreshFill(Simkit::Frame& frame);
  void RefreshLabel(Simkit::Frame& frame);
  void SetColor(const glm::vec4& color);

  static void Reflect(Zr::ClassBuilder<HealthBar>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  Simkit::EntityRef m_entity{};
};

// The health of the vehicle the local character pilots; shown only while it pilots one.
class ArmorBar final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<ChickenOMeter> m_meter;

  void Init(Simkit::Frame& frame, Simkit::EntityRef character);
  void RefreshFill(Simkit::Frame& frame);

  static void Reflect(Zr::ClassBuilder<ArmorBar>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Simkit::EntityRef m_character{};
  Simkit::EntityRef m_vehicle{};
  bool m_subscribed = false;
};

class AmmoBar final : public HUD::Element {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_root;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_ammoFillImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_reloadFillImage;
  glm::vec4 m_normalColor{1.0f};
  glm::vec4 m_nearEmptyColor{1.0f, 0.3f, 0.2f, 1.0f};
  float m_nearEmptyThreshold = 0.25f;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_reloadIcon;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_ammoIcon;
  float m_fadeSpeed = 4.0f;

  // One bullet left always counts, whatever the threshold.
  static bool IsNearEmpty(int ammo, int maxAmmo, float threshold);
  // Draws the magazine of `ammo` of `maxAmmo` with reload progress `reload` (0: none).
  void Show(int ammo, int maxAmmo, float reload);
  bool TryUpdate(Simkit::Frame& frame);
  void OnUpdate(Simkit::Frame& frame) override;

  static void Reflect(Zr::ClassBuilder<AmmoBar>& c);
};

class HeatBar final : public HUD::Element {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::CanvasGroup> m_root;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_fillImage;
  glm::vec4 m_normalColor{1.0f, 0.0f, 0.0f, 1.0f};
  glm::vec4 m_overheatColor{1.0f, 0.0f, 0.0f, 1.0f};
  float m_fadeSpeed = 4.0f;

  bool TryUpdate(Simkit::Frame& frame);
  void OnUpdate(Simkit::Frame& frame) override;

  static void Reflect(Zr::ClassBuilder<HeatBar>& c);
};

// The charge-up of a weapon that must be held before it fires.
class PreparationBar final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_rootObject;
  Zr::Engine::Ref<ChickenOMeter> m_meter;
  float m_minAimDuration = 0.3f;

  void SetCharacter(Simkit::EntityRef character) noexcept { m_characterEntity = character; }
  bool UpdateBar(Simkit::Frame& frame);

  static void Reflect(Zr::ClassBuilder<PreparationBar>& c);

 protected:
  void LateUpdate() override;

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  Simkit::EntityRef m_characterEntity{};
};

// Draws `fill` (0..1) as the image's right anchor.
void SetImageFill(Zr::Engine::UI::Image* image, float fill);
float ImageFill(const Zr::Engine::UI::Image* image);

}  // namespace ZibbleRaiders::UI::HUD
