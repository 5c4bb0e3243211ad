/*
 * Runs SessionRunner against an in-process input relay and a fake clock, so a test decides when
 * time passes and when verified input arrives. In the usual round the clock moves, the runners
 * update and send, and the server then releases input sets that wait for the runners' next update.
 * Results are read from session callbacks, runner stats, frame checksums and the messages the
 * server kept. Later tests leave the runner aside and work directly on frames, kit systems,
 * commands, protocol messages and settings. The test systems are steered through static fields,
 * which the fixture puts back between tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "SessionSupport.h"
#include "simkit/AssetJson.h"
#include "simkit/KitSystems.h"

using namespace Simkit;
using namespace SessionSupport;

namespace {

// ThrowAt and GameResultAt are static and would leak into the next test, so they return to -1
// here. ThrowSystem::OnVerified is not reset, so a test that sets ThrowAt has to set it too.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestWorld::Register();
    ThrowSystem::ThrowAt = -1;
  }
  void TearDown() override {
    ThrowSystem::ThrowAt = -1;
    EventSystem::GameResultAt = -1;
  }

  // One fake-clock tick: every runner updates, then the server releases `release` ticks.
  static void Step(FakeClock& clock, ScriptServer& server, std::initializer_list<SessionRunner*> runners,
                   int release = 1) {
    // The order is part of the tests. Input sent during Update reaches the server before it
    // releases the next tick, and the released set stays in the outbox until the following Update.
    // After the last Step one set is therefore still unread.
    clock.AdvanceTicks(1);
    for (SessionRunner* r : runners) r->Update();
    // A release count of 0 lets time pass without verified input, and 2 hands the runner two sets
    // for its next update.
    for (int i = 0; i < release; ++i) server.Release();
  }
};

// Verified checksums by frame number.
struct ChecksumLog {
  // Ordered by frame, so two logs can be compared as a whole and begin() is the first verified
  // frame seen.
  std::map<int32_t, uint64_t> Sums;
  CallbackSubscription Sub;
  // The callback keeps this pointer, so a log must stay where it was constructed and not be copied
  // or moved.
  explicit ChecksumLog(SessionRunner* runner) {
    Sub = SessionCallbacks::SubscribeSimulateFinished([this, runner](SessionRunner& r, Frame& f) {
      // The callbacks are shared by all sessions in the process, so frames of another runner have
      // to be filtered out, as do predicted ones.
      if (&r == runner && f.IsVerified()) Sums[f.Number()] = f.CalculateChecksum();
    });
  }
};

}  // namespace

TEST_F(SessionTest, InputWireFormIsFiftyThreeBitsAndRebuildsButtons) {
  const InputLayout layout = MakeLayout();
  // 8 + 8 + 16 + 16 bits of fields plus one bit for each of the five buttons make 53, which needs
  // 7 bytes with 3 bits to spare.
  EXPECT_EQ(layout.BitCount(), 53);
  EXPECT_EQ(layout.ByteCount(), 7u);
  TestWorld::TestInput in{};
  in.MoveX = -127;
  in.MoveY = 63;
  in.AimTargetId = 4242;
  in.RotX = 49152;
  // Only the down bit fits on the wire, so the 5 is lost and the receiver has to work out the
  // press from its own frame numbers.
  in.Buttons[1].Update(5, true);  // Jump down since frame 5
  const auto wire = layout.Encode(reinterpret_cast<const std::byte*>(&in));

  TestWorld::TestInput slot{};
  // Applied on top of a slot whose button is up, so the change to down counts as a press in frame
  // 9. Applying the same bytes for frame 10 finds the button already down, which is why slot must
  // be reused and not cleared.
  layout.Apply(wire, reinterpret_cast<std::byte*>(&slot), 9);
  EXPECT_EQ(slot.MoveX, -127);
  EXPECT_EQ(slot.MoveY, 63);
  EXPECT_EQ(slot.AimTargetId, 4242);
  EXPECT_EQ(slot.RotX, 49152);
  EXPECT_TRUE(slot.Buttons[1].IsDown());
  EXPECT_TRUE(slot.Buttons[1].WasPressed());  // pressed in frame 9 as the receiver sees it
  layout.Apply(wire, reinterpret_cast<std::byte*>(&slot), 10);
  EXPECT_TRUE(slot.Buttons[1].IsDown());
  EXPECT_FALSE(slot.Buttons[1].WasPressed());
  EXPECT_FALSE(slot.Buttons[0].IsDown());
  // Six bytes are one short of the layout's seven.
  EXPECT_THROW(layout.Apply(std::vector<uint8_t>(6), reinterpret_cast<std::byte*>(&slot), 11),
               ArgumentOutOfRangeError);
}

// Two clients get the same verified input sets; one predicts up to 1..8 frames ahead and rolls
// back on every update, the other never predicts. Two minutes of match give the same verified
// checksums on every frame.
TEST_F(SessionTest, RollbacksOfOneToEightFramesGiveTheSameVerifiedChecksumsAsAStraightRun) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {2, 3};
  auto predicting = StartOnline(server, clock);
  auto straight = StartOnline(server, clock);
  // With no prediction allowed this runner has nothing to roll back, which makes it the reference.
  straight->LocalConfig().MaxPredictedFrames = 0;
  ChecksumLog a(predicting.get()), b(straight.get());
  std::set<int32_t> rollbackLengths;
  // Fires for both runners, and each asks for its own player. The script holds slots 2 and 3, so
  // the server hands out 0 and 1.
  CallbackSubscription started = SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) {
    r.AddPlayer(0, {1, 2, 3});
  });

  // Two minutes at 60 ticks a second, 7200 ticks.
  constexpr int kTicks = 2 * 60 * 60;
  for (int i = 0; server.Released() < kTicks; ++i) {
    // The lead changes every 90 ticks, cycling through 1..8.
    predicting->LocalConfig().MaxPredictedFrames = 1 + (server.Released() / 90) % 8;
    // Both values are read before the step because the update overwrites them.
    const int32_t head = predicting->Stats().PredictedFrame;
    const int32_t before = predicting->Stats().Rollbacks;
    Step(clock, server, {predicting.get(), straight.get()});
    // The rollback goes back to the frame verified before this update, one below the current
    // VerifiedFrame. With a head of 13 and frame 11 just verified, 13 - (11 - 1) gives 3 frames
    // undone. A head of 0 means nothing had been predicted yet.
    if (predicting->Stats().Rollbacks != before && head > 0)
      rollbackLengths.insert(head - (predicting->Stats().VerifiedFrame - 1));
    ASSERT_TRUE(predicting->IsRunning()) << predicting->ShutdownMessage();
    ASSERT_TRUE(straight->IsRunning()) << straight->ShutdownMessage();
  }
  // The set released by the last Step is still in both outboxes; one more update lets the runners
  // verify it.
  clock.AdvanceTicks(1);
  predicting->Update();
  straight->Update();

  // Guards the comparison below, since two logs that are both empty or cut short would be equal
  // too.
  ASSERT_GE(a.Sums.size(), static_cast<size_t>(kTicks));
  EXPECT_EQ(a.Sums, b.Sums);
  for (int32_t n = 1; n <= 8; ++n)
    EXPECT_TRUE(rollbackLengths.count(n)) << "no rollback of " << n << " frames";
  // More resimulated frames than ticks means that rollbacks were the normal case here, not a rare
  // one.
  EXPECT_GT(predicting->Stats().ResimulatedFrames, kTicks);
  EXPECT_EQ(straight->Stats().ResimulatedFrames, 0);
  EXPECT_EQ(predicting->Stats().DesyncFrame, 0);
  // Both players joined and play: the spawn system created entities from their buttons.
  EXPECT_EQ(predicting->LocalPlayers().size(), 1u);
  EXPECT_GT(predicting->Verified()->Globals<TestWorld::Globals>().Ticks, 7000u);
}

TEST_F(SessionTest, EveryRaisedEventIsCanceledOrConfirmedExactlyOnce) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {1, 2, 3};
  auto runner = StartOnline(server, clock);
  runner->LocalConfig().MaxPredictedFrames = 5;
  CallbackSubscription started =
      SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) { r.AddPlayer(0, {}); });
  EventDispatcher& events = SessionCallbacks::Events();
  // A count rather than a flag, so a pair that is raised again before it is settled stays open
  // until each raise has been answered.
  std::map<std::pair<int32_t, uint64_t>, int> open;  // (frame, hash) -> raised, not settled
  int raised = 0, canceled = 0, confirmed = 0, verifiedOnlyPredicted = 0, stableCanceled = 0;
  std::set<int32_t> confirmedTicks;
  auto onRaise = [&](const EventInfo& i) {
    ++raised;
    ++open[{i.FrameNumber, i.Hash}];
    EXPECT_EQ(i.Game, runner.get());
  };
  // Settles one raise and drops the pair at zero, so whatever remains in open was raised and never
  // answered. The ASSERT returns only from this lambda, which is enough to keep the end iterator
  // from being used.
  auto settle = [&](const EventInfo& i) {
    auto it = open.find({i.FrameNumber, i.Hash});
    ASSERT_NE(it, open.end()) << "settled an event that was not raised";
    if (--it->second == 0) open.erase(it);
  };
  // this serves as the listener key for all five subscriptions, so a single call can remove them
  // together.
  [[maybe_unused]] const auto s1 =
      events.Subscribe<EvTick>(this, [&](const EvTick&, const EventInfo& i) { onRaise(i); });
  [[maybe_unused]] const auto s2 =
      events.SubscribeCanceled<EvTick>(this, [&](const EvTick&, const EventInfo& i) {
        ++canceled;
        EXPECT_FALSE(i.Verified);
        settle(i);
      });
  [[maybe_unused]] const auto s3 =
      events.SubscribeConfirmed<EvTick>(this, [&](const EvTick& e, const EventInfo& i) {
        ++confirmed;
        EXPECT_TRUE(i.Flags & EventFlagSynced);
        // EvTick is raised once per frame, so a second confirmation for the same tick would be a
        // duplicate even if its sum differed.
        EXPECT_TRUE(confirmedTicks.insert(e.Tick).second) << "tick " << e.Tick << " confirmed twice";
        settle(i);
      });
  [[maybe_unused]] const auto s4 =
      events.Subscribe<EvVerified>(this, [&](const EvVerified&, const EventInfo& i) {
        // EvVerified is marked VerifiedOnly, so a delivery from a predicted frame is an error.
        if (!i.Verified) ++verifiedOnlyPredicted;
      });
  // EvStable carries only the tick. Running the frame again with other input raises the same
  // event, so there is nothing to cancel.
  [[maybe_unused]] const auto s5 =
      events.SubscribeCanceled<EvStable>(this, [&](const EvStable&, const EventInfo&) { ++stableCanceled; });

  while (server.Released() < 600) Step(clock, server, {runner.get()}, server.Released() % 3 == 0 ? 2 : 1);
  // The handlers refer to locals of this test by reference and must be gone before it returns.
  events.UnsubscribeListener(this);

  EXPECT_GT(canceled, 100);  // remote input changes every tick, so predictions are taken back
  EXPECT_EQ(stableCanceled, 0);
  EXPECT_EQ(verifiedOnlyPredicted, 0);
  // Each verified frame confirms exactly one EvTick, so the number of distinct ticks equals the
  // last verified frame.
  EXPECT_EQ(static_cast<int32_t>(confirmedTicks.size()), runner->Stats().VerifiedFrame);
  // What is still open belongs to frames not yet verified.
  for (const auto& [key, n] : open) EXPECT_GT(key.first, runner->Stats().VerifiedFrame);
  // The books must balance: each raise ended as canceled, confirmed or still open. Counting pairs
  // with open.size() also fails the test if one pair is left with more than one open raise.
  EXPECT_EQ(raised, canceled + confirmed + static_cast<int>(open.size()));
}

// Predicted frames raise it too, but only the verified frame's reaches the server, once.
TEST_F(SessionTest, AVerifiedGameResultIsReportedToTheServerOnce) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {1, 2, 3};
  // Set before the runner exists, so that both the predicted and the verified run of frame 30 see
  // it.
  EventSystem::GameResultAt = 30;
  auto runner = StartOnline(server, clock);
  CallbackSubscription started =
      SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) { r.AddPlayer(0, {1}); });
  // Runs well past frame 30, leaving time for a second report to show up if there were one.
  while (server.Released() < 60) {
    Step(clock, server, {runner.get()});
    ASSERT_TRUE(runner->IsRunning()) << runner->ShutdownMessage();
  }
  // Precondition of the test: had the runner not been ahead of the verified frame, one report
  // would prove nothing about predicted results.
  EXPECT_GT(runner->Stats().PredictedFrame, runner->Stats().VerifiedFrame) << "the frame was predicted first";
  std::vector<Protocol::GameResult> reports;
  // Received holds messages of all types, so the reports have to be picked out before they are
  // counted.
  for (const auto& m : server.Received)
    if (Protocol::PeekType(m) == Protocol::MessageType::GameResult) {
      Protocol::GameResult g;
      Protocol::Decode(m, g);
      reports.push_back(g);
    }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Tick, 30);
  EXPECT_EQ(reports[0].Result, 3);
}

// The server released the command's tick without the client's input (it came too late): the
// command is not lost with it but reaches a later verified tick, once.
TEST_F(SessionTest, ACommandWhoseInputCameTooLateGoesOutAgainOnALaterTick) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {1, 2, 3};
  // The server reports its clock as the released tick plus this lead, so the client hears of a
  // clock 2 ticks ahead instead of the default 100.
  server.ClockLead = 2;
  auto runner = StartOnline(server, clock);
  CallbackSubscription started =
      SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) { r.AddPlayer(0, {1}); });
  while (runner->LocalPlayers().empty() || server.Released() < 20) Step(clock, server, {runner.get()});
  DebugCommand spawn;
  spawn.Prototype = AssetRef<EntityPrototype>{55};
  runner->SendCommand(runner->LocalPlayers().front(), spawn);
  // Counts released sets rather than messages: a command sent several times but played once counts
  // once. The client is in slot 0 because the script holds the other three.
  auto withCommand = [&] {
    return std::count_if(server.History.begin(), server.History.end(), [](const Protocol::VerifiedInputs& v) {
      return v.Slots.size() > 0 && !v.Slots[0].Command.empty();
    });
  };
  // Everything the client sends in the next ticks is lost, so they are released without it.
  server.DropInput = true;
  // Half a second of ticks in which the server throws the client's input away.
  const int32_t lostUntil = server.Released() + 30;
  while (server.Released() < lostUntil) Step(clock, server, {runner.get()});
  server.DropInput = false;
  // Confirms that the command really was lost; otherwise the count of 1 at the end could come from
  // the first attempt.
  ASSERT_EQ(withCommand(), 0);
  while (server.Released() < lostUntil + 30) {
    Step(clock, server, {runner.get()});
    ASSERT_TRUE(runner->IsRunning()) << runner->ShutdownMessage();
  }
  // Zero would mean the command was dropped for good, and two that sending it again made it play
  // twice.
  EXPECT_EQ(withCommand(), 1);
}

// A client on a loaded machine updates only every 16 ticks and samples 16 ticks at once, of which
// only the newest go out: its command still reaches the server, once.
TEST_F(SessionTest, ACommandOfAClientThatSamplesManyTicksPerUpdateReachesTheServer) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {1, 2, 3};
  auto runner = StartOnline(server, clock);
  CallbackSubscription started =
      SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) { r.AddPlayer(0, {1}); });
  // One update per 16 clock ticks, followed by 16 releases, so the server keeps pace with the
  // clock while the client answers in bursts.
  auto slowStep = [&] {
    clock.AdvanceTicks(16);
    runner->Update();
    for (int i = 0; i < 16; ++i) server.Release();
  };
  while (runner->LocalPlayers().empty() || server.Released() < 64) slowStep();
  DebugCommand spawn;
  spawn.Prototype = AssetRef<EntityPrototype>{55};
  runner->SendCommand(runner->LocalPlayers().front(), spawn);
  // Twenty slow rounds, or 320 ticks, for the command to arrive and for a duplicate to show.
  const int32_t until = server.Released() + 16 * 20;
  while (server.Released() < until) {
    slowStep();
    ASSERT_TRUE(runner->IsRunning()) << runner->ShutdownMessage();
  }
  // Slots[0] can be read unchecked because Release sizes Slots to the player count, which is 4
  // here.
  EXPECT_EQ(std::count_if(server.History.begin(), server.History.end(),
                          [](const Protocol::VerifiedInputs& v) { return !v.Slots[0].Command.empty(); }),
            1);
}

TEST_F(SessionTest, ExceptionInAVerifiedTickEndsTheSessionWithTheFramePutBack) {
  FakeClock clock;
  ScriptServer server;
  // Scripted slots are enough here; no local player joins.
  server.ScriptedSlots = {0, 1};
  auto runner = StartOnline(server, clock);
  // Without prediction, frame 40 is run only as a verified frame, the kind ThrowSystem is told to
  // fail on.
  runner->LocalConfig().MaxPredictedFrames = 0;
  ThrowSystem::ThrowAt = 40;
  ThrowSystem::OnVerified = true;
  ShutdownCause cause = ShutdownCause::Ok;
  std::string message;
  CallbackSubscription sub =
      SessionCallbacks::SubscribeShutdown([&](SessionRunner&, ShutdownCause c, const std::string& m) {
        cause = c;
        message = m;
      });
  uint64_t before = 0;
  for (int i = 0; i < 80 && runner->IsRunning(); ++i) {
    // Taken before the step, while 39 is still the newest verified frame, so it is the state to
    // which the failed frame 40 has to return.
    if (runner->Verified() != nullptr && runner->Verified()->Number() == 39)
      before = runner->Verified()->CalculateChecksum();
    Step(clock, server, {runner.get()});
  }
  EXPECT_FALSE(runner->IsRunning());
  EXPECT_EQ(cause, ShutdownCause::SimulationError);
  // The shutdown message has to name the frame and its kind along with the text of the exception.
  EXPECT_NE(message.find("frame 40 (Verified): boom"), std::string::npos) << message;
  ASSERT_NE(runner->Verified(), nullptr);
  EXPECT_EQ(runner->Verified()->Number(), 39);
  // The number alone could be put back while changes from the half-run frame stay behind; the
  // equal checksum rules that out.
  EXPECT_EQ(runner->Verified()->CalculateChecksum(), before);
  // A stopped runner stays stopped.
  runner->Update();
  EXPECT_EQ(runner->Verified()->Number(), 39);
}

TEST_F(SessionTest, ExceptionInAPredictedTickKeepsTheLastGoodPrediction) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {0, 1};
  auto runner = StartOnline(server, clock);
  runner->LocalConfig().MaxPredictedFrames = 4;
  ThrowSystem::ThrowAt = 30;
  // Frame 30 fails only when it is run as a prediction, so the session must end although no
  // verified frame has thrown.
  ThrowSystem::OnVerified = false;
  for (int i = 0; i < 60 && runner->IsRunning(); ++i) Step(clock, server, {runner.get()});
  ASSERT_FALSE(runner->IsRunning());
  EXPECT_EQ(runner->Cause(), ShutdownCause::SimulationError);
  // 29 is the last frame whose prediction ran to its end; the half-run frame 30 must not be left
  // visible.
  EXPECT_EQ(runner->Predicted()->Number(), 29);
  EXPECT_TRUE(runner->Predicted()->IsPredicted());
}

TEST_F(SessionTest, LateJoinerLoadsAPeerSnapshotAndAgreesFromThen) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {2, 3};
  auto first = StartOnline(server, clock);
  first->LocalConfig().MaxPredictedFrames = 3;
  CallbackSubscription started =
      SessionCallbacks::SubscribeGameStarted([](SessionRunner& r) { r.AddPlayer(0, {7}); });
  ChecksumLog a(first.get());
  while (server.Released() < 200) Step(clock, server, {first.get()});

  // Starting after released ticks makes the server treat this client as a late joiner. It asks a
  // live client for a snapshot, passes that on with the later sets from its history, and only then
  // sends the joiner live sets.
  auto late = StartOnline(server, clock);
  late->LocalConfig().MaxPredictedFrames = 6;
  ChecksumLog b(late.get());
  while (server.Released() < 500) Step(clock, server, {first.get(), late.get()});
  ASSERT_TRUE(late->IsRunning()) << late->ShutdownMessage();
  ASSERT_TRUE(late->IsGameStarted());
  ASSERT_FALSE(b.Sums.empty());
  // The first verified frame lies near the time of joining, which shows that the joiner began from
  // the snapshot and did not replay the match from its start.
  EXPECT_GE(b.Sums.begin()->first, 190);
  int compared = 0;
  for (const auto& [tick, sum] : b.Sums) {
    // A frame missing from the first log would make at() throw, so the test stops here instead.
    ASSERT_TRUE(a.Sums.count(tick));
    EXPECT_EQ(a.Sums.at(tick), sum) << "frame " << tick;
    ++compared;
  }
  // About 300 ticks follow the join; a far smaller number would mean the joiner had stalled while
  // the loop above still passed.
  EXPECT_GT(compared, 250);
  // The joiner got its own slot and sees the first player's data from the snapshot.
  EXPECT_EQ(late->LocalPlayers(), std::vector<int32_t>{1});
  // Slot 0 joined long before the snapshot was taken, and the joiner gets only the sets after it,
  // so these bytes can have come only from the snapshot.
  auto data = late->Verified()->GetPlayerData(0);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(std::vector<uint8_t>(data->Bytes.begin(), data->Bytes.end()), std::vector<uint8_t>{7});
}

TEST_F(SessionTest, ACorruptSnapshotIsRejectedAndReported) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {1};
  auto first = StartOnline(server, clock);
  while (server.Released() < 50) Step(clock, server, {first.get()});
  // Set after the first client is running, since the server damages the snapshot only while
  // passing it on to a joiner.
  server.CorruptSnapshot = true;
  auto late = StartOnline(server, clock);
  // Ten rounds cover the start request, the snapshot request to the peer, its answer and the
  // delivery to the joiner.
  for (int i = 0; i < 10 && late->IsRunning(); ++i) Step(clock, server, {first.get(), late.get()});
  EXPECT_FALSE(late->IsRunning());
  EXPECT_EQ(late->Cause(), ShutdownCause::SnapshotRejected);
  EXPECT_FALSE(late->IsGameStarted());
  // The client that supplied the snapshot must not suffer from the joiner's failure.
  EXPECT_TRUE(first->IsRunning());
}

// A snapshot's frame must be able to advance: frame numbers near the end of int32_t are refused
// before any tick runs on them.
TEST_F(SessionTest, ASnapshotOfAFrameThatCannotAdvanceIsRejected) {
  for (const int32_t tick : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 1}) {
    SCOPED_TRACE(tick);
    FakeClock clock;
    ScriptServer server;
    server.ScriptedSlots = {1};
    auto first = StartOnline(server, clock);
    while (server.Released() < 20) Step(clock, server, {first.get()});
    // The server writes this number into both the message and the frame's header, so the two agree
    // and the snapshot has to be refused for the number itself.
    server.SnapshotTick = tick;
    auto late = StartOnline(server, clock);
    for (int i = 0; i < 10 && late->IsRunning(); ++i) Step(clock, server, {first.get(), late.get()});
    EXPECT_FALSE(late->IsRunning());
    EXPECT_EQ(late->Cause(), ShutdownCause::SnapshotRejected);
    EXPECT_FALSE(late->IsGameStarted());
    EXPECT_TRUE(first->IsRunning());
  }
}

TEST_F(SessionTest, ARoomThatNeverStartsEndsWithAStartTimeout) {
  FakeClock clock;
  ScriptServer server;
  server.AnswerStart = false;
  auto runner = StartOnline(server, clock, 5, {}, 2000);
  // 2000 ms are 120 ticks. After 119 ticks about 1983 ms have passed and the runner must still
  // wait; three more bring it to about 2033 ms, past the limit.
  for (int i = 0; i < 119; ++i) Step(clock, server, {runner.get()}, 0);
  EXPECT_TRUE(runner->IsRunning());
  for (int i = 0; i < 3; ++i) Step(clock, server, {runner.get()}, 0);
  EXPECT_FALSE(runner->IsRunning());
  EXPECT_EQ(runner->Cause(), ShutdownCause::StartTimeout);
}

TEST_F(SessionTest, ServerDisconnectReasonReachesThePluginDisconnectCallback) {
  FakeClock clock;
  ScriptServer server;
  auto runner = StartOnline(server, clock);
  Step(clock, server, {runner.get()});
  std::string reason;
  CallbackSubscription sub =
      SessionCallbacks::SubscribePluginDisconnect([&](SessionRunner&, const std::string& r) { reason = r; });
  // Client 0 is the runner's own connection, the first that Connect handed out. The runner reads
  // the flag and the reason through its communicator on the next update.
  server.ClientAt(0).Connected = false;
  server.ClientAt(0).DisconnectReason = "Room closed";
  Step(clock, server, {runner.get()});
  EXPECT_EQ(reason, "Room closed");
  EXPECT_EQ(runner->Cause(), ShutdownCause::ServerDisconnect);
}

TEST_F(SessionTest, DesyncReportsTheFirstDivergingFrame) {
  FakeClock clock;
  ScriptServer server;
  auto runner = StartOnline(server, clock);
  for (int i = 0; i < 5; ++i) Step(clock, server, {runner.get()});
  std::vector<int32_t> reported;
  CallbackSubscription sub =
      SessionCallbacks::SubscribeChecksumError([&](SessionRunner&, int32_t f) { reported.push_back(f); });
  // Both messages are read in one update, the later frame first. Each is reported in order of
  // arrival, while the stats keep the lower frame, so 3 replaces 4.
  server.Broadcast(Protocol::Encode(Protocol::Desync{4}));
  server.Broadcast(Protocol::Encode(Protocol::Desync{3}));
  Step(clock, server, {runner.get()});
  EXPECT_EQ(reported, (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(runner->Stats().DesyncFrame, 3);
  // Checksums of verified frames went to the server.
  int checksums = 0;
  for (const auto& m : server.Received)
    if (Protocol::PeekType(m) == Protocol::MessageType::Checksum) ++checksums;
  EXPECT_GE(checksums, 4);
}

TEST_F(SessionTest, MalformedServerMessagesAreDropped) {
  FakeClock clock;
  ScriptServer server;
  server.ScriptedSlots = {0};
  auto runner = StartOnline(server, clock);
  for (int i = 0; i < 5; ++i) Step(clock, server, {runner.get()});
  // A valid message to start from, so that the half sent below fails for its length and not for
  // its contents.
  auto good = Protocol::Encode(server.History.back());
  server.Broadcast({});
  // 0xEE stands where the message type is expected.
  server.Broadcast({0xEE, 1, 2});
  server.Broadcast(
      std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  Protocol::VerifiedInputs wrongSize = server.History.back();
  // Five ticks are out so far, so 6 is the next one due. The server releases its own set for 6
  // only after the runner's next update, so this one arrives first.
  wrongSize.Tick = 6;
  wrongSize.Slots[0].Input = {1, 2, 3};  // not the layout's size: plays as no input
  server.Broadcast(Protocol::Encode(wrongSize));
  for (int i = 0; i < 5; ++i) Step(clock, server, {runner.get()});
  EXPECT_TRUE(runner->IsRunning());
  // Ten ticks have been released and the last is still unread, so 9 shows that no tick was held up
  // by the bad messages.
  EXPECT_GE(runner->Stats().VerifiedFrame, 9);
}

TEST_F(SessionTest, LocalModeRunsOnTheClockWithTheLocalPlayerInSlotZero) {
  FakeClock clock;
  SessionStartArgs a;
  a.Game = std::make_shared<TestGame>();
  // Declared before the runner because only its address is handed over; locals are destroyed in
  // reverse order, so it outlives the runner.
  AssetDB assets;
  a.Assets = &assets;
  a.RuntimeConfig = std::make_shared<TestRuntime>(TestRuntime{9});
  a.Mode = SessionMode::Local;
  a.PlayerCount = 1;
  a.DeltaTime = DeltaTimeType::EngineDeltaTime;
  a.EngineClockMicros = [&clock] { return clock.Micros; };
  a.RegisterSystems = [](SystemFactory& f) {
    f.Register("PhysicsSystem3D", [] { return std::unique_ptr<SystemBase>(new NoPhysics()); });
  };
  auto runner = SessionRunner::Start(std::move(a));
  runner->SetPollInput(ScriptedInput);
  int started = 0, views = 0;
  CallbackSubscription s1 = SessionCallbacks::SubscribeGameStarted([&](SessionRunner& r) {
    ++started;
    r.AddPlayer(0, {42});
  });
  CallbackSubscription s2 = SessionCallbacks::SubscribeUpdateView([&](SessionRunner&) { ++views; });
  // The clock has not moved yet: this update starts the game and already counts as a view update.
  runner->Update();
  EXPECT_EQ(started, 1);
  // 30 updates of 2 ticks each bring the verified frame to 60.
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceTicks(2);
    runner->Update();
  }
  EXPECT_EQ(runner->Verified()->Number(), 60);
  // The same frame object, not an equal one: local mode keeps no separate prediction.
  EXPECT_EQ(runner->Predicted(), runner->Verified());
  EXPECT_EQ(views, 31);
  EXPECT_TRUE(runner->Verified()->IsPlayerConnected(0));
  EXPECT_TRUE(runner->IsLocalPlayer(0));
  ASSERT_TRUE(runner->Verified()->GetPlayerData(0));
  EXPECT_EQ(runner->Verified()->GetPlayerData(0)->Bytes[0], 42);
  // A long stall is not caught up at once.
  clock.AdvanceTicks(600);
  // 600 ticks have passed, but this update simulates only 10 of them, from frame 60 to 70.
  runner->Update();
  EXPECT_EQ(runner->Verified()->Number(), 70);
}

namespace {
// Seen is static because the schedule creates the listener itself and the test never holds the
// instance. The offset of -100 keeps a disconnect of slot 0 apart from a connect, which a plain
// minus sign could not do.
struct ConnectionListener : SystemSignalsOnly, ISignalOnPlayerConnected, ISignalOnPlayerDisconnected {
  static inline std::vector<std::pair<int32_t, int32_t>> Seen;  // (tick, slot or -100 - slot)
  void OnPlayerConnected(Frame& f, PlayerRef p) override { Seen.emplace_back(f.Number(), p.Slot()); }
  void OnPlayerDisconnected(Frame& f, PlayerRef p) override {
    Seen.emplace_back(f.Number(), -100 - p.Slot());
  }
};
}  // namespace

TEST_F(SessionTest, PlayerConnectionSignalsFollowTheSlotsOfTheVerifiedInput) {
  using Listener = ConnectionListener;
  Listener::Seen.clear();
  SystemSchedule s;
  // Added ahead of the listener. It compares the connected slots with those of the tick before and
  // signals the changes.
  s.Add<PlayerConnectedSystem>();
  s.Add<Listener>();
  Frame f(TestWorld::Config());
  f.SetPlayerCount(4);
  s.Init(f);
  // The number and the connection flags have to be in place before the schedule runs, because the
  // signals are raised during that update.
  auto tick = [&](int32_t n, std::initializer_list<int32_t> connected) {
    f.SetNumber(n);
    for (int32_t p = 0; p < 4; ++p)
      f.SetPlayerConnected(p, std::find(connected.begin(), connected.end(), p) != connected.end());
    s.Update(f);
  };
  tick(1, {0});
  tick(2, {0, 2});
  tick(3, {2});
  tick(4, {2});
  // Only changes are signaled: slot 0 appears in tick 1, slot 2 in tick 2 and slot 0 leaves in
  // tick 3. Tick 4 repeats the slots of tick 3 and adds nothing.
  EXPECT_EQ(Listener::Seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 2}, {3, -100}}));
}

// Transform3D is registered in a forked child so this process's catalogue stays the one the
// other tests (and their second-process checks) use.
TEST_F(SessionTest, CullingLeavesEntitiesOutsideTheAreaOutOfPredictedFramesOnly) {
  auto child = [] {
    ComponentRegistry::Register<Transform3D>("Transform3D");
    SystemSchedule s;
    s.Add<CullingSystem3D>();
    PeerView peer;
    peer.HasPredictionArea = true;
    // The near entity at 3 lies inside a radius of 10 and the far one at 30 outside it.
    peer.PredictionAreaRadius = FP::FromInt(10);
    FrameContext ctx;
    ctx.Peer = &peer;
    Frame f(TestWorld::Config(), ctx);
    s.Init(f);
    const EntityRef nearE = f.Create(), farE = f.Create();
    f.Add(nearE, Transform3D{FPVector3{FP::FromInt(3), FP::Zero, FP::Zero}, FPQuaternion::Identity});
    f.Add(farE, Transform3D{FPVector3{FP::FromInt(30), FP::Zero, FP::Zero}, FPQuaternion::Identity});
    // Failed expectations in a forked child do not reach the parent, so failures are counted and
    // returned as the exit code.
    int failures = 0;
    f.SetVerified(false);
    s.Update(f);
    failures += f.IsCulled(nearE) || !f.IsCulled(farE);
    int visited = 0;
    // The weights tell the cases apart: 1 is the near entity alone, 100 the far one alone and 101
    // both.
    for (auto [e, t] : f.Filter<Transform3D>()) visited += (e == nearE) ? 1 : 100;
    failures += visited != 1;
    // The marks of the predicted run are removed first, so a mark found afterwards could come only
    // from the verified one.
    f.ClearCulled();
    f.SetVerified(true);
    s.Update(f);
    failures += f.IsCulled(farE) || f.Cull(farE);  // verified frames never cull
    // A frame with cull marks and a destroyed culled entity is still a valid snapshot.
    f.SetVerified(false);
    s.Update(f);
    f.Destroy(farE);
    f.CommitDestroys();
    const auto bytes = f.Serialize();
    Frame g(TestWorld::Config(), ctx);
    try {
      g.Deserialize(bytes.data(), bytes.size());
    } catch (...) {
      ++failures;
    }
    // Ends the child at once, without running exit handlers that belong to the parent's copy of
    // the test program.
    std::_Exit(failures);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SessionTest, PlayerDataLivesInTheFrameAndIsCheckedInSnapshots) {
  Frame f(TestWorld::Config());
  f.SetPlayerCount(2);
  EXPECT_FALSE(f.GetPlayerData(0).has_value());
  f.SetPlayerData(1, 77, std::vector<uint8_t>{1, 2, 3});
  // Other bytes and another actor, so data left over from the first call would show in the checks
  // below.
  f.SetPlayerData(1, 78, std::vector<uint8_t>{9, 9});  // replaced
  auto d = f.GetPlayerData(1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ActorId, 78);
  EXPECT_EQ(d->PlayerSlot, 1);
  EXPECT_EQ(std::vector<uint8_t>(d->Bytes.begin(), d->Bytes.end()), (std::vector<uint8_t>{9, 9}));
  // An unused slot returns nothing, as slot 0 did above, but a slot out of range throws.
  EXPECT_THROW(f.GetPlayerData(20), ArgumentOutOfRangeError);
  EXPECT_THROW(f.SetPlayerCount(21), ArgumentOutOfRangeError);

  Frame g(TestWorld::Config());
  auto bytes = f.Serialize();
  g.Deserialize(bytes.data(), bytes.size());
  EXPECT_EQ(g.CalculateChecksum(), f.CalculateChecksum());
  EXPECT_EQ(g.GetPlayerData(1)->Bytes[0], 9);
  // A player count beyond the slots is a bad snapshot.
  bytes[20 + offsetof(Detail::HeapHeader, SessionPlayerCount)] = std::byte{99};
  EXPECT_THROW(g.Deserialize(bytes.data(), bytes.size()), FormatError);
}

TEST_F(SessionTest, KitCommandsTravelAndDebugCommandsRunOnlyWhenAllowed) {
  CommandRegistry registry;
  CompoundCommand compound;
  auto create = std::make_unique<DebugCommand>();
  create->Type = DebugCommand::Kind::CreateEntity;
  create->Prototype = AssetRef<EntityPrototype>{55};
  auto destroy = std::make_unique<DebugCommand>();
  destroy->Type = DebugCommand::Kind::DestroyEntity;
  destroy->Entity = EntityRef{3, 1};
  compound.Commands.push_back(std::move(create));
  compound.Commands.push_back(std::move(destroy));
  const auto bytes = registry.ToBytes(compound);
  EXPECT_EQ(bytes[0], CommandRegistry::CompoundIndex);
  auto decoded = registry.FromBytes(bytes);
  auto* c = dynamic_cast<CompoundCommand*>(decoded.get());
  // Checked before use, since the cast gives null if the bytes decoded to another type of command.
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Commands.size(), 2u);
  EXPECT_EQ(static_cast<DebugCommand&>(*c->Commands[1]).Entity, (EntityRef{3, 1}));
  // A compound inside a compound, an unknown debug kind and truncated data do not decode.
  std::vector<uint8_t> nested = {1, 0, 1, 0, 0};
  EXPECT_THROW(registry.FromBytes(nested), FormatError);
  EXPECT_THROW(registry.FromBytes(std::vector<uint8_t>{0, 0, 9}), FormatError);
  EXPECT_THROW(registry.FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)), FormatError);

  // The debug-command system destroys through its command only while enabled.
  SystemSchedule s;
  s.Add<DebugCommandSystem>();
  Frame f(TestWorld::Config());
  f.SetPlayerCount(1);
  s.Init(f);
  const EntityRef e = f.Create();
  DebugCommand kill;
  kill.Type = DebugCommand::Kind::DestroyEntity;
  kill.Entity = e;
  DebugCommand missing;  // a prototype that does not exist does nothing
  missing.Prototype = AssetRef<EntityPrototype>{999};
  CompoundCommand both;
  // The disabled run has to come first: once the command has worked, the entity is gone and could
  // not show that anything was held back. Index 0 is the schedule's only system.
  f.SetSystemEnabled(0, false);
  f.SetPlayerCommand(0, &kill);
  s.Update(f);
  EXPECT_TRUE(f.Exists(e));
  f.SetSystemEnabled(0, true);
  f.SetPlayerCommand(0, &missing);
  s.Update(f);
  f.SetPlayerCommand(0, &kill);
  s.Update(f);
  EXPECT_FALSE(f.Exists(e));
}

TEST_F(SessionTest, ProtocolRejectsMessagesBeyondTheirLimits) {
  Protocol::VerifiedInputs v;
  v.Tick = 3;
  v.Slots.resize(2);
  v.Slots[1] = {true, {1, 2, 3, 4, 5, 6, 7}, {9}};
  v.Joins.push_back({1, 5, {4, 4}});
  auto bytes = Protocol::Encode(v);
  Protocol::VerifiedInputs back;
  // The unchanged message has to survive the round trip, so that each rejection below can be put
  // down to the one thing altered.
  Protocol::Decode(bytes, back);
  EXPECT_EQ(back.Slots, v.Slots);
  EXPECT_EQ(back.Joins, v.Joins);
  // Trailing bytes, a join for a slot that is not there, a truncated message, a wrong type.
  auto trailing = bytes;
  trailing.push_back(0);
  EXPECT_THROW(Protocol::Decode(trailing, back), FormatError);
  Protocol::VerifiedInputs badJoin = v;
  // The set has two slots, so a join for slot 5 refers to none of them.
  badJoin.Joins[0].Slot = 5;
  EXPECT_THROW(Protocol::Decode(Protocol::Encode(badJoin), back), FormatError);
  EXPECT_THROW(Protocol::Decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9), back), FormatError);
  Protocol::Checksum cs;
  EXPECT_THROW(Protocol::Decode(bytes, cs), FormatError);
  Protocol::Input in;
  // This limit is checked on the sending side, with an argument error instead of the format error
  // that bad incoming bytes give.
  in.Ticks.resize(Protocol::MaxTicksPerInput + 1);
  EXPECT_THROW(Protocol::Encode(in), ArgumentOutOfRangeError);
}

TEST_F(SessionTest, SettingsAssetsReadAndValidate) {
  AssetDB db;
  Json::AssetLoader loader;
  loader.Load(
      R"({"$type": "SessionConfig", "Path": "S", "Id": 5, "RollbackWindow": 6, "InputDelayMax": 4, "DebugCommandsEnabled": true})",
      db);
  const auto& c = db.Get<SessionConfig>(5);
  // The JSON leaves UpdateFPS out, so this is the default.
  EXPECT_EQ(c.UpdateFPS, 60);
  EXPECT_EQ(c.RollbackWindow, 6);
  EXPECT_TRUE(c.DebugCommandsEnabled);
  // An InputDelayMax of 4 was accepted above, while 9 is refused with this asset's other values
  // left at their defaults.
  EXPECT_THROW(loader.Load(R"({"$type": "SessionConfig", "Path": "T", "Id": 6, "InputDelayMax": 9})", db),
               FormatError);
  EXPECT_THROW(loader.Load(R"({"$type": "SessionConfig", "Path": "U", "Id": 7, "UpdateFPS": 0})", db),
               FormatError);

  SimulationConfig sim;
  Json::ReadSimulationConfig(
      Json::ParseExact(R"({"Gravity": {"X": 0, "Y": -20, "Z": 0}, "EntityCapacity": 4096})"), sim);
  EXPECT_EQ(sim.Gravity.Y, FP::FromInt(-20));
  EXPECT_EQ(sim.EntityCapacity, 4096);
  EXPECT_THROW(Json::ReadSimulationConfig(Json::ParseExact(R"({"SimulationThreads": 2})"), sim), FormatError);

  // A session configuration travels with the game start and reads back the same.
  SessionConfig wire = c;
  // Write and read have to go through the same field order, so a setting added to one side only
  // would shift those after it.
  BitStream out;
  wire.Serialize(out);
  SessionConfig read;
  BitStream in(out.Data());
  read.Serialize(in);
  EXPECT_EQ(read.RollbackWindow, 6);
  EXPECT_TRUE(read.DebugCommandsEnabled);

  PrototypeValidator v;
  // The smaller of the expected and the authored length is returned: 5 authored for 4 gives 4, and
  // 2 authored gives 2. Only these two mismatches are reported; the equal lengths add nothing.
  EXPECT_EQ(v.CheckFixedArray("Weapons/Rifle", "ShootData", 4, 5), 4u);
  EXPECT_EQ(v.CheckFixedArray("Weapons/Rifle", "ShootData", 4, 2), 2u);
  EXPECT_EQ(v.CheckFixedArray("Weapons/Rifle", "ShootData", 4, 4), 4u);
  ASSERT_EQ(v.Reports().size(), 2u);
  EXPECT_EQ(v.Reports()[0].Message, "Length mismatch in Weapons/Rifle.ShootData: expected 4, authored 5");
}
