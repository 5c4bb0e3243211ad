/*
 * Attaches weapon objects to the character that owns them and turns simulation state into sound,
 * visibility and effects. WeaponViewSystem ticks each WeaponView: it first waits for the owner's
 * view and hangs the weapon on it, then updates visibility, equipment, state changes, the shooting
 * loop and reload sounds, in that order. Shot events take a separate path to the AudioVisualEffect
 * components of the models that fired. PrevState in the view is the shared memory: the tick writes
 * it, and the spinning barrels read it.
 */
#include "ZibbleRaiders/Effects/WeaponViews.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/AudioEvent.h>
#include <ZibbleRaiders/Audio/AudioGenerator.h>
#include <ZibbleRaiders/Audio/AudioHandle.h>
#include <ZibbleRaiders/Audio/GameplayAudio.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/LoadoutSystem.h>
#include <Zr/Exceptions.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::Effects {

namespace Sim = ZibbleRaiders::Simulation;

namespace {
// The raw value has 16 fractional bits, so 32768 becomes 0.5. The division is done in double,
// which holds the raw value with more precision than float.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
// Treats the state as bit flags: one shared bit is enough, and a mask of 0 matches nothing.
bool Any(Sim::CharacterState state, std::int32_t mask) {
  return (static_cast<std::int32_t>(state) & mask) != 0;
}
// Leaves out references that no longer resolve, so positions in the result may differ from those
// in WeaponModels. Do not use shot origin indexes on it.
std::vector<Character::WeaponModel*> Models(const WeaponView& view) {
  std::vector<Character::WeaponModel*> models;
  for (auto& m : view.WeaponModels)
    if (Character::WeaponModel* model = m.Get()) models.push_back(model);
  return models;
}
// Moves a volume towards a target by a share of the gap (straight there for tiny speeds).
float Approach(float volume, float target, float speed, float deltaTime) {
  if (speed < 0.001f) return target;
  // With speed 4 and a 0.1 s tick the share is 0.4, so a volume rises from 0 to 0.4 and then to
  // 0.64 on the way to 1. The clamp stops a long tick from overshooting the target.
  return volume + (target - volume) * std::clamp(speed * deltaTime, 0.0f, 1.0f);
}
}  // namespace

// --- shot effects ----------------------------------------------------------------------------------

void AudioVisualEffect::PlayOnce(::ZibbleRaiders::Audio::IAudioPlayer* player) {
  // The particle systems are gathered on first use and kept, so ones added below these objects
  // later are not played.
  if (!m_collected) {
    m_collected = true;
    for (auto& object : AutoFindParticleSystems)
      if (Zr::Engine::GameObject* o = object.Get()) o->AppendComponentsInChildren(m_particleSystems, false);
  }
  if (player != nullptr && !Audio.empty()) {
    try {
      auto e = ::ZibbleRaiders::Audio::AudioEvent::Load(GetWorld().Assets(), Audio);
      player->PlayAudioEvent(e, &GetTransform(), std::nullopt, nullptr);
    } catch (const std::exception& e) {
      GetWorld().Log().Error(fmt::format("AudioVisualEffect '{0}': {1}", Audio, e.what()));
      // Emptying the address keeps a broken sound from being loaded and logged again on each shot.
      // The particles below still play.
      Audio.clear();
    }
  }
  for (Zr::Engine::ParticleSystem* system : m_particleSystems) system->Play(false);
}

void AudioVisualEffect::Reflect(Zr::ClassBuilder<AudioVisualEffect>& c) {
  c.Name("ZibbleRaiders.AudioVisualEffect")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&AudioVisualEffect::Audio>("Audio")
      .Field<&AudioVisualEffect::AutoFindParticleSystems>("AutoFindParticleSystems");
}

// --- the view ----------------------------------------------------------------------------------

Zr::Engine::Transform* WeaponView::MuzzleOf(int modelIndex) const {
  // Gives null for an index out of range or a model that is gone. A model without a muzzle answers
  // with its own transform, so callers still get a place for the effect.
  if (modelIndex < 0 || modelIndex >= static_cast<int>(WeaponModels.size())) return nullptr;
  Character::WeaponModel* model = WeaponModels[static_cast<std::size_t>(modelIndex)].Get();
  if (model == nullptr) return nullptr;
  if (Zr::Engine::Transform* muzzle = model->Muzzle.Get()) return muzzle;
  return &model->GetTransform();
}

// Undoes what ViewComponentTick set up, so the object can serve another weapon. Clearing
// Initialized makes the next tick look for an owner and attach again.
void WeaponView::OnViewDestroyed() {
  Initialized = false;
  Zr::Engine::GameObject& root = View != nullptr ? View->GetGameObject() : GetGameObject();
  if (OwnerPlayerSkin != nullptr) {
    // The root leaves the character first, then the models are gathered back under it, wherever
    // they hang by now. A model that is itself the root is passed over, as it cannot be its own
    // parent.
    root.GetTransform().SetParent(nullptr, true);
    for (auto& model : WeaponModels)
      if (Character::WeaponModel* m = model.Get(); m != nullptr && &m->GetTransform() != &root.GetTransform())
        m->GetTransform().SetParent(&root.GetTransform(), false);
    // A skin that keeps the entry would answer for this object when the pool hands it out again.
    if (Character::PlayerSkin* skin = OwnerPlayerSkin.Get()) skin->RemoveEquipment(root);
    OwnerPlayerSkin = nullptr;
  }
  if (LoopingAudioHandle) {
    // Stops the loop at once; no further tick would be there to fade it out.
    LoopingAudioHandle->Free();
    LoopingAudioHandle.reset();
  }
  // Back to the starting values, so the next weapon shown by this object does not begin with an
  // end sound left over from this one.
  PrevState = Sim::WeaponState::Idle;
  WasReloading = false;
}

// The order of WeaponModels matters, because the origin index of a shot selects a model by
// position. HideDuringReload hides the whole weapon and HideDuringReloadSceneObjects just the
// listed objects; both follow the out-of-ammo flag, not the reload time.
void WeaponView::Reflect(Zr::ClassBuilder<WeaponView>& c) {
  c.Name("ZibbleRaiders.Effects.WeaponView")
      .Base<EntityViews::CustomEntityViewComponent>()
      .Constructor<>()
      .Field<&WeaponView::StartAudio>("StartAudio")
      .Field<&WeaponView::LoopingAudio>("LoopingAudio")
      .Field<&WeaponView::EndAudio>("EndAudio")
      .Field<&WeaponView::LoopingAudioFadeInSpeed>("LoopingAudioFadeInSpeed")
      .Field<&WeaponView::LoopingAudioFadeOutSpeed>("LoopingAudioFadeOutSpeed")
      .Field<&WeaponView::AimAudio>("AimAudio")
      .Field<&WeaponView::ReloadStartAudio>("ReloadStartAudio")
      .Field<&WeaponView::ReloadEndAudio>("ReloadEndAudio")
      .Field<&WeaponView::WeaponModels>("WeaponModels")
      .Field<&WeaponView::ActivateEffectTemplate>("ActivateEffectTemplate")
      .Field<&WeaponView::HideDuringReload>("HideDuringReload")
      .Field<&WeaponView::HideDuringReloadSceneObjects>("HideDuringReloadSceneObjects");
}

// --- spinning barrels ----------------------------------------------------------------------------

void WeaponRotateBarrelWhenShooting::OnAwake(GOCS::GOCSystem& /*gocs*/) {
  m_view = GetGameObject().GetComponentInParent<WeaponView>(true);
}

void WeaponRotateBarrelWhenShooting::Update() { Step(GetWorld().Time().DeltaTime); }

void WeaponRotateBarrelWhenShooting::Step(float deltaTime) {
  // Tried again here because the barrel may not have been below a WeaponView when it awoke. Until
  // one is found the barrel counts as idle and slows down.
  if (m_view == nullptr) m_view = GetGameObject().GetComponentInParent<WeaponView>(true);
  // Every state other than Idle spins the barrel, aiming included.
  const bool idle = m_view == nullptr || m_view->PrevState == Sim::WeaponState::Idle;
  const float target = idle ? 0.0f : MaxSpeed;
  const float step = (idle ? Deceleration : Acceleration) * deltaTime;
  // Moves the speed by a fixed step and snaps to the target once the gap is smaller than that
  // step, so it does not swing around it. With MaxSpeed 720, Acceleration 360 and 0.1 s ticks the
  // step is 36, and full speed takes 20 ticks.
  m_speed = std::fabs(target - m_speed) < step ? target : m_speed + (target > m_speed ? step : -step);
  if (Zr::Engine::Transform* barrel = Barrel.Get())
    barrel->SetLocalRotation(barrel->LocalRotation() *
                             glm::angleAxis(glm::radians(m_speed * deltaTime), glm::vec3(0.0f, 0.0f, 1.0f)));
}

void WeaponRotateBarrelWhenShooting::Reflect(Zr::ClassBuilder<WeaponRotateBarrelWhenShooting>& c) {
  c.Name("ZibbleRaiders.Effects.WeaponRotateBarrelWhenShooting")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&WeaponRotateBarrelWhenShooting::Barrel>("Barrel")
      .Field<&WeaponRotateBarrelWhenShooting::MaxSpeed>("MaxSpeed")
      .Field<&WeaponRotateBarrelWhenShooting::Acceleration>("Acceleration")
      .Field<&WeaponRotateBarrelWhenShooting::Deceleration>("Deceleration");
}

// --- the system --------------------------------------------------------------------------------

void WeaponViewSystem::ViewSystemInit() {
  if (m_subscribed) return;
  m_subscribed = true;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventEntityShoot>(
      this, [this](const Sim::EventEntityShoot& e, const Simkit::EventInfo& info) {
        Simkit::Frame* frame = !m_gameplayManager ? nullptr
                               : info.Verified    ? m_gameplayManager->Verified()
                                                  : m_gameplayManager->Predicted();
        if (frame == nullptr) return;
        const auto& shots = e.ShootArrayData;
        std::vector<int> origins;
        // The count comes with the event, so it is held between 0 and the size of the fixed array
        // before it is used as an index limit.
        const int count = std::clamp<int>(shots.ShotCount, 0, static_cast<int>(std::size(shots.Shots)));
        for (int i = 0; i < count; ++i)
          origins.push_back(shots.Shots[static_cast<std::size_t>(i)].OriginPointIndex);
        // The pointer is valid just for the duration of this call; OnEntityShoot must not keep it.
        OnEntityShoot(*frame, e.WeaponEntity, count, origins.data());
      });
}

void WeaponViewSystem::ViewSystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

// The world is set before each lookup because m_events needs it to load, and the result may be
// null, so callers test it.
std::shared_ptr<const Audio::AudioEvent> WeaponViewSystem::EventFor(const std::string& address) {
  m_events.SetWorld(GetWorld());
  return m_events.Get(address);
}

// Follows the weapon's transform. view.View must not be null; ViewComponentTick checks that before
// it gets here.
void WeaponViewSystem::Play(const std::string& address, WeaponView& view) {
  if (!m_audioPlayer || address.empty()) return;
  if (auto e = EventFor(address))
    m_audioPlayer->PlayAudioEvent(e, &view.View->GetTransform(), std::nullopt, nullptr);
}

void WeaponViewSystem::ViewComponentTick(Simkit::Frame& frame, WeaponView& view) {
  if (view.View == nullptr) return;
  const Simkit::EntityRef weapon = view.Entity();
  Zr::Engine::GameObject& root = view.View->GetGameObject();
  // Runs until an owner view has been found, then not again until OnViewDestroyed clears the flag.
  // The weapon may well be shown before its character.
  if (!view.Initialized) {
    const Simkit::EntityRef owner = Sim::GetOwningEntity(frame, weapon);
    Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
    Simkit::EntityView* ownerView = cache != nullptr ? cache->GetView(owner) : nullptr;
    if (ownerView == nullptr) return;  // tried again next tick
    // The skin of the outfit worn now: a pooled character view keeps the other classes' outfits
    // switched off beside it.
    auto* skin = ownerView->GetGameObject().GetComponentInChildren<Character::PlayerSkin>(false);
    root.GetTransform().SetParent(&ownerView->GetTransform(), false);
    root.GetTransform().SetLocalPosition(glm::vec3(0.0f));
    root.GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (skin != nullptr) {
      // Entered as not equipped; the code further down settles the real value in the same tick
      // once the character is known.
      skin->AddEquipment(root, Models(view), false);
      view.OwnerPlayerSkin = skin;
    }
    // Set even when there is no skin. Such a weapon stays attached to the owner, and the
    // visibility and equipment block below is skipped for it.
    view.Initialized = true;
  }
  Sim::Weapon* state = nullptr;
  if (!frame.TryGetPointer<Sim::Weapon>(weapon, state)) return;
  const Simkit::EntityRef owner = Sim::GetOwningEntity(frame, weapon);
  Sim::Character* character = nullptr;
  Character::PlayerSkin* skin = view.OwnerPlayerSkin.Get();
  if (skin != nullptr && frame.TryGetPointer<Sim::Character>(owner, character)) {
    const bool outOfAmmo = (static_cast<std::int32_t>(state->ActivationFlags) &
                            static_cast<std::int32_t>(Sim::WeaponActivationFlags::OutOfAmmo)) != 0;
    // Two separate reasons to hide: a character state in the hidden mask, or an empty weapon that
    // asks to be hidden while it reloads.
    const bool hidden = Any(character->State, m_weaponsHiddenStates) || (view.HideDuringReload && outOfAmmo);
    if (hidden) {
      for (auto& m : view.WeaponModels)
        if (Character::WeaponModel* model = m.Get()) model->GetGameObject().SetActive(false);
      // Leaves before the sounds and before PrevState is updated, so a state that still differs
      // when the weapon shows again is handled on that tick.
      return;
    }
    for (auto& o : view.HideDuringReloadSceneObjects)
      if (Zr::Engine::GameObject* object = o.Get()) object->SetActive(!outOfAmmo);
    for (auto& m : view.WeaponModels)
      if (Character::WeaponModel* model = m.Get()) model->GetGameObject().SetActive(true);
    // A stashed weapon stays visible but does not count as equipped, and neither does one that is
    // not the owner's active item.
    const bool equipped = !Any(character->State, m_weaponStashedStates) &&
                          Sim::LoadoutSystem::GetActiveItem(frame, owner) == weapon;
    int32_t index = -1;
    // Puts the weapon back if the skin no longer lists it, before SetEquipped refers to it.
    if (!skin->TryGetEquipmentIndex(root, index)) skin->AddEquipment(root, Models(view), equipped);
    skin->SetEquipped(root, equipped);
  }
  // Must come before LoopSound: when shooting ends, StateChanged may let go of the loop handle,
  // and LoopSound then has nothing left to fade.
  if (state->WeaponState != view.PrevState) {
    StateChanged(view, view.PrevState, state->WeaponState);
    view.PrevState = state->WeaponState;
  }
  LoopSound(view, state->WeaponState == Sim::WeaponState::Shoot, GetWorld().Time().DeltaTime);
  const Sim::WeaponReloadPrototype* reload = nullptr;
  Sim::TryGetComponentPrototype(frame, weapon, reload);
  // Stays false for a weapon without a reload prototype, so such a weapon plays no reload sounds.
  bool reloading = false;
  if (reload != nullptr) {
    const float t = ToFloat(Sim::WeaponReloadSystem::GetNormalizedReloadTime(frame, weapon, reload));
    // A value of 0.5 counts as reloading, while 0 and 0.8 do not. The end sound therefore goes
    // with the first tick outside this band and does not wait for 1.
    reloading = 0.01f < t && t < 0.8f;
  }
  if (reloading != view.WasReloading) {
    view.WasReloading = reloading;
    Play(reloading ? view.ReloadStartAudio : view.ReloadEndAudio, view);
  }
}

// Plays the one-time sounds and effects of a state change. The caller calls it just when the state
// differs and stores the new state afterwards.
void WeaponViewSystem::StateChanged(WeaponView& view, Sim::WeaponState from, Sim::WeaponState to) {
  using S = Sim::WeaponState;
  if (to == S::Shoot && from != S::Shoot) Play(view.StartAudio, view);
  if (from == S::Shoot && to != S::Shoot) {
    Play(view.EndAudio, view);
    // There are two ways to end the loop. With a loop generator the sound jumps to its ending and
    // the handle is let go without Free, so it can finish. Without one the handle stays, and
    // LoopSound fades it out.
    if (view.LoopingAudioHandle) {
      auto e = EventFor(view.LoopingAudio);
      auto generator = e ? e->LoopGenerator(GetWorld().Assets()) : nullptr;
      if (generator) {
        // The loop's tail plays out on its own.
        view.LoopingAudioHandle->SetTime(generator->ConvertToEndTime(view.LoopingAudioHandle->Time()));
        view.LoopingAudioHandle->SetLoop(false);
        view.LoopingAudioHandle.reset();
      }
    }
  }
  if (to == S::Aim && from != S::Aim) {
    Play(view.AimAudio, view);
  } else if (to == S::Shoot && from != S::Shoot && !view.ActivateEffectTemplate.empty()) {
    // Made once on entering Shoot, not per shot; effects per shot come from OnEntityShoot.
    if (GOCS::GOCSystem* gocs = GOCS()) {
      try {
        auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(view.ActivateEffectTemplate);
        Zr::Engine::Transform& t = view.View->GetTransform();
        Zr::Engine::GameObject& effect = gocs->Create(templ.get(), t.Position(), t.Rotation());
        effect.GetTransform().SetParent(&t, true);
      } catch (const Zr::Exception& e) {
        GetWorld().Log().Error(
            fmt::format("Failed to make '{0}': {1}", view.ActivateEffectTemplate, e.what()));
      }
    }
  }
}

// A set handle means the loop is running or fading. Shooting again during a fade finds the old
// handle and raises its volume instead of starting a second loop.
void WeaponViewSystem::LoopSound(WeaponView& view, bool shooting, float deltaTime) {
  if (shooting) {
    if (!view.LoopingAudioHandle) {
      if (!m_audioPlayer || view.LoopingAudio.empty()) return;
      auto e = EventFor(view.LoopingAudio);
      if (!e) return;
      view.LoopingAudioHandle =
          m_audioPlayer->PlayAudioEvent(e, &view.View->GetTransform(), std::nullopt, nullptr);
      if (view.LoopingAudioHandle) {
        view.LoopingAudioHandle->SetCanBeOverridden(false);
        // Starts silent and leaves it at that for this tick; the fade in begins with the next one.
        view.LoopingAudioHandle->SetVolume(0.0f);
        view.LoopingAudioHandle->SetTime(0.0f);
      }
      return;
    }
    auto e = EventFor(view.LoopingAudio);
    // Lets the generator map the current time back into the looping part of the sound while the
    // weapon keeps shooting.
    if (auto generator = e ? e->LoopGenerator(GetWorld().Assets()) : nullptr)
      view.LoopingAudioHandle->SetTime(generator->LoopTime(view.LoopingAudioHandle->Time()));
    view.LoopingAudioHandle->SetVolume(
        Approach(view.LoopingAudioHandle->Volume(), 1.0f, view.LoopingAudioFadeInSpeed, deltaTime));
  } else if (view.LoopingAudioHandle) {
    const float v =
        Approach(view.LoopingAudioHandle->Volume(), 0.0f, view.LoopingAudioFadeOutSpeed, deltaTime);
    view.LoopingAudioHandle->SetVolume(v);
    // The fade takes a share of the rest, so it may come close to zero without reaching it. With
    // speed 5 and 0.1 s ticks the volume halves each time, and from 1 it drops below 0.01 on the
    // seventh tick.
    if (v < 0.01f) {
      view.LoopingAudioHandle->Free();
      view.LoopingAudioHandle.reset();
    }
  }
}

// Nothing to do here, as WeaponView::OnViewDestroyed releases the sound and leaves the skin.
void WeaponViewSystem::ViewComponentDestroyed(WeaponView& /*view*/) {}

// Plays the effects of the models that fired, then adds the overheat effect if the weapon is
// overheated. A weapon without a view is skipped.
void WeaponViewSystem::OnEntityShoot(Simkit::Frame& frame, Simkit::EntityRef weapon, int shotCount,
                                     const int* originIndexes) {
  if (ViewSystemBase::ViewSystem == nullptr || !frame.Exists(weapon)) return;
  WeaponView* view = ViewSystemBase::ViewSystem->FindViewComponent<WeaponView>(frame, weapon);
  if (view == nullptr) return;
  for (int i = 0; i < shotCount; ++i) {
    const int origin = originIndexes[i];
    // An origin outside the model list is passed over and the remaining shots still play. Two
    // shots from the same origin play its effects twice.
    if (origin < 0 || origin >= static_cast<int>(view->WeaponModels.size())) continue;
    Character::WeaponModel* model = view->WeaponModels[static_cast<std::size_t>(origin)].Get();
    if (model == nullptr) continue;
    // The player may be null here; PlayOnce then runs the particles without sound.
    for (AudioVisualEffect* effect : model->GetGameObject().GetComponentsInChildren<AudioVisualEffect>(true))
      effect->PlayOnce(m_audioPlayer.get());
  }
  if (m_overheatVfx.empty() || !Sim::WeaponOverheatSystem::IsOverheated(frame, weapon)) return;
  GOCS::GOCSystem* gocs = GOCS();
  if (gocs == nullptr) return;
  try {
    auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(m_overheatVfx);
    // Covers each model that still has a muzzle or transform, not just those that fired. The
    // template is loaded once, ahead of the loop.
    for (std::size_t m = 0; m < view->WeaponModels.size(); ++m) {
      Zr::Engine::Transform* muzzle = view->MuzzleOf(static_cast<int>(m));
      if (muzzle == nullptr) continue;
      Zr::Engine::GameObject& effect = gocs->Create(templ.get(), muzzle->Position(), muzzle->Rotation());
      effect.GetTransform().SetParent(muzzle, true);
    }
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", m_overheatVfx, e.what()));
  }
}

// ViewComponentTick compares both state masks bitwise with the character's state. The hidden mask
// wins over the stashed one because it is checked first and ends the tick.
void WeaponViewSystem::Reflect(Zr::ClassBuilder<WeaponViewSystem>& c) {
  c.Name("ZibbleRaiders.Effects.WeaponViewSystem")
      .Base<EntityViews::ViewSystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&WeaponViewSystem::m_weaponStashedStates>("m_weaponStashedStates")
      .Field<&WeaponViewSystem::m_weaponsHiddenStates>("m_weaponsHiddenStates")
      .Field<&WeaponViewSystem::m_overheatVfx>("m_overheatVfx")
      .Inject<&WeaponViewSystem::m_audioPlayer>("m_audioPlayer")
      .Inject<&WeaponViewSystem::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Effects
