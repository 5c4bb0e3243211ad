/*
 * Checks which voices interface sounds start and stop, whether they come from style transitions,
 * from direct calls by path or from loops held by id. StartUI builds the player first and then the
 * UIAudioSystem, which gets a pointer that does not own the player. Tests trigger sounds through
 * the static transition event of UIStyleElement or on the system itself, then read the result from
 * the player's fixed voices, mostly through PlayingClips. At teardown the system is destroyed
 * before the player it uses.
 */
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/UIAudioSystem.h"

#include <ZibbleRaiders/UI/Module.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
using ZibbleRaiders::UI::StyleSystem::UIStyle;
using ZibbleRaiders::UI::StyleSystem::UIStyleElement;

struct UIAudioFixture : PlayerFixture {
  std::shared_ptr<UIAudioSystem> UI;
  // Stand-ins for the player in the container: the fixture owns the player.
  std::shared_ptr<IAudioPlayer> Shared() {
    // Aliasing an empty shared_ptr gives a pointer without a control block, so dropping the last
    // copy deletes nothing. Call it after Start, because Player is null until then.
    return std::shared_ptr<IAudioPlayer>(std::shared_ptr<void>(), Player.get());
  }

  UIAudioFixture() {
    ZibbleRaiders::UI::Module();
    // Each event's clip holds its own level, so the mix says which played.
    W.Assets().AddText("sounds/Down", Wav(0.25f, kRate / 2));
    W.Assets().AddText("sounds/Up", Wav(0.5f, kRate / 2));
    for (auto [name, clip] :
         {std::pair{"Audio/UI/Down", "sounds/Down"}, std::pair{"Audio/UI/Up", "sounds/Up"}})
      W.Assets().AddText(name, std::string(R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {
          "m_clips": [{"clip": ")") +
                                   clip + R"("}], "m_mixer": "UI", "m_spatialBlend": 0}})");
    // The loop shares its clip with the Up event, so tests find it by counting "Up". Priority 100
    // makes it an easy voice to take unless the system protects it.
    W.Assets().AddText("Audio/UI/Hum", R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {
          "m_loopedClip": {"clip": "sounds/Up"}, "m_minPriority": 100, "m_mixer": "UI", "m_spatialBlend": 0}})");
    // This asset exists but has another type, which is a different failure from a path with
    // nothing behind it.
    W.Assets().AddText("Audio/UI/NotAnEvent",
                       R"({"type": "ZibbleRaiders.Audio.AudioSettings", "fields": {}})");
  }
  ~UIAudioFixture() override {
    // Runs before the base destructor, while the player is still alive. Tests that destroy the
    // system themselves get here a second time, so Destroy has to bear repeated calls.
    if (UI) UI->Destroy();
  }
  UIAudioSystem& StartUI() {
    Start();
    UI = std::make_shared<UIAudioSystem>(W, Shared());
    UI->Init();
    return *UI;
  }
  static UIStyle Sounds(std::string begin, std::string end) {
    UIStyle s;
    s.BeginSound = std::move(begin);
    s.EndSound = std::move(end);
    return s;
  }
  std::vector<std::string> PlayingClips() const {
    // The order is by voice index, not by start time.
    std::vector<std::string> clips;
    for (const auto& voice : Player->FixedAudioHandles())
      if (voice->IsAlive()) clips.push_back(voice->Source()->Clip()->Name());
    return clips;
  }
};

TEST_F(UIAudioFixture, AStyleChangePlaysTheOldEndSoundThenTheNewBeginSoundAtTheListener) {
  AddListener({3, 0, 4});
  StartUI();
  UIStyleElement::OnTransitionStart().Invoke(Sounds("", "Audio/UI/Up"), Sounds("Audio/UI/Down", ""));
  const auto& voices = Player->FixedAudioHandles();
  ASSERT_TRUE(voices[0]->IsAlive());
  ASSERT_TRUE(voices[1]->IsAlive());
  // Free voices are taken from the lowest index, so Up on voice 0 shows that the end sound started
  // first.
  EXPECT_EQ(voices[0]->Source()->Clip()->Name(), "Up");
  EXPECT_EQ(voices[1]->Source()->Clip()->Name(), "Down");
  // Attached to the listener, through the interface group: heard centred at both sounds' sum.
  EXPECT_EQ(voices[0]->Source()->GetTransform().Position(), glm::vec3(3, 0, 4));
  EXPECT_EQ(voices[0]->Source()->OutputAudioMixerGroup()->Name(), "UI");
  const StereoLevel level = Render();
  EXPECT_NEAR(level.Left, level.Right, 1e-3f);
  // Up alone is about 0.5 and Down 0.25, so a level above 0.5 needs both in the mix.
  EXPECT_GT(level.Left, 0.5f);
}

TEST_F(UIAudioFixture, StylesWithoutSoundsTheListenerMissingOrTheSystemStoppedPlayNothing) {
  StartUI();
  // No listener in the scene.
  UIStyleElement::OnTransitionStart().Invoke(Sounds("", "Audio/UI/Up"), Sounds("Audio/UI/Down", ""));
  EXPECT_TRUE(PlayingClips().empty());
  AddListener();
  // The listener is there now, so the silence comes from the styles: only the old begin sound and
  // the new end sound are set, the two a transition does not play.
  UIStyleElement::OnTransitionStart().Invoke(Sounds("Audio/UI/Down", ""), Sounds("", "Audio/UI/Up"));
  EXPECT_TRUE(PlayingClips().empty());
  UI->Destroy();
  // The same transition with a listener would sound both clips; the event is static and outlives
  // the system, so Destroy must end its response to it.
  UIStyleElement::OnTransitionStart().Invoke(Sounds("", "Audio/UI/Up"), Sounds("Audio/UI/Down", ""));
  EXPECT_TRUE(PlayingClips().empty());
  // Screens still play through it directly.
  UI->PlayUIAudioEvent("Audio/UI/Down");
  EXPECT_EQ(PlayingClips(), std::vector<std::string>{"Down"});
}

TEST_F(UIAudioFixture, ASoundThatIsMissingOrNotAnEventIsReportedOnceAndPlaysNothing) {
  AddListener();
  StartUI();
  for (int i = 0; i < 3; ++i) {
    UI->PlayUIAudioEvent("Audio/UI/Missing");
    UI->PlayUIAudioEvent("Audio/UI/NotAnEvent");
  }
  EXPECT_TRUE(PlayingClips().empty());
  int reports = 0;
  for (const auto& m : Logged)
    if (m.Message.find("cannot be played") != std::string::npos) ++reports;
  // Six failing calls over two paths give two messages, one for each path and not one per call.
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(UI->PlayUIAudioEvent(std::shared_ptr<const AudioEvent>()), nullptr);
}

TEST_F(UIAudioFixture, ALoopPlaysPastItsClipUntilItsIdStopsItAndNoOtherSoundTakesItsVoice) {
  // Two voices leave a single one beside the loop, and the count has to be set before StartUI
  // creates the player.
  Settings(2);
  AddListener();
  StartUI();
  const std::uint64_t hum = UI->PlayUIAudioLoop("Audio/UI/Hum");
  ASSERT_NE(hum, 0u);
  // Twice the clip's half second, and more sounds, each more important than the loop, than the
  // other voice can hold.
  for (int i = 0; i < 60; ++i) {
    // Starts at frames 0, 20 and 40 lie a third of a second apart, less than the half-second clip,
    // so each new sound meets the previous one still playing.
    if (i % 20 == 0) UI->PlayUIAudioEvent("Audio/UI/Down");
    Frame();
  }
  UI->PlayUIAudioEvent("Audio/UI/Down");
  auto clips = PlayingClips();
  EXPECT_EQ(std::count(clips.begin(), clips.end(), "Up"), 1);
  // Ids that play nothing, unknown ones and a second stop change nothing.
  EXPECT_EQ(UI->PlayUIAudioLoop("Audio/UI/Missing"), 0u);
  EXPECT_EQ(UI->PlayUIAudioLoop(""), 0u);
  UI->StopUIAudioLoop(0);
  UI->StopUIAudioLoop(hum + 100);
  clips = PlayingClips();
  EXPECT_EQ(std::count(clips.begin(), clips.end(), "Up"), 1);
  UI->StopUIAudioLoop(hum);
  UI->StopUIAudioLoop(hum);
  clips = PlayingClips();
  EXPECT_EQ(std::count(clips.begin(), clips.end(), "Up"), 0);
  // Down still playing shows that stopping the loop, even twice, freed only the loop's own voice.
  EXPECT_EQ(std::count(clips.begin(), clips.end(), "Down"), 1);
}

TEST_F(UIAudioFixture, ALoopLeftPlayingStopsWithTheSystem) {
  AddListener();
  StartUI();
  // The id is not kept, so only Destroy can end this loop.
  ASSERT_NE(UI->PlayUIAudioLoop("Audio/UI/Hum"), 0u);
  EXPECT_EQ(PlayingClips(), std::vector<std::string>{"Up"});
  UI->Destroy();
  EXPECT_TRUE(PlayingClips().empty());
}

}  // namespace
