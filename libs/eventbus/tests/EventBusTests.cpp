/*
 * Tests the bus through its instance and its static face: reuse of sent events, the handler list a
 * send runs over, query handler errors and registration from several threads. Pools and handler
 * lists belong to the event type and not to a bus instance, so they outlast a test. The fixture
 * therefore empties the pools before each test, and tests take off the handlers they registered.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kelvora/Events/EventManager.h"

using namespace Kelvora::Events;
using Kelvora::Events::Abstractions::EventHandlersImplementation;

namespace {

// One event class per test, so the process-wide lists of one test cannot leak into another.
template <int N>
class Sample : public Event<Sample<N>>, public IReleaseable {
 public:
  int Value = 0;
  std::shared_ptr<std::string> Payload;
  // Reuses an idle event when the pool has one and runs New otherwise. Both fields are assigned on
  // each call because a reused event still carries its last Value.
  static std::shared_ptr<Sample> Create(int value, std::shared_ptr<std::string> payload = nullptr) {
    auto e = Event<Sample>::EventPool::Create(typename Event<Sample>::Constructor(&New));
    e->Value = value;
    e->Payload = std::move(payload);
    return e;
  }
  // Drops the payload so that an event idling in the pool does not keep the string alive. Value
  // stays, since Create overwrites it.
  void Release() override { Payload.reset(); }

 private:
  static std::shared_ptr<Sample> New() { return std::make_shared<Sample>(); }
};

struct Plain : Event<Plain> {
  static std::shared_ptr<Plain> New() { return std::make_shared<Plain>(); }
};

struct Question : Kelvora::Events::Abstractions::QueryBase {
  int answer = 0;
};

template <class T>
using H = typename Kelvora::Events::Abstractions::EventHandlers<T>::Handler;

class EventBus : public ::testing::Test {
 protected:
  // Tests compare exact idle counts, which hold only when the pools start out empty.
  void SetUp() override { EventPoolMemory::OnReleaseMemory().Invoke(); }
  EventManagerInstance bus;
};

}  // namespace

TEST_F(EventBus, SendWithoutHandlersStillPoolsTheEvent) {
  using E = Sample<1>;
  auto e = E::Create(1);
  // Taken before the send, because the move leaves e null. It serves only to compare addresses
  // with the event that the next Create returns.
  E* raw = e.get();
  bus.Send(std::move(e));
  EXPECT_EQ(EventPool<E>::IdleCount(), 1u);
  EXPECT_EQ(E::Create(2).get(), raw);
}

TEST_F(EventBus, PoolIsFirstInFirstOut) {
  using E = Sample<2>;
  auto a = E::Create(1);
  auto b = E::Create(2);
  // Both events are held at the same time, so the second Create cannot hand out the first one
  // again.
  ASSERT_NE(a, b);
  E* first = a.get();
  E* second = b.get();
  bus.Send(std::move(a));
  bus.Send(std::move(b));
  EXPECT_EQ(EventPool<E>::IdleCount(), 2u);
  EXPECT_EQ(E::Create(0).get(), first);
  EXPECT_EQ(E::Create(0).get(), second);
  // Releasing memory empties every pool; a preload leaves exactly one idle event.
  EventPoolMemory::OnReleaseMemory().Invoke();
  EXPECT_EQ(EventPool<E>::IdleCount(), 0u);
  // Sample's own New is private, so the constructor is given as a lambda.
  Event<E>::Preload(typename Event<E>::Constructor([] { return std::make_shared<E>(); }));
  EXPECT_EQ(EventPool<E>::IdleCount(), 1u);
}

TEST_F(EventBus, HandlersRunOverTheSnapshotTakenAtSend) {
  using E = Sample<3>;
  std::vector<std::string> calls;
  H<E> late([&](E&) { calls.push_back("late"); });
  // Declared before it gets its function, so that the lambda can capture the variable and pass
  // this same handler to UnregisterHandler.
  H<E> self;
  self = H<E>([&](E&) {
    calls.push_back("self");
    bus.UnregisterHandler<E>(self);
    bus.RegisterHandler<E>(late);
  });
  H<E> after([&](E& e) { calls.push_back("after" + std::to_string(e.Value)); });
  bus.RegisterHandler<E>(self);
  bus.RegisterHandler<E>(after);
  bus.Send(E::Create(1));
  // The first send runs over self and after, although self changes the list meanwhile. The list is
  // then after, late, which is the order of the second send.
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "after1"}));
  calls.clear();
  bus.Send(E::Create(2));
  EXPECT_EQ(calls, (std::vector<std::string>{"after2", "late"}));
  bus.UnregisterHandler<E>(after);
  bus.UnregisterHandler<E>(late);
  bus.UnregisterHandler<E>(late);  // no longer registered: nothing happens
  // Removing the last handler leaves a null list, not an empty one.
  EXPECT_FALSE(EventHandlersImplementation<E>::Handlers().load());
}

TEST_F(EventBus, DoubleRegistrationRunsTwiceAndRemovalTakesOne) {
  using E = Sample<4>;
  int hits = 0;
  H<E> h([&](E&) { ++hits; });
  bus.UnregisterHandler<E>(h);  // never registered
  bus.RegisterHandler<E>(h);
  bus.RegisterHandler<E>(h);
  bus.Send(E::Create(0));
  EXPECT_EQ(hits, 2);
  bus.UnregisterHandler<E>(h);
  bus.Send(E::Create(0));
  // Two entries gave 2 hits; one removal leaves one entry, so this send adds 1 and makes 3.
  EXPECT_EQ(hits, 3);
  bus.UnregisterHandler<E>(h);
}

TEST_F(EventBus, AnEmptyHandlerIsNotRegistered) {
  using E = Sample<9>;
  bus.RegisterHandler<E>(H<E>());
  // A handler around an empty std::function has to be refused as well, since calling one throws
  // std::bad_function_call.
  bus.RegisterHandler<E>(H<E>(std::function<void(E&)>()));
  EXPECT_FALSE(EventHandlersImplementation<E>::Handlers().load());
  EXPECT_NO_THROW(bus.Send(E::Create(0)));
  EXPECT_EQ(EventPool<E>::IdleCount(), 1u);
}

TEST_F(EventBus, ReleaseClearsReferencesAndNestedSendFinishesFirst) {
  using Outer = Sample<5>;
  using Inner = Sample<6>;
  std::vector<std::string> order;
  std::shared_ptr<std::string> payload = std::make_shared<std::string>("held");
  H<Inner> inner([&](Inner&) { order.push_back("inner"); });
  H<Outer> outer([&](Outer& e) {
    order.push_back("outer:" + *e.Payload);
    // The inner event shares the payload, runs its handler and is back in its pool before this
    // call returns.
    bus.Send(Inner::Create(0, e.Payload));
    order.push_back(EventPool<Inner>::IdleCount() == 1 ? "inner pooled" : "inner not pooled");
  });
  bus.RegisterHandler<Inner>(inner);
  bus.RegisterHandler<Outer>(outer);
  auto e = Outer::Create(0, payload);
  Outer* raw = e.get();
  bus.Send(std::move(e));
  EXPECT_EQ(order, (std::vector<std::string>{"outer:held", "inner", "inner pooled"}));
  // Reading through raw works because the pool keeps the event alive after the send.
  EXPECT_EQ(raw->Payload, nullptr);
  // The outer and the inner event both held the string, so a count of 1 shows that both let go of
  // it.
  EXPECT_EQ(payload.use_count(), 1);  // nobody else holds it
  bus.UnregisterHandler<Inner>(inner);
  bus.UnregisterHandler<Outer>(outer);
}

TEST_F(EventBus, HandlerErrorStopsSendAndTheEventIsNotPooled) {
  using E = Sample<7>;
  int after = 0;
  H<E> thrower([](E&) { throw Zr::InvalidOperationException("handler failed"); });
  H<E> next([&](E&) { ++after; });
  bus.RegisterHandler<E>(thrower);
  bus.RegisterHandler<E>(next);
  // The exception passes through Send to the caller, which skips the remaining handler and the
  // return to the pool.
  EXPECT_THROW(bus.Send(E::Create(0)), Zr::InvalidOperationException);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(EventPool<E>::IdleCount(), 0u);
  bus.UnregisterHandler<E>(thrower);
  bus.UnregisterHandler<E>(next);
}

TEST_F(EventBus, Errors) {
  try {
    bus.Send(std::shared_ptr<Plain>());
    FAIL();
  } catch (const Zr::Exception& e) {
    // Searching backwards from position 0 makes this a prefix test, so the type name after the
    // colon may vary.
    EXPECT_EQ(std::string(e.what()).rfind("It is not allowed to pass null as eventData! EventType:", 0), 0u);
  }
  // An empty pool has nothing to reuse, and without a constructor nothing can be made.
  EXPECT_THROW(EventPool<Plain>::Create({}), Zr::Exception);
  EXPECT_TRUE(EventPool<Plain>::Create(&Plain::New));  // fine with a constructor

  using QH = Kelvora::Events::Abstractions::QueryHandlers<Question>::HandlerType;
  QH first([](Question& q) { q.answer = 42; });
  QH second([](Question&) {});
  bus.RegisterQueryHandler<Question>(first);
  // A query type has one handler at a time. Neither failed call disturbs first, so it can still be
  // removed afterwards.
  EXPECT_THROW(bus.RegisterQueryHandler<Question>(second), Zr::Exception);
  EXPECT_THROW(bus.UnregisterQueryHandler<Question>(second), Zr::Exception);
  bus.UnregisterQueryHandler<Question>(first);
  EXPECT_THROW(bus.UnregisterQueryHandler<Question>(first), Zr::Exception);
}

TEST_F(EventBus, ConcurrentRegistrationLosesNothing) {
  using E = Sample<8>;
  constexpr int threads = 4, perThread = 200;
  std::atomic<int> hits{0};
  std::vector<H<E>> handlers;
  // All 800 handlers exist before the threads start, so the vector does not grow while they read
  // it.
  for (int i = 0; i < threads * perThread; ++i) handlers.emplace_back([&](E&) { ++hits; });
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Each thread registers its own slice: with t = 2 it takes handlers 400 to 599.
      for (int i = 0; i < perThread; ++i) EventManager::RegisterHandler<E>(handlers[t * perThread + i]);
    });
  for (auto& w : workers) w.join();
  EventManager::Send(E::Create(0));
  EXPECT_EQ(hits.load(), threads * perThread);
  for (auto& h : handlers) EventManager::UnregisterHandler<E>(h);
  EXPECT_FALSE(EventHandlersImplementation<E>::Handlers().load());
}
