// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora; the
// managers' headers bring them in, so they come first.
#include "ZibbleRaiders/MatchTelemetry/MatchTracking.h"
#include "ZibbleRaiders/Match/IServerManager.h"

#include <simkit/Events.h>
#include <simkit/Frame.h>

#include "Engine/Module.h"
#include "Kelvora/Analytics/Analytics.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Events/SessionEvents.h"
#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Match/MatchExtensions.h"
#include "ZibbleRaiders/Match/Module.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/Simulation/Components/CharacterComponents.h"
#include "ZibbleRaiders/Simulation/Components/GameModeComponents.h"
#include "ZibbleRaiders/Simulation/Components/WeaponComponents.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/CombatConfigs.h"
#include "ZibbleRaiders/Simulation/Configs/ModeConfigs.h"
#include "ZibbleRaiders/Simulation/Events/Events.h"
#include "ZibbleRaiders/Simulation/RuntimeConfig.h"
#include "ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h"

namespace ZibbleRaiders::Analytics {

namespace Sim = ZibbleRaiders::Simulation;
using Created = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterCreated>;
using Destroyed = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterDestroyed>;

namespace {

// Takes the map from the runtime config carried by the frame and looks its display name up in the
// application configuration. A missing config, a missing configuration instance or an unknown map
// each give an empty name. The cast is unchecked, so the frame's context has to hold the
// simulation's own RuntimeConfig.
std::string MapNameOf(Simkit::Frame& frame) {
  const auto* config = static_cast<const Sim::RuntimeConfig*>(frame.Context().RuntimeConfig);
  const auto app = Settings::AppConfig::Instance();
  if (config == nullptr || !app) return {};
  const MapDef* map = app->AllMaps.TryGetMapDef(config->Map);
  return map != nullptr ? map->DisplayName : std::string();
}

// The last part of the asset's path.
std::string NameOf(const Simkit::AssetObject& asset) {
  // "maps/points/Alpha" has its last slash at index 11, so the text from index 12, "Alpha", is
  // returned. A path without a slash is returned whole.
  const std::size_t slash = asset.Path.rfind('/');
  return slash == std::string::npos ? asset.Path : asset.Path.substr(slash + 1);
}

// Serves the weapon and the utility slot alike, since both refer to entities with a Weapon
// component. An entity without one, or a config that is not found, gives an empty name.
std::string WeaponNameOf(Simkit::Frame& frame, Simkit::EntityRef entity) {
  Sim::Weapon* weapon = nullptr;
  if (!frame.TryGetPointer(entity, weapon)) return {};
  const Sim::WeaponConfig* config = frame.FindAsset(weapon->WeaponConfig);
  return config != nullptr ? config->DisplayName : std::string();
}

}  // namespace

// Gathers the facts from several independent sources. Each one may be absent, in which case its
// fields keep the defaults of MatchFacts and the others are still filled in.
Systems::MatchFacts MatchTracking::Facts(Simkit::Frame& frame) const {
  Systems::MatchFacts facts;
  Sim::GameModeComponent* mode = nullptr;
  if (frame.TryGetSingleton(mode)) {
    if (const Sim::GameModeConfig* config = frame.FindAsset(mode->GameModeConfig))
      facts.GameModeName = config->DisplayName();
    // Set even when the mode's config asset is not found, because the winner is stored in the
    // component itself.
    facts.WinningTeamId = mode->WinningTeamId;
  }
  if (m_serverManager) {
    const PlayParameters play = m_serverManager->GetPlayParameters();
    facts.PlayTypeName = ToString(play.PlayType);
    facts.MatchmakingPool = play.MatchmakingPool;
    facts.RoomName = m_serverManager->GetCurrentRoomName();
  }
  facts.MapName = MapNameOf(frame);
  if (m_gameplayManager) {
    // The team goes through a local variable so that a failed lookup leaves LocalTeamId at its
    // default instead of reporting 0 as a real team.
    std::int32_t team = 0;
    if (m_gameplayManager->TryGetLocalTeamId(team)) facts.LocalTeamId = team;
    // The score belongs to the player entity, not to the character it controls. It is read from
    // the given frame and turned into points with that frame's score config.
    Sim::ScoreComponent* score = nullptr;
    if (frame.TryGetPointer(m_gameplayManager->LocalPlayerEntity(), score))
      facts.LocalScore =
          Sim::ScoreData::CalculateTotalPoints(score->Score, Sim::ScoreSystem::GetScoreConfig(frame));
  }
  Sim::AttackAndDefend* attack = nullptr;
  Sim::CapturePoint* point = nullptr;
  // The order matters: attack may be dereferenced only once the singleton has been found. Modes
  // without this component skip the block and leave the capture point at its default.
  if (frame.TryGetSingleton(attack) && frame.TryGetPointer(attack->CurrentCapturePoint, point)) {
    const Simkit::EntityPrototype* prototype = frame.FindAsset(point->Prototype.Asset);
    facts.CurrentCapturePoint = prototype != nullptr ? NameOf(*prototype) : std::string();
  }
  return facts;
}

// Follows the references from the character to its class config and, through the loadout, to the
// weapon entities. An entity that is not a character gives default facts, and a character without
// a loadout still reports its class.
Systems::CharacterFacts MatchTracking::CharacterOf(Simkit::Frame& frame, Simkit::EntityRef character) {
  Systems::CharacterFacts facts;
  Sim::Character* ch = nullptr;
  if (!frame.TryGetPointer(character, ch)) return facts;
  if (const Sim::ClassConfig* config = frame.FindAsset(ch->ClassConfig))
    facts.ClassName = config->DisplayName;
  Sim::Loadout* loadout = nullptr;
  if (frame.TryGetPointer(character, loadout)) {
    facts.WeaponName = WeaponNameOf(frame, loadout->WeaponEntity);
    facts.UtilityName = WeaponNameOf(frame, loadout->UtilityEntity);
  }
  return facts;
}

// Looks the component up on every call instead of keeping a pointer. It can be null, so each
// caller checks it before reporting.
Systems::AnalyticsTrackingSystem* MatchTracking::Tracker() const {
  return GetGameObject().GetComponent<Systems::AnalyticsTrackingSystem>();
}

// Each registration made here captures this object and has its counterpart in OnDestroy; a new one
// needs the same, or a callback could reach a destroyed object.
void MatchTracking::Awake() {
  m_listening = true;
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&MatchTracking::OnLocalCharacterCreated>(this));
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterDestroyed>(
      Destroyed::Handler::Bind<&MatchTracking::OnLocalCharacterDestroyed>(this));
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeGameStarted(
      [this](Simkit::SessionRunner& game) { OnGameStarted(game); }));
  // The object's address is the listener key, which is how OnDestroy removes this subscription
  // without holding a handle.
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo& info) {
        // An event for which no frame can be found is dropped, as the handler takes the frame by
        // reference.
        if (Simkit::Frame* frame = Utils::Extensions::ExtensionMethods::GetFrame(e, info))
          OnGameModeStateChanged(static_cast<std::int32_t>(e.NextState), *frame);
      });
}

// Undoes Awake once; the flag turns a second call, or one without a preceding Awake, into a no-op.
// The closing flush happens only if the injected analytics is the concrete client, since the cast
// gives null for another implementation or an empty pointer.
void MatchTracking::OnDestroy() {
  if (!m_listening) return;
  m_listening = false;
  // The handler is bound again from the same method and object, so it must match the one Awake
  // registered.
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&MatchTracking::OnLocalCharacterCreated>(this));
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterDestroyed>(
      Destroyed::Handler::Bind<&MatchTracking::OnLocalCharacterDestroyed>(this));
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  m_subscriptions.clear();
  // The match is over: its last events (the end, the last life, the frame rate) go out with
  // the next frame instead of waiting for the batch, in case the player closes the game now.
  if (auto* client = dynamic_cast<Kelvora::Analytics::Analytics*>(m_analytics.get())) client->Flush();
}

// Nothing is reported unless both the tracker and a verified frame exist at the moment the game
// starts.
void MatchTracking::OnGameStarted(Simkit::SessionRunner& game) {
  Simkit::Frame* frame = game.Verified();
  if (auto* tracker = Tracker(); tracker != nullptr && frame != nullptr)
    tracker->OnGameStarted(Facts(*frame));
}

void MatchTracking::OnGameModeStateChanged(std::int32_t nextState, Simkit::Frame& frame) {
  if (auto* tracker = Tracker()) {
    // The result is read from the verified frame, the rest from the event's.
    Systems::MatchFacts facts = Facts(frame);
    // Replaces the winner that Facts took from the event's frame. If that frame says team 1 but
    // the verified one still says 0, 0 is reported; without a verified frame or mode component,
    // the event's value stays.
    Simkit::Frame* verified = m_gameplayManager ? m_gameplayManager->Verified() : nullptr;
    Sim::GameModeComponent* mode = nullptr;
    if (verified != nullptr && verified->TryGetSingleton(mode)) facts.WinningTeamId = mode->WinningTeamId;
    tracker->OnGameModeStateChanged(nextState, facts);
  }
  // Independent of the tracker, so attribution hears of the state change even when the object has
  // no tracking component. The flag tells it whether this is a practice match.
  if (m_attributionManager && m_serverManager)
    m_attributionManager->OnGameModeStateChanged(
        nextState, m_serverManager->GetPlayParameters().PlayType == PlayType::PracticeMatch);
}

// The event supplies the frame, but the entity comes from the gameplay manager, which therefore
// has to have updated its local character before the event is raised. Otherwise the lookup finds
// no character and the facts stay empty.
void MatchTracking::OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e) {
  auto* tracker = Tracker();
  if (tracker == nullptr || e.Frame == nullptr || !m_gameplayManager) return;
  tracker->OnLocalCharacterCreated(CharacterOf(*e.Frame, m_gameplayManager->LocalCharacterEntity()));
}

// Unlike the creation, the end of a character is reported even without a frame, with an empty map
// name. It needs only the map, so it does not look up the character's entity.
void MatchTracking::OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& e) {
  if (auto* tracker = Tracker())
    tracker->OnLocalCharacterDestroyed(e.Frame != nullptr ? MapNameOf(*e.Frame) : std::string());
}

// The four services are filled in by injection through these entries. The methods above test the
// pointers before use, so an unfilled one drops its share of the report.
void MatchTracking::Reflect(Zr::ClassBuilder<MatchTracking>& c) {
  c.Name("ZibbleRaiders.Analytics.MatchTracking")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&MatchTracking::m_gameplayManager>("m_gameplayManager")
      .Inject<&MatchTracking::m_serverManager>("m_serverManager")
      .Inject<&MatchTracking::m_attributionManager>("m_attributionManager")
      .Inject<&MatchTracking::m_analytics>("m_analytics");
}

// The values are matched by position, so their order has to follow GraphicsSettingsValues. They
// are read anew on each call, and a setting changed between two reports shows in the second.
GraphicsSettingsValues StoredGraphicsSettings::Current() const {
  using Settings::GraphicsSettings;
  return {GraphicsSettings::QualityLevel().Value(), GraphicsSettings::TextureDetail().Value(),
          GraphicsSettings::RenderScale().Value(),  GraphicsSettings::Shadows().Value(),
          GraphicsSettings::RefreshRate().Value(),  GraphicsSettings::CameraShake().Value()};
}

const Zr::Module& MatchModule() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Analytics.Match", {&Zr::Engine::EngineModule(), &Module(), &Managers::Module()},
      [](Zr::ModuleBuilder& m) {
        // Describes the type of an injected field of MatchTracking to the registry. It is marked
        // as having no constructor, so the instance has to be supplied rather than created through
        // this entry.
        m.Class<Managers::AttributionManager>([](Zr::ClassBuilder<Managers::AttributionManager>& c) {
          c.Name("ZibbleRaiders.Managers.AttributionManager").NoConstructor();
        });
        m.Class<MatchTracking>();
      });
}

}  // namespace ZibbleRaiders::Analytics
