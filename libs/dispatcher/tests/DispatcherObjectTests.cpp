/*
 * Tests the dispatcher as a component inside a running world: a service provider resolves it,
 * actions are queued through its interface, and a tick of the world drains them. Each test builds
 * its own Fixture, queues work, calls Frame and then checks what ran and what the world logged.
 * Worker threads are joined before their results are read, so the captured variables need no lock.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Engine/World.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"

using Kelvora::DependencyInjection::ServiceCollection;
using Kelvora::Engine::MainThreadDispatcher::Extension;
using Kelvora::Engine::MainThreadDispatcher::IMainThreadDispatcher;
using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;

namespace {

struct Fixture {
  // Declared before the world, which takes its address, and so destroyed after it.
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::vector<Zr::Engine::LogMessage> logged;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;
  std::shared_ptr<IMainThreadDispatcher> dispatcher;

  Fixture() {
    Kelvora::Engine::MainThreadDispatcher::Module();
    // Subscribed before the dispatcher is resolved, so errors raised while creating it are
    // collected too.
    world.Log().MessageReceived += [this](const Zr::Engine::LogMessage& m) { logged.push_back(m); };
    ServiceCollection services;
    Extension::AddMainThreadDispatcher(services, world);
    provider = services.Build();
    dispatcher = provider->Resolve<IMainThreadDispatcher>();
  }
  void Frame() {
    clock.Advance(0.016);
    world.Tick();
  }
};

}  // namespace

TEST(MainThreadDispatcherObject, ResolvingCreatesOneSurvivingObjectThatDrainsEveryFrame) {
  Fixture f;
  EXPECT_EQ(f.provider->Resolve<IMainThreadDispatcher>(), f.dispatcher);
  Zr::Engine::GameObject* object = f.world.Find("MainThreadDispatcher");
  ASSERT_NE(object, nullptr);
  // The service and the component must be one object; the cast is needed because the provider
  // returns the interface.
  EXPECT_EQ(object->GetComponent<MainThreadDispatcher>(),
            dynamic_cast<MainThreadDispatcher*>(f.dispatcher.get()));
  EXPECT_TRUE(object->SurvivesSceneLoad());

  std::vector<int> ran;
  std::thread([&] {
    for (int i = 0; i < 3; ++i) f.dispatcher->Dispatch([&ran, i] { ran.push_back(i); });
  }).join();
  EXPECT_TRUE(ran.empty()) << "nothing runs on the worker";
  f.Frame();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

  // The next scene has no objects, so action 3 can only run if the dispatcher outlived the load.
  f.world.Assets().AddText("Scenes/Next", R"({"name": "Next", "objects": []})");
  f.world.LoadScene("Scenes/Next");
  f.Frame();
  f.dispatcher->Dispatch([&] { ran.push_back(3); });
  f.Frame();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(f.logged.empty());
}

TEST(MainThreadDispatcherObject, ActionsQueuedByAnActionRunInTheSameFrame) {
  Fixture f;
  std::vector<std::string> order;
  f.dispatcher->Dispatch([&] {
    order.push_back("a");
    f.dispatcher->Dispatch([&] {
      order.push_back("nested");
      f.dispatcher->Dispatch([&] { order.push_back("nested twice"); });
    });
  });
  f.dispatcher->Dispatch([&] { order.push_back("b"); });
  f.Frame();
  // "a" queues "nested" behind the waiting "b", and "nested" queues "nested twice", yet one Frame
  // runs all four.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "nested", "nested twice"}));
}

TEST(MainThreadDispatcherObject, AnActionThatRaisesEndsThatFramesDrainAndIsReported) {
  Fixture f;
  std::vector<int> ran;
  f.dispatcher->Dispatch([&] { ran.push_back(1); });
  f.dispatcher->Dispatch([] { throw Zr::InvalidOperationException("action failed"); });
  f.dispatcher->Dispatch([&] { ran.push_back(3); });
  f.Frame();
  EXPECT_EQ(ran, std::vector<int>{1});
  ASSERT_EQ(f.logged.size(), 1u);
  EXPECT_EQ(f.logged[0].Type, Zr::Engine::LogType::Exception);
  EXPECT_EQ(f.logged[0].Kind, "InvalidOperationException");
  EXPECT_NE(f.logged[0].Message.find("action failed"), std::string::npos);
  EXPECT_NE(f.logged[0].Context.find("MainThreadDispatcher"), std::string::npos);

  // The throwing action was already taken off the queue, so this frame runs 3 and logs nothing
  // new.
  f.Frame();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(f.logged.size(), 1u);
}

// Once its object is gone nothing drains the dispatcher: what is queued, and what comes later,
// is let go rather than kept (an action that holds the dispatcher would keep it alive for good).
TEST(MainThreadDispatcherObject, AGoneDispatcherLetsGoOfItsActions) {
  Fixture f;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<IMainThreadDispatcher> weak = f.dispatcher;
  // The action owns a reference to the dispatcher that stores it, a cycle that only dropping the
  // action breaks.
  f.dispatcher->Dispatch([held, self = f.dispatcher] { ++*held; });
  f.world.Destroy(*f.world.Find("MainThreadDispatcher"));
  f.Frame();
  // Only the local pointer is left, so the queued copy was destroyed; the zero checked below shows
  // it never ran.
  EXPECT_EQ(held.use_count(), 1);
  std::thread([&] { f.dispatcher->Dispatch([held] { ++*held; }); }).join();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 0);
  // With the last outside owners released, an expired weak pointer proves that no dropped action
  // still holds the dispatcher.
  f.dispatcher.reset();
  f.provider.reset();
  EXPECT_TRUE(weak.expired());
}
