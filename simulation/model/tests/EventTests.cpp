/*
 * Checks the contract of the game's events and signals. Events are queued on a frame, sealed to
 * give them a hash and then dispatched to subscribers, and some kinds are accepted only while the
 * frame is verified. Signals skip the queue and call the implementing systems directly, in
 * schedule order. The tests fix the event ids and delivery rules, the hash that identifies an
 * occurrence, and the effect of disabling a system.
 */
#include <gtest/gtest.h>

#include <simkit/Events.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

// Has no content: it carries a list of types that CheckTable can deduce from its argument.
template <typename... Ts>
struct EventList {};

using AllEvents = EventList<
    EventAddedInDamageZone, EventAddHealth, EventBuildableProgressChanged, EventCapturePointStateChanged,
    EventChangeCharacterState, EventCharacterKilled, EventCharacterSpawned, EventCollisionDamage,
    EventDamageDealt, EventDamageModified, EventEnabledStateChanged, EventEntityDied, EventEntityShoot,
    EventEntityTeamAssigned, EventEntityTriggered, EventGameModeStateChanged, EventKicked, EventKickHit,
    EventPlayerEntityCreated, EventPlayerEntityDestroyed, EventPlayerScoreUpdated, EventProjectileBounce,
    EventProjectileHit, EventRemovedFromDamageZone, EventReviveCharacter, EventStaticColliderEnabled,
    EventStatusEffectAdded, EventStatusEffectRemoved, EventTeamJoined, EventTeamLeft, EventTeamScoreUpdated,
    EventVehicleEntered, EventVehicleExited, EventVehicleSeatChanged>;

// Expands the static Id and VerifiedOnly of the listed types into arrays, so that an ordinary loop
// can check them. An event's place in the list must match its id: EventDamageDealt is ninth and
// must have id 9. Inserting an event in the middle shifts the ids of those after it.
template <typename... Ts>
void CheckTable(EventList<Ts...>) {
  const std::int32_t ids[] = {Ts::Id...};
  const bool verified[] = {Ts::VerifiedOnly...};
  // Lasting changes are verified-only; momentary effects are raised on every frame.
  const std::int32_t everyFrame[] = {1, 2, 3, 8, 9, 10, 12, 13, 15, 17, 18, 22, 23, 24, 25};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
    EXPECT_EQ(ids[i], static_cast<std::int32_t>(i) + 1);
    const bool momentary =
        std::find(std::begin(everyFrame), std::end(everyFrame), ids[i]) != std::end(everyFrame);
    EXPECT_EQ(verified[i], !momentary) << "event " << ids[i];
  }
}

TEST(GameEvents, IdsAreDenseAndDeliveryRulesFixed) { CheckTable(AllEvents{}); }

TEST(GameEvents, VerifiedOnlyEventsAreDroppedOnPredictedFrames) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef e = f.Create();
  f.SetVerified(false);
  // A dropped event gives a null pointer, so code that fills in an event after raising it has to
  // check the result first.
  EXPECT_EQ(f.Events().Raise<EventChangeCharacterState>(e, CharacterState::Idle, CharacterState::Run),
            nullptr);
  EXPECT_NE(f.Events().Raise<EventDamageDealt>(DamageInfo{}), nullptr);
  // Just the damage event was queued; the refused state change left no record behind.
  EXPECT_EQ(f.Events().Records().size(), 1u);
  f.SetVerified(true);
  auto* raised = f.Events().Raise<EventChangeCharacterState>(e, CharacterState::Idle, CharacterState::Run);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->ToState, CharacterState::Run);
  EXPECT_EQ(f.Events().Records().size(), 2u);
}

// The kit has no re-simulation yet: an occurrence is identified by the value hash the event queue
// seals, so the same raise in a re-simulated frame confirms the event and a changed one does not.
TEST(GameEvents, OccurrencesAreIdentifiedByTheirValues) {
  SimWorld w(false);
  Frame& f = *w.F;
  const EntityRef a = f.Create(), b = f.Create();
  f.SetVerified(false);
  auto raiseAndHash = [&](EntityRef target, std::int32_t amount) {
    // Clearing first makes record 0 the event raised by this call. Sealing has to come before the
    // hash is read, because that is when it is computed.
    f.Events().Clear();
    DamageInfo info{};
    info.TargetEntity = target;
    info.Amount = amount;
    f.Events().Raise<EventDamageDealt>(info);
    f.Events().Seal();
    return f.Events().Records()[0].Hash;
  };
  const std::uint64_t first = raiseAndHash(a, 10);
  EXPECT_EQ(raiseAndHash(a, 10), first);  // raised again: the same occurrence, not a second one
  EXPECT_NE(raiseAndHash(b, 10), first);  // no longer raised with these values: cancelled
  EXPECT_NE(raiseAndHash(a, 11), first);

  // Works on the event left in the queue by the last raiseAndHash call, which is why the
  // subscriber expects 11. Moving or adding a call above changes what is delivered here.
  Simkit::EventDispatcher dispatcher;
  int delivered = 0;
  dispatcher.Subscribe<EventDamageDealt>(nullptr,
                                         [&](const EventDamageDealt& e, const Simkit::EventInfo& info) {
                                           EXPECT_EQ(e.DamageInfo.Amount, 11);
                                           EXPECT_EQ(info.Id, EventDamageDealt::Id);
                                           ++delivered;
                                         });
  dispatcher.Dispatch(f);
  EXPECT_EQ(delivered, 1);
  // Dispatching also empties the queue, so the same event is not delivered twice.
  EXPECT_TRUE(f.Events().Records().empty());
}

TEST(GameEvents, EntityEventsExposeTheirEntity) {
  // Checked at compile time: an event counts as an entity event by its shape, and EventKicked does
  // not qualify.
  static_assert(IEntityEvent<EventEntityTriggered>);
  static_assert(!IEntityEvent<EventKicked>);
  EventEntityTriggered e{EntityRef{3, 1}, EntityRef{4, 1}};
  // The event holds two entities, and the first of them is the one exposed.
  EXPECT_EQ(e.GetEntity(), (EntityRef{3, 1}));
}

// Signals go to the implementing systems in schedule order, and not to disabled ones.
struct OrderLog {
  std::vector<std::string> Calls;
};
// The number makes each listener a type of its own. That is needed because SystemDisable picks the
// system by type, so three objects of one class could not be told apart.
template <int N>
struct ExitListener final : Simkit::SystemSignalsOnly, ISignalExitVehicle {
  // Borrowed, not owned. The log must outlive the world, which is why the test declares it before
  // the SimWorld.
  OrderLog* Log;
  explicit ExitListener(OrderLog* log)
      : Simkit::SystemSignalsOnly("Listener" + std::to_string(N)), Log(log) {}
  void ExitVehicle(Frame&, EntityRef, EntityRef) override { Log->Calls.push_back(Name()); }
};

TEST(GameSignals, ScheduleOrderAndDisabledSystems) {
  OrderLog log;
  SimWorld w(false, [&](Simkit::SystemSchedule& s) {
    s.Add<ExitListener<1>>(&log);
    s.Add<ExitListener<2>>(&log);
    s.Add<ExitListener<3>>(&log);
  });
  Frame& f = *w.F;
  f.Signal(&ISignalExitVehicle::ExitVehicle, EntityRef::None, EntityRef::None);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"Listener1", "Listener2", "Listener3"}));
  log.Calls.clear();
  // The middle listener is disabled so that the second result shows both that it is skipped and
  // that the others keep their order.
  f.SystemDisable<ExitListener<2>>();
  f.Signal(&ISignalExitVehicle::ExitVehicle, EntityRef::None, EntityRef::None);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"Listener1", "Listener3"}));
  // A signal nobody implements does nothing.
  EXPECT_NO_THROW(f.Signal(&ISignalTeamJoined::TeamJoined, 1, EntityRef::None));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
