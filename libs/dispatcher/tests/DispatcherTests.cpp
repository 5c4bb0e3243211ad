/*
 * Drives the dispatcher directly, without a world: threads call Dispatch and the test thread calls
 * Drain, which runs the actions on itself and returns how many ran. The tests cover order within
 * and across producers, nested and throwing actions, and draining while producers are still
 * queuing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"

using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;

TEST(MainThreadDispatcher, SeveralProducersEachKeepTheirOrder) {
  MainThreadDispatcher dispatcher;
  constexpr int threads = 4, perThread = 2000;
  // One list per producer, because only the order within a thread is checked, not how the threads
  // interleave.
  std::vector<std::vector<int>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) dispatcher.Dispatch([&seen, t, i] { seen[t].push_back(i); });
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(dispatcher.Drain(), static_cast<std::size_t>(threads * perThread));
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(perThread));
    for (int i = 0; i < perThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
  EXPECT_EQ(dispatcher.Drain(), 0u);
}

TEST(MainThreadDispatcher, CompletedDispatchesRunInCompletionOrderAcrossThreads) {
  // Threads take turns, so every Dispatch completes before the next one starts.
  MainThreadDispatcher dispatcher;
  std::vector<int> order;
  for (int i = 0; i < 40; ++i)
    std::thread([&, i] { dispatcher.Dispatch([&, i] { order.push_back(i); }); }).join();
  dispatcher.Drain();
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainThreadDispatcher, ActionQueuedByAnActionRunsInTheSameDrainAfterTheQueuedOnes) {
  MainThreadDispatcher dispatcher;
  std::vector<std::string> order;
  // Queued from a worker, so the nested one comes from another producer (the main thread).
  std::thread([&] {
    dispatcher.Dispatch([&] {
      order.push_back("a");
      dispatcher.Dispatch([&] { order.push_back("nested"); });
    });
    dispatcher.Dispatch([&] { order.push_back("b"); });
    dispatcher.Dispatch([&] { order.push_back("c"); });
  }).join();
  dispatcher.Dispatch({});  // empty: dropped
  // Counts a, b, c and nested; the empty action adds nothing.
  EXPECT_EQ(dispatcher.Drain(), 4u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "nested"}));
}

TEST(MainThreadDispatcher, ErrorEndsTheDrainAndTheRestRunsNextTime) {
  MainThreadDispatcher dispatcher;
  std::vector<int> order;
  dispatcher.Dispatch([&] { order.push_back(1); });
  dispatcher.Dispatch([] { throw std::runtime_error("action failed"); });
  dispatcher.Dispatch([&] { order.push_back(3); });
  // The exception reaches the caller of Drain. The failed action is gone, but 3 stays queued and
  // later runs ahead of 4.
  EXPECT_THROW(dispatcher.Drain(), std::runtime_error);
  EXPECT_EQ(order, std::vector<int>{1});
  dispatcher.Dispatch([&] { order.push_back(4); });
  dispatcher.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

TEST(MainThreadDispatcher, ProducersRacingTheDrainLoseNothing) {
  MainThreadDispatcher dispatcher;
  std::atomic<int> queued{0};
  // A plain int is enough, since the actions that raise it run only on the draining thread.
  int ran = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        dispatcher.Dispatch([&ran] { ++ran; });
        // Raised after Dispatch returns, so a count of 9000 (3 threads times 3000) means every
        // action is already queued.
        ++queued;
      }
    });
  while (queued.load() < 9000) dispatcher.Drain();
  for (auto& w : workers) w.join();
  // The last actions may be queued after the loop's final Drain but before its check of the count,
  // so this one collects them.
  dispatcher.Drain();
  EXPECT_EQ(ran, 9000);
}
