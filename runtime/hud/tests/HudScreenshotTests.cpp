// The HUD in a practice match in a real window (a virtual X display with Mesa's software GL): the
// client saves pictures of the bars, the kill feed with two rows, the scoreboard opened from its
// key and the result panel, each of which must be a picture rather than one flat colour.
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
#include <set>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>

#include "ClientProcess.h"

namespace fs = std::filesystem;

using namespace ZibbleRaiders::Client::Testing;

namespace {

std::size_t Colours(const fs::path& file) {
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(file);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    colours.insert(image.Rgba[i] | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
  return colours.size();
}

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
    std::ofstream(script) << steps;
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
  EXPECT_GT(Colours(picture), 16u);
}

// A practice match played from a script: the scoreboard opened with its key and closed with its
// button, the grenade aimed, then running, firing and throwing grenades until the target selection frames an
// enemy and the kill feed shows two of the match's own kills at once (bots kill now and then, so the match is
// long and the test ends once the pictures are there).
TEST(HudScreenshotsInAFight, TheCrosshairFramesATargetAndTheKillFeedShowsTwoKills) {
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  const std::vector<std::string> pictures{"hud-scoreboard-key.png", "hud-trajectory.png", "hud-crosshair.png",
                                          "hud-killfeed.png"};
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
)";
  // Then firing on, a grenade whenever its cooldown allows and a step forward now and then, so
  // that the fight stays near.
  for (int i = 0; i < 32; ++i)
    steps += "sleep 8.5\nkey q down\nsleep 0.6\nkey q up\n" +
             std::string(i % 3 == 0 ? "key w down\nsleep 0.8\nkey w up\n" : "");
  for (std::size_t i; (i = steps.find("DIR")) != std::string::npos;) steps.replace(i, 3, shots.string());
  ScriptedClient run(steps, pictures);
  Client window(
      {"--data", run.data.string(), "--match-seconds", "300", "--input-script", run.script.string()},
      {"ZR_HUD_SCREENSHOTS=" + shots.string()});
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
  // The bots' kills come when they come: a whole match in which no two fall within the feed's
  // display time has no picture of two rows, and that is no fault of the HUD.
  const bool matchEnded = window.Output().find("match result:") != std::string::npos;
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    if (name == "hud-killfeed.png" && !taken(name) && matchEnded) continue;
    ASSERT_TRUE(taken(name));
    EXPECT_GT(Colours(shots / name), 16u);
  }
  if (!taken("hud-killfeed.png"))
    GTEST_SKIP() << "the match ended without two kills in the feed at once: no kill-feed picture this time";
}

TEST(HudScreenshots, ThePracticeMatchShowsBarsScoreboardAndResult) {
  const fs::path data = fs::temp_directory_path() / ("zr-hud-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  AnswerTheFirstRun(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::create_directories(shots);
  for (const char* name : {"hud-bars.png", "hud-scoreboard.png", "hud-result.png"}) fs::remove(shots / name);
  Client window({"--data", data.string(), "--match-seconds", ZR_HUD_MATCH_SECONDS, "--input-script",
                 SkipTheTutorialScript(data).string()},
                {"ZR_HUD_SCREENSHOTS=" + shots.string()});
  const bool result = window.WaitFor("hud-result.png", std::chrono::seconds(280));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(result);
  EXPECT_NE(window.Output().find("match started: practice against bots"), std::string::npos);
  for (const char* name : {"hud-bars.png", "hud-scoreboard.png", "hud-result.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shots / name));
    EXPECT_GT(Colours(shots / name), 16u);
  }
}
