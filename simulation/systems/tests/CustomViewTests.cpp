#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>
#include <ZibbleRaiders/Simulation/Systems/Population/CharacterSpawnSystem.h>

#include "MatchFixture.h"
#include "SessionSupport.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::MatchWorld;

// What the client's receiver was told, and the views it holds by id with the frames they were
// made and destroyed in; a view that was not created after all is forgotten.
struct ViewLog final : ICustomViewCallbacks {
  struct Life {
    std::int32_t Created = 0, Destroyed = 0;
    friend bool operator==(const Life&, const Life&) = default;
  };
  std::vector<std::string> Calls;
  std::map<std::int32_t, Life> Views;
  void Note(const char* what, const CustomViewProxy& v) {
    Calls.push_back(std::string(what) + " " + std::to_string(v.ViewId));
  }
  void OnViewCreated(Frame& f, CustomViewProxy& v) override {
    Note("created", v), Views[v.ViewId] = {f.Number(), 0};
  }
  void OnViewNotCreated(Frame&, CustomViewProxy& v) override {
    Note("not-created", v), Views.erase(v.ViewId);
  }
  void OnViewEntityReassigned(Frame&, CustomViewProxy& v) override { Note("reassigned", v); }
  void OnViewBeforeDestroy(Frame&, CustomViewProxy& v) override { Note("before-destroy", v); }
  void OnViewDestroyed(Frame& f, CustomViewProxy& v) override {
    Note("destroyed", v), Views[v.ViewId].Destroyed = f.Number();
  }
  void OnViewNotDestroyed(Frame&, CustomViewProxy& v) override {
    Note("not-destroyed", v), Views[v.ViewId].Destroyed = 0;
  }
  // The views as of a verified frame: made by then, destroyed by then or not.
  std::map<std::int32_t, Life> AsOf(std::int32_t frame) const {
    std::map<std::int32_t, Life> out;
    for (const auto& [id, life] : Views)
      if (life.Created <= frame) out[id] = {life.Created, life.Destroyed <= frame ? life.Destroyed : 0};
    return out;
  }
};

// Marks with a custom view come and go with the players' view yaw, which the scripted players turn
// every tick and a prediction holds still: a yaw in one sector makes a mark or removes the slot's
// oldest one.
struct MarkDriver final : Simkit::SystemPerFrame {
  MarkDriver() : Simkit::SystemPerFrame("MarkDriver") {}
  void Update(Frame& f) override {
    for (std::int32_t slot = 0; slot < f.PlayerCount(); ++slot) {
      if ((GetPlayerInput(f, slot).RotX / 1000) % 9 != 0) continue;
      EntityRef player{};
      if (!FindPlayerEntity(f, PlayerRef::FromSlot(slot), player)) continue;
      EntityRef oldest{};
      for (auto [e, view, owner] : f.Filter<CustomView, Owner>())
        if (owner->OwnerPlayer == player && !oldest.IsValid()) oldest = e;
      if (oldest.IsValid() && f.Number() % 2 == 0) {
        f.Destroy(oldest);
        continue;
      }
      const EntityRef mark = f.Create();
      f.Add<Owner>(mark, Owner{player, player});
      f.Add<CustomView>(mark);
    }
    // Verified frames only: a spawn request is executed there.
    if (!f.IsVerified()) return;
    for (auto [e, player] : f.Filter<Player>())
      if (!f.Exists(player->ControlledCharacter))
        f.Signal(&ISignalSpawnCharacter::SpawnCharacter, e, AssetRef<ClassConfig>{1200},
                 AssetRef<EntityPrototype>{1310}, AssetRef<EntityPrototype>{1330}, ItemIdText{}, ItemIdText{},
                 ItemIdText{});
  }
};

// A world of only the view timeline and a system that makes and removes views.
struct ViewWorld {
  Simkit::AssetDB Assets;
  RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
  CustomViewSystem* Views = nullptr;
  ViewLog Log;
  std::unique_ptr<Frame> Verified, Predicted;
  std::function<void(Frame&)> Act;

  struct Acting final : Simkit::SystemPerFrame {
    ViewWorld* World;
    explicit Acting(ViewWorld* w) : Simkit::SystemPerFrame("Acting"), World(w) {}
    void Update(Frame& f) override {
      if (World->Act) World->Act(f);
    }
  };

  ViewWorld() {
    RegisterGameTypes();
    Views = &Schedule.Add<CustomViewSystem>();
    Schedule.Add<Acting>(this);
    Schedule.Add<CustomViewSystemFrameEnd>();
    Simkit::FrameContext context{&Schedule, &Assets, &Runtime, nullptr};
    Verified = std::make_unique<Frame>(MakeFrameConfig(), context);
    Predicted = std::make_unique<Frame>(MakeFrameConfig(), context);
    Verified->SetDeltaTime(FP::One / 60);
    Schedule.Init(*Verified);
    Views->SetCallbackReceiver(&Log);
    Views->SetInitialFrame(*Verified);
  }
  void Step(Frame& f, std::int32_t number, bool verified, const std::function<void(Frame&)>& act) {
    Act = act;
    f.SetNumber(number);
    f.SetVerified(verified);
    Schedule.Update(f);
    Act = nullptr;
  }
  // Predicts ahead from the verified frame.
  void Predict(std::int32_t number, const std::function<void(Frame&)>& act) {
    if (number == Verified->Number() + 1) Predicted->CopyFrom(*Verified);
    Step(*Predicted, number, false, act);
  }
};

EntityRef MakeView(Frame& f, EntityRef owner = {}) {
  const EntityRef e = f.Create();
  if (owner.IsValid()) f.Add<Owner>(e, Owner{owner, owner});
  f.Add<CustomView>(e);
  return e;
}

TEST(GameCustomViews, IdsRepeatForTheSameEntitiesOfAFrameAndCallbacksOnlyForChanges) {
  ViewWorld w;
  EntityRef a{}, b{};
  w.Predict(1, [&](Frame& f) {
    a = MakeView(f);
    b = MakeView(f);
    const EntityRef fleeting = MakeView(f);
    f.Destroy(fleeting);
    f.Remove<CustomView>(fleeting);  // made and gone within the frame: never a view
  });
  const std::int32_t idA = w.Predicted->Get<CustomView>(a).ViewId;
  EXPECT_EQ(w.Predicted->Get<CustomView>(b).ViewId, idA + 1);  // base × 31, then + 1
  EXPECT_EQ(w.Log.Calls, (std::vector<std::string>{"created " + std::to_string(idA),
                                                   "created " + std::to_string(idA + 1)}));
  // The verified frame makes them again under other references: no new views, only re-binding.
  w.Log.Calls.clear();
  w.Step(*w.Verified, 1, true, [&](Frame& f) {
    f.Create();  // shifts the references
    MakeView(f);
    MakeView(f);
  });
  EXPECT_EQ(w.Log.Calls, (std::vector<std::string>{"reassigned " + std::to_string(idA),
                                                   "reassigned " + std::to_string(idA + 1)}));
  EXPECT_EQ(w.Views->ViewCount(), 2u);
}

TEST(GameCustomViews, MispredictedCreationsAndDestructionsAreTakenBack) {
  ViewWorld w;
  EntityRef kept{};
  w.Step(*w.Verified, 1, true, [&](Frame& f) { kept = MakeView(f); });
  const std::int32_t keptId = w.Verified->Get<CustomView>(kept).ViewId;
  // The prediction of frame 2 destroys the kept view and makes a new one.
  w.Predict(2, [&](Frame& f) {
    f.Destroy(kept);
    MakeView(f);
  });
  w.Predict(3, [](Frame&) {});
  EXPECT_EQ(w.Views->GetView(keptId)->DestroyedFrame, 2);
  // The verified frame 2 does neither: the new view was not created, the kept one not destroyed.
  w.Log.Calls.clear();
  w.Step(*w.Verified, 2, true, [](Frame&) {});
  ASSERT_EQ(w.Log.Calls.size(), 2u);
  EXPECT_EQ(w.Log.Calls[0].rfind("not-created ", 0), 0u);
  EXPECT_EQ(w.Log.Calls[1], "not-destroyed " + std::to_string(keptId));
  EXPECT_EQ(w.Views->GetView(keptId)->DestroyedFrame, 0);
  // A destruction that the verified frame repeats is final without a second callback.
  w.Log.Calls.clear();
  w.Predict(3, [&](Frame& f) { f.Destroy(kept); });
  EXPECT_EQ(w.Log.Calls, (std::vector<std::string>{"before-destroy " + std::to_string(keptId),
                                                   "destroyed " + std::to_string(keptId)}));
  w.Log.Calls.clear();
  w.Step(*w.Verified, 3, true, [&](Frame& f) { f.Destroy(kept); });
  EXPECT_TRUE(w.Log.Calls.empty());
  EXPECT_EQ(w.Views->GetView(keptId), nullptr);
  // Verified frames come in order.
  EXPECT_THROW(w.Step(*w.Verified, 5, true, [](Frame&) {}), AssertionError);
}

// Without a receiver (a headless peer) a frame restored from an earlier snapshot starts the
// timeline anew: the views it makes again are not taken for the old timeline's.
TEST(GameCustomViews, WithoutAReceiverARestoredFrameMakesItsViewsAgain) {
  ViewWorld w;
  w.Views->SetCallbackReceiver(nullptr);
  const auto snapshot = w.Verified->Serialize();
  EntityRef made{};
  w.Step(*w.Verified, 1, true, [&](Frame& f) { made = MakeView(f); });
  const std::int32_t id = w.Verified->Get<CustomView>(made).ViewId;
  w.Step(*w.Verified, 2, true, [](Frame&) {});
  w.Verified->Deserialize(snapshot.data(), snapshot.size());
  ASSERT_NO_THROW(w.Step(*w.Verified, 1, true, [&](Frame& f) { made = MakeView(f); }));
  EXPECT_EQ(w.Verified->Get<CustomView>(made).ViewId, id);
  EXPECT_EQ(w.Views->ViewCount(), 1u);
}

// ---- sessions ----

struct MatchGame final : Simkit::IGameDefinition {
  static inline RuntimeConfig Config{};
  static inline const Simkit::AssetDB* Assets = nullptr;

  RuntimeInfo Describe(const void* rc) const override {
    const auto& c = *static_cast<const RuntimeConfig*>(rc);
    return {c.Seed, c.SimulationConfig.Id, 0};
  }
  Simkit::FrameConfig GetFrameConfig() const override { return MakeFrameConfig(); }
  const Simkit::InputLayout& GetInputLayout() const override { return m_layout; }
  void BuildSchedule(Simkit::SystemSchedule& s, const Simkit::SystemsConfig& kit,
                     const Simkit::SystemFactory& factory) const override {
    Simkit::SystemsConfig rest;
    for (const auto& e : kit.Systems)
      if (e.Type != "PhysicsSystem3D") rest.Systems.push_back(e);
    s.Add(MakePhysicsSystem(*Assets, Config));
    factory.AddTo(s, rest);
    s.Add<CustomViewSystem>();
    s.Add<MarkDriver>();
    AddSystemsUser(s);
  }
  void RegisterCommands(Simkit::CommandRegistry& registry) const override {
    Simulation::RegisterCommands(registry);
  }
  std::vector<std::uint8_t> EncodeRuntimeConfig(const void* rc) const override {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &static_cast<const RuntimeConfig*>(rc)->Seed, 4);
    return b;
  }
  std::shared_ptr<const void> DecodeRuntimeConfig(std::span<const std::uint8_t> bytes) const override {
    if (bytes.size() != 4) throw Simkit::FormatError("bad runtime config");
    auto rc = std::make_shared<RuntimeConfig>(Config);
    std::memcpy(&rc->Seed, bytes.data(), 4);
    return rc;
  }

 private:
  Simkit::InputLayout m_layout = SessionSupport::MakeLayout();
};

struct Match {
  std::unique_ptr<Simkit::SessionRunner> Runner;
  std::map<std::int32_t, std::uint64_t> Checksums;
  ViewLog Log;
  Simkit::CallbackSubscription Started, Simulated;
};

std::unique_ptr<Match> StartMatch(SessionSupport::ScriptServer& server, SessionSupport::FakeClock& clock,
                                  const Simkit::AssetDB& assets) {
  auto match = std::make_unique<Match>();
  Simkit::SessionStartArgs a;
  a.Game = std::make_shared<MatchGame>();
  a.Assets = &assets;
  a.RuntimeConfig = std::make_shared<RuntimeConfig>(MatchGame::Config);
  a.Mode = Simkit::SessionMode::Multiplayer;
  a.Communicator = server.Connect();
  a.PlayerCount = 20;
  a.ClientId = "test";
  a.DeltaTime = Simkit::DeltaTimeType::EngineDeltaTime;
  a.EngineClockMicros = [&clock] { return clock.Micros; };
  match->Runner = Simkit::SessionRunner::Start(std::move(a));
  Match* m = match.get();
  match->Started = Simkit::SessionCallbacks::SubscribeGameStarted([m](Simkit::SessionRunner& r) {
    if (&r != m->Runner.get()) return;
    auto* views = r.Schedule().FindSystem<CustomViewSystem>();
    views->SetCallbackReceiver(&m->Log);
    views->SetInitialFrame(*r.Verified());
  });
  match->Simulated =
      Simkit::SessionCallbacks::SubscribeSimulateFinished([m](Simkit::SessionRunner& r, Frame& f) {
        if (&r == m->Runner.get() && f.IsVerified()) m->Checksums[f.Number()] = f.CalculateChecksum();
      });
  return match;
}

// Twenty scripted players run, jump, kick and drop marks for ten seconds on the practice map; one
// client predicts one to eight frames ahead and rolls back all the time, the other never predicts.
TEST(GameCustomViews, TwentyCharactersAndTheirViewsMatchWithAndWithoutRollbacks) {
  MatchWorld content(MatchWorld::Ground::PracticeMap);
  MatchGame::Assets = &content.Assets;
  MatchGame::Config = content.Runtime;
  SessionSupport::FakeClock clock;
  SessionSupport::ScriptServer server;
  for (std::int32_t slot = 0; slot < 20; ++slot) server.ScriptedSlots.push_back(slot);
  auto predicting = StartMatch(server, clock, content.Assets);
  auto straight = StartMatch(server, clock, content.Assets);
  straight->Runner->LocalConfig().MaxPredictedFrames = 0;
  constexpr int kTicks = 10 * 60;
  while (server.Released() < kTicks) {
    predicting->Runner->LocalConfig().MaxPredictedFrames = 1 + (server.Released() / 40) % 8;
    clock.AdvanceTicks(1);
    predicting->Runner->Update();
    straight->Runner->Update();
    server.Release();
    ASSERT_TRUE(predicting->Runner->IsRunning()) << predicting->Runner->ShutdownMessage();
    ASSERT_TRUE(straight->Runner->IsRunning()) << straight->Runner->ShutdownMessage();
  }
  clock.AdvanceTicks(1);
  predicting->Runner->Update();
  straight->Runner->Update();

  ASSERT_GE(straight->Checksums.size(), static_cast<std::size_t>(kTicks));
  EXPECT_EQ(predicting->Checksums, straight->Checksums);
  EXPECT_GT(predicting->Runner->Stats().Rollbacks, 100);
  Frame& last = *straight->Runner->Verified();
  EXPECT_EQ(last.Count<Character>(), 20);
  // The client holds the same views with the same lives: what a rollback created or destroyed by
  // mistake was taken back.
  const std::int32_t verified = straight->Runner->Verified()->Number();
  ASSERT_EQ(predicting->Runner->Verified()->Number(), verified);
  EXPECT_GT(straight->Log.AsOf(verified).size(), 20u);
  EXPECT_EQ(predicting->Log.AsOf(verified), straight->Log.AsOf(verified));
  std::int32_t takenBack = 0;
  for (const std::string& call : predicting->Log.Calls) takenBack += call.rfind("not-", 0) == 0 ? 1 : 0;
  EXPECT_GT(takenBack, 10);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
