/*
 * Checks the animator on a small chain of objects, Character with Bone and Tip below it, using
 * clips and a controller written as JSON text. The fixture registers these assets and builds the
 * chain; a test then adds an animator, steps it by chosen times through Update or a whole Frame,
 * and compares poses with values worked out from the clips' linear keys. The last two tests need
 * no fixture: one feeds faulty assets to a world of its own, the other checks Euler conversion
 * alone.
 */
#include "TestSupport.h"

#include "Engine/Animation.h"
#include "Engine/Euler.h"
#include "Engine/Transform.h"

#include <Zr/Exceptions.h>
#include <gtest/gtest.h>

namespace EngineTests {
namespace {

using namespace Zr::Engine;

// Counts what the animator tells it.
class CountingBehaviour final : public StateMachineBehaviour {
 public:
  std::string Label;
  std::vector<std::string> Calls;
  void OnStateEnter(Animator&, const AnimatorStateInfo& s, int layer) override {
    Calls.push_back(Label + ".enter" + std::to_string(layer));
    (void)s;
  }
  // Updates are counted apart, so Calls holds nothing but enter and exit entries and can be
  // compared exactly.
  void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { ++Updates; }
  void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { Calls.push_back(Label + ".exit"); }
  int Updates = 0;
  static void Reflect(Zr::ClassBuilder<CountingBehaviour>& c) {
    // This name and the field name "Label" are the strings the controller text uses under "type"
    // and "fields"; they must change together.
    c.Name("EngineTests.CountingBehaviour")
        .Base<StateMachineBehaviour>()
        .Field<&CountingBehaviour::Label>("Label");
  }
};

// Clip "clips/slide": Bone from x = 0 to x = 2 over 1 s; "clips/lift": Bone to y = 4 over 1 s
// (both without looping); "clips/turn" turns Bone/Tip a quarter about y.
struct AnimationFixture : ::testing::Test, Fixture {
  // Plain pointers to objects the world owns, valid as long as it does not destroy them.
  GameObject* Root = nullptr;
  Transform* Bone = nullptr;
  Transform* Tip = nullptr;
  AnimationFixture() {
    // Comes before any test loads "ctrl", which names this class by string.
    Zr::Registry::Instance().DefineModule("EngineTests.Animation", {&EngineModule()},
                                          [](Zr::ModuleBuilder& m) { m.Class<CountingBehaviour>(); });
    auto& a = World.Assets();
    a.AddText("clips/slide", R"({"length": 1, "loop": false, "tracks": [{"path": "Bone",
        "position": {"times": [0, 1], "values": [[0, 0, 0], [2, 0, 0]]}}]})");
    a.AddText("clips/lift", R"({"length": 1, "loop": false, "tracks": [{"path": "Bone",
        "position": {"times": [0, 1], "values": [[0, 0, 0], [0, 4, 0]]}}]})");
    a.AddText("clips/turn", R"({"length": 1, "loop": true, "tracks": [{"path": "Bone/Tip",
        "euler": {"times": [0, 1], "values": [[0, 0, 0], [0, 90, 0]]}}]})");
    // Slide fades to Lift over 0.2 s while Go is set, and Hit jumps to Blend from any state
    // without a fade. Rate defaults to 2, so Lift plays at double speed. The second layer touches
    // only the tip.
    a.AddText("ctrl", R"({
      "parameters": [{"name": "Go", "type": "Bool"}, {"name": "Hit", "type": "Trigger"}, {"name": "Mix", "type": "Float"},
                     {"name": "Rate", "type": "Float", "default": 2}],
      "layers": [
        {"name": "Base", "defaultState": "Slide", "states": [
           {"name": "Slide", "clip": "clips/slide", "behaviours": [{"type": "EngineTests.CountingBehaviour", "fields": {"Label": "slide"}}]},
           {"name": "Lift", "clip": "clips/lift", "speedParameter": "Rate",
            "behaviours": [{"type": "EngineTests.CountingBehaviour", "fields": {"Label": "lift"}}]},
           {"name": "Blend", "blendTree": {"parameter": "Mix", "children": [{"clip": "clips/slide", "threshold": 0}, {"clip": "clips/lift", "threshold": 1}]}}],
         "transitions": [
           {"from": "Slide", "to": "Lift", "conditions": [{"parameter": "Go", "mode": "If"}], "duration": 0.2},
           {"from": "Any", "to": "Blend", "conditions": [{"parameter": "Hit", "mode": "If"}], "duration": 0}]},
        {"name": "Upper", "weight": 0.5, "mask": ["Bone/Tip"], "states": [{"name": "Turn", "clip": "clips/turn"}]}]})");
    Root = &World.CreateGameObject("Character");
    Bone = &World.CreateGameObject("Bone", &Root->GetTransform()).GetTransform();
    Tip = &World.CreateGameObject("Tip", Bone).GetTransform();
    // The clips keep z at 0, so a z of 5 shows that the bind pose, not a clip, set the position.
    Bone->SetLocalPosition({0, 0, 5});  // its bind pose
  }
  Animator& MakeAnimator() {
    auto& a = Root->AddComponent<Animator>();
    a.SetController(World.Assets().Load<RuntimeAnimatorController>("ctrl"));
    return a;
  }
};

TEST_F(AnimationFixture, ClipsMoveTheirBonesAsTheStatePlaysAndLayersBlendByWeightAndMask) {
  auto& a = MakeAnimator();
  a.Update(0.5f);
  EXPECT_NEAR(Bone->LocalPosition().x, 1.0f, 1e-5f);
  EXPECT_EQ(Bone->LocalPosition().z, 0.0f);  // the track's value, not the bind pose
  // The upper layer, at weight 0.5, turns the tip half of its clip's 45 degrees at t = 0.5.
  EXPECT_NEAR(ToEulerDegrees(Tip->LocalRotation()).y, 22.5f, 0.05f);
  a.SetLayerWeight(a.GetLayerIndex("Upper"), 1.0f);
  // A zero step applies the new weight without moving the time, so the full 45 degrees appear.
  a.Update(0.0f);
  EXPECT_NEAR(ToEulerDegrees(Tip->LocalRotation()).y, 45.0f, 0.05f);
  EXPECT_EQ(a.GetLayerIndex("Nope"), -1);
  EXPECT_THROW(a.SetLayerWeight(7, 1.0f), Zr::ArgumentOutOfRangeException);
  // A non-looping state holds its last pose.
  a.Update(3.0f);
  EXPECT_NEAR(Bone->LocalPosition().x, 2.0f, 1e-5f);
  // In all 3.5 s have passed on a 1 s clip: the pose stops at the last key, but the normalized
  // time runs on.
  EXPECT_GT(a.GetCurrentAnimatorStateInfo(0).NormalizedTime, 1.0f);
}

TEST_F(AnimationFixture, TransitionsCrossFadeFireBehavioursAndConsumeTriggers) {
  auto& a = MakeAnimator();
  a.Update(0.5f);
  // The index follows the order of the states in the controller, slide before lift; the label
  // check below confirms it.
  auto* slide = a.GetBehaviours<CountingBehaviour>()[0];
  auto* lift = a.GetBehaviours<CountingBehaviour>()[1];
  EXPECT_EQ(slide->Label, "slide");
  a.SetBool("Go", true);
  a.Update(0.1f);  // starts the 0.2 s fade; the next state advances at twice its speed
  EXPECT_TRUE(a.IsInTransition(0));
  EXPECT_TRUE(a.GetNextAnimatorStateInfo(0).IsName("Lift"));
  EXPECT_EQ(a.GetNextAnimatorStateInfo(0).SpeedMultiplier, 2.0f);
  a.Update(0.1f);  // half way: slide at 0.7 (x 1.4), lift at 0.2 (y 0.8), blended evenly
  // The first 0.1 s only began the fade, so the weight is 0.1 / 0.2, a half: x is 1.4 * 0.5 and y
  // is 0.8 * 0.5.
  EXPECT_NEAR(Bone->LocalPosition().x, 0.7f, 1e-4f);
  EXPECT_NEAR(Bone->LocalPosition().y, 0.4f, 1e-4f);
  a.Update(0.1f);
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Lift"));
  EXPECT_EQ(slide->Calls, (std::vector<std::string>{"slide.enter0", "slide.exit"}));
  EXPECT_EQ(lift->Calls, (std::vector<std::string>{"lift.enter0"}));
  EXPECT_GT(lift->Updates, 0);
  // A trigger stays set until a transition takes it.
  a.SetTrigger("Hit");
  EXPECT_TRUE(a.GetBool("Hit"));
  // The transition has no duration, so even a tiny step makes Blend the current state and uses up
  // the trigger.
  a.Update(0.01f);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Blend"));
  EXPECT_FALSE(a.GetBool("Hit"));
  a.SetFloat("Mix", 0.25f);
  // The third argument is a normalized time: 0.5 puts both clips at their middle. Mix at 0.25
  // between the thresholds 0 and 1 weighs them 0.75 and 0.25.
  a.Play("Blend", 0, 0.5f);
  a.Update(0.0f);
  EXPECT_NEAR(Bone->LocalPosition().x, 0.75f, 1e-4f);  // 3/4 of slide's 1
  EXPECT_NEAR(Bone->LocalPosition().y, 0.5f, 1e-4f);   // 1/4 of lift's 2
  // Unknown parameters are ignored.
  a.SetFloat("Nope", 3.0f);
  EXPECT_EQ(a.GetFloat("Nope"), 0.0f);
}

TEST_F(AnimationFixture, OverrideControllersReplaceClipsIndexAlignedAndKeepTheAnimatorsState) {
  auto& a = MakeAnimator();
  auto base = World.Assets().Load<RuntimeAnimatorController>("ctrl");
  auto over = std::make_shared<AnimatorOverrideController>(base);
  std::vector<ClipOverride> pairs;
  over->GetOverrides(pairs);
  // An ASSERT, because the lines below index into pairs and must not run if it is shorter.
  ASSERT_EQ(over->OverridesCount(), 3);  // slide, lift, turn: each once, in state order
  EXPECT_EQ(pairs[0].first->Name(), "clips/slide");
  EXPECT_EQ(pairs[2].first->Name(), "clips/turn");
  // In a pair the first clip is the base controller's and the second its replacement.
  pairs[0].second = World.Assets().Load<AnimationClip>("clips/lift");  // sliding becomes lifting
  over->ApplyOverrides(pairs);
  a.SetBool("Go", false);
  a.SetFloat("Mix", 0.5f);
  a.Update(0.25f);
  a.SetController(over);
  EXPECT_EQ(a.GetFloat("Mix"), 0.5f);  // parameters kept
  a.Update(0.25f);                     // and the state's time: now at 0.5 of the lifting clip
  // 0.25 s before the swap and 0.25 s after it make 0.5, and 4 * 0.5 is 2. Had the swap restarted
  // the state, y would be 1.
  EXPECT_NEAR(Bone->LocalPosition().y, 2.0f, 1e-4f);
  EXPECT_NEAR(Bone->LocalPosition().x, 0.0f, 1e-4f);
}

TEST_F(AnimationFixture, RebindPutsTheBindPoseBackAndDisablingForgetsTheStateUnlessKept) {
  auto& a = MakeAnimator();
  a.SetBool("Go", true);
  a.Update(0.5f);
  // The first step starts the fade and this one outlasts its 0.2 s, which leaves Lift as the
  // current state.
  a.Update(0.5f);
  ASSERT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Lift"));
  a.Rebind();
  EXPECT_EQ(Bone->LocalPosition(), glm::vec3(0, 0, 5));
  EXPECT_TRUE(a.GetBool("Go"));
  // Cleared so that the next step does not start the fade to Lift again; Rebind has kept the
  // parameter.
  a.SetBool("Go", false);
  a.Update(0.0f);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Slide"));

  a.Play("Lift", 0, 0.25f);
  a.SetEnabled(false);
  a.SetEnabled(true);
  a.Update(0.0f);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Slide"));
  a.SetKeepAnimatorStateOnDisable(true);
  a.Play("Lift", 0, 0.25f);
  // Writes the pose before the animator goes off: a quarter of lift's 4 is the y of 1 expected
  // below.
  a.Update(0.0f);
  a.SetEnabled(false);
  Frame();  // a switched-off animator leaves the pose alone
  EXPECT_NEAR(Bone->LocalPosition().y, 1.0f, 1e-4f);
  a.SetEnabled(true);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Lift"));
  // Unlike an unknown parameter, an unknown state is an error.
  EXPECT_THROW(a.Play("Nowhere"), Zr::ArgumentException);
}

TEST_F(AnimationFixture, TheWorldAnimatesBeforeLateUpdateWithTheFrameTime) {
  MakeAnimator();
  Frame(0.25);
  // No test code calls Update here, so the pose must come from the frame itself: 2 * 0.25 is 0.5.
  EXPECT_NEAR(Bone->LocalPosition().x, 0.5f, 1e-4f);
}

TEST(AnimationAssets, ControllersNamingWhatIsNotThereAreRefused) {
  EngineModule();
  // Declared before the world, which keeps a plain pointer to it and so must be destroyed first.
  ManualClock clock;
  World w(&clock);
  w.Assets().AddText("c/unknown-param", R"({"layers": [{"states": [{"name": "A"}],
      "transitions": [{"to": "A", "conditions": [{"parameter": "Missing"}]}]}]})");
  w.Assets().AddText("c/unknown-clip", R"({"layers": [{"states": [{"name": "A", "clip": "clips/none"}]}]})");
  w.Assets().AddText("c/unknown-state", R"({"layers": [{"defaultState": "B", "states": [{"name": "A"}]}]})");
  w.Assets().AddText("c/self", R"({"controller": "c/self"})");
  w.Assets().AddText("c/additive", R"({"layers": [{"blending": "Additive", "states": [{"name": "A"}]}]})");
  // Each text has one fault, in the order of the names. AddText accepts them all; the error has to
  // come from Load.
  for (const char* address : {"c/unknown-param", "c/unknown-clip", "c/unknown-state", "c/self", "c/additive"})
    EXPECT_THROW(w.Assets().Load<RuntimeAnimatorController>(address), Zr::FormatException) << address;
  // The key times run backwards, from 1 to 0.
  EXPECT_THROW(
      AnimationClip::FromText(
          R"({"tracks": [{"path": "A", "position": {"times": [1, 0], "values": [[0,0,0],[1,1,1]]}}]})", "x"),
      Zr::FormatException);
}

TEST(Euler, DegreesRoundTripInTheKitsOrder) {
  for (glm::vec3 e :
       {glm::vec3(10, 20, 30), glm::vec3(80, 300, 5), glm::vec3(0, 90, 0), glm::vec3(350, 0, 45)}) {
    auto back = FromEulerDegrees(ToEulerDegrees(FromEulerDegrees(e)));
    auto q = FromEulerDegrees(e);
    // Compares rotations, not angles, since different angles can give the same rotation. The
    // absolute value is needed because q and -q are the same rotation too.
    EXPECT_NEAR(std::abs(glm::dot(back, q)), 1.0f, 1e-5f);
  }
  // z first, then x, then y: a roll and a yaw of 90 degrees each.
  glm::vec3 v = FromEulerDegrees({0, 90, 90}) * glm::vec3(1, 0, 0);
  // The roll takes x to y, and the yaw about y leaves it there. In the opposite order the yaw
  // would take x to -z, the roll would not move that, and y would be 0.
  EXPECT_NEAR(v.y, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace EngineTests
