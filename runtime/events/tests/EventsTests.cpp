/*
 * Checks the client events from creation to what a listener hears, and that reused instances show
 * no old values. The bus is shared by the whole program, so the tests that register a handler take
 * it out again before their local listener is destroyed. The view test uses no bus and catches the
 * log output instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Zr/Log.h>

#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Events/SessionEvents.h"

using namespace ZibbleRaiders::Events;
using ZibbleRaiders::Managers::EventManager;

namespace {
// Copies the values inside the handler, because a pooled event may be refilled after the call.
struct Listener {
  std::vector<std::string> Errors;
  std::vector<Simkit::EntityRef> Gone;
  void OnDisconnected(EventSimGameDisconnected& e) { Errors.push_back(e.Error); }
  void OnDestroyed(EventLocalCharacterDestroyed& e) { Gone.push_back(e.CharacterEntity); }
};
}  // namespace

TEST(ClientEvents, DisconnectErrorTellsANormalLeaveFromAServerDisconnect) {
  Listener l;
  using H = Kelvora::Events::Abstractions::EventHandlers<EventSimGameDisconnected>::Handler;
  EventManager::RegisterHandler<EventSimGameDisconnected>(H::Bind<&Listener::OnDisconnected>(&l));
  EventManager::Send(EventSimGameDisconnected::Create("Room closed"));
  EventManager::Send(EventSimGameDisconnected::Create({}));
  // A delegate bound anew to the same method and object matches the registered one, so the third
  // event goes unheard and two errors remain.
  EventManager::UnregisterHandler<EventSimGameDisconnected>(H::Bind<&Listener::OnDisconnected>(&l));
  EventManager::Send(EventSimGameDisconnected::Create("not heard"));
  EXPECT_EQ(l.Errors, (std::vector<std::string>{"Room closed", ""}));
}

TEST(ClientEvents, PooledEventsNeverKeepEarlierValues) {
  Listener l;
  using H = Kelvora::Events::Abstractions::EventHandlers<EventLocalCharacterDestroyed>::Handler;
  EventManager::RegisterHandler<EventLocalCharacterDestroyed>(H::Bind<&Listener::OnDestroyed>(&l));
  EventManager::Send(EventLocalCharacterDestroyed::Create(nullptr, Simkit::EntityRef{4, 2}));
  // The pool may hand back the instance that carried {4, 2}; the new value must replace it.
  auto reused = EventLocalCharacterDestroyed::Create(nullptr, Simkit::EntityRef{});
  EXPECT_EQ(reused->CharacterEntity, Simkit::EntityRef::None);
  EventManager::Send(reused);
  EventManager::UnregisterHandler<EventLocalCharacterDestroyed>(H::Bind<&Listener::OnDestroyed>(&l));
  EXPECT_EQ(l.Gone, (std::vector<Simkit::EntityRef>{{4, 2}, {}}));

  EventManager::Send(EventSimCustomAuthenticationFailed::Create("bad token"));
  EXPECT_EQ(EventSimCustomAuthenticationFailed::Create("")->Message, "");
}

TEST(ClientEvents, ACharacterWithoutAViewIsAnAssertionFailureYetTheEventIsMade) {
  std::vector<std::pair<Zr::LogLevel, std::string>> logged;
  Zr::SetLogHandler(
      [&](Zr::LogLevel level, std::string_view text) { logged.emplace_back(level, std::string(text)); });
  auto e = EventLocalCharacterCreated::Create(nullptr, nullptr);
  // The handler refers to the local list, so it is removed before that list goes out of scope.
  Zr::SetLogHandler({});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->CharacterView, nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].first, Zr::LogLevel::Assert);
  EXPECT_EQ(logged[0].second, "characterView is null!");
}
