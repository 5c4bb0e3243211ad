/*
 * Drives a GameplayCamera through a small world with a hand-advanced clock, one simulation frame
 * and fake services, then checks where the camera ends up. The fixture wires these together, and
 * character events sent through the EventManager switch the camera between its map and
 * third-person behaviours. Time moves only when a test steps a frame, so blend lengths can be
 * counted in frames. The tests tick the world and call InitScene before they spawn a character.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Engine/Module.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/EntityViewCache.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <simkit/Frame.h>
#include <glm/gtc/quaternion.hpp>

#include "ZibbleRaiders/Camera/GameplayCamera.h"

using namespace ZibbleRaiders::Camera;
using Simkit::EntityRef;
using Simkit::Frame;
namespace Sim = ZibbleRaiders::Simulation;

namespace {

// The static local runs the lambda on the first call only, so further fixtures in the same process
// do not register the types again.
void RegisterOnce() {
  static const bool once = [] {
    ZibbleRaiders::Camera::Module();
    ZibbleRaiders::EntityViews::Module();
    Sim::RegisterGameTypes();
    return true;
  }();
  (void)once;
}

Simkit::FrameConfig Config() {
  // Registration has to come before the Frame is built. Since the fixture's Frame takes its
  // configuration from here, no test has to remember that order.
  RegisterOnce();
  Simkit::FrameConfig c;
  c.PlayerCount = 1;
  c.MaxEntities = 64;
  c.HeapReserve = uint64_t{4} << 20;
  return c;
}

// Verified and Predicted hand out the same frame, so a change a test makes to the simulation shows
// through both at once. The other getters answer null, None, zero or false.
class FakeGameplayManager final : public ZibbleRaiders::Managers::IGameplayManager {
 public:
  Simkit::Frame* Current = nullptr;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  ZibbleRaiders::Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  EntityRef LocalPlayerEntity() const override { return EntityRef::None; }
  EntityRef LocalCharacterEntity() const override { return EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(ZibbleRaiders::Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

class FakeInput final : public ICameraInput {
 public:
  glm::vec2 Rotation{0.0f};
  float SinceInput = 0.0f;
  glm::vec2& InputRotation() override { return Rotation; }
  float TimeSinceRotationInput() const override { return SinceInput; }
  // Maps 0 to 120 onto 0 to 1 and clamps outside it: 60 gives 0.5, 150 gives 1 and a negative
  // value gives 0.
  float GetNormalizedYRotation() const override { return std::clamp(Rotation.y / 120.0f, 0.0f, 1.0f); }
  // Counts the calls and ignores the curves, which lets a test check that friction was handed over
  // exactly once.
  void SetRotationYFriction(const RotationFrictionCurves&) override { ++FrictionSet; }
  int FrictionSet = 0;
};

// Member order matters: World keeps a pointer to Clock, so Clock is built first and destroyed
// last. The constructor body adds the components after Config() has registered the modules. The
// raw pointers refer to objects that World owns.
struct CameraFixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Frame Predicted{Config()};
  std::shared_ptr<FakeGameplayManager> Manager = std::make_shared<FakeGameplayManager>();
  std::shared_ptr<FakeInput> Input = std::make_shared<FakeInput>();
  GameplayCamera* Camera = nullptr;
  Zr::Engine::GameObject* CharacterView = nullptr;
  EntityRef Character{};

  CameraFixture() {
    Manager->Current = &Predicted;
    Zr::Engine::GameObject& camera = World.CreateGameObject("Camera");
    camera.AddComponent<Zr::Engine::Camera>();
    Camera = &camera.AddComponent<GameplayCamera>();
    Camera->SetServices(Manager, Input);
  }

  // Builds the simulation record first, then the view, then sends the event, so that listeners
  // find a complete character. The yaw is cut to whole degrees (90.7 becomes 90) and goes only
  // into the simulation transform; the view object stays unrotated at its starting place.
  void SpawnCharacter(float yawDegrees) {
    Character = Predicted.Create();
    Simkit::Transform3D t{};
    t.Rotation = Simkit::FPQuaternion::Euler(Simkit::FPVector3{
        Simkit::FP::Zero, Simkit::FP::FromInt(static_cast<int>(yawDegrees)), Simkit::FP::Zero});
    Predicted.Add<Simkit::Transform3D>(Character, t);
    Sim::Character c{};
    c.State = Sim::CharacterState::Idle;
    Predicted.Add<Sim::Character>(Character, c);
    CharacterView = &World.CreateGameObject("CharacterView");
    auto& view = CharacterView->AddComponent<Simkit::EntityView>();
    view.EntityRef = Character;
    ZibbleRaiders::Managers::EventManager::Send(
        ZibbleRaiders::Events::EventLocalCharacterCreated::Create(&Predicted, &view));
  }

  // One rendered frame of 1/60 s.
  void Frame60() {
    // The clock moves before the tick so that the world sees the new time, and the camera updates
    // last so that it follows the state the tick left.
    Clock.Advance(1.0 / 60.0);
    World.Tick();
    Camera->UpdateCamera();
  }
  glm::vec3 CameraPosition() const { return Camera->GetTransform().Position(); }
};

// Frames of 1/60 s until the camera target's blend has run out.
int FramesUntilBlendEnds(CameraFixture& f) {
  int frames = 0;
  // The cap of 600 frames is 10 s. A blend that never ends then fails the caller's duration check
  // instead of hanging the test.
  while (f.Camera->ThirdPersonSettings().BlendTimeLeft() > 0.0f && frames < 600) {
    f.Frame60();
    ++frames;
  }
  return frames;
}

}  // namespace

TEST(GameplayCamera, VehicleBlendsTakeTheirTimesAndTurnTheYawToTheCharacter) {
  CameraFixture f;
  f.World.Tick();
  f.Camera->InitScene();
  f.SpawnCharacter(90.0f);
  ASSERT_EQ(f.Camera->CurrentBehaviour(), &f.Camera->ThirdPersonSettings());
  EXPECT_EQ(f.Input->FrictionSet, 1);
  // The yaw already matches the facing of 90, and ten frames let the camera settle. The blend must
  // be at zero here, or its remainder would be counted into the first case.
  f.Input->Rotation.x = 90.0f;
  for (int i = 0; i < 10; ++i) f.Frame60();
  EXPECT_FLOAT_EQ(f.Camera->ThirdPersonSettings().BlendTimeLeft(), 0.0f);

  struct Case {
    bool enter;
    float seconds;
  };
  // Entering should take about 36 frames and leaving about 18. The second case carries on from the
  // state the first one left.
  for (const Case c : {Case{true, 0.6f}, Case{false, 0.3f}}) {
    SCOPED_TRACE(c.enter ? "enter" : "leave");
    const glm::vec3 before = f.CameraPosition();
    // The character moves by 4 along x as it gets in or out.
    Sim::Character* character = f.Predicted.GetPointer<Sim::Character>(f.Character);
    // The vehicle is a bare entity without components; the test changes only whether the reference
    // is set.
    character->PilotedVehicle = c.enter ? f.Predicted.Create() : EntityRef::None;
    // Only the view moves, from x 0 to 4 on entering and on to 8 on leaving; the simulation
    // transform stays put.
    f.CharacterView->GetTransform().SetPosition(f.CharacterView->GetTransform().Position() +
                                                glm::vec3(4, 0, 0));
    // Starts the yaw 90 degrees to one side of the facing, then to the other, so the turn is
    // checked from both directions.
    f.Input->Rotation.x = c.enter ? 0.0f : 180.0f;
    f.Frame60();
    EXPECT_NEAR(f.Input->Rotation.x, 90.0f, 0.05f) << "the yaw takes the character's facing";
    const glm::vec3 first = f.CameraPosition();
    // Without a blend the camera would jump the full 4 units in this frame.
    EXPECT_LT(glm::length(first - before), 0.5f) << "the camera starts from where it looked";
    // The added 1 is the frame already run above: 35 more frames make 36, which is 0.6 s.
    const int frames = 1 + FramesUntilBlendEnds(f);
    EXPECT_NEAR(frames / 60.0f, c.seconds, 1.5f / 60.0f);
    const glm::vec3 settled = f.CameraPosition();
    // The yaw is 90 both before and after, so the camera's offset from the character is unchanged
    // and its whole shift must be the character's 4 units.
    EXPECT_NEAR(glm::length(settled - before), 4.0f, 0.01f);
    f.Frame60();
    EXPECT_NEAR(glm::length(f.CameraPosition() - settled), 0.0f, 1e-4f) << "nothing moves after the blend";
  }
}

TEST(GameplayCamera, TheIntroFlightPlaysOnceAndViewpointsFollow) {
  CameraFixture f;
  Zr::Engine::GameObject& intro = f.World.CreateGameObject("Intro");
  intro.AddComponent<MapCameraAnimation>();
  intro.GetTransform().SetPosition({1, 2, 3});
  Zr::Engine::GameObject& a = f.World.CreateGameObject("ViewA");
  // Both viewpoints share one field of view, so the later check holds whichever is picked first.
  a.AddComponent<MapCameraView>().FieldOfView = 30.0f;
  a.GetTransform().SetPosition({10, 20, 30});
  Zr::Engine::GameObject& b = f.World.CreateGameObject("ViewB");
  b.AddComponent<MapCameraView>().FieldOfView = 30.0f;
  b.GetTransform().SetPosition({-10, 20, -30});
  f.World.Tick();

  f.Camera->InitScene();
  EXPECT_EQ(f.Camera->MapCamera().Mode(), ViewMode::IntroCamera);
  f.Frame60();
  EXPECT_EQ(f.CameraPosition(), glm::vec3(1, 2, 3)) << "the camera rides the intro flight";

  f.SpawnCharacter(0.0f);
  EXPECT_EQ(f.Camera->CurrentBehaviour(), &f.Camera->ThirdPersonSettings());
  EXPECT_FALSE(intro.ActiveSelf());

  ZibbleRaiders::Managers::EventManager::Send(
      ZibbleRaiders::Events::EventLocalCharacterDestroyed::Create(&f.Predicted, f.Character));
  EXPECT_EQ(f.Camera->CurrentBehaviour(), &f.Camera->MapCamera());
  EXPECT_EQ(f.Camera->MapCamera().Mode(), ViewMode::MapView) << "the intro never replays";
  const auto atViewpoint = [&f] {
    const glm::vec3 p = f.CameraPosition();
    // Exact comparison accepts either viewpoint but no point between them, so a gliding change
    // would fail.
    return p == glm::vec3(10, 20, 30) || p == glm::vec3(-10, 20, -30);
  };
  // No frame has run since the event, so handling the event must itself have placed the camera.
  EXPECT_TRUE(atViewpoint());
  EXPECT_FLOAT_EQ(f.Camera->Camera()->FieldOfView(), 30.0f);
  // Viewpoints change every 3 s; the intro is never shown again.
  for (int i = 0; i < 60 * 7; ++i) {
    // The loop covers 420 frames, or 7 s, long enough for changes at 3 s and 6 s.
    f.Frame60();
    ASSERT_TRUE(atViewpoint()) << "frame " << i;
  }
}
