/*
 * Drives the runner through a real container and world under a manual clock, so that each frame
 * and its length are set by the test. Routines leave their progress in a log or a counter, and the
 * expected numbers follow from one step at the start plus one for each later frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"

using Kelvora::DependencyInjection::ServiceCollection;
using Kelvora::Engine::RoutineRunner::Extension;
using Kelvora::Engine::RoutineRunner::IRoutineRunner;
using Kelvora::Engine::RoutineRunner::RoutineRunner;

namespace {

struct Fixture {
  Zr::Engine::ManualClock clock;
  // The world keeps the address of the clock, so the clock is declared first: it is built earlier
  // and destroyed later.
  Zr::Engine::World world{&clock};
  std::vector<Zr::Engine::LogMessage> logged;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;

  Fixture() {
    Kelvora::Engine::RoutineRunner::Module();
    // The handler holds this, so the fixture must stay where it was built while the world can
    // still log.
    world.Log().MessageReceived += [this](const Zr::Engine::LogMessage& m) { logged.push_back(m); };
    ServiceCollection services;
    Extension::AddRoutineRunner(services, world);
    provider = services.Build();
  }
  void Frame(double seconds = 0.1) {
    // Time moves before the tick, so the routines stepped in this frame already see the new time.
    clock.Advance(seconds);
    world.Tick();
  }
};

// The coroutine stores the reference and not a copy, so the vector has to live as long as the
// routine can be stepped.
Zr::Engine::Routine Steps(std::vector<std::string>& log) {
  log.push_back("first");
  co_await Zr::Engine::NextFrame{};
  log.push_back("second");
  co_await Zr::Engine::WaitForSeconds{0.5f};
  log.push_back("after wait");
}

Zr::Engine::Routine Forever(int& count) {
  for (;;) {
    ++count;
    co_await Zr::Engine::NextFrame{};
  }
}

}  // namespace

TEST(RoutineRunner, FirstResolutionCreatesOneSurvivingObjectNamedAfterTheBehaviour) {
  Fixture f;
  // Registering the service creates nothing; the object appears with the first resolution.
  EXPECT_EQ(f.world.Find("RoutineRunner"), nullptr);
  auto runner = f.provider->Resolve<IRoutineRunner>();
  EXPECT_EQ(f.provider->Resolve<IRoutineRunner>(), runner);
  Zr::Engine::GameObject* object = f.world.Find("RoutineRunner");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetComponent<RoutineRunner>(), dynamic_cast<RoutineRunner*>(runner.get()));
  EXPECT_TRUE(object->SurvivesSceneLoad());
  EXPECT_EQ(f.world.RootObjects().size(), 1u);
}

TEST(RoutineRunner, RoutinesStepWaitAndSurviveSceneLoads) {
  Fixture f;
  auto runner = f.provider->Resolve<IRoutineRunner>();
  std::vector<std::string> log;
  runner->StartRoutine(Steps(log));
  // The part up to the first wait has run inside StartRoutine, before any frame.
  EXPECT_EQ(log, std::vector<std::string>{"first"});

  f.world.Assets().AddText("Scenes/Other", R"({"name": "Other", "objects": []})");
  f.world.LoadScene("Scenes/Other");
  f.Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  // The half second starts in the previous frame: 0.2 is too short, and another 0.4 brings it to
  // 0.6.
  f.Frame(0.2);
  EXPECT_EQ(log.size(), 2u) << "still waiting";
  f.Frame(0.4);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "after wait"}));
  ASSERT_NE(f.world.Find("RoutineRunner"), nullptr);
}

TEST(RoutineRunner, StopByHandleStopsOnlyThatRoutineAndIgnoresFinishedOnes) {
  Fixture f;
  auto runner = f.provider->Resolve<IRoutineRunner>();
  int a = 0, b = 0;
  auto ha = runner->StartRoutine(Forever(a));
  runner->StartRoutine(Forever(b));
  f.Frame();
  runner->StopRoutine(ha);
  f.Frame();
  f.Frame();
  // Counter a has its start and one frame, 2 in all, before the stop. Counter b has its start and
  // three frames, 4 in all.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 4);

  std::vector<std::string> log;
  auto finished = runner->StartRoutine(Steps(log));
  for (int i = 0; i < 10; ++i) f.Frame(0.2);
  ASSERT_EQ(log.size(), 3u);
  runner->StopRoutine(finished);  // no effect
  runner->StopRoutine(ha);        // stopped already
  runner->StopRoutine({});        // never valid
  f.Frame();
  // 4 from before, ten frames in the loop and one more make 15, so the needless stops left this
  // routine running.
  EXPECT_EQ(b, 15);
  EXPECT_TRUE(f.logged.empty());
}

TEST(RoutineRunner, DestroyedRunnerStopsItsRoutinesAndRefusesNewOnes) {
  Fixture f;
  auto runner = f.provider->Resolve<IRoutineRunner>();
  int count = 0;
  auto handle = runner->StartRoutine(Forever(count));
  f.world.Destroy(*f.world.Find("RoutineRunner"));
  f.Frame();  // destroyed at the end of this frame
  // Read after the frame that carries out the destruction, since the routine may still step during
  // it.
  int seen = count;
  f.Frame();
  EXPECT_EQ(count, seen);
  EXPECT_NO_THROW(runner->StopRoutine(handle));
  int other = 0;
  EXPECT_THROW(runner->StartRoutine(Forever(other)), Zr::InvalidOperationException);
  // Creating the coroutine does not run its body, so 0 shows that the refused start did not step
  // it either.
  EXPECT_EQ(other, 0);
}

TEST(RoutineRunner, AnErrorInARoutineIsReportedAndTheFrameGoesOn) {
  Fixture f;
  auto runner = f.provider->Resolve<IRoutineRunner>();
  int count = 0;
  runner->StartRoutine(Forever(count));
  // The lambda captures nothing, so the routine can outlive the temporary it was called on.
  runner->StartRoutine([]() -> Zr::Engine::Routine {
    co_await Zr::Engine::NextFrame{};
    throw Zr::InvalidOperationException("step failed");
  }());
  f.Frame();
  f.Frame();
  // The start and two frames give 3: the error in the first frame held up neither that frame nor
  // the next.
  EXPECT_EQ(count, 3);
  ASSERT_EQ(f.logged.size(), 1u);
  EXPECT_EQ(f.logged[0].Type, Zr::Engine::LogType::Exception);
  EXPECT_NE(f.logged[0].Message.find("step failed"), std::string::npos);
}
