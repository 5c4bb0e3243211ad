#include "ZibbleRaiders/Client/ClientProgram.h"

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Managers/AppManager.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <Engine/DataFolder.h>
#include <Engine/Input.h>
#include <Engine/Log.h>
#include <Engine/Platform/GlRenderer.h>
#include <Engine/Platform/Image.h>
#include <Engine/Platform/SdlAudioOutput.h>
#include <Engine/Platform/SdlInput.h>
#include <Engine/Platform/Window.h>
#include <Engine/Preferences.h>
#include <Engine/RectTransform.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Time.h>
#include <Engine/UI/EventSystem.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/InputField.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <ZibbleRaiders/App/ShellServices.h>
#include <ZibbleRaiders/Client/EmbeddedServices.h>
#include <ZibbleRaiders/Economy/Ads/AdMediation.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/HSM/Flow/CustomGame.h>
#include <ZibbleRaiders/HSM/Flow/MessagePopups.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/MatchSetup.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/TermsOfService/ConsentGates.h>
#include <ZibbleRaiders/Tutorial/TutorialManager.h>
#include <ZibbleRaiders/UI/HUD/ClassSelection.h>
#include <ZibbleRaiders/UI/HUD/MatchState.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/Preferences.h>
#include <Zr/Services/CurlHttpTransport.h>
#include <Zr/Services/Http.h>
#include <simkit/Assets.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>
#include <nlohmann/json.hpp>

#include "InputScript.h"

namespace ZibbleRaiders::Client {

namespace fs = std::filesystem;
namespace Id = Kelvora::Identity::Client::Abstractions;
namespace Sim = Simulation;
using Managers::AppManager;
using Managers::AppState;

// --- arguments -----------------------------------------------------------------------------------

const char* ClientArguments::Usage() {
  return "usage: zibbleraiders [options]\n"
         "  --headless            run without a window; print what happens, answer the first-run\n"
         "                        screens (terms accepted, age 18) and end at the menu\n"
         "  --services URL        base address of the identity, items and telemetry services\n"
         "  --identity-service URL, --items-service URL, --telemetry-service URL\n"
         "                        the address of one service (overrides --services)\n"
         "  --identity-key FILE   the identity service's public key (RSAKeyValue XML) for --services\n"
         "  --room HOST:PORT      the realtime room server\n"
         "                        (without addresses the local services start in this process)\n"
         "  --data DIR            the persistent data folder (preferences, token files)\n"
         "  --content DIR         the authored content\n"
         "  --match-seconds N     every timed phase of a match lasts at most N seconds (0: the\n"
         "                        authored times; headless: 10, and an overtime that long is left)\n"
         "  --timeout N           headless: give up after N seconds (exit status 2; default 180, 0: none)\n"
         "  --join-random-room    join an online random room instead of the practice match\n"
         "  --custom-room create|CODE  at the menu, create a private room or join the room of\n"
         "                        that two-letter code through the custom game popup\n"
         "  --practice-map ID     the practice match plays the map of this id\n"
         "  --input-script FILE   play the local player from a script of key and mouse steps\n"
         "  --verbose             every log line, not only warnings and errors\n"
         "  --help                this text\n";
}

namespace {

// "host:port" with a host and a port of 1..65535 in decimal digits; an IPv6 host in brackets.
bool IsHostAndPort(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int number = std::stoi(port);
  if (number < 1 || number > 65535) return false;
  if (host.front() == '[') return host.size() > 2 && host.back() == ']';
  return host.find(':') == std::string::npos && std::none_of(host.begin(), host.end(), [](char c) {
           return std::isspace(static_cast<unsigned char>(c)) || c == '/';
         });
}

}  // namespace

ClientArguments ClientArguments::Parse(const std::vector<std::string>& arguments) {
  ClientArguments a;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0)
        throw Zr::ArgumentException(fmt::format("{0} needs a value", name));
      return arguments[++i];
    };
    auto seconds = [&]() {
      const std::string& text = value();
      try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !(v >= 0)) throw std::invalid_argument(text);
        return v;
      } catch (const std::exception&) {
        throw Zr::ArgumentException(fmt::format("{0}: '{1}' is not a number of seconds", name, text));
      }
    };
    if (name == "--headless")
      a.Headless = true;
    else if (name == "--verbose")
      a.Verbose = true;
    else if (name == "--join-random-room")
      a.JoinRandomRoom = true;
    else if (name == "--custom-room") {
      a.CustomRoom = value();
      const bool code = a.CustomRoom.size() == 2 &&
                        std::all_of(a.CustomRoom.begin(), a.CustomRoom.end(),
                                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
      if (a.CustomRoom != "create" && !code)
        throw Zr::ArgumentException(fmt::format(
            "--custom-room: '{0}' is neither \"create\" nor a two-letter room code", a.CustomRoom));
    } else if (name == "--help" || name == "-h")
      a.Help = true;
    else if (name == "--services")
      a.Services = value();
    else if (name == "--identity-service")
      a.IdentityService = value();
    else if (name == "--items-service")
      a.ItemsService = value();
    else if (name == "--telemetry-service")
      a.TelemetryService = value();
    else if (name == "--identity-key")
      a.IdentityKey = value();
    else if (name == "--room") {
      a.Room = value();
      if (!IsHostAndPort(a.Room))
        throw Zr::ArgumentException(
            fmt::format("--room: '{0}' is not HOST:PORT (a port from 1 to 65535)", a.Room));
    } else if (name == "--data")
      a.Data = value();
    else if (name == "--content")
      a.Content = value();
    else if (name == "--match-seconds")
      a.MatchSeconds = seconds();
    else if (name == "--timeout")
      a.TimeoutSeconds = seconds();
    else if (name == "--input-script")
      a.InputScript = value();
    else if (name == "--practice-map") {
      const std::string& text = value();
      const bool digits = !text.empty() && text.size() <= 19 &&
                          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) throw Zr::ArgumentException(fmt::format("--practice-map: '{0}' is not a map id", text));
      a.PracticeMap = std::stoull(text);
    } else
      throw Zr::ArgumentException(fmt::format("Unknown argument '{0}'", name));
  }
  return a;
}

// --- the program ---------------------------------------------------------------------------------

namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void OnSignal(int) { g_interrupted = true; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Zr::InvalidOperationException(fmt::format("Cannot read '{0}'", path.string()));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> JsonFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The simulation content with every timed phase of the game modes cut to `seconds`.
std::string WithPhasesAtMost(const std::string& text, double seconds) {
  if (seconds <= 0) return text;
  nlohmann::ordered_json content = nlohmann::ordered_json::parse(text, nullptr, false);
  if (!content.is_object() || !content.contains("Assets") || !content["Assets"].is_array()) return text;
  bool changed = false;
  for (auto& asset : content["Assets"]) {
    if (!asset.is_object()) continue;
    for (const char* phase : {"StartTimeLimit", "MatchTimeLimit", "WinLoseTimeLimit", "EndTimeLimit"}) {
      auto limit = asset.find(phase);
      if (limit == asset.end() || !limit->is_number() || limit->get<double>() <= seconds) continue;
      *limit = seconds;
      changed = true;
    }
  }
  return changed ? content.dump() : text;
}

// The process's HTTP transport, counting the requests that have not been answered yet: a headless
// run ends only once what it sent on its way to the menu (the practice match's completion) is in.
class CountingTransport final : public Zr::Services::IHttpTransport {
 public:
  explicit CountingTransport(std::shared_ptr<Zr::Services::IHttpTransport> inner)
      : m_inner(std::move(inner)) {}
  void Start(Zr::Services::RequestId id, Zr::Services::HttpRequest request,
             std::function<void(Zr::Services::HttpResponse)> done) override {
    auto pending = m_pending;
    ++*pending;
    m_inner->Start(id, std::move(request),
                   [pending, done = std::move(done)](Zr::Services::HttpResponse response) {
                     --*pending;
                     if (done) done(std::move(response));
                   });
  }
  void Cancel(Zr::Services::RequestId id) override { m_inner->Cancel(id); }
  int Pending() const { return m_pending->load(); }

 private:
  std::shared_ptr<Zr::Services::IHttpTransport> m_inner;
  std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
};

const char* LoginName(Id::LoginType t) {
  switch (t) {
    case Id::LoginType::None:
      return "none";
    case Id::LoginType::Guest:
      return "guest";
    case Id::LoginType::Google:
      return "Google";
    case Id::LoginType::Kelvora:
      return "e-mail";
    case Id::LoginType::Apple:
      return "Apple";
  }
  return "unknown";
}

const char* KillName(Sim::ScoreType t) {
  switch (t) {
    case Sim::ScoreType::Kill:
      return "kill";
    case Sim::ScoreType::MeleeKill:
      return "melee kill";
    case Sim::ScoreType::HazardKill:
      return "hazard kill";
    case Sim::ScoreType::ObjectiveKill:
      return "objective kill";
    case Sim::ScoreType::AssistedSuicide:
      return "assisted suicide";
    default:
      return nullptr;
  }
}

// A frame holding what an event refers to, for its names: a confirmed event's entities are in
// the verified frame; the predicted one may not have been simulated again from it yet.
Simkit::Frame* FrameOf(const Simkit::EventInfo& info) {
  if (info.Game == nullptr) return nullptr;
  return info.Verified ? info.Game->Verified() : info.Game->Predicted();
}

std::string PlayerName(const Simkit::EventInfo& info, Simkit::EntityRef player) {
  Simkit::Frame* frame = FrameOf(info);
  return frame != nullptr
             ? Utils::UsernameHelper::WithoutPostFix(Utils::UsernameHelper::GetUsername(*frame, player))
             : std::string("?");
}

// The name of the player that owns a character.
std::string OwnerName(const Simkit::EventInfo& info, Simkit::EntityRef entity) {
  Simkit::Frame* frame = FrameOf(info);
  return frame != nullptr ? Utils::UsernameHelper::GetOwnerUsernameWithoutPostFix(*frame, entity)
                          : std::string("?");
}

// The shell's services of a run told to join a random room: the practice match counts as played,
// so that sign-in leads to the menu, from where the run joins.
class OnlineShellServices final : public App::ShellServices {
 public:
  using App::ShellServices::ShellServices;
  bool IsPracticeMatchCompleted() override { return true; }
};

}  // namespace

fs::path DefaultContentFolder() {
  if (const char* env = std::getenv("ZR_CONTENT_DIR"); env != nullptr && *env != '\0') return env;
  return ZR_DEFAULT_CONTENT_DIR;
}

fs::path DefaultGeneratedFolder() {
  if (const char* env = std::getenv("ZR_GENERATED_DIR"); env != nullptr && *env != '\0') return env;
  return ZR_DEFAULT_GENERATED_DIR;
}

void UseContent(Zr::Engine::World& world, const fs::path& folder, double phaseSeconds,
                std::optional<std::uint64_t> practiceMap) {
  if (!fs::is_directory(folder))
    throw Zr::ArgumentException(fmt::format("No content folder at '{0}'", folder.string()));
  world.Assets().SetContentRoot(folder);
  // Without it the client still runs: what it would give is reported as missing where it is used.
  if (std::error_code ec; fs::is_regular_file(DefaultGeneratedFolder() / "index.json", ec))
    world.Assets().MountFolder(DefaultGeneratedFolder());
  const fs::path content = folder;
  // The build's text resources: the configuration records under settings/, the rest by name.
  Settings::AppConfig::Reset();
  Settings::AppConfig::SetResourceSource(
      [content, practiceMap](std::string_view name) -> std::optional<std::string> {
        for (const fs::path& candidate :
             {content / "settings" / (std::string(name) + ".json"), content / (std::string(name) + ".txt"),
              content / "items" / (std::string(name) + ".json")}) {
          std::error_code ec;
          if (!fs::is_regular_file(candidate, ec)) continue;
          std::string text = ReadFile(candidate);
          if (practiceMap && name == "AppConfig") {
            auto config = nlohmann::ordered_json::parse(text);
            config["PracticeMatchConfig"]["Map"] = *practiceMap;
            text = config.dump();
          }
          return text;
        }
        return std::nullopt;
      });
  // The simulation's content, then the maps (their palettes and pieces first).
  Settings::SimulationAssets::UnloadGlobalAssets();
  Settings::SimulationAssets::SetContentLoader([content, phaseSeconds](Simkit::AssetDB& db) {
    for (const fs::path& file : JsonFiles(content / "simulation"))
      Sim::LoadSimulationContent(WithPhasesAtMost(ReadFile(file), phaseSeconds), db);
    std::vector<fs::path> maps = JsonFiles(content / "maps");
    std::stable_partition(maps.begin(), maps.end(),
                          [](const fs::path& p) { return p.filename() == "temperate.json"; });
    for (const fs::path& file : maps) Sim::LoadMapContent(ReadFile(file), db);
  });
}

class ClientProgram::Impl {
 public:
  Impl(ClientArguments arguments, std::ostream& trace, std::ostream& log)
      : m_args(std::move(arguments)), m_trace(trace), m_log(log) {}

  int Run();
  App::Configure Configure;

 private:
  int Play();
  void ShutDown();
  void TakeScreenshot(const fs::path& file);
  void Line(const std::string& text) {
    m_trace << text << std::endl;
    if (m_script) m_lines.push_back(text);
  }
  void PlayScript();
  void WatchLocalCharacter(AppManager& shell);
  Zr::Engine::GameObject* FindShown(const std::string& name) const;
  int CountShown(const std::string& name) const;
  std::optional<std::pair<float, float>> Locate(const std::string& name) const;
  // False until the match has two players in each team to name.
  void SetUpStorage();
  void SetUpContent();
  App::ClientOptions StartServices();
  void Watch(AppManager& shell);
  void WatchMatch();
  void StopWatching();
  void Frame();
  void FollowIdentity(AppManager& shell);
  void LeaveAStuckMatch(AppManager& shell);
  void JoinARandomRoom(AppManager& shell);
  void UseTheCustomGamePopup();
  void ShowTheRoomCode();
  void PickAClass(AppManager& shell);
  // A headless run has no person for the tutorial (its script plays the practice match): it skips
  // it with the tutorial's own skip button, as a person may.
  void SkipTheTutorial(AppManager& shell);
  bool m_skippedTutorial = false;
  void MatchStarted(Simkit::SessionRunner& game);
  void MatchDestroyed(Simkit::SessionRunner& game);
  void OnDisconnected(Events::EventSimGameDisconnected& e);
  void OnLocalCharacter(Events::EventLocalCharacterCreated& e);
  // A headless run is done at the menu once nothing it sent is still unanswered.
  bool Done();

  ClientArguments m_args;
  std::ostream& m_trace;
  std::ostream& m_log;
  fs::path m_content;
  // The sound device of a windowed run; declared before the world, which feeds it, so that it
  // outlives the world.
  std::unique_ptr<Zr::Engine::Platform::SdlAudioOutput> m_sound;
  std::unique_ptr<Zr::Engine::World> m_world;
  std::unique_ptr<Zr::Engine::Input::InputSystem> m_input;
  std::unique_ptr<Zr::Engine::Platform::Window> m_window;
  std::unique_ptr<Zr::Engine::Platform::GlRenderer> m_renderer;
  std::unique_ptr<Zr::Engine::UI::EventSystem> m_pointers;
  bool m_storageReady = false;
  std::string m_ending;  // the last line of a run that did not succeed
  std::string m_firstError;
  // With a script's `fixed-clock`, the engine's clock moves by a fixed 1/64 s a frame, so that
  // the match (an offline one runs on the engine's clock, in microseconds) and every animation in
  // it look the same on every run: a binary fraction keeps each step exact, so the steps do not
  // depend on the frame the match starts in.
  std::unique_ptr<Zr::Engine::ManualClock> m_fixedClock;
  Simkit::SessionRunner* m_game = nullptr;
  std::unique_ptr<EmbeddedServices> m_embedded;
  std::shared_ptr<CountingTransport> m_transport;
  std::shared_ptr<App::ShellServices> m_services;
  std::vector<Simkit::CallbackSubscription> m_subscriptions;
  std::vector<uint64_t> m_eventSubscriptions;
  bool m_watchingEvents = false;
  bool m_failed = false;
  std::string m_failure;
  bool m_reachedMenu = false;
  int m_quietFramesAtMenu = 0;
  bool m_leftMatch = false;
  std::optional<Id::Status> m_identityStatus;
  std::chrono::steady_clock::time_point m_matchStart{};
  std::chrono::steady_clock::time_point m_phaseStart{};
  bool m_inMatch = false;
  std::map<int32_t, int32_t> m_teamScores;
  std::optional<Sim::GameModeState> m_lastModeState;
  // --join-random-room: asked to join once at the menu; the class selection waiting for a pick.
  bool m_joinedRandomRoom = false;
  // --custom-room: 0 at the menu, 1 the popup asked for, 2 its button pressed; the code shown
  // in the match, said once.
  int m_customRoomStep = 0;
  std::string m_roomCodeShown;
  Zr::Engine::Ref<UI::ClassSelection::ClassSelection> m_classSelection;
  // The scripted player, with what the run has printed for its waits; headless its events go to
  // the same translator a window's events go through.
  std::optional<InputScript> m_script;
  std::vector<std::string> m_lines;
  Zr::Engine::Platform::SdlInputTranslator m_headlessInput;
  // What the verified frame has shown of the local character in this match, each said once.
  struct LocalCharacterSeen {
    Simkit::EntityRef Character;
    Simkit::FPVector3 Start;
    int32_t Ammo = -1;
    bool Ran = false, Jumped = false, Fired = false, Held = false;
  } m_seen;
};

ClientProgram::ClientProgram(ClientArguments arguments, std::ostream& trace, std::ostream& log)
    : m_impl(std::make_unique<Impl>(std::move(arguments), trace, log)) {}
ClientProgram::~ClientProgram() = default;
void ClientProgram::SetConfigure(App::Configure configure) { m_impl->Configure = std::move(configure); }
int ClientProgram::Run() { return m_impl->Run(); }

void ClientProgram::Impl::SetUpStorage() {
  if (!m_args.Data.empty()) Zr::Engine::SetPersistentDataPath(m_args.Data);
  Zr::SetPreferences(Zr::Engine::SqlitePreferences::OpenDefault());
  m_storageReady = true;
}

void ClientProgram::Impl::TakeScreenshot(const fs::path& file) {
  Zr::Engine::Platform::Image image;
  image.Rgba = m_renderer->ReadPixels(nullptr, image.Width, image.Height);
  Zr::Engine::Platform::WritePng(file, image);
  Line(fmt::format("screenshot: {0} ({1} x {2})", file.string(), image.Width, image.Height));
}

namespace {

// The first shown element at that path below `from`; every step may take any shown child of its
// name ("*": of any name), so "Grid/Card/Buy" finds the first card of a list that shows its Buy
// button, and "Offers/*/Close" the close button of whichever offer is shown.
Zr::Engine::GameObject* ShownBelow(Zr::Engine::GameObject& from, std::string_view path) {
  if (path.empty()) return &from;
  const auto slash = path.find('/');
  const std::string_view name = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (const auto& child : from.Children())
    if ((name == "*" || child->Name() == name) && child->ActiveInHierarchy())
      if (Zr::Engine::GameObject* found = ShownBelow(*child, rest)) return found;
  return nullptr;
}

}  // namespace

// The active element of that name, or at that path below an active element of the path's first
// name; null when there is none.
Zr::Engine::GameObject* ClientProgram::Impl::FindShown(const std::string& name) const {
  // A path may start at any shown element ("RewardScreen/Panel/Claim"), not only at a root.
  Zr::Engine::GameObject* target = nullptr;
  if (const auto slash = name.find('/'); slash == std::string::npos) {
    target = m_world->Find(name);
  } else {
    const std::string first = name.substr(0, slash), rest = name.substr(slash + 1);
    for (auto* start : m_world->FindObjectsOfType<Zr::Engine::RectTransform>()) {
      Zr::Engine::GameObject& object = start->GetGameObject();
      if (object.Name() != first || !object.ActiveInHierarchy()) continue;
      if ((target = ShownBelow(object, rest)) != nullptr) break;
    }
  }
  return target;
}

// The shown elements of that name; for a path, the shown children of that name below the element
// the rest of the path finds ("KillFeed/Row": the rows of the kill feed).
int ClientProgram::Impl::CountShown(const std::string& name) const {
  int count = 0;
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) {
    for (auto* rect : m_world->FindObjectsOfType<Zr::Engine::RectTransform>())
      count += rect->GetGameObject().Name() == name && rect->GetGameObject().ActiveInHierarchy();
    return count;
  }
  Zr::Engine::GameObject* parent = FindShown(name.substr(0, slash));
  if (parent == nullptr) return 0;
  const std::string child = name.substr(slash + 1);
  const Zr::Engine::Transform& transform = parent->GetTransform();
  for (std::size_t i = 0; i < transform.ChildCount(); ++i) {
    Zr::Engine::GameObject& object = transform.GetChild(i).GetGameObject();
    count += object.Name() == child && object.ActiveInHierarchy();
  }
  return count;
}

// The centre of a shown element in window units (from the top-left corner), as a pointer there
// would have it; none while the element is missing, hidden or under no canvas.
std::optional<std::pair<float, float>> ClientProgram::Impl::Locate(const std::string& name) const {
  Zr::Engine::GameObject* target = FindShown(name);
  auto* rect = target != nullptr ? target->GetComponent<Zr::Engine::RectTransform>() : nullptr;
  glm::vec2 at{};
  if (rect == nullptr || !target->ActiveInHierarchy() ||
      !Zr::Engine::UI::ScreenSpace::CenterOnScreen(*rect, at))
    return std::nullopt;
  const float scale = m_window ? m_window->DpiScale() : 1.0f;
  const float height = m_window ? static_cast<float>(m_window->DrawableSize().y) / scale
                                : static_cast<float>(m_world->ScreenHeight());
  return std::make_pair(at.x / scale, height - at.y / scale);
}

void ClientProgram::Impl::SetUpContent() {
  m_content = m_args.Content.empty() ? DefaultContentFolder() : m_args.Content;
  UseContent(*m_world, m_content, m_args.PhaseSeconds(), m_args.PracticeMap);
  if (!m_world->Assets().Exists("shell/Start"))
    throw Zr::ArgumentException(
        fmt::format("The content folder '{0}' has no start scene 'shell/Start'", m_content.string()));
}

App::ClientOptions ClientProgram::Impl::StartServices() {
  App::ClientOptions options;
  options.IdentityAddress = !m_args.IdentityService.empty() ? m_args.IdentityService : m_args.Services;
  options.ItemsAddress = !m_args.ItemsService.empty() ? m_args.ItemsService : m_args.Services;
  options.TelemetryAddress = !m_args.TelemetryService.empty() ? m_args.TelemetryService : m_args.Services;
  options.RoomServer = m_args.Room;
  if (!m_args.IdentityKey.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(m_args.IdentityKey, ec))
      throw Zr::ArgumentException(
          fmt::format("--identity-key: no key file at '{0}'", m_args.IdentityKey.string()));
    options.IdentityKey = ReadFile(m_args.IdentityKey);
  }
  // The embedded default: whatever has no address runs here, on free loopback ports.
  EmbeddedServices::Options embedded;
  embedded.Services =
      options.IdentityAddress.empty() && options.ItemsAddress.empty() && options.TelemetryAddress.empty();
  embedded.Folder = Zr::Engine::PersistentDataPath() / "local-services";
  embedded.Room = options.RoomServer.empty();
  embedded.IdentityKey = options.IdentityKey;
  const auto ads = Managers::AdMediationConfig::FromResource();
  embedded.AdAppKey = ads.AppKey;
  embedded.RewardedAdUnitId = ads.RewardedAdUnitId;
  embedded.InterstitialAdUnitId = ads.InterstitialAdUnitId;
  // A window shows the placeholder ad for a while; a headless run closes it at once.
  options.AdPlaceholderSeconds = m_window ? ads.PlaceholderSeconds : 0;
  if (embedded.Services || embedded.Room) {
    m_embedded = std::make_unique<EmbeddedServices>(embedded);
    m_embedded->Configure(options);
    if (embedded.Services)
      Line(fmt::format("services: identity {0}, items {1}, telemetry and country {2}, store {3}, ads {4}",
                       options.IdentityAddress, options.ItemsAddress, options.TelemetryAddress,
                       options.StoreAddress, options.AdsAddress.empty() ? "none" : options.AdsAddress));
    if (embedded.Room)
      Line(fmt::format(
          "services: room server {0}{1}", options.RoomServer,
          embedded.Services || !embedded.IdentityKey.empty() ? "" : " (no identity key: it admits nobody)"));
  }
  options.DataFolder = Zr::Engine::PersistentDataPath();
  options.CrashReporting = true;
  m_transport = std::make_shared<CountingTransport>(Zr::Services::CreateCurlTransport());
  options.Transport = m_transport;
  return options;
}

void ClientProgram::Impl::Watch(AppManager& shell) {
  shell.StartupStepReached += [this](UI::LoadingScreen::LoadingProgress step) {
    Line(fmt::format("startup: {0}", UI::LoadingScreen::ToString(step)));
  };
  shell.StateChangeStarted +=
      [this](AppState state) { Line(fmt::format("state: changing to {0}", Managers::ToString(state))); };
  shell.StateStarted += [this](AppState state) {
    Line(fmt::format("state: {0}", Managers::ToString(state)));
    if (state == AppState::Menu) m_reachedMenu = true;
  };
  HSM::GenericMessagePopup::Shown() += [this](const std::string& header, const std::string& message) {
    Line(fmt::format("popup: {0}: {1}", header, message));
  };
  Tutorial::TutorialManager::StateSwitched() += [this](Tutorial::TutorialState step) {
    Line(fmt::format("tutorial: step {0}", Tutorial::ToString(step)));
  };
  Tutorial::TutorialManager::ObjectiveChanged() += [this](const std::string& id, bool done) {
    Line(fmt::format("tutorial: objective {0} {1}", id, done ? "done" : "open"));
  };
  Tutorial::TutorialManager::ObjectivesShown() += [this](const std::vector<std::string>& ids) {
    Line(fmt::format("tutorial: objectives [{0}]", fmt::join(ids, " ")));
  };
  UI::ClassSelection::ClassSelection::Shown() += [this](UI::ClassSelection::ClassSelection& selection) {
    Line("class selection: shown");
    m_classSelection = &selection;
  };
}

void ClientProgram::Impl::WatchMatch() {
  m_subscriptions.push_back(
      Simkit::SessionCallbacks::SubscribeGameStarted([this](Simkit::SessionRunner& g) { MatchStarted(g); }));
  m_subscriptions.push_back(Simkit::SessionCallbacks::SubscribeGameDestroyed(
      [this](Simkit::SessionRunner& g) { MatchDestroyed(g); }));
  auto& events = Simkit::SessionCallbacks::Events();
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo&) {
        m_lastModeState = e.NextState;
        m_phaseStart = std::chrono::steady_clock::now();
        Line(fmt::format("match event: game mode {0}", Sim::GameModeStateName(e.NextState)));
      }));
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventPlayerEntityCreated>(
      this, [this](const Sim::EventPlayerEntityCreated& e, const Simkit::EventInfo& info) {
        Line(fmt::format("match event: player {0} joined", PlayerName(info, e.PlayerEntity)));
      }));
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventTeamJoined>(
      this, [this](const Sim::EventTeamJoined& e, const Simkit::EventInfo& info) {
        Line(fmt::format("match event: player {0} in team {1}", PlayerName(info, e.PlayerEntity), e.TeamId));
      }));
  // Spawns as they are confirmed: a predicted one can be taken back, or raised again on another
  // entity when the remote spawn command arrives.
  m_eventSubscriptions.push_back(events.SubscribeConfirmed<Sim::EventCharacterSpawned>(
      this, [this](const Sim::EventCharacterSpawned& e, const Simkit::EventInfo& info) {
        Line(fmt::format("match event: {0} spawned", OwnerName(info, e.CharacterEntity)));
      }));
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventCharacterKilled>(
      this, [this](const Sim::EventCharacterKilled& e, const Simkit::EventInfo& info) {
        const Sim::DamageInfo& d = e.DamageInfo;
        const std::string victim = OwnerName(info, d.TargetEntity);
        Line(d.SourcePlayer == Simkit::EntityRef::None
                 ? fmt::format("match event: {0} was killed", victim)
                 : fmt::format("match event: {0} killed {1}", PlayerName(info, d.SourcePlayer), victim));
      }));
  // Kills as the score credits them: to the player the kill counts for.
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventPlayerScoreUpdated>(
      this, [this](const Sim::EventPlayerScoreUpdated& e, const Simkit::EventInfo& info) {
        if (const char* kind = KillName(e.ScoreType))
          Line(fmt::format("match event: {0} scored a {1} for team {2}", PlayerName(info, e.PlayerEntity),
                           kind, e.TeamId));
      }));
  m_eventSubscriptions.push_back(events.Subscribe<Sim::EventTeamScoreUpdated>(
      this, [this](const Sim::EventTeamScoreUpdated& e, const Simkit::EventInfo&) {
        auto [at, added] = m_teamScores.try_emplace(e.TeamId, e.Score);
        if (!added && at->second == e.Score) return;
        at->second = e.Score;
        Line(fmt::format("match event: team {0} score {1}", e.TeamId, e.Score));
      }));
  using Handlers = Kelvora::Events::Abstractions::EventHandlers<Events::EventSimGameDisconnected>;
  Managers::EventManager::RegisterHandler<Events::EventSimGameDisconnected>(
      Handlers::Handler::Bind<&Impl::OnDisconnected>(this));
  using Created = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterCreated>;
  Managers::EventManager::RegisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&Impl::OnLocalCharacter>(this));
  m_watchingEvents = true;
}

void ClientProgram::Impl::StopWatching() {
  if (!m_watchingEvents) return;
  m_watchingEvents = false;
  for (uint64_t id : m_eventSubscriptions) Simkit::SessionCallbacks::Events().Unsubscribe(id);
  m_eventSubscriptions.clear();
  using Handlers = Kelvora::Events::Abstractions::EventHandlers<Events::EventSimGameDisconnected>;
  Managers::EventManager::UnregisterHandler<Events::EventSimGameDisconnected>(
      Handlers::Handler::Bind<&Impl::OnDisconnected>(this));
  using Created = Kelvora::Events::Abstractions::EventHandlers<Events::EventLocalCharacterCreated>;
  Managers::EventManager::UnregisterHandler<Events::EventLocalCharacterCreated>(
      Created::Handler::Bind<&Impl::OnLocalCharacter>(this));
  HSM::GenericMessagePopup::Shown().Clear();
  UI::ClassSelection::ClassSelection::Shown().Clear();
}

void ClientProgram::Impl::MatchStarted(Simkit::SessionRunner& game) {
  const auto* config = static_cast<const Sim::RuntimeConfig*>(game.RuntimeConfig());
  std::string map = config != nullptr ? std::to_string(config->Map.Id) : std::string("?");
  if (auto app = Settings::AppConfig::Instance(); app && config != nullptr)
    if (const MapDef* def = app->AllMaps.TryGetMapDef(config->Map)) map += " (" + def->DisplayName + ")";
  const bool offline = game.Mode() == Simkit::SessionMode::Local;
  const int32_t bots = config != nullptr ? std::max(0, config->MinPlayerCount - game.PlayerCount()) : 0;
  const bool tutorial = config != nullptr && config->IsTutorialEnabled;
  Line(fmt::format("match started: {0}, map {1}, {2} player(s), {3} bot(s)",
                   !offline   ? "online"
                   : tutorial ? "tutorial"
                              : "practice against bots",
                   map, game.PlayerCount(), bots));
  // A map the content does not have plays an empty match: that is a content fault, not a result.
  if (config != nullptr && (game.Assets() == nullptr || game.Assets()->Find(config->Map.Id) == nullptr) &&
      !m_failed) {
    m_failed = true;
    m_failure = fmt::format("The map {0} is not in the content folder '{1}'", map, m_content.string());
  }
  m_inMatch = true;
  m_game = &game;
  m_seen = {};
  m_matchStart = m_phaseStart = std::chrono::steady_clock::now();
  m_teamScores.clear();
  m_lastModeState.reset();
}

void ClientProgram::Impl::MatchDestroyed(Simkit::SessionRunner& game) {
  m_inMatch = false;
  m_game = nullptr;
  std::string result;
  Sim::GameModeComponent* mode = nullptr;
  Simkit::Frame* frame = game.Verified();
  if (frame != nullptr && frame->TryGetSingleton(mode) && mode != nullptr) {
    const bool decided = mode->GameModeState == Sim::GameModeState::WinLose ||
                         mode->GameModeState == Sim::GameModeState::End ||
                         mode->GameModeState == Sim::GameModeState::Quit;
    result = decided ? fmt::format("game mode {0}, team {1} won", Sim::GameModeStateName(mode->GameModeState),
                                   mode->WinningTeamId)
                     : fmt::format("game mode {0}, no winner", Sim::GameModeStateName(mode->GameModeState));
  } else {
    result = "no game mode in the match";
  }
  if (m_teamScores.empty()) result += ", no points scored";
  for (const auto& [team, score] : m_teamScores) result += fmt::format(", team {0}: {1}", team, score);
  if (frame != nullptr) result += fmt::format(", {0} verified frames", frame->Number());
  Line("match result: " + result);
}

void ClientProgram::Impl::OnDisconnected(Events::EventSimGameDisconnected& e) {
  Line(e.Error.empty() ? std::string("match left") : "match disconnected: " + e.Error);
}

void ClientProgram::Impl::OnLocalCharacter(Events::EventLocalCharacterCreated&) {
  Line("match event: local character created");
}

void ClientProgram::Impl::FollowIdentity(AppManager& shell) {
  const auto identity = shell.ServiceProvider()->Resolve<Id::IIdentityService>();
  const Id::Status status = identity->ServiceStatus();
  if (status == m_identityStatus) return;
  m_identityStatus = status;
  if (status == Id::Status::SignedIn) {
    const auto who = identity->GetIdentity();
    Line(fmt::format("signed in: {0} {1} ({2})", LoginName(identity->GetLoginType()), who.Username,
                     who.UserId));
  } else {
    Line(fmt::format("identity: {0}", Id::ToString(status)));
  }
}

// A headless run has no player, and until bots act nobody scores: a match whose overtime (or
// whose wait for a game mode) has lasted a whole phase is left the way the pause menu leaves it.
void ClientProgram::Impl::LeaveAStuckMatch(AppManager& shell) {
  const double limit = m_args.PhaseSeconds();
  if (!m_args.Headless || !m_inMatch || m_leftMatch || limit <= 0) return;
  // The tutorial has no overtime to wait out: it ends through its steps or its skip.
  if (shell.CurrentState() == AppState::Tutorial) return;
  const bool waiting = !m_lastModeState || *m_lastModeState == Sim::GameModeState::Overtime;
  if (!waiting || std::chrono::steady_clock::now() - m_phaseStart <= std::chrono::duration<double>(limit))
    return;
  m_leftMatch = true;
  Line(m_lastModeState ? fmt::format("match: overtime with no team ahead after {0} s, leaving", limit)
                       : fmt::format("match: no game mode after {0} s, leaving", limit));
  shell.ServiceProvider()->Resolve<Managers::IServerManager>()->LeaveGame(
      Managers::LeaveGameType::UserInitiated);
}

bool AnswerFirstRun(Zr::Engine::World& world, int age) {
  bool answered = false;
  for (auto* terms : world.FindObjectsOfType<TermsOfService::TermsOfServiceHandler>())
    terms->OnAcceptButtonClicked();
  for (auto* gate : world.FindObjectsOfType<TermsOfService::AgeHandler>()) {
    gate->OnSliderValueChanged(static_cast<float>(age));
    if (auto* confirm = gate->ConfirmButton(); confirm != nullptr) {
      Zr::Engine::UI::PointerEventData click;
      confirm->OnPointerClick(click);
    }
    answered = true;
  }
  return answered;
}

void ClientProgram::Impl::Frame() {
  AppManager* shell = AppManager::Instance();
  if (shell == nullptr || !shell->ServiceProvider()) return;
  if (m_args.Headless && AnswerFirstRun(*m_world)) Line("first run: terms accepted, age given");
  FollowIdentity(*shell);
  LeaveAStuckMatch(*shell);
  JoinARandomRoom(*shell);
  UseTheCustomGamePopup();
  ShowTheRoomCode();
  PickAClass(*shell);
  SkipTheTutorial(*shell);
  WatchLocalCharacter(*shell);
}

void ClientProgram::Impl::SkipTheTutorial(AppManager& shell) {
  if (!m_args.Headless || m_skippedTutorial || shell.IsChangingState() ||
      shell.CurrentState() != AppState::Tutorial)
    return;
  Zr::Engine::GameObject* skip = m_world->Find("SkipTutorialButton");
  auto* button = skip != nullptr ? skip->GetComponent<UI::UIStyleButton>() : nullptr;
  if (button == nullptr || !button->IsInteractable()) return;
  m_skippedTutorial = true;
  Line("tutorial: skipped with its skip button");
  button->OnClick()();
}

// The local character as the verified frame has it: the weapon it holds, it ran (moved 2 m from
// where it was first seen, running), jumped, and fired (its weapon shooting, or its ammunition
// spent).
void ClientProgram::Impl::WatchLocalCharacter(AppManager& shell) {
  if (!m_inMatch || (m_seen.Ran && m_seen.Jumped && m_seen.Fired && m_seen.Held)) return;
  const auto match = shell.ServiceProvider()->Resolve<Managers::IGameplayManager>();
  Simkit::Frame* frame = match ? match->Verified() : nullptr;
  if (frame == nullptr) return;
  const Simkit::EntityRef character = match->LocalCharacterEntity();
  Sim::Character c{};
  Simkit::Transform3D at{};
  if (!frame->TryGet<Sim::Character>(character, c) || !frame->TryGet<Simkit::Transform3D>(character, at))
    return;
  if (character != m_seen.Character) {
    m_seen.Character = character;
    m_seen.Start = at.Position;
    m_seen.Ammo = -1;
  }
  const double dx = static_cast<double>((at.Position.X - m_seen.Start.X).RawValue) / 65536.0;
  const double dz = static_cast<double>((at.Position.Z - m_seen.Start.Z).RawValue) / 65536.0;
  const double moved = std::sqrt(dx * dx + dz * dz);
  if (!m_seen.Ran && moved > 2.0 && (c.State & Sim::CharacterState::Run) != Sim::CharacterState::None) {
    m_seen.Ran = true;
    Line(fmt::format("match: local character ran {0:.1f} m", moved));
  }
  if (!m_seen.Jumped &&
      (c.State & (Sim::CharacterState::Jump | Sim::CharacterState::Dive)) != Sim::CharacterState::None) {
    m_seen.Jumped = true;
    Line("match: local character jumped");
  }
  Simkit::EntityRef weapon;
  Sim::Weapon w{};
  const bool armed =
      Sim::TryGetWeaponEntity(*frame, character, weapon) && frame->TryGet<Sim::Weapon>(weapon, w);
  if (!m_seen.Held && armed) {
    m_seen.Held = true;
    const Sim::WeaponConfig* config = frame->FindAsset(w.WeaponConfig);
    Line(fmt::format("match: local character holds {0}",
                     config != nullptr ? config->Path : "an unknown weapon"));
  }
  if (!m_seen.Fired && armed) {
    Sim::WeaponReload reload{};
    const bool hasAmmo = frame->TryGet<Sim::WeaponReload>(weapon, reload);
    const bool spent = hasAmmo && m_seen.Ammo >= 0 && reload.Ammo < m_seen.Ammo;
    if (hasAmmo) m_seen.Ammo = reload.Ammo;
    if (spent || w.WeaponState == Sim::WeaponState::Shoot) {
      m_seen.Fired = true;
      Line("match: local character fired");
    }
  }
}

void ClientProgram::Impl::PlayScript() {
  if (!m_script) return;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  InputScript::Probe probe;
  probe.Locate = [this](const std::string& name) { return Locate(name); };
  probe.TextOf = [this](const std::string& name) -> std::optional<std::string> {
    Zr::Engine::GameObject* target = FindShown(name);
    if (target == nullptr) return std::nullopt;
    if (auto* field = target->GetComponent<Zr::Engine::UI::InputField>()) return field->GetText();
    auto* text = target->GetComponent<Zr::Engine::UI::Text>();
    if (text == nullptr) return std::nullopt;
    return text->GetText();
  };
  probe.TextInputActive = [this] { return m_input->TextInputActive(); };
  probe.Pressable = [this](const std::string& name) {
    Zr::Engine::GameObject* target = FindShown(name);
    if (target == nullptr) return false;
    if (auto* button = target->GetComponent<UI::UIStyleButton>()) return button->IsInteractable();
    if (auto* selectable = target->GetComponent<Zr::Engine::UI::Selectable>())
      return selectable->IsInteractable();
    return true;
  };
  probe.CountShown = [this](const std::string& name) { return CountShown(name); };
  probe.Note = [this](const std::string& text) { Line(text); };
  probe.MatchFrame = [this]() -> long {
    return m_game != nullptr && m_game->Verified() != nullptr ? m_game->Verified()->Number() : -1;
  };
  m_script->Advance(
      now, m_lines,
      [this](const SDL_Event& e) {
        if (m_window)
          PushToWindow(e);
        else
          m_headlessInput.Translate(e, *m_input);
      },
      probe);
  // Headless there is no picture to save.
  if (!m_window) m_script->TakeScreenshotRequest();
}

// As the menu's play button does: the first game mode of the menu, then the match's app state.
void ClientProgram::Impl::JoinARandomRoom(AppManager& shell) {
  if (!m_args.JoinRandomRoom || m_joinedRandomRoom || !m_reachedMenu) return;
  m_joinedRandomRoom = true;
  m_reachedMenu = false;
  const std::string address = "settings/GameModes/TeamDeathmatch";
  const auto text = m_world->Assets().Load<Zr::Engine::TextAsset>(address);
  const GameModeDef mode = MatchSetupJson::ReadGameModeDef(text->Text());
  Line("match: joining a random room");
  shell.ServiceProvider()->Resolve<Managers::IServerManager>()->JoinRandomRoom(
      mode, [&shell] { shell.ChangeState(AppState::Gameplay); },
      [this](const std::string& error) {
        if (m_failed) return;
        m_failed = true;
        m_failure = "Joining a random room failed: " + error;
      });
}

// As a player does: the menu's custom game entry, then the code typed and Join, or Create.
void ClientProgram::Impl::UseTheCustomGamePopup() {
  if (m_args.CustomRoom.empty() || m_customRoomStep > 2) return;
  auto shown = [this]<class T>(T*) -> T* {
    for (T* t : m_world->FindObjectsOfType<T>())
      if (t->GetGameObject().ActiveInHierarchy()) return t;
    return nullptr;
  };
  auto* popup = shown(static_cast<UI::CustomGamePopup*>(nullptr));
  if (m_customRoomStep == 0) {
    Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
    if (m_reachedMenu)
      for (auto* b : m_world->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
        if (b->GetGameObject().Name() == "MainMenu" && b->GetGameObject().ActiveInHierarchy()) menu = b;
    if (menu == nullptr) return;
    m_reachedMenu = false;
    m_customRoomStep = 1;
    menu->OnExitState("CustomGame");
  } else if (m_customRoomStep == 1 && popup != nullptr) {
    const bool create = m_args.CustomRoom == "create";
    Zr::Engine::Transform& panel = popup->GetTransform();
    if (!create)
      if (auto* code = panel.Find("Panel/Code"); code != nullptr)
        if (auto* field = code->GetGameObject().GetComponent<Zr::Engine::UI::InputField>())
          field->SetText(m_args.CustomRoom);
    Zr::Engine::Transform* button = panel.Find(create ? "Panel/Create" : "Panel/Join");
    auto* style = button != nullptr ? button->GetGameObject().GetComponent<UI::UIStyleButton>() : nullptr;
    if (style == nullptr)
      throw Zr::InvalidOperationException("The custom game popup has no create or join button");
    m_customRoomStep = 2;
    Line(create ? std::string("match: creating a custom room")
                : "match: joining the custom room " + m_args.CustomRoom);
    style->OnClick()();
  } else if (m_customRoomStep == 2 && popup != nullptr && !popup->InProgress()) {
    // A failed join or create says so on the popup and leaves it open.
    Zr::Engine::Transform* info = popup->GetTransform().Find("Panel/Info");
    auto* text = info != nullptr ? info->GetGameObject().GetComponent<Zr::Engine::UI::Text>() : nullptr;
    if (text != nullptr && text->GetText().rfind("ERROR:", 0) == 0 && !m_failed) {
      m_failed = true;
      m_failure = "The custom room failed: " + text->GetText();
    }
  }
}

// The match's room code line, said once it shows.
void ClientProgram::Impl::ShowTheRoomCode() {
  if (m_args.CustomRoom.empty() || !m_inMatch) return;
  for (auto* code : m_world->FindObjectsOfType<RoomCodeText>()) {
    auto* text = code->GetGameObject().GetComponent<Zr::Engine::UI::Text>();
    if (text == nullptr || !code->GetGameObject().ActiveInHierarchy() || text->GetText().empty() ||
        text->GetText() == m_roomCodeShown)
      continue;
    m_roomCodeShown = text->GetText();
    m_customRoomStep = 3;
    Line("match: shown " + m_roomCodeShown);
  }
}

// A headless run has no player to tap: once the match runs, it picks the selected class (the
// stored one, or the first owned) and spawns, through the screen's own buttons.
void ClientProgram::Impl::PickAClass(AppManager& shell) {
  UI::ClassSelection::ClassSelection* selection = m_classSelection.Get();
  if (!m_args.Headless || selection == nullptr) return;
  const auto gameplay = shell.ServiceProvider()->Resolve<Managers::IGameplayManager>();
  Simkit::Frame* frame = gameplay && gameplay->Game() != nullptr ? gameplay->Verified() : nullptr;
  Sim::GameModeComponent* mode = nullptr;
  if (frame == nullptr || !frame->TryGetSingleton(mode) || mode == nullptr ||
      (mode->GameModeState != Sim::GameModeState::Match &&
       mode->GameModeState != Sim::GameModeState::Overtime))
    return;
  m_classSelection = nullptr;
  UI::ClassSelection::ClassButton* pick = nullptr;
  for (const auto& ref : selection->m_classButtons) {
    UI::ClassSelection::ClassButton* button = ref.Get();
    if (button == nullptr || !button->ClassItem()) continue;
    if (pick == nullptr || button->Selected()) pick = button;
  }
  auto click = [](Zr::Engine::GameObject& object) {
    if (auto* button = object.GetComponent<UI::UIStyleButton>();
        button != nullptr && button->IsInteractable())
      button->OnClick()();
  };
  if (pick == nullptr) {
    Line("class selection: no class owned");
    return;
  }
  click(pick->GetGameObject());
  Line(fmt::format("class selection: picked {0}", pick->m_classItemId));
  if (Zr::Engine::Transform* spawn = selection->GetTransform().Find("Body/SpawnButton"))
    click(spawn->GetGameObject());
}

bool ClientProgram::Impl::Done() {
  if (!m_args.Headless || !m_reachedMenu) return false;
  // Two frames without a request in flight: the last answers have been handed over too.
  m_quietFramesAtMenu = m_transport && m_transport->Pending() > 0 ? 0 : m_quietFramesAtMenu + 1;
  return m_quietFramesAtMenu >= 2;
}

int ClientProgram::Impl::Run() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  int status = 1;
  // Whatever stops the start (an unwritable data folder, missing content, an unreadable key)
  // ends the run with one line and the services stopped, never with an abort.
  try {
    status = Play();
  } catch (...) {
    m_ending = "error: " + Zr::Engine::ExceptionMessage(std::current_exception());
    status = 1;
  }
  ShutDown();
  // The last line says how the run ended.
  Line(status == 0 ? std::string("exit: 0") : m_ending);
  return status;
}

int ClientProgram::Impl::Play() {
  SetUpStorage();
  if (!m_args.InputScript.empty()) {
    m_script = InputScript::Load(m_args.InputScript);
    if (m_script->FixedClock()) m_fixedClock = std::make_unique<Zr::Engine::ManualClock>();
  }
  m_world = std::make_unique<Zr::Engine::World>(m_fixedClock.get());
  Zr::Engine::RouteZrLog(m_world->Log());
  m_world->Log().MessageReceived += [this](const Zr::Engine::LogMessage& m) {
    const bool fatal = m.Type == Zr::Engine::LogType::Exception || m.Type == Zr::Engine::LogType::Assert;
    const bool show = m_args.Verbose || m.Type != Zr::Engine::LogType::Log;
    if (show)
      m_log << "["
            << (fatal                                    ? "fatal"
                : m.Type == Zr::Engine::LogType::Error   ? "error"
                : m.Type == Zr::Engine::LogType::Warning ? "warning"
                                                         : "log")
            << "] " << m.Message << (m.Context.empty() ? "" : " (" + m.Context + ")") << std::endl;
    if (fatal && !m_failed) {
      m_failed = true;
      m_failure = m.Message;
    }
    if (m.Type == Zr::Engine::LogType::Error && m_firstError.empty()) m_firstError = m.Message;
  };
  m_input = std::make_unique<Zr::Engine::Input::InputSystem>(m_world->Log());
  m_input->AttachTo(*m_world);
  // A window when there is a display; without one the client runs as it does headless.
  if (!m_args.Headless) {
    try {
      m_window = std::make_unique<Zr::Engine::Platform::Window>();
      m_renderer = std::make_unique<Zr::Engine::Platform::GlRenderer>();
      Zr::Engine::RenderPipelineManager::SetBackend(m_renderer.get());
      m_pointers = std::make_unique<Zr::Engine::UI::EventSystem>(*m_world, *m_input);
    } catch (const Zr::Exception& e) {
      Line(std::string("no window (") + e.Message() + "): running without one");
      Zr::Engine::RenderPipelineManager::SetBackend(nullptr);
      m_renderer.reset();
      m_window.reset();
    }
  }
  // A window plays sound too; without a device it plays silently, as a headless run does.
  if (m_window) {
    try {
      m_sound = std::make_unique<Zr::Engine::Platform::SdlAudioOutput>();
      m_world->Subsystem<Zr::Engine::AudioEngine>().SetOutput(m_sound.get());
      Line("sound: " + std::to_string(m_sound->SampleRate()) + " Hz");
    } catch (const Zr::Exception& e) {
      Line(std::string("no sound (") + e.Message() + "): playing silently");
      m_sound.reset();
    }
  }
  SetUpContent();
  if (m_script)
    Line(fmt::format("input script: {0} ({1} steps)", m_args.InputScript.string(), m_script->Steps().size()));
  App::Module();
  App::ClientOptions options = StartServices();
  m_services = m_args.JoinRandomRoom || !m_args.CustomRoom.empty()
                   ? std::make_shared<OnlineShellServices>(*m_world, *m_input, options, Configure)
                   : std::make_shared<App::ShellServices>(*m_world, *m_input, options, Configure);
  AppManager::SetServices(m_services);
  WatchMatch();
  m_world->LoadScene("shell/Start");
  AppManager* shell = AppManager::Instance();
  if (shell == nullptr) throw Zr::InvalidOperationException("The start scene 'shell/Start' has no shell");
  Watch(*shell);

  const auto started = std::chrono::steady_clock::now();
  const auto frame = std::chrono::microseconds(1000000 / 60);
  const double timeout = m_args.Timeout();
  for (;;) {
    const auto begin = std::chrono::steady_clock::now();
    // Closing the window ends the run; headless, the script's quit does. A run that hit an error
    // on the way (a state that failed to load and went back to the menu) does not end as a success.
    if ((m_window && !m_window->PumpEvents(*m_world, m_input.get())) ||
        (!m_window && m_script && m_script->QuitRequested())) {
      if (m_firstError.empty()) return 0;
      m_ending = "error: " + m_firstError;
      return 1;
    }
    if (m_fixedClock) m_fixedClock->Advance(1.0 / 64.0);
    m_world->Tick();
    // After the frame's work, so that a picture the script asks for shows what its wait saw; the
    // events it makes are read at the next frame's start.
    if (!m_window) m_headlessInput.SetScreen(m_world->ScreenWidth(), m_world->ScreenHeight(), 1.0f);
    PlayScript();
    if (m_window) {
      // The picture is read before the swap: after it the back buffer's content is undefined.
      if (m_script)
        if (const std::string shot = m_script->TakeScreenshotRequest(); !shot.empty()) TakeScreenshot(shot);
      m_window->SwapBuffers();
    }
    Frame();
    if (m_failed) {
      m_ending = "error: " + m_failure;
      return 1;
    }
    if (Done()) {
      // Headless, the run is a check: reaching the menu past an error (a state that failed to
      // load and went back to the menu) is no success.
      if (m_firstError.empty()) return 0;
      m_ending = "error: " + m_firstError;
      return 1;
    }
    if (g_interrupted) {
      m_ending = "interrupted";
      return 130;
    }
    if (m_args.Headless && timeout > 0 &&
        std::chrono::steady_clock::now() - started > std::chrono::duration<double>(timeout)) {
      m_ending = fmt::format("error: no menu after {0} s", timeout);
      return 2;
    }
    // With a window the swap waits for the display; without one the loop keeps 60 frames a second.
    if (!m_window) std::this_thread::sleep_until(begin + frame);
  }
}

// The workers of the services stop while the world they report to is still there; the shell
// ends its state and its systems as the world goes.
void ClientProgram::Impl::ShutDown() {
  StopWatching();
  if (auto* s = AppManager::Instance(); s != nullptr && s->ServiceProvider())
    App::StopServices(*s->ServiceProvider());
  m_pointers.reset();
  m_world.reset();
  m_sound.reset();
  App::ReleaseServices();
  if (m_renderer) Zr::Engine::RenderPipelineManager::SetBackend(nullptr);
  m_renderer.reset();
  m_window.reset();
  m_subscriptions.clear();
  AppManager::SetServices(nullptr);
  m_services.reset();
  m_input.reset();
  m_embedded.reset();
  if (m_storageReady) Zr::GetPreferences().Save();
}

}  // namespace ZibbleRaiders::Client
