#pragma once
// The client program: reads its arguments, starts the local services in-process when no service
// address is given (the embedded default), loads the start scene and runs the frame loop. A
// headless run prints what happens as readable lines (start-up steps, app states, sign-in, the
// match and its events, the result) and ends once it reaches the menu.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ZibbleRaiders/App/CompositionRoot.h>

namespace Zr::Engine {
class World;
}

namespace ZibbleRaiders::Client {

struct ClientArguments {
  bool Headless = false;
  // One base address for the identity, items and telemetry services; the three below override it.
  std::string Services;
  std::string IdentityService;
  std::string ItemsService;
  std::string TelemetryService;
  // The identity service's public key (a file with the RSAKeyValue XML) for services elsewhere.
  std::filesystem::path IdentityKey;
  // "host:port" of the realtime room server.
  std::string Room;
  std::filesystem::path Data;
  std::filesystem::path Content;
  // Every timed phase of a game mode lasts at most this many seconds, and an overtime that has
  // lasted as long is left as a player leaves it (0: the authored times, no limit). Headless
  // runs default to a short match.
  std::optional<double> MatchSeconds;
  static constexpr double HeadlessMatchSeconds = 10.0;
  // Headless: the run gives up after this many seconds with exit status 2 (0: no limit); a
  // headless run that nothing answers ends after HeadlessTimeoutSeconds.
  std::optional<double> TimeoutSeconds;
  static constexpr double HeadlessTimeoutSeconds = 180.0;
  // A scripted local player: keyboard and mouse steps read from this file (the format is in
  // runtime/client's README); without one a headless run's player stands still.
  std::filesystem::path InputScript;
  // After sign-in the client joins an online random room instead of playing the practice match;
  // headless, it picks its class on the class selection once the match runs.
  bool JoinRandomRoom = false;
  // "create", or a two-letter room code: after sign-in, at the menu, the client opens the custom
  // game popup and creates a private room or joins the room of that code through the popup's
  // buttons; headless, it then picks its class as for a random room.
  std::string CustomRoom;
  // The practice match plays this map (a ZRMap id of the content) instead of its configured one.
  std::optional<std::uint64_t> PracticeMap;
  // Every log line, not only warnings and errors.
  bool Verbose = false;
  bool Help = false;

  // The phase limit this run plays with.
  double PhaseSeconds() const { return MatchSeconds.value_or(Headless ? HeadlessMatchSeconds : 0.0); }
  // The time-out this run has (0: none).
  double Timeout() const { return TimeoutSeconds.value_or(Headless ? HeadlessTimeoutSeconds : 0.0); }
  // Throws Zr::ArgumentException naming the argument that is wrong.
  static ClientArguments Parse(const std::vector<std::string>& arguments);
  static const char* Usage();
};

// Points the world, the build's resources and the simulation's asset database at the authored
// content in `folder`; with `phaseSeconds` above 0 every timed phase of the game modes lasts at
// most that long.
void UseContent(Zr::Engine::World& world, const std::filesystem::path& folder, double phaseSeconds = 0.0,
                std::optional<std::uint64_t> practiceMap = std::nullopt);
// The content folder of this build (the environment's ZR_CONTENT_DIR first).
std::filesystem::path DefaultContentFolder();
// The content generated at build time (sounds, models, pictures): ZR_GENERATED_DIR, else the
// build's own folder. UseContent mounts it beside the authored content when it is there.
std::filesystem::path DefaultGeneratedFolder();

// A headless run has no player: it answers the first-run screens that are showing as one would
// (terms accepted, `age` given and confirmed). True once it has confirmed an age.
bool AnswerFirstRun(Zr::Engine::World& world, int age = 18);

class ClientProgram {
 public:
  // `trace` receives the headless lines, `log` the log lines.
  ClientProgram(ClientArguments arguments, std::ostream& trace, std::ostream& log);
  ~ClientProgram();
  ClientProgram(const ClientProgram&) = delete;
  ClientProgram& operator=(const ClientProgram&) = delete;

  // Extra registrations after the client's own (tests).
  void SetConfigure(App::Configure configure);
  // Runs the client; the exit status: 0 when it reached the menu (headless) or its window was
  // closed, 1 after an error, 2 after the time-out, 130 when interrupted.
  int Run();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace ZibbleRaiders::Client
