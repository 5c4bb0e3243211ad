// The client program as a player's machine runs it: a fresh data folder, the embedded services,
// headless, with the game mode's phases cut to half a second.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "ZibbleRaiders/Client/ClientProgram.h"
#include "ZibbleRaiders/Client/EmbeddedServices.h"
#include "Zr/Exceptions.h"

namespace fs = std::filesystem;

namespace {

struct ClientRun {
  int Status = -1;
  std::vector<std::string> Lines;
};

// Runs a shell command line; its standard output split into lines and its exit status.
ClientRun RunCommand(const std::string& command) {
  ClientRun run;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::string text;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), out) != nullptr) text += buffer.data();
  const int status = ::pclose(out);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.Lines.push_back(line);
  return run;
}

std::string ClientCommand(const std::vector<std::string>& arguments) {
  std::string command = ZR_CLIENT_EXE;
  for (const std::string& a : arguments) command += " '" + a + "'";
  return command;
}

ClientRun RunClient(const std::vector<std::string>& arguments) {
  return RunCommand(ClientCommand(arguments) + " 2>/dev/null");
}

// A loopback port that takes connections and never answers them.
struct SilentServer {
  int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  int Port = 0;
  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(Socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(Socket, 64) != 0 ||
        ::getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    Port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(Socket); }
};

struct Scratch {
  fs::path Root = fs::temp_directory_path() / ("zr-e2e-" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(Root);
    fs::create_directories(Root);
  }
  ~Scratch() { fs::remove_all(Root); }
};

// The index of the first line at or after `from` that contains `text`; lines.size() when none.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace

TEST(EndToEnd, FirstRunSignsInPlaysThePracticeMatchAndReachesTheMenu) {
  Scratch scratch;
  const std::string data = (scratch.Root / "data").string();
  const ClientRun run =
      RunClient({"--headless", "--data", data, "--match-seconds", "10", "--timeout", "120"});
  const auto& lines = run.Lines;
  SCOPED_TRACE(Dump(lines));
  ASSERT_EQ(run.Status, 0);

  // The embedded services, then start-up in its order; a new device has no session yet, so the
  // landing signs a guest in.
  std::size_t at = 0;
  for (const char* step :
       {"services: identity http://127.0.0.1:", "services: room server 127.0.0.1:", "startup: BuildServices",
        "startup: InitializeServices", "startup: InitializeSettings", "startup: InitializeAnalytics",
        "startup: InitializeEngineGamingServices", "startup: WaitForIdentity", "state: changing to Landing",
        "state: Landing", "first run: terms accepted, age given", "signed in: guest Guest#"}) {
    at = Find(lines, step, at);
    ASSERT_LT(at, lines.size()) << step;
  }

  // The practice match: the bots fill the teams, the game mode runs through its phases until a
  // team wins, and the client goes back to the menu.
  for (const char* step :
       {"state: changing to Gameplay",
        "match started: practice against bots, map 2100 (Meadow), 1 player(s), 5 bot(s)",
        "match event: game mode Start", "match event: game mode Match", "match event: player",
        "match event: game mode WinLose", "match event: game mode End"}) {
    at = Find(lines, step, at);
    ASSERT_LT(at, lines.size()) << step;
  }
  for (const char* step : {"match left", "state: changing to Menu", "match result: game mode End, team",
                           "state: Menu", "exit: 0"}) {
    at = Find(lines, step, at);
    ASSERT_LT(at, lines.size()) << step;
  }
  // Players by name and the teams' scores as they change.
  EXPECT_LT(Find(lines, "match event: player Guest in team "), lines.size());
  // Without a script the local player stands still, holding what the practice match forces.
  EXPECT_LT(Find(lines, "match: local character holds Simulation/Weapons/RifleConfig"), lines.size());
  for (const char* moved :
       {"match: local character ran", "match: local character jumped", "match: local character fired"})
    EXPECT_EQ(Find(lines, moved), lines.size()) << moved;
  // Bots by the names of their configuration, never the unknown-bot placeholder.
  EXPECT_LT(Find(lines, "match event: player Thorn joined"), lines.size());
  EXPECT_EQ(Find(lines, "BotUnknown"), lines.size());
  EXPECT_LT(Find(lines, "match event: team 1 score "), lines.size());
  // A player who has not answered the age yet is no fault to report.
  std::error_code ec;
  for (const auto& report : fs::directory_iterator(fs::path(data) / "crash-reports", ec)) {
    std::ifstream in(report.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Age is not set"), std::string::npos) << report.path();
  }

  // A second run on the same device restores the session and goes straight to the menu: the
  // practice match counts as played.
  const ClientRun again = RunClient({"--headless", "--data", data, "--timeout", "30"});
  SCOPED_TRACE(Dump(again.Lines));
  ASSERT_EQ(again.Status, 0);
  EXPECT_EQ(Find(again.Lines, "state: Landing"), again.Lines.size());
  EXPECT_EQ(Find(again.Lines, "match started"), again.Lines.size());
  EXPECT_LT(Find(again.Lines, "signed in: guest"), Find(again.Lines, "state: Menu"));
  EXPECT_LT(Find(again.Lines, "state: Menu"), again.Lines.size());
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two players on their own devices meet in one online room of the newcomers' mode, which forces
// no class: each picks a class on the class selection and spawns, and the first to join sees both
// players' characters. Nobody plays, so the match ends in an overtime that the runs leave.
TEST(EndToEnd, TwoClientsJoinARandomRoomChooseTheirClassesAndSpawn) {
  Scratch scratch;
  ZibbleRaiders::Client::EmbeddedServices::Options embedded;
  embedded.Folder = scratch.Root / "services";
  ZibbleRaiders::Client::EmbeddedServices services(embedded);
  ZibbleRaiders::App::ClientOptions options;
  services.Configure(options);
  const fs::path key = scratch.Root / "identity-key.xml";
  std::ofstream(key) << options.IdentityKey;

  auto client = [&](const std::string& name) {
    const fs::path out = scratch.Root / (name + ".txt");
    return "(" +
           ClientCommand({"--headless", "--join-random-room", "--data", (scratch.Root / name).string(),
                          "--identity-service", options.IdentityAddress, "--items-service",
                          options.ItemsAddress, "--telemetry-service", options.TelemetryAddress,
                          "--identity-key", key.string(), "--room", options.RoomServer, "--match-seconds",
                          "3", "--timeout", "120"}) +
           " > '" + out.string() + "' 2>/dev/null; echo \"status $?\" >> '" + out.string() + "')";
  };
  RunCommand(client("first") + " & " + client("second") + " & wait");

  // The player who joined first sees the other join and spawn; the later one may get the earlier
  // player's join and spawn with the room's state rather than as events.
  std::size_t mostSpawnsSeen = 0;
  for (const char* name : {"first", "second"}) {
    const std::vector<std::string> lines = ReadLines(scratch.Root / (std::string(name) + ".txt"));
    SCOPED_TRACE(name + std::string("\n") + Dump(lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "status 0");
    // No practice match: the menu, the room, then the class selection before the spawn.
    EXPECT_EQ(Find(lines, "practice against bots"), lines.size());
    std::size_t at = 0;
    for (const char* step :
         {"state: Menu", "match: joining a random room", "state: changing to Gameplay",
          "match started: online", "class selection: shown", "match event: game mode Match",
          "class selection: picked item.characterclass.", "match event: Guest spawned",
          "match event: local character created", "match left", "state: Menu", "exit: 0"}) {
      at = Find(lines, step, at);
      ASSERT_LT(at, lines.size()) << step;
    }
    EXPECT_GE(std::count(lines.begin(), lines.end(), "match event: player Guest joined"), 1);
    mostSpawnsSeen = std::max<std::size_t>(
        mostSpawnsSeen, std::count(lines.begin(), lines.end(), "match event: Guest spawned"));
  }
  EXPECT_EQ(mostSpawnsSeen, 2u) << "the two players were not seen in one room";
}

// A private room made through one client's custom game popup and joined by its code through
// another's: both end in the match of that room, showing the same code.
TEST(EndToEnd, OneClientCreatesACustomRoomAndAnotherJoinsItByItsCode) {
  Scratch scratch;
  ZibbleRaiders::Client::EmbeddedServices::Options embedded;
  embedded.Folder = scratch.Root / "services";
  ZibbleRaiders::Client::EmbeddedServices services(embedded);
  ZibbleRaiders::App::ClientOptions options;
  services.Configure(options);
  const fs::path key = scratch.Root / "identity-key.xml";
  std::ofstream(key) << options.IdentityKey;
  auto arguments = [&](const std::string& name, const std::string& room) {
    return std::vector<std::string>{"--headless",
                                    "--custom-room",
                                    room,
                                    "--data",
                                    (scratch.Root / name).string(),
                                    "--identity-service",
                                    options.IdentityAddress,
                                    "--items-service",
                                    options.ItemsAddress,
                                    "--telemetry-service",
                                    options.TelemetryAddress,
                                    "--identity-key",
                                    key.string(),
                                    "--room",
                                    options.RoomServer,
                                    "--match-seconds",
                                    "8",
                                    "--timeout",
                                    "120"};
  };
  using ZibbleRaiders::Client::Testing::Client;
  Client creator(arguments("creator", "create"), {});
  ASSERT_TRUE(creator.WaitFor("match: shown Room code: ", std::chrono::seconds(60))) << creator.Output();
  const std::string shown = creator.Lines.back().substr(creator.Lines.back().find("Room code: "));
  const std::string code = shown.substr(std::string("Room code: ").size());
  ASSERT_EQ(code.size(), 2u) << shown;

  Client joiner(arguments("joiner", code), {});
  const int joined = joiner.Wait();
  const int created = creator.Wait();
  for (Client* c : {&creator, &joiner}) {
    const std::vector<std::string>& lines = c->Lines;
    SCOPED_TRACE(c->Output());
    std::size_t at = 0;
    for (const std::string& step :
         {std::string("state: Menu"),
          std::string(c == &creator ? "match: creating a custom room"
                                    : "match: joining the custom room " + code),
          std::string("state: changing to Gameplay"), std::string("match started: online"),
          "match: shown " + shown, std::string("match left"), std::string("state: Menu")}) {
      at = Find(lines, step, at);
      ASSERT_LT(at, lines.size()) << step;
    }
  }
  EXPECT_EQ(joined, 0);
  EXPECT_EQ(created, 0);
  // The creator sees itself and the joiner come into its room, and both spawn (counted from the
  // online match on: a new device's tutorial and practice match come first).
  const auto online =
      creator.Lines.begin() + static_cast<std::ptrdiff_t>(Find(creator.Lines, "match started: online", 0));
  EXPECT_EQ(std::count(online, creator.Lines.end(), "match event: player Guest joined"), 2)
      << creator.Output();
  EXPECT_EQ(std::count(online, creator.Lines.end(), "match event: Guest spawned"), 2) << creator.Output();
}

// A scripted player headless: its keys and mouse take the road a window's events take, and the
// verified frame shows the local character run, jump and fire.
TEST(EndToEnd, AScriptedPlayerRunsJumpsAndFiresInTheHeadlessPracticeMatch) {
  Scratch scratch;
  const fs::path script = scratch.Root / "play.txt";
  // Each key is held until the frame shows it taken: a loaded machine runs the match behind the
  // clock.
  std::ofstream(script) << R"(# forward, a jump, a turn and a burst
wait match event: local character created
sleep 0.3
key w down
wait match: local character ran
key space down
wait match: local character jumped
key space up
move 200 0
mouse left down
wait match: local character fired
mouse left up
key w up
)";
  const ClientRun run =
      RunClient({"--headless", "--data", (scratch.Root / "data").string(), "--match-seconds", "6",
                 "--timeout", "120", "--input-script", script.string()});
  const auto& lines = run.Lines;
  SCOPED_TRACE(Dump(lines));
  ASSERT_EQ(run.Status, 0);
  const std::size_t created = Find(lines, "match event: local character created");
  ASSERT_LT(created, lines.size());
  for (const char* seen :
       {"match: local character ran", "match: local character jumped", "match: local character fired"})
    EXPECT_LT(Find(lines, seen, created), Find(lines, "match left")) << seen;
  EXPECT_LT(Find(lines, "state: Menu"), lines.size());
}

TEST(EndToEnd, BadArgumentsAreRefusedWithTheUsage) {
  for (const char* room : {"nowhere", "host:0", "host:65536", "host:12x", ":7000", "host:"})
    EXPECT_EQ(RunClient({"--room", room}).Status, 2) << room;
  EXPECT_EQ(ZibbleRaiders::Client::ClientArguments::Parse({"--room", "localhost:7000"}).Room,
            "localhost:7000");
  EXPECT_EQ(ZibbleRaiders::Client::ClientArguments::Parse({"--room", "[::1]:7000"}).Room, "[::1]:7000");
  EXPECT_EQ(RunClient({"--match-seconds", "soon"}).Status, 2);
  EXPECT_EQ(RunClient({"--practice-map", "meadow"}).Status, 2);
  EXPECT_EQ(ZibbleRaiders::Client::ClientArguments::Parse({"--practice-map", "2300"}).PracticeMap, 2300u);
  EXPECT_EQ(RunClient({"--fly"}).Status, 2);
  for (const char* room : {"", "A", "ABC", "A1", "make"})
    EXPECT_THROW(ZibbleRaiders::Client::ClientArguments::Parse({"--custom-room", room}),
                 Zr::ArgumentException)
        << room;
  EXPECT_EQ(ZibbleRaiders::Client::ClientArguments::Parse({"--custom-room", "ZN"}).CustomRoom, "ZN");
  const ClientRun help = RunClient({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_LT(Find(help.Lines, "usage: zibbleraiders"), help.Lines.size());
}

// What stops the start ends the run with one line naming the cause and a non-zero status, never
// with an abort.
TEST(EndToEnd, AStartThatCannotGoOnEndsWithOneLine) {
  Scratch scratch;
  const fs::path data = scratch.Root / "data", empty = scratch.Root / "empty";
  fs::create_directories(empty);
  const fs::path badScript = scratch.Root / "bad-script.txt";
  std::ofstream(badScript) << "sleep 1\ndance wildly\n";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Line;
  };
  const std::vector<Case> cases{
      {{"--data", "/proc/zr-client"}, "error: Cannot create the data folder '/proc/zr-client'"},
      {{"--data", data.string(), "--content", (scratch.Root / "none").string()},
       "error: No content folder at "},
      {{"--data", data.string(), "--content", empty.string()},
       "error: The content folder '" + empty.string() + "' has no start scene 'shell/Start'"},
      {{"--data", data.string(), "--services", "http://127.0.0.1:1/", "--identity-key",
        (scratch.Root / "key.xml").string()},
       "error: --identity-key: no key file at "},
      {{"--data", data.string(), "--input-script", (scratch.Root / "none.txt").string()},
       "error: --input-script: cannot read "},
      {{"--data", data.string(), "--input-script", badScript.string()},
       "error: " + badScript.string() + ":2: unknown step 'dance'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--headless"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const ClientRun run = RunClient(arguments);
    SCOPED_TRACE(Dump(run.Lines));
    EXPECT_EQ(run.Status, 1);
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back().rfind(c.Line, 0), 0u);
    EXPECT_EQ(Find(run.Lines, "error: "), run.Lines.size() - 1) << "one error line";
  }
}

// Services that take the connection and never answer: the run gives up at its time-out (a
// headless run always has one) instead of waiting at the landing for good.
TEST(EndToEnd, AHeadlessRunThatNothingAnswersEndsAtItsTimeOut) {
  EXPECT_GT(ZibbleRaiders::Client::ClientArguments::Parse({"--headless"}).Timeout(), 0.0);
  EXPECT_EQ(ZibbleRaiders::Client::ClientArguments::Parse({}).Timeout(), 0.0);  // a window runs until closed
  Scratch scratch;
  SilentServer silent;
  ASSERT_NE(silent.Port, 0);
  const ClientRun run =
      RunClient({"--headless", "--data", (scratch.Root / "data").string(), "--services",
                 "http://127.0.0.1:" + std::to_string(silent.Port) + "/", "--timeout", "3"});
  SCOPED_TRACE(Dump(run.Lines));
  EXPECT_EQ(run.Status, 2);
  ASSERT_FALSE(run.Lines.empty());
  EXPECT_EQ(run.Lines.back(), "error: no menu after 3 s");
}

TEST(EndToEnd, AnInterruptedRunDoesNotReportSuccess) {
  Scratch scratch;
  const ClientRun run =
      RunCommand(ClientCommand({"--headless", "--data", (scratch.Root / "data").string()}) +
                 " 2>/dev/null & pid=$!; sleep 2; kill -INT $pid; wait $pid; echo status $?");
  SCOPED_TRACE(Dump(run.Lines));
  ASSERT_GE(run.Lines.size(), 2u);
  EXPECT_EQ(run.Lines[run.Lines.size() - 2], "interrupted");
  EXPECT_EQ(run.Lines.back(), "status 130");
  EXPECT_EQ(Find(run.Lines, "exit: 0"), run.Lines.size());
}

// Content without a piece that has no fallback: the run says which asset is missing and ends
// with status 1, whether the piece is needed at once or only on the way to the menu.
// A content fault that only the whole content shows (a reference into nothing) stops the match
// before its first tick: the player is back at the menu and the run names the fault.
TEST(EndToEnd, FaultyMatchContentEndsTheMatchStartAtTheMenu) {
  Scratch scratch;
  const fs::path content = scratch.Root / "content", data = scratch.Root / "data";
  fs::copy(ZR_CONTENT_DIR, content, fs::copy_options::recursive);
  {
    std::ofstream bad(content / "simulation" / "zz-faulty.json");
    bad << R"({"$type": "EntityPrototype", "Path": "Bad/Barrel", "Id": 995004, "Components": [{"$type": "OnDeathPrototype", "Actions": {"Spawn": [{"EntityPrototype": 424242}]}}]})";
  }
  const ClientRun run =
      RunClient({"--headless", "--data", data.string(), "--content", content.string(), "--timeout", "60"});
  SCOPED_TRACE(Dump(run.Lines));
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(std::find(run.Lines.begin(), run.Lines.end(), "state: Menu"), run.Lines.end());
  EXPECT_EQ(std::count_if(run.Lines.begin(), run.Lines.end(),
                          [](const std::string& l) { return l.rfind("match result:", 0) == 0; }),
            0);
  ASSERT_FALSE(run.Lines.empty());
  // The tutorial is the new device's first match.
  EXPECT_EQ(run.Lines.back(),
            "error: Changing to Tutorial failed: The match content is faulty: Asset \"Bad/Barrel\": "
            "OnDeathPrototype member "
            "\"Actions.Spawn.EntityPrototype\": names no asset 424242");
}

TEST(EndToEnd, MissingContentIsNamedAndFailsTheRun) {
  Scratch scratch;
  struct Case {
    const char* Removed;  // below the content folder
    std::string Line;
  };
  const std::vector<Case> cases{
      {"shell/AppStates/Landing.json",
       "error: KeyNotFoundException: No asset at address 'shell/AppStates/Landing'"},
      {"flows/ConfirmationPopup.hsm.json",
       "error: Changing to Gameplay failed: State block 'flows/ConfirmationPopup.hsm': No asset at address"},
      {"screens/MatchResult.json",
       "error: Changing to Gameplay failed: State block 'flows/Gameplay.hsm/Result': screen "
       "'screens/MatchResult': No asset at address 'screens/MatchResult'"},
      {"maps/practice-meadow.json",
       "error: Changing to Gameplay failed: The match content is faulty: The match's map 2100 is no map"},
      // A view template the content names: the tutorial (the first match of a new device) does
      // not start, rather than fail in a frame.
      {"Views/Characters/Soldier.json",
       "error: Changing to Tutorial failed: View asset \"Views/Characters/Soldier\" (Template "
       "\"Views/Characters/Soldier\"): no such template"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Removed);
    const fs::path content = scratch.Root / "content", data = scratch.Root / "data";
    fs::remove_all(content);
    fs::remove_all(data);
    fs::copy(ZR_CONTENT_DIR, content, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(content / c.Removed));
    const ClientRun run =
        RunClient({"--headless", "--data", data.string(), "--content", content.string(), "--timeout", "60"});
    SCOPED_TRACE(Dump(run.Lines));
    EXPECT_EQ(run.Status, 1);
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.back().rfind(c.Line, 0), 0u);
  }
}
