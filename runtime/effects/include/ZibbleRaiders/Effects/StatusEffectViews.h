/*
 * Ties view objects to simulation entities in two separate ways. Status effects get one view
 * object each, identified by the entity and config given to Init and listed in
 * StatusEffectViewSystem, whose event reactions name their subject by those same ids. Team colours
 * travel as a colour table plus a team number, from TeamColorSystem through TeamColorView to
 * components that implement ITeamColoredComponent. Both systems take their services from outside,
 * and those pointers are null until they are set.
 */
#pragma once
// Status-effect views (a shield on every entity that carries one, with its hit sound) and team
// colours on renderers, particles and trails. View-side systems of the match set-up.
#include <memory>
#include <string>
#include <vector>

#include <Engine/Lines.h>
#include <Engine/Particles.h>
#include <Engine/Renderer.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/GOCS/GameplaySystems.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Settings/EnginePorts.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Simulation {
class StatusEffectConfig;
}

namespace ZibbleRaiders::Effects {

using Items::Settings::ITeamColors;

// Left open for derivation, unlike the other behaviours here, so that each kind of effect can add
// its own data while the system handles them all through this type.
class StatusEffectView : public Zr::Engine::Behaviour {
 public:
  Simkit::EntityRef Entity() const noexcept { return m_entity; }
  std::uint64_t Config() const noexcept { return m_config; }
  bool IsPredicted() const noexcept { return m_isPredicted; }
  // Overwrites all three fields and touches nothing else, so calling it again gives the view a new
  // identity. Until the first call the view reports a default entity and config 0.
  void Init(std::uint64_t config, Simkit::EntityRef entity, bool isPredicted) {
    m_config = config;
    m_entity = entity;
    m_isPredicted = isPredicted;
  }
  static void Reflect(Zr::ClassBuilder<StatusEffectView>& c);

 private:
  Simkit::EntityRef m_entity{};
  std::uint64_t m_config = 0;
  bool m_isPredicted = false;
};

class ShieldView final : public StatusEffectView {
 public:
  std::string m_hitSfx;  // a sound event's address
  static void Reflect(Zr::ClassBuilder<ShieldView>& c);
};

class StatusEffectViewSystem final : public GameplaySystemBase, public Kelvora::DependencyInjection::IInject {
 public:
  // The event reactions, with the frame they refer to.
  void OnStatusEffectAdded(Simkit::Frame& frame, Simkit::EntityRef target, std::uint64_t config,
                           bool predicted);
  // Gets no frame, so the view has to be identified by the target and config pair that Init
  // stored.
  void OnStatusEffectRemoved(Simkit::EntityRef target, std::uint64_t config);
  // Gets only the target. An entity can carry views of several configs, so this alone need not
  // single out one view.
  void OnDamageModified(Simkit::EntityRef target);
  const std::vector<StatusEffectView*>& Views() const noexcept { return m_statusEffectViews; }
  void SetServices(std::shared_ptr<Audio::IAudioPlayer> player,
                   std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_audioPlayer = std::move(player);
    m_gameplayManager = std::move(gameplay);
  }
  // Replaces the gameplay manager only and leaves the audio player as it was; the overload above
  // replaces both, even when given null.
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  static void Reflect(Zr::ClassBuilder<StatusEffectViewSystem>& c);

 protected:
  void SystemInit() override;
  void SystemDestroy() override;
  void SystemUpdate() override;

 private:
  void Remove(std::size_t index);
  // Plain pointers that own nothing and do not turn null by themselves, so an entry must leave the
  // list before its view is destroyed.
  std::vector<StatusEffectView*> m_statusEffectViews;
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  bool m_subscribed = false;
};

class ITeamColoredComponent {
 public:
  virtual ~ITeamColoredComponent() = default;
  // Takes the whole colour table rather than one colour, so each implementation can pick the shade
  // that suits what it tints.
  virtual void SetTeamColor(const ITeamColors& teamColors, int team) = 0;
};

class TeamColoredRenderer final : public Zr::Engine::Behaviour, public ITeamColoredComponent {
 public:
  void SetTeamColor(const ITeamColors& teamColors, int team) override;
  // Despite the plural name this takes one finished colour, with no team lookup.
  void SetTeamColors(const glm::vec4& color);
  glm::vec4 GetColor() const;
  static void Reflect(Zr::ClassBuilder<TeamColoredRenderer>& c);

 protected:
  void Awake() override;

 private:
  Zr::Engine::Renderer* m_renderer = nullptr;
};

class TeamColoredParticleSystem final : public Zr::Engine::Behaviour, public ITeamColoredComponent {
 public:
  void SetTeamColor(const ITeamColors& teamColors, int team) override;
  static void Reflect(Zr::ClassBuilder<TeamColoredParticleSystem>& c);
};

class TeamColoredTrail final : public Zr::Engine::Behaviour, public ITeamColoredComponent {
 public:
  void SetTeamColor(const ITeamColors& teamColors, int team) override;
  static void Reflect(Zr::ClassBuilder<TeamColoredTrail>& c);

 private:
  // The single value fills both components. No real width is negative, so -1 means not read yet
  // and stays distinct from an authored width of 0.
  glm::vec2 m_baseWidths{-1.0f};  // the authored widths, read at the first tint
};

class TeamColorView final : public Zr::Engine::Behaviour {
 public:
  bool IgnoreNeutralTeam = false;
  // A method rather than a stored value: this class has no entity field, unlike StatusEffectView.
  Simkit::EntityRef Entity() const;
  void SetTeamColors(const ITeamColors& teamColors, int team);
  static void Reflect(Zr::ClassBuilder<TeamColorView>& c);
};

class TeamColorSystem final : public EntityViews::ViewSystemBase,
                              public Kelvora::DependencyInjection::IInject,
                              public GOCS::IComponentCreated<TeamColorView> {
 public:
  void OnComponentCreated(TeamColorView* component) override;
  void ViewSystemTick(Simkit::Frame& frame) override;
  void OnEntityTeamAssigned(Simkit::EntityRef entity, int team);
  void OnMapEntityBound(Simkit::Frame& frame, Simkit::EntityRef entity, Zr::Engine::GameObject& object);
  void SetServices(std::shared_ptr<Managers::IGameplayManager> gameplay) {
    m_gameplayManager = std::move(gameplay);
  }
  void SetTeamColors(std::shared_ptr<ITeamColors> colors) { m_teamColors = std::move(colors); }
  static void Reflect(Zr::ClassBuilder<TeamColorSystem>& c);

 protected:
  void ViewSystemInit() override;
  void ViewSystemDestroy() override;

 private:
  std::shared_ptr<ITeamColors> m_teamColors;
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  // Held as Ref rather than as plain pointers, so an entry's Get() has to be checked for null
  // before use.
  std::vector<Zr::Engine::Ref<TeamColorView>> m_createdViews;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::Effects
