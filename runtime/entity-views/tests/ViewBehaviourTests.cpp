#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Engine/Time.h>
#include <Engine/World.h>

#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"
#include "ZibbleRaiders/EntityViews/ViewEvents.h"

using namespace ZibbleRaiders;
using Simulation::EventEntityTriggered;

namespace {

struct Heard {
  std::vector<std::string> Calls;
  std::string Name;
  void On(const EventEntityTriggered& e) {
    Calls.push_back(Name + ":" + std::to_string(e.OtherEntity.Index));
  }
};

// Only the handlers of the entity an event names hear it, in subscription order, and an entity
// whose last handler leaves is forgotten.
TEST(SimEntityEvent, RoutesAnEventToTheHandlersOfItsEntity) {
  using Events = SimEntityEvent<EventEntityTriggered>;
  const Simkit::EntityRef a{3, 1}, b{4, 1}, aLater{3, 2};
  Heard first{{}, "first"}, second{{}, "second"};
  const auto one = Zr::Delegate<void(const EventEntityTriggered&)>::Bind<&Heard::On>(&first);
  const auto two = Zr::Delegate<void(const EventEntityTriggered&)>::Bind<&Heard::On>(&second);
  Events::Subscribe(a, one);
  Events::Subscribe(a, two);
  Events::Subscribe(b, two);
  EventEntityTriggered e;
  e.Entity = a;
  e.OtherEntity = {9, 1};
  Events::Raise(e);
  e.Entity = aLater;  // the same index in another version is another entity
  Events::Raise(e);
  EXPECT_EQ(first.Calls, std::vector<std::string>{"first:9"});
  EXPECT_EQ(second.Calls, std::vector<std::string>{"second:9"});
  Events::Unsubscribe(a, one);
  Events::Unsubscribe(a, two);
  EXPECT_EQ(Events::HandlerCount(a), 0u);
  EXPECT_EQ(Events::HandlerCount(b), 1u);
  Events::Unsubscribe(b, two);
}

TEST(EnablerView, ShowsItsObjectsByTheEntitysEnabledState) {
  EntityViews::Module();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  world.Assets().AddText("Switch", R"({"name": "Switch",
      "components": [{"type": "Simkit.EntityView"},
                     {"type": "ZibbleRaiders.EnablerView",
                      "fields": {"m_activeWhenEnabled": [{"ref": "On"}], "m_activeWhenDisabled": [{"ref": "Off"}]}}],
      "children": [{"name": "On"}, {"name": "Off"}]})");
  auto& object = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("Switch"));
  auto* view = object.GetComponent<EnablerView>();
  ASSERT_NE(view, nullptr);
  Zr::Engine::GameObject& on = object.GetTransform().Find("On")->GetGameObject();
  Zr::Engine::GameObject& off = object.GetTransform().Find("Off")->GetGameObject();
  view->ChangeState(false);
  EXPECT_FALSE(on.ActiveSelf());
  EXPECT_TRUE(off.ActiveSelf());
  view->ChangeState(true);
  EXPECT_TRUE(on.ActiveSelf());
  EXPECT_FALSE(off.ActiveSelf());
}

}  // namespace
