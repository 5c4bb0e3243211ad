// The HUD in a practice match in a real window (a virtual X display with Mesa's software GL): an
// input script saves pictures of the bars, the result panel and the scoreboard opened with its
// key, each of which must be a picture rather than one flat colour.
#include <gtest/gtest.h>

#include <Engine/Preferences.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>

#include "ClientProcess.h"

namespace fs = std::filesystem;

using namespace ZibbleRaiders::Client::Testing;

namespace {

// A windowed client that plays from an input script, in a data folder of its own.
struct ScriptedClient {
  fs::path data = fs::temp_directory_path() / ("zr-hud-script-" + std::to_string(::getpid()));
  fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::path script = data / "script.txt";

  ScriptedClient(const std::string& steps, const std::vector<std::string>& pictures) {
    fs::remove_all(data);
    AnswerTheFirstRun(data);
    fs::create_directories(shots);
    for (const std::string& name : pictures) fs::remove(shots / name);
    std::ofstream(script) << SkipTheTutorialSteps() << steps;
  }
  ~ScriptedClient() { fs::remove_all(data); }
};

}  // namespace

// An online room that forces no class: the picker shows every class with its portrait and the
// icons of its equipped weapon and utility, and the locked classes greyed.
TEST(HudScreenshots, TheClassSelectionShowsEachClassWithItsPreview) {
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  const std::string picture = (shots / "hud-classselection.png").string();
  ScriptedClient run(
      "wait class selection: shown\n"
      "sleep 1.5\n"
      "screenshot " +
          picture +
          "\n"
          "wait screenshot: \n"
          "quit\n",
      {"hud-classselection.png"});
  Client window({"--data", run.data.string(), "--join-random-room", "--input-script", run.script.string()},
                {});
  const bool shown = window.WaitFor("screenshot: " + picture, std::chrono::seconds(120));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  ASSERT_TRUE(shown);
  EXPECT_GT(DistinctColours(picture), 16u);
}

// A practice match played from a script: the scoreboard opened with its key and closed with its
// button, the grenade aimed, then running and firing until the target selection frames an enemy.
TEST(HudScreenshotsInAFight, TheScoreboardOpensWithItsKeyTheGrenadeShowsItsPathAndAnEnemyIsFramed) {
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  const std::vector<std::string> pictures{"hud-scoreboard-key.png", "hud-trajectory.png",
                                          "hud-crosshair.png"};
  std::string steps = R"(wait match event: local character created
sleep 8
key tab down
sleep 0.3
key tab up
sleep 2
screenshot DIR/hud-scoreboard-key.png
sleep 0.5
# the scoreboard's close button
click 1183 47
sleep 1
# aiming the grenade draws its path
key q down
sleep 1.5
screenshot DIR/hud-trajectory.png
sleep 0.3
key q up
sleep 1
# round the wall ahead of the middle spawn point, then towards the other team
key d down
sleep 1.2
key d up
key w down
sleep 3
key w up
mouse left down
# the target frame once the target selection has picked an aim target
until-shown TargetFrame
sleep 0.1
screenshot DIR/hud-crosshair.png
)";
  // Then firing on, a grenade whenever its cooldown allows and a step forward now and then, so
  // that the fight stays near.
  for (int i = 0; i < 32; ++i)
    steps += "sleep 8.5\nkey q down\nsleep 0.6\nkey q up\n" +
             std::string(i % 3 == 0 ? "key w down\nsleep 0.8\nkey w up\n" : "");
  for (std::size_t i; (i = steps.find("DIR")) != std::string::npos;) steps.replace(i, 3, shots.string());
  ScriptedClient run(steps, pictures);
  Client window(
      {"--data", run.data.string(), "--match-seconds", "300", "--input-script", run.script.string()}, {});
  auto taken = [&](const std::string& name) {
    return window.Output().find("screenshot: " + (shots / name).string()) != std::string::npos;
  };
  auto all = [&] { return std::all_of(pictures.begin(), pictures.end(), taken); };
  // The pictures come in no set order: the output is read a second at a time until all are there.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(340);
  while (!all() && std::chrono::steady_clock::now() < end) {
    const auto before = std::chrono::steady_clock::now();
    if (!window.WaitFor("\x01", std::chrono::seconds(1)) &&
        std::chrono::steady_clock::now() - before < std::chrono::milliseconds(900))
      break;  // the client has ended
  }
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(taken(name));
    EXPECT_GT(DistinctColours(shots / name), 16u);
  }
}

// The kill feed with two rows: a player who stands still leaves the practice match to its bots,
// whose fight plays the same way every time and brings two kills close together after about a
// minute and a half; the picture is taken once two rows show, whenever that is.
TEST(HudScreenshotsOfTheKillFeed, TheKillFeedShowsTwoRows) {
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  const std::string picture = (shots / "hud-killfeed.png").string();
  ScriptedClient run(
      "wait match event: local character created\n"
      "until-count KillFeed/Row 2\n"
      "screenshot " +
          picture + "\nwait screenshot: \nquit\n",
      {"hud-killfeed.png"});
  Client window(
      {"--data", run.data.string(), "--match-seconds", "300", "--input-script", run.script.string()}, {});
  const bool shown = window.WaitFor("screenshot: " + picture, std::chrono::seconds(330));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  ASSERT_TRUE(shown);
  const std::string& out = window.Output();
  const std::size_t taken = out.find("screenshot: " + picture);
  std::size_t kills = 0;
  for (std::size_t at = out.find(" killed "); at < taken; at = out.find(" killed ", at + 1)) ++kills;
  EXPECT_GE(kills, 2u);
  EXPECT_GT(DistinctColours(picture), 16u);
}

TEST(HudScreenshots, ThePracticeMatchShowsBarsScoreboardAndResult) {
  const fs::path data = fs::temp_directory_path() / ("zr-hud-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  AnswerTheFirstRun(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::create_directories(shots);
  for (const char* name : {"hud-bars.png", "hud-scoreboard.png", "hud-result.png"}) fs::remove(shots / name);
  // A player in the match: the bars once the character is in, the result panel, then the
  // scoreboard opened with its key.
  const fs::path script = data / "hud.txt";
  std::ofstream(script) << SkipTheTutorialSteps()
                        << "wait match event: local character created\nsleep 1.5\nscreenshot "
                        << (shots / "hud-bars.png").string()
                        << "\nwait match event: game mode WinLose\nsleep 1\nscreenshot "
                        << (shots / "hud-result.png").string() << "\nkey tab down\nsleep 0.5\nscreenshot "
                        << (shots / "hud-scoreboard.png").string() << "\nkey tab up\n";
  Client window(
      {"--data", data.string(), "--match-seconds", ZR_HUD_MATCH_SECONDS, "--input-script", script.string()},
      {});
  const bool result = window.WaitFor("hud-scoreboard.png", std::chrono::seconds(280));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(result);
  EXPECT_NE(window.Output().find("match started: practice against bots"), std::string::npos);
  for (const char* name : {"hud-bars.png", "hud-scoreboard.png", "hud-result.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shots / name));
    EXPECT_GT(DistinctColours(shots / name), 16u);
  }
}
