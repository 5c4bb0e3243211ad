// The scheme the controls show for the local character, and the pad's and look area's maths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZibbleRaiders/TouchControls/TouchControls.h"

using namespace ZibbleRaiders::TouchControls;
using ZibbleRaiders::Simulation::CharacterState;
using ZibbleRaiders::Simulation::VehicleType;
using ZibbleRaiders::Simulation::WeaponState;

namespace {

// The groups shown, in one word each: M move, J jump, K kick, S shoot, U utility, I interact,
// C cancel, V seats.
std::string Shown(const Scheme& s) {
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
    SchemeInput in = Infantry();
    in.CharacterExists = false;
    cases.push_back({"no character", in, "M", SchemeKind::None, ""});
  }
  {
    SchemeInput in = Infantry();
    in.UtilityState = WeaponState::Aim;
    in.UtilityActivatesOnHold = true;
    cases.push_back(
        {"hold utility aimed: the utility and the pad as it was", in, "M", SchemeKind::UtilityAim, "MU"});
    in.UtilityState = WeaponState::Shoot;
    cases.push_back({"hold utility shooting", in, "", SchemeKind::UtilityAim, "U"});
  }
  {
    SchemeInput in = Infantry();
    in.UtilityState = WeaponState::Aim;
    in.UtilityActivatesOnRelease = true;
    cases.push_back({"release utility aimed: with cancel", in, "M", SchemeKind::UtilityAim, "MUC"});
    in.UtilityState = WeaponState::Shoot;
    cases.push_back({"release utility shooting: infantry again", in, "M", SchemeKind::Infantry, "MJKSUI"});
  }
  {
    SchemeInput in = Infantry();
    in.UtilityState = WeaponState::Aim;
    cases.push_back({"a press utility aimed is no utility aim", in, "", SchemeKind::Infantry, "MJKSUI"});
  }
  {
    SchemeInput in = Infantry();
    in.State = CharacterState::InVehicle;
    in.VehicleExists = true;
    in.VehicleType = VehicleType::HoverVehicle;
    in.VehicleHasWeapon = true;
    in.UtilityFound = false;
    cases.push_back({"hover vehicle: pad, seats, its weapon", in, "", SchemeKind::Vehicle, "MSIV"});
    in.VehicleType = VehicleType::Turret;
    in.VehicleHasUtility = true;
    cases.push_back({"turret: no pad", in, "M", SchemeKind::Vehicle, "SUIV"});
    in.VehicleExists = false;
    cases.push_back({"in a vehicle that is gone: infantry", in, "", SchemeKind::Infantry, "MJKSUI"});
  }
  for (const Case& c : cases) {
    Scheme previous;
    previous.Move = c.Previous.find('M') != std::string::npos;
    const Scheme s = ChooseScheme(c.In, previous);
    EXPECT_EQ(s.Kind, c.Kind) << c.Name;
    EXPECT_EQ(Shown(s), c.Shown) << c.Name;
  }
}

TEST(TouchControlPad, DragsAreBoundedToLengthOneAndTheFloatingPadTrailsTheFinger) {
  const glm::vec2 centre(0.0f);
  EXPECT_FLOAT_EQ(glm::length(TouchMove::DragValue({100.0f, 0.0f}, centre, 100.0f)), 1.0f);
  EXPECT_FLOAT_EQ(glm::length(TouchMove::DragValue({0.0f, 200.0f}, centre, 100.0f)), 1.0f);
  EXPECT_FLOAT_EQ(TouchMove::DragValue({50.0f, 0.0f}, centre, 100.0f).x, 0.5f);

  glm::vec2 floating(0.0f);
  const glm::vec2 v = TouchMove::FloatingValue({200.0f, 0.0f}, floating, 100.0f, 20.0f, true);
  EXPECT_FLOAT_EQ(v.x, 1.0f);
  EXPECT_FLOAT_EQ(floating.x, 80.0f);  // 200 right of the centre moves it 80 right
  glm::vec2 still(0.0f);
  EXPECT_FLOAT_EQ(TouchMove::FloatingValue({200.0f, 0.0f}, still, 100.0f, 20.0f, false).x, 1.0f);
  EXPECT_FLOAT_EQ(still.x, 0.0f);
  EXPECT_FLOAT_EQ(TouchMove::FloatingValue({60.0f, 0.0f}, still, 100.0f, 20.0f, true).x, 0.6f);
}

TEST(TouchControlLook, TheFirstDragsOfATouchAreDamped) {
  int presses = 0;
  // A 1280-pixel screen counts double in the units of a 2560-pixel one.
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 4.0f);  // 10 * 2 * 1/5
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 8.0f);
  for (int i = 0; i < 3; ++i) TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses);
  EXPECT_FLOAT_EQ(TouchLook::DragValue({10.0f, 0.0f}, 1280.0f, presses).x, 20.0f);
}
