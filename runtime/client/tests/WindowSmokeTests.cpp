// The client program in a real window (run under a virtual X display with Mesa's software GL):
// it reaches the menu, and what the window shows there is saved as a PNG and is a picture, not one
// flat colour.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>

#include <Engine/Preferences.h>
#include "ClientProcess.h"

namespace fs = std::filesystem;

using namespace ZibbleRaiders::Client::Testing;

TEST(WindowedClient, ReachesTheMenuAndDrawsIt) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / "client-menu.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  {
    // A device that has played its practice match starts at the menu.
    Client headless({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "120"}, {});
    ASSERT_EQ(headless.Wait(), 0) << headless.Output();
  }
  const fs::path script = data / "menu.txt";
  std::ofstream(script) << "wait state: Menu\nsleep 0.5\nscreenshot " << shot.string() << "\n";
  Client window({"--data", data.string(), "--input-script", script.string()}, {});
  const bool drawn = window.WaitFor("screenshot: ", std::chrono::seconds(120));
  window.Signal(SIGTERM);
  const int status = window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(window.Lines.front().find("no window"), std::string::npos);
  EXPECT_NE(window.Output().find("state: Menu"), std::string::npos);
  // The window opened the sound device (SDL's dummy driver here).
  EXPECT_NE(window.Output().find("sound: "), std::string::npos);
  // Closed from outside: not a success, and no crash either.
  EXPECT_EQ(status, 130);
  EXPECT_EQ(window.Lines.back(), "interrupted");

  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(shot);
  ASSERT_GT(image.Width, 0);
  ASSERT_GT(image.Height, 0);
  const std::size_t colours = DistinctColours(image);
  EXPECT_GT(colours, 16u) << "the window shows " << colours << " colours";
}

// The menu's music is heard. A click on a menu button goes through SDL's event queue to the button, whose
// pressed look plays the interface sound: SDL's disk driver writes what the device was given. With the music
// turned down, the menu alone is silent and the click is heard, centred (interface sounds play at
// the listener).
namespace {

struct Mixed {
  std::size_t Frames = 0;
  float Peak = 0;
  double Left = 0, Right = 0;  // energy
};

// The windowed client at the menu with the sound device writing to a file, clicking `click`
// (none: no click); stereo 32-bit floats, as the client opens the device.
Mixed RunAtTheMenu(const fs::path& data, const fs::path& file, const std::string& click,
                   std::string& output) {
  fs::remove(file);
  std::vector<std::string> environment{"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file.string()};
  const fs::path script = data / "click.txt";
  std::ofstream(script) << "wait state: Menu\nsleep 0.7\n" << (click.empty() ? "" : "click " + click + "\n");
  Client window({"--data", data.string(), "--input-script", script.string()}, environment);
  const bool there = window.WaitFor(click.empty() ? "state: Menu" : "input script: click " + click + " at",
                                    std::chrono::seconds(120));
  // The device takes what is queued at its own pace; the click lasts 50 ms.
  window.WaitFor("the end of the output", std::chrono::seconds(2));
  window.Signal(SIGTERM);
  window.Wait();
  output = window.Output();
  Mixed m;
  if (!there || output.find("sound: ") == std::string::npos) return m;
  std::ifstream in(file, std::ios::binary);
  for (float pair[2]; in.read(reinterpret_cast<char*>(pair), sizeof pair); ++m.Frames) {
    m.Peak = std::max({m.Peak, std::fabs(pair[0]), std::fabs(pair[1])});
    m.Left += pair[0] * pair[0];
    m.Right += pair[1] * pair[1];
  }
  return m;
}

}  // namespace

TEST(WindowedClient, AClickOnAMenuButtonIsHeard) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-click-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(ZR_SCREENSHOT_DIR);
  {
    Client headless({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "120"}, {});
    ASSERT_EQ(headless.Wait(), 0) << headless.Output();
  }
  // The menu's music plays through the device.
  std::string musicOutput;
  const Mixed music = RunAtTheMenu(data, fs::path(ZR_SCREENSHOT_DIR) / "client-music.f32", "", musicOutput);
  EXPECT_GT(music.Peak, 0.02f) << "the menu's music was not heard\n" << musicOutput;
  {
    // The player's own setting, as the options would store it.
    Zr::Engine::SqlitePreferences preferences(data / Zr::Engine::SqlitePreferences::FileName);
    preferences.SetFloat("Audio.MusicVolume", 0.0f);
    preferences.Save();
  }
  std::string quietOutput, clickOutput;
  const Mixed quiet = RunAtTheMenu(data, fs::path(ZR_SCREENSHOT_DIR) / "client-menu.f32", "", quietOutput);
  const Mixed clicked =
      RunAtTheMenu(data, fs::path(ZR_SCREENSHOT_DIR) / "client-click.f32", "Practice", clickOutput);
  fs::remove_all(data);
  ASSERT_GT(quiet.Frames, 24000u) << quietOutput;
  ASSERT_GT(clicked.Frames, 24000u) << clickOutput;
  EXPECT_LT(quiet.Peak, 0.005f) << "the menu without a click is not silent\n" << quietOutput;
  EXPECT_GT(clicked.Peak, 0.02f) << "the click was not heard\n" << clickOutput;
  EXPECT_NEAR(clicked.Left, clicked.Right, 0.05 * (clicked.Left + clicked.Right) + 1e-9)
      << "the click is not centred";
}

namespace {

// A new device skips the tutorial and plays the practice match (`extra` arguments, e.g. its map);
// its short phases bring the bots in at once, and the engine's clock steps 1/64 s a frame, so the
// picture at verified frame `frame` repeats from run to run. Compared loosely with its reference:
// the bots' seed is the match's own, so a few of their pixels may differ.
void ExpectTheMatchPicture(const std::string& name, int frame, const std::vector<std::string>& extra) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(data);
  AnswerTheFirstRun(data);
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / (name + ".png");
  const fs::path reference = fs::path(ZR_REFERENCE_DIR) / (name + ".png");
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  const fs::path script = data / "match.txt";
  std::ofstream(script) << SkipTheTutorialSteps() << "fixed-clock\nuntil-frame " << frame << "\nscreenshot "
                        << shot.string() << "\n";
  std::vector<std::string> arguments{"--data", data.string(),    "--match-seconds",
                                     "2",      "--input-script", script.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  Client window(arguments, {});
  const bool drawn = window.WaitFor("screenshot: ", std::chrono::seconds(180));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(window.Output().find("[error]"), std::string::npos);
  EXPECT_EQ(window.Output().find("[fatal]"), std::string::npos);
  ExpectLikeReference(shot, reference, 0.01);
}

// The practice map a few seconds into its bot match, from the gameplay camera behind the local
// character.
TEST(WindowedClient, ShowsThePracticeMatchTerrainPropsAndCharacters) {
  ExpectTheMatchPicture("client-practice-match", 420, {});
}

// The proving grounds as the practice match, from behind the local character before the bots come
// near: the pressure plate, the speed strip, the lift with its lamp, a supply crate and a post of
// the force field among the meadow's pieces, and a medic drone rising from its beacon by the spawn
// points.
TEST(WindowedClient, ShowsTheProvingGroundsFeatures) {
  ExpectTheMatchPicture("client-proving-grounds", 260, {"--practice-map", "2300"});
}

}  // namespace

// A person at the window: keys and the mouse, put on SDL's event queue by the client's input
// script, take the player from the menu into the practice match, where the local character runs,
// jumps and fires as the verified frame shows.
TEST(WindowedClient, KeysAndMousePlayThePracticeMatch) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-play-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  {
    Client headless({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "120"}, {});
    ASSERT_EQ(headless.Wait(), 0) << headless.Output();
  }
  const fs::path script = data / "play.txt";
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / "client-match-controls.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  std::ofstream(script) << R"(# from the menu into the practice match
wait state: Menu
sleep 1
click Practice
wait match event: local character created
sleep 0.5
# the on-screen controls, the mouse acting as a touch
screenshot )" << shot.string()
                        << R"(
sleep 0.2
# run forward, jump, turn with the mouse and fire
key w down
sleep 1.5
key space down
sleep 0.2
key space up
move 120 0
mouse left down 640 200
sleep 1.5
mouse left up
key w up
sleep 0.5
quit
)";
  Client window({"--data", data.string(), "--match-seconds", "20", "--input-script", script.string()}, {});
  const int status = window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  EXPECT_EQ(window.Lines.front().find("no window"), std::string::npos);
  const std::string out = window.Output();
  EXPECT_NE(out.find("match started: practice against bots"), std::string::npos);
  EXPECT_NE(out.find("match: local character ran"), std::string::npos);
  EXPECT_NE(out.find("match: local character jumped"), std::string::npos);
  EXPECT_NE(out.find("match: local character fired"), std::string::npos);
  // The script's quit closes the window as a person does.
  EXPECT_EQ(status, 0);

  // The match shows the infantry's touch controls over the scene.
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(shot);
  ASSERT_EQ(image.Width, 1280);
  ASSERT_EQ(image.Height, 720);
  // The fire button's red, bottom right (the picture's rows count from the bottom).
  const std::size_t at = (static_cast<std::size_t>(140) * 1280 + 1150) * 4;
  EXPECT_GT(image.Rgba[at], image.Rgba[at + 2] + 60) << "no fire button at its place";
}
