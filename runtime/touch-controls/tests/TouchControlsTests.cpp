// The scheme the controls show for the local character, and the pad's and look area's maths.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Input.h>
#include <Engine/UI/Graphic.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Kelvora/Engine/Input/Extensions.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/TouchControls/TouchControls.h"

using namespace ZibbleRaiders::TouchControls;
using ZibbleRaiders::Simulation::CharacterState;
using ZibbleRaiders::Simulation::VehicleType;
using ZibbleRaiders::Simulation::WeaponState;

namespace {

// The groups shown, in one word each: M move, J jump, K kick, S shoot, U utility, I interact,
// C cancel, V seats.
std::string Shown(const Scheme& s) {
  // Letters come out in the order of this table, so an expected string must follow it: a scheme
  // with the pad, the utility and cancel reads "MUC", never "MCU".
  std::string out;
  for (auto [on, letter] : std::vector<std::pair<bool, char>>{{s.Move, 'M'},
                                                              {s.Jump, 'J'},
                                                              {s.Kick, 'K'},
                                                              {s.Shoot, 'S'},
                                                              {s.Utility, 'U'},
                                                              {s.Interact, 'I'},
                                                              {s.UtilityCancel, 'C'},
                                                              {s.Seats, 'V'}})
    if (on) out += letter;
  return out;
}

// The starting point for the table below: a running character whose utility is found and idle.
// Fields not set here keep their defaults, and each case changes its own copy, so one case cannot
// leak into the next.
SchemeInput Infantry() {
  SchemeInput in;
  in.CharacterExists = true;
  in.State = CharacterState::Run;
  in.CharacterHasUtility = true;
  in.UtilityFound = true;
  in.UtilityState = WeaponState::Idle;
  return in;
}

}  // namespace

// Each row gives ChooseScheme an input and the scheme shown before, then compares the kind and the
// letters of the result. The kind alone would not do: the hold and the release utility both give
// UtilityAim, but only the second offers cancel. The checks are EXPECT, so one failing row does
// not hide the others, and its name is printed with the failure.
TEST(TouchControlScheme, TheTableOfSchemes) {
  struct Case {
    const char* Name;
    SchemeInput In;
    std::string Previous;  // "M": the pad was shown before
    SchemeKind Kind;
    std::string Shown;
  };
  std::vector<Case> cases;
  cases.push_back({"infantry", Infantry(), "", SchemeKind::Infantry, "MJKSUI"});
  {
    // Both utility flags go together here, and the only letter lost against the first row is U.
    SchemeInput in = Infantry();
    in.CharacterHasUtility = false;
    in.UtilityFound = false;
    cases.push_back({"infantry without a utility", in, "", SchemeKind::Infantry, "MJKSI"});
  }
  {
    SchemeInput in = Infantry();
    in.State = CharacterState::Downed;
    cases.push_back({"downed: nothing, not even the pad", in, "M", SchemeKind::None, ""});
  }
  {
    // The state is still Run, so the missing character alone has to empty the scheme. The pad was
    // shown before, which would reveal a pad carried over by mistake.
    SchemeInput in = Infantry();
    in.CharacterExists = false;
    cases.push_back({"no character", in, "M", SchemeKind::None, ""});
  }
  {
    SchemeInput in = Infantry();
    // Aiming with a hold utility takes away jump, kick, shoot and interact. The pad is neither
    // forced on nor off but taken from the previous scheme: "M" before gives "MU" here, and the
    // empty previous scheme of the next row gives just "U".
    in.UtilityState = WeaponState::Aim;
    in.UtilityActivatesOnHold = true;
    cases.push_back(
        {"hold utility aimed: the utility and the pad as it was", in, "M", SchemeKind::UtilityAim, "MU"});
    // The same input goes on with only the weapon state changed: a hold utility stays in
    // UtilityAim while it shoots, unlike the release utility below.
    in.UtilityState = WeaponState::Shoot;
    cases.push_back({"hold utility shooting", in, "", SchemeKind::UtilityAim, "U"});
  }
  {
    SchemeInput in = Infantry();
    in.UtilityState = WeaponState::Aim;
    // Activation on release is what brings the cancel button: between aiming and letting go the
    // player can still back out.
    in.UtilityActivatesOnRelease = true;
    cases.push_back({"release utility aimed: with cancel", in, "M", SchemeKind::UtilityAim, "MUC"});
    // Once the release utility shoots there is nothing left to cancel, so the full infantry set
    // returns at once, without waiting for Idle.
    in.UtilityState = WeaponState::Shoot;
    cases.push_back({"release utility shooting: infantry again", in, "M", SchemeKind::Infantry, "MJKSUI"});
  }
  {
    SchemeInput in = Infantry();
    // Neither the hold nor the release flag is set, so the Aim state by itself must not switch the
    // scheme.
    in.UtilityState = WeaponState::Aim;
    cases.push_back({"a press utility aimed is no utility aim", in, "", SchemeKind::Infantry, "MJKSUI"});
  }
  {
    SchemeInput in = Infantry();
    in.State = CharacterState::InVehicle;
    in.VehicleExists = true;
    in.VehicleType = VehicleType::HoverVehicle;
    in.VehicleHasWeapon = true;
    // The character still has a utility, but in a vehicle U follows the vehicle: it is missing in
    // this row and appears in the turret row, where VehicleHasUtility is set while UtilityFound
    // stays false.
    in.UtilityFound = false;
    cases.push_back({"hover vehicle: pad, seats, its weapon", in, "", SchemeKind::Vehicle, "MSIV"});
    // The pad was shown before and must still go, so the previous scheme has no say for a turret.
    in.VehicleType = VehicleType::Turret;
    in.VehicleHasUtility = true;
    cases.push_back({"turret: no pad", in, "M", SchemeKind::Vehicle, "SUIV"});
    // The character state still says InVehicle, so this row covers a vehicle that vanishes before
    // the state catches up. U is expected although UtilityFound is still false.
    in.VehicleExists = false;
    cases.push_back({"in a vehicle that is gone: infantry", in, "", SchemeKind::Infantry, "MJKSUI"});
  }
  for (const Case& c : cases) {
    Scheme previous;
    // Only M is read from Previous; any other letter there would be ignored, since the pad is the
    // one group these rows carry over.
    previous.Move = c.Previous.find('M') != std::string::npos;
    const Scheme s = ChooseScheme(c.In, previous);
    EXPECT_EQ(s.Kind, c.Kind) << c.Name;
    EXPECT_EQ(Shown(s), c.Shown) << c.Name;
  }
}

// The value is the finger's offset from the centre divided by the range and bounded to length one:
// 50 of 100 gives 0.5, while 200 of 100 would be 2 and gives 1.
TEST(TouchControlPad, DragsAreBoundedToLengthOneAndTheFloatingPadTrailsTheFinger) {
  const glm::vec2 centre(0.0f);
  EXPECT_FLOAT_EQ(glm::length(TouchMove::DragValue({100.0f, 0.0f}, centre, 100.0f)), 1.0f);
  EXPECT_FLOAT_EQ(glm::length(TouchMove::DragValue({0.0f, 200.0f}, centre, 100.0f)), 1.0f);
  EXPECT_FLOAT_EQ(TouchMove::DragValue({50.0f, 0.0f}, centre, 100.0f).x, 0.5f);

  // The centre is passed in and moved by the call. The finger at 200 is beyond the range of 100
  // plus the margin of 20, so the centre follows by 200 - 120 = 80 and ends 120 behind the finger,
  // where the value is still full.
  glm::vec2 floating(0.0f);
  const glm::vec2 v = TouchMove::FloatingValue({200.0f, 0.0f}, floating, 100.0f, 20.0f, true);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(floating.x, 80.0f);  // 200 right of the centre moves it 80 right
  // With the last argument false the centre stays put, yet the value is bounded just the same.
  glm::vec2 still(0.0f);
  EXPECT_FLOAT_EQ(TouchMove::FloatingValue({200.0f, 0.0f}, still, 100.0f, 20.0f, false).x, 1.0f);
  EXPECT_FLOAT_EQ(still.x, 0.0f);
  // Trailing is allowed here, but 60 lies inside the range, so the value is a plain 60 / 100 from
  // the unmoved centre.
  EXPECT_FLOAT_EQ(TouchMove::FloatingValue({60.0f, 0.0f}, still, 100.0f, 20.0f, true).x, 0.6f);
}

// The same drag is sent again and again with one shared counter, so the growing result comes from
// the count of drags and not from the finger.
TEST(TouchControlLook, TheFirstDragsOfATouchAreDamped) {
  int presses = 0;
  // A 1280-pixel screen counts double in the units of a 2560-pixel one.
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 4.0f);  // 10 * 2 * 1/5
  // The second drag has the factor 2/5: 10 * 2 * 2/5 = 8.
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 8.0f);
  // Drags three to five run unchecked to use up the damping; the sixth then gives the full 10 * 2
  // = 20 and the factor grows no further.
  for (int i = 0; i < 3; ++i) TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses);
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 20.0f);
}

// The button checks are plain functions of the frame number and the character, or of the
// interaction alone, so no screen or world is needed. The cooldown fields hold the frame at which
// the wait ends, not a duration.
TEST(TouchControlButtons, JumpKickAndInteractFollowTheCharacterAndTheLastCheck) {
  ZibbleRaiders::Simulation::Character c{};
  c.State = CharacterState::Run;
  c.DiveCooldownFrame = 100;
  c.KickCooldownFrame = 100;
  // While the dive recharges jumping stays possible; kicking waits.
  EXPECT_TRUE(JumpButtonEnabled(50, c));
  EXPECT_FALSE(KickButtonEnabled(50, c));
  // The bound is inclusive: a cooldown frame of 100 already allows the kick at frame 100.
  EXPECT_TRUE(KickButtonEnabled(100, c));
  // A ragdoll jumps only when it may.
  c.State = CharacterState::Ragdoll;
  // Frame 100 is used from here on, when the dive cooldown is over, so that only CanJumpDive can
  // decide the result.
  c.CanJumpDive = false;
  EXPECT_FALSE(JumpButtonEnabled(100, c));
  c.CanJumpDive = true;
  EXPECT_TRUE(JumpButtonEnabled(100, c));
  EXPECT_FALSE(InteractButtonEnabled(ZibbleRaiders::Simulation::InteractionType::None));
  EXPECT_TRUE(InteractButtonEnabled(ZibbleRaiders::Simulation::InteractionType::EnterVehicle));
}

// One seat button is refreshed against a real frame as its driver comes and goes. The steps build
// on each other: the return to the authored colour means something only after the seat has been
// painted as taken.
TEST(TouchControlSeats, ASeatShowsWhetherItIsTaken) {
  ZibbleRaiders::Simulation::RegisterGameTypes();
  Simkit::Frame frame(ZibbleRaiders::Simulation::MakeFrameConfig());
  const Simkit::EntityRef vehicle = frame.Create();
  // A default Vehicle has no driver, which the first refresh must read as a free seat.
  frame.Add(vehicle, ZibbleRaiders::Simulation::Vehicle{});
  Zr::Engine::World world;
  Zr::Engine::GameObject& object = world.CreateUIObject("Seats");
  auto& controls = object.AddComponent<VehicleSeatControls>();
  Zr::Engine::GameObject& seatObject = world.CreateUIObject("Seat0", &object.GetTransform());
  auto& background = seatObject.AddComponent<Zr::Engine::UI::Image>();
  // A colour unlike white in every channel, alpha included, so that the later checks can tell the
  // authored colour from the taken one.
  background.SetColor({0.1f, 0.2f, 0.3f, 0.5f});
  Zr::Engine::GameObject& iconObject = world.CreateUIObject("ClassIcon", &seatObject.GetTransform());
  auto& icon = iconObject.AddComponent<Zr::Engine::UI::Image>();
  // Set up as a template sets it up: the fields before Awake, which keeps the authored colour.
  seatObject.SetActive(false);
  auto& seat = seatObject.AddComponent<SeatButton>();
  seat.m_background = &background;
  seat.m_classIcon = &icon;
  // The seat's place in this list is index 0, and the test fills it through DriverEntity.
  controls.m_seatButtons.push_back(&seat);
  seatObject.SetActive(true);

  // Free: pressable, its own colour, no class icon.
  seat.Refresh(frame, vehicle);
  EXPECT_TRUE(background.RaycastTarget());
  EXPECT_FALSE(iconObject.ActiveSelf());
  // Taken: no longer pressable, in the driver's team colour (white without the colour settings).
  const Simkit::EntityRef driver = frame.Create();
  // Get gives access to the component inside the frame, so the assignment is what the next refresh
  // reads. The driver is a bare entity with no character or team behind it, and the seat must
  // still count as taken.
  frame.Get<ZibbleRaiders::Simulation::Vehicle>(vehicle).DriverEntity = driver;
  seat.Refresh(frame, vehicle);
  EXPECT_FALSE(background.RaycastTarget());
  EXPECT_EQ(background.Color(), glm::vec4(1.0f));
  // Free again: the authored colour back.
  frame.Get<ZibbleRaiders::Simulation::Vehicle>(vehicle).DriverEntity = Simkit::EntityRef::None;
  seat.Refresh(frame, vehicle);
  EXPECT_TRUE(background.RaycastTarget());
  EXPECT_EQ(background.Color(), glm::vec4(0.1f, 0.2f, 0.3f, 0.5f));
  // Something that is no vehicle changes nothing.
  seat.Refresh(frame, driver);
  // The driver entity carries no Vehicle, so the refresh must leave the button as it was, which is
  // still pressable from the step before.
  EXPECT_TRUE(background.RaycastTarget());
}

// The maximum decides, not what is left: 0 of 2 still reads "0/2", while 1 of 1 gives an empty
// text.
TEST(TouchControlButtons, TheUtilityShowsItsChargesOnlyWhenItHoldsMoreThanOne) {
  EXPECT_EQ(UtilityButton::ChargeText(2, 3), "2/3");
  EXPECT_EQ(UtilityButton::ChargeText(0, 2), "0/2");
  EXPECT_EQ(UtilityButton::ChargeText(1, 1), "");
}

namespace {

// The running match as the screen sees it: one verified frame and its local character.
class OneFrameMatch final : public ZibbleRaiders::Managers::IGameplayManager {
 public:
  // Not owned: the test's frame must outlive the use of this match. Verified and Predicted both
  // return it, so the two views cannot differ here.
  Simkit::Frame* Frame = nullptr;
  Simkit::EntityRef Character{};
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Frame; }
  Simkit::Frame* Predicted() const override { return Frame; }
  ZibbleRaiders::Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  Simkit::EntityRef LocalPlayerEntity() const override { return {}; }
  // The character is the only entity offered; the local player stays the default reference.
  Simkit::EntityRef LocalCharacterEntity() const override { return Character; }
  ZibbleRaiders::Simulation::Class LocalCharacterClass() const override { return {}; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(ZibbleRaiders::Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

}  // namespace

// The screen itself: a group shows while the scheme wants it and its action is enabled, checked
// at every update, so switching an action off hides its button without a change of state.
TEST(TouchControlScreen, GroupsFollowTheSchemeAndTheirActions) {
  namespace DI = Kelvora::DependencyInjection;
  ZibbleRaiders::Simulation::RegisterGameTypes();
  Zr::Registry::Instance().SetEntryModule(&ZibbleRaiders::TouchControls::Module());
  Zr::Engine::World world;
  Zr::Engine::Input::InputSystem devices(world.Log());
  // Shared with the service factory below, so the screen reads the same object whose frame and
  // character are set here.
  auto match = std::make_shared<OneFrameMatch>();
  Simkit::Frame frame(ZibbleRaiders::Simulation::MakeFrameConfig());
  match->Frame = &frame;
  match->Character = frame.Create();
  ZibbleRaiders::Simulation::Character running{};
  running.State = CharacterState::Run;
  // Add is given a running character with no utility set up, which is why Utility is missing from
  // the groups expected later.
  frame.Add(match->Character, running);

  DI::EngineServiceCollection services(&world);
  Kelvora::Engine::Input::Extensions::AddInputSystem(services, devices,
                                                     std::vector<std::string>{"Kelvora.", "ZibbleRaiders"});
  services.AddSingleton<ZibbleRaiders::Managers::IGameplayManager>([match](auto&) { return match; });
  auto provider = services.BuildProvider();
  Kelvora::Engine::Input::Extensions::UseInputSystem(
      *provider, Kelvora::Engine::Input::ActionContext::Gameplay, {}, true);
  // The Gameplay context is enabled before the first update, because the scheme alone does not
  // show a group: its action must be enabled too.
  provider->Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>()->Enable(
      Kelvora::Engine::Input::ActionContext::Gameplay);

  Zr::Engine::GameObject& root = world.CreateUIObject("TouchControls");
  auto& screen = root.AddComponent<TouchControls>();
  std::map<std::string, Zr::Engine::GameObject*> groups;
  // The groups are children of the screen's object and known by name, so the expected strings can
  // be compared without the pointers.
  for (const char* name : {"Move", "Jump", "Kick", "Shoot", "Utility", "Interact", "Cancel", "Seats"})
    groups[name] = &world.CreateUIObject(name, &root.GetTransform());
  screen.m_moveRoot = groups["Move"];
  screen.m_jumpRoot = groups["Jump"];
  screen.m_kickRoot = groups["Kick"];
  screen.m_shootRoot = groups["Shoot"];
  screen.m_utilityRoot = groups["Utility"];
  screen.m_interactRoot = groups["Interact"];
  screen.m_utilityCancelRoot = groups["Cancel"];
  screen.m_vehicleControlsRoot = groups["Seats"];
  // An ASSERT, since without its services the screen would give the later checks nothing to judge.
  ASSERT_TRUE(provider->TryInject(root));
  // Reads each group's own switch rather than the parent's, in the fixed order of the list, joined
  // by single spaces.
  const auto shown = [&] {
    std::string out;
    for (const char* name : {"Move", "Jump", "Kick", "Shoot", "Utility", "Interact", "Cancel", "Seats"})
      if (groups[name]->ActiveSelf()) out += std::string(out.empty() ? "" : " ") + name;
    return out;
  };

  // Updates are called by hand, so each change below is followed by exactly one of them before the
  // groups are read.
  screen.UpdateControls();
  EXPECT_EQ(screen.CurrentScheme().Kind, SchemeKind::Infantry);
  EXPECT_EQ(shown(), "Move Jump Kick Shoot Interact");
  auto jump = provider->Resolve<ZibbleRaiders::InputActions::IJumpAction>();
  // Only the action changes, not the character: the scheme still wants Jump, and the button must
  // go all the same.
  jump->Disable();
  screen.UpdateControls();
  EXPECT_EQ(shown(), "Move Kick Shoot Interact");
  // Switching it on again checks that a hidden group is still looked at and can come back.
  jump->Enable();
  screen.UpdateControls();
  EXPECT_EQ(shown(), "Move Jump Kick Shoot Interact");

  // Downed: nothing at all, the pad included.
  frame.Get<ZibbleRaiders::Simulation::Character>(match->Character).State = CharacterState::Downed;
  // The actions are all still enabled here, so an empty screen can come only from the scheme.
  screen.UpdateControls();
  EXPECT_EQ(screen.CurrentScheme().Kind, SchemeKind::None);
  EXPECT_EQ(shown(), "");
}
