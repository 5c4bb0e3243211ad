/*
 * Feeds hand-built SDL events through the translator and checks what the input system then
 * reports: control values, bound actions, touches and text events. A fixture test goes from SDL
 * event to Translate to Update and only then reads results, so it needs no window or device. The
 * expected positions all follow from the fixture's screen of 800 by 600 units at scale 2.
 */
#include "Engine/Input.h"
#include "Engine/Log.h"
#include "Engine/Platform/SdlInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using Zr::Engine::Input::InputSystem;
using Zr::Engine::Platform::SdlInputTranslator;

struct InputFixture : ::testing::Test {
  // Must stay above Input: members are built in declaration order, and Input is constructed from
  // Log.
  Zr::Engine::Logger Log;
  InputSystem Input{Log};
  SdlInputTranslator Translator;
  InputFixture() { Translator.SetScreen(800, 600, 2.0f); }
  // One call stands for one frame. Update runs straight after the translation, so the "this frame"
  // queries that follow see just this event.
  void Feed(SDL_Event e) {
    Translator.Translate(e, Input);
    Input.Update();
  }
};

// Fills in the scancode but not the keycode, so a key has to be recognised by its physical
// position.
SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// x and y are window coordinates as SDL gives them, with y counted down from the top edge.
SDL_Event MouseButton(Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST(SdlKeyNames, MatchTheInputSystemsControlNames) {
  struct Case {
    SDL_Scancode Code;
    const char* Name;
  } cases[] = {
      {SDL_SCANCODE_SPACE, "space"}, {SDL_SCANCODE_W, "w"},          {SDL_SCANCODE_ESCAPE, "escape"},
      {SDL_SCANCODE_UP, "upArrow"},  {SDL_SCANCODE_RETURN, "enter"}, {SDL_SCANCODE_1, "1"},
      {SDL_SCANCODE_0, "0"},         {SDL_SCANCODE_F6, "F6"},        {SDL_SCANCODE_BACKSPACE, "backspace"},
      {SDL_SCANCODE_TAB, "tab"}};
  for (auto& c : cases) EXPECT_EQ(Zr::Engine::Platform::KeyName(c.Code), c.Name);
  // A key without a control name gives an empty name.
  EXPECT_TRUE(Zr::Engine::Platform::KeyName(SDL_SCANCODE_APPLICATION).empty());
}

TEST_F(InputFixture, KeysPressAndReleaseBoundActionsAndRepeatsAreIgnored) {
  auto& map = Input.AddActionMap("Gameplay");
  auto& jump = map.AddAction("Jump", Zr::Engine::Input::InputActionType::Button);
  jump.AddBinding("<Keyboard>/space");
  map.Enable();
  Feed(Key(SDL_SCANCODE_SPACE, true));
  EXPECT_TRUE(jump.WasPressedThisFrame());
  // The third argument marks this as a repeat: the action stays held, but no second press may be
  // seen.
  Feed(Key(SDL_SCANCODE_SPACE, true, true));
  EXPECT_TRUE(jump.IsPressed());
  EXPECT_FALSE(jump.WasPressedThisFrame());
  Feed(Key(SDL_SCANCODE_SPACE, false));
  EXPECT_TRUE(jump.WasReleasedThisFrame());
}

// Typed text and the presses and repeats of keys reach text fields in the order they came; a
// repeat changes no key control, and text still being composed is not typed yet.
TEST_F(InputFixture, TextAndKeyRepeatsBecomeTextEventsInOrder) {
  using Zr::Engine::Input::TextEvent;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The two escaped bytes form one UTF-8 character, which must come back byte for byte.
  SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof(text.text.text));
  SDL_Event composing{};
  composing.type = SDL_TEXTEDITING;
  SDL_strlcpy(composing.edit.text, "x", sizeof(composing.edit.text));
  // All five events go in before a single Update, because Feed would give each its own frame and
  // leave the order within one frame untested.
  for (const SDL_Event& e : {text, Key(SDL_SCANCODE_BACKSPACE, true), Key(SDL_SCANCODE_BACKSPACE, true, true),
                             composing, Key(SDL_SCANCODE_BACKSPACE, false)})
    EXPECT_TRUE(Translator.Translate(e, Input));
  Input.Update();
  std::vector<std::pair<TextEvent::Kind, std::string>> got;
  for (const TextEvent& e : Input.TextEvents()) got.emplace_back(e.Type, e.Value);
  // Five events leave three entries: the composing text and the key release add none.
  EXPECT_EQ(got, (std::vector<std::pair<TextEvent::Kind, std::string>>{{TextEvent::Kind::Text, "h\xC3\xA9"},
                                                                       {TextEvent::Kind::Key, "backspace"},
                                                                       {TextEvent::Kind::Key, "backspace"}}));
  EXPECT_EQ(Input.ControlValue("<Keyboard>/backspace").x, 0.0f);
}

TEST_F(InputFixture, TheLeftMouseButtonIsThePrimaryTouchInDrawablePixelsFromTheLowerLeft) {
  Feed(MouseButton(SDL_BUTTON_LEFT, true, 10, 100));
  ASSERT_EQ(Input.ActiveTouches().size(), 1u);
  // Id 0 is kept for the mouse, since fingers count from 1.
  EXPECT_EQ(Input.ActiveTouches()[0].TouchId, 0);
  EXPECT_EQ(Input.ActiveTouches()[0].Position, glm::vec2(20.0f, 1000.0f));  // (10, 600 - 100) x 2
  EXPECT_EQ(Input.ControlValue("<Mouse>/leftButton").x, 1.0f);

  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 30;
  move.motion.y = 90;
  move.motion.xrel = 20;
  move.motion.yrel = -10;
  Feed(move);
  // (30, 600 - 90) x 2 = (60, 1020).
  EXPECT_EQ(Input.ActiveTouches()[0].Position, glm::vec2(60.0f, 1020.0f));
  // The movement is scaled and its y flipped like a position: (20, 10) x 2 = (40, 20).
  EXPECT_EQ(Input.ControlValue("<Mouse>/delta"), glm::vec2(40.0f, 20.0f));

  Feed(MouseButton(SDL_BUTTON_LEFT, false, 30, 90));
  // A second Update after the one in Feed, so the test leaves open whether the ended touch is
  // still listed in the frame of its release.
  Input.Update();
  EXPECT_TRUE(Input.ActiveTouches().empty());
  // The right button is a mouse button only.
  Feed(MouseButton(SDL_BUTTON_RIGHT, true, 5, 5));
  EXPECT_TRUE(Input.ActiveTouches().empty());
  EXPECT_EQ(Input.ControlValue("<Mouse>/rightButton").x, 1.0f);
}

TEST_F(InputFixture, FingersAreTouchesFromIdOne) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 0;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  Feed(e);
  ASSERT_EQ(Input.ActiveTouches().size(), 1u);
  EXPECT_EQ(Input.ActiveTouches()[0].TouchId, 1);
  // SDL gives fingers as fractions of the window from its upper left: 0.5 x 800 x 2 = 800 and (1 -
  // 0.25) x 600 x 2 = 900.
  EXPECT_EQ(Input.ActiveTouches()[0].Position, glm::vec2(800.0f, 900.0f));
}

TEST_F(InputFixture, SticksPointUpForUpAndIgnoreTheDeadZone) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  // SDL's stick y is negative upwards, so the sign must flip to give +1.
  e.caxis.value = -32767;  // pushed away from the player
  Feed(e);
  EXPECT_NEAR(Input.ControlValue("<Gamepad>/leftStick").y, 1.0f, 1e-5f);
  // About 6% of the full range (2000 / 32767), which must read as exactly zero and not as a small
  // value.
  e.caxis.value = 2000;  // a resting stick's drift
  Feed(e);
  EXPECT_EQ(Input.ControlValue("<Gamepad>/leftStick"), glm::vec2(0.0f));

  SDL_Event b{};
  b.type = SDL_CONTROLLERBUTTONDOWN;
  b.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  Feed(b);
  EXPECT_EQ(Input.ControlValue("<Gamepad>/buttonSouth").x, 1.0f);
}

}  // namespace
