// The tutorial in a real window (a virtual X display with Mesa's software GL), played through by a
// scripted person: keys and the mouse on SDL's event queue, step by step from LookAround to
// Victory, then on to the practice match. The client saves a picture at the ledge, at the trench,
// at the kick step, the shot soldier, the destroyed buggy, in the tank and on the capture point.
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

// The share of the picture's pixels near the terrain's dirt colour (#a98467, lit or shaded).
double DirtShare(const fs::path& file) {
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(file);
  std::size_t dirt = 0;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4) {
    const int r = image.Rgba[i], g = image.Rgba[i + 1], b = image.Rgba[i + 2];
    if (r > g + 15 && g > b + 15 && r > 110) ++dirt;
  }
  return static_cast<double>(dirt) / static_cast<double>(image.Rgba.size() / 4);
}

}  // namespace

TEST(TutorialWindow, AScriptedPlayerPlaysTheTutorialThroughToThePracticeMatch) {
  const fs::path data = fs::temp_directory_path() / ("zr-tutorial-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  AnswerTheFirstRun(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::create_directories(shots);
  const std::vector<std::string> pictures{
      "tutorial-ledge.png", "tutorial-trench.png", "tutorial-kick.png",        "tutorial-shoot.png",
      "tutorial-buggy.png", "tutorial-tank.png",   "tutorial-capturepoint.png"};
  for (const std::string& name : pictures) fs::remove(shots / name);
  const auto shot = [&](std::size_t i) { return "screenshot " + (shots / pictures[i]).string() + "\n"; };
  const fs::path script = data / "tutorial.txt";
  // Look right and left (a mouse sweep is a large look value), try the pad's four directions, then
  // run on along the course: jump the ledge once close in front of it (it holds the runner there
  // until then, while its screen comes down), dive into the trench, pass the crate and the first
  // enemy soldier beside the way (the kick is played by the client's headless tests: the jump and
  // dive carry the runner over the grab and kick stretch, and a diving runner takes no target), and meet what
  // stands on the way in turn: stop and step back a little from the second soldier and shoot it, stop, take
  // aim with the grenade and call it off (its blast would throw the runner about) and fire the rifle at the
  // buggy until it is destroyed, walk up to the tank and get in, and drive it past its mark onto the capture
  // point, braking there, until the point is taken. Each action waits for the objective before it; the clicks
  // fall where no button is.
  std::ofstream(script)
      << "wait tutorial: step LookAround\nsleep 2\n"
         "move 300 0\nsleep 0.3\nmove -300 0\nsleep 0.3\nmove -300 0\nsleep 0.3\nmove 300 0\n"
         "wait tutorial: step MovementPad\nsleep 2\n"
         "key s down\nsleep 0.2\nkey s up\nkey a down\nsleep 0.2\nkey a up\n"
         "key d down\nsleep 0.2\nkey d up\nkey w down\n"
         "wait tutorial: step Jump\nwait tutorial: objectives [Jump Move2]\nsleep 1.2\n"
      << shot(0)
      << "key space down\nsleep 0.3\nkey space up\n"
         "wait tutorial: step Dive\n"
      << shot(1)
      << "key space down\nsleep 0.1\nkey space up\nsleep 0.15\nkey space down\nsleep 0.1\nkey space up\n"
         "wait tutorial: objective Move done\n"
         "wait tutorial: step Kick\nwait tutorial: objectives [Move Kick]\n"
      << shot(2)
      << "wait tutorial: step Shoot\nkey w up\nkey s down\nsleep 0.4\nkey s up\n"
         "wait tutorial: objective Target done\n"
         "mouse left down 640 300\nwait tutorial: objective Shoot done\nmouse left up\n"
      << shot(3)
      << "key w down\nwait tutorial: step ShootBuggy\nkey w up\nwait tutorial: objective Target done\n"
         "key q down\nwait tutorial: objective Utility done\nkey c down\nsleep 0.2\nkey q up\nkey c up\n"
         "mouse left down 640 300\nwait tutorial: objective Destroy done\nmouse left up\n"
      << shot(4)
      << "key w down\nwait tutorial: step EnterVehicle\nwait tutorial: objective Move done\nkey w up\n"
         "key e down\nsleep 0.1\nkey e up\nwait tutorial: objective Enter done\n"
      << shot(5)
      << "key w down\nwait tutorial: step CapturePoint\nwait tutorial: objectives [Move2 Wait]\nkey w up\n"
         "key s down\nsleep 0.3\nkey s up\n"
      << shot(6) << "wait tutorial: objective Wait done\n";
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
  // Each step done by what it asks, in order: the ledge jumped over, not walked round; the dive;
  // the soldier shot down; the grenade and the buggy destroyed; the tank entered.
  at = 0;
  for (const char* objective :
       {"tutorial: step Jump", "tutorial: objective Jump done", "tutorial: objective Move2 done",
        "tutorial: step Dive", "tutorial: objective Dive done", "tutorial: step Shoot",
        "tutorial: objective Target done", "tutorial: objective Shoot done", "tutorial: step ShootBuggy",
        "tutorial: objective Target done", "tutorial: objective Utility done",
        "tutorial: objective Destroy done", "tutorial: step EnterVehicle", "tutorial: objective Enter done",
        "tutorial: step CapturePoint", "tutorial: objective Wait done"}) {
    while (at < window.Lines.size() && window.Lines[at].find(objective) == std::string::npos) ++at;
    ASSERT_LT(at, window.Lines.size()) << objective;
  }
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shots / name));
    EXPECT_GT(DistinctColours(shots / name), 16u);
    // The camera behind the character from the first step on, not under the ground.
    EXPECT_GT(GroundShare(shots / name), 0.2);
  }
  // At the trench's edge its dry floor is in view below the meadow, in the dirt colour (about 15 %
  // of the picture); past it, the meadow's pictures hold only a few such pixels (faces, crates).
  const double trench = DirtShare(shots / pictures[1]), meadow = DirtShare(shots / pictures[4]);
  EXPECT_GT(trench, 0.08);
  EXPECT_GT(trench, 3 * meadow);
}
