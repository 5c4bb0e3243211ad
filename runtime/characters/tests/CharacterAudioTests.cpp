/*
 * Checks which character sounds are requested, and when, without playing any. The fixture creates
 * an inactive character from a template, gives its audio controller a player that records event
 * names, and then activates it. Tests move a manual clock through Advance, trigger sounds directly
 * or through animation state events, and compare the recorded list. Activation starts the delay of
 * the spawn sound, so each test first gets past that sound and clears the list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Engine/Animation.h>
#include <Engine/Time.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/Module.h>
#include <ZibbleRaiders/Character/Testing/CharacterTesting.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/CharacterAudio.h"

using namespace ZibbleRaiders::Character;
using ZibbleRaiders::Simulation::CharacterState;

namespace {

class RecordingPlayer final : public ZibbleRaiders::Audio::IAudioPlayer {
 public:
  struct NoMixer final : ZibbleRaiders::Audio::IAudioMixer {
    bool SetFloat(std::string_view, float) override { return false; }
    bool GetFloat(std::string_view, float&) const override { return false; }
  } Mixer_;
  // Event names in the order they were requested. Requests the controller throttles never reach
  // the player and so do not appear.
  std::vector<std::string> Played;
  ZibbleRaiders::Audio::IAudioMixer& Mixer() override { return Mixer_; }
  std::shared_ptr<ZibbleRaiders::Audio::AudioHandle> PlayAudioEvent(
      const std::shared_ptr<const ZibbleRaiders::Audio::AudioEvent>& e, Zr::Engine::Transform*,
      std::optional<glm::vec3>, std::shared_ptr<ZibbleRaiders::Audio::AudioHandle>) override {
    Played.push_back(e->Name());
    // Callers get no handle, so the controller under test has to cope with a null one.
    return nullptr;
  }
};

struct AudioFixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  std::shared_ptr<RecordingPlayer> Player = std::make_shared<RecordingPlayer>();
  CharacterAudioController* Audio = nullptr;
  Zr::Engine::GameObject* Character = nullptr;

  AudioFixture() {
    // Both modules are registered before the template is parsed, since the template names a
    // component by its type string.
    Module();
    ZibbleRaiders::Audio::Module();
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
    // The template is inactive so that the player can be set before the component first runs. Its
    // audio field is an asset address, which is why the content folders are set up above.
    auto templ = Zr::Engine::Template::FromText(
        R"({"name": "Character", "active": false, "components": [
             {"type": "ZibbleRaiders.Character.CharacterAudioController",
              "fields": {"m_audio": "characters/CharacterAudio"}}]})",
        "test/character");
    Character = &World.Instantiate(*templ);
    Audio = Character->GetComponent<CharacterAudioController>();
    Audio->SetAudioPlayer(Player);
    Character->SetActive(true);
  }
  void Advance(double seconds) {
    Clock.Advance(seconds);
    World.Tick();
  }
};

}  // namespace

// The sounds follow a short timeline. At 0.3 s the first damage and the first footstep play and
// their repeats are dropped. At 0.42 s the second footstep plays, 0.12 s after the first, but
// damage is still held back. At 0.57 s damage plays again, 0.27 s after the one that was heard:
// the dropped call at 0.42 s did not restart its wait.
TEST(CharacterAudio, SpawnAfterAQuarterSecondAndThrottledDamageAndFootsteps) {
  AudioFixture f;
  f.Advance(0.2);
  EXPECT_TRUE(f.Player->Played.empty());
  f.Advance(0.1);
  EXPECT_EQ(f.Player->Played, std::vector<std::string>{"Audio/Character/Spawn"});
  f.Player->Played.clear();

  // Damage at most once per 0.25 s, footsteps once per 0.1 s (event 0 and the others).
  f.Audio->PlayTakeDamageSound();
  f.Audio->PlayTakeDamageSound();
  f.Audio->OnAnimationEvent({0.0f, 0});
  // Dropped although it is a different footstep event: both feet share one 0.1 s limit.
  f.Audio->OnAnimationEvent({0.5f, 1});
  f.Advance(0.12);
  f.Audio->OnAnimationEvent({0.5f, 1});
  f.Audio->PlayTakeDamageSound();
  f.Advance(0.15);
  f.Audio->PlayTakeDamageSound();
  EXPECT_EQ(f.Player->Played,
            (std::vector<std::string>{"Audio/Character/TakeDamage", "Audio/Character/Footstep1",
                                      "Audio/Character/Footstep2", "Audio/Character/TakeDamage"}));
  EXPECT_EQ(f.Audio->DeathAudio()->Name(), "Audio/Character/Death");
}

TEST(CharacterAudio, TwoFootstepThresholdsInOneFrameFireOnTwoFrames) {
  AudioFixture f;
  auto& animator = f.Character->AddComponent<Zr::Engine::Animator>();
  AnimationStateEvents events;
  events.m_events = {{0.25f, 0}, {0.75f, 1}};
  Zr::Engine::AnimatorStateInfo state;
  state.NormalizedTime = 0.0f;
  events.OnStateEnter(animator, state, 0);
  // Long enough for the spawn sound to play, so it can be cleared before the footsteps are
  // recorded.
  f.Advance(1.0);
  f.Player->Played.clear();
  state.NormalizedTime = 0.9f;  // both thresholds passed
  events.OnStateUpdate(animator, state, 0);
  // One update fires one event at most, even with 0.25 and 0.75 both behind the current time of
  // 0.9. The second waits for the next update.
  EXPECT_EQ(events.FiredCount(), 1);
  f.Advance(1.0 / 60.0);
  events.OnStateUpdate(animator, state, 0);
  EXPECT_EQ(events.FiredCount(), 2);
  // The character's audio is the handler; the second step came too soon after the first.
  EXPECT_EQ(f.Player->Played, std::vector<std::string>{"Audio/Character/Footstep1"});
  events.OnStateUpdate(animator, state, 0);
  EXPECT_EQ(events.FiredCount(), 2) << "the next loop's first step waits for 1.25";
  // Normalized time keeps counting across loops, so 1.3 is 0.3 into the second loop and past its
  // first threshold at 1.25.
  state.NormalizedTime = 1.3f;
  events.OnStateUpdate(animator, state, 0);
  EXPECT_EQ(events.FiredCount(), 3);
}
