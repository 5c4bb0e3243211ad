// A player's first session with the real client in a window (a virtual X display with Mesa's
// software GL), driven only through SDL's event queue by the input scripts in tests/scripts: the
// first-run screens, the practice match to its result, its rewards, a purchase from the local
// store, a weapon bought and equipped in the loadout and held in the online match that follows,
// the music turned down in the options, a new name typed in the profile; then the same device started again,
// whose menu is silent. Every screen's picture goes to screenshots/end-to-end/, and a few are compared
// loosely with their references.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/Client/EmbeddedServices.h>

#include "ClientProcess.h"

namespace fs = std::filesystem;

using namespace ZibbleRaiders::Client::Testing;

namespace {

// A script of tests/scripts with its ${SHOTS} pointing at `shots`, written into `folder`.
fs::path Script(const std::string& name, const fs::path& shots, const fs::path& folder) {
  std::ifstream in(fs::path(ZR_SCRIPT_DIR) / name);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const std::string key = "${SHOTS}";
  for (std::size_t at; (at = script.find(key)) != std::string::npos;)
    script.replace(at, key.size(), shots.string());
  const fs::path file = folder / name;
  std::ofstream(file) << script;
  return file;
}

// Runs the client to its end; one that has not ended after `limit` is killed.
int RunToTheEnd(Client& client, std::chrono::seconds limit) {
  if (!client.WaitFor("exit: ", limit) && !client.WaitFor("error: ", std::chrono::seconds(1)))
    client.Signal(SIGKILL);
  return client.Wait();
}

// The pictures the script said it saved, by file name.
std::vector<std::string> Pictures(const Client& client) {
  std::vector<std::string> names;
  for (const std::string& line : client.Lines)
    if (line.rfind("screenshot: ", 0) == 0) {
      const std::string path = line.substr(12, line.find(" (") - 12);
      names.push_back(fs::path(path).filename().string());
    }
  return names;
}

// The weapon the local character held in each match, by the kind of match: "online: <config>".
std::vector<std::string> Held(const Client& client) {
  std::vector<std::string> held;
  std::string match;
  for (const std::string& line : client.Lines)
    if (line.rfind("match started: ", 0) == 0)
      match = line.substr(15, line.find(", map") - 15);
    else if (line.rfind("match: local character holds ", 0) == 0)
      held.push_back(match + ": " + line.substr(29));
  return held;
}

// Each match's score stops with its WinLose: no team score changes after it, and the winner the
// result names leads the final scores.
void ExpectScoresFinalAtWinLose(const Client& client) {
  bool decided = false;
  for (const std::string& line : client.Lines) {
    if (line.rfind("match started: ", 0) == 0) decided = false;
    if (line == "match event: game mode WinLose") decided = true;
    if (decided && line.rfind("match event: team ", 0) == 0 && line.find(" score ") != std::string::npos)
      ADD_FAILURE() << "a score after WinLose: " << line;
    const std::size_t won = line.find(" won, ");
    if (line.rfind("match result: ", 0) != 0 || won == std::string::npos) continue;
    const int winner = std::stoi(line.substr(line.rfind(" team ", won) + 6));
    std::map<int, int> scores;
    std::istringstream rest(line.substr(won + 6));
    for (std::string part; std::getline(rest, part, ',');) {
      int team = 0, score = 0;
      if (std::sscanf(part.c_str(), " team %d: %d", &team, &score) == 2) scores[team] = score;
    }
    const int best = scores.count(winner) != 0 ? scores.at(winner) : 0;
    for (const auto& [team, score] : scores)
      if (team != winner) {
        EXPECT_LT(score, best) << line;
      }
  }
}

float PeakOf(const fs::path& file, std::size_t& frames) {
  float peak = 0;
  frames = 0;
  std::ifstream in(file, std::ios::binary);
  for (float pair[2]; in.read(reinterpret_cast<char*>(pair), sizeof pair); ++frames)
    peak = std::max({peak, std::fabs(pair[0]), std::fabs(pair[1])});
  return peak;
}

}  // namespace

TEST(EndToEnd, AFirstSessionInAWindowFromTheTermsToALoadoutChangeAndOptionsThatSurviveARestart) {
  const fs::path data = fs::temp_directory_path() / ("zr-end-to-end-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR) / "end-to-end";
  fs::remove_all(shots);
  fs::create_directories(shots);

  // The whole first session takes about a minute; the limit only guards a hang, and a loaded
  // machine running it under the sanitizers needs several times that.
  // A new device: nothing stored yet. Short match phases keep the practice match brief.
  Client first({"--data", (data / "device").string(), "--match-seconds", "5", "--input-script",
                Script("first-run.txt", shots, data).string()},
               {}, true);
  const int firstStatus = RunToTheEnd(first, std::chrono::seconds(420));
  {
    SCOPED_TRACE(first.Output());
    EXPECT_EQ(first.Lines.front().find("no window"), std::string::npos);
    EXPECT_EQ(firstStatus, 0);
    ASSERT_FALSE(first.Lines.empty());
    EXPECT_EQ(first.Lines.back(), "exit: 0");
    const std::string out = first.Output();
    EXPECT_EQ(out.find("[error]"), std::string::npos);
    EXPECT_EQ(out.find("[fatal]"), std::string::npos);
    // Every field the shipped screens set is one their types read.
    EXPECT_EQ(out.find("has no serialised field"), std::string::npos);
    EXPECT_NE(out.find("match started: practice against bots"), std::string::npos);
    // A missing sprite is drawn as its fallback and said once, however often it is drawn.
    std::map<std::string, int> missing;
    for (const std::string& line : first.Lines)
      if (line.find("No asset at address") != std::string::npos) ++missing[line];
    for (const auto& [line, count] : missing) EXPECT_EQ(count, 1) << line;
    EXPECT_NE(out.find("match result: game mode End, team "), std::string::npos);
    ExpectScoresFinalAtWinLose(first);
    // Each step's picture was taken, so each wait before it was met: the store's balance read
    // 250 after the purchase, the options kept the change.
    EXPECT_EQ(Pictures(first), (std::vector<std::string>{"01-terms.png",
                                                         "02-age.png",
                                                         "02-tutorial.png",
                                                         "03-practice-match.png",
                                                         "04-match-result.png",
                                                         "05-match-rewards.png",
                                                         "06-menu.png",
                                                         "07-store.png",
                                                         "08-store-bought.png",
                                                         "09-loadout.png",
                                                         "10-loadout-equipped.png",
                                                         "11-online-match.png",
                                                         "12-online-result.png",
                                                         "13-online-rewards.png",
                                                         "14-offer.png",
                                                         "15-sentiment.png",
                                                         "16-options.png",
                                                         "17-menu.png",
                                                         "17-profile.png",
                                                         "17-profile-name-typed.png"}));
    // The practice match spawns the class and weapon it forces; the online match after the
    // loadout change spawns the medic, from one click on Spawn, with the scattergun bought.
    EXPECT_EQ(Held(first), (std::vector<std::string>{"tutorial: Simulation/Weapons/RifleConfig",
                                                     "practice against bots: Simulation/Weapons/RifleConfig",
                                                     "online: Simulation/Weapons/ScattergunConfig"}));
    EXPECT_EQ(std::count(first.Lines.begin(), first.Lines.end(),
                         "input script: click ClassSelection/Body/SpawnButton at (640, 626)"),
              1);
    EXPECT_NE(out.find("input script: drag LoadoutWindow/Character/Preview"), std::string::npos)
        << "the loadout's character was not dragged";
    EXPECT_NE(out.find("match result: game mode End"), out.rfind("match result: game mode End"))
        << "the online match was not played to its result";
  }
  if (fs::exists(shots / "01-terms.png"))
    ExpectLikeReference(shots / "01-terms.png", fs::path(ZR_REFERENCE_DIR) / "end-to-end-terms.png", 0.02);
  if (fs::exists(shots / "08-store-bought.png"))
    ExpectLikeReference(shots / "08-store-bought.png", fs::path(ZR_REFERENCE_DIR) / "end-to-end-store.png",
                        0.02);
  if (fs::exists(shots / "16-options.png"))
    ExpectLikeReference(shots / "16-options.png", fs::path(ZR_REFERENCE_DIR) / "end-to-end-options.png",
                        0.02);

  // The same device again, its sound written to a file: the stored answers lead to the menu, and
  // the menu's music, turned down, is not heard.
  const fs::path sound = shots / "restart-menu.f32";
  Client again(
      {"--data", (data / "device").string(), "--input-script", Script("restart.txt", shots, data).string()},
      {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()}, true);
  const int againStatus = RunToTheEnd(again, std::chrono::seconds(120));
  SCOPED_TRACE(again.Output());
  fs::remove_all(data);
  EXPECT_EQ(againStatus, 0);
  EXPECT_EQ(again.Output().find("[error]"), std::string::npos);
  EXPECT_EQ(again.Output().find("state: Landing"), std::string::npos) << "the first-run screens came again";
  EXPECT_EQ(Pictures(again), std::vector<std::string>{"18-menu-after-restart.png"});
  std::size_t frames = 0;
  const float peak = PeakOf(sound, frames);
  ASSERT_GT(frames, 24000u);
  EXPECT_LT(peak, 0.005f) << "the menu's music is heard after the restart";
}

namespace {

// The text of the first line that starts with `prefix`, without it; empty when there is none.
std::string After(const Client& client, const std::string& prefix) {
  for (const std::string& line : client.Lines)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return {};
}

}  // namespace

// Two players, each in a window, meet in one random room on the local room server, which fills
// it with bots: each picks a class and spawns through the class selection's buttons, and both see
// the match to the same result.
TEST(EndToEnd, TwoWindowedClientsPlayOneOnlineMatchToTheSameResult) {
  const fs::path root = fs::temp_directory_path() / ("zr-end-to-end-online-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR) / "end-to-end";
  fs::create_directories(shots);
  ZibbleRaiders::Client::EmbeddedServices::Options embedded;
  embedded.Folder = root / "services";
  ZibbleRaiders::Client::EmbeddedServices services(embedded);
  ZibbleRaiders::App::ClientOptions options;
  services.Configure(options);
  const fs::path key = root / "identity-key.xml";
  std::ofstream(key) << options.IdentityKey;

  auto start = [&](const std::string& name) {
    // The first-run answers given already: the end-to-end session above goes through their screens.
    AnswerTheFirstRun(root / name);
    const fs::path script = root / (name + ".txt");
    std::ofstream(script) << SkipTheTutorialSteps()
                          << "wait match started: online\n"
                             "wait match event: game mode Match\n"
                             "sleep 2\n"
                             "click ClassSelection/Body/ClassAssault\n"
                             "sleep 0.5\n"
                             "click ClassSelection/Body/SpawnButton\n"
                             "wait match event: local character created\n"
                             "sleep 1\n"
                             "screenshot "
                          << (shots / ("online-" + name + ".png")).string()
                          << "\n"
                             "wait match event: game mode WinLose\n"
                             "sleep 1\n"
                             "screenshot "
                          << (shots / ("online-" + name + "-result.png")).string()
                          << "\n"
                             "wait match result: \n"
                             "quit\n";
    return std::make_unique<Client>(
        std::vector<std::string>{"--join-random-room", "--data", (root / name).string(), "--identity-service",
                                 options.IdentityAddress, "--items-service", options.ItemsAddress,
                                 "--telemetry-service", options.TelemetryAddress, "--identity-key",
                                 key.string(), "--room", options.RoomServer, "--match-seconds", "4",
                                 "--input-script", script.string()},
        std::vector<std::string>{}, true);
  };
  auto first = start("first");
  auto second = start("second");
  const int firstStatus = RunToTheEnd(*first, std::chrono::seconds(240));
  const int secondStatus = RunToTheEnd(*second, std::chrono::seconds(60));
  fs::remove_all(root);
  SCOPED_TRACE("first:\n" + first->Output() + "\nsecond:\n" + second->Output());
  EXPECT_EQ(firstStatus, 0);
  EXPECT_EQ(secondStatus, 0);
  // One room: the match each saw had both players' characters, and the same result (the frame
  // each had verified when it left apart).
  std::vector<std::string> results;
  for (const Client* client : {first.get(), second.get()}) {
    const std::string out = client->Output();
    EXPECT_EQ(out.find("practice against bots"), std::string::npos);
    EXPECT_NE(out.find("match started: online"), std::string::npos);
    EXPECT_NE(out.find("input script: click ClassSelection/Body/SpawnButton"), std::string::npos);
    EXPECT_EQ(Pictures(*client).size(), 2u);
    ExpectScoresFinalAtWinLose(*client);
    const std::string result = After(*client, "match result: ");
    results.push_back(result.substr(0, result.rfind(", ")));
  }
  EXPECT_FALSE(results[0].empty());
  EXPECT_EQ(results[0], results[1]);
  const auto spawns = [](const Client& c) {
    return std::count_if(c.Lines.begin(), c.Lines.end(),
                         [](const std::string& l) { return l == "match event: Guest spawned"; });
  };
  EXPECT_EQ(std::max(spawns(*first), spawns(*second)), 2) << "the two players were not seen in one room";
}

// A screen template missing from the content: in a window the match it belongs to does not start,
// the player is back at the menu with the asset named, and closing the window does not report a
// success. A sprite missing from the rewards shown there, by contrast, is no fault: its images are
// drawn as plain rectangles, and it is said once however many images and frames draw it.
TEST(EndToEnd, AMissingScreenInAWindowIsNamedAndTheRunDoesNotEndAsASuccess) {
  const fs::path root = fs::temp_directory_path() / ("zr-end-to-end-missing-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path content = root / "content";
  fs::copy(ZR_CONTENT_DIR, content, fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(content / "screens" / "MatchResult.json"));
  {
    // The rewards the player comes back to: their Continue button's image names a sprite that is
    // not there.
    const fs::path rewards = content / "screens" / "MatchRewards.json";
    std::stringstream text;
    text << std::ifstream(rewards).rdbuf();
    std::string screen = text.str();
    const std::size_t button = screen.find("\"name\": \"Continue\"");
    const std::size_t fields = screen.find("\"fields\": {", button);
    ASSERT_NE(fields, std::string::npos);
    screen.insert(fields + 11, "\"m_sprite\": \"ui/zz-missing-button\", ");
    std::ofstream(rewards) << screen;
  }
  AnswerTheFirstRun(root / "data");
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / "end-to-end" / "missing-sprite-rewards.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  const fs::path script = root / "script.txt";
  std::ofstream(script) << SkipTheTutorialSteps()
                        << "wait state: changing to Gameplay\nwait state: Menu\nsleep 2\nscreenshot "
                        << shot.string() << "\nquit\n";
  Client window(
      {"--data", (root / "data").string(), "--content", content.string(), "--input-script", script.string()},
      {}, true);
  const int status = RunToTheEnd(window, std::chrono::seconds(120));
  fs::remove_all(root);
  SCOPED_TRACE(window.Output());
  EXPECT_EQ(status, 1);
  ASSERT_FALSE(window.Lines.empty());
  EXPECT_EQ(window.Lines.back(),
            "error: Changing to Gameplay failed: State block 'flows/Gameplay.hsm/Result': screen "
            "'screens/MatchResult': No asset at address 'screens/MatchResult'");
  EXPECT_EQ(std::count(window.Lines.begin(), window.Lines.end(),
                       "[warning] No asset at address 'ui/zz-missing-button': drawn as a plain rectangle"),
            1);
  ASSERT_EQ(Pictures(window), std::vector<std::string>{"missing-sprite-rewards.png"});
  // The button is there all the same, a rectangle of its own blue (rows count from the bottom).
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(shot);
  ASSERT_EQ(image.Width, 1280);
  const std::size_t at = (static_cast<std::size_t>(76) * 1280 + 760) * 4;
  EXPECT_NEAR(image.Rgba[at], 51, 12);
  EXPECT_NEAR(image.Rgba[at + 1], 128, 12);
  EXPECT_NEAR(image.Rgba[at + 2], 230, 12);
}
