// The tutorial in a real window (a virtual X display with Mesa's software GL), played through by a
// scripted person: keys and the mouse on SDL's event queue, step by step from LookAround to
// Victory, then on to the practice match. The client saves a picture at the ledge, in the trench,
// beside the enemy soldier and on the capture point.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>

#include "ClientProcess.h"

namespace fs = std::filesystem;

using namespace ZibbleRaiders::Client::Testing;

namespace {

// The share of the picture's pixels that are the meadow's green: the ground is in view.
double GroundShare(const fs::path& file) {
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(file);
  std::size_t green = 0;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    if (image.Rgba[i + 1] > image.Rgba[i] + 30 && image.Rgba[i + 1] > image.Rgba[i + 2] + 30) ++green;
  return static_cast<double>(green) / static_cast<double>(image.Rgba.size() / 4);
}

}  // namespace

TEST(TutorialWindow, AScriptedPlayerPlaysTheTutorialThroughToThePracticeMatch) {
  const fs::path data = fs::temp_directory_path() / ("zr-tutorial-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  AnswerTheFirstRun(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::create_directories(shots);
  const std::vector<std::string> pictures{"tutorial-ledge.png", "tutorial-trench.png", "tutorial-kick.png",
                                          "tutorial-capturepoint.png"};
  for (const std::string& name : pictures) fs::remove(shots / name);
  const fs::path script = data / "tutorial.txt";
  // Look right and left (a mouse sweep is a large look value), try the pad's four directions, then
  // run on along the course: jump the ledge once close in front of it (it holds the runner there
  // until then, while its screen comes down), dive into the trench, pass the enemy soldiers and
  // the vehicles, and stop on the capture point until it is taken.
  std::ofstream(script)
      << "wait tutorial: step LookAround\nsleep 2\n"
         "move 300 0\nsleep 0.3\nmove -300 0\nsleep 0.3\nmove -300 0\nsleep 0.3\nmove 300 0\n"
         "wait tutorial: step MovementPad\nsleep 2\n"
         "key s down\nsleep 0.2\nkey s up\nkey a down\nsleep 0.2\nkey a up\n"
         "key d down\nsleep 0.2\nkey d up\nkey w down\n"
         "wait tutorial: step Jump\nwait tutorial: objectives [Jump Move2]\nsleep 1.2\nscreenshot "
      << (shots / pictures[0]).string()
      << "\nkey space down\nsleep 0.3\nkey space up\n"
         "wait tutorial: step Dive\nkey space down\nsleep 0.1\nkey space up\nsleep 0.15\n"
         "key space down\nsleep 0.1\nkey space up\n"
         "wait tutorial: objective Move done\nscreenshot "
      << (shots / pictures[1]).string() << "\nwait tutorial: step Kick\nkey w up\nsleep 2\nscreenshot "
      << (shots / pictures[2]).string()
      << "\nkey w down\n"
         "wait tutorial: step CapturePoint\nsleep 1.5\nkey w up\nsleep 2\nscreenshot "
      << (shots / pictures[3]).string() << "\n";
  Client window({"--data", data.string(), "--input-script", script.string()}, {});
  const bool practice = window.WaitFor("match started: practice against bots", std::chrono::seconds(300));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(practice);
  // The steps in their order, and the practice match after the last.
  std::size_t at = 0;
  for (const char* step :
       {"state: changing to Tutorial", "tutorial: step Initial", "tutorial: step LookAround",
        "tutorial: step MovementPad", "tutorial: step Jump", "tutorial: step Dive", "tutorial: step Grab",
        "tutorial: step Kick", "tutorial: step Shoot", "tutorial: step ShootBuggy",
        "tutorial: step EnterVehicle", "tutorial: step CapturePoint", "tutorial: step Victory",
        "match started: practice against bots"}) {
    while (at < window.Lines.size() && window.Lines[at].find(step) == std::string::npos) ++at;
    ASSERT_LT(at, window.Lines.size()) << step;
  }
  EXPECT_EQ(window.Output().find("tutorial: skipped"), std::string::npos);
  // The ledge was jumped over, not walked round: the jump, then the far side of it.
  for (const char* objective :
       {"tutorial: objective Jump done", "tutorial: objective Move2 done", "tutorial: objective Dive done"})
    EXPECT_NE(window.Output().find(objective), std::string::npos) << objective;
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shots / name));
    EXPECT_GT(DistinctColours(shots / name), 16u);
    // The camera behind the character from the first step on, not under the ground.
    EXPECT_GT(GroundShare(shots / name), 0.2);
  }
}
