/*
 * Lets a test run an identity flow from end to end: construct a Flow over a transport, start it
 * with a JSON graph, run frames until a condition holds, then read the trace, the contexts on the
 * screen and the service status. Construction order matters, because the data folder is set and
 * seeded before the client is started from the container. The trace helpers match parts of the
 * harness's lines, and the graph builder wraps a single state so that leaving it leaves the root.
 */
#pragma once
// A state machine with the identity client behind it: the harness's world and container, the
// dispatcher and the routine runner on objects of that world (so every frame drains and steps
// them), the engine adapter over a given transport, token files and "guest.dat" in a temporary
// folder, and a screen that provides the popup and name-change contexts.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <Kelvora/HSM/Testing/HSMHarness.h>

#include "ZibbleRaiders/HSM/Identity/GuestSignIn.h"
#include "ZibbleRaiders/HSM/Identity/Module.h"
#include "ZibbleRaiders/HSM/Identity/PlatformSignIn.h"
#include "ZibbleRaiders/HSM/Identity/Profile/ProfileStates.h"

#include <Engine/DataFolder.h>
#include <Engine/Localization.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h>
#include <Kelvora/Engine/RoutineRunner/RoutineRunner.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <Kelvora/Identity/Client/HttpClientProvider.h>
#include <Kelvora/Identity/Client/SessionHandler.h>
#include <LocalServices/Identity/Testing.h>
#include <Zr/Services/Http.h>

namespace FlowTests {

using namespace std::chrono_literals;
namespace Client = Kelvora::Identity::Client;
namespace Api = Kelvora::Identity::Client::Abstractions;
using Kelvora::HSM::Testing::HSMHarness;

// Matches a substring, so "exit Root (" finds an exit of the root by whatever name, yet not "exit
// Root/Wait (Signed Out)", where a slash follows "Root".
inline bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}
// Counts lines, not occurrences: a line holding the part twice still adds one.
inline int Count(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

// The states of one graph: "Root" enters the first state listed at "Start"; `exits` maps each of
// its exits to the root's own exits of the same name.
inline std::string OneStateGraph(const std::string& stateClass, const std::vector<std::string>& exits) {
  std::string exitList, transitions;
  for (const auto& e : exits) {
    // The comma goes in front of later items, so {"Success","Error"} gives "Success","Error" and
    // an empty list gives an empty array. Names are inserted as they are and must not need JSON
    // escaping.
    exitList += (exitList.empty() ? "" : ",") + ("\"" + e + "\"");
    transitions += std::string(transitions.empty() ? "" : ",") + R"({"point":")" + e +
                   R"(","targets":[{"state":"Parent","entry":")" + e + R"("}]})";
  }
  return R"({"entryPoints":["Start"],"exitPoints":[)" + exitList + R"(],"screen":"Screens/Identity",
    "entryConnections":[{"point":"Start","targets":[{"state":"S","entry":"Entry"}]}],
    "states":[{"name":"S","class":")" +
         stateClass + R"(","exits":[)" + transitions + "]}]}";
}

class Flow {
 public:
  // `seed`, when given, is copied into the data folder before the client starts (a device with
  // the files of an earlier run).
  Flow(std::shared_ptr<Zr::Services::IHttpTransport> transport, const std::string& baseAddress,
       const std::string& keyXml, std::chrono::milliseconds requestTimeout = 15s,
       const std::filesystem::path& seed = {}) {
    ZibbleRaiders::HSM::Identity::Module();
    Kelvora::Engine::RoutineRunner::Module();
    // The path is set through a free function and not per world, so let one Flow end before the
    // next is constructed.
    Zr::Engine::SetPersistentDataPath(m_data.Path());
    // An empty path means no seed. The copy has to come before the client is started below, or the
    // client would not find the earlier run's files.
    if (!seed.empty())
      std::filesystem::copy(
          seed, m_data.Path(),
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    Harness = std::make_unique<HSMHarness>(
        std::vector<const Zr::Module*>{&ZibbleRaiders::HSM::Identity::Module()},
        [transport](Kelvora::DependencyInjection::IServiceCollection& services) {
          using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;
          using Kelvora::Engine::RoutineRunner::RoutineRunner;
          services.AddSingleton<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher,
                                MainThreadDispatcher>([](auto& p) {
            auto& object = WorldOf(p).CreateGameObject("MainThreadDispatcher");
            auto& dispatcher = object.template AddComponent<MainThreadDispatcher>();
            // shared_from_this shares ownership with the component's existing owner; wrapping the
            // raw pointer in a new shared_ptr would delete the component twice.
            return std::static_pointer_cast<MainThreadDispatcher>(dispatcher.shared_from_this());
          });
          services.AddSingleton<Kelvora::Engine::RoutineRunner::Abstractions::IRoutineRunner, RoutineRunner>(
              [](auto& p) {
                auto& object = WorldOf(p).CreateGameObject("RoutineRunner");
                auto& runner = object.template AddComponent<RoutineRunner>();
                return std::static_pointer_cast<RoutineRunner>(runner.shared_from_this());
              });
          // Reads its tables from the world's assets, which are filled below, ahead of the first
          // Resolve in this constructor.
          services.AddSingleton<Zr::Engine::Localization>([](auto& p) {
            auto& world = WorldOf(p);
            return std::make_shared<Zr::Engine::Localization>(world.Log(), world.Assets());
          });
          Client::Engine::AddEngineIdentity(services);
          services.AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>(
              [transport](auto&) { return transport; });
        });
    Harness->AddText("Localization/Locales",
                     R"({"default":"en","locales":[{"code":"en","name":"English"}],"tables":["General"]})");
    Harness->AddText("Localization/General", R"json({"name":"General","entries":{
        "NameEmptyError":{"en":"Pick a name"},"NameSameError":{"en":"That is your name"},
        "NameProfanityError":{"en":"Not that name"},"NameSpecialCharError":{"en":"Letters and digits only"},
        "SomethingWentWrongWithCode":{"en":"Something went wrong ({0})"}}})json");
    // Popup() and NameChange() look for the two contexts on this screen, and the graphs refer to
    // it by the name "Screens/Identity".
    Harness->AddText("Screens/Identity", R"({"name":"Identity","components":[
        {"type":"Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type":"ZibbleRaiders.HSM.MessagePopupContext"},{"type":"ZibbleRaiders.HSM.NameChangeContext"}],"children":[]})");
    auto provider = Harness->Provider();
    // Set before the client is put to use on the next line, so that its first requests already run
    // under this time-out.
    provider->Resolve<Client::HttpClientProvider>()->SetRequestTimeout(requestTimeout);
    Client::Engine::UseEngineIdentity(*provider, baseAddress, "zibbleraiders", keyXml);
    Identity = provider->Resolve<Client::Engine::EngineIdentityService>();
  }
  // The order counts: the session handler and the clock are resolved from the container, so they
  // are disposed while the harness still lives; then the service reference is dropped, and the
  // harness goes last.
  ~Flow() {
    Harness->Provider()->Resolve<Client::SessionHandler>()->Dispose();
    Harness->Provider()->Resolve<Client::Time>()->Dispose();
    Identity.reset();
    Harness.reset();
  }

  // Runs frames (each drains the dispatcher) until `done` holds; false after the time-out.
  bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    // A steady clock keeps the limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      Harness->Tick();
      if (done()) return true;
      std::this_thread::sleep_for(500us);
    }
    // One last look after the time-out; with a time-out of zero no frame runs and this check alone
    // decides.
    return done();
  }
  // True once the service has reached one of its three resting states; with another status the
  // start is still under way.
  bool Settled() {
    const auto s = Identity->ServiceStatus();
    return s == Api::Status::SignedIn || s == Api::Status::SignedOut || s == Api::Status::UnableToConnect;
  }
  void Start(const std::string& graph) {
    // The graph's name "Root" is also the name in the trace lines that Left and LeftAny search
    // for.
    Harness->AddText("Root", graph);
    Harness->Start("Root", "Start");
  }
  // The closing parenthesis makes the name match in full: Left("Success") does not accept "exit
  // Root (Success - Account deletion cancelled)".
  bool Left(const std::string& exit) { return Has(Harness->Trace(), "exit Root (" + exit + ")"); }
  bool LeftAny() { return Has(Harness->Trace(), "exit Root ("); }
  ZibbleRaiders::HSM::MessagePopupContext& Popup() {
    // Passing true includes inactive objects. at(0) throws when there is no such component, so
    // call this once the screen exists.
    return *Harness->World().FindObjectsOfType<ZibbleRaiders::HSM::MessagePopupContext>(true).at(0);
  }
  ZibbleRaiders::HSM::NameChangeContext& NameChange() {
    return *Harness->World().FindObjectsOfType<ZibbleRaiders::HSM::NameChangeContext>(true).at(0);
  }
  std::string PopupText() { return Popup().Header() + " | " + Popup().Message(); }
  const std::filesystem::path& Data() const { return m_data.Path(); }
  bool GuestFileExists() const {
    return std::filesystem::exists(ZibbleRaiders::HSM::Identity::Guest::GuestSignIn::GuestCredentialsPath());
  }

  std::unique_ptr<HSMHarness> Harness;
  std::shared_ptr<Client::Engine::EngineIdentityService> Identity;

 private:
  // The container's IEngine has to be a DependencyInjection::Engine, because the world is reached
  // through that type.
  static Zr::Engine::World& WorldOf(Kelvora::DependencyInjection::IServiceProvider& provider) {
    auto engine = std::dynamic_pointer_cast<Kelvora::DependencyInjection::Engine>(
        provider.Resolve<Kelvora::DependencyInjection::IEngine>());
    return *engine->World();
  }
  // As the last member it is destroyed first, which is harmless because the destructor's body has
  // already released the service and the harness that use the folder.
  LocalServices::Identity::Testing::TemporaryFolder m_data;
};

}  // namespace FlowTests
