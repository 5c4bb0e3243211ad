#include "Engine/Input.h"
#include <Zr/Exceptions.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Engine::Input;

namespace {
struct InputFixture {
    Engine::Logger Log;
    std::vector<Engine::LogMessage> Logged;
    InputSystem System{Log};
    InputActionMap& Gameplay = System.AddActionMap("Gameplay");
    InputAction& Shoot = Gameplay.AddAction("Shoot", InputActionType::Button);
    InputAction& Tap = Gameplay.AddAction("Tap", InputActionType::Value);
    InputFixture() {
        Log.MessageReceived += Zr::Delegate<void(const Engine::LogMessage&)>([this](const Engine::LogMessage& m) { Logged.push_back(m); });
        Shoot.AddBinding("<Keyboard>/space");
        Shoot.AddBinding("<Gamepad>/buttonSouth");
        Tap.AddBinding("<Mouse>/leftButton");
        Tap.AddBinding("<Touchscreen>/touch*/press");
    }
};
} // namespace

TEST(Input, BindingOverridesRoundTripThroughJsonText) {
    InputFixture a;
    a.Shoot.ApplyBindingOverride(0, "<Keyboard>/enter");
    const std::string text = a.Gameplay.SaveBindingOverridesAsJson();
    auto j = nlohmann::json::parse(text);
    ASSERT_EQ(j["bindings"].size(), 1u);
    const auto& e = j["bindings"][0];
    EXPECT_EQ(e["action"], "Gameplay/Shoot");
    EXPECT_EQ(e["id"], a.Shoot.Bindings()[0].Id);
    EXPECT_EQ(e["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(e["path"], "<Keyboard>/enter");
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
    EXPECT_TRUE(f.Gameplay.LoadBindingOverridesFromJson(unknown, false));
    EXPECT_EQ(f.Shoot.Bindings()[1].EffectivePath(), "<Gamepad>/buttonEast");
    ASSERT_EQ(f.Logged.size(), 1u);
    EXPECT_EQ(f.Logged[0].Type, Engine::LogType::Warning);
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
    f.System.QueueKey("space", false);
    f.System.Update();
    f.System.QueueGamepadButton("buttonSouth", true);
    f.System.QueueTouch(7, TouchPhase::Began, {10, 20});
    f.System.Update();
    EXPECT_TRUE(f.Shoot.IsPressed());
    EXPECT_TRUE(f.Shoot.WasPressedThisFrame());
    EXPECT_FLOAT_EQ(f.Tap.ReadValue(), 1.0f);
    ASSERT_EQ(f.System.ActiveTouches().size(), 1u);
    EXPECT_EQ(f.System.ActiveTouches()[0].Position, glm::vec2(10, 20));
    f.System.Update();
    EXPECT_TRUE(f.Shoot.IsPressed());
    EXPECT_FALSE(f.Shoot.WasPressedThisFrame());

    f.Shoot.Disable();
    EXPECT_FALSE(f.Shoot.IsPressed());
    EXPECT_EQ(calls, (std::vector<std::string>{"started:Shoot", "performed:Shoot", "performed:Tap", "canceled:Shoot"}));
    f.Tap.Reset();
    EXPECT_FLOAT_EQ(f.Tap.ReadValue(), 0.0f);
    EXPECT_TRUE(f.Gameplay.Enabled());
    f.Gameplay.Disable();
    EXPECT_FALSE(f.Gameplay.Enabled());
    EXPECT_THROW(f.Gameplay.AddAction("Shoot", InputActionType::Button), Zr::InvalidOperationException);
}
