/*
 * Turns game events, vehicle states and component lifetimes into sounds on the audio player.
 * GameplayAudioSystem subscribes in SystemInit, and its handlers resolve an entity to its view and
 * play a character's own sound or one from the common set; it also serves the two components that
 * play a sound when created. VehicleAudioSystem works per frame instead: it keeps a looping voice
 * for a vehicle that is not empty and steps its pitch and volume toward a target taken from the
 * predicted state. Sounds named by address come through AudioEventCache, which needs its world set
 * before the first Get.
 */
#include "ZibbleRaiders/Audio/GameplayAudio.h"

#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/EntityViewBehaviours.h>
#include <ZibbleRaiders/EntityViews/ViewEvents.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

#include <Engine/Assets.h>
#include <Engine/World.h>

#include <physics/Physics3D.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ZibbleRaiders::Audio {

namespace Sim = ZibbleRaiders::Simulation;

namespace {
// The fixed-point value has 16 fraction bits: raw 98304 is 1.5. Dividing as double leaves the
// rounding to float as the last step.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
}  // namespace

// --- shared pieces -----------------------------------------------------------------------------------

std::shared_ptr<const AudioEvent> AudioEventCache::Get(const std::string& address) {
  if (address.empty() || !m_world) return nullptr;
  // The entry is added before the load, so an address that fails keeps a null event: the error is
  // logged once and later calls return null without another try.
  auto [at, added] = m_events.try_emplace(address);
  if (added) {
    try {
      at->second = AudioEvent::Load(m_world->Assets(), address);
    } catch (const std::exception& e) {
      m_world->Log().Error(fmt::format("The sound '{0}' cannot be played: {1}", address, e.what()));
    }
  }
  return at->second;
}

void CommonAudioConfig::Reflect(Zr::ClassBuilder<CommonAudioConfig>& c) {
  c.Name("ZibbleRaiders.Audio.CommonAudioConfig")
      .Field<&CommonAudioConfig::m_vehicleEnterAudio>("m_vehicleEnterAudio")
      .Field<&CommonAudioConfig::m_vehicleSpawnAudio>("m_vehicleSpawnAudio")
      .Field<&CommonAudioConfig::m_killconfirmationAudio>("m_killconfirmationAudio")
      .Field<&CommonAudioConfig::m_overheatAudio>("m_overheatAudio");
}

void OnStartPlaySound::Reflect(Zr::ClassBuilder<OnStartPlaySound>& c) {
  c.Name("ZibbleRaiders.Audio.OnStartPlaySound")
      .Base<Zr::Engine::Behaviour>()
      .Field<&OnStartPlaySound::audioEvent>("audioEvent");
}

void OnStartPlayLoopSound::Reflect(Zr::ClassBuilder<OnStartPlayLoopSound>& c) {
  c.Name("ZibbleRaiders.Audio.OnStartPlayLoopSound")
      .Base<Zr::Engine::Behaviour>()
      .Field<&OnStartPlayLoopSound::audioEvent>("audioEvent");
}

// --- gameplay sounds ---------------------------------------------------------------------------------

void GameplayAudioSystem::Reflect(Zr::ClassBuilder<GameplayAudioSystem>& c) {
  c.Name("ZibbleRaiders.Audio.GameplayAudioSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GameplayAudioSystem::m_commonAudio>("m_commonAudio")
      .Inject<&GameplayAudioSystem::m_audioPlayer>("m_audioPlayer")
      .Inject<&GameplayAudioSystem::m_gameplayManager>("m_gameplayManager");
}

void GameplayAudioSystem::SystemInit() {
  m_events.SetWorld(GetWorld());
  if (m_subscribed) return;
  m_subscribed = true;
  Managers::EventManager::RegisterHandler<EventVehicleInit>(
      Kelvora::Events::Abstractions::EventHandlers<EventVehicleInit>::Handler::Bind<
          &GameplayAudioSystem::OnVehicleInit>(this));
  auto& events = Simkit::SessionCallbacks::Events();
  events.Subscribe<Sim::EventVehicleEntered>(
      this, [this](const Sim::EventVehicleEntered& e, const Simkit::EventInfo&) {
        OnVehicleSound(e.CharacterEntity);
      });
  events.Subscribe<Sim::EventVehicleExited>(
      this, [this](const Sim::EventVehicleExited& e, const Simkit::EventInfo&) {
        OnVehicleSound(e.CharacterEntity);
      });
  events.Subscribe<Sim::EventVehicleSeatChanged>(
      this, [this](const Sim::EventVehicleSeatChanged& e, const Simkit::EventInfo&) {
        OnVehicleSound(e.CharacterEntity);
      });
  events.Subscribe<Sim::EventCharacterKilled>(
      this, [this](const Sim::EventCharacterKilled& e, const Simkit::EventInfo&) {
        OnCharacterKilled(e.DamageInfo);
      });
  events.Subscribe<Sim::EventDamageDealt>(
      this,
      [this](const Sim::EventDamageDealt& e, const Simkit::EventInfo&) { OnDamageDealt(e.DamageInfo); });
}

void GameplayAudioSystem::SystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The binding must name the same method and object as in SystemInit to match that registration.
  // The session events need no such match, as one call drops everything subscribed under this
  // listener.
  Managers::EventManager::UnregisterHandler<EventVehicleInit>(
      Kelvora::Events::Abstractions::EventHandlers<EventVehicleInit>::Handler::Bind<
          &GameplayAudioSystem::OnVehicleInit>(this));
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void GameplayAudioSystem::OnVehicleInit(EventVehicleInit& e) {
  if (e.VehicleView == nullptr || !m_audioPlayer) return;
  // The position is read once and no parent is passed, so the sound stays where the vehicle
  // appeared even if it drives off.
  const glm::vec3 at = e.VehicleView->GetTransform().Position();
  if (auto spawn = Common(&CommonAudioConfig::m_vehicleSpawnAudio))
    m_audioPlayer->PlayAudioEvent(spawn, nullptr, at, nullptr);
}

// Finds the view of an entity that can make character sounds. audio is set exactly when a view is
// returned, so callers test just one of them. A missing manager, cache, view or ICharacterAudio
// component ends in null, and the event passes without a sound.
Simkit::EntityView* GameplayAudioSystem::ViewOf(Simkit::EntityRef entity, ICharacterAudio*& audio) {
  audio = nullptr;
  auto* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  Simkit::EntityView* view = cache ? cache->GetView(entity) : nullptr;
  if (!view) return nullptr;
  audio = view->GetGameObject().GetComponent<ICharacterAudio>();
  return audio ? view : nullptr;
}

std::shared_ptr<const AudioEvent> GameplayAudioSystem::Common(const std::string CommonAudioConfig::*entry) {
  if (!m_commonLoaded) {
    // Set before the load, so a broken or missing config is logged once and not loaded again for
    // each event; from then on this returns null.
    m_commonLoaded = true;
    m_events.SetWorld(GetWorld());
    try {
      m_common = GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(m_commonAudio)->As<CommonAudioConfig>();
      if (!m_common) throw Zr::InvalidCastException("not a CommonAudioConfig");
    } catch (const std::exception& e) {
      GetWorld().Log().Error(
          fmt::format("The match's sounds '{0}' cannot be used: {1}", m_commonAudio, e.what()));
    }
  }
  return m_common ? m_events.Get((*m_common).*entry) : nullptr;
}

void GameplayAudioSystem::PlayAt(const std::shared_ptr<const AudioEvent>& audioEvent,
                                 Zr::Engine::Transform& parent) {
  if (audioEvent && m_audioPlayer) m_audioPlayer->PlayAudioEvent(audioEvent, &parent, std::nullopt, nullptr);
}

void GameplayAudioSystem::OnVehicleSound(Simkit::EntityRef character) {
  ICharacterAudio* audio = nullptr;
  if (auto* view = ViewOf(character, audio))
    PlayAt(Common(&CommonAudioConfig::m_vehicleEnterAudio), view->GetTransform());
}

void GameplayAudioSystem::OnCharacterKilled(const Sim::DamageInfo& damage) {
  ICharacterAudio* audio = nullptr;
  auto* view = ViewOf(damage.TargetEntity, audio);
  // A view also proves that m_gameplayManager is set, which the local player lookup below relies
  // on.
  if (!view) return;
  PlayAt(damage.DamageType == Sim::DamageType::DamageZone ? audio->DeathScreamAudio() : audio->DeathAudio(),
         view->GetTransform());
  // A kill nobody made (a fall, the zone) is no kill of the local player's, even while the local
  // player has no entity.
  const Simkit::EntityRef local = m_gameplayManager->LocalPlayerEntity();
  if (damage.SourcePlayer != Simkit::EntityRef::None && damage.SourcePlayer == local)
    PlayAt(Common(&CommonAudioConfig::m_killconfirmationAudio), view->GetTransform());
}

void GameplayAudioSystem::OnDamageDealt(const Sim::DamageInfo& damage) {
  ICharacterAudio* audio = nullptr;
  if (ViewOf(damage.TargetEntity, audio)) audio->PlayTakeDamageSound();
}

void GameplayAudioSystem::OnComponentCreated(OnStartPlaySound* component) {
  m_events.SetWorld(GetWorld());
  auto audioEvent = m_events.Get(component->audioEvent);
  // Where the object is handed out; it does not follow.
  if (audioEvent && m_audioPlayer)
    m_audioPlayer->PlayAudioEvent(audioEvent, nullptr, component->GetTransform().Position(), nullptr);
}

// Unlike the one-shot above, this sound follows the component, and the voice is kept so that
// OnComponentDestroyed can free it; a loop would not end by itself.
void GameplayAudioSystem::OnComponentCreated(OnStartPlayLoopSound* component) {
  m_events.SetWorld(GetWorld());
  auto audioEvent = m_events.Get(component->audioEvent);
  if (audioEvent && m_audioPlayer)
    component->AudioHandle =
        m_audioPlayer->PlayAudioEvent(audioEvent, &component->GetTransform(), std::nullopt, nullptr);
}

void GameplayAudioSystem::OnComponentDestroyed(OnStartPlayLoopSound* component) {
  if (component->AudioHandle) component->AudioHandle->Free();
  component->AudioHandle.reset();
}

// --- vehicle engines ---------------------------------------------------------------------------------

void VehicleAudio::Reflect(Zr::ClassBuilder<VehicleAudio>& c) {
  c.Name("ZibbleRaiders.Audio.VehicleAudio")
      .Base<Zr::Engine::Behaviour>()
      .Field<&VehicleAudio::engineAudio>("engineAudio")
      .Field<&VehicleAudio::minPitch>("minPitch")
      .Field<&VehicleAudio::maxPitch>("maxPitch")
      .Field<&VehicleAudio::minVolume>("minVolume")
      .Field<&VehicleAudio::maxVolume>("maxVolume");
}

// Speed raises pitch and volume in a straight line: minPitch 1, maxPitch 2 and fraction 0.5 give
// pitch 1.5. Only the volume is clamped, so at fraction 1.2 the pitch goes on to 2.2 while the
// volume stays at maxVolume. A state other than Idle and Move, such as Empty, aims at silence.
VehicleAudio::Target VehicleAudio::TargetFor(Sim::VehicleState state, float speedFraction) const {
  switch (state) {
    case Sim::VehicleState::Idle:
      return {minPitch, minVolume};
    case Sim::VehicleState::Move:
      return {minPitch + speedFraction * (maxPitch - minPitch),
              minVolume + std::clamp(speedFraction, 0.0f, 1.0f) * (maxVolume - minVolume)};
    default:
      return {0.0f, 0.0f};
  }
}

// Moves the voice part of the way each frame, so state changes do not jump. Volume rises by a
// share of the gap, 20 percent at 0.02 seconds per frame and all of it from 0.1 seconds on, and
// falls by 0.5 per second. Pitch rises by at most 2 and falls by at most 1 per second. min and max
// stop a step from passing the target.
void VehicleAudio::StepToward(const Target& target, float deltaTime) {
  if (!engineAudioHandle) return;
  float volume = engineAudioHandle->Volume();
  if (volume < target.Volume)
    volume += (target.Volume - volume) * std::clamp(10.0f * deltaTime, 0.0f, 1.0f);
  else
    volume = std::max(target.Volume, volume - 0.5f * deltaTime);
  engineAudioHandle->SetVolume(volume);
  float pitch = engineAudioHandle->Pitch();
  pitch = pitch < target.Pitch ? std::min(target.Pitch, pitch + 2.0f * deltaTime)
                               : std::max(target.Pitch, pitch - 1.0f * deltaTime);
  engineAudioHandle->SetPitch(pitch);
}

void VehicleAudioSystem::Reflect(Zr::ClassBuilder<VehicleAudioSystem>& c) {
  c.Name("ZibbleRaiders.Audio.VehicleAudioSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&VehicleAudioSystem::m_audioPlayer>("m_audioPlayer")
      .Inject<&VehicleAudioSystem::m_gameplayManager>("m_gameplayManager");
}

void VehicleAudioSystem::OnComponentCreated(VehicleAudio* component) {
  if (!component->view) component->view = component->GetGameObject().GetComponent<Simkit::EntityView>();
  m_vehicles.emplace_back(*component);
}

void VehicleAudioSystem::OnComponentDestroyed(VehicleAudio* component) {
  if (component->engineAudioHandle) component->engineAudioHandle->Free();
  component->engineAudioHandle.reset();
  std::erase_if(m_vehicles, [component](const auto& v) { return v.Get() == component || !v.Get(); });
}

void VehicleAudioSystem::SystemUpdate() {
  m_events.SetWorld(GetWorld());
  for (std::size_t i = 0; i < m_vehicles.size(); ++i)
    if (auto* vehicle = m_vehicles[i].Get()) ComponentUpdate(*vehicle);
}

// Handles one vehicle for one frame: checks that its entity exists, makes sure a voice is there,
// then steps it toward the target. The voice starts in the first frame with a state other than
// Empty and is given back once the fade after Empty has run out. An early return for a missing
// frame or entity leaves a running voice as it was.
void VehicleAudioSystem::ComponentUpdate(VehicleAudio& vehicle) {
  // The predicted frame is there only while a game runs.
  Simkit::Frame* frame = m_gameplayManager ? m_gameplayManager->Predicted() : nullptr;
  if (!frame || !vehicle.view || !frame->Exists(vehicle.view->EntityRef)) return;
  const Simkit::EntityRef entity = vehicle.view->EntityRef;
  Sim::Vehicle state{};
  if (!frame->TryGet(entity, state)) return;
  // A voice the player took back (its parent went) is tried again.
  if (vehicle.engineAudioHandle && !vehicle.engineAudioHandle->IsAlive()) vehicle.engineAudioHandle.reset();
  if (state.State == Sim::VehicleState::Empty && !vehicle.engineAudioHandle) return;
  if (!vehicle.engineAudioHandle) {
    auto audioEvent = m_events.Get(vehicle.engineAudio);
    if (!audioEvent || !m_audioPlayer) return;
    vehicle.engineAudioHandle =
        m_audioPlayer->PlayAudioEvent(audioEvent, &vehicle.GetTransform(), std::nullopt, nullptr);
    // No voice this time, for example because of range, priority or a failed clip. As the handle
    // stays null, the next update tries again.
    if (!vehicle.engineAudioHandle) return;
    // PlayClip sets volume 1 and makes the voice overridable, so both are changed only after the
    // call. Starting from 0 lets StepToward raise the engine sound smoothly.
    vehicle.engineAudioHandle->SetVolume(0.0f);
    // The engine loop is never taken by another sound.
    vehicle.engineAudioHandle->SetCanBeOverridden(false);
  }
  float speed = 0.0f;
  if (state.State == Sim::VehicleState::Move) {
    // Only hover vehicles have a forward maximum; any other moves at its idle sound.
    const auto* config = dynamic_cast<const Sim::HoverVehicleConfig*>(frame->FindAsset(state.VehicleConfig));
    Simkit::Physics::PhysicsBody3D body{};
    // The check on the maximum also keeps the division below from dividing by 0. Only X and Z
    // count, so movement along Y adds nothing: 3 and 4 against a maximum of 10 give 5 / 10 = 0.5.
    if (config && config->ForwardMaxSpeed.RawValue > 0 && frame->TryGet(entity, body))
      speed =
          std::hypot(ToFloat(body.Velocity.X), ToFloat(body.Velocity.Z)) / ToFloat(config->ForwardMaxSpeed);
  }
  vehicle.StepToward(vehicle.TargetFor(state.State, speed), GetWorld().Time().DeltaTime);
  // The volume falls by 0.5 per second, so a voice at volume 1 takes about 2 seconds to get here.
  // Freeing it then gives the voice back to the player for other sounds.
  if (state.State == Sim::VehicleState::Empty && vehicle.engineAudioHandle->Volume() < 0.001f) {
    vehicle.engineAudioHandle->Free();
    vehicle.engineAudioHandle.reset();
  }
}

}  // namespace ZibbleRaiders::Audio
