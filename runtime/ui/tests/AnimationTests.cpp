// The sequence animator, screen transitions, counting routines and the small animators.
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <ZibbleRaiders/UI/Animation/Animators.h>
#include <ZibbleRaiders/UI/Animation/UISequenceAnimator.h>
#include <ZibbleRaiders/UI/Transitions/Transitions.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <ZibbleRaiders/UI/UIHelper.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using namespace ZibbleRaiders::UI;
using namespace ZibbleRaiders::UI::Animation;
using ZibbleRaiders::UI::Testing::ScreenTester;

class FakeAudio final : public IUIAudio {
 public:
  std::vector<std::string> Played;
  void PlayUIAudioEvent(const std::string& audioEvent) override { Played.push_back(audioEvent); }
};

const char* kLinear =
    R"({"keys": [{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}]})";

// Three items: A (start 0.1, pop 0.2, end 0.1), a missing target with long delays, B (start 0,
// pop 0.2, end 0.1) and C (start 0.05, pop 0.05 which lasts 0.1, end 0.5, the last).
std::string SequenceJson(const std::string& settings) {
  const std::string linear = kLinear;
  auto item = [&](const std::string& target, float start, float duration, float end,
                  const std::string& extra = "") {
    return R"({"targetObject": )" + target + R"(, "startDelay": )" + std::to_string(start) +
           R"(, "duration": )" + std::to_string(duration) + R"(, "endDelay": )" + std::to_string(end) +
           R"(, "scaleFrom": 0.5, "alphaFrom": 0,
              "appearSound": "Audio/Pop", "scaleCurve": )" +
           linear + R"(, "alphaCurve": )" + linear + extra + "}";
  };
  return R"({"name": "Reveal", "rectTransform": {},
    "components": [{"type": "ZibbleRaiders.UI.Animation.UISequenceAnimator", "fields": {"m_playOnEnable": false,)" +
         settings + R"("m_sequenceItems": [)" + item(R"({"ref": "A"})", 0.1f, 0.2f, 0.1f) + "," +
         item("null", 1.0f, 1.0f, 1.0f) + "," + item(R"({"ref": "B"})", 0.0f, 0.2f, 0.1f) + "," +
         item(R"({"ref": "C"})", 0.05f, 0.05f, 0.5f) + R"(]}}],
    "children": [{"name": "A", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"}]},
                 {"name": "B", "rectTransform": {}, "transform": {"scale": [2, 2, 2]}},
                 {"name": "C", "rectTransform": {}}]})";
}

struct Sequence {
  std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
  ScreenTester screen{[this](Kelvora::DependencyInjection::EngineServiceCollection& services) {
    auto a = audio;
    services.AddSingleton<IUIAudio>([a](Kelvora::DependencyInjection::IServiceProvider&) {
      return std::static_pointer_cast<IUIAudio>(a);
    });
  }};
  UISequenceAnimator* animator;
  Zr::Engine::GameObject *a, *b, *c;
  explicit Sequence(const std::string& settings = "") {
    UITests::ShowJson(screen, "Reveal", SequenceJson(settings));
    animator = &UITests::Get<UISequenceAnimator>(screen, "Screen/Reveal");
    a = &screen.Find("Screen/Reveal/A");
    b = &screen.Find("Screen/Reveal/B");
    c = &screen.Find("Screen/Reveal/C");
    UITests::Step(screen, 0.05);  // the frame the sequence starts counting in lasts 0.05 s too
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) UITests::Step(screen, 0.05);
  }
  void Tap() {
    screen.Harness().Input().QueueMouseButton("leftButton", true);
    screen.Harness().Input().QueueMouseButton("leftButton", false);
  }
};

TEST(SequenceAnimator, RevealsItemsOneAfterAnotherAndEnds) {
  Sequence s;
  EXPECT_FALSE(s.a->ActiveSelf());  // targets are hidden when it is created
  s.animator->PlaySequence();
  EXPECT_TRUE(s.animator->IsPlaying());
  s.Frames(1);
  EXPECT_FALSE(s.a->ActiveSelf());  // A's start delay
  auto& image = *s.a->GetComponent<Zr::Engine::UI::Image>();
  // Frame 2: A pops: scale 0.5 -> 1 and alpha 0 -> 1 over four frames.
  const std::vector<std::pair<int, float>> pop{{2, 0.25f}, {3, 0.5f}, {5, 1.0f}};
  int frame = 1;
  for (const auto& [at, t] : pop) {
    s.Frames(at - frame), frame = at;
    ASSERT_TRUE(s.a->ActiveSelf());
    EXPECT_NEAR(s.a->GetTransform().LocalScale().x, 0.5f + 0.5f * t, 1e-5f) << "frame " << at;
    EXPECT_NEAR(image.Color().a, t, 1e-5f) << "frame " << at;
  }
  EXPECT_EQ(s.audio->Played, std::vector<std::string>{"Audio/Pop"});
  // A's end delay (frames 6-7); the missing target is skipped without its delays; B pops at
  // frame 8 from half of its own rest scale.
  s.Frames(2), frame = 7;
  EXPECT_FALSE(s.b->ActiveSelf());
  s.Frames(1), frame = 8;
  ASSERT_TRUE(s.b->ActiveSelf());
  EXPECT_NEAR(s.b->GetTransform().LocalScale().x, 2 * (0.5f + 0.5f * 0.25f), 1e-5f);
  // B pops until frame 11 and ends at 12; its end delay takes frames 12-13, C's start delay 14;
  // C pops in 15-16 (0.1 s, the shortest pop) and ends at 17 without waiting its end delay.
  s.Frames(8), frame = 16;
  EXPECT_TRUE(s.c->ActiveSelf());
  EXPECT_TRUE(s.animator->IsPlaying());
  s.Frames(1);
  EXPECT_FALSE(s.animator->IsPlaying());
  EXPECT_FLOAT_EQ(s.c->GetTransform().LocalScale().x, 1.0f);
  EXPECT_EQ(s.audio->Played.size(), 3u);
}

TEST(SequenceAnimator, ATapSpeedsUpTheRestAndASkipCutsThePopShort) {
  {
    Sequence s;
    s.animator->PlaySequence();
    s.Tap();
    s.Frames(1);  // the start delay now counts 0.1 s a frame: 0.05 + 0.1 ends it
    EXPECT_TRUE(s.animator->IsSpeedUp());
    EXPECT_FALSE(s.a->ActiveSelf());
    s.Frames(1);  // and the pop runs twice as fast
    EXPECT_NEAR(s.a->GetTransform().LocalScale().x, 0.5f + 0.5f * 0.5f, 1e-5f);
  }
  {
    Sequence s(R"("m_allowSkipOnClick": true,)");
    s.animator->PlaySequence();
    s.Frames(3);  // A half popped
    EXPECT_NEAR(s.a->GetTransform().LocalScale().x, 0.75f, 1e-5f);
    s.Tap();
    s.Frames(1);
    EXPECT_FLOAT_EQ(s.a->GetTransform().LocalScale().x, 1.0f);  // completed at once
    EXPECT_FLOAT_EQ(s.a->GetComponent<Zr::Engine::UI::Image>()->Color().a, 1.0f);
    // The next item still pops (sped up, since speed-up is allowed too): A's end delay took the
    // frame of the tap, B pops from the next.
    s.Frames(1);
    ASSERT_TRUE(s.b->ActiveSelf());
    EXPECT_NEAR(s.b->GetTransform().LocalScale().x, 2 * 0.75f, 1e-5f);
  }
}

TEST(SequenceAnimator, OvershootGrowsPastRestAndReverseHides) {
  Sequence s(R"("m_additionalStartDelay": -0.1, "m_additionalEndDelay": -0.1,)");
  // An overshooting curve: 1.2 at the middle of the pop.
  s.animator->Items()[0].scaleCurve =
      Zr::Engine::AnimationCurve({{0, 0, 0, 0}, {0.5f, 1.2f, 0, 0}, {1, 1, 0, 0}});
  s.animator->PlaySequence();  // no start delay left: A pops at once
  s.Frames(1);                 // 0.1 of its 0.2 s: the curve's 1.2
  EXPECT_NEAR(s.a->GetTransform().LocalScale().x, 1.2f, 1e-5f);
  s.Frames(20);
  EXPECT_FALSE(s.animator->IsPlaying());
  s.animator->PlayReverseSequence();  // last item first, shrinking to hidden
  s.Frames(20);
  EXPECT_FALSE(s.a->ActiveSelf());
  EXPECT_FALSE(s.c->ActiveSelf());
  s.animator->PlaySequence();
  s.animator->ResetAndDisable();
  EXPECT_FALSE(s.a->ActiveSelf());
}

TEST(Transitions, ContentAnimationFadesScalesAndReportsItsEnd) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Panel", R"({"name": "Panel", "rectTransform": {},
    "components": [{"type": "Engine.UI.CanvasGroup"},
                   {"type": "ZibbleRaiders.UI.Transitions.ContentAnimation", "fields": {"m_transitionTime": 0.3}}]})");
  auto& panel = UITests::Get<Transitions::ContentAnimation>(screen, "Screen/Panel");
  auto& group = UITests::Get<Zr::Engine::UI::CanvasGroup>(screen, "Screen/Panel");
  std::vector<std::string> events;
  panel.AnimatingStarted() += [&] { events.push_back("started"); };
  panel.OpenEvent() += [&] { events.push_back("open"); };
  panel.AnimatingFinished() += [&] { events.push_back("finished"); };
  panel.CloseEvent() += [&] { events.push_back("close"); };

  panel.AnimateIn();
  EXPECT_EQ(events, (std::vector<std::string>{"started", "open"}));
  EXPECT_TRUE(group.Interactable());
  EXPECT_FLOAT_EQ(panel.GetTransform().LocalScale().x, 1.2f);
  // Long frames count 1/30 s each: 0.3 s takes nine of them.
  int frames = 0;
  while (panel.IsAnimating() && frames < 50) UITests::Step(screen, 0.2), ++frames;
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(events.back(), "finished");
  EXPECT_FLOAT_EQ(group.Alpha(), 1.0f);
  EXPECT_FLOAT_EQ(panel.GetTransform().LocalScale().x, 1.0f);

  events.clear();
  panel.AnimateOut(false);
  EXPECT_FALSE(group.Interactable());
  EXPECT_FALSE(group.BlocksRaycasts());
  UITests::Step(screen, 0.05);  // 1/30 s of 0.3: v = 8/9
  const float angle = (8.0f / 9.0f) * 3.14159265f / 2;
  EXPECT_NEAR(group.Alpha(), 1 - std::cos(angle), 1e-3f);
  while (panel.IsAnimating()) UITests::Step(screen, 0.05);
  EXPECT_EQ(events, (std::vector<std::string>{"finished", "close"}));
  // An instant out closes at once and ends there.
  events.clear();
  panel.AnimateIn();
  panel.AnimateOut(true);
  EXPECT_FALSE(panel.IsAnimating());
  EXPECT_EQ(events.back(), "close");
  UITests::Step(screen, 0.05);
  EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 1);
}

TEST(Transitions, MoveAnimationEasesBetweenItsPositions) {
  EXPECT_FLOAT_EQ(Transitions::DynamicLerp::Ease(0), 0);
  EXPECT_FLOAT_EQ(Transitions::DynamicLerp::Ease(1), 1);
  EXPECT_FLOAT_EQ(Transitions::DynamicLerp::Ease(0.5f), 0.890625f);
  ScreenTester screen;
  UITests::ShowJson(screen, "Slide", R"({"name": "Slide", "rectTransform": {},
    "components": [{"type": "ZibbleRaiders.UI.Transitions.MoveAnimation",
                    "fields": {"m_transitionTime": 0.3, "m_inPosition": [0, 0], "m_outPosition": [-1000, 0]}}]})");
  auto& slide = UITests::Get<Transitions::MoveAnimation>(screen, "Screen/Slide");
  auto& rect = static_cast<Zr::Engine::RectTransform&>(slide.GetTransform());
  slide.Direction = 1;  // moving in
  slide.Animate(0.5f);
  EXPECT_NEAR(rect.AnchoredPosition().x, -1000 + 1000 * 0.890625f, 1e-3f);
  slide.AnimateOut(false);
  slide.Animate(0.5f);  // moving out: 1 - Ease(1 - t)
  EXPECT_NEAR(rect.AnchoredPosition().x, -1000 + 1000 * (1 - 0.890625f), 1e-3f);
}

TEST(UIHelperRoutines, SlidersFillAndTalliesCountWithTicks) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Meters", R"({"name": "Meters", "rectTransform": {},
    "components": [{"type": "Engine.UI.Slider", "fields": {"m_maxValue": 10}}],
    "children": [{"name": "Count", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]}]})");
  auto& slider = UITests::Get<Zr::Engine::UI::Slider>(screen, "Screen/Meters");
  auto& text = UITests::Get<Zr::Engine::UI::Text>(screen, "Screen/Meters/Count");
  std::vector<float> values;
  slider.OnValueChanged() += [&](float v) { values.push_back(v); };
  UITests::Step(screen, 0.25);  // the routines count the frame they start in
  screen.World().StartRoutine(ZibbleRaiders::Utils::UI::UIHelper::SliderRoutine(&slider, 0, 10, 0.5f));
  // The callback runs before the text shows the new count, so it sees the count before.
  std::vector<std::string> tickedAt;
  screen.World().StartRoutine(ZibbleRaiders::Utils::UI::UIHelper::TallyRoutine(
      &text, 0, 1000, 1.0f, "Score {0}", [&] { tickedAt.push_back(text.GetText()); }, 100));
  UITests::Step(screen, 0.25);
  EXPECT_NEAR(slider.Value(), 10 * (1 - 0.125f), 1e-4f);     // eased out: 1 - (1 - 0.5)^3
  EXPECT_EQ(text.GetText(), "Score 578");                    // 1 - 0.75^3 of 1000
  EXPECT_EQ(tickedAt, std::vector<std::string>{"Score 0"});  // at 578
  for (int i = 0; i < 20; ++i) UITests::Step(screen, 0.05);
  EXPECT_FLOAT_EQ(slider.Value(), 10.0f);
  EXPECT_FLOAT_EQ(values.back(), 10.0f);
  EXPECT_EQ(text.GetText(), "Score 1 000");
  // Then at 875, at 975 (the first count 100 past the last tick) and once at the end, below 1000.
  EXPECT_EQ(tickedAt, (std::vector<std::string>{"Score 0", "Score 578", "Score 973", "Score 999"}));
}

TEST(SmallAnimators, FadeWiggleAndPulseOnGameTime) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Bits", R"({"name": "Bits", "rectTransform": {}, "children": [
    {"name": "Fader", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"},
      {"type": "ZibbleRaiders.UI.Animation.EasedFader", "fields": {"m_minAlpha": 0, "m_maxAlpha": 1, "m_speed": 2}}]},
    {"name": "Wiggler", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.Animation.SpriteWiggler"}]},
    {"name": "Pulse", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"},
      {"type": "ZibbleRaiders.UI.Animation.PulsatingImage", "fields": {"pulsationSpeed": 1, "minAlpha": 0.2, "maxAlpha": 1}}]}]})");
  auto& fader = UITests::Get<Zr::Engine::UI::Image>(screen, "Screen/Bits/Fader");
  auto& pulse = UITests::Get<Zr::Engine::UI::Image>(screen, "Screen/Bits/Pulse");
  auto& wiggler = UITests::Get<SpriteWiggler>(screen, "Screen/Bits/Wiggler");
  UITests::Step(screen, 0.2);
  EXPECT_TRUE(wiggler.IsWiggling());
  EXPECT_NE(wiggler.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 20; ++i) UITests::Step(screen, 0.1);
  EXPECT_FALSE(wiggler.IsWiggling());  // after 1.5 s it rests where it started
  EXPECT_EQ(wiggler.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0));
  // Game time so far: 1/60 (shown) + 2.2 s. Fader phase: 2 per second, wrapped; linear curve.
  const float time = 1.0f / 60 + 2.2f;
  EXPECT_NEAR(fader.Color().a, 2 * time - std::floor(2 * time), 1e-3f);
  const float x = std::fmod(time, 2.0f), triangle = x <= 1 ? x : 2 - x;
  EXPECT_NEAR(pulse.Color().a, 0.2f + 0.8f * triangle * triangle * (3 - 2 * triangle), 1e-3f);
}

// Each play comes 4 to 5 s of game time after the one before (the first after the start) and
// sets "UseAnim1" at random before it fires "PlayAnim"; over 30 plays both values come up.
TEST(SmallAnimators, RandomAnimationPlayerPlaysEveryFourToFiveSeconds) {
  ScreenTester screen;
  screen.World().Assets().AddText("Idle/Controller", R"({
    "parameters": [{"name": "UseAnim1", "type": "Bool"}, {"name": "PlayAnim", "type": "Trigger"}],
    "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})");
  UITests::ShowJson(screen, "Idler", R"({"name": "Idler", "components": [
    {"type": "Engine.Animator", "fields": {"m_controller": "Idle/Controller"}},
    {"type": "ZibbleRaiders.UI.Animation.RandomAnimationPlayer"}]})");
  auto& animator = UITests::Get<Zr::Engine::Animator>(screen, "Screen/Idler");
  const double step = 0.05;
  double last = screen.World().Time().Time;
  int used = 0;
  for (int play = 0; play < 30; ++play) {
    while (!animator.GetBool("PlayAnim")) {
      UITests::Step(screen, step);
      ASSERT_LE(screen.World().Time().Time - last, 5.0 + step + 1e-6) << "play " << play << " is late";
    }
    const double now = screen.World().Time().Time;
    EXPECT_GE(now - last, 4.0 - 1e-6) << "play " << play << " is early";
    used += animator.GetBool("UseAnim1") ? 1 : 0;
    animator.ResetTrigger("PlayAnim");
    last = now;
  }
  EXPECT_GT(used, 0);
  EXPECT_LT(used, 30);
}

}  // namespace
