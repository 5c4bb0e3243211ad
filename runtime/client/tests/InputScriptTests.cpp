// The scripted player's steps, frame by frame, without a window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "InputScript.h"

namespace {

using ZibbleRaiders::Client::InputScript;

// A picture is taken after the frame's drawing: a step behind it waits for the next frame, so a
// `quit` right after a `screenshot` cannot close the window before the picture exists.
TEST(InputScript, AScreenshotEndsItsFrameSoAQuitBehindItComesAFrameLater) {
  InputScript script = InputScript::Parse("screenshot first.png\nscreenshot second.png\nquit\n", "test");
  std::vector<Uint32> events;
  const auto push = [&events](const SDL_Event& e) { events.push_back(e.type); };
  const std::vector<std::string> lines;
  script.Advance(0.0, lines, push);
  EXPECT_EQ(script.TakeScreenshotRequest(), "first.png");
  EXPECT_FALSE(script.QuitRequested());
  script.Advance(0.016, lines, push);
  EXPECT_EQ(script.TakeScreenshotRequest(), "second.png");
  EXPECT_TRUE(events.empty());
  script.Advance(0.033, lines, push);
  EXPECT_TRUE(script.QuitRequested());
  EXPECT_EQ(events, (std::vector<Uint32>{SDL_QUIT}));
  EXPECT_TRUE(script.Finished());
}

}  // namespace
