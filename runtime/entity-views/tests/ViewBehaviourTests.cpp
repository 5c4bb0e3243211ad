/*
 * Tests how simulation events are routed to handlers by entity, and how a view switches objects,
 * materials and sound with its entity's enabled state. The view tests build a world in memory:
 * assets go in as JSON text under an address, a template that names them is loaded or looked up,
 * and the outcome is read back from the objects or the error text. Heard and Recorder write down
 * the calls they receive, so the checks compare lists. SimEntityEvent is reached through static
 * calls, so the routing test must take its handlers out before its local listeners go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Engine/Time.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/Module.h>
#include <Zr/Exceptions.h>

#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"
#include "ZibbleRaiders/EntityViews/ViewEvents.h"

using namespace ZibbleRaiders;
using Simulation::EventEntityTriggered;

namespace {

// Stores each call as text, so one comparison covers who heard an event, how often and with which
// other entity.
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
  // a and aLater share index 3 and differ only in version, 1 against 2; b differs in index.
  const Simkit::EntityRef a{3, 1}, b{4, 1}, aLater{3, 2};
  Heard first{{}, "first"}, second{{}, "second"};
  // The delegates point at the local listeners and are kept in variables because Unsubscribe is
  // given the same values again.
  const auto one = Zr::Delegate<void(const EventEntityTriggered&)>::Bind<&Heard::On>(&first);
  const auto two = Zr::Delegate<void(const EventEntityTriggered&)>::Bind<&Heard::On>(&second);
  Events::Subscribe(a, one);
  Events::Subscribe(a, two);
  // second listens to both entities, so an event for a that also reached b's handlers would show
  // as an extra "second:9".
  Events::Subscribe(b, two);
  EventEntityTriggered e;
  e.Entity = a;
  e.OtherEntity = {9, 1};
  Events::Raise(e);
  e.Entity = aLater;  // the same index in another version is another entity
  Events::Raise(e);
  // One entry each although two events were raised: the one for aLater, version 2, reached nobody.
  EXPECT_EQ(first.Calls, std::vector<std::string>{"first:9"});
  EXPECT_EQ(second.Calls, std::vector<std::string>{"second:9"});
  Events::Unsubscribe(a, one);
  Events::Unsubscribe(a, two);
  EXPECT_EQ(Events::HandlerCount(a), 0u);
  // Taking out both of a's handlers must leave b's alone, even though b uses the same delegate as
  // one of them.
  EXPECT_EQ(Events::HandlerCount(b), 1u);
  Events::Unsubscribe(b, two);
}

// Plays nothing and notes the sound and parent of each request, in order.
class Recorder final : public Audio::IAudioPlayer {
 public:
  // The result is a reference, so there is no null to return; an unexpected request for the mixer
  // throws instead.
  Audio::IAudioMixer& Mixer() override { throw Zr::InvalidOperationException("no mixer"); }
  std::shared_ptr<Audio::AudioHandle> PlayAudioEvent(const std::shared_ptr<const Audio::AudioEvent>& e,
                                                     Zr::Engine::Transform* parent, std::optional<glm::vec3>,
                                                     std::shared_ptr<Audio::AudioHandle>) override {
    // Keeps bare pointers, which do not hold the sound or the transform alive.
    Played.push_back({e.get(), parent});
    return nullptr;
  }
  std::vector<std::pair<const Audio::AudioEvent*, Zr::Engine::Transform*>> Played;
};

// Each entry's object shows when its flag matches the state, each renderer takes the state's
// material, and the sound plays only when asked.
TEST(EnablerView, ShowsObjectsMaterialsAndSoundByTheEntitysEnabledState) {
  EntityViews::Module();
  Audio::Module();
  // The world holds a pointer to the clock, so the clock is declared first and destroyed last.
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  world.Assets().AddText("m/On", R"({"name": "On", "shader": "Lit", "properties": {}})");
  world.Assets().AddText("m/Off", R"({"name": "Off", "shader": "Lit", "properties": {}})");
  world.Assets().AddText("a/Click", R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {}})");
  // The children carry opposite flags, so either state shows exactly one of them. The lamp starts
  // with an empty material list, so a material found on it later was put there by the view.
  world.Assets().AddText("Switch", R"({"name": "Switch",
      "components": [{"type": "Simkit.EntityView"},
                     {"type": "ZibbleRaiders.EnablerView",
                      "fields": {"m_gameObjectActivation": [{"gameObject": "On", "activeWhenEnabled": true},
                                                            {"gameObject": "Off", "activeWhenEnabled": false}],
                                 "m_rendererMaterials": [{"renderer": "Lamp", "enabledMaterial": "m/On",
                                                          "disabledMaterial": "m/Off"}],
                                 "m_audio": "a/Click"}}],
      "children": [{"name": "On"}, {"name": "Off"},
                   {"name": "Lamp", "components": [{"type": "Engine.MeshRenderer", "fields": {"m_materials": []}}]}]})");
  auto& object = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("Switch"));
  auto* view = object.GetComponent<EnablerView>();
  ASSERT_NE(view, nullptr);
  auto audio = std::make_shared<Recorder>();
  view->SetAudioPlayer(audio);
  Zr::Engine::GameObject& on = object.GetTransform().Find("On")->GetGameObject();
  Zr::Engine::GameObject& off = object.GetTransform().Find("Off")->GetGameObject();
  auto* lamp = object.GetTransform().Find("Lamp")->GetGameObject().GetComponent<Zr::Engine::Renderer>();
  // The first argument is the enabled state, the second asks for the sound.
  view->ChangeState(false, false);
  EXPECT_FALSE(on.ActiveSelf());
  EXPECT_TRUE(off.ActiveSelf());
  EXPECT_EQ(lamp->SharedMaterial()->Name(), "Off");
  // The view does have a sound, but this change did not ask for it.
  EXPECT_TRUE(audio->Played.empty());
  view->ChangeState(true, true);
  EXPECT_TRUE(on.ActiveSelf());
  EXPECT_FALSE(off.ActiveSelf());
  EXPECT_EQ(lamp->SharedMaterial()->Name(), "On");
  ASSERT_EQ(audio->Played.size(), 1u);
  // The sound's parent is the transform of the view's own object.
  EXPECT_EQ(audio->Played[0].second, &object.GetTransform());
}

// A material or sound the view names but that is missing fails when the template is checked,
// naming the member.
TEST(EnablerView, AMissingMaterialOrSoundIsALoadErrorNamingTheMember) {
  EntityViews::Module();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  // Each case pairs the component's fields with the text the error must contain; [0] is the
  // entry's position in the list.
  const std::pair<std::string, std::string> cases[] = {
      {R"("m_rendererMaterials": [{ "enabledMaterial": "m/Nowhere"}])",
       "m_rendererMaterials[0].enabledMaterial \"m/Nowhere\""},
      {R"("m_audio": "a/Nowhere")", "m_audio \"a/Nowhere\""},
  };
  int i = 0;
  for (const auto& [fields, message] : cases) {
    // The cases get addresses of their own, Switch0 and Switch1, so neither replaces the other's
    // template text.
    const std::string address = "Switch" + std::to_string(i++);
    world.Assets().AddText(address, R"({"name": "S", "components": [{"type": "Simkit.EntityView"},
        {"type": "ZibbleRaiders.EnablerView", "fields": {)" +
                                        fields + "}}]}");
    Simkit::EntityViewAsset asset;
    asset.Id = 1;
    asset.Path = "Views/" + address;
    asset.Template = address;
    Simkit::EntityViewTemplates templates;
    std::string error;
    // Failure shows as a null result with the reason written to error.
    EXPECT_EQ(templates.Find(asset, world, &error), nullptr) << fields;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

}  // namespace
