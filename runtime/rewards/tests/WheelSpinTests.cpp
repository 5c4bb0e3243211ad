// The reward wheel's spin on a world of its own: its length with and without the overshoot, the
// shorter end wait once sped up, the stop inside the prize slot, and one start and one completion
// per spin.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Module.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "ZibbleRaiders/UI/Rewards/Module.h"
#include "ZibbleRaiders/UI/Rewards/RewardScreens.h"

namespace {

using ZibbleRaiders::HSM::Rewards::RewardWheelSpinner;

struct WheelFixture : ::testing::Test {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World W{&Clock};
  int Starts = 0, Completes = 0;
  Zr::Delegate<void()> Start{[this] { ++Starts; }}, Complete{[this] { ++Completes; }};

  WheelFixture() {
    Zr::Engine::EngineModule();
    ZibbleRaiders::UI::Rewards::Module();
    RewardWheelSpinner::OnStart() += Start;
    RewardWheelSpinner::OnComplete() += Complete;
  }
  ~WheelFixture() override {
    RewardWheelSpinner::OnStart() -= Start;
    RewardWheelSpinner::OnComplete() -= Complete;
  }
  // A wheel of 32 slots, 2 s main phase, 0.5 s correction, with one spin setting.
  RewardWheelSpinner& Make(bool overshoot) {
    const std::string name = std::string("test/Wheel") + (overshoot ? "Over" : "Plain");
    W.Assets().AddText(name, std::string(R"({"name": "Wheel", "rectTransform": {}, "components": [
        {"type": "ZibbleRaiders.UI.RewardWheel.RewardWheelSpinner", "fields": {
          "m_slotTemplate": {"ref": "Slot"}, "SpinDurationInSeconds": 2, "CorrectionDurationInSeconds": 0.5,
          "SpinSettings": [{"Overshoot": )") +
                                 (overshoot ? "true" : "false") + R"(,
            "SpinCurve": {"keys": [{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1}]},
            "m_minAngleOffset01": 0.2, "m_maxAngleOffset01": 0.3}]}}],
        "children": [{"name": "Slot", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]}]})");
    auto& object = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>(name));
    return *object.GetComponent<RewardWheelSpinner>();
  }
  // Frames of 1/60 s until the spin completes; the seconds that took.
  float RunSpin(RewardWheelSpinner& wheel, int prize, bool speedUp = false) {
    bool completed = false;
    wheel.Spin(std::vector<std::string>(32, "x"), prize, [&] { completed = true; });
    if (speedUp) wheel.SpeedUpSpin();
    int frames = 0;
    while (!completed && frames < 2000) {
      Clock.Advance(1.0 / 60.0);
      W.Tick();
      ++frames;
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
  wheel.Spin(std::vector<std::string>(32, "x"), 3, [&] { called = true; });
  Clock.Advance(0.1);
  W.Tick();
  wheel.GetGameObject().SetActive(false);
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(Completes, 1);
  // The screen that waited is gone: its callback is not run.
  EXPECT_FALSE(called);
}

}  // namespace
