// The local player's aim target on a real match frame: two lines of soldiers 18 m apart, the
// local player (slot 0, an assault rifle that keeps its target and needs a line of sight) in the
// first, looking at the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <Engine/DataFolder.h>
#include <Engine/GameObject.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/ServiceCollection.h>
#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Kelvora/Engine/Input/Extensions.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/InputPolling/GameplayActionContext.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>
#include <Zr/Preferences.h>
#include <physics/Physics3D.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/TargetSelection/PlayerTargetSystem.h"

using namespace ZibbleRaiders;
using namespace ZibbleRaiders::InputActions;
using Kelvora::Engine::Input::ActionContext;
using Kelvora::Engine::Input::Extensions;
using Simkit::EntityRef;
using Simkit::FP;
using Simkit::FPVector3;

namespace {

// Hands out one frame as both verified and predicted, so an edit made by a test shows in the
// candidate list and in the component reads alike. Slot 0 is the only local player.
class OneFrameGame final : public InputPolling::IInputGame {
 public:
  explicit OneFrameGame(Simkit::Frame& frame) : m_frame(frame) {}
  int32_t LocalPlayerSlotCount() const override { return 1; }
  std::vector<Simkit::PlayerRef> LocalPlayers() const override { return {Simkit::PlayerRef::FromSlot(0)}; }
  bool IsLocalPlayer(Simkit::PlayerRef player) const override {
    return player == Simkit::PlayerRef::FromSlot(0);
  }
  Simkit::Frame* Verified() const override { return &m_frame; }
  Simkit::Frame* Predicted() const override { return &m_frame; }
  void SendCommand(int32_t, Simkit::DeterministicCommand&) override {}
  Simulation::InteractionData CheckInteraction(Simkit::Frame&, EntityRef) override { return {}; }

 private:
  // Not owned: the frame has to outlive this object.
  Simkit::Frame& m_frame;
};

// A view object per entity, at the entity's pose in the frame.
class FrameViews final : public Managers::IEntityViewCache {
 public:
  FrameViews(Zr::Engine::World& world, Simkit::Frame& frame) : m_world(world), m_frame(frame) {}
  void UpdateViews(Simkit::SessionRunner&) override {}
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  void Deinit() override {}
  Simkit::EntityView* GetView(EntityRef entity) override {
    Simkit::Transform3D pose{};
    // An entity without a transform has no view, and the system then refuses to aim with it.
    if (!m_frame.TryGet<Simkit::Transform3D>(entity, pose)) return nullptr;
    // One object per entity index, created at the first lookup and reused afterwards.
    Zr::Engine::GameObject*& object = m_views[entity.Index];
    if (object == nullptr) object = &m_world.CreateGameObject("view");
    auto* view = object->GetComponent<Simkit::EntityView>();
    if (view == nullptr) view = &object->AddComponent<Simkit::EntityView>();
    const auto f = [](FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); };
    // The pose is copied again at every lookup, so a soldier moved in the frame is seen at its new
    // place by the next update. A rotation the system gave the view is overwritten in the same
    // way.
    object->GetTransform().SetPositionAndRotation(
        {f(pose.Position.X), f(pose.Position.Y), f(pose.Position.Z)},
        glm::quat(f(pose.Rotation.W), f(pose.Rotation.X), f(pose.Rotation.Y), f(pose.Rotation.Z)));
    return view;
  }

 private:
  Zr::Engine::World& m_world;
  Simkit::Frame& m_frame;
  std::map<int32_t, Zr::Engine::GameObject*> m_views;
};

// Gives the input context a clock that stands at 0 and a fixed screen width, so results do not
// depend on the machine running the test.
class FakeEnvironment final : public InputPolling::IInputContextEnvironment {
 public:
  double Time() const override { return 0.0; }
  int ScreenWidth() const override { return 1920; }
  void SetCursorLocked(bool) override {}
  void SetDragThreshold(int) override {}
};

// Everything one test needs: a match frame, the input context and the fakes around them. The order
// of the members matters, since they are initialized in it: Frame is made by Fight, Devices takes
// Log, and Views and Game keep references to World and Frame.
struct Match {
  Simulation::Testing::FireFight Fight{ZR_CONTENT_DIR};
  std::unique_ptr<Simkit::Frame> Frame = Fight.MakeFrame();
  Zr::Engine::Logger Log;
  Zr::Engine::Input::InputSystem Devices{Log};
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> Provider;
  std::unique_ptr<GameplayActionContext> Context;
  Zr::Engine::World World;
  FrameViews Views{World, *Frame};
  OneFrameGame Game{*Frame};
  EntityRef Local;
  FPVector3 Camera;

  // Sets up the process-wide preferences, data path and entry module first, then builds the
  // services. The provider has to exist before the gameplay actions can be resolved from it for
  // the context.
  Match() {
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
    Zr::Engine::SetPersistentDataPath(std::filesystem::temp_directory_path());
    Zr::Registry::Instance().SetEntryModule(&InputPolling::Module());
    Kelvora::DependencyInjection::ServiceCollection services;
    Extensions::AddInputSystem(services, Devices, std::vector<std::string>{"Kelvora.", "ZibbleRaiders"});
    Provider = services.Build();
    Extensions::UseInputSystem(*Provider, ActionContext::Gameplay, {}, true);
    Context = std::make_unique<GameplayActionContext>(
        Provider->Resolve<IChangeSeat0Action>(), Provider->Resolve<IChangeSeat1Action>(),
        Provider->Resolve<IMoveAction>(), Provider->Resolve<IJumpAction>(), Provider->Resolve<IKickAction>(),
        Provider->Resolve<IInteractAction>(), Provider->Resolve<IShootAction>(),
        Provider->Resolve<IUtilityAction>(), Provider->Resolve<ILookAction>(),
        Provider->Resolve<ISwitchPlayerAction>(), Provider->Resolve<ICancelAction>(),
        std::make_shared<FakeEnvironment>());
    Local = Simulation::FindPlayerCharacter(*Frame, Simkit::PlayerRef::FromSlot(0));
    // The camera is placed once from the starting position and does not follow later moves. For a
    // player at (x, y, z) it is at (x, y + 2, z - 4).
    const FPVector3 at = Frame->Get<Simkit::Transform3D>(Local).Position;
    // Behind and above the player, as the match camera is.
    Camera = at + FPVector3{FP::Zero, FP::FromInt(2), FP::FromInt(-4)};
  }
  // The soldier of a slot.
  EntityRef Soldier(int32_t slot) {
    return Simulation::FindPlayerCharacter(*Frame, Simkit::PlayerRef::FromSlot(slot));
  }
  uint16_t IdOf(EntityRef e) { return Frame->Get<Simulation::AimTarget>(e).Id; }
  // Changes only the ground position; height and rotation stay. The transform is a copy, so it has
  // to be set back into the frame.
  void Move(EntityRef e, FP x, FP z) {
    Simkit::Transform3D t = Frame->Get<Simkit::Transform3D>(e);
    t.Position.X = x;
    t.Position.Z = z;
    Frame->Set<Simkit::Transform3D>(e, t);
  }
  // A disabled collider takes the soldier out of the candidate search while its AimTarget
  // component stays. A failed ASSERT here leaves this helper only, not the calling test.
  void SetCollider(EntityRef e, bool enabled) {
    Simkit::Physics::PhysicsCollider3D* collider = nullptr;
    ASSERT_TRUE(Frame->TryGetPointer(e, collider));
    collider->SetEnabled(enabled);
  }
  // Calls UpdateWith directly, so no gameplay manager is needed; the first call also creates the
  // system's heap.
  void Update(PlayerTargetSystem& system) { system.UpdateWith(Game, *Context, Views, Camera); }
};

// The enemy straight ahead of the local player (the same x in the other line).
EntityRef EnemyAhead(Match& m) {
  const FP x = m.Frame->Get<Simkit::Transform3D>(m.Local).Position.X;
  const int32_t team = Simulation::GetTeamId(*m.Frame, m.Local);
  // Starts at 1 because slot 0 is the local player.
  for (int32_t slot = 1; slot < Simulation::Testing::FireFight::PlayerCount; ++slot) {
    const EntityRef s = m.Soldier(slot);
    // Positions are fixed point, so comparing x for exact equality is reliable here.
    if (Simulation::GetTeamId(*m.Frame, s) != team && m.Frame->Get<Simkit::Transform3D>(s).Position.X == x)
      return s;
  }
  // The caller has to check for None, as the first test does.
  return EntityRef::None;
}

// Another enemy, moved 2 m aside of the one ahead: in the aim cone, with a lower score.
EntityRef EnemyBeside(Match& m, EntityRef ahead) {
  const FPVector3 enemy = m.Frame->Get<Simkit::Transform3D>(ahead).Position;
  const int32_t team = Simulation::GetTeamId(*m.Frame, m.Local);
  for (int32_t slot = 1; slot < Simulation::Testing::FireFight::PlayerCount; ++slot) {
    const EntityRef s = m.Soldier(slot);
    if (s == ahead || Simulation::GetTeamId(*m.Frame, s) == team) continue;
    // At 18 m, 2 m to the side is about 6 degrees off the straight line, and the distance grows
    // only to about 18.1 m. The move changes the frame for the rest of the test.
    m.Move(s, enemy.X + FP::FromInt(2), enemy.Z);
    return s;
  }
  return EntityRef::None;
}

}  // namespace

// Follows the choice through three scenes: the enemy ahead, the same with a second enemy beside
// it, and the same with the line to the first one blocked. Each scene uses a new system, because
// one that already has a target might keep it and skip the search.
TEST(PlayerTargetSelection, TheBestCandidateInSightOfWeaponAndCameraIsChosen) {
  Match m;
  const EntityRef ahead = EnemyAhead(m);
  ASSERT_FALSE(ahead.IsNone());

  PlayerTargetSystem fresh;
  m.Update(fresh);
  EXPECT_TRUE(m.Context->ShootingEnabled());
  EXPECT_EQ(fresh.Aiming.TargetEntity, ahead);
  EXPECT_EQ(fresh.Aiming.AimTargetId, m.IdOf(ahead));
  EXPECT_EQ(m.Context->AimTargetId(), m.IdOf(ahead));
  EXPECT_NE(fresh.TargetEntityView(), nullptr);
  EXPECT_EQ(fresh.Aiming.AimParams.Entity, m.Local);

  // An enemy soldier that is no target of its own stands between them: the weapon's sight is blocked and
  // the next best candidate, beside it, is taken.
  const EntityRef beside = EnemyBeside(m, ahead);
  // With both enemies available the one ahead still wins, so the later switch to the other can
  // only come from the blocker.
  PlayerTargetSystem again;
  m.Update(again);
  EXPECT_EQ(again.Aiming.TargetEntity, ahead);
  const FPVector3 local = m.Frame->Get<Simkit::Transform3D>(m.Local).Position;
  const FPVector3 enemy = m.Frame->Get<Simkit::Transform3D>(ahead).Position;
  EntityRef blocker = EntityRef::None;
  // Takes the first enemy that is neither of the two candidates, stopping as soon as one is found.
  for (int32_t slot = 1; slot < Simulation::Testing::FireFight::PlayerCount && blocker.IsNone(); ++slot)
    if (const EntityRef s = m.Soldier(slot);
        s != ahead && s != beside &&
        Simulation::GetTeamId(*m.Frame, s) != Simulation::GetTeamId(*m.Frame, m.Local))
      blocker = s;
  // Without the component the search no longer lists the soldier, yet its body still stands in the
  // way of the sight test.
  m.Frame->Remove<Simulation::AimTarget>(blocker);

  Simkit::Transform3D between = m.Frame->Get<Simkit::Transform3D>(blocker);
  between.Position = (local + enemy) / 2;
  m.Frame->Set<Simkit::Transform3D>(blocker, between);
  PlayerTargetSystem blocked;
  m.Update(blocked);
  EXPECT_TRUE(m.Context->ShootingEnabled());
  EXPECT_EQ(blocked.Aiming.TargetEntity, beside);
  EXPECT_EQ(m.Context->AimTargetId(), m.IdOf(beside));
}

// The camera starts 2 m above the player's position, so lowering it by 40 m puts it 38 m below.
// Candidates then pass the weapon stage and fail the camera stage.
TEST(PlayerTargetSelection, ATargetHiddenFromTheCameraIsRejected) {
  Match m;
  // Under the ground the camera sees no point of any soldier, though the weapon sees them all.
  m.Camera.Y = m.Camera.Y - FP::FromInt(40);
  PlayerTargetSystem system;
  m.Update(system);
  // Finding no target does not forbid shooting. The update counts as successful, so id 0 is
  // written to the input instead of the last id being kept.
  EXPECT_TRUE(m.Context->ShootingEnabled());
  EXPECT_EQ(system.Aiming.AimTargetId, 0);
  EXPECT_EQ(system.Aiming.TargetEntity, EntityRef::None);
  EXPECT_EQ(m.Context->AimTargetId(), 0);
}

// Uses one system over several updates, since the target to keep is remembered in its `Aiming`
// state, and a second, new system to show what a search without that memory would choose.
TEST(PlayerTargetSelection, AValidCurrentTargetIsKeptOverABetterOne) {
  Match m;
  const EntityRef ahead = EnemyAhead(m);
  const EntityRef beside = EnemyBeside(m, ahead);
  // Without the best candidate in the search the one beside it is chosen...
  m.SetCollider(ahead, false);
  PlayerTargetSystem keeping;
  m.Update(keeping);
  const EntityRef other = keeping.Aiming.TargetEntity;
  // If the first choice were not the enemy beside, the later checks would say nothing about
  // keeping a worse target, so the test stops here.
  ASSERT_EQ(other, beside);
  m.SetCollider(ahead, true);
  PlayerTargetSystem fresh;
  m.Update(fresh);
  // Proves that the enemy ahead is selectable again and scores higher, so what `keeping` does next
  // is not for lack of a better candidate.
  EXPECT_EQ(fresh.Aiming.TargetEntity, ahead);
  // ... and kept while it validates, though the best is back.
  m.Update(keeping);
  EXPECT_EQ(keeping.Aiming.TargetEntity, other);
  EXPECT_EQ(m.Context->AimTargetId(), m.IdOf(other));
  // Out of the weapon's range it no longer validates, and the best is taken.
  m.Move(other, FP::FromInt(50), FP::FromInt(200));
  // Validation fails and the search runs within the same update, so there is no update without a
  // target in between.
  m.Update(keeping);
  EXPECT_EQ(keeping.Aiming.TargetEntity, ahead);
}

// Contrasts the two places a target id lives in: `Aiming` is reset when shooting is refused, while
// the input context keeps the last id it was given.
TEST(PlayerTargetSelection, AStateThatForbidsTheWeaponStopsShootingButKeepsTheLastId) {
  Match m;
  PlayerTargetSystem system;
  m.Update(system);
  const uint16_t id = m.Context->AimTargetId();
  // The id has to be non-zero, or the comparison at the end would also hold for a context that had
  // been cleared.
  ASSERT_NE(id, 0);
  Simulation::Character* c = nullptr;
  ASSERT_TRUE(m.Frame->TryGetPointer(m.Local, c));
  // Written through the pointer straight into the frame, so the next update reads the new state.
  c->State = Simulation::CharacterState::Downed;
  m.Update(system);
  EXPECT_FALSE(m.Context->ShootingEnabled());
  EXPECT_EQ(system.Aiming.AimTargetId, 0);
  EXPECT_EQ(system.Aiming.AimEntityView, nullptr);
  EXPECT_EQ(m.Context->AimTargetId(), id);
  // No character at all: the same.
  m.Frame->Remove<Simulation::Character>(m.Local);
  // Now the update already ends at the character lookup, before any view or weapon is considered.
  m.Update(system);
  EXPECT_FALSE(m.Context->ShootingEnabled());
}

// Covers the choice of the aiming entity: an existing vehicle takes the character's place even if
// it cannot aim, and a destroyed one does not.
TEST(PlayerTargetSelection, APilotAimsWithItsVehicleAndWithItselfOnceTheVehicleIsGone) {
  Match m;
  Simulation::Character* c = nullptr;
  ASSERT_TRUE(m.Frame->TryGetPointer(m.Local, c));
  // A vehicle without a loadout of its own: nothing to aim with, so no shooting.
  const EntityRef vehicle = m.Frame->Create();
  // The transform gives the vehicle a view, so the update gets past the view lookup and is refused
  // for the missing loadout.
  m.Frame->Add<Simkit::Transform3D>(vehicle, m.Frame->Get<Simkit::Transform3D>(m.Local));
  c->PilotedVehicle = vehicle;
  PlayerTargetSystem system;
  m.Update(system);
  EXPECT_FALSE(m.Context->ShootingEnabled());
  // Gone: the character aims again.
  m.Frame->Destroy(vehicle);
  // The vehicle has to be really gone before the next update, which the assertion below confirms.
  // The character still holds the old reference, so this also tests the existence check on it.
  m.Frame->CommitDestroys();
  ASSERT_FALSE(m.Frame->Exists(vehicle));
  m.Update(system);
  EXPECT_TRUE(m.Context->ShootingEnabled());
  EXPECT_EQ(system.Aiming.AimParams.Entity, m.Local);
}
