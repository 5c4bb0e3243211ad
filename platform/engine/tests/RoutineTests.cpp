/*
 * Checks the engine's coroutines: when each kind of wait resumes, how nested routines pass on
 * completion and errors, and what stops a routine. The small coroutines at the top write to
 * counters or logs owned by the test, and the tests step a world frame by frame and compare. A
 * routine runs up to its first wait inside StartRoutine, so a counter already stands at 1 before
 * any frame. Errors that no routine catches end up in the fixture's log.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace EngineTests;
using Zr::Engine::Routine;

namespace {

// Has no end of its own, so it runs until something stops it; the count is 1 for the start plus 1
// for each frame it lived through.
Routine Counter(int& steps) {
  for (;;) {
    ++steps;
    co_await Zr::Engine::NextFrame{};
  }
}

// The log is held by reference across the wait, so the caller's vector must outlive the routine.
template <class Wait>
Routine TimedWith(std::vector<std::string>& log, float seconds) {
  log.push_back("begin");
  co_await Wait{seconds};
  log.push_back("end");
}
// One coroutine per wait type: clang 14 crashes splitting a coroutine that awaits either of two.
Routine Timed(std::vector<std::string>& log, float seconds, bool real) {
  return real ? TimedWith<Zr::Engine::WaitForSecondsRealtime>(log, seconds)
              : TimedWith<Zr::Engine::WaitForSeconds>(log, seconds);
}

Routine Child(std::vector<std::string>& log, bool fail) {
  log.push_back("child");
  co_await Zr::Engine::NextFrame{};
  if (fail) throw Zr::FormatException("child failed");
  log.push_back("child done");
}

Routine Parent(std::vector<std::string>& log, bool fail, bool catchIt) {
  log.push_back("parent");
  if (catchIt) {
    // An exception thrown in the child comes out of the co_await in the parent, even when the
    // child fails a frame after it was started.
    try {
      co_await Child(log, fail);
    } catch (const Zr::FormatException&) {
      log.push_back("caught");
    }
  } else {
    co_await Child(log, fail);
  }
  log.push_back("parent done");
}

// Constant and awaited by several routines at once, so the time left cannot be kept in the wait
// object itself.
const Zr::Engine::WaitForSeconds SharedHalfSecond{0.5f};

class StartsInAwake : public Zr::Engine::Behaviour {
 public:
  int Steps = 0;

 protected:
  void Awake() override { StartRoutine(Counter(Steps)); }
};

}  // namespace

TEST(Routines, StepOncePerFrameAndStopByHandle) {
  Fixture f;
  int steps = 0;
  auto handle = f.World.StartRoutine(Counter(steps));
  EXPECT_EQ(steps, 1) << "the first step runs at once";
  f.Frame();
  f.Frame();
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(f.World.Routines().IsRunning(handle));
  f.World.StopRoutine(handle);
  f.Frame();
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(f.World.Routines().IsRunning(handle));
  f.World.StopRoutine(handle);  // stopping a finished routine does nothing
  EXPECT_EQ(f.World.Routines().Count(), 0u);
}

TEST(Routines, ScaledAndRealSeconds) {
  Fixture f;
  std::vector<std::string> scaled, real;
  // At half speed a real second counts as 0.5 scaled seconds, so the scaled wait of 1 needs both
  // frames and the real one only the first.
  f.World.SetTimeScale(0.5f);
  f.World.StartRoutine(Timed(scaled, 1.0f, false));
  f.World.StartRoutine(Timed(real, 1.0f, true));
  f.Frame(1.0);  // 0.5 scaled seconds
  EXPECT_EQ(scaled.size(), 1u);
  EXPECT_EQ(real.size(), 2u);
  f.Frame(1.0);
  EXPECT_EQ(scaled.size(), 2u);

  // A shared wait object serves several routines at once.
  int done = 0;
  // A coroutine made from a lambda reads its captures through the lambda object, so that object is
  // named and has to live until the last resume.
  auto waiter = [&]() -> Routine {
    co_await SharedHalfSecond;
    ++done;
  };
  f.World.SetTimeScale(1.0f);
  f.World.StartRoutine(waiter());
  f.World.StartRoutine(waiter());
  f.Frame(0.25);
  EXPECT_EQ(done, 0);
  f.Frame(0.25);
  EXPECT_EQ(done, 2);
}

TEST(Routines, EndOfFrameFixedStepAndWaitUntil) {
  Fixture f;
  auto& rec = f.World.CreateGameObject("R").AddComponent<Recorder>();
  // Lets the component's start-up entries pass, so the journal compared below holds a single
  // frame.
  f.Frame();
  Journal().clear();
  auto eof = [&]() -> Routine {
    co_await Zr::Engine::EndOfFrame{};
    Journal().push_back("EndOfFrame");
  };
  rec.StartRoutine(eof());
  f.Frame();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"R.Update", "R.LateUpdate", "EndOfFrame"}));

  int fixed = 0;
  auto fixedSteps = [&]() -> Routine {
    for (;;) {
      co_await Zr::Engine::FixedStep{};
      ++fixed;
    }
  };
  f.World.SetFixedDeltaTime(0.02f);
  f.World.StartRoutine(fixedSteps());
  // 0.1 s at 0.02 s a step makes five fixed steps within one frame, and the routine resumes in
  // each.
  f.Frame(0.1);
  EXPECT_EQ(fixed, 5);

  bool flag = false, passed = false;
  auto until = [&]() -> Routine {
    co_await Zr::Engine::WaitUntil{[&] { return flag; }};
    passed = true;
  };
  f.World.StartRoutine(until());
  f.Frame();
  EXPECT_FALSE(passed);
  flag = true;
  f.Frame();
  EXPECT_TRUE(passed);
}

TEST(Routines, NestedRoutinesAndErrors) {
  struct Case {
    bool fail, catchIt;
    std::vector<std::string> expected;
    std::size_t errors;
  };
  // In order: success, a failure the parent catches, and one it does not. The last ends the parent
  // too and is logged once, not once per level.
  const Case cases[] = {
      {false, false, {"parent", "child", "child done", "parent done"}, 0},
      {true, true, {"parent", "child", "caught", "parent done"}, 0},
      {true, false, {"parent", "child"}, 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<std::string> log;
    f.World.StartRoutine(Parent(log, c.fail, c.catchIt));
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"})) << "the nested routine starts at once";
    f.Frame();
    f.Frame();
    EXPECT_EQ(log, c.expected);
    ASSERT_EQ(f.Logged.size(), c.errors);
    if (c.errors) {
      EXPECT_EQ(f.Logged[0].Kind, "FormatException");
    }
    EXPECT_EQ(f.World.Routines().Count(), 0u);
  }
  // Stopping a routine while its nested routine waits frees both.
  Fixture f;
  std::vector<std::string> log;
  auto h = f.World.StartRoutine(Parent(log, false, false));
  // The child is still at its wait, so a missing "child done" afterwards shows that it was stopped
  // along with its parent.
  f.World.StopRoutine(h);
  f.Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child"}));
}

TEST(Routines, StopWhenTheOwnerIsDisabledOrDestroyed) {
  Fixture f;
  auto& disabled = f.World.CreateGameObject("D").AddComponent<Recorder>();
  auto& deactivated = f.World.CreateGameObject("X").AddComponent<Recorder>();
  auto& destroyed = f.World.CreateGameObject("K").AddComponent<Recorder>();
  int a = 0, b = 0, c = 0;
  disabled.StartRoutine(Counter(a));
  deactivated.StartRoutine(Counter(b));
  destroyed.StartRoutine(Counter(c));
  f.Frame();
  disabled.SetEnabled(false);
  deactivated.GetGameObject().SetActive(false);
  f.World.Destroy(destroyed.GetGameObject());
  f.Frame();
  f.Frame();
  // One step at the start and one in the first frame; disabling the component or deactivating its
  // object stops the routine before the next.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3) << "a destroyed owner's routines run until the end of that frame";
  EXPECT_EQ(f.World.Routines().Count(), 0u);
  EXPECT_THROW(disabled.StartRoutine(Counter(a)), Zr::InvalidOperationException);

  auto& early = f.World.CreateGameObject("Early").AddComponent<StartsInAwake>();
  f.Frame();
  // One step inside Awake and one in the frame after it.
  EXPECT_EQ(early.Steps, 2) << "a routine may start in Awake";
  EXPECT_TRUE(f.Logged.empty());
}

TEST(Routines, ARoutineCanStopItselfAndAFailingConditionIsReported) {
  Fixture f;
  Zr::Engine::RoutineHandle self;
  int after = 0;
  auto selfStop = [&]() -> Routine {
    // This wait comes first because the handle is assigned only when StartRoutine returns; before
    // that, self would still be empty.
    co_await Zr::Engine::NextFrame{};
    f.World.StopRoutine(self);
    co_await Zr::Engine::NextFrame{};
    ++after;
  };
  self = f.World.StartRoutine(selfStop());
  int calls = 0;
  auto badCondition = [&]() -> Routine {
    co_await Zr::Engine::WaitUntil{[&]() -> bool {
      // The first check passes quietly and a later one throws, so the error arises while the world
      // is polling the condition.
      if (++calls > 1) throw Zr::InvalidOperationException("bad condition");
      return false;
    }};
  };
  int ticks = 0;
  f.World.StartRoutine(Counter(ticks));
  f.Frame();
  f.World.StartRoutine(badCondition());
  f.Frame();
  f.Frame();
  EXPECT_EQ(after, 0);
  // One step at the start and three frames. Only this counter is left at the end: one routine
  // stopped itself and the other failed.
  EXPECT_EQ(ticks, 4) << "the other routines go on";
  ASSERT_EQ(f.Logged.size(), 1u);
  EXPECT_EQ(f.Logged[0].Kind, "InvalidOperationException");
  EXPECT_EQ(f.World.Routines().Count(), 1u);
}
