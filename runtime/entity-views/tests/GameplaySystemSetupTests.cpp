/*
 * Checks what happens when a match's scene is set up: how gameplay systems are collected from a
 * template's hierarchy, how a missing system is reported, and how broken view content is refused.
 * Templates are written as JSON text into a fresh world and instantiated or loaded from there.
 * Failures are compared by their message, since that text is what leads a content author to the
 * faulty asset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Engine/Time.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <Zr/Exceptions.h>
#include <simkit/Assets.h>

#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"

using namespace ZibbleRaiders;

namespace {

// Placed twice in the test template, so that a lookup by type has to choose between two instances.
class Marker : public GameplaySystemBase {
 public:
  static void Reflect(Zr::ClassBuilder<Marker>& c) {
    c.Name("Tests.Marker").Base<GameplaySystemBase>().Constructor<>();
  }
};
// Registered like Marker but placed in no template, so looking it up fails and the error can give
// its registered name.
class Unused : public GameplaySystemBase {
 public:
  static void Reflect(Zr::ClassBuilder<Unused>& c) {
    c.Name("Tests.Unused").Base<GameplaySystemBase>().Constructor<>();
  }
};

// The test module names the entity views module as a dependency, as its classes derive from a base
// that must be registered first. The static keeps a second test from defining the module again.
void RegisterOnce() {
  static const bool once = [] {
    EntityViews::Module();
    Zr::Registry::Instance().DefineModule("Tests.SetUp", {&EntityViews::Module()},
                                          [](Zr::ModuleBuilder& m) { m.Class<Marker>().Class<Unused>(); });
    return true;
  }();
  (void)once;
}

TEST(GameplaySystemSetup, FindsItsSystemsInHierarchyOrderAndNamesAMissingOne) {
  RegisterOnce();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  world.Assets().AddText("SetUp", R"({"name": "SetUp",
      "components": [{"type": "ZibbleRaiders.GameplaySystemSetup"}, {"type": "ZibbleRaiders.GOCS.GOCSystem"},
                     {"type": "ZibbleRaiders.EntityViews.EntityViewCache"}],
      "children": [{"name": "First", "components": [{"type": "Tests.Marker"}],
                    "children": [{"name": "Views", "components": [{"type": "ZibbleRaiders.EntityViews.CustomEntityViewSystem"}]}]},
                   {"name": "Second", "components": [{"type": "Tests.Marker"}]}]})");
  auto& setUp = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("SetUp"));
  auto* s = setUp.GetComponent<GameplaySystemSetup>();
  ASSERT_NE(s, nullptr);
  // Two markers and the custom view system. The setup itself, the pool system and the view cache
  // sit on the root and are not counted as gameplay systems.
  ASSERT_EQ(s->Systems().size(), 3u);
  // Parents before children: the first marker, the custom views under it, then the second.
  EXPECT_EQ(&s->Get<Marker>(), setUp.GetTransform().Find("First")->GetGameObject().GetComponent<Marker>());
  EXPECT_EQ(&s->Get<EntityViews::CustomEntityViewSystem>(), s->CustomViewSystem());
  EXPECT_NE(s->EntityViewCache(), nullptr);
  // The template names no camera, so the setup has to come up with one itself.
  EXPECT_NE(s->Camera(), nullptr);
  // A plain try block lets the message be compared; the failure line runs only if the lookup
  // returns normally.
  try {
    s->Get<Unused>();
    ADD_FAILURE() << "no exception";
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "System not found: Tests.Unused");
  }
}

TEST(GameplaySystemSetup, ASetUpWithoutCustomViewsDoesNotComeUp) {
  RegisterOnce();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  std::vector<std::string> errors;
  // Subscribed before the template is instantiated because the error is raised during that call.
  // It arrives as a log message and does not leave Instantiate as an exception.
  world.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
      [&](const Zr::Engine::LogMessage& m) { errors.push_back(m.Message); });
  world.Assets().AddText(
      "Bare", R"({"name": "Bare", "components": [{"type": "ZibbleRaiders.GameplaySystemSetup"}]})");
  world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("Bare"));
  // Exactly one message: the setup stops at the first missing system and does not go on to report
  // what follows from it.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("System not found: ZibbleRaiders.EntityViews.CustomEntityViewSystem"),
            std::string::npos)
      << errors[0];
}

// What the content names must load when the match starts; each failure names the asset and the
// member, and where in the template it sits.
TEST(EntityViewTemplates, ABadViewOrOutfitFailsAtMatchStartNamingTheAssetAndMember) {
  RegisterOnce();
  struct Case {
    const char* what;
    // Passed to the world only if not null, so the first case leaves the address unknown while the
    // others load something faulty.
    const char* templateText;  // at "Views/Bad"; null: no such template
    // The part of the message particular to this fault, checked in addition to the asset's path,
    // which all cases must name.
    const char* expected;
  } cases[] = {
      {"missing template", nullptr, R"(View asset "Views/Bad" (Template "Views/Bad"): no such template)"},
      {"no EntityView", R"({"name": "Bad"})", "its root has no Simkit.EntityView"},
      {"malformed", R"({"name": "Bad", "components": [{"type": "No.Such.Type"}]})",
       R"((Template "Views/Bad"))"},
      {"missing mesh",
       R"({"name": "Bad", "components": [{"type": "Simkit.EntityView"}],
           "children": [{"name": "Body", "components": [{"type": "Engine.MeshFilter", "fields": {"m_mesh": "No/Mesh"}}]}]})",
       "object 'Body': "},
      {"missing material",
       R"({"name": "Bad", "components": [{"type": "Simkit.EntityView"},
           {"type": "Engine.MeshRenderer", "fields": {"m_materials": ["No/Material"]}}]})",
       "No/Material"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world and database for each case, so that no template or asset from an earlier one can
    // cause or hide the failure.
    Zr::Engine::ManualClock clock;
    Zr::Engine::World world{&clock};
    if (c.templateText != nullptr) world.Assets().AddText("Views/Bad", c.templateText);
    Simkit::AssetDB db;
    auto asset = std::make_unique<Simkit::EntityViewAsset>();
    asset->Id = 7;
    asset->Path = "Views/Bad";
    asset->Template = "Views/Bad";
    db.Add(std::move(asset));
    Simkit::EntityViewTemplates templates;
    try {
      templates.LoadAll(db, world);
      ADD_FAILURE() << "no exception";
    } catch (const Zr::FormatException& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(R"(View asset "Views/Bad")"), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    // Nothing is left in the scene by the check.
    world.Tick();
    // The views are looked for after a tick, which gives objects marked for destruction the chance
    // to go.
    EXPECT_TRUE(world.FindObjectsOfType<Simkit::EntityView>(true).empty());
  }

  // The same check for a class config: its default outfit names content that was not added. The
  // database holds only this config, so the error cannot come from a view asset.
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  Simkit::AssetDB db;
  auto config = std::make_unique<Simulation::ClassConfig>();
  config->Id = 8;
  config->Path = "Classes/Odd";
  config->DefaultOutfit = "Outfits/None";
  db.Add(std::move(config));
  Simkit::EntityViewTemplates templates;
  try {
    templates.LoadAll(db, world);
    ADD_FAILURE() << "no exception";
  } catch (const Zr::FormatException& e) {
    EXPECT_NE(std::string(e.what()).find(R"(Class config "Classes/Odd" (DefaultOutfit "Outfits/None"))"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
