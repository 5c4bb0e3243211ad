// The vehicle engine's loop: where its pitch and volume head for each state, how fast they get
// there, and the loop a vehicle view runs from the predicted frame.
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/GameplayAudio.h"

#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <physics/Physics3D.h>
#include <simkit/Assets.h>

#include <gtest/gtest.h>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
using ZibbleRaiders::Simulation::VehicleState;

struct TargetCase {
  VehicleState State;
  float Speed;  // horizontal speed / forward maximum
  float Pitch, Volume;
};

TEST(VehicleAudioTargets, FollowTheStateAndTheSpeed) {
  VehicleAudio vehicle;  // 0.5 .. 2 pitch, 0.75 .. 1 volume
  // Move interpolates by the speed ratio: at 0.5 the pitch is 0.5 + 0.5 x 1.5 = 1.25 and the
  // volume 0.75 + 0.5 x 0.25 = 0.875. At 2 the pitch reaches 0.5 + 2 x 1.5 = 3.5, while the volume
  // would be 1.25 and is held at 1. Idle ignores the speed, and Empty heads for zero in both.
  for (const TargetCase& c : std::vector<TargetCase>{
           {VehicleState::Idle, 0.7f, 0.5f, 0.75f},
           {VehicleState::Move, 0.0f, 0.5f, 0.75f},
           {VehicleState::Move, 0.5f, 1.25f, 0.875f},
           {VehicleState::Move, 1.0f, 2.0f, 1.0f},
           // Past the forward maximum the pitch keeps rising; the volume does not.
           {VehicleState::Move, 2.0f, 3.5f, 1.0f},
           {VehicleState::Empty, 1.0f, 0.0f, 0.0f},
       }) {
    const auto t = vehicle.TargetFor(c.State, c.Speed);
    EXPECT_FLOAT_EQ(t.Pitch, c.Pitch) << static_cast<int>(c.State) << " at " << c.Speed;
    EXPECT_FLOAT_EQ(t.Volume, c.Volume) << static_cast<int>(c.State) << " at " << c.Speed;
  }
}

TEST_F(PlayerFixture, AnEngineRisesQuicklyAndFadesOutSlowly) {
  AddListener();
  Start();
  VehicleAudio vehicle;
  // The handle is set by hand, so StepToward can be tested without a VehicleAudioSystem or a
  // simulation frame.
  vehicle.engineAudioHandle = PlayAt(Event(Level(0.5f)), {0, 0, 0});
  ASSERT_NE(vehicle.engineAudioHandle, nullptr);
  auto& voice = *vehicle.engineAudioHandle;
  // Only the volume is reset; the pitch starts from the voice's 1, which the first pitch check
  // below builds on.
  voice.SetVolume(0.0f);
  const auto moving = vehicle.TargetFor(VehicleState::Move, 1.0f);
  vehicle.StepToward(moving, 1.0f / 60.0f);
  // A sixth of the way up in one frame, the pitch at 2 per second.
  EXPECT_NEAR(voice.Volume(), 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(voice.Pitch(), 1.0f + 2.0f / 60.0f, 1e-5f);
  // Two more seconds are ample for the pitch, which needs half a second from 1 to 2 at this rate.
  // It must stop exactly on the target without overshooting.
  for (int i = 0; i < 120; ++i) vehicle.StepToward(moving, 1.0f / 60.0f);
  EXPECT_NEAR(voice.Volume(), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(voice.Pitch(), 2.0f);
  // Empty: down at 0.5 per second and a pitch falling at 1 per second.
  const auto empty = vehicle.TargetFor(VehicleState::Empty, 0.0f);
  // Sixty steps make one second: the volume goes from 1 to 0.5 and the pitch from 2 to 1. The
  // second round takes the volume to zero.
  for (int i = 0; i < 60; ++i) vehicle.StepToward(empty, 1.0f / 60.0f);
  EXPECT_NEAR(voice.Volume(), 0.5f, 1e-3f);
  EXPECT_NEAR(voice.Pitch(), 1.0f, 1e-3f);
  for (int i = 0; i < 60; ++i) vehicle.StepToward(empty, 1.0f / 60.0f);
  EXPECT_LT(voice.Volume(), 0.001f);
}

}  // namespace

namespace {

namespace Sim = ZibbleRaiders::Simulation;
namespace Managers = ZibbleRaiders::Managers;

// Only a predicted frame: what the vehicle engines read.
class FrameOnly final : public Managers::IGameplayManager {
 public:
  // Borrowed from the test, and returned as both the verified and the predicted frame.
  Simkit::Frame* Current = nullptr;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  Simkit::EntityRef LocalPlayerEntity() const override { return Simkit::EntityRef::None; }
  Simkit::EntityRef LocalCharacterEntity() const override { return Simkit::EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  // Returns false without writing the argument, so a caller must not read it.
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

Simkit::FP Fp(float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0))); }

TEST_F(PlayerFixture, AVehicleViewRunsItsEngineFromThePredictedFrame) {
  Sim::RegisterGameTypes();
  AddListener();
  Start();
  W.Assets().AddText("v/Hum", Wav(0.3f, kRate));
  W.Assets().AddText("v/Engine", R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {
      "m_loopedClip": {"clip": "v/Hum"}, "m_mixer": "Sfx"}})");
  Simkit::AssetDB assets;
  Sim::RuntimeConfig runtime;
  Simkit::FrameConfig config;
  config.PlayerCount = 1;
  config.MaxEntities = 64;
  config.HeapReserve = uint64_t{4} << 20;
  Simkit::Frame frame(config);
  // The context holds addresses of locals declared before the frame, so they outlive it. Assets
  // added later are still reachable through the pointer.
  frame.Context() = {nullptr, &assets, &runtime, nullptr};
  auto hover = std::make_unique<Sim::HoverVehicleConfig>();
  // The id must equal the one in the vehicle's VehicleConfig reference below, which is how the
  // maximum speed is found.
  hover->Id = 600;
  hover->Path = "Vehicles/Test";
  hover->ForwardMaxSpeed = Fp(10.0f);
  assets.Add(std::move(hover));
  const Simkit::EntityRef entity = frame.Create();
  Sim::Vehicle vehicle{};
  vehicle.State = Sim::VehicleState::Empty;
  vehicle.VehicleConfig = Simkit::AssetRef<Sim::VehicleConfig>{600};
  frame.Add(entity, vehicle);
  Simkit::Physics::PhysicsBody3D body{};
  // The vertical part must stay out: the root of 144 + 256 is 20, a ratio of 2. With the 3
  // included the speed would be about 20.22 and the pitch about 3.53, outside the tolerance of the
  // check below.
  body.Velocity = {Fp(12.0f), Fp(3.0f), Fp(16.0f)};  // 20 m/s across the ground: twice the maximum
  frame.Add(entity, body);
  auto manager = std::make_shared<FrameOnly>();
  manager->Current = &frame;

  auto& object = W.CreateGameObject("Hover");
  object.AddComponent<Simkit::EntityView>().EntityRef = entity;
  auto& audio = object.AddComponent<VehicleAudio>();
  audio.engineAudio = "v/Engine";
  auto& system = W.CreateGameObject("Setup").AddComponent<VehicleAudioSystem>();
  // The services are set before the component is handed over and before the first update. The
  // player is lent without ownership, so the system cannot delete it.
  system.SetServices(std::shared_ptr<IAudioPlayer>(std::shared_ptr<void>(), Player.get()), manager);
  system.OnComponentCreated(&audio);  // handed out by its pool
  // Each step is 0.05 s, so ten cover half a second. The system updates after the frame, when the
  // clock has already moved.
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame(0.05f);
      system.InvokeUpdate();
    }
  };
  // Writes straight into the frame's component, so the change is seen at the next step.
  auto state = [&](Sim::VehicleState s) { frame.Get<Sim::Vehicle>(entity).State = s; };

  step(5);
  EXPECT_EQ(audio.engineAudioHandle, nullptr) << "an empty vehicle is silent";
  state(Sim::VehicleState::Move);
  step(1);
  ASSERT_NE(audio.engineAudioHandle, nullptr);
  // A copy of its own, so the voice can still be compared and asked whether it is alive after the
  // component has dropped its handle.
  const auto voice = audio.engineAudioHandle;
  // A locked voice is passed over when other sounds look for one to take, so the engine cannot be
  // cut off by a more important sound.
  EXPECT_FALSE(voice->CanBeOverridden());
  EXPECT_TRUE(voice->Loop());
  // Three seconds are enough: even from 0, a pitch rising at 2 per second reaches 3.5 in 1.75 s.
  step(60);
  EXPECT_NEAR(voice->Volume(), 1.0f, 1e-3f);
  EXPECT_NEAR(voice->Pitch(), 0.5f + 2.0f * (2.0f - 0.5f), 1e-3f);
  // Empty: it fades at 0.5 per second; entered again on the way down, the same voice comes back.
  state(Sim::VehicleState::Empty);
  // Ten steps are 0.5 s, which at 0.5 per second takes 0.25 off the full volume.
  step(10);
  EXPECT_NEAR(voice->Volume(), 0.75f, 1e-3f);
  state(Sim::VehicleState::Idle);
  step(1);
  EXPECT_EQ(audio.engineAudioHandle, voice);
  state(Sim::VehicleState::Empty);
  // Fading from full volume takes at most 2 s and this runs for 2.5, so the fade ends and the
  // voice is released, not just silenced.
  step(50);
  EXPECT_EQ(audio.engineAudioHandle, nullptr);
  EXPECT_FALSE(voice->IsAlive());
  // Back to its pool while running: the voice is freed.
  state(Sim::VehicleState::Idle);
  step(1);
  ASSERT_NE(audio.engineAudioHandle, nullptr);
  const auto again = audio.engineAudioHandle;
  // No step follows, so the voice has to be freed within this call and not by a fade over later
  // updates.
  system.OnComponentDestroyed(&audio);
  EXPECT_FALSE(again->IsAlive());
  EXPECT_TRUE(system.Vehicles().empty());
}

}  // namespace
