/*
 * Checks delegates that wrap member functions, free functions and lambdas, and multicast delegates
 * that call a list of them in order. The cases build small targets, invoke them and compare
 * counters or logs, with the stress on equality, since removal from a list depends on it. Shorter
 * tests cover the exception types and the typed in-memory preferences.
 */
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "Zr/Delegate.h"
#include "Zr/Exceptions.h"
#include "Zr/Preferences.h"

namespace {
struct Counter {
  int hits = 0;
  void Hit(int by) { hits += by; }
  void Other(int) {}
};
// Shared by the whole process, so a test must reset it before counting calls.
int g_free = 0;
void FreeHit(int by) { g_free += by; }
}  // namespace

TEST(Delegate, EqualityByTargetAndFunction) {
  Counter a, b;
  using D = Zr::Delegate<void(int)>;
  EXPECT_EQ(D::Bind<&Counter::Hit>(&a), D::Bind<&Counter::Hit>(&a));
  EXPECT_FALSE(D::Bind<&Counter::Hit>(&a) == D::Bind<&Counter::Hit>(&b));
  EXPECT_FALSE(D::Bind<&Counter::Hit>(&a) == D::Bind<&Counter::Other>(&a));
  EXPECT_EQ(D(&FreeHit), D(&FreeHit));
  // A lambda has no target and function pair to compare, so only copies of the same delegate are
  // equal. A second lambda with the same body is a different one.
  D lambda([](int) {});
  D copy = lambda;
  EXPECT_EQ(lambda, copy);
  EXPECT_FALSE(lambda == D([](int) {}));
  EXPECT_TRUE(D().IsEmpty());
  EXPECT_THROW(D()(1), Zr::InvalidOperationException);
  EXPECT_TRUE(D(std::function<void(int)>()).IsEmpty());  // wrapping nothing gives nothing to call
  EXPECT_EQ(D::Bind<&Counter::Hit>(&a).Target(), &a);
  EXPECT_EQ(D::Bind<&FreeHit>(), D::Bind<&FreeHit>());
  EXPECT_FALSE(D::Bind<&FreeHit>() ==
               D(&FreeHit));  // bound at compile time vs. a pointer: different functions

  Zr::MulticastDelegate<void(int)> event;
  event += D::Bind<&Counter::Hit>(&a);
  event += D::Bind<&FreeHit>();
  event += D();  // empty delegates are not added
  g_free = 0;
  event.Invoke(2);
  EXPECT_EQ(a.hits, 2);
  EXPECT_EQ(g_free, 2);
  // Only the free function stays in the list, so the next call leaves a.hits at 2.
  event -= D::Bind<&Counter::Hit>(&a);  // an equal delegate built again removes it
  event.Invoke(1);
  EXPECT_EQ(a.hits, 2);
  EXPECT_EQ(event.Count(), 1u);
}

TEST(MulticastDelegate, SnapshotAndLastOccurrenceRemoval) {
  Zr::MulticastDelegate<void(int)> event;
  std::vector<std::string> log;
  using D = Zr::Delegate<void(int)>;
  D first([&](int) { log.push_back("first"); });
  D second([&](int) { log.push_back("second"); });
  D late([&](int) { log.push_back("late"); });
  D remover;
  remover = D([&](int) {
    log.push_back("remover");
    event -= second;  // removed during invocation: still called this time
    event += late;    // added during invocation: not called this time
  });
  event += first;
  event += remover;
  event += second;
  // The call runs over the list as it stood at the start: first, remover, second. The changes made
  // by remover apply only to later calls.
  event.Invoke(0);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "remover", "second"}));

  // Removal takes the last occurrence.
  Zr::MulticastDelegate<void(int)> twice;
  std::string order;
  D x([&](int) { order += "x"; });
  D y([&](int) { order += "y"; });
  twice += x;
  twice += y;
  twice += x;
  // The list x, y, x loses its last entry and leaves x, y. Removing the first x instead would log
  // "yx".
  twice -= x;
  twice.Invoke(0);
  EXPECT_EQ(order, "xy");
  twice -= D([](int) {});  // never added: nothing changes
  EXPECT_EQ(twice.Count(), 2u);
  twice -= x;
  twice -= y;
  EXPECT_TRUE(twice.IsEmpty());
}

TEST(MulticastDelegate, ErrorStopsInvocation) {
  Zr::MulticastDelegate<void()> event;
  int after = 0;
  event += Zr::Delegate<void()>([] { throw Zr::InvalidOperationException("boom"); });
  event += Zr::Delegate<void()>([&] { ++after; });
  // The exception reaches the caller unchanged, and the delegates behind the throwing one are not
  // called.
  EXPECT_THROW(event.Invoke(), Zr::InvalidOperationException);
  EXPECT_EQ(after, 0);
}

TEST(Exceptions, KindsAndFormattedMessages) {
  try {
    throw Zr::InvalidOperationException(fmt::format("Failed to resolve '{0}'", "Demo.IShape"));
  } catch (const Zr::Exception& e) {
    EXPECT_STREQ(e.what(), "Failed to resolve 'Demo.IShape'");
    EXPECT_STREQ(e.KindName(), "InvalidOperationException");
  }
  Zr::ArgumentNullException missing("serviceCollection");
  EXPECT_EQ(missing.ParamName(), "serviceCollection");
  EXPECT_THROW(Zr::Assert(false, "characterView is null!"), Zr::AssertionFailedException);
  Zr::Exception withInner("outer", std::make_exception_ptr(Zr::InvalidCastException("inner")));
  EXPECT_TRUE(withInner.InnerException());
}

TEST(Preferences, InMemoryTypedValues) {
  Zr::InMemoryPreferences p;
  p.SetInt("a", 3);
  p.SetString("s", "text");
  EXPECT_EQ(p.GetInt("a", 0), 3);
  // The stored 3 is an int, so asking for a float gives the default 1.5 rather than a converted
  // 3.0.
  EXPECT_FLOAT_EQ(p.GetFloat("a", 1.5f), 1.5f);  // another type reads as absent
  EXPECT_EQ(p.GetString("s", ""), "text");
  EXPECT_TRUE(p.HasKey("s"));
  p.DeleteKey("s");
  EXPECT_FALSE(p.HasKey("s"));
}
