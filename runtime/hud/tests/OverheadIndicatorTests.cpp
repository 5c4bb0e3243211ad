// The overhead markers of vehicles, buildables and owned things over a hand-made frame, with the
// local player given by a stand-in gameplay manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Engine/Camera.h>
#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/UI/HUD/HUD.h"
#include "ZibbleRaiders/UI/HUD/OverheadIndicators.h"

namespace {

using namespace ZibbleRaiders::UI::HUD;
using Zr::Engine::GameObject;
namespace Sim = ZibbleRaiders::Simulation;
namespace DI = Kelvora::DependencyInjection;
using Simkit::EntityRef;

// The tests change these public fields between calls and expect the next Init or Refresh to follow
// them, so one instance serves a whole test and nothing is injected again.
class LocalPlayer final : public ZibbleRaiders::Managers::IGameplayManager {
 public:
  Simkit::Frame* Current = nullptr;
  EntityRef Player{}, Character{};
  Sim::Class Class = Sim::Class::Engineer;
  int32_t Team = 1;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  // Verified and Predicted give the same frame, so a result cannot depend on which of the two an
  // indicator reads.
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  ZibbleRaiders::Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  ZibbleRaiders::Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  EntityRef LocalPlayerEntity() const override { return Player; }
  EntityRef LocalCharacterEntity() const override { return Character; }
  Sim::Class LocalCharacterClass() const override { return Class; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(ZibbleRaiders::Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return Team; }
  // There is a local team even when Character is None, so the case without a local character
  // differs from the others by the character and not by a missing team.
  bool TryGetLocalTeamId(int32_t& team) const override {
    team = Team;
    return true;
  }
};

// Team 1 is blue, team 2 red.
class Colours final : public ZibbleRaiders::Items::Settings::ITeamColors {
 public:
  using Color = glm::vec4;
  // A team other than 1 or 2 gets white. The five getters below all come here, so an expected
  // colour holds whichever of them an indicator asks.
  Color Of(int32_t team) const {
    return team == 1 ? Color(0, 0, 1, 1) : team == 2 ? Color(1, 0, 0, 1) : Color(1);
  }
  Color GetMainColor(int32_t team) const override { return Of(team); }
  Color GetUIColor(int32_t team) const override { return Of(team); }
  Color GetHDRColor(int32_t team) const override { return Of(team); }
  Color GetParticleColor(int32_t team) const override { return Of(team); }
  Color GetTrailColor(int32_t team) const override { return Of(team); }
};

struct Overhead : ::testing::Test {
  // Runs once, before the first fixture of the suite is built, so the component types are
  // registered before any test makes its frame from the frame config.
  static void SetUpTestSuite() {
    ZibbleRaiders::App::Module();
    Sim::RegisterGameTypes();
  }
  Zr::Engine::World world;
  Simkit::Frame frame{Sim::MakeFrameConfig()};
  std::shared_ptr<LocalPlayer> local = std::make_shared<LocalPlayer>();
  std::shared_ptr<DI::EngineServiceProvider> provider;

  void SetUp() override {
    local->Current = &frame;
    local->Player = frame.Create();
    local->Character = frame.Create();
    // The component has to be there from the start, because the vehicle test writes PilotedVehicle
    // straight into it through frame.Get.
    frame.Add(local->Character, Sim::Character{});
    DI::EngineServiceCollection services(&world);
    // A local copy of the pointer lets the factory capture it without capturing the fixture. It is
    // still the same object, so what a test later writes through local reaches whoever was given
    // the service.
    auto player = local;
    services.AddSingleton<ZibbleRaiders::Managers::IGameplayManager>([player](auto&) { return player; });
    services.AddSingleton<ZibbleRaiders::Items::Settings::ITeamColors>(
        [](auto&) { return std::make_shared<Colours>(); });
    provider = services.BuildProvider();
  }

  GameObject& Object(const std::string& name, GameObject* parent = nullptr) {
    return world.CreateUIObject(name, parent != nullptr ? &parent->GetTransform() : nullptr);
  }
  // A meter with its icon's fill, hidden as the template has it.
  RevitalMeter& Meter(GameObject& parent) {
    // Starts inactive, so a meter found active afterwards was switched on by the indicator under
    // test and not by its creation.
    GameObject& object = Object("Revital", &parent);
    auto& meter = object.AddComponent<RevitalMeter>();
    meter.m_iconCanvasGroup = &object.AddComponent<Zr::Engine::UI::CanvasGroup>();
    meter.m_iconFillImage = &Object("Fill", &object).AddComponent<Zr::Engine::UI::Image>();
    // Half a second gives the fades round numbers: a step of 0.25 leaves an alpha of 0.5, and
    // steps adding up to more than 0.5 end the fade.
    meter.m_fadeTime = 0.5f;
    object.SetActive(false);
    return meter;
  }
  template <class T>
  T& Indicator(GameObject& object) {
    // The component is added before the injection, since TryInject is given the object and serves
    // what is on it. The meters and images are assigned by the caller afterwards, but before Init.
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    auto& indicator = object.AddComponent<T>();
    EXPECT_TRUE(provider->TryInject(object));
    return indicator;
  }
  // The owner is a player entity, not the character that player controls; the two are separate
  // entities in SetUp.
  void Own(EntityRef e, EntityRef player) {
    Sim::Owner owner{};
    owner.OwnerPlayer = player;
    frame.Add(e, owner);
  }
  EntityRef Entity(int32_t team) {
    const EntityRef e = frame.Create();
    Sim::Team t{};
    t.TeamId = team;
    frame.Add(e, t);
    return e;
  }
};

// One indicator and one meter go through all the cases, so each case also shows that the state
// left by the one before is replaced, in both directions.
TEST_F(Overhead, AnEngineerSeesTheRepairOfEveryVehicleButAnEnemysAndTheOneItSitsIn) {
  GameObject& object = Object("Vehicle");
  RevitalMeter& meter = Meter(object);
  auto& indicator = Indicator<VehicleIndicator>(object);
  indicator.m_revitalMeter = &meter;
  const EntityRef vehicle = Entity(1);
  frame.Add(vehicle, Sim::Vehicle{});
  Sim::Health health{};
  // A quarter of the maximum: 60 / 240 = 0.25, the fill expected in each case that shows the
  // meter.
  health.Amount = 60;
  health.MaxAmount = 240;
  frame.Add(vehicle, health);
  const EntityRef turret = Entity(1);  // a part of the vehicle with a seat of its own
  Sim::Child part{};
  part.ParentEntity = vehicle;
  // The link to the vehicle is what sets the turret apart from the entity below, which has the
  // same team but no parent. Piloting the turret counts as sitting in the vehicle, piloting the
  // other does not.
  frame.Add(turret, part);
  const EntityRef elsewhere = Entity(1);

  struct Case {
    const char* what;
    Sim::Class localClass;
    int32_t vehicleTeam;
    EntityRef piloted;
    bool shown;
  };
  // Each row differs from the first in one value only, the class, the vehicle's team or the
  // piloted entity, so a failing row names the rule that broke.
  const Case cases[] = {
      {"a teammate's vehicle", Sim::Class::Engineer, 1, EntityRef::None, true},
      {"a neutral vehicle", Sim::Class::Engineer, 0, EntityRef::None, true},
      {"while piloting another", Sim::Class::Engineer, 1, elsewhere, true},
      {"an enemy's vehicle", Sim::Class::Engineer, 2, EntityRef::None, false},
      {"the vehicle it pilots", Sim::Class::Engineer, 1, vehicle, false},
      {"the vehicle whose part it pilots", Sim::Class::Engineer, 1, turret, false},
      {"seen by an assault", Sim::Class::Assault, 1, EntityRef::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    local->Class = c.localClass;
    // Get gives a reference into the frame, so the vehicle and the character are changed in place
    // and keep their entities from case to case.
    frame.Get<Sim::Team>(vehicle).TeamId = c.vehicleTeam;
    frame.Get<Sim::Character>(local->Character).PilotedVehicle = c.piloted;
    indicator.Init(frame, vehicle);
    indicator.Refresh(frame);
    EXPECT_EQ(meter.GetGameObject().ActiveSelf(), c.shown);
    // The fill is compared only where the meter is shown; for a hidden meter its value is left
    // open.
    if (c.shown) {
      EXPECT_FLOAT_EQ(ImageFill(meter.m_iconFillImage.Get()), 0.25f);
    }
  }
  // No local character (dead, or not spawned yet): nothing to repair with.
  local->Character = EntityRef::None;
  indicator.Refresh(frame);
  EXPECT_FALSE(meter.GetGameObject().ActiveSelf());
}

// The steps build on each other: one site goes from in progress to built and back, and the fade
// time that has passed carries over from one step to the next.
TEST_F(Overhead, ABuildableShowsItsProgressToATeammateEngineerAndACompleteOneFadesOutFull) {
  GameObject& object = Object("Buildable");
  RevitalMeter& meter = Meter(object);
  GameObject& healthObject = Object("Health", &object);
  auto& health = healthObject.AddComponent<HealthMeter>();
  health.m_fillImage = &Object("Fill", &healthObject).AddComponent<Zr::Engine::UI::Image>();
  auto& indicator = Indicator<BuildableIndicator>(object);
  indicator.m_revitalMeter = &meter;
  indicator.m_healthMeter = &health;
  const EntityRef site = Entity(1);
  Sim::Buildable buildable{};
  // 30 of 100 gives the fill of 0.3 expected while the site is being built.
  buildable.ProgressAmount = 30;
  buildable.ProgressRequireAmount = 100;
  frame.Add(site, buildable);
  indicator.Init(frame, site);
  // Init alone must leave the build meter hidden; it appears with the first Refresh. The site has
  // no Health component, and the health meter is expected to be off as well.
  EXPECT_FALSE(meter.GetGameObject().ActiveSelf());
  EXPECT_FALSE(healthObject.ActiveSelf());

  indicator.Refresh(frame);
  ASSERT_TRUE(meter.GetGameObject().ActiveSelf());
  EXPECT_FLOAT_EQ(ImageFill(meter.m_iconFillImage.Get()), 0.3f);
  EXPECT_EQ(meter.m_iconFillImage->Color(), meter.m_inProgressColor);
  // Half of the fade time of 0.5 passes, so the alpha falls from 1 to 0.5. The refresh that
  // follows has to bring it back to 1.
  meter.Step(0.25f);
  EXPECT_FLOAT_EQ(meter.m_iconCanvasGroup->Alpha(), 0.5f);
  indicator.Refresh(frame);  // still building: the fade starts again
  EXPECT_FLOAT_EQ(meter.m_iconCanvasGroup->Alpha(), 1.0f);

  // Built: full, in the complete colour, and it fades out although it is refreshed every frame.
  frame.Get<Sim::Buildable>(site).BuiltEntity = Entity(1);
  // ProgressAmount is still 30, so the full fill has to come from BuiltEntity being set; the
  // progress alone would give 0.3 again.
  indicator.Refresh(frame);
  EXPECT_FLOAT_EQ(ImageFill(meter.m_iconFillImage.Get()), 1.0f);
  EXPECT_EQ(meter.m_iconFillImage->Color(), meter.m_completeColor);
  // 0.3 of the 0.5 seconds leaves the meter active, and the second 0.3 makes 0.6 and ends the
  // fade. Had the refresh in between restarted it, 0.2 seconds would remain and the meter would
  // still be active at the end.
  meter.Step(0.3f);
  indicator.Refresh(frame);
  EXPECT_TRUE(meter.GetGameObject().ActiveSelf());
  meter.Step(0.3f);
  EXPECT_FALSE(meter.GetGameObject().ActiveSelf());

  // Another class, or an enemy's buildable, shows no build progress.
  frame.Get<Sim::Buildable>(site).BuiltEntity = EntityRef::None;
  // BuiltEntity was cleared first, so the site counts as in progress again and the class is the
  // only thing that differs from the case that showed the meter.
  local->Class = Sim::Class::Medic;
  indicator.Refresh(frame);
  EXPECT_FALSE(meter.GetGameObject().ActiveSelf());
  // The class goes back to engineer before the team changes, which leaves the enemy team as the
  // only reason to hide the meter.
  local->Class = Sim::Class::Engineer;
  frame.Get<Sim::Team>(site).TeamId = 2;
  indicator.Refresh(frame);
  EXPECT_FALSE(meter.GetGameObject().ActiveSelf());
}

// No Refresh is called here: Init by itself has to decide whether the arrow shows and in which
// colour.
TEST_F(Overhead, TheOwnerArrowShowsOnlyOverWhatTheLocalPlayerOwnsInItsTeamColour) {
  GameObject& object = Object("Owner");
  auto& arrow = Object("Arrow", &object).AddComponent<Zr::Engine::UI::Image>();
  auto& indicator = Indicator<OwnerIndicator>(object);
  indicator.m_arrow = &arrow;
  const EntityRef turret = Entity(1);
  Own(turret, local->Player);
  indicator.Init(frame, turret);
  EXPECT_TRUE(arrow.GetGameObject().ActiveSelf());
  EXPECT_EQ(arrow.Color(), glm::vec4(0, 0, 1, 1));
  const EntityRef someoneElses = Entity(1);
  // A newly created entity stands for another player. The thing is still of team 1, so being on
  // the same team is not enough for the arrow.
  Own(someoneElses, frame.Create());
  // The same indicator is pointed at another entity, so Init has to switch off the arrow that the
  // first one left on.
  indicator.Init(frame, someoneElses);
  EXPECT_FALSE(arrow.GetGameObject().ActiveSelf());
  const EntityRef nobodys = Entity(1);
  Own(nobodys, EntityRef::None);
  local->Player = EntityRef::None;  // no local player yet: a none owner is not the local one
  indicator.Init(frame, nobodys);
  EXPECT_FALSE(arrow.GetGameObject().ActiveSelf());
}

TEST_F(Overhead, VehiclesAndBuildablesGetTheirOwnIndicatorsFromTheSecondFrame) {
  GameObject& eye = world.CreateGameObject("Camera");
  auto& camera = eye.AddComponent<Zr::Engine::Camera>();
  GameObject& layer = Object("Indicators");
  // The component type appears only in the return type and cannot be deduced from the arguments,
  // which is why the calls below name it through operator().
  auto templateOf = [&]<class T>(const char* name) -> T& {
    GameObject& look = Object(name, &layer);
    auto& indicator = look.AddComponent<T>();
    look.SetActive(false);
    return indicator;
  };
  auto& characterLook = templateOf.operator()<CharacterIndicator>("Character");
  auto& vehicleLook = templateOf.operator()<VehicleIndicator>("Vehicle");
  // The layer stays off while its component is added, given its templates and injected. It is
  // switched on only afterwards, so whatever the component does on becoming active finds all of
  // them in place.
  layer.SetActive(false);
  auto& indicators = layer.AddComponent<OverheadIndicators>();
  indicators.m_characterIndicatorTemplate = &characterLook;
  indicators.m_vehicleIndicatorTemplate = &vehicleLook;
  ASSERT_TRUE(provider->TryInject(layer));
  layer.SetActive(true);

  // Turns a horizontal viewport position into a world position at half height and a depth of 10,
  // so the entities are in view wherever the camera stands.
  auto place = [&](EntityRef e, float x) {
    Simkit::Transform3D t{};
    const glm::vec3 at = camera.ViewportToWorldPoint({x, 0.5f, 10.0f});
    // The raw fixed-point value is the number times 65536, rounded to the nearest integer: 1.5
    // becomes 98304.
    auto fp = [](float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0f))); };
    t.Position = {fp(at.x), fp(at.y), fp(at.z)};
    frame.Add(e, t);
  };
  // The viewport runs from 0 to 1, so 0.3, 0.5 and 0.7 put the three entities inside it and apart
  // from each other.
  place(local->Character, 0.3f);
  const EntityRef vehicle = Entity(1);
  frame.Add(vehicle, Sim::Vehicle{});
  place(vehicle, 0.5f);
  const EntityRef site = Entity(1);
  frame.Add(site, Sim::Buildable{});
  place(site, 0.7f);

  // Without a buildable template buildables are no markers.
  const auto markers = indicators.MarkersOf(frame);
  // The local character counts as a marker too and comes before the vehicle. The size check is
  // fatal because the lines below index into the list.
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].Type, OverheadIndicators::Kind::Character);
  EXPECT_EQ(markers[1].Entity, vehicle);
  EXPECT_EQ(markers[1].Type, OverheadIndicators::Kind::Vehicle);

  // The same markers are stepped twice, so the indicators that appear after the second step cannot
  // come from a change in the frame.
  indicators.Step(markers, &camera, &frame);
  EXPECT_EQ(indicators.IndicatorOf(vehicle), nullptr) << "the first frame has no answers yet";
  indicators.Step(markers, &camera, &frame);
  // Fatal on null, since the last check of the test calls through this pointer.
  ASSERT_NE(indicators.IndicatorOf(vehicle), nullptr);
  // IndicatorOf gives a type common to all indicators, so the cast is what tells which template
  // was used for the entity.
  EXPECT_NE(dynamic_cast<VehicleIndicator*>(indicators.IndicatorOf(vehicle)), nullptr);
  EXPECT_NE(dynamic_cast<CharacterIndicator*>(indicators.IndicatorOf(local->Character)), nullptr);
  EXPECT_EQ(indicators.IndicatorOf(vehicle)->Entity(), vehicle);
}

}  // namespace
