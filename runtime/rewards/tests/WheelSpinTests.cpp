// The reward wheel's spin on a world of its own: its length with and without the overshoot, the
// shorter end wait once sped up, the stop inside the prize slot, and one start and one completion
// per spin.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "ZibbleRaiders/UI/Rewards/Module.h"
#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"

namespace {

using ZibbleRaiders::HSM::Rewards::RewardWheelIndicator;
using ZibbleRaiders::HSM::Rewards::RewardWheelIndicatorSetting;
using ZibbleRaiders::HSM::Rewards::RewardWheelSpinner;

// Every interface sound asked for, in order, and the loops playing now.
struct HeardSounds final : ZibbleRaiders::UI::IUIAudio {
  std::vector<std::string> Played;
  std::map<std::uint64_t, std::string> Loops;
  int LoopsStarted = 0;
  void PlayUIAudioEvent(const std::string& audioEvent) override { Played.push_back(audioEvent); }
  std::uint64_t PlayUIAudioLoop(const std::string& audioEvent) override {
    Loops.emplace(++LoopsStarted, audioEvent);
    return static_cast<std::uint64_t>(LoopsStarted);
  }
  void StopUIAudioLoop(std::uint64_t loop) override { EXPECT_EQ(Loops.erase(loop), 1u) << loop; }
};

struct WheelFixture : ::testing::Test {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World W{&Clock};
  int Starts = 0, Completes = 0;
  Zr::Delegate<void()> Start{[this] { ++Starts; }}, Complete{[this] { ++Completes; }};

  WheelFixture() {
    Zr::Engine::EngineModule();
    ZibbleRaiders::UI::Rewards::Module();
    // The slots' animations: at rest, and the prize's win.
    W.Assets().AddText("test/slot-idle.clip", R"({"name": "Idle", "length": 1, "loop": true, "tracks": [
        {"path": "", "scale": {"times": [0, 1], "values": [[1, 1, 1], [1, 1, 1]]}}]})");
    W.Assets().AddText("test/slot-win.clip", R"({"name": "Win", "length": 0.5, "loop": false, "tracks": [
        {"path": "", "scale": {"times": [0, 0.5], "values": [[1, 1, 1], [1.3, 1.3, 1]]}}]})");
    W.Assets().AddText("test/SlotAnimator", R"({"parameters": [{"name": "GainReward", "type": "Trigger"},
        {"name": "Idle", "type": "Trigger"}], "layers": [{"name": "Base Layer", "defaultState": "Idle",
        "states": [{"name": "Idle", "clip": "test/slot-idle.clip"}, {"name": "GainReward", "clip": "test/slot-win.clip"}],
        "transitions": [{"from": "Any", "to": "GainReward", "conditions": [{"parameter": "GainReward", "mode": "If"}], "duration": 0},
                        {"from": "Any", "to": "Idle", "conditions": [{"parameter": "Idle", "mode": "If"}], "duration": 0}]}]})");
    RewardWheelSpinner::OnStart() += Start;
    RewardWheelSpinner::OnComplete() += Complete;
  }
  ~WheelFixture() override {
    RewardWheelSpinner::OnStart() -= Start;
    RewardWheelSpinner::OnComplete() -= Complete;
  }
  // A wheel of 32 slots, 2 s main phase, 0.5 s correction, with one spin setting; `pointer`: the
  // fields of a pointer over it.
  RewardWheelSpinner& Make(bool overshoot, const std::string& pointer = "") {
    const std::string name = std::string("test/Wheel") + (overshoot ? "Over" : "Plain") +
                             std::to_string(std::hash<std::string>{}(pointer));
    const std::string pointerChild = pointer.empty()
                                         ? std::string()
                                         : R"(, {"name": "Pointer", "rectTransform": {}, "components": [
        {"type": "ZibbleRaiders.UI.RewardWheel.RewardWheelIndicator", "fields": {"Spinner": {"ref": ""}, )" +
                                               pointer + "}}]}";
    W.Assets().AddText(name, std::string(R"({"name": "Wheel", "rectTransform": {}, "components": [
        {"type": "ZibbleRaiders.UI.RewardWheel.RewardWheelSpinner", "fields": {
          "m_slotTemplate": {"ref": "Slot"}, "SpinDurationInSeconds": 2, "CorrectionDurationInSeconds": 0.5,
          "SpinSettings": [{"Overshoot": )") +
                                 (overshoot ? "true" : "false") + R"(,
            "SpinCurve": {"keys": [{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1}]},
            "m_minAngleOffset01": 0.2, "m_maxAngleOffset01": 0.3}]}}],
        "children": [{"name": "Slot", "rectTransform": {}, "components": [
          {"type": "Engine.Animator", "fields": {"m_controller": "test/SlotAnimator"}},
          {"type": "ZibbleRaiders.UI.RewardWheel.RewardWheelElement", "fields": {"m_rewardAnimator": {"ref": "Slot"}}}]})" +
                                 pointerChild + "]}");
    auto& object = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>(name));
    return *object.GetComponent<RewardWheelSpinner>();
  }
  // Frames of 1/60 s until the spin completes; the seconds that took. `frame` runs after each.
  float RunSpin(RewardWheelSpinner& wheel, int prize, bool speedUp = false,
                const std::function<void()>& frame = {}) {
    bool completed = false;
    wheel.Spin(std::vector<ZibbleRaiders::Items::Client::Engine::IItemPtr>(32), prize,
               [&] { completed = true; });
    if (speedUp) wheel.SpeedUpSpin();
    int frames = 0;
    while (!completed && frames < 2000) {
      Clock.Advance(1.0 / 60.0);
      W.Tick();
      ++frames;
      if (frame) frame();
    }
    EXPECT_TRUE(completed);
    EXPECT_FALSE(wheel.IsSpinning());
    return static_cast<float>(frames) / 60.f;
  }
};

TEST_F(WheelFixture, ASpinLastsItsPhasesThenWaitsAndStopsInsideThePrizeSlot) {
  const struct {
    bool overshoot;
    bool speedUp;
    float spinSeconds;  // scaled time before the end wait
    float wholeSeconds;
  } cases[] = {
      {false, false, 2.5f, 2.5f + 1.f},  // main phase + correction time, then 1 s
      {true, false, 3.0f, 3.0f + 1.f},   // main phase + a fixed 1 s of turning back
      {true, true, 3.0f, 3.0f / 21 + 0.25f},
  };
  for (const auto& c : cases) {
    auto& wheel = Make(c.overshoot);
    const int prize = 7;
    const float took = RunSpin(wheel, prize, c.speedUp);
    EXPECT_NEAR(wheel.SpinSeconds(), c.spinSeconds, 0.05f) << c.overshoot << c.speedUp;
    EXPECT_NEAR(took, c.wholeSeconds, 0.1f) << c.overshoot << c.speedUp;
    // The pointer stands within the prize's slot: between its centre and a slot step before it.
    const float step = wheel.GetAngleStepBetweenRewards();
    const float stop = std::fmod(wheel.Rotation(), 360.f);
    EXPECT_GT(stop, step * (prize - 0.5f)) << c.overshoot << c.speedUp;
    EXPECT_LT(stop, step * prize) << c.overshoot << c.speedUp;
  }
  EXPECT_EQ(Starts, 3);
  EXPECT_EQ(Completes, 3);
}

TEST_F(WheelFixture, AWheelSwitchedOffMidSpinStillCompletesItForTheListeners) {
  auto& wheel = Make(false);
  bool called = false;
  wheel.Spin(std::vector<ZibbleRaiders::Items::Client::Engine::IItemPtr>(32), 3, [&] { called = true; });
  Clock.Advance(0.1);
  W.Tick();
  wheel.GetGameObject().SetActive(false);
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(Completes, 1);
  // The screen that waited is gone: its callback is not run.
  EXPECT_FALSE(called);
}

TEST(WheelPointer, StandsWithinItsSlotAndTurnsAlongItsSettings) {
  // A wheel of 32 slots: a slot is 11.25 degrees; the pointer at the slot's middle reads 0.5.
  const struct {
    float rotation, expected;
  } angles[] = {
      {0.f, 0.5f},       // a slot's centre under the pointer
      {-5.625f, 0.f},    // turned on half a slot: a border under it
      {-33.75f, 0.5f},   // three slots on
      {-1.f, 0.4111f},   // read back as 359 degrees
      {400.f, 0.0556f},  // more than a turn the other way
      {-725.625f, 0.f},  // two turns and half a slot
  };
  for (const auto& a : angles)
    EXPECT_NEAR(RewardWheelIndicator::NormalizedAngle(a.rotation, 11.25f, 0.5f), a.expected, 1e-3f)
        << a.rotation;

  // Knocked 30 degrees aside as a border comes, straight again once it has passed.
  const std::vector<RewardWheelIndicatorSetting> settings{{0.f, 30.f, false}, {0.25f, 0.f, true}};
  const struct {
    float normalized, angle;
    std::size_t setting;
  } turns[] = {{0.f, 30.f, 0}, {0.125f, 15.f, 0}, {0.25f, 0.f, 1}, {0.9f, 0.f, 1}, {0.999f, 0.f, 1}};
  for (const auto& t : turns) {
    EXPECT_EQ(RewardWheelIndicator::CurrentSetting(settings, t.normalized), t.setting) << t.normalized;
    EXPECT_NEAR(RewardWheelIndicator::PointerAngle(settings, t.normalized), t.angle, 1e-4f) << t.normalized;
  }
}

TEST_F(WheelFixture, ThePointerSoundsTheMelodyAtEachBorderAfterItsPacedStart) {
  const std::string settings =
      R"("IndicatorSettings": [{"NormalizedAngleStart": 0.25, "StartAngle": 0, "PlayMelody": true},
                               {"NormalizedAngleStart": 0, "StartAngle": 30}],
         "m_melodies": ["note/a", "note/b", "note/c"], )";
  // Paced notes for the first half of the spin's time (1.25 s of 2.5 s), six a second.
  auto& wheel = Make(false, settings + R"("FakeMelodyProgress01": 0.5, "FakeMelodyInterval": 0.1666667)");
  auto* pointer = wheel.GetGameObject().GetComponentInChildren<RewardWheelIndicator>();
  ASSERT_NE(pointer, nullptr);
  auto heard = std::make_shared<HeardSounds>();
  pointer->m_uiAudio = heard;
  // Past the paced start a note sounds each time the pointer comes onto the stretch that sounds
  // one, as a border passes it (one border may pass unheard in a frame that skips the stretch
  // before it, and one that comes within 0.1 s of the last paced note stays silent).
  std::size_t pacedNotes = 0, borderNotes = 0, borders = 0;
  float previous = 0.5f, largestTurn = 0.f;
  RunSpin(wheel, 7, false, [&] {
    const std::size_t before = pacedNotes + borderNotes;
    const bool paced = wheel.SpinProgress01() < 0.5f;
    const std::size_t now = heard->Played.size() - before;
    (paced ? pacedNotes : borderNotes) += now;
    const bool ontoSounding = previous < 0.25f && pointer->Normalized() >= 0.25f;
    if (!paced) {
      borders += ontoSounding ? 1 : 0;
      EXPECT_LE(now, ontoSounding ? 1u : 0u) << wheel.SpinProgress01();
    }
    previous = pointer->Normalized();
    // The pointer's drawn turn is the one its settings give.
    const glm::quat q = pointer->GetTransform().LocalRotation();
    EXPECT_NEAR(glm::degrees(2.f * std::atan2(q.z, q.w)), pointer->Angle(), 1e-2f);
    largestTurn = std::max(largestTurn, pointer->Angle());
  });
  EXPECT_GE(pacedNotes, 6u);
  EXPECT_LE(pacedNotes, 8u);
  EXPECT_GT(borders, 3u);
  EXPECT_GE(borderNotes + 1, borders);
  EXPECT_GT(largestTurn, 15.f);
  ASSERT_FALSE(heard->Played.empty());
  for (std::size_t i = 0; i < heard->Played.size(); ++i)
    EXPECT_EQ(heard->Played[i], (std::vector<std::string>{"note/a", "note/b", "note/c"})[i % 3]) << i;

  // At rest the pointer is silent.
  const std::size_t played = heard->Played.size();
  for (int i = 0; i < 30; ++i) {
    Clock.Advance(1.0 / 60.0);
    W.Tick();
  }
  EXPECT_EQ(heard->Played.size(), played);
}

TEST_F(WheelFixture, AnOvershootingSpinSoundsOneNoteAsItTurnsBack) {
  // No setting sounds a note and nothing is paced: only the turn back does.
  const std::string pointer =
      R"("IndicatorSettings": [{"NormalizedAngleStart": 0, "StartAngle": 0}], "m_melodies": ["note/a"])";
  for (const bool overshoot : {false, true}) {
    auto& wheel = Make(overshoot, pointer);
    auto heard = std::make_shared<HeardSounds>();
    wheel.GetGameObject().GetComponentInChildren<RewardWheelIndicator>()->m_uiAudio = heard;
    RunSpin(wheel, 5);
    EXPECT_EQ(heard->Played.size(), overshoot ? 1u : 0u) << overshoot;
  }
}

TEST_F(WheelFixture, TheWheelComingToRestSoundsItsPrizesRarityJingle) {
  auto& wheel = Make(false);
  wheel.m_raritySettings =
      Zr::Engine::ObjectAsset::FromText(
          R"({"type": "RaritySettings", "fields": {"m_settings": [{"ItemRarity": "Common", "Jingle": "jingle/common"}]}})",
          "test")
          ->As<ZibbleRaiders::Items::Settings::RaritySettings>();
  ASSERT_NE(wheel.m_raritySettings, nullptr);
  auto heard = std::make_shared<HeardSounds>();
  wheel.m_uiAudio = heard;
  bool restedBeforeTheEnd = false;
  RunSpin(wheel, 4, false, [&] {
    if (!heard->Played.empty() && wheel.IsSpinning()) restedBeforeTheEnd = true;
  });
  EXPECT_EQ(heard->Played, std::vector<std::string>{"jingle/common"});
  EXPECT_TRUE(restedBeforeTheEnd) << "the jingle sounds as the end wait begins";
}

TEST_F(WheelFixture, TheBackgroundLoopPlaysWhileTheWheelTurnsAndStopsWhenItStandsOrGoes) {
  const auto rarities =
      Zr::Engine::ObjectAsset::FromText(
          R"({"type": "RaritySettings", "fields": {"m_settings": [{"ItemRarity": "Common", "Jingle": "jingle/common"}]}})",
          "test")
          ->As<ZibbleRaiders::Items::Settings::RaritySettings>();
  auto spin = [&](RewardWheelSpinner& wheel) {
    wheel.Spin(std::vector<ZibbleRaiders::Items::Client::Engine::IItemPtr>(32), 3);
  };
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Clock.Advance(1.0 / 60.0);
      W.Tick();
    }
  };
  const struct {
    const char* what;
    std::function<void(RewardWheelSpinner&)> interrupt;  // mid-spin
    int started;
  } cases[] = {
      {"a whole spin", [](RewardWheelSpinner&) {}, 1},
      {"the wheel switched off", [](RewardWheelSpinner& w) { w.GetGameObject().SetActive(false); }, 1},
      {"the wheel destroyed", [&](RewardWheelSpinner& w) { W.Destroy(w.GetGameObject()); }, 1},
      // One loop at a time: the spin that replaces a running one plays its own.
      {"a spin replacing it", [&](RewardWheelSpinner& w) { spin(w), spin(w); }, 3},
  };
  for (const auto& c : cases) {
    auto& wheel = Make(false);
    wheel.m_backgroundAudio = "loop/wheel";
    wheel.m_raritySettings = rarities;
    auto heard = std::make_shared<HeardSounds>();
    wheel.m_uiAudio = heard;
    bool loopAtTheJingle = true, loopWhileTurning = true;
    spin(wheel);
    EXPECT_EQ(heard->Loops, (std::map<std::uint64_t, std::string>{{1, "loop/wheel"}})) << c.what;
    frames(30);
    c.interrupt(wheel);
    // Until the wheel stands on its prize, then silent through the end wait.
    for (int i = 0; i < 600 && heard->Played.empty(); ++i) {
      frames(1);
      loopWhileTurning = loopWhileTurning && (heard->Loops.size() == 1 || !heard->Played.empty());
      if (!heard->Played.empty()) loopAtTheJingle = !heard->Loops.empty();
    }
    frames(120);
    EXPECT_TRUE(heard->Loops.empty()) << c.what;
    EXPECT_EQ(heard->LoopsStarted, c.started) << c.what;
    if (std::string(c.what) == "a whole spin" || std::string(c.what) == "a spin replacing it") {
      EXPECT_EQ(heard->Played, std::vector<std::string>{"jingle/common"}) << c.what;
      EXPECT_TRUE(loopWhileTurning) << c.what;
      EXPECT_FALSE(loopAtTheJingle) << c.what;
    }
  }
}

TEST_F(WheelFixture, ThePrizeSlotPlaysItsWinOnceTheWheelStandsAndIdlesFromTheNextSpin) {
  auto& wheel = Make(false);
  auto state = [&](std::size_t slot) {
    return wheel.Slots()
        .at(slot)
        .Get()
        ->GetGameObject()
        .GetComponent<Zr::Engine::Animator>()
        ->GetCurrentAnimatorStateInfo(0);
  };
  bool wonBeforeRest = false;
  RunSpin(wheel, 6, false,
          [&] { wonBeforeRest = wonBeforeRest || (wheel.IsSpinning() && state(6).IsName("GainReward")); });
  EXPECT_TRUE(wonBeforeRest) << "the win plays through the end wait";
  for (std::size_t i = 0; i < wheel.Slots().size(); ++i)
    EXPECT_TRUE(state(i).IsName(i == 6 ? "GainReward" : "Idle")) << i;
  RunSpin(wheel, 9);
  EXPECT_TRUE(state(6).IsName("Idle"));
  EXPECT_TRUE(state(9).IsName("GainReward"));
}

}  // namespace
