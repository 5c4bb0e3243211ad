// The HUD in a practice match in a real window (a virtual X display with Mesa's software GL): an
// input script saves pictures of the bars, the result panel and the scoreboard opened with its
// key, each of which must be a picture rather than one flat colour.
#include <gtest/gtest.h>

#include <Engine/Preferences.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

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
  std::ofstream(script) << "wait match event: local character created\nsleep 1.5\nscreenshot "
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
    EXPECT_GT(Colours(shots / name), 16u);
  }
}
