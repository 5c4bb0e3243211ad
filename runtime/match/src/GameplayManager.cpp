/*
 * Ties a running session to what the player sees: it adds the local player, feeds the entity view
 * cache, tracks the local player and character entities and tunes prediction. Once Init has
 * subscribed, session callbacks drive it: the start callback stores the runner in m_game, and the
 * later callbacks ignore any other runner. Local entities are read from the verified frame, and a
 * change of character goes out through EventManager. Destroy drops the session and the
 * subscriptions.
 */
#include "ZibbleRaiders/Match/GameplayManager.h"

#include <cmath>

#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <Zr/Exceptions.h>

#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Match/SimulationGame.h"

namespace ZibbleRaiders::Managers {

using Simkit::EntityRef;
using Simkit::Frame;

namespace {
// The first player entity whose link names the slot.
EntityRef FindPlayerEntity(Frame& frame, int32_t slot) {
  for (auto [e, player, link] : frame.Filter<Simulation::Player, Simulation::PlayerLink>())
    if (link->Player == Simkit::PlayerRef::FromSlot(slot)) return e;
  return EntityRef::None;
}
}  // namespace

GameplayManager::GameplayManager(std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentity> identity,
                                 std::shared_ptr<IInputContextState> inputManager,
                                 std::shared_ptr<ZibbleRaiders::GameplayActionContext> gameplayActionContext)
    : m_gameplayActionContext(std::move(gameplayActionContext)),
      m_inputManager(std::move(inputManager)),
      m_identity(std::move(identity)) {
  if (!m_identity) throw Zr::ArgumentNullException("identity");
  if (!m_inputManager) throw Zr::ArgumentNullException("inputManager");
}

GameplayManager::~GameplayManager() { Destroy(); }

// Each call adds four subscriptions, held until Destroy clears them, so a second Init needs a
// Destroy before it. If loading the views throws, nothing has been subscribed yet.
void GameplayManager::Init(IGameplaySystemSetup* setup) {
  // A view the content names but cannot load fails the start here, not in a rendered frame.
  if (setup != nullptr) setup->LoadMatchViews();
  m_setup = setup;
  m_disposables.push_back(
      Simkit::SessionCallbacks::SubscribeGameStarted([this](Simkit::SessionRunner& g) { OnGameStarted(g); }));
  m_disposables.push_back(Simkit::SessionCallbacks::SubscribeGameDestroyed(
      [this](Simkit::SessionRunner& g) { OnGameDestroyed(g); }));
  m_disposables.push_back(
      Simkit::SessionCallbacks::SubscribeUpdateView([this](Simkit::SessionRunner& g) { OnUpdateView(g); }));
  m_disposables.push_back(Simkit::SessionCallbacks::SubscribeSimulateFinished(
      [this](Simkit::SessionRunner& g, Frame& f) { OnSimulateFinished(g, f); }));
}

void GameplayManager::Destroy() {
  // This must run while m_game is still set, because OnGameDestroyed ignores other runners. A
  // repeated Destroy, as from the destructor, finds m_game null and skips it.
  if (m_game != nullptr) OnGameDestroyed(*m_game);
  m_disposables.clear();
  m_setup = nullptr;
  m_game = nullptr;
  m_localPlayerEntity = EntityRef::None;
  m_localCharacterEntity = EntityRef::None;
  m_localCharacterClass = Simulation::Class::None;
}

void GameplayManager::OnGameStarted(Simkit::SessionRunner& game) {
  const auto identity = m_identity->GetIdentity();
  Simulation::RuntimePlayer player;
  player.Username = identity.Username;
  player.UserId = identity.UserId;
  game.AddPlayer(0, SimulationGame::EncodePlayer(player));
  m_game = &game;
}

void GameplayManager::OnGameDestroyed(Simkit::SessionRunner& game) {
  if (&game != m_game) return;
  if (IEntityViewCache* cache = EntityViewCache()) cache->Deinit();
  m_game = nullptr;
}

void GameplayManager::OnSimulateFinished(Simkit::SessionRunner& game, Frame& frame) {
  if (&game != m_game) return;
  if (IEntityViewCache* cache = EntityViewCache()) cache->OnSimulateFinished(game, frame);
}

void GameplayManager::OnUpdateView(Simkit::SessionRunner& game) {
  if (&game != m_game) return;
  // The order matters: the cache updates its views before the local character's view is looked up,
  // and the camera moves before UpdatePrediction asks it for the point ahead.
  if (IEntityViewCache* cache = EntityViewCache()) cache->UpdateViews(game);
  UpdateLocalEntityRefs();
  if (IGameplayCamera* camera = GameplayCamera()) camera->UpdateCamera();
  UpdatePrediction();
  if (m_setup != nullptr) m_setup->InvokeUpdate();
}

void GameplayManager::UpdateLocalEntityRefs() {
  Frame* verified = Verified();
  if (verified == nullptr) return;
  if (!verified->Exists(m_localPlayerEntity)) {
    const std::vector<int32_t> locals = m_game->LocalPlayers();
    if (!locals.empty()) m_localPlayerEntity = FindPlayerEntity(*verified, locals.front());
  }
  EntityRef candidate = EntityRef::None;
  Simulation::Player* player = nullptr;
  if (verified->TryGetPointer(m_localPlayerEntity, player) && verified->Exists(player->ControlledCharacter))
    candidate = player->ControlledCharacter;
  if (candidate == m_localCharacterEntity) return;
  IEntityViewCache* cache = EntityViewCache();
  Simkit::EntityView* view = nullptr;
  if (!candidate.IsNone() && cache != nullptr) {
    // A character can reach the verified frame before the view cache has made its view: it is
    // announced, with its view, at the first update that has one.
    view = cache->GetView(candidate);
    // Nothing about the character has been stored yet, so the next view update sees the same
    // difference and tries again.
    if (view == nullptr) return;
  }
  // The new character and class are stored before the event goes out, so handlers that ask this
  // manager get the new values. A direct change from character A to B sends only the created event
  // for B.
  const EntityRef old = m_localCharacterEntity;
  m_localCharacterEntity = candidate;
  m_localCharacterClass = Simulation::Class::None;
  Simulation::Character* character = nullptr;
  if (verified->TryGetPointer(candidate, character))
    if (const auto* config = verified->FindAsset(character->ClassConfig))
      m_localCharacterClass = config->Class;
  if (!candidate.IsNone()) {
    EventManager::Send(Events::EventLocalCharacterCreated::Create(verified, view));
  } else {
    EventManager::Send(Events::EventLocalCharacterDestroyed::Create(verified, old));
  }
}

// Takes the ping in milliseconds, the update rate, the configured ping start and the time scale.
// The ping in frames, less a correction, is rounded up and two frames are added. For 100, 60, 50
// and 1 that is 6 - 2.5 / 16.67 = 5.85, rounded up to 6, so 8 frames; a ping of 0 gives 2.
int32_t GameplayManager::InputDelayFrames(double p, double f, double k, double s) {
  const double delay = p / 1000.0 * f - s * (p / 1000.0 * k * 0.5) / (1000.0 / f);
  // Narrowing to float first drops a tiny excess: 6.0000000001 becomes 6 and is not rounded up to
  // 7.
  return static_cast<int32_t>(std::ceil(static_cast<float>(delay))) + 2;
}

void GameplayManager::UpdatePrediction() {
  if (m_game == nullptr || m_game->Mode() == Simkit::SessionMode::Local) return;
  Frame* verified = Verified();
  Frame* predicted = Predicted();
  if (verified == nullptr || predicted == nullptr) return;
  Simulation::Character* character = nullptr;
  const bool areaMode = verified->Exists(m_localCharacterEntity) &&
                        m_inputManager->IsGameplayContextActive() &&
                        verified->TryGetPointer(m_localCharacterEntity, character) &&
                        character->State != Simulation::CharacterState::Downed;
  const auto* runtime = static_cast<const Simulation::RuntimeConfig*>(predicted->Context().RuntimeConfig);
  const auto* config = runtime != nullptr ? predicted->FindAsset(runtime->SimulationConfig) : nullptr;
  IGameplayCamera* camera = GameplayCamera();
  // With a prediction area the minimum input delay is 0. Otherwise, as when the character is
  // downed or the menu is current, the delay is worked out from the ping.
  if (areaMode && config != nullptr && camera != nullptr) {
    m_game->LocalConfig().MinInputDelay = 0;
    const WorldPoint p = camera->PointAhead(config->PredictionAreaOffset);
    // Converts to fixed point with 16 fraction bits, rounding to the nearest step: 1.5 becomes raw
    // 98304.
    auto fp = [](double v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0))); };
    m_game->SetPredictionArea(Simkit::FPVector3{fp(p.X), fp(p.Y), fp(p.Z)},
                              Simkit::FP::FromInt(config->PredictionAreaRadius));
    return;
  }
  const double scale = static_cast<double>(m_game->Stats().TimeScale.RawValue) / 65536.0;
  m_game->LocalConfig().MinInputDelay = InputDelayFrames(m_game->Stats().PingMs, m_game->Config().UpdateFPS,
                                                         m_game->Config().InputDelayPingStart, scale);
}

bool GameplayManager::TryGetLocalTeamId(int32_t& teamId) const {
  teamId = 0;
  Frame* verified = Verified();
  Simulation::Team* team = nullptr;
  if (verified == nullptr || !verified->TryGetPointer(m_localPlayerEntity, team)) return false;
  teamId = team->TeamId;
  return true;
}

// Returns 0 when the team is unknown, which looks the same as a real team 0; TryGetLocalTeamId
// tells them apart.
int32_t GameplayManager::GetLocalTeamId() const {
  int32_t team = 0;
  TryGetLocalTeamId(team);
  return team;
}

}  // namespace ZibbleRaiders::Managers
