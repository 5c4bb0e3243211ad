/*
 * Drives the animation controllers by hand and checks the animator parameters, layer weight and
 * enabled flags they leave behind. The fixture ties one character entity in a test frame to a game
 * object with an animator, a ragdoll and a controller. A test writes the entity's state into the
 * frame, calls UpdateAnimation with its own frame time and clock value, and reads the animator.
 * The item test also ticks the world, because the grabbed item's controller advances there. Values
 * carry over from one update to the next, so the order of updates within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <Engine/Animation.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Character/Testing/CharacterTesting.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/CharacterRagdoll.h"
#include "ZibbleRaiders/Character/GrabbedItemAnimationController.h"
#include "ZibbleRaiders/Character/Module.h"

using namespace ZibbleRaiders::Character;
using Simkit::EntityRef;
namespace Sim = ZibbleRaiders::Simulation;
namespace Testing = ZibbleRaiders::Character::Testing;
using Sim::CharacterState;

namespace {

// The parameters the character animation names, and a weapon layer.
constexpr const char* kController = R"({
  "parameters": [
    {"name": "MoveBlend", "type": "Float"}, {"name": "MoveX", "type": "Float"}, {"name": "MoveY", "type": "Float"},
    {"name": "OnGround", "type": "Bool"}, {"name": "Jump", "type": "Bool"}, {"name": "Dive", "type": "Bool"},
    {"name": "Slide", "type": "Bool"}, {"name": "Kick", "type": "Trigger"}, {"name": "GrabObject", "type": "Bool"},
    {"name": "Running", "type": "Float", "default": 1}, {"name": "GrabCharacter", "type": "Bool"},
    {"name": "Recover", "type": "Trigger"}, {"name": "VerticalVelocity", "type": "Float"},
    {"name": "InVehicle", "type": "Bool"}, {"name": "IsDriver", "type": "Bool"}, {"name": "EnterVehicle", "type": "Trigger"},
    {"name": "ShootPrimary", "type": "Trigger"}, {"name": "ShootSecondary", "type": "Trigger"},
    {"name": "Reload", "type": "Trigger"}, {"name": "ReloadSpeed", "type": "Float", "default": 1},
    {"name": "Utility", "type": "Bool"}, {"name": "FullBody", "type": "Bool"},
    {"name": "UtilityShootPrimary", "type": "Bool"}, {"name": "Ragdoll", "type": "Bool"}
  ],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle", "states": [{"name": "Idle"}]},
    {"name": "Weapon", "defaultState": "WeaponIdle", "states": [{"name": "WeaponIdle"}]}
  ]
})";

// Member order matters: World takes the address of Clock, Current and Entity are made from Match,
// and initialisers run in declaration order. Match is declared after World, so the frame is
// destroyed before the world and its components.
struct CharacterFixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Testing::CharacterFrame Match;
  Simkit::Frame& Current = *Match.Frame;
  EntityRef Entity = Match.AddCharacter(CharacterState::Idle);
  Zr::Engine::Animator* Animator = nullptr;
  CharacterAnimationController* Controller = nullptr;
  CharacterRagdoll* Ragdoll = nullptr;

  CharacterFixture() {
    Zr::Engine::GameObject& view = World.CreateGameObject("Character");
    Animator = &view.AddComponent<Zr::Engine::Animator>();
    Animator->SetController(Zr::Engine::AnimatorController::Parse(kController, "test/character", nullptr));
    view.AddComponent<Simkit::EntityView>().EntityRef = Entity;
    Ragdoll = &view.AddComponent<CharacterRagdoll>();
    Controller = &view.AddComponent<CharacterAnimationController>();
    Controller->SetGameplayManager(Match.Manager);
    // Comes last, when the entity reference, the animator's controller, the ragdoll and the
    // gameplay manager are all in place for whatever reacts to the new entity.
    view.GetComponent<Simkit::EntityView>()->OnEntityInstantiated(nullptr);
  }

  void Set(CharacterState state, glm::vec3 velocity, bool onGround) {
    Match.Set(Entity, state, velocity, onGround);
  }
};

}  // namespace

// The rows are one continuous run and not separate cases. Each expected number is worked out from
// the row before it, so moving, removing or inserting a row changes all the eased values after it.
TEST(CharacterAnimation, ScriptedStatesGiveTheParametersFrameByFrame) {
  CharacterFixture f;
  struct Row {
    const char* what;
    CharacterState state;
    glm::vec3 velocity;  // the character faces +z; max speed 4
    bool onGround;
    float dt;
    float moveBlend, moveX, moveY;
    bool jump, dive, ragdoll;
    float verticalVelocity, weight;
  };
  // The blend adds up over the run rows: 8/60, 16/60, then 32/60 because the 30 fps frame counts
  // double, then 0.8. It is clamped to 0..1: "diving" would reach 1.6 and gives 1, and
  // "recovering" would fall from 0.6 to -0.4 and gives 0. MoveX and MoveY cover half the distance
  // to the target whatever dt is, so MoveY goes 0.5, 0.75, 0.875 and, once the target is 0,
  // 0.4375. The jump's upward speed does not feed the blend, which keeps falling.
  const Row rows[] = {
      // The recovery armed at creation has run out by now.
      {"idle", CharacterState::Idle, {0, 0, 0}, true, 1 / 60.f, 0, 0, 0, false, false, false, 0, 1},
      // The blend rises by 8 x dt (its square root is shown); x and y move halfway every frame.
      {"run",
       CharacterState::Run,
       {0, 0, 4},
       true,
       1 / 60.f,
       std::sqrt(8 / 60.f),
       0,
       0.5f,
       false,
       false,
       false,
       0,
       1},
      {"run",
       CharacterState::Run,
       {0, 0, 4},
       true,
       1 / 60.f,
       std::sqrt(16 / 60.f),
       0,
       0.75f,
       false,
       false,
       false,
       0,
       1},
      {"run at 30 fps",
       CharacterState::Run,
       {0, 0, 4},
       true,
       1 / 30.f,
       std::sqrt(32 / 60.f),
       0,
       0.875f,
       false,
       false,
       false,
       0,
       1},
      {"run sideways",
       CharacterState::Run,
       {4, 0, 0},
       true,
       1 / 30.f,
       std::sqrt(0.8f),
       0.5f,
       0.4375f,
       false,
       false,
       false,
       0,
       1},
      // Falling by 4 x dt.
      {"stop",
       CharacterState::Idle,
       {0, 0, 0},
       true,
       1 / 60.f,
       std::sqrt(0.8f - 4 / 60.f),
       0.25f,
       0.21875f,
       false,
       false,
       false,
       0,
       1},
      {"jump",
       CharacterState::Jump,
       {0, 3, 0},
       false,
       1 / 60.f,
       std::sqrt(0.8f - 8 / 60.f),
       0.125f,
       0.109375f,
       true,
       false,
       false,
       3,
       1},
      {"dive",
       CharacterState::Dive,
       {0, 0, 4},
       true,
       1 / 60.f,
       std::sqrt(0.8f),
       0.0625f,
       0.5546875f,
       false,
       true,
       false,
       0,
       1},
      // The weapon layer fades over the dive transition (0.3 s).
      {"diving",
       CharacterState::Dive,
       {0, 0, 4},
       true,
       0.1f,
       1,
       0.03125f,
       0.77734375f,
       false,
       true,
       false,
       0,
       1 - 0.1f / 0.3f},
      // Leaving the dive starts the recovery (0.5 s).
      {"dive ends",
       CharacterState::Idle,
       {0, 0, 0},
       true,
       0.1f,
       std::sqrt(0.6f),
       0.015625f,
       0.388671875f,
       false,
       false,
       false,
       0,
       0},
      {"recovering",
       CharacterState::Idle,
       {0, 0, 0},
       true,
       0.25f,
       0,
       0.0078125f,
       0.1943359375f,
       false,
       false,
       false,
       0,
       0.5f},
      {"downed",
       CharacterState::Downed,
       {0, 0, 0},
       true,
       1 / 60.f,
       0,
       0.00390625f,
       0.09716796875f,
       false,
       false,
       true,
       0,
       (0.25f + 1 / 60.f) / 0.5f},
      // Up again: the recovery starts over.
      {"up",
       CharacterState::Idle,
       {0, 0, 0},
       true,
       1 / 60.f,
       0,
       0.001953125f,
       0.048583984375f,
       false,
       false,
       false,
       0,
       0},
  };
  // Starting a full second in puts the first row past the 0.5 s recovery armed at creation, so
  // that row can expect a weapon weight of 1.
  float now = 1.0f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    f.Set(row.state, row.velocity, row.onGround);
    // The clock moves by the same dt that is passed on, so the timed weight fades and the
    // per-frame easing describe the same run. After 0.1 s of the 0.3 s dive fade the weight is
    // about 0.667.
    now += row.dt;
    f.Controller->UpdateAnimation(f.Current, row.dt, now);
    Zr::Engine::Animator& a = *f.Animator;
    EXPECT_NEAR(a.GetFloat("MoveBlend"), row.moveBlend, 1e-4f);
    EXPECT_NEAR(a.GetFloat("MoveX"), row.moveX, 1e-5f);
    EXPECT_NEAR(a.GetFloat("MoveY"), row.moveY, 1e-5f);
    EXPECT_EQ(a.GetBool("OnGround"), row.onGround);
    EXPECT_EQ(a.GetBool("Jump"), row.jump);
    EXPECT_EQ(a.GetBool("Dive"), row.dive);
    EXPECT_EQ(a.GetBool("Ragdoll"), row.ragdoll);
    EXPECT_EQ(a.Enabled(), !row.ragdoll) << "the animator is off exactly while the ragdoll is on";
    EXPECT_EQ(f.Ragdoll->Enabled(), row.ragdoll);
    EXPECT_NEAR(a.GetFloat("VerticalVelocity"), row.verticalVelocity, 1e-4f);
    // The weight restarts at 0 on the frame a recovery begins and climbs linearly over 0.5 s: 0.25
    // s later it is 0.5, and one 60 fps frame after that about 0.533. Going down does not
    // interrupt the climb; getting up starts it again from 0.
    EXPECT_NEAR(a.GetLayerWeight(a.GetLayerIndex("Weapon")), row.weight, 1e-4f);
  }
  // The world is not ticked in this test, so no animator update can use up the trigger before it
  // is read.
  EXPECT_TRUE(f.Animator->GetBool("Recover")) << "leaving the ragdoll arms Recover";
}

TEST(CharacterAnimation, RunningEasesTowardsZeroWhileGrabbing) {
  CharacterFixture f;
  f.Set(CharacterState::GrabMapItem, {0, 0, 0}, true);
  f.Controller->UpdateAnimation(f.Current, 1 / 60.f, 1.0f);
  EXPECT_TRUE(f.Animator->GetBool("GrabObject"));
  // Running starts at its default of 1 from the controller text, so one 60 fps frame leaves 1 -
  // 0.1333 = 0.8667.
  EXPECT_NEAR(f.Animator->GetFloat("Running"), 1 - 8 / 60.f, 1e-5f);
  f.Set(CharacterState::GrabCharacter, {0, 0, 0}, true);
  f.Controller->UpdateAnimation(f.Current, 1 / 8.f, 1.2f);
  EXPECT_FALSE(f.Animator->GetBool("GrabObject"));
  EXPECT_TRUE(f.Animator->GetBool("GrabCharacter"));
  // With a frame of 1/8 s the step 8 x dt is a full 1, enough to take the remaining 0.8667 to zero
  // without going below it.
  EXPECT_NEAR(f.Animator->GetFloat("Running"), 0.0f, 1e-5f);
}

TEST(CharacterAnimation, AGrabbedItemFollowsItsCarrierUntilTheGrabEnds) {
  CharacterFixture f;
  // The item's view with its own small animator.
  const EntityRef item = f.Current.Create();
  Sim::GrabTarget grab{};
  // The number of characters holding the item. The test ends the grab later by setting it to 0.
  grab.GrabCharacterCount = 1;
  f.Current.Add<Sim::GrabTarget>(item, grab);
  Zr::Engine::GameObject& itemView = f.World.CreateGameObject("Item");
  auto& itemAnimator = itemView.AddComponent<Zr::Engine::Animator>();
  itemAnimator.SetController(Zr::Engine::AnimatorController::Parse(
      R"({"parameters": [{"name": "Velocity", "type": "Float"}],
          "layers": [{"name": "Base Layer", "defaultState": "Carried", "states": [{"name": "Carried"}]}]})",
      "test/item", nullptr));
  itemView.AddComponent<Simkit::EntityView>().EntityRef = item;
  auto& carried = itemView.AddComponent<GrabbedItemAnimationController>();
  carried.SetGameplayManager(f.Match.Manager);
  itemView.GetComponent<Simkit::EntityView>()->OnEntityInstantiated(nullptr);
  // The character knows its target by entity, so the item's view has to be in the manager's cache
  // before the update that starts the grab.
  f.Match.Manager->Views.Views.push_back({item, itemView.GetComponent<Simkit::EntityView>()});
  // Both the item's controller and its animator stay off until a carrier starts them.
  EXPECT_FALSE(carried.Enabled());
  EXPECT_FALSE(itemAnimator.Enabled());

  // A grab needs both halves: the target on the character here, and the GrabMapItem state set on
  // the next line.
  f.Current.GetPointer<Sim::Character>(f.Entity)->GrabTarget = item;
  f.Set(CharacterState::GrabMapItem, {2, 0, 0}, true);
  f.Controller->UpdateAnimation(f.Current, 1 / 60.f, 1.0f);
  ASSERT_TRUE(carried.IsAnimating());
  EXPECT_TRUE(itemAnimator.Enabled());
  // The item's velocity is written during the world's tick and not by the carrier's
  // UpdateAnimation, so the clock is advanced and the world ticked before the value is read.
  f.Clock.Advance(1 / 60.0);
  f.World.Tick();
  // The carrier moves at 2 and the config's top speed is 4, hence 0.5.
  EXPECT_NEAR(itemAnimator.GetFloat("Velocity"), 0.5f, 1e-3f) << "half the carrier's top speed";

  // The grab ends in the simulation: the item stops at once.
  f.Current.GetPointer<Sim::GrabTarget>(item)->GrabCharacterCount = 0;
  // The carrier is still in GrabMapItem with this item as its target. The count alone has changed,
  // and a single tick must be enough to notice it.
  f.Clock.Advance(1 / 60.0);
  f.World.Tick();
  EXPECT_FALSE(carried.IsAnimating());
  EXPECT_FALSE(itemAnimator.Enabled());
  // Velocity is put back to exactly zero and not eased down, so no leftover speed remains in the
  // switched-off animator.
  EXPECT_FLOAT_EQ(itemAnimator.GetFloat("Velocity"), 0.0f);
}
