/*
 * Runs the input library against the engine's own input system, with small action classes
 * registered in a test module. Each Fixture makes a temporary data folder, adds the services and
 * builds a provider; a test then usually calls UseInputSystem and inspects the maps, the files and
 * the log. Override text is produced by the engine's writer through OverrideText, not typed by
 * hand, except where malformed input is wanted. Because the data path is set globally, the Fixture
 * built last decides which folder is used.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/DataFolder.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Input/Abstractions/IAction.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/Input/InputSystem.h"
#include "Kelvora/Engine/Input/KeyRebinds.h"

namespace InputLibraryTests {

using Kelvora::Engine::Input::ActionContext;
using Kelvora::Engine::Input::DefaultKeyBindings;
using Kelvora::Engine::Input::Extensions;
using Kelvora::Engine::Input::KeyRebinds;
using Kelvora::Engine::Input::Abstractions::Action;
using Kelvora::Engine::Input::Abstractions::IAction;
using Kelvora::Engine::Input::Abstractions::IInputSystem;
namespace In = Zr::Engine::Input;

// Virtual inheritance leaves JumpAction with a single IAction part shared by Action and
// IJumpAction, so the methods Action overrides also serve calls made through IJumpAction.
class IJumpAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IJumpAction>& c) {
    c.Name("InputLibraryTests.IJumpAction").Interface().Base<IAction>();
  }
};
class IBackAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IBackAction>& c) {
    c.Name("InputLibraryTests.IBackAction").Interface().Base<IAction>();
  }
};

class JumpAction final : public Action, public IJumpAction {
 public:
  // Static, so it counts over all instances and tests; a test that checks it has to set it to 0
  // first.
  static inline int SetupCalls = 0;
  std::string Name() const override { return "Jump"; }
  In::InputActionType Type() const override { return In::InputActionType::Button; }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  In::InputAction& Setup() override {
    ++SetupCalls;
    auto& action = Map->AddAction(Name(), Type());
    // The order fixes the binding indexes the tests use: the gamepad is 0 and the keyboard is 1.
    action.AddBinding("<Gamepad>/buttonSouth");
    action.AddBinding("<Keyboard>/space");
    return action;
  }
  // The interface search walks the bases declared here, not the C++ ones. Without IJumpAction in
  // this list the class would get no registration.
  static void Reflect(Zr::ClassBuilder<JumpAction>& c) {
    c.Name("InputLibraryTests.JumpAction").Base<Action>().Base<IJumpAction>();
  }
};

class BackAction final : public Action, public IBackAction {
 public:
  std::string Name() const override { return "Back"; }
  In::InputActionType Type() const override { return In::InputActionType::Button; }
  ActionContext Context() const override { return ActionContext::Menu; }
  In::InputAction& Setup() override {
    auto& action = Map->AddAction(Name(), Type());
    action.AddBinding("<Keyboard>/escape");
    return action;
  }
  static void Reflect(Zr::ClassBuilder<BackAction>& c) {
    c.Name("InputLibraryTests.BackAction").Base<Action>().Base<IBackAction>();
  }
};

// Abstract: never registered.
class HalfAction : public Action, public IBackAction {
 public:
  // Type, Context and Setup stay pure virtual, which is what makes the class abstract. It shares
  // IBackAction with BackAction, so registering it would add a second service under that
  // interface.
  std::string Name() const override { return "Half"; }
  static void Reflect(Zr::ClassBuilder<HalfAction>& c) {
    c.Name("InputLibraryTests.HalfAction").Base<Action>().Base<IBackAction>();
  }
};

// In a module outside the whitelist: never found.
class IHiddenAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IHiddenAction>& c) {
    c.Name("Hidden.IHiddenAction").Interface().Base<IAction>();
  }
};
class HiddenAction final : public Action, public IHiddenAction {
 public:
  std::string Name() const override { return "Hidden"; }
  In::InputActionType Type() const override { return In::InputActionType::Button; }
  ActionContext Context() const override { return ActionContext::Menu; }
  In::InputAction& Setup() override { return Map->AddAction(Name(), Type()); }
  static void Reflect(Zr::ClassBuilder<HiddenAction>& c) {
    c.Name("Hidden.HiddenAction").Base<Action>().Base<IHiddenAction>();
  }
};

const Zr::Module& Modules() {
  auto& registry = Zr::Registry::Instance();
  // The test module depends on this one, so the hidden classes are known to the registry while
  // their module's name stays out of the whitelist that Fixture passes.
  const Zr::Module& hidden =
      registry.DefineModule("Hidden", {&Kelvora::Engine::Input::Module()},
                            [](Zr::ModuleBuilder& m) { m.Class<IHiddenAction>().Class<HiddenAction>(); });
  const Zr::Module& tests = registry.DefineModule(
      "InputLibraryTests", {&Kelvora::Engine::Input::Module(), &hidden}, [](Zr::ModuleBuilder& m) {
        // JumpAction comes before BackAction, and the scan test expects ResolveAll to return them
        // in that order.
        m.Class<IJumpAction>()
            .Class<IBackAction>()
            .Class<HalfAction>()
            .Class<JumpAction>()
            .Class<BackAction>();
      });
  registry.SetEntryModule(&tests);
  return tests;
}

// A fresh data folder, engine input system and provider per test.
struct Fixture {
  std::filesystem::path folder;
  Zr::Engine::Logger log;
  // Declared after log, which it is built with, and before provider. Members are destroyed in
  // reverse order, so the provider goes first and the input system outlives it, as AddInputSystem
  // requires.
  In::InputSystem input{log};
  std::vector<Zr::Engine::LogMessage> logged;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;

  Fixture() {
    Modules();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/zr-input-XXXXXX";
    folder = ::mkdtemp(pattern);
    // This replaces the path for the whole process. While two fixtures are alive, KeyRebinds of
    // either one works in the folder of the newer.
    Zr::Engine::SetPersistentDataPath(folder);
    // The handler captures this, so a Fixture must not be copied or moved to another address.
    log.MessageReceived += [this](const Zr::Engine::LogMessage& m) { logged.push_back(m); };
    Kelvora::DependencyInjection::ServiceCollection services;
    Extensions::AddInputSystem(services, input, std::vector<std::string>{"InputLibraryTests"});
    provider = services.Build();
  }
  ~Fixture() {
    // The error code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // The result is dereferenced unchecked, so the name has to be that of an existing map.
  In::InputActionMap& Map(const char* name) { return *input.FindActionMap(name); }
  std::filesystem::path File(const char* context) const {
    return folder / (std::string("inputBindings-") + context + ".json");
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the library reads it.
  void Write(const char* context, const std::string& text) const { std::ofstream(File(context)) << text; }
  std::string Read(const std::filesystem::path& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Override text for one binding of a map, made by the engine's own writer.
std::string OverrideText(In::InputActionMap& map, const char* action, std::size_t binding, const char* path) {
  // The override is applied only to obtain its text. The cleanup below removes every override of
  // the map, including ones set before the call, so use it on a map without any that matter.
  map.FindAction(action)->ApplyBindingOverride(binding, path);
  std::string text = map.SaveBindingOverridesAsJson();
  map.RemoveAllBindingOverrides();
  return text;
}

// The effective overrides of a map as "Action#index=path".
std::vector<std::string> Overrides(const In::InputActionMap& map) {
  std::vector<std::string> out;
  // Bindings without an override are skipped. With the second binding of Jump set to <Keyboard>/j
  // and the first untouched, the result is the single entry "Jump#1=<Keyboard>/j".
  for (auto& action : map.Actions())
    for (std::size_t i = 0; i < action->Bindings().size(); ++i)
      if (action->Bindings()[i].OverridePath)
        out.push_back(action->Name() + "#" + std::to_string(i) + "=" + *action->Bindings()[i].OverridePath);
  return out;
}

TEST(InputLibrary, ScanRegistersOneServicePerActionInterfaceAndEveryActionAsAction) {
  Fixture f;
  auto jump = f.provider->Resolve<IJumpAction>();
  auto back = f.provider->Resolve<IBackAction>();
  auto all = f.provider->ResolveAll<Action>();
  ASSERT_EQ(all.size(), 2u) << "the abstract and the hidden action are left out";
  // Action and IJumpAction are different parts of the object, so both pointers are converted to
  // the IAction they share before they are compared.
  EXPECT_EQ(dynamic_cast<IAction*>(all[0].get()), static_cast<IAction*>(jump.get()))
      << "scan order: registration order";
  EXPECT_EQ(dynamic_cast<IAction*>(all[1].get()), static_cast<IAction*>(back.get()));
  EXPECT_EQ(f.provider->Resolve<IJumpAction>(), jump) << "one instance per run";
  EXPECT_THROW(f.provider->Resolve<IHiddenAction>(), Zr::Exception);

  auto maps = f.provider->ResolveAll<In::InputActionMap>();
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]->Name(), "Menu");
  EXPECT_EQ(maps[1]->Name(), "Gameplay");
  // A single resolve gives the map registered last.
  EXPECT_EQ(f.provider->Resolve<In::InputActionMap>()->Name(), "Gameplay");
  EXPECT_EQ(f.provider->Resolve<IInputSystem>()->Maps(),
            (std::vector<In::InputActionMap*>{&f.Map("Menu"), &f.Map("Gameplay")}));
}

TEST(InputLibrary, InitBindsToTheContextsMapAndReusesAnActionAlreadyThere) {
  Fixture f;
  JumpAction::SetupCalls = 0;
  // Added before UseInputSystem, so Init finds an action named Jump and has no reason to call
  // Setup. The count of 0 and the address check below both rest on this order.
  In::InputAction& authored = f.Map("Gameplay").AddAction("Jump", In::InputActionType::Button);
  Extensions::UseInputSystem(*f.provider, ActionContext::Menu);
  EXPECT_EQ(JumpAction::SetupCalls, 0);
  EXPECT_EQ(f.provider->Resolve<IJumpAction>()->Get(), &authored);
  In::InputAction* back = f.provider->Resolve<IBackAction>()->Get();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(&back->Map(), &f.Map("Menu"));
  EXPECT_EQ(back->Bindings().size(), 1u);

  JumpAction unbound;
  // This action was built by hand and not by the container, so UseInputSystem has not bound it.
  EXPECT_EQ(unbound.Get(), nullptr);
  EXPECT_THROW(unbound.Enable(), Zr::InvalidOperationException);
  try {
    unbound.Init(nullptr);
    FAIL();
  } catch (const Zr::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "map");
  }
  // The Menu map has no action named Jump, so Setup runs for the first time and the count becomes
  // 1. Init does not compare the map with Context(), which is why a Gameplay action can be bound
  // here.
  unbound.Init(&f.Map("Menu"));
  EXPECT_EQ(JumpAction::SetupCalls, 1);
  // The Menu map was enabled earlier, yet an action added to it afterwards starts disabled and
  // needs its own Enable.
  EXPECT_FALSE(unbound.IsEnabled());
  unbound.Enable();
  EXPECT_TRUE(unbound.IsEnabled());
}

TEST(InputLibrary, HighlightRaisesOnlyOnChange) {
  JumpAction action;
  std::vector<bool> seen;
  // Kept in a variable because unsubscribing needs the same handler again.
  IAction::HighlightChangedHandler handler([&](bool v) { seen.push_back(v); });
  action.SubscribeOnHighlightChanged(handler);
  // Equal to the starting value, so nothing is raised. Of the calls that follow, the first true
  // and the next false are seen, the repeated true is not, and the last true comes after
  // unsubscribing, which leaves {true, false}.
  action.SetIsHighlighted(false);
  action.SetIsHighlighted(true);
  action.SetIsHighlighted(true);
  action.SetIsHighlighted(false);
  action.UnsubscribeOnHighlightChanged(handler);
  action.SetIsHighlighted(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(action.IsHighlighted());
}

TEST(InputLibrary, StartCases) {
  // Ids are stable across runs, so override text made on one fixture fits another.
  std::string gameplayFile, gameplayDefaults, menuDefaults;
  {
    Fixture f;
    Extensions::UseInputSystem(*f.provider, ActionContext::Menu);
    // The file text changes Jump's binding 1 and the default text its binding 0. The result thus
    // shows which source was used, and would show both entries if the two were ever merged.
    gameplayFile = OverrideText(f.Map("Gameplay"), "Jump", 1, "<Keyboard>/j");
    gameplayDefaults = OverrideText(f.Map("Gameplay"), "Jump", 0, "<Gamepad>/buttonNorth");
    menuDefaults = OverrideText(f.Map("Menu"), "Back", 0, "<Keyboard>/backspace");
  }
  const std::vector<DefaultKeyBindings> bothDefaults{{ActionContext::Menu, menuDefaults},
                                                     {ActionContext::Gameplay, gameplayDefaults}};
  // Mind the order when adding a case: the flags for files present at the start list gameplay
  // before menu, while the expected values list menu before gameplay.
  struct Case {
    const char* name;
    bool gameplayFileExists, menuFileExists;
    std::vector<DefaultKeyBindings> defaults;
    bool reset;
    ActionContext active;
    std::vector<std::string> menu, gameplay;
    bool menuFileAfter, gameplayFileAfter, menuEnabled;
  };
  // In the second case Gameplay has a file, which gives Jump#1, while Menu has none and takes the
  // default Back#0. In the last case the files are not read, and with no defaults Reset clears
  // both maps and deletes both files.
  const std::vector<Case> cases{
      {"nothing saved, no defaults",
       false,
       false,
       {},
       false,
       ActionContext::Menu,
       {},
       {},
       false,
       false,
       true},
      {"gameplay file only, menu defaults",
       true,
       false,
       {{ActionContext::Menu, menuDefaults}},
       false,
       ActionContext::Menu,
       {"Back#0=<Keyboard>/backspace"},
       {"Jump#1=<Keyboard>/j"},
       false,
       true,
       true},
      {"file wins over defaults",
       true,
       false,
       bothDefaults,
       false,
       ActionContext::Gameplay,
       {"Back#0=<Keyboard>/backspace"},
       {"Jump#1=<Keyboard>/j"},
       false,
       true,
       false},
      {"reset: defaults replace the files",
       true,
       true,
       bothDefaults,
       true,
       ActionContext::Menu,
       {"Back#0=<Keyboard>/backspace"},
       {"Jump#0=<Gamepad>/buttonNorth"},
       true,
       true,
       true},
      {"reset without defaults removes overrides and files",
       true,
       true,
       {},
       true,
       ActionContext::Gameplay,
       {},
       {},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.gameplayFileExists) f.Write("Gameplay", gameplayFile);
    if (c.menuFileExists) f.Write("Menu", menuDefaults);
    Extensions::UseInputSystem(*f.provider, c.active, c.defaults, c.reset);
    EXPECT_EQ(Overrides(f.Map("Menu")), c.menu);
    EXPECT_EQ(Overrides(f.Map("Gameplay")), c.gameplay);
    EXPECT_EQ(std::filesystem::exists(f.File("Menu")), c.menuFileAfter);
    EXPECT_EQ(std::filesystem::exists(f.File("Gameplay")), c.gameplayFileAfter);
    EXPECT_EQ(f.Map("Menu").Enabled(), c.menuEnabled);
    // Holds for the cases with Gameplay as active context too, since UseInputSystem leaves that
    // map disabled.
    EXPECT_FALSE(f.Map("Gameplay").Enabled());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(f.logged.empty()) << f.logged.front().Message;
  }
}

TEST(InputLibrary, OverridesRoundTripThroughTheirFiles) {
  std::string saved;
  {
    Fixture f;
    Extensions::UseInputSystem(*f.provider, ActionContext::Menu);
    auto rebinds = f.provider->Resolve<KeyRebinds>();
    f.provider->Resolve<IJumpAction>()->Get()->ApplyBindingOverride(1, "<Keyboard>/k");
    rebinds->Save();
    saved = f.Read(f.File("Gameplay"));
    EXPECT_NE(saved.find("\"Gameplay/Jump\""), std::string::npos);
    EXPECT_NE(saved.find("\"<Keyboard>/k\""), std::string::npos);
    // Save writes a file for Menu too, although nothing is overridden there.
    EXPECT_EQ(f.Read(f.File("Menu")), f.Map("Menu").SaveBindingOverridesAsJson());
    std::string text;
    EXPECT_TRUE(rebinds->TryLoad(ActionContext::Gameplay, text));
    EXPECT_EQ(text, saved);
    for (auto& entry : std::filesystem::directory_iterator(f.folder))
      EXPECT_EQ(entry.path().extension(), ".json") << "no temporary file left: " << entry.path();

    // The next start reads it back.
    Fixture next;
    // Creating next has moved the data path to its own empty folder, so the saved text must be
    // written there for the second start to find it.
    next.Write("Gameplay", saved);
    Extensions::UseInputSystem(*next.provider, ActionContext::Menu);
    EXPECT_EQ(Overrides(next.Map("Gameplay")), std::vector<std::string>{"Jump#1=<Keyboard>/k"});

    auto nextRebinds = next.provider->Resolve<KeyRebinds>();
    // Also covers Menu, which has no file in this folder, so resetting must cope with an absent
    // one.
    nextRebinds->ResetAll();
    EXPECT_TRUE(Overrides(next.Map("Gameplay")).empty());
    EXPECT_FALSE(std::filesystem::exists(next.File("Gameplay")));
    // text still holds the Gameplay overrides read earlier, so the empty value checked next proves
    // that TryLoad clears its output even when it returns false.
    EXPECT_FALSE(nextRebinds->TryLoad(ActionContext::Gameplay, text));
    EXPECT_EQ(text, "");
    EXPECT_NO_THROW(nextRebinds->Delete(ActionContext::Menu)) << "absent file";
  }
}

TEST(InputLibrary, MalformedFileFallsBackToTheDefaultsAndIsKeptAside) {
  std::string menuDefaults;
  {
    Fixture f;
    Extensions::UseInputSystem(*f.provider, ActionContext::Menu);
    menuDefaults = OverrideText(f.Map("Menu"), "Back", 0, "<Keyboard>/backspace");
  }
  // Covers JSON cut off in the middle, an empty file, a top-level array and an entry with nothing
  // but a path. The empty file gets as far as the others because TryLoad reports it as loaded and
  // the map then refuses the text.
  for (const char* broken : {"{\"bindings\": [", "", "[1, 2]", "{\"bindings\": [{\"path\": \"x\"}]}"}) {
    SCOPED_TRACE(broken);
    Fixture f;
    f.Write("Menu", broken);
    f.Write("Gameplay", broken);
    Extensions::UseInputSystem(*f.provider, ActionContext::Menu,
                               std::vector<DefaultKeyBindings>{{ActionContext::Menu, menuDefaults}});
    EXPECT_EQ(Overrides(f.Map("Menu")), std::vector<std::string>{"Back#0=<Keyboard>/backspace"});
    // No defaults were passed for Gameplay, so it ends in Reset, whose Delete finds nothing left
    // because the file has been renamed.
    EXPECT_TRUE(Overrides(f.Map("Gameplay")).empty());
    for (const char* context : {"Menu", "Gameplay"}) {
      EXPECT_FALSE(std::filesystem::exists(f.File(context)));
      auto aside = f.File(context);
      // Appends to the file name without a separator, giving inputBindings-Menu.json.invalid.
      aside += ".invalid";
      EXPECT_EQ(f.Read(aside), broken) << "the player's file is not lost";
    }
    int errors = 0;
    for (auto& m : f.logged)
      if (m.Type == Zr::Engine::LogType::Error && m.Message.find(".invalid") != std::string::npos) ++errors;
    // One for each of the two broken files.
    EXPECT_EQ(errors, 2);
  }
}

TEST(InputLibrary, MissingArgumentsAreNamed) {
  auto param = [](auto&& make) {
    try {
      make();
    } catch (const Zr::ArgumentNullException& e) {
      return e.ParamName();
    }
    return std::string("<none>");
  };
  using namespace Kelvora::Engine::Input;
  EXPECT_EQ(param([] { ActionMaps maps(nullptr); }), "maps");
  EXPECT_EQ(param([] { KeyRebinds rebinds(nullptr); }), "actionMaps");
  EXPECT_EQ(param([] { Kelvora::Engine::Input::InputSystem system(nullptr); }), "maps");
}

}  // namespace InputLibraryTests
