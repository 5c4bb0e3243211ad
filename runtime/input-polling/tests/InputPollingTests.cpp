/*
 * Checks the path from raw device events to the input record and commands a match receives. Most
 * tests build a Fixture, which wires a real input system to a gameplay context and fakes the
 * engine clock, the manager and the game. They queue device events, let the device update fire the
 * action handlers, then poll a slot and compare the outcome. The last two start a real session
 * runner with a recording game, once locally and once over a scripted relay, to cover the
 * attachment made by OnInit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <Engine/DataFolder.h>
#include <Engine/Log.h>
#include <Kelvora/DependencyInjection/ServiceCollection.h>
#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Kelvora/Engine/Input/Extensions.h>
#include <Kelvora/Engine/Input/KeyRebinds.h>
#include <ZibbleRaiders/Match/SimulationGame.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <Zr/Preferences.h>
#include <simkit/Session.h>
#include <simkit/SessionProtocol.h>

#include "ZibbleRaiders/InputPolling/GameplayActionContext.h"
#include "ZibbleRaiders/Match/SimulationGame.h"

using namespace ZibbleRaiders;
using namespace ZibbleRaiders::InputActions;
using Kelvora::Engine::Input::ActionContext;
using Kelvora::Engine::Input::Extensions;
using Simulation::Input;
using Simulation::InteractionType;
namespace In = Zr::Engine::Input;

namespace {

// Stands in for the engine with a clock the test moves by hand. Lock and unlock calls are counted
// apart, so a test can tell a missing call from a repeated one; the threshold starts at -1, a
// value no context sets.
class FakeEnvironment final : public InputPolling::IInputContextEnvironment {
 public:
  double Now = 0.0;
  int Width = 1920;
  int Locks = 0, Unlocks = 0;
  int DragThreshold = -1;
  double Time() const override { return Now; }
  int ScreenWidth() const override { return Width; }
  // The conditional yields one of the two counters itself, not a copy, so the increment lands in
  // the member.
  void SetCursorLocked(bool locked) override { ++(locked ? Locks : Unlocks); }
  void SetDragThreshold(int pixels) override { DragThreshold = pixels; }
};

// Reports a touch screen unless a test changes Method, so enabling a context leaves the cursor
// counters alone by default.
class FakeManager final : public Managers::IInputManager {
 public:
  Managers::InputMethod Method = Managers::InputMethod::TouchScreen;
  ActionContext CurrentActionContext() const override { return ActionContext::Gameplay; }
  Managers::InputMethod InputMethod() const override { return Method; }
  void SetActionContext(ActionContext) override {}
  void EnableActionContext(ActionContext) override {}
  void DisableActionContext(ActionContext) override {}
  void DisableAll() override {}
  In::InputAction* GetInputAction(const std::string&) override { return nullptr; }
};

struct Sent {
  int32_t Slot;
  std::string What;  // "seat 0", "seat 1", "interact 1", ...
};

// The game: a real (empty) match frame as both verified and predicted frame, the local slots
// given by the test and an interaction query the test scripts.
class FakeGame final : public InputPolling::IInputGame {
 public:
  std::vector<Simkit::PlayerRef> Players{Simkit::PlayerRef::FromSlot(0)};
  std::unique_ptr<Simkit::Frame> VerifiedFrame, PredictedFrame;
  std::vector<Sent> Commands;
  InteractionType Available = InteractionType::None;
  // The frame and character of each query, kept so a test can check both the throttling and which
  // frame was used.
  std::vector<std::pair<Simkit::Frame*, Simkit::EntityRef>> Checks;

  FakeGame() {
    Simulation::RegisterGameTypes();
    VerifiedFrame = std::make_unique<Simkit::Frame>(Simulation::MakeFrameConfig());
    PredictedFrame = std::make_unique<Simkit::Frame>(Simulation::MakeFrameConfig());
  }
  int32_t LocalPlayerSlotCount() const override { return static_cast<int32_t>(Players.size()); }
  std::vector<Simkit::PlayerRef> LocalPlayers() const override { return Players; }
  bool IsLocalPlayer(Simkit::PlayerRef player) const override {
    return std::find(Players.begin(), Players.end(), player) != Players.end();
  }
  Simkit::Frame* Verified() const override { return VerifiedFrame.get(); }
  Simkit::Frame* Predicted() const override { return PredictedFrame.get(); }
  // Reduces a command to a short text by its dynamic type, which keeps expectations readable. A
  // command of another type is not recorded.
  void SendCommand(int32_t slot, Simkit::DeterministicCommand& command) override {
    if (auto* seat = dynamic_cast<Simulation::ChangeSeatCommand*>(&command))
      Commands.push_back({slot, "seat " + std::to_string(seat->Seat)});
    else if (auto* interact = dynamic_cast<Simulation::InteractCommand*>(&command))
      Commands.push_back({slot, "interact " + std::to_string(static_cast<int>(interact->Interaction.Type))});
  }
  Simulation::InteractionData CheckInteraction(Simkit::Frame& frame, Simkit::EntityRef character) override {
    Checks.emplace_back(&frame, character);
    return {Available, character};
  }
  // A player entity of the slot controlling a new character, in the verified frame.
  Simkit::EntityRef AddCharacter(Simkit::PlayerRef player) {
    Simkit::Frame& f = *VerifiedFrame;
    const Simkit::EntityRef character = f.Create();
    const Simkit::EntityRef playerEntity = f.Create();
    // Links are needed in both directions: ControlledCharacter leads from the player to the
    // character for the interaction check, while Owner and PlayerLink lead back from the character
    // for the spawn event.
    Simulation::Player p{};
    p.ControlledCharacter = character;
    f.Add(playerEntity, p);
    Simulation::PlayerLink link{};
    link.Player = player;
    f.Add(playerEntity, link);
    Simulation::Owner owner{};
    owner.OwnerPlayer = playerEntity;
    f.Add(character, owner);
    return character;
  }
};

// A gameplay context on a real input system, enabled and ready to poll. Members are destroyed in
// reverse order, so the context, declared last, goes before the provider and the devices whose
// actions it has handlers on. A folder passed in is used for stored bindings and is deleted at the
// end like a temporary one.
struct Fixture {
  std::filesystem::path Folder;
  Zr::Engine::Logger Log;
  In::InputSystem Devices{Log};
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> Provider;
  std::shared_ptr<FakeEnvironment> Environment = std::make_shared<FakeEnvironment>();
  FakeManager Manager;
  FakeGame Game;
  std::unique_ptr<GameplayActionContext> Context;

  explicit Fixture(std::filesystem::path folder = {}) {
    // Preferences and sensitivity are global to the process. Setting both here keeps a value such
    // as the 0.5 of the look test from leaking into the next test.
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
    Settings::ControlsSettings::AimSensitivity().Value() = 1.0f;
    Zr::Registry::Instance().SetEntryModule(&InputPolling::Module());
    if (folder.empty()) {
      // mkdtemp writes the final name into its argument, so this must be a writable array and not
      // a literal pointer.
      char pattern[] = "/tmp/zr-polling-XXXXXX";
      folder = ::mkdtemp(pattern);
    }
    Folder = folder;
    // Has to be set before the input system is built, because stored binding overrides are taken
    // from this folder.
    Zr::Engine::SetPersistentDataPath(Folder);
    Kelvora::DependencyInjection::ServiceCollection services;
    Extensions::AddInputSystem(services, Devices, std::vector<std::string>{"Kelvora.", "ZibbleRaiders"});
    Provider = services.Build();
    Extensions::UseInputSystem(*Provider, ActionContext::Gameplay);
    System().Enable(ActionContext::Gameplay);
    Context = std::make_unique<GameplayActionContext>(
        Provider->Resolve<IChangeSeat0Action>(), Provider->Resolve<IChangeSeat1Action>(),
        Provider->Resolve<IMoveAction>(), Provider->Resolve<IJumpAction>(), Provider->Resolve<IKickAction>(),
        Provider->Resolve<IInteractAction>(), Provider->Resolve<IShootAction>(),
        Provider->Resolve<IUtilityAction>(), Provider->Resolve<ILookAction>(),
        Provider->Resolve<ISwitchPlayerAction>(), Provider->Resolve<ICancelAction>(), Environment);
    // The manager comes first: OnContextEnabled asks it for the input method to decide about the
    // cursor.
    Context->SetInputManager(&Manager);
    Context->OnContextEnabled();
  }
  ~Fixture() {
    Context.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  Kelvora::Engine::Input::Abstractions::IInputSystem& System() {
    return *Provider->Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>();
  }
  // Device events as a frame brings them, then the poll of a slot.
  const Input* Poll(int32_t slot = 0) { return Context->PollInput(Game, slot); }
  void Frame(const std::function<void(In::InputSystem&)>& events) {
    // Queued events take effect only in Update, where the action handlers run. Rotation and
    // latches are therefore already set when the test polls, while commands appear only with the
    // poll.
    events(Devices);
    Devices.Update();
  }
};

std::string Hex(const Input& input) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&input);
  for (size_t i = 0; i < sizeof(Input); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
    if (i % 4 == 3) out += ' ';
  }
  return out;
}

// Compares the whole record bytewise, so an unexpected change in a field the test does not name
// fails too. The assertion on null leaves only this helper, not the calling test.
void ExpectBytes(const Input* actual, const Input& expected) {
  ASSERT_NE(actual, nullptr);
  EXPECT_EQ(std::memcmp(actual, &expected, sizeof(Input)), 0)
      << "actual   " << Hex(*actual) << "\nexpected " << Hex(expected);
}

// The pressed button value: down since frame 1.
Simkit::Button Down() { return {0, 1, 1}; }

}  // namespace

// Pins the default bindings, including their order, since overrides address a binding by its
// index. Composite parts appear as separate entries after their composite, which is why Move lists
// six.
TEST(InputActionBindings, EveryActionHasItsContextTypeAndDefaultBindingsInOrder) {
  Fixture f;
  struct Row {
    const char* Map;
    const char* Name;
    In::InputActionType Type;
    std::vector<std::string> Bindings;  // composite parts as "part=path"
  };
  const auto B = In::InputActionType::Button;
  const auto V = In::InputActionType::Value;
  const std::vector<Row> table = {
      {"Menu", "BackButton", B, {"<Gamepad>/buttonEast", "<Keyboard>/escape"}},
      {"Gameplay", "Cancel", B, {"<Gamepad>/leftShoulder", "<Keyboard>/c"}},
      {"Gameplay", "ChangeSeat0", B, {"<Keyboard>/1", "<Gamepad>/dpad/up"}},
      {"Gameplay", "ChangeSeat1", B, {"<Keyboard>/2", "<Gamepad>/dpad/right"}},
      {"Gameplay", "Interact", B, {"<Gamepad>/buttonNorth", "<Keyboard>/e"}},
      {"Gameplay", "Jump", B, {"<Gamepad>/buttonSouth", "<Keyboard>/space"}},
      {"Gameplay", "Kick", B, {"<Gamepad>/buttonWest", "<Keyboard>/f"}},
      {"Gameplay", "Look", V, {"<Gamepad>/rightStick", "<Mouse>/delta"}},
      {"Gameplay",
       "Move",
       V,
       {"<Gamepad>/leftStick", "2DVector", "up=<Keyboard>/w", "down=<Keyboard>/s", "left=<Keyboard>/a",
        "right=<Keyboard>/d"}},
      {"Gameplay", "OpenPauseMenu", B, {"<Gamepad>/select", "<Keyboard>/escape"}},
      {"Gameplay", "OpenScoreboard", B, {"<Gamepad>/start", "<Keyboard>/tab"}},
      {"Gameplay", "Shoot", B, {"<Gamepad>/rightTrigger", "<Mouse>/leftButton"}},
      {"Gameplay", "SwitchPlayer", B, {"<Keyboard>/F6"}},
      {"Gameplay", "Utility", B, {"<Gamepad>/leftTrigger", "<Keyboard>/q"}},
  };
  size_t total = 0;
  for (const Row& row : table) {
    SCOPED_TRACE(row.Name);
    const In::InputActionMap* map = f.Devices.FindActionMap(row.Map);
    ASSERT_NE(map, nullptr);
    const In::InputAction* action = map->FindAction(row.Name);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Type(), row.Type);
    std::vector<std::string> bindings;
    for (const In::InputBinding& b : action->Bindings())
      bindings.push_back(b.IsPartOfComposite ? b.Name + "=" + b.Path : b.Path);
    EXPECT_EQ(bindings, row.Bindings);
  }
  // Counts over all maps, so an added action fails the test even though no row looks for it.
  for (const auto& map : f.Devices.ActionMaps()) total += map->Actions().size();
  EXPECT_EQ(total, table.size()) << "no action beyond the fourteen";
}

// Saves an override in one fixture and loads it in a second. The first fixture deletes its folder
// when it ends, so the file is copied to a sibling folder that the second one then owns and
// removes.
TEST(InputActionBindings, AStoredOverrideReplacesTheDefaultsOfItsContextOnly) {
  std::string folder;
  {
    Fixture a;
    In::InputAction* jump = a.Devices.FindActionMap("Gameplay")->FindAction("Jump");
    // Index 1 is Jump's keyboard binding; index 0, the gamepad button, must come through
    // unchanged.
    jump->ApplyBindingOverride(1, "<Keyboard>/k");
    a.Provider->Resolve<Kelvora::Engine::Input::KeyRebinds>()->Save();
    ASSERT_TRUE(std::filesystem::exists(a.Folder / "inputBindings-Gameplay.json"));
    // Keep the folder for the next run.
    folder = (a.Folder.parent_path() / (a.Folder.filename().string() + "-next")).string();
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(a.Folder / "inputBindings-Gameplay.json",
                               std::filesystem::path(folder) / "inputBindings-Gameplay.json");
  }
  Fixture b{folder};
  b.Frame([](In::InputSystem& in) { in.QueueKey("k", true); });
  const Input* input = b.Poll();
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->Jump.IsDown()) << "the override binds Jump to k";
  b.Frame([](In::InputSystem& in) {
    in.QueueKey("k", false);
    in.QueueKey("space", true);
  });
  EXPECT_FALSE(b.Poll()->Jump.IsDown()) << "the overridden default no longer jumps";
  EXPECT_EQ(b.Devices.FindActionMap("Gameplay")->FindAction("Jump")->Bindings()[0].EffectivePath(),
            "<Gamepad>/buttonSouth");
  EXPECT_EQ(b.Devices.FindActionMap("Menu")->FindAction("BackButton")->Bindings()[1].EffectivePath(),
            "<Keyboard>/escape");
}

// Each row sets the context's state, plays events and names only the fields that differ from a
// zero record. The comparison covers all bytes, so a row also proves that nothing else was set.
TEST(GameplayInputPolling, ScriptedActionStatesGiveTheExactRecord) {
  struct Row {
    const char* Name;
    std::function<void(In::InputSystem&)> Events;
    bool ShootingEnabled;
    uint16_t AimTargetId;
    float Yaw;
    std::function<void(Input&)> Expected;
  };
  const std::vector<Row> table = {
      {"nothing held", [](In::InputSystem&) {}, true, 0, 0.0f, [](Input&) {}},
      {"W", [](In::InputSystem& in) { in.QueueKey("w", true); }, true, 0, 0.0f,
       [](Input& e) { e.MoveY = 127; }},
      {"W and D, normalised",
       [](In::InputSystem& in) {
         in.QueueKey("w", true);
         in.QueueKey("d", true);
       },
       true, 0, 0.0f,
       [](Input& e) {
         // Both keys give a vector of length 1, so each axis is 0.7071; times 127 that is 89.8,
         // floored to 89.
         e.MoveX = 89;
         e.MoveY = 89;
       }},
      {"stick half right and half down, floored",
       [](In::InputSystem& in) {
         in.QueueGamepadStick("leftStick", {0.5f, -0.5f});
       },
       true, 0, 0.0f,
       [](Input& e) {
         // Half of 127 is 63.5. Flooring goes towards minus infinity, so the positive axis gives
         // 63 and the negative one -64.
         e.MoveX = 63;
         e.MoveY = -64;
       }},
      {"jump, kick, utility, cancel",
       [](In::InputSystem& in) {
         in.QueueKey("space", true);
         in.QueueKey("f", true);
         in.QueueKey("q", true);
         in.QueueKey("c", true);
       },
       true, 0, 0.0f,
       [](Input& e) {
         e.Jump = Down();
         e.Kick = Down();
         e.Utility = Down();
         e.Cancel = Down();
       }},
      {"gamepad buttons",
       [](In::InputSystem& in) {
         in.QueueGamepadButton("buttonSouth", true);
         in.QueueGamepadButton("leftShoulder", true);
         in.QueueControl("<Gamepad>/rightTrigger", {1.0f, 0.0f});
       },
       true, 0, 0.0f,
       [](Input& e) {
         e.Jump = Down();
         e.Cancel = Down();
         e.Shoot = Down();
       }},
      {"shoot held while shooting is enabled",
       [](In::InputSystem& in) { in.QueueMouseButton("leftButton", true); }, true, 0, 0.0f,
       [](Input& e) { e.Shoot = Down(); }},
      {"shoot held while shooting is disabled",
       [](In::InputSystem& in) { in.QueueMouseButton("leftButton", true); }, false, 0, 0.0f, [](Input&) {}},
      {"aim target and yaw", [](In::InputSystem&) {}, true, 0x0201, 90.0f,
       [](Input& e) {
         e.AimTargetId = 0x0201;
         // A full turn is 65536 steps, so 90 degrees is 16384. By the same rule 360 wraps to 0, as
         // the last row expects.
         e.RotX = 16384;
       }},
      {"yaw of exactly 360", [](In::InputSystem&) {}, true, 0, 360.0f, [](Input&) {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.Name);
    // A new fixture for each row, or keys held in one row would still be down in the next.
    Fixture f;
    f.Context->SetShootingEnabled(row.ShootingEnabled);
    f.Context->SetAimTargetId(row.AimTargetId);
    f.Context->InputRotation().x = row.Yaw;
    f.Frame(row.Events);
    Input expected{};
    row.Expected(expected);
    ExpectBytes(f.Poll(), expected);
  }
}

// Disabling the action map is not the same as disabling the context: the poll still runs and finds
// no action in progress. Rotation and aim target come from the context's own state and remain; 180
// degrees is 32768.
TEST(GameplayInputPolling, ADisabledGameplayMapLeavesOnlyRotationAndAimTarget) {
  Fixture f;
  f.Context->SetShootingEnabled(true);
  f.Context->SetAimTargetId(7);
  f.Context->InputRotation().x = 180.0f;
  f.System().Disable(ActionContext::Gameplay);
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("w", true);
    in.QueueKey("space", true);
    in.QueueMouseButton("leftButton", true);
  });
  Input expected{};
  expected.AimTargetId = 7;
  expected.RotX = 32768;
  ExpectBytes(f.Poll(), expected);
}

TEST(GameplayInputPolling, LookWrapsTheYawAndBoundsThePitch) {
  struct Row {
    const char* Name;
    glm::vec2 Start;  // yaw, pitch
    glm::vec2 Delta;  // pointer motion
    float Sensitivity;
    glm::vec2 Expected;
    uint16_t RotX;
  };
  // RotX is the yaw times 65536 / 360, floored: 1 degree is 182.04 and gives 182, 359 gives 65353
  // and 15 gives 2730. In the third row sensitivity 0.5 halves both axes, so the yaw gains 5 and
  // the pitch loses 10. The last two rows push past the ends of the 0 to 120 pitch range.
  const std::vector<Row> table = {
      {"359 plus 2 is 1", {359, 60}, {2, 0}, 1.0f, {1, 60}, 182},
      {"0 minus 1 is 359", {0, 60}, {-1, 0}, 1.0f, {359, 60}, 65353},
      {"sensitivity scales both axes", {10, 60}, {10, 20}, 0.5f, {15, 50}, 2730},
      {"pointer up lowers the pitch", {0, 60}, {0, 10}, 1.0f, {0, 50}, 0},
      {"the pitch stops at 120", {0, 120}, {0, -30}, 1.0f, {0, 120}, 0},
      {"the pitch stops at 0", {0, 5}, {0, 30}, 1.0f, {0, 0}, 0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.Name);
    Fixture f;
    Settings::ControlsSettings::AimSensitivity().Value() = row.Sensitivity;
    f.Context->InputRotation() = row.Start;
    f.Environment->Now = 3.0;
    f.Frame([&](In::InputSystem& in) { in.QueueMouseDelta(row.Delta); });
    EXPECT_NEAR(f.Context->InputRotation().x, row.Expected.x, 1e-4f);
    EXPECT_NEAR(f.Context->InputRotation().y, row.Expected.y, 1e-4f);
    EXPECT_EQ(f.Poll()->RotX, row.RotX);
    // The look event was stamped at 3.0, so half a second has passed; the poll in between must not
    // renew the stamp.
    f.Environment->Now = 3.5;
    EXPECT_FLOAT_EQ(f.Context->TimeSinceRotationInput(), 0.5f);
  }
}

// A delta of 12 is a tenth of the 120 range and is applied in steps of at most 0.05. With factor
// 0.5 it moves 0.05 of the range, which is 6; with factor 2 it moves 0.2, which is 24, from 60
// down to 36.
TEST(GameplayInputPolling, FrictionCurvesScaleTheMoveByPosition) {
  InputFrictionCurves none;
  EXPECT_NEAR(none.ApplyDeltaWithFriction(60, -10, 0, 120), 50, 1e-4f);
  InputFrictionCurves curves;
  curves.Positive = Zr::Engine::AnimationCurve::Linear(0, 0.5f, 1, 0.5f);
  curves.Negative = Zr::Engine::AnimationCurve::Linear(0, 2, 1, 2);
  EXPECT_NEAR(curves.ApplyDeltaWithFriction(0, 12, 0, 120), 6, 1e-4f) << "half speed up";
  EXPECT_NEAR(curves.ApplyDeltaWithFriction(60, -12, 0, 120), 36, 1e-4f) << "double speed down";
  EXPECT_EQ(curves.ApplyDeltaWithFriction(60, 0, 0, 120), 60);
  // Frozen by a zero factor, or pushed by an absurd delta: it ends, at the bound or where it stopped.
  InputFrictionCurves stuck;
  stuck.Positive = Zr::Engine::AnimationCurve::Linear(0, 0, 1, 0);
  // The first step leaves the position at 0.25, so the loop ends there and 30 comes back exactly.
  EXPECT_EQ(stuck.ApplyDeltaWithFriction(30, 1e30f, 0, 120), 30);
  // Taking 0.05 off so large a remainder does not change it as a float. The loop ends only because
  // the position stops moving once it reaches the upper bound.
  EXPECT_EQ(none.ApplyDeltaWithFriction(30, 1e30f, 0, 120), 120);
  EXPECT_EQ(none.ApplyDeltaWithFriction(30, std::numeric_limits<float>::infinity(), 0, 120), 30);
}

// Only the active slot follows the devices. The test walks through a switch, the wrap back, a
// changed slot count and no slots at all, with one fixture so that stored records carry over
// between the steps.
TEST(GameplayInputPolling, TheActiveSlotGetsLiveInputAndTheOthersTheirLastRecord) {
  Fixture f;
  f.Game.Players = {Simkit::PlayerRef::FromSlot(0), Simkit::PlayerRef::FromSlot(1)};
  f.Frame([](In::InputSystem& in) { in.QueueKey("space", true); });
  EXPECT_TRUE(f.Poll(0)->Jump.IsDown());
  ExpectBytes(f.Poll(1), Input{});
  EXPECT_EQ(f.Poll(2), nullptr) << "no input for a slot past the array";
  EXPECT_EQ(f.Poll(-1), nullptr);

  // SwitchPlayer: slot 1 is live from the next poll; slot 0 keeps its held jump.
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("space", false);
    in.QueueKey("F6", true);
  });
  // Space is already released, but the switch made slot 1 active first, so slot 0 returns its
  // stored record.
  EXPECT_TRUE(f.Poll(0)->Jump.IsDown());
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("F6", false);
    in.QueueKey("f", true);
  });
  EXPECT_TRUE(f.Poll(1)->Kick.IsDown());
  EXPECT_TRUE(f.Poll(0)->Jump.IsDown());

  // Pressing again wraps back to slot 0.
  f.Frame([](In::InputSystem& in) { in.QueueKey("F6", true); });
  // The second press counts the index to 2, which two slots reduce to 0. Slot 0 is rebuilt from
  // the devices again: space is up, so its old jump goes, and F is still held, so it kicks.
  EXPECT_FALSE(f.Poll(0)->Jump.IsDown());
  EXPECT_TRUE(f.Poll(0)->Kick.IsDown());

  // A new slot count starts every record from zero.
  f.Game.Players.push_back(Simkit::PlayerRef::FromSlot(2));
  // Slot 1 had a kick stored; it is gone because three slots need a new array. F is still held,
  // but slot 0 is the active one.
  ExpectBytes(f.Poll(1), Input{});
  ExpectBytes(f.Poll(2), Input{});

  // Without local slots an all-zero record goes out for any slot.
  f.Game.Players.clear();
  ExpectBytes(f.Poll(5), Input{});
  EXPECT_TRUE(f.Game.Commands.empty());
}

// The press counts the index to 1, and the remainder by one slot brings it back to 0. Without
// that, slot 0 would return a stored record and miss the jump.
TEST(GameplayInputPolling, SwitchPlayerWithOneSlotStaysOnIt) {
  Fixture f;
  f.Frame([](In::InputSystem& in) { in.QueueKey("F6", true); });
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("F6", false);
    in.QueueKey("space", true);
  });
  EXPECT_TRUE(f.Poll(0)->Jump.IsDown());
}

// A seat command needs a latched press and a held key at the same poll. The steps cover a press
// too short for a poll, a key held over two polls, two seats pressed in one update, and a context
// switch.
TEST(GameplayInputPolling, SeatLatchesSendOneCommandWhileTheActionIsHeld) {
  Fixture f;
  // Pressed and released between two polls: nothing now, the latch waits for the next hold.
  f.Frame([](In::InputSystem& in) { in.QueueKey("1", true); });
  f.Frame([](In::InputSystem& in) { in.QueueKey("1", false); });
  f.Poll();
  EXPECT_TRUE(f.Game.Commands.empty());
  f.Frame([](In::InputSystem& in) { in.QueueKey("1", true); });
  // The first poll sends and clears the latch; the second finds the key held but no latch.
  f.Poll();
  f.Poll();
  ASSERT_EQ(f.Game.Commands.size(), 1u) << "one command per press";
  EXPECT_EQ(f.Game.Commands[0].What, "seat 0");

  // The later press wins.
  f.Game.Commands.clear();
  // Key 1 is still down from before, so it must be released to give a new press. Both keys end up
  // held, and only the latch, which the press of 2 moved to seat 1, decides.
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("1", false);
    in.QueueKey("1", true);
    in.QueueKey("2", true);
  });
  f.Poll();
  ASSERT_EQ(f.Game.Commands.size(), 1u);
  EXPECT_EQ(f.Game.Commands[0].What, "seat 1");

  // Switching the context off clears a waiting latch: the key held through it sends nothing.
  f.Game.Commands.clear();
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("1", false);
    in.QueueKey("2", false);
    in.QueueKey("2", true);
  });
  // Key 2 has set its latch by now. Enabling again attaches the handlers but brings no new press
  // for a key that is already down, so the poll has nothing to send.
  f.Context->OnContextDisabled();
  f.Context->OnContextEnabled();
  f.Poll();
  EXPECT_TRUE(f.Game.Commands.empty());
}

// Moves the clock by hand past the check interval while the key stays down. The character exists
// only in the verified frame and the query must get the predicted one, which shows that finding
// the character and testing the interaction use different frames.
TEST(GameplayInputPolling, InteractWaitsForAnInteractionAndTheCheckRunsAtMostEveryTenthOfASecond) {
  Fixture f;
  const Simkit::EntityRef character = f.Game.AddCharacter(Simkit::PlayerRef::FromSlot(0));
  f.Frame([](In::InputSystem& in) { in.QueueKey("e", true); });
  f.Environment->Now = 0.05;
  f.Poll();
  EXPECT_TRUE(f.Game.Checks.empty()) << "the first check waits for 0.1 s of engine time";
  f.Environment->Now = 0.1;
  f.Poll();
  ASSERT_EQ(f.Game.Checks.size(), 1u);
  EXPECT_EQ(f.Game.Checks[0].first, f.Game.PredictedFrame.get()) << "the check runs on the predicted frame";
  EXPECT_EQ(f.Game.Checks[0].second, character) << "for the character found in the verified frame";
  EXPECT_TRUE(f.Game.Commands.empty()) << "nothing to interact with: nothing sent, the latch stays";

  f.Game.Available = InteractionType::EnterVehicle;
  // Only 0.05 s after the last check: the poll still works with the stored result, which is none,
  // although the game would now offer something.
  f.Environment->Now = 0.15;
  f.Poll();
  EXPECT_EQ(f.Game.Checks.size(), 1u);
  EXPECT_TRUE(f.Game.Commands.empty());
  f.Environment->Now = 0.2;
  f.Poll();
  ASSERT_EQ(f.Game.Commands.size(), 1u) << "the first check that finds it sends it, the key still held";
  EXPECT_EQ(f.Game.Commands[0].What, "interact 1");
  EXPECT_EQ(f.Context->Interaction().Type, InteractionType::EnterVehicle);
  f.Environment->Now = 0.3;
  f.Poll();
  EXPECT_EQ(f.Game.Commands.size(), 1u) << "one command per press";

  // No local player: the check runs for the none entity.
  f.Game.Players.clear();
  f.Environment->Now = 1.0;
  // Without players the lookup returns before it takes the remainder by the player count.
  EXPECT_EQ(f.Context->GetCurrentCharacterEntity(f.Game), Simkit::EntityRef::None);
}

// The game has only slot 0 as a local player, so the character of slot 3 must leave the rotation
// alone. The second spawn uses a raw fixed-point value, 90 * 65536 + 32768, which is 90.5 degrees,
// to show that the fraction survives the conversion.
TEST(GameplayInputPolling, SpawnOfALocalCharacterSetsTheYawOnly) {
  Fixture f;
  const Simkit::EntityRef mine = f.Game.AddCharacter(Simkit::PlayerRef::FromSlot(0));
  const Simkit::EntityRef theirs = f.Game.AddCharacter(Simkit::PlayerRef::FromSlot(3));
  f.Context->InputRotation() = {10.0f, 40.0f};
  Simulation::EventCharacterSpawned spawned{};
  spawned.CharacterEntity = theirs;
  spawned.SpawnRotation = Simkit::FP::FromInt(90);
  f.Context->OnCharacterSpawned(f.Game, *f.Game.VerifiedFrame, spawned);
  EXPECT_EQ(f.Context->InputRotation(), glm::vec2(10.0f, 40.0f)) << "another player's character";
  spawned.CharacterEntity = mine;
  spawned.SpawnRotation = Simkit::FP::FromRaw(90 * 65536 + 32768);
  f.Context->OnCharacterSpawned(f.Game, *f.Game.VerifiedFrame, spawned);
  EXPECT_EQ(f.Context->InputRotation(), glm::vec2(90.5f, 40.0f));
}

TEST(InputContexts, EnablingSetsThePointerForTheContext) {
  Fixture f;
  EXPECT_EQ(f.Environment->DragThreshold, 0) << "gameplay drags at once";
  EXPECT_EQ(f.Environment->Locks, 0) << "touch screens have no cursor to lock";
  f.Manager.Method = Managers::InputMethod::MouseAndKeyboard;
  // The fixture's constructor has already enabled the context, so this is the second time in a
  // row.
  f.Context->OnContextEnabled();
  EXPECT_EQ(f.Environment->Locks, 1);

  // Enabled twice (the manager allows it): one SwitchPlayer press still moves one slot.
  f.Game.Players = {Simkit::PlayerRef::FromSlot(0), Simkit::PlayerRef::FromSlot(1),
                    Simkit::PlayerRef::FromSlot(2)};
  f.Poll(0);
  f.Frame([](In::InputSystem& in) { in.QueueKey("F6", true); });
  f.Frame([](In::InputSystem& in) { in.QueueKey("space", true); });
  // One handler moves the active slot from 0 to 1, so slot 1 is live. Two handlers would move it
  // to 2, and slot 1 would return its stored zero record.
  EXPECT_TRUE(f.Poll(1)->Jump.IsDown());

  // A separate environment, so the menu's counters start at zero.
  auto environment = std::make_shared<FakeEnvironment>();
  MenuActionContext menu(environment);
  menu.SetInputManager(&f.Manager);
  // 0.8 percent of the width, rounded: 1920 gives 15.36 and so 15, 1000 gives 8, and 720 gives
  // 5.76 and so 6. Enabling three times also accounts for the three unlocks below.
  for (auto [width, threshold] : std::vector<std::pair<int, int>>{{1920, 15}, {1000, 8}, {720, 6}}) {
    environment->Width = width;
    menu.OnContextEnabled();
    EXPECT_EQ(environment->DragThreshold, threshold) << width;
  }
  EXPECT_EQ(environment->Unlocks, 3);
  menu.OnContextDisabled();
  EXPECT_EQ(environment->Locks, 1);
  // On a touch screen neither call may reach the cursor, so both counters keep their values.
  f.Manager.Method = Managers::InputMethod::TouchScreen;
  menu.OnContextEnabled();
  menu.OnContextDisabled();
  EXPECT_EQ(environment->Unlocks, 3);
  EXPECT_EQ(environment->Locks, 1);
}

namespace {

// A match frame with a schedule that only records what slot 0 brought to each tick.
struct TickSeen {
  bool JumpDown;
  uint16_t RotX;
  int32_t Seat;  // -1: no seat command
};
// Global because the schedule creates the system itself and the test has no instance to ask. Each
// test that reads it clears it first.
std::vector<TickSeen> g_ticks;

// Reads the input and command that arrived for slot 0 in each simulated tick, behind the runner's
// own input handling. On the tick chosen by SpawnAt it also raises a spawn event, so the event
// takes the real route to the context.
class RecordSlot0 final : public Simkit::SystemPerFrame {
 public:
  void Update(Simkit::Frame& f) override {
    const Input& in = *f.GetInput<Input>(0);
    // The cast gives null both for a tick without a command and for a command of another type;
    // either is recorded as -1.
    auto* seat = dynamic_cast<Simulation::ChangeSeatCommand*>(f.GetPlayerCommand(0));
    g_ticks.push_back({in.Jump.IsDown(), in.RotX, seat != nullptr ? seat->Seat : -1});
    if (SpawnAt != f.Number()) return;
    // Slot 0's character spawns facing 45 degrees.
    const Simkit::EntityRef character = f.Create();
    const Simkit::EntityRef player = f.Create();
    Simulation::PlayerLink link{};
    link.Player = Simkit::PlayerRef::FromSlot(0);
    // Link and owner are all that the spawn handler follows from the character to its player, so
    // no Player component is needed.
    f.Add(player, link);
    Simulation::Owner owner{};
    owner.OwnerPlayer = player;
    f.Add(character, owner);
    f.Events().Raise<Simulation::EventCharacterSpawned>(character, Simkit::FPVector3{},
                                                        Simkit::FP::FromInt(45));
  }
  // Static because the test has no access to the instance; -1 matches no tick.
  static inline int32_t SpawnAt = -1;
};

// The match's own frame layout and input wire form, with a schedule that only records slot 0.
class RecordingGame final : public Simkit::IGameDefinition {
 public:
  RuntimeInfo Describe(const void*) const override { return {1, 0, 0}; }
  Simkit::FrameConfig GetFrameConfig() const override { return m_game.GetFrameConfig(); }
  // Frame layout and wire form come from the match's game. The input slot is thus large enough for
  // the context to attach, and the record is encoded as in a real match.
  const Simkit::InputLayout& GetInputLayout() const override { return m_game.GetInputLayout(); }
  void BuildSchedule(Simkit::SystemSchedule& s, const Simkit::SystemsConfig&,
                     const Simkit::SystemFactory&) const override {
    s.Add<RecordSlot0>();
  }
  void RegisterCommands(Simkit::CommandRegistry& registry) const override {
    Simulation::RegisterCommands(registry);
  }
  std::vector<uint8_t> EncodeRuntimeConfig(const void*) const override { return {}; }
  std::shared_ptr<const void> DecodeRuntimeConfig(std::span<const uint8_t>) const override {
    // The test's config carries nothing, so any non-null object will do.
    return std::make_shared<int>(0);
  }

 private:
  Managers::SimulationGame m_game;
};

}  // namespace

// Runs a local session from start to the end of the context. It shows that OnInit alone is enough
// for a later game to be polled, that a seat command reaches exactly one tick, that a simulated
// spawn turns the yaw, and that the runner goes on after the context is gone.
TEST(GameplayInputPolling, EveryGameThatStartsAfterInitPollsTheContext) {
  Fixture f;
  f.Context->OnInit();
  Simkit::AssetDB assets;
  // Session time comes from this variable, so the number of ticks depends on the test and not on
  // the machine. The clock callback refers to it, so it must outlive the runner.
  int64_t micros = 1'000'000;
  Simkit::SessionStartArgs args;
  args.Game = std::make_shared<RecordingGame>();
  args.Assets = &assets;
  args.RuntimeConfig = std::make_shared<int>(0);
  args.Mode = Simkit::SessionMode::Local;
  args.PlayerCount = 1;
  args.DeltaTime = Simkit::DeltaTimeType::EngineDeltaTime;
  args.EngineClockMicros = [&micros] { return micros; };
  auto runner = Simkit::SessionRunner::Start(std::move(args));
  runner->AddPlayer(0, {});
  runner->Update();
  ASSERT_TRUE(runner->IsGameStarted());

  // Starting may already have run ticks without input; only those after the key presses count.
  g_ticks.clear();
  f.Context->InputRotation().x = 90.0f;
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("space", true);
    in.QueueKey("1", true);
  });
  // Integer division gives 33333, and the added 1 makes 33334 microseconds, just over the 33333.3
  // that two ticks take. Without it the second tick could still be waiting.
  micros += 1'000'000 / 30 + 1;  // two ticks at 60 per second
  runner->Update();
  ASSERT_GE(g_ticks.size(), 2u);
  for (const TickSeen& t : g_ticks) {
    EXPECT_TRUE(t.JumpDown);
    EXPECT_EQ(t.RotX, 16384);
  }
  EXPECT_EQ(g_ticks[0].Seat, 0) << "the seat command goes with the tick it was polled for";
  for (size_t i = 1; i < g_ticks.size(); ++i) EXPECT_EQ(g_ticks[i].Seat, -1) << "one command per press";

  // The spawn of the local character, raised by the simulation, turns the yaw.
  RecordSlot0::SpawnAt = g_ticks.size() > 0 ? runner->Verified()->Number() + 1 : -1;
  micros += 1'000'000 / 60 + 1;
  runner->Update();
  // The value is shared by all tests in the process, so it must not stay set.
  RecordSlot0::SpawnAt = -1;
  EXPECT_EQ(f.Context->InputRotation().x, 45.0f);

  // Once the context has ended, the runner's poll no longer reaches it.
  f.Context->OnContextDestroyed();
  // The runner still holds the poll callback. Its weak reference can no longer be locked, so it
  // returns without touching the freed context, and the ticks below run all the same.
  f.Context.reset();
  g_ticks.clear();
  micros += 1'000'000 / 60 + 1;
  runner->Update();
  ASSERT_FALSE(g_ticks.empty());
}

namespace {

// The room server's input relay as far as one client needs it: it starts the game it is asked
// for, gives the client slot 0 and keeps the input messages the client sends.
struct Relay {
  std::vector<std::vector<uint8_t>> ToClient;
  std::vector<Simkit::Protocol::Input> Sent;
};

// The client's end of the line. It answers at once by queueing replies in the shared Relay, which
// the test also holds: the line itself is moved into the runner, so the test could not look into
// it afterwards.
class RelayLine final : public Simkit::ICommunicator {
 public:
  explicit RelayLine(std::shared_ptr<Relay> relay) : m_relay(std::move(relay)) {}
  void Service() override {}
  bool IsConnected() const override { return true; }
  std::optional<std::string> ServerDisconnectReason() const override { return std::nullopt; }
  void Send(std::span<const uint8_t> message, bool) override {
    namespace P = Simkit::Protocol;
    switch (P::PeekType(message)) {
      case P::MessageType::StartRequest: {
        // The start message returns the client's own player count and configs, so the game that
        // starts is the one it asked for.
        P::StartRequest request;
        P::Decode(message, request);
        P::GameStart start;
        start.PlayerCount = request.PlayerCount;
        start.SessionConfig = request.SessionConfig;
        start.RuntimeConfig = request.RuntimeConfig;
        m_relay->ToClient.push_back(P::Encode(start));
        break;
      }
      case P::MessageType::AddPlayer: {
        P::AddPlayer add;
        P::Decode(message, add);
        // The local index goes back unchanged, so the client can match the reply to its request;
        // the player slot is always 0.
        m_relay->ToClient.push_back(P::Encode(P::PlayerAdded{add.LocalIndex, 0}));
        break;
      }
      case P::MessageType::Input: {
        P::Input input;
        P::Decode(message, input);
        m_relay->Sent.push_back(std::move(input));
        break;
      }
      default:
        break;
    }
  }
  // Hands out one message per call, oldest first; false tells the caller that the queue is empty.
  bool Receive(std::vector<uint8_t>& message) override {
    if (m_relay->ToClient.empty()) return false;
    message = std::move(m_relay->ToClient.front());
    m_relay->ToClient.erase(m_relay->ToClient.begin());
    return true;
  }
  int32_t RoundTripTimeMs() const override { return 0; }
  void OnSessionShutdown() override {}

 private:
  std::shared_ptr<Relay> m_relay;
};

}  // namespace

// The same attachment as in the local test, seen from the other side: what counts here is the
// input message that leaves the client. The relay keeps these messages, and the last one is
// decoded and compared with the keys held.
TEST(GameplayInputPolling, AnOnlineMatchSendsThePolledInputOfTheLocalSlot) {
  Fixture f;
  f.Context->OnInit();
  Simkit::AssetDB assets;
  int64_t micros = 1'000'000;
  auto relay = std::make_shared<Relay>();
  auto game = std::make_shared<RecordingGame>();
  Simkit::SessionStartArgs args;
  args.Game = game;
  args.Assets = &assets;
  args.RuntimeConfig = std::make_shared<int>(0);
  args.Mode = Simkit::SessionMode::Multiplayer;
  args.Communicator = std::make_unique<RelayLine>(relay);
  args.PlayerCount = 1;
  args.DeltaTime = Simkit::DeltaTimeType::EngineDeltaTime;
  args.EngineClockMicros = [&micros] { return micros; };
  auto runner = Simkit::SessionRunner::Start(std::move(args));
  runner->AddPlayer(0, {});
  // The start and the added player go through the relay as messages, so it may take more than one
  // update. Three is the limit, so a failed start ends in the assertion below.
  for (int i = 0; i < 3 && !runner->IsGameStarted(); ++i) {
    micros += 1'000'000 / 60 + 1;
    runner->Update();
  }
  ASSERT_TRUE(runner->IsGameStarted());

  f.Context->InputRotation().x = 180.0f;
  f.Frame([](In::InputSystem& in) {
    in.QueueKey("space", true);
    in.QueueKey("d", true);
  });
  // Drops messages sent before the keys went down, so the last one must carry the new input.
  relay->Sent.clear();
  for (int i = 0; i < 4; ++i) {
    micros += 1'000'000 / 60 + 1;
    runner->Update();
  }
  ASSERT_FALSE(relay->Sent.empty());
  const Simkit::Protocol::Input& last = relay->Sent.back();
  EXPECT_EQ(last.Slot, 0);
  ASSERT_FALSE(last.Ticks.empty());
  // The wire record, applied as a peer applies it.
  std::vector<std::byte> slot(game->GetFrameConfig().InputSize, std::byte{0});
  // The wire form is compact, so the record is rebuilt in a zeroed slot with the game's own
  // layout. Button frame numbers are set anew from the tick, which is why the checks below ask
  // IsDown instead of comparing bytes.
  game->GetInputLayout().Apply(last.Ticks.back().Input, slot.data(), last.Ticks.back().Tick);
  Input sent{};
  std::memcpy(&sent, slot.data(), sizeof sent);
  EXPECT_TRUE(sent.Jump.IsDown());
  EXPECT_EQ(sent.RotX, 32768);
  // D alone is a full deflection to the right, 127, with nothing on the other axis.
  EXPECT_EQ(sent.MoveX, 127);
  EXPECT_EQ(sent.MoveY, 0);
}
