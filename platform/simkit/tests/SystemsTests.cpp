/*
 * Checks how a system schedule and its frame deliver signals, component callbacks and queued
 * events, and how systems are built from registered names. Small probe systems append short
 * strings to one shared log as they are called, so a test can state the expected call order as a
 * list. Schedules are filled first, then initialised with a frame, and signals are raised through
 * that frame afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"

using namespace Simkit;
using namespace TestWorld;

namespace {

std::vector<std::string> g_log;

// A system receives this signal by inheriting the interface; the raiser names the member function,
// as in f.Signal(&ISignalPing::Ping, ...).
class ISignalPing {
 public:
  virtual ~ISignalPing() = default;
  virtual void Ping(Frame& f, int32_t depth, EntityRef e) = 0;
};

class PingA : public SystemSignalsOnly, public ISignalPing {
 public:
  void Ping(Frame& f, int32_t depth, EntityRef) override {
    g_log.push_back("A" + std::to_string(depth));
    // The depth check ends the recursion: the nested raise arrives here with depth 1 and raises
    // nothing more.
    if (depth == 0) f.Signal(&ISignalPing::Ping, 1, EntityRef::None);  // nested raise
  }
};

class PingB : public SystemPerFrame,
              public ISignalPing,
              public ISignalOnComponentAdded<Tag>,
              public ISignalOnComponentRemoved<Tag> {
 public:
  void OnInit(Frame&) override { g_log.push_back("initB"); }
  void Update(Frame&) override { g_log.push_back("updateB"); }
  void Ping(Frame&, int32_t depth, EntityRef) override { g_log.push_back("B" + std::to_string(depth)); }
  void OnAdded(Frame&, EntityRef, Tag* t) override { g_log.push_back("added" + std::to_string(t->Value)); }
  // Reached both by an explicit Remove and by the removal that follows Destroy, so the Has check
  // covers both paths.
  void OnRemoved(Frame& f, EntityRef e, Tag* t) override {
    g_log.push_back("removed" + std::to_string(t->Value));
    EXPECT_TRUE(f.Has<Tag>(e));  // still readable
  }
};

// Starts switched off, so its log entries appear only after a test enables it on the frame.
class Disabled : public SystemPerFrame, public ISignalPing {
 public:
  bool StartEnabled() const override { return false; }
  void Update(Frame&) override { g_log.push_back("updateD"); }
  void Ping(Frame&, int32_t, EntityRef) override { g_log.push_back("D"); }
};

struct EventHit {
  static constexpr int32_t Id = 9;
  EntityRef Target;
  int32_t Amount;
  int32_t Pad;
};
struct EventKilled {
  static constexpr int32_t Id = 6;
  static constexpr bool VerifiedOnly = true;
  EntityRef Entity;
};

class SystemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs again before each test in the process, so registering the same types repeatedly has to
    // be harmless.
    TestWorld::Register();
    g_log.clear();
  }
};

}  // namespace

TEST_F(SystemsTest, SignalsRunInScheduleOrderSkippingDisabledAndNest) {
  SystemSchedule s;
  s.Add<PingB>();
  s.Add<Disabled>();
  s.Add<PingA>();
  Frame f(Config());
  s.Init(f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"initB"}));
  g_log.clear();
  f.Signal(&ISignalPing::Ping, 0, EntityRef::None);
  // B was added before A, so B0 comes first. A logs A0 and then raises depth 1, which goes through
  // the whole schedule again from B.
  EXPECT_EQ(g_log, (std::vector<std::string>{"B0", "A0", "B1", "A1"}));
  g_log.clear();
  f.SystemEnable<Disabled>();
  f.SystemDisable<PingB>();
  EXPECT_FALSE(f.SystemIsEnabled<PingB>());
  s.Update(f);
  f.Signal(&ISignalPing::Ping, 1, EntityRef::None);
  // PingA adds nothing during Update because it only handles signals; B is now off and is missing
  // from both the update and the signal.
  EXPECT_EQ(g_log, (std::vector<std::string>{"updateD", "D", "A1"}));
  // Enabled flags are frame state: a copy carries them.
  Frame copy(Config());
  copy.Context() = f.Context();
  copy.CopyFrom(f);
  EXPECT_FALSE(copy.SystemIsEnabled<PingB>());
  EXPECT_THROW(s.Add<PingA>(), InvalidOperationError);  // schedule is fixed once signals run
}

TEST_F(SystemsTest, ComponentSignalsAndGetSystem) {
  SystemSchedule s;
  s.Add<PingB>();
  Frame f(Config());
  s.Init(f);
  g_log.clear();
  const EntityRef e = f.Create();
  f.Add(e, Tag{1});
  // The entity already has a Tag, so OnAdded is not called a second time.
  f.Add(e, Tag{2});  // not new: no signal
  f.Set(e, Tag{3});
  f.Remove<Tag>(e);
  f.Add(e, Tag{4});
  f.Destroy(e);
  s.Update(f);
  // removed3 shows that the handler sees the value written by Set. removed4 comes after updateB
  // because Destroy is deferred: the component goes during s.Update, once the system has run.
  EXPECT_EQ(g_log, (std::vector<std::string>{"added1", "removed3", "added4", "updateB", "removed4"}));
  EXPECT_EQ(&f.GetSystem<PingB>(), &s.GetSystem<PingB>());
  try {
    f.GetSystem<PingA>();
    FAIL();
  } catch (const InvalidOperationError& ex) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(ex.what()).rfind("System not found: ", 0), 0u);
    EXPECT_NE(std::string(ex.what()).find("PingA"), std::string::npos);
  }
}

TEST_F(SystemsTest, EventsAreQueuedHashedAndDispatchedByType) {
  Frame f(Config());
  f.SetNumber(5);
  f.SetVerified(false);
  // EventKilled is VerifiedOnly, so on an unverified frame nothing is queued and the caller gets
  // null; callers must check before writing to the result.
  EXPECT_EQ(f.Events().Raise<EventKilled>(EntityRef{1, 1}), nullptr);  // predicted frame
  EventHit* hit = f.Events().Raise<EventHit>(EntityRef{2, 1}, 30);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Amount, 30);
  f.Events().Raise<EventHit>(EntityRef{2, 1}, 30);
  f.Events().Raise<EventHit>(EntityRef{2, 1}, 31);
  f.SetVerified(true);
  EXPECT_NE(f.Events().Raise<EventKilled>(EntityRef{1, 1}), nullptr);

  EventDispatcher d;
  std::vector<EventInfo> hits;
  int listener = 0;
  int killed = 0;
  // The listener's address serves as a key, which later lets UnsubscribeListener drop the
  // subscription without a token.
  d.Subscribe<EventHit>(&listener, [&](const EventHit& ev, const EventInfo& info) {
    EXPECT_EQ(ev.Target, (EntityRef{2, 1}));
    hits.push_back(info);
  });
  // With no listener key, the returned token is what ends this subscription.
  const auto kid = d.Subscribe<EventKilled>(nullptr, [&](const EventKilled&, const EventInfo& info) {
    ++killed;
    EXPECT_TRUE(info.Verified);
  });
  d.Dispatch(f);
  ASSERT_EQ(hits.size(), 3u);
  // Two kills were raised, but the one on the unverified frame never entered the queue.
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(hits[0].Id, 9);
  EXPECT_EQ(hits[0].FrameNumber, 5);
  // The flag is fixed when the event is raised: the frame was already verified by the time of the
  // dispatch.
  EXPECT_FALSE(hits[0].Verified);
  EXPECT_EQ(hits[0].Hash, hits[1].Hash);  // same type and fields: same occurrence
  EXPECT_NE(hits[0].Hash, hits[2].Hash);
  // Dispatch empties the queue, so a second dispatch would not deliver these events again.
  EXPECT_TRUE(f.Events().Records().empty());

  d.UnsubscribeListener(&listener);
  d.Unsubscribe(kid);
  f.Events().Raise<EventHit>(EntityRef{2, 1}, 1);
  f.Events().Raise<EventKilled>(EntityRef{1, 1});
  d.Dispatch(f);
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(killed, 1);
}

TEST_F(SystemsTest, SystemsConfigBuildsKitSystemsByName) {
  SystemFactory factory;
  factory.Register("PingA", [] { return std::unique_ptr<SystemBase>(new PingA()); });
  factory.Register("PingB", [] { return std::unique_ptr<SystemBase>(new PingB()); });
  SystemsConfig config;
  // The flag beside the name sets the initial enabled state, so PingB starts off although its
  // class does not ask for that.
  config.Systems = {{"PingB", false}, {"PingA", true}};
  SystemSchedule s;
  factory.AddTo(s, config);
  Frame f(Config());
  s.Init(f);
  EXPECT_FALSE(f.SystemIsEnabled<PingB>());
  EXPECT_TRUE(f.SystemIsEnabled<PingA>());
  config.Systems = {{"Nope", true}};
  EXPECT_THROW(factory.AddTo(s, config), InvalidOperationError);
}
