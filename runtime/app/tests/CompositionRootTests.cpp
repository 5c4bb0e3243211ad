/*
 * Checks the module list and the service container that the app starts from. The first test pins
 * the list and its order, and the second searches the source tree for module definitions that the
 * list lacks. The third builds the real container around a new world and checks that services
 * resolve and that interfaces meant to share an object do so. The last runs a small state graph on
 * the same kind of container. The module registry and the preferences are process-wide, so the
 * tests share them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include "Engine/Input.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Engine/RoutineRunner/Abstractions/IRoutineRunner.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/App/ClientSources.h"
#include "ZibbleRaiders/App/CompositionRoot.h"
#include "ZibbleRaiders/App/ShellServices.h"
#include "ZibbleRaiders/Audio/UIAudioSystem.h"
#include "ZibbleRaiders/InputActions/InputActions.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Match/IGameplayManager.h"
#include "ZibbleRaiders/Match/InputManager.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "Zr/Preferences.h"

namespace {

using namespace ZibbleRaiders;

// Keeps the order of the references, which is what lets the first test compare order as well as
// content.
std::vector<std::string> ReferenceNames(const Zr::Module& module) {
  std::vector<std::string> names;
  for (const Zr::Module* m : module.References()) names.emplace_back(m->FullName());
  return names;
}

// A new module has to be entered in the expected list too, at the place where the app's own list
// has it.
TEST(CompositionRoot, DefinesEveryModuleInStartUpOrderAndIsTheEntry) {
  const Zr::Module& app = App::Module();
  // Modules are compared by address here and in the registry, so repeated calls must return the
  // same object.
  EXPECT_EQ(&App::Module(), &app);
  EXPECT_EQ(Zr::Registry::Instance().EntryModule(), &app);
  const std::vector<std::string> names = ReferenceNames(app);
  const std::vector<std::string> expected{"Zr.Base",
                                          "Engine",
                                          "Kelvora.DependencyInjection.Abstractions",
                                          "Kelvora.DependencyInjection",
                                          "Kelvora.DependencyInjection.Engine",
                                          "Kelvora.Events.Abstractions",
                                          "Kelvora.Events",
                                          "Kelvora.Logging.Abstractions",
                                          "Kelvora.Engine.MainThreadDispatcher",
                                          "Kelvora.Engine.RoutineRunner",
                                          "Kelvora.Engine.Input",
                                          "Kelvora.HSM",
                                          "ZibbleRaiders.Utils",
                                          "ZibbleRaiders.InputActions",
                                          "ZibbleRaiders.UI",
                                          "Zr.Services.Platform",
                                          "Kelvora.CrashReporting",
                                          "ZibbleRaiders.CrashCloud",
                                          "Kelvora.Identity.Requests",
                                          "Kelvora.Identity.Client",
                                          "Kelvora.Identity.Client.Engine",
                                          "Kelvora.Engine.ECS",
                                          "ZibbleRaiders.Items.Shared",
                                          "ZibbleRaiders.Items.Client",
                                          "ZibbleRaiders.Items.Client.Engine",
                                          "Kelvora.Analytics",
                                          "Kelvora.Engine.AnalyticsEvents",
                                          "Kelvora.Engine.Services.Country",
                                          "ZibbleRaiders.TermsOfService",
                                          "ZibbleRaiders.PushNotifications",
                                          "ZibbleRaiders.Analytics",
                                          "ZibbleRaiders.Events",
                                          "ZibbleRaiders.Settings",
                                          "ZibbleRaiders.Audio",
                                          "ZibbleRaiders.Economy",
                                          "ZibbleRaiders.UI.MainMenu",
                                          "ZibbleRaiders.UI.Options",
                                          "ZibbleRaiders.Store",
                                          "ZibbleRaiders.UI.Loadout",
                                          "ZibbleRaiders.Rewards",
                                          "ZibbleRaiders.ZibbleRoad",
                                          "ZibbleRaiders.Managers",
                                          "ZibbleRaiders.GOCS",
                                          "ZibbleRaiders.EntityViews",
                                          "ZibbleRaiders.Rendering",
                                          "ZibbleRaiders.Camera",
                                          "ZibbleRaiders.Character",
                                          "ZibbleRaiders.Effects",
                                          "ZibbleRaiders.InputPolling",
                                          "ZibbleRaiders.TargetSelection",
                                          "ZibbleRaiders.TouchControls",
                                          "ZibbleRaiders.UI.HUD",
                                          "ZibbleRaiders.Tutorial",
                                          "ZibbleRaiders.Analytics.Match",
                                          "ZibbleRaiders.UI.LoadingScreen",
                                          "ZibbleRaiders.Shell",
                                          "ZibbleRaiders.UI.Shell",
                                          "ZibbleRaiders.HSM",
                                          "ZibbleRaiders.HSM.Identity",
                                          "ZibbleRaiders.Character.OutfitTester",
                                          "ZibbleRaiders.HSM.Flow",
                                          "ZibbleRaiders.StandIns"};
  // Compares whole sequences: a missing, extra or moved name fails. Swapping
  // "Kelvora.Events.Abstractions" and "Kelvora.Events" fails, although the set of names stays the
  // same.
  EXPECT_EQ(names, expected);
  // Every module a library references was defined before the library's own.
  const auto& order = Zr::Registry::Instance().Modules();
  // Index in definition order. A module the registry doesn't hold gets the size of the list, past
  // every real index, so an unregistered reference fails the comparison below instead of slipping
  // through.
  auto position = [&](const Zr::Module* m) {
    return std::find(order.begin(), order.end(), m) - order.begin();
  };
  // The comparison is strict: a reference at index 4 of a module at index 7 passes, while the
  // reverse, or a module that references itself, fails.
  for (const Zr::Module* m : app.References())
    for (const Zr::Module* r : m->References()) EXPECT_LT(position(r), position(m)) << m->FullName();
}

// Every module a production library defines (its src/ under libs/, platform/, runtime/,
// simulation/), by name, with the file that defines it.
std::map<std::string, std::string> ModulesDefinedInTheSources() {
  namespace fs = std::filesystem;
  // Keyed by name, so a name found in two files appears once, with the file read last.
  std::map<std::string, std::string> modules;
  for (const char* layer : {"libs", "platform", "runtime", "simulation"}) {
    // All four layer folders have to exist: directory_iterator throws when it can't open one, and
    // that fails the calling test.
    for (const auto& folder : fs::directory_iterator(fs::path(ZR_SOURCE_DIR) / layer)) {
      const fs::path src = folder.path() / "src";
      // Passes over plain files and folders without src/. Modules that a library defines under its
      // tests/ stay out of the result for the same reason.
      if (!fs::is_directory(src)) continue;
      for (const auto& file : fs::recursive_directory_iterator(src)) {
        // A module defined in a header would not be found.
        if (file.path().extension() != ".cpp") continue;
        std::ifstream in(file.path());
        std::stringstream text;
        // Takes the whole file as one string, so that a call and its name can be matched across a
        // line break. A file that is empty or can't be read gives empty text and adds no names.
        text << in.rdbuf();
        const std::string content = text.str();
        // DefineModule( "Name" ..., the name possibly on the next line.
        for (std::size_t at = content.find("DefineModule("); at != std::string::npos;
             at = content.find("DefineModule(", at + 1)) {
          // 13 is the length of "DefineModule(". For a call at offset 100 the search starts at
          // 113; with a newline and four spaces there, the opening quote is found at 118.
          std::size_t open = content.find_first_not_of(" \t\r\n", at + 13);
          // Skips places where something other than a string literal follows the bracket, such as
          // the function's own declaration. The test for npos must come first, as it guards the
          // index into content. The search is plain text, so a call inside a comment counts too.
          if (open == std::string::npos || content[open] != '"') continue;
          const std::size_t close = content.find('"', open + 1);
          // With no quote left in the file there can be no further name either, so the search of
          // this file ends.
          if (close == std::string::npos) break;
          // The bounds leave out both quotes: for "Zr.Base" with quotes at 118 and 126, the name
          // starts at 119 and has 126 - 118 - 1 = 7 characters.
          modules[content.substr(open + 1, close - open - 1)] =
              fs::relative(file.path(), ZR_SOURCE_DIR).string();
        }
      }
    }
  }
  return modules;
}

// A library whose module the list leaves out has its states, screens and behaviours missing from
// every module scan, with nothing failing until a graph or template names one.
TEST(CompositionRoot, EveryLibraryModuleIsInTheList) {
  // Checks one direction only: names found in the sources must be listed, while a listed name that
  // the scan doesn't find passes here.
  const std::vector<std::string> listed = ReferenceNames(App::Module());
  const auto modules = ModulesDefinedInTheSources();
  // Without this floor a scan that found nothing would leave the loop below empty and the test
  // would pass. It takes at least 31 modules to go on.
  ASSERT_GT(modules.size(), 30u) << "the sources were not found under " << ZR_SOURCE_DIR;
  // Built but not in the client yet, each with what it waits for.
  const std::map<std::string, std::string> pending = {};
  for (const auto& [name, file] : modules) {
    // The app's module holds the list and is not an entry in it.
    if (name == App::Module().FullName()) continue;
    // An entry excuses a module only while the list lacks it. Once the module is listed, the check
    // fails, so a stale entry can't stay behind.
    if (pending.contains(name)) {
      EXPECT_EQ(std::find(listed.begin(), listed.end(), name), listed.end())
          << name << " is in ClientModules(): take it off the pending list";
      continue;
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
        << name << " (" << file << ") is not in ClientModules()";
  }
}

TEST(CompositionRoot, RootProviderServesTheClientsServices) {
  // Set before the build, so that what services read from the preferences doesn't depend on values
  // saved by an earlier run.
  Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  // The world and the input system are declared before the provider and so are destroyed after it;
  // service factories hold references to both.
  Zr::Engine::World world;
  Zr::Engine::Input::InputSystem input(world.Log());
  auto provider = App::BuildServices(world, input);
  EXPECT_NE(provider->Resolve<Kelvora::Engine::RoutineRunner::Abstractions::IRoutineRunner>(), nullptr);
  EXPECT_NE(provider->Resolve<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher>(),
            nullptr);
  // The game's input actions and the library's code states are found from the entry module.
  auto back = provider->Resolve<InputActions::IBackButtonAction>();
  ASSERT_NE(back, nullptr);
  // The cast shows that the interface is bound to the game's own class, not just to some
  // implementation.
  EXPECT_NE(dynamic_cast<InputActions::BackButtonAction*>(back.get()), nullptr);
  // Looks states up by the class names that graph files use, one from the library and one from the
  // game, so both modules must have been scanned.
  EXPECT_TRUE(
      Kelvora::HSM::StaticReferences::StateBlockNameToTypeMap().count("Kelvora.HSM.CommonStates.HSMWait"));
  EXPECT_TRUE(
      Kelvora::HSM::StaticReferences::StateBlockNameToTypeMap().count("ZibbleRaiders.HSM.SwitchAppState"));
  // The shell's systems and settings, each one instance shared by its interfaces.
  auto inputManager = provider->Resolve<Managers::IInputManager>();
  // Checked first because two null results would also compare equal on the next line.
  ASSERT_NE(inputManager, nullptr);
  EXPECT_EQ(provider->Resolve<Managers::IInputManager>(), inputManager);
  // Resolving runs the factory, so this also builds what the manager depends on, such as the input
  // manager and the gameplay context.
  EXPECT_NE(provider->Resolve<Managers::IGameplayManager>(), nullptr);
  EXPECT_NE(provider->Resolve<Settings::IAudioSettings>(), nullptr);
  EXPECT_NE(provider->Resolve<Settings::INewItemSettings>(), nullptr);
  // The cast matters: an interface can sit at a different address from the start of its object, so
  // both sides are compared as pointers to the same base.
  EXPECT_EQ(provider->Resolve<UI::IUIAudio>().get(),
            static_cast<UI::IUIAudio*>(provider->Resolve<Audio::UIAudioSystem>().get()));
  // The callback of ShellServices::BuildServices isn't passed here, so this instance comes from
  // what App::BuildServices registers itself.
  EXPECT_EQ(provider->Resolve<Managers::IAppManagerServices>().get(),
            static_cast<Managers::IAppManagerServices*>(provider->Resolve<App::ShellServices>().get()));
  // The landed services, and the sources they read one object over the identity and the items.
  EXPECT_NE(dynamic_cast<Kelvora::Identity::Client::Engine::EngineIdentityService*>(
                provider->Resolve<Kelvora::Identity::Client::Abstractions::IIdentityService>().get()),
            nullptr);
  EXPECT_NE(provider->Resolve<Items::Client::Engine::IEngineItemService>(), nullptr);
  EXPECT_NE(provider->Resolve<Kelvora::Engine::Services::Country::Abstractions::ICountryService>(), nullptr);
  EXPECT_NE(provider->Resolve<Managers::AnalyticsManager>(), nullptr);
  // This and the next check compare two interfaces with the same ClientSources, which together
  // shows that both are served by one object.
  EXPECT_EQ(provider->Resolve<Analytics::ITelemetrySources>().get(),
            static_cast<Analytics::ITelemetrySources*>(provider->Resolve<App::ClientSources>().get()));
  EXPECT_EQ(provider->Resolve<Settings::INewItemSource>().get(),
            static_cast<Settings::INewItemSource*>(provider->Resolve<App::ClientSources>().get()));
  // StopServices works through the provider, so it has to run before Dispose, and both run while
  // the world and the input system still exist.
  App::StopServices(*provider);
  provider->Dispose();
}

TEST(CompositionRoot, HarnessRunsGraphsOnTheRootProvider) {
  // The harness supplies its own world and input system and calls this to build the container, so
  // the graph runs on the app's real registrations.
  Kelvora::HSM::Testing::HSMHarness harness(
      [](Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input) {
        return App::BuildServices(world, input);
      });
  // The smallest graph with a full path: Start leads into Say, and Say's exit targets Parent, the
  // graph itself, which it leaves by Done.
  harness.AddText("Root.hsm", R"({"entryPoints": ["Start"], "exitPoints": ["Done"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Say", "entry": "Entry"}]}],
        "states": [{"name": "Say", "class": "Kelvora.HSM.CommonStates.HSMMessageState", "data": "hello",
                    "exits": [{"point": "Exit", "targets": [{"state": "Parent", "entry": "Done"}]}]}]})");
  harness.Start("Root.hsm", "Start");
  // The state is entered after its graph and left before it. Nothing advances the harness between
  // Start and this check, so the message state must finish without waiting for a frame.
  EXPECT_EQ(harness.TraceText(),
            "enter Root (Start)\nenter Root/Say (Entry)\nexit Root/Say (Exit)\nexit Root (Done)\n");
}

}  // namespace
