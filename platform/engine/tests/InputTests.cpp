/*
 * Tests the path from queued device events to action values and callbacks, and the saving of
 * changed bindings as JSON text. Events are queued on the system and take effect in Update, which
 * moves enabled actions and raises their callbacks. Two fixtures hold the same kind of setup, one
 * with a button and a tap, the other with a stick, a four-key composite and a look action. Binding
 * ids are derived from the setup, so a second fixture stands for a new run of the program and can
 * load text saved by the first.
 */
#include <Zr/Exceptions.h>
#include "Engine/Input.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <set>

using namespace Zr::Engine::Input;

namespace {
// The order of the members matters: the system takes the log, the map comes from the system and
// the actions from the map. The log callback captures this, so the fixture must stay where it was
// built and not be copied.
struct InputFixture {
  Zr::Engine::Logger Log;
  std::vector<Zr::Engine::LogMessage> Logged;
  InputSystem System{Log};
  InputActionMap& Gameplay = System.AddActionMap("Gameplay");
  InputAction& Shoot = Gameplay.AddAction("Shoot", InputActionType::Button);
  InputAction& Tap = Gameplay.AddAction("Tap", InputActionType::Value);
  InputFixture() {
    Log.MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m); });
    Shoot.AddBinding("<Keyboard>/space");
    Shoot.AddBinding("<Gamepad>/buttonSouth");
    Tap.AddBinding("<Mouse>/leftButton");
    Tap.AddBinding("<Touchscreen>/touch*/press");
  }
};
}  // namespace

TEST(Input, BindingOverridesRoundTripThroughJsonText) {
  InputFixture a;
  a.Shoot.ApplyBindingOverride(0, "<Keyboard>/enter");
  const std::string text = a.Gameplay.SaveBindingOverridesAsJson();
  // Only changed bindings are written: the map has four, and the text holds the single one that
  // was overridden.
  auto j = nlohmann::json::parse(text);
  ASSERT_EQ(j["bindings"].size(), 1u);
  const auto& e = j["bindings"][0];
  EXPECT_EQ(e["action"], "Gameplay/Shoot");
  EXPECT_EQ(e["id"], a.Shoot.Bindings()[0].Id);
  EXPECT_EQ(e["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(e["path"], "<Keyboard>/enter");
  // An override that wasn't set is written as the string "null", not as a JSON null, and loading
  // turns it back into no value.
  EXPECT_EQ(e["interactions"], "null");
  EXPECT_EQ(e["processors"], "null");
  // Members in their fixed order.
  std::size_t at = 0;
  for (const char* key : {"\"action\"", "\"id\"", "\"path\"", "\"interactions\"", "\"processors\""}) {
    std::size_t next = text.find(key);
    EXPECT_GE(next, at) << key;
    at = next;
  }

  // A new run builds the same defaults, so the same ids, and takes the overrides back.
  InputFixture b;
  b.Tap.ApplyBindingOverride(0, "<Mouse>/rightButton");
  ASSERT_TRUE(b.Gameplay.LoadBindingOverridesFromJson(text));
  EXPECT_EQ(b.Shoot.Bindings()[0].EffectivePath(), "<Keyboard>/enter");
  EXPECT_FALSE(b.Shoot.Bindings()[0].OverrideInteractions.has_value());
  EXPECT_FALSE(b.Tap.Bindings()[0].HasOverride()) << "existing overrides are removed first";
  EXPECT_EQ(b.Gameplay.SaveBindingOverridesAsJson(), text);

  // The event waits in the queue, so enabling the map between queueing and Update is early enough
  // for the press to count.
  b.System.QueueKey("enter", true);
  b.Gameplay.Enable();
  b.System.Update();
  EXPECT_TRUE(b.Shoot.IsPressed());
}

TEST(Input, UnknownIdsAreSkippedAndMalformedTextChangesNothing) {
  InputFixture f;
  f.Shoot.ApplyBindingOverride(1, "<Gamepad>/buttonEast");
  const std::string unknown =
      R"({"bindings":[{"action":"Gameplay/Gone","id":"00000000-0000-0000-0000-000000000000","path":"<Keyboard>/x","interactions":"null","processors":"null"}]})";
  // Passing false keeps the overrides already present, so the one on buttonEast survives. An
  // unknown id costs a warning, but the load as a whole still succeeds.
  EXPECT_TRUE(f.Gameplay.LoadBindingOverridesFromJson(unknown, false));
  EXPECT_EQ(f.Shoot.Bindings()[1].EffectivePath(), "<Gamepad>/buttonEast");
  ASSERT_EQ(f.Logged.size(), 1u);
  EXPECT_EQ(f.Logged[0].Type, Zr::Engine::LogType::Warning);
  // These calls use the default that removes existing overrides, yet the override must survive.
  // The text therefore has to be checked in full before anything is removed. The samples range
  // from text that doesn't parse to valid JSON of the wrong shape, such as an entry without an id.
  for (const char* bad : {"", "{", R"({"bindings": 3})", R"({"bindings": [{"path": "x"}]})", "[]"}) {
    EXPECT_FALSE(f.Gameplay.LoadBindingOverridesFromJson(bad)) << bad;
    EXPECT_EQ(f.Shoot.Bindings()[1].EffectivePath(), "<Gamepad>/buttonEast") << bad;
  }
}

TEST(Input, ButtonAndValueActionsFollowTheirControls) {
  InputFixture f;
  std::vector<std::string> calls;
  auto note = [&](const char* what) {
    return Zr::Delegate<void(const CallbackContext&)>([&calls, what](const CallbackContext& c) {
      calls.push_back(std::string(what) + ":" + c.Action->Name());
    });
  };
  f.Shoot.Started += note("started");
  f.Shoot.Performed += note("performed");
  f.Shoot.Canceled += note("canceled");
  f.Tap.Performed += note("performed");

  f.System.QueueKey("space", true);
  f.System.Update();
  EXPECT_TRUE(calls.empty()) << "disabled actions do nothing";
  EXPECT_FALSE(f.Shoot.IsPressed());

  f.Gameplay.Enable();
  // Space is let go first, so that the press recorded next comes from the gamepad button alone.
  f.System.QueueKey("space", false);
  f.System.Update();
  f.System.QueueGamepadButton("buttonSouth", true);
  // The binding path has a wildcard in place of the touch number, so a touch with id 7 drives Tap
  // as well.
  f.System.QueueTouch(7, TouchPhase::Began, {10, 20});
  f.System.Update();
  EXPECT_TRUE(f.Shoot.IsPressed());
  EXPECT_TRUE(f.Shoot.WasPressedThisFrame());
  EXPECT_FLOAT_EQ(f.Tap.ReadValue(), 1.0f);
  ASSERT_EQ(f.System.ActiveTouches().size(), 1u);
  EXPECT_EQ(f.System.ActiveTouches()[0].Position, glm::vec2(10, 20));
  // An update without new events keeps the button held but ends the "this frame" state, and it
  // raises no second performed call.
  f.System.Update();
  EXPECT_TRUE(f.Shoot.IsPressed());
  EXPECT_FALSE(f.Shoot.WasPressedThisFrame());

  // Disabling an action that is held cancels it at once, without waiting for an Update; this is
  // where the last entry in the expected calls comes from.
  f.Shoot.Disable();
  EXPECT_FALSE(f.Shoot.IsPressed());
  EXPECT_EQ(calls, (std::vector<std::string>{"started:Shoot", "performed:Shoot", "performed:Tap",
                                             "canceled:Shoot"}));
  // Reset clears the value although no end of the touch has been queued.
  f.Tap.Reset();
  EXPECT_FLOAT_EQ(f.Tap.ReadValue(), 0.0f);
  // Shoot was disabled on its own above, which doesn't switch off the map.
  EXPECT_TRUE(f.Gameplay.Enabled());
  f.Gameplay.Disable();
  EXPECT_FALSE(f.Gameplay.Enabled());
  EXPECT_THROW(f.Gameplay.AddAction("Shoot", InputActionType::Button), Zr::InvalidOperationException);
}

namespace {
// Tests address the bindings of Move by index: 0 is the stick, 1 the composite itself, and 2 to 5
// its parts up, down, left and right. Adding or reordering bindings here shifts those numbers.
struct MoveFixture {
  Zr::Engine::Logger Log;
  std::vector<Zr::Engine::LogMessage> Logged;
  InputSystem System{Log};
  InputActionMap& Gameplay = System.AddActionMap("Gameplay");
  InputAction& Move = Gameplay.AddAction("Move", InputActionType::Value);
  InputAction& Look = Gameplay.AddAction("Look", InputActionType::Value);
  MoveFixture() {
    Log.MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m); });
    Move.AddBinding("<Gamepad>/leftStick");
    Move.AddCompositeBinding("2DVector")
        .With("Up", "<Keyboard>/w")
        .With("Down", "<Keyboard>/s")
        .With("Left", "<Keyboard>/a")
        .With("Right", "<Keyboard>/d");
    Look.AddBinding("<Gamepad>/rightStick");
    Look.AddBinding("<Mouse>/delta");
    Gameplay.Enable();
  }
  // Leaves exactly the given keys down, out of the five listed. Releasing them all first keeps a
  // key from an earlier call out of the next one; a test that presses another key has to add it to
  // the list.
  void Keys(std::initializer_list<const char*> down) {
    for (const char* k : {"w", "a", "s", "d", "upArrow"}) System.QueueKey(k, false);
    for (const char* k : down) System.QueueKey(k, true);
    System.Update();
  }
};
}  // namespace

TEST(Input, TwoDVectorCompositeGivesANormalisedDirection) {
  MoveFixture f;
  const float d = std::sqrt(0.5f);
  struct Case {
    std::initializer_list<const char*> keys;
    glm::vec2 expected;
  };
  // Opposite keys cancel before the length is normalised: w, s and d add up to (1, 0), while w and
  // d give (1, 1), shortened to (0.707, 0.707). With nothing left the result stays (0, 0) rather
  // than a division by zero.
  const Case cases[] = {
      {{"w"}, {0, 1}},           {{"s"}, {0, -1}},       {{"a"}, {-1, 0}},     {{"d"}, {1, 0}},
      {{"w", "d"}, {d, d}},      {{"s", "a"}, {-d, -d}}, {{"w", "s"}, {0, 0}},  // opposite parts cancel
      {{"w", "s", "d"}, {1, 0}}, {{}, {0, 0}},
  };
  for (const Case& c : cases) {
    f.Keys(c.keys);
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.keys.begin(), c.keys.end())));
    EXPECT_NEAR(f.Move.ReadVector2().x, c.expected.x, 1e-6f);
    EXPECT_NEAR(f.Move.ReadVector2().y, c.expected.y, 1e-6f);
  }

  // The larger of stick and keys wins; releasing everything cancels.
  std::vector<std::string> phases;
  f.Move.Canceled += Zr::Delegate<void(const CallbackContext&)>(
      [&](const CallbackContext& c) { phases.push_back(c.Control); });
  f.System.QueueGamepadStick("leftStick", {0.3f, 0.0f});
  f.System.Update();
  EXPECT_EQ(f.Move.ReadVector2(), glm::vec2(0.3f, 0.0f));
  // The key vector has length 1 against 0.3 for the stick and replaces it; a sum would have given
  // (0.3, 1). Once the key is up, the stick shows through again, and since the action never
  // reached zero there is no cancel.
  f.Keys({"w"});
  EXPECT_EQ(f.Move.ReadVector2(), glm::vec2(0.0f, 1.0f));
  f.Keys({});
  EXPECT_EQ(f.Move.ReadVector2(), glm::vec2(0.3f, 0.0f));
  EXPECT_TRUE(phases.empty());
  f.System.QueueGamepadStick("leftStick", {0.0f, 0.0f});
  f.System.Update();
  // The cancel names the control whose change brought the action to zero, here the stick.
  EXPECT_EQ(phases, std::vector<std::string>{"<Gamepad>/leftStick"});
}

TEST(Input, CompositePartsKeepTheirOwnIdsAndOverrides) {
  MoveFixture a;
  const auto& bindings = a.Move.Bindings();
  ASSERT_EQ(bindings.size(), 6u);
  EXPECT_TRUE(bindings[1].IsComposite);
  EXPECT_EQ(bindings[1].Path, "2DVector");
  // The part was added as "Up" and is stored in lower case.
  EXPECT_EQ(bindings[2].Name, "up");
  EXPECT_TRUE(bindings[5].IsPartOfComposite);
  std::set<std::string> ids;
  for (auto& b : bindings) ids.insert(b.Id);
  EXPECT_EQ(ids.size(), 6u);
  // The composite entry holds the name "2DVector" and not a control path, so only its parts can be
  // overridden.
  EXPECT_THROW(a.Move.ApplyBindingOverride(1, "<Keyboard>/x"), Zr::InvalidOperationException);

  a.Move.ApplyBindingOverride(2, "<Keyboard>/upArrow");
  const std::string text = a.Gameplay.SaveBindingOverridesAsJson();
  auto j = nlohmann::json::parse(text);
  ASSERT_EQ(j["bindings"].size(), 1u);
  EXPECT_EQ(j["bindings"][0]["action"], "Gameplay/Move");
  EXPECT_EQ(j["bindings"][0]["id"], bindings[2].Id);

  // The next run derives the same ids and takes the part's override back.
  MoveFixture b;
  ASSERT_TRUE(b.Gameplay.LoadBindingOverridesFromJson(text));
  EXPECT_EQ(b.Move.Bindings()[2].EffectivePath(), "<Keyboard>/upArrow");
  EXPECT_EQ(b.Gameplay.SaveBindingOverridesAsJson(), text);
  // An override replaces the default path instead of adding to it, so w no longer moves anything.
  b.Keys({"w"});
  EXPECT_EQ(b.Move.ReadVector2(), glm::vec2(0.0f));
  b.Keys({"upArrow", "d"});
  EXPECT_NEAR(b.Move.ReadVector2().y, std::sqrt(0.5f), 1e-6f);

  // An override aimed at the composite entry itself is skipped with a warning.
  const std::string atComposite = R"({"bindings":[{"action":"Gameplay/Move","id":")" + bindings[1].Id +
                                  R"(","path":"<Keyboard>/x","interactions":"null","processors":"null"}]})";
  EXPECT_TRUE(b.Gameplay.LoadBindingOverridesFromJson(atComposite));
  EXPECT_FALSE(b.Move.Bindings()[1].HasOverride());
  ASSERT_FALSE(b.Logged.empty());
  EXPECT_EQ(b.Logged.back().Type, Zr::Engine::LogType::Warning);
}

TEST(Input, CompositeBindingsRefuseWhatTheyCannotRead) {
  MoveFixture f;
  EXPECT_THROW(f.Move.AddCompositeBinding("1DAxis"), Zr::ArgumentException);
  auto composite = f.Look.AddCompositeBinding("2DVector");
  EXPECT_THROW(composite.With("forward", "<Keyboard>/i"), Zr::ArgumentException);
  composite.With("up", "<Keyboard>/i");
  f.Look.AddBinding("<Keyboard>/k");
  // Parts have to follow their composite without a gap, so adding another binding closes it. The
  // refused part must not be left at the end of the list either.
  EXPECT_THROW(composite.With("down", "<Keyboard>/k"), Zr::InvalidOperationException);
  EXPECT_FALSE(f.Look.Bindings().back().IsPartOfComposite);
}

TEST(Input, MouseDeltaAddsUpWithinAFrameAndReturnsToZero) {
  MoveFixture f;
  std::vector<std::string> calls;
  auto note = [&](const char* what) {
    return Zr::Delegate<void(const CallbackContext&)>([&calls, what](const CallbackContext& c) {
      calls.push_back(std::string(what) + ":" + std::to_string(int(c.Value.x)));
    });
  };
  f.Look.Started += note("started");
  f.Look.Canceled += note("canceled");
  f.System.QueueMouseDelta({2, 1});
  f.System.QueueMouseDelta({3, -1});
  f.System.Update();
  // Movements within one update are summed: (2, 1) + (3, -1) = (5, 0).
  EXPECT_EQ(f.Look.ReadVector2(), glm::vec2(5, 0));
  f.System.QueueMouseDelta({1, 1});
  f.System.Update();
  EXPECT_EQ(f.Look.ReadVector2(), glm::vec2(1, 1)) << "a new frame starts from zero";
  // The callback runs while the first event is handled, before the second is added, so it reports
  // 2 and not 5.
  EXPECT_EQ(calls, std::vector<std::string>{"started:2"}) << "no cancel between frames that both move";
  f.System.Update();
  EXPECT_EQ(f.Look.ReadVector2(), glm::vec2(0, 0));
  EXPECT_EQ(f.System.ControlValue("<Mouse>/delta"), glm::vec2(0, 0));
  EXPECT_EQ(calls, (std::vector<std::string>{"started:2", "canceled:0"}));
}
