// The scripted player's steps, frame by frame, without a window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Zr/Exceptions.h>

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

// A click on an element waits until it is shown and can be pressed, then presses at its centre and releases
// there in the next frame; the steps behind it wait too.
TEST(InputScript, AClickOnAnElementWaitsUntilItIsShown) {
  InputScript script = InputScript::Parse("click Menu/Store\nkey w down\n", "test");
  std::vector<SDL_Event> events;
  const auto push = [&events](const SDL_Event& e) { events.push_back(e); };
  std::optional<std::pair<float, float>> store;
  InputScript::Probe probe;
  probe.Locate = [&store](const std::string& name) { return name == "Menu/Store" ? store : std::nullopt; };
  bool pressable = false;
  probe.Pressable = [&pressable](const std::string&) { return pressable; };
  const std::vector<std::string> lines;
  script.Advance(0.0, lines, push, probe);
  EXPECT_TRUE(events.empty());
  store = std::make_pair(100.0f, 50.0f);
  script.Advance(0.010, lines, push, probe);
  EXPECT_TRUE(events.empty()) << "a greyed-out button was pressed";
  pressable = true;
  script.Advance(0.016, lines, push, probe);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].type, SDL_MOUSEBUTTONDOWN);
  EXPECT_EQ(events[1].button.x, 100);
  EXPECT_EQ(events[1].button.y, 50);
  store.reset();  // the release does not look again
  script.Advance(0.033, lines, push, probe);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].type, SDL_MOUSEBUTTONUP);
  EXPECT_EQ(events[2].button.x, 100);
  EXPECT_EQ(events[3].type, SDL_KEYDOWN);
  EXPECT_TRUE(script.Finished());
}

TEST(InputScript, ADragMovesFromTheElementsCentreAndAFrameWaitReadsTheMatch) {
  InputScript script = InputScript::Parse("fixed-clock\nuntil-frame 10\ndrag Slider -200 0\n", "test");
  EXPECT_TRUE(script.FixedClock());
  std::vector<SDL_Event> events;
  const auto push = [&events](const SDL_Event& e) { events.push_back(e); };
  long frame = -1;
  InputScript::Probe probe;
  probe.Locate = [](const std::string&) { return std::make_optional(std::make_pair(300.0f, 400.0f)); };
  probe.MatchFrame = [&frame] { return frame; };
  const std::vector<std::string> lines;
  script.Advance(0.0, lines, push, probe);
  frame = 9;
  script.Advance(0.0, lines, push, probe);
  EXPECT_TRUE(events.empty());
  frame = 10;
  for (int i = 0; i < 4; ++i) script.Advance(0.0, lines, push, probe);
  EXPECT_TRUE(script.Finished());
  std::vector<std::pair<Uint32, int>> seen;
  for (const SDL_Event& e : events)
    seen.emplace_back(e.type, e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x);
  EXPECT_EQ(seen, (std::vector<std::pair<Uint32, int>>{{SDL_MOUSEMOTION, 300},
                                                       {SDL_MOUSEBUTTONDOWN, 300},
                                                       {SDL_MOUSEMOTION, 200},
                                                       {SDL_MOUSEMOTION, 100},
                                                       {SDL_MOUSEBUTTONUP, 100}}));
}

// A press that may not take is repeated while the button stays; once it is gone the script goes on.
TEST(InputScript, AClickUntilGoneRepeatsWhileTheElementStays) {
  InputScript script = InputScript::Parse("click-until-gone Spawn 2\nkey w down\n", "test");
  std::vector<Uint32> downs;
  const auto push = [&downs](const SDL_Event& e) {
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_KEYDOWN) downs.push_back(e.type);
  };
  bool shown = true;
  InputScript::Probe probe;
  probe.Locate = [&shown](const std::string&) {
    return shown ? std::make_optional(std::make_pair(10.0f, 10.0f)) : std::nullopt;
  };
  const std::vector<std::string> lines;
  for (double t : {0.0, 0.1, 1.0, 2.1, 2.2}) script.Advance(t, lines, push, probe);
  EXPECT_EQ(downs, (std::vector<Uint32>{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN}));
  shown = false;
  script.Advance(3.0, lines, push, probe);
  EXPECT_EQ(downs.back(), static_cast<Uint32>(SDL_KEYDOWN));
  EXPECT_TRUE(script.Finished());
}

// A count waits until that many show, then the next step runs in the same frame.
TEST(InputScript, UntilCountWaitsForThatManyShownElements) {
  InputScript script = InputScript::Parse("until-count KillFeed/Row 2\nkey w down\n", "play.txt");
  int shown = 0, downs = 0;
  InputScript::Probe probe;
  probe.CountShown = [&shown](const std::string& name) { return name == "KillFeed/Row" ? shown : 0; };
  const auto push = [&downs](const SDL_Event& e) { downs += e.type == SDL_KEYDOWN; };
  const std::vector<std::string> lines;
  for (int count : {0, 1, 1}) {
    shown = count;
    script.Advance(count, lines, push, probe);
  }
  EXPECT_EQ(downs, 0);
  shown = 2;
  script.Advance(3, lines, push, probe);
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(script.Finished());
}

// A screen only some runs bring: the script waits for whichever comes, clicks the optional one
// only when it is there, and goes on either way.
TEST(InputScript, AnOptionalScreenIsClickedOnlyWhenItCame) {
  const std::string text = "until-shown Box|Offer\nclick-if-shown Box\nclick Offer\n";
  for (const bool boxCame : {true, false}) {
    SCOPED_TRACE(boxCame);
    InputScript script = InputScript::Parse(text, "play.txt");
    std::set<std::string> shown;
    std::vector<float> clicks;
    InputScript::Probe probe;
    probe.Locate = [&shown](const std::string& name) -> std::optional<std::pair<float, float>> {
      if (!shown.count(name)) return std::nullopt;
      return std::make_pair(name == "Box" ? 1.0f : 2.0f, 0.0f);
    };
    const auto push = [&clicks](const SDL_Event& e) {
      if (e.type == SDL_MOUSEBUTTONDOWN) clicks.push_back(static_cast<float>(e.button.x));
    };
    const std::vector<std::string> lines;
    double t = 0;
    script.Advance(t++, lines, push, probe);
    EXPECT_TRUE(clicks.empty()) << "neither came yet";
    shown = {boxCame ? "Box" : "Offer"};
    script.Advance(t++, lines, push, probe);
    script.Advance(t++, lines, push, probe);
    shown = {"Offer"};
    for (int i = 0; i < 3; ++i) script.Advance(t++, lines, push, probe);
    const std::vector<float> expected = boxCame ? std::vector<float>{1.0f, 2.0f} : std::vector<float>{2.0f};
    EXPECT_EQ(clicks, expected);
    EXPECT_TRUE(script.Finished());
  }
}

// Typing waits until a field has the keyboard, then sends one text event a character (a UTF-8
// sequence whole), spaces inside the text kept.
TEST(InputScript, TypingWaitsForAFieldAndSendsOneTextEventACharacter) {
  InputScript script = InputScript::Parse("type ab c\xC3\xA9!  \nkey enter down\n", "test");
  std::vector<SDL_Event> events;
  const auto push = [&events](const SDL_Event& e) { events.push_back(e); };
  bool focused = false;
  InputScript::Probe probe;
  probe.TextInputActive = [&focused] { return focused; };
  const std::vector<std::string> lines;
  script.Advance(0.0, lines, push, probe);
  EXPECT_TRUE(events.empty());
  focused = true;
  script.Advance(0.016, lines, push, probe);
  std::vector<std::string> typed;
  for (const SDL_Event& e : events)
    if (e.type == SDL_TEXTINPUT) typed.emplace_back(e.text.text);
  EXPECT_EQ(typed, (std::vector<std::string>{"a", "b", " ", "c", "\xC3\xA9", "!"}));
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events.back().type, SDL_KEYDOWN);
  EXPECT_TRUE(script.Finished());
}

TEST(InputScript, ALineItCannotReadNamesItsLine) {
  for (const char* text :
       {"click\n", "drag Slider 10\n", "until-shown\n", "until-frame -1\n", "until-frame 2.5\n",
        "fixed-clock now\n", "click-until-gone Spawn 0\n", "until-count KillFeed/Row\n",
        "until-count KillFeed/Row 0\n", "until-shown Box|\n", "click-if-shown\n", "type   \n"}) {
    SCOPED_TRACE(text);
    try {
      InputScript::Parse(std::string("sleep 1\n") + text, "play.txt");
      ADD_FAILURE() << "read";
    } catch (const Zr::ArgumentException& e) {
      EXPECT_EQ(std::string(e.Message()).rfind("play.txt:2: ", 0), 0u) << e.Message();
    }
  }
}

}  // namespace
