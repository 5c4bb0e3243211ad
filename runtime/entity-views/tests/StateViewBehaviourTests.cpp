/*
 * Checks view behaviours that draw simulation state, each on its own and without the view cache.
 * The fixture puts one entity in a small frame, instantiates a template written as JSON, binds its
 * view to the entity by hand and hands it a stub manager that serves this frame as both verified
 * and predicted. The tests then call the instantiate event or Refresh themselves and read the
 * result from transforms, particle systems and material properties. The last two tests cover
 * objects made from the pools and the fixed type indexes of pooled components.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Engine/Particles.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Rendering/MaterialUtil.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/EntityViews/CustomEntityViews.h"
#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"

using namespace ZibbleRaiders;
namespace Sim = ZibbleRaiders::Simulation;

namespace {

// Rounds to the nearest raw value with 16 fractional bits, so 0.5 becomes 32768. The product is
// taken in double, which keeps the float's full precision.
Simkit::FP Fp(float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(v * 65536.0))); }

// Being a Behaviour, it can sit on a game object, whose transform then gives the camera position;
// the interface lets the manager stub return it. The empty UpdateCamera leaves the position where
// the test put it.
class StillCamera final : public Zr::Engine::Behaviour, public Managers::IGameplayCamera {
 public:
  void UpdateCamera() override {}
  Managers::WorldPoint PointAhead(double) const override { return {}; }
};

// Answers with one frame for both verified and predicted, so the views under test see no
// difference between them. What these tests don't need is returned as null or None.
class OneFrame final : public Managers::IGameplayManager {
 public:
  // Not owned: the fixture keeps the frame and sets this pointer once the frame exists.
  Simkit::Frame* Current = nullptr;
  Managers::IGameplayCamera* Camera = nullptr;
  // The team cases below are written from the viewpoint of team 1.
  int32_t LocalTeam = 1;
  GOCS::GOCSystem* Pools = nullptr;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  Managers::IEntityViewCache* EntityViewCache() const override { return nullptr; }
  Managers::IGameplayCamera* GameplayCamera() const override { return Camera; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  Simkit::EntityRef LocalPlayerEntity() const override { return Simkit::EntityRef::None; }
  Simkit::EntityRef LocalCharacterEntity() const override { return Simkit::EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  GOCS::GOCSystem* GOCS() const override { return Pools; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return LocalTeam; }
  bool TryGetLocalTeamId(int32_t& t) const override {
    t = LocalTeam;
    return true;
  }
};

// Only the UI colour depends on the team: red for team 2 and blue for the others. The remaining
// getters return white, so a red result proves both the right team and the right getter.
class OneColour final : public Items::Settings::ITeamColors {
 public:
  Items::Settings::Color GetMainColor(int32_t) const override { return glm::vec4(1.0f); }
  Items::Settings::Color GetUIColor(int32_t team) const override {
    return team == 2 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 1, 1);
  }
  Items::Settings::Color GetHDRColor(int32_t) const override { return glm::vec4(1.0f); }
  Items::Settings::Color GetParticleColor(int32_t) const override { return glm::vec4(1.0f); }
  Items::Settings::Color GetTrailColor(int32_t) const override { return glm::vec4(1.0f); }
};

// The frame is held by pointer because it can only be made in the constructor body, after the
// component types have been registered.
struct Fixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Simkit::AssetDB Assets;
  Sim::RuntimeConfig Runtime;
  std::unique_ptr<Simkit::Frame> Frame;
  std::shared_ptr<OneFrame> Manager = std::make_shared<OneFrame>();

  Fixture() {
    static const bool once = [] {
      EntityViews::Module();
      Sim::RegisterGameTypes();
      return true;
    }();
    (void)once;
    Simkit::FrameConfig c;
    c.PlayerCount = 1;
    c.MaxEntities = 64;
    c.HeapReserve = uint64_t{4} << 20;
    Frame = std::make_unique<Simkit::Frame>(c);
    Frame->Context() = {nullptr, &Assets, &Runtime, nullptr};
    Manager->Current = Frame.get();
  }

  // A copy of the template, its view bound to the entity.
  template <class T>
  T& Make(const std::string& address, const std::string& json, Simkit::EntityRef entity) {
    // The template needs an EntityView and the wanted behaviour on its root, since both are looked
    // up there. Materials and other templates it names must have been added before this call.
    World.Assets().AddText(address, json);
    auto& o = World.Instantiate(*World.Assets().Load<Zr::Engine::Template>(address));
    // Bound directly, without a cache, so nobody raises the view's instantiate event; tests that
    // depend on it call OnEntityInstantiated themselves.
    o.GetComponent<Simkit::EntityView>()->EntityRef = entity;
    T* behaviour = o.GetComponent<T>();
    EXPECT_NE(behaviour, nullptr);
    behaviour->SetGameplayManager(Manager);
    return *behaviour;
  }
};

// Who sees a spawn point's countdown: its own team or everyone for a neutral point, near the
// camera, while the point is enabled and waits for its next spawn.
TEST(SpawnpointView, ShowsTheCountdownOnlyWhereTheRulesSay) {
  // Each case differs from a shown one in a single condition, so a failure points at the rule that
  // broke. Being enabled is expressed by the presence of the Enabled component and not by a value.
  struct Case {
    const char* name;
    int32_t team;
    float distance;
    bool enabled;
    bool spawnedAlive;
    bool shown;
  };
  // The limit is inclusive: at a distance of 30 the countdown is still shown, at 30.5 it is
  // hidden. Team 0 is neutral and visible to team 1, while team 2 is not.
  const Case cases[] = {
      {"own team near", 1, 10.0f, true, false, true},
      {"neutral near", 0, 10.0f, true, false, true},
      {"other team", 2, 10.0f, true, false, false},
      {"at the cull distance", 1, 30.0f, true, false, true},
      {"past the cull distance", 1, 30.5f, true, false, false},
      {"disabled", 1, 10.0f, false, false, false},
      {"spawned entity alive", 1, 10.0f, true, true, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto& cameraObject = f.World.CreateGameObject("Camera");
    f.Manager->Camera = &cameraObject.AddComponent<StillCamera>();
    // The view stays at the origin, so the camera's z is the distance between them.
    cameraObject.GetTransform().SetPosition({0.0f, 0.0f, c.distance});
    const Simkit::EntityRef point = f.Frame->Create();
    Sim::Spawnpoint sp{};
    // With a delay of 4 and 1 still on the timer, three quarters of the wait is over, which gives
    // the 0.75 expected below.
    sp.SpawnDelay = Fp(4.0f);
    sp.SpawnTimer = Fp(1.0f);
    // The reference points to an entity that exists in the frame, which counts as alive. Otherwise
    // it keeps its default and the point is waiting.
    if (c.spawnedAlive) sp.SpawnedEntity = f.Frame->Create();
    f.Frame->Add(point, sp);
    f.Frame->Add(point, Sim::Team{c.team});
    if (c.enabled) f.Frame->Add(point, Sim::Enabled{});
    auto& view = f.Make<SpawnpointView>("Views/Point", R"({"name": "Point", "components": [
        {"type": "Simkit.EntityView"},
        {"type": "ZibbleRaiders.SpawnpointView", "fields": {"m_timerRoot": {"ref": "Timer"},
                                                            "m_timerImage": {"ref": "Timer/Ring"}}}],
        "children": [{"name": "Timer", "children": [{"name": "Ring", "components": [
            {"type": "Engine.MeshRenderer", "fields": {"m_materials": []}}]}]}]})",
                                        point);
    // The colours are supplied before the instantiate event, so they are there when the view sets
    // itself up.
    view.SetTeamColors(std::make_shared<OneColour>());
    view.OnEntityInstantiated(nullptr);
    view.Refresh();
    Zr::Engine::Transform* timer = view.GetTransform().Find("Timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->GetGameObject().ActiveSelf(), c.shown) << c.name;
    if (c.shown) {
      // The fill is (4 - 1) / 4. The ring has no image to fill, so the same amount must show up as
      // its local x scale. Hidden countdowns are not checked for it.
      EXPECT_FLOAT_EQ(view.FillAmount(), 0.75f) << c.name;
      EXPECT_FLOAT_EQ(timer->Find("Ring")->LocalScale().x, 0.75f) << c.name;
    }
  }
}

TEST(MortarStrikeZoneView, SizesTheZoneByItsExplosionAndTintsItByTeam) {
  Fixture f;
  auto explosion = std::make_unique<Simkit::EntityPrototype>();
  // The template refers to this prototype by its id, 700, and the view takes the radius from the
  // explosion component inside it.
  explosion->Id = 700;
  explosion->Path = "Strike/Explosion";
  auto prototype = std::make_unique<Sim::ExplosionPrototype>();
  prototype->Radius = Fp(6.0f);
  explosion->Components.push_back(std::move(prototype));
  f.Assets.Add(std::move(explosion));
  const Simkit::EntityRef zone = f.Frame->Create();
  // Team 2, while the local team is 1, so the tint has to come from the zone's own team.
  f.Frame->Add(zone, Sim::Team{2});
  f.World.Assets().AddText("m/Circle", R"({"name": "Circle", "shader": "Unlit", "properties": {}})");
  auto& view = f.Make<MortarStrikeZoneView>("Views/Strike", R"({"name": "Strike", "components": [
      {"type": "Simkit.EntityView"},
      {"type": "ZibbleRaiders.MortarStrikeZoneView", "fields": {"m_zoneTransform": {"ref": "Zone"},
          "m_smokeParticleSystem": {"ref": "Smoke"}, "m_areaCircleRenderer": {"ref": "Zone"},
          "m_explosionPrototype": 700}}],
      "children": [{"name": "Zone", "transform": {"scale": [1, 0.2, 1]},
                    "components": [{"type": "Engine.MeshRenderer", "fields": {"m_materials": ["m/Circle"]}}]},
                   {"name": "Smoke", "components": [{"type": "Engine.ParticleSystem"}]}]})",
                                            zone);
  view.SetTeamColors(std::make_shared<OneColour>());
  view.OnEntityInstantiated(nullptr);
  Zr::Engine::Transform* area = view.GetTransform().Find("Zone");
  // The radius of 6 is put into x and z as it is, not doubled to a diameter, and the height of 0.2
  // from the template is kept.
  EXPECT_EQ(area->LocalScale(), glm::vec3(6.0f, 0.2f, 6.0f));
  const glm::vec4 red{1, 0, 0, 1};
  EXPECT_EQ(view.GetTransform()
                .Find("Smoke")
                ->GetGameObject()
                .GetComponent<Zr::Engine::ParticleSystem>()
                ->Main()
                .StartColor,
            red);
  auto* renderer = area->GetGameObject().GetComponent<Zr::Engine::Renderer>();
  // Read through MaterialUtil for this one renderer, which is where the view's tint is expected
  // rather than in the material text, which has no properties.
  EXPECT_EQ(Rendering::MaterialUtil::GetColor(*renderer, Rendering::ShaderPropertyNameIds::TeamColor()), red);
}

// Thrusters are made once per thruster of the config; their rates and the glow follow the hover
// power, and a frame with the same power touches nothing.
TEST(HoverVehicleView, FollowsTheHoverPowerAndLeavesAnUnchangedPowerAlone) {
  // Numbers chosen so that each product is distinct: at half power the flame's 40 becomes 20, the
  // dust's 8 becomes 4 and the glow's 2 becomes 1.
  Fixture f;
  auto config = std::make_unique<Sim::HoverVehicleConfig>();
  config->Id = 600;
  config->Path = "Vehicles/Hover";
  Sim::HoverThruster front{}, back{};
  front.Position = {Fp(0.0f), Fp(0.0f), Fp(1.0f)};
  front.Distance = Fp(0.5f);
  back.Position = {Fp(0.0f), Fp(0.0f), Fp(-1.0f)};
  back.Distance = Fp(0.5f);
  config->HoverThrusters = {front, back};
  f.Assets.Add(std::move(config));
  const Simkit::EntityRef tank = f.Frame->Create();
  Sim::Vehicle vehicle{};
  // The reference is typed to the base config, but id 600 is a hover config, and the thruster list
  // exists only in that derived type.
  vehicle.VehicleConfig = Simkit::AssetRef<Sim::VehicleConfig>{600};
  f.Frame->Add(tank, vehicle);
  Sim::HoverVehicleStateComponent state{};
  state.HoverPower = Fp(0.5f);
  f.Frame->Add(tank, state);
  f.World.Assets().AddText("p/Flame", R"({"name": "Flame", "components": [
      {"type": "Engine.ParticleSystem", "fields": {"m_emission": {"RateOverTime": 40}}}]})");
  f.World.Assets().AddText("p/Dust", R"({"name": "Dust", "components": [
      {"type": "Engine.ParticleSystem", "fields": {"m_emission": {"RateOverTime": 8}}}]})");
  f.World.Assets().AddText("m/Glow", R"({"name": "Glow", "shader": "Lit",
      "properties": {"_Emission_Generic_Multiplier": 2}})");
  auto& view = f.Make<HoverVehicleView>("Views/Hover", R"({"name": "Hover", "components": [
      {"type": "Simkit.EntityView"}, {"type": "ZibbleRaiders.VehicleView"},
      {"type": "ZibbleRaiders.HoverVehicleView", "fields": {"m_thrusterParticlesTemplate": "p/Flame",
          "m_groundDustParticlesTemplate": "p/Dust", "m_emissiveRenderers": [{"ref": "Body"}]}}],
      "children": [{"name": "Body", "components": [
          {"type": "Engine.MeshRenderer", "fields": {"m_materials": ["m/Glow"]}}]}]})",
                                        tank);
  // The first refresh both creates the particle objects and applies the current power to them.
  view.Refresh();
  ASSERT_EQ(view.ThrusterParticles().size(), 2u);
  ASSERT_EQ(view.GroundDustParticles().size(), 2u);
  // Index 1 is the back thruster, so the particle lists follow the order of the config.
  EXPECT_EQ(view.ThrusterParticles()[1].Get()->GetTransform().LocalPosition(), glm::vec3(0, 0, -1));
  // The dust sits below its thruster by the thruster's distance: y is 0 - 0.5, with z = 1 kept
  // from the front position.
  EXPECT_EQ(view.GroundDustParticles()[0].Get()->GetTransform().LocalPosition(), glm::vec3(0, -0.5f, 1));
  EXPECT_FLOAT_EQ(view.ThrusterParticles()[0].Get()->Emission().RateOverTime, 20.0f);
  EXPECT_FLOAT_EQ(view.GroundDustParticles()[0].Get()->Emission().RateOverTime, 4.0f);
  auto* body = view.GetTransform().Find("Body")->GetGameObject().GetComponent<Zr::Engine::Renderer>();
  const int glow = Rendering::ShaderPropertyNameIds::EmissionGenericMultiplier();
  EXPECT_FLOAT_EQ(Rendering::MaterialUtil::GetFloat(*body, glow), 1.0f);

  // Something else moves the rate; the same power again leaves it.
  view.ThrusterParticles()[0].Get()->Emission().RateOverTime = 99.0f;
  view.Refresh();
  EXPECT_FLOAT_EQ(view.ThrusterParticles()[0].Get()->Emission().RateOverTime, 99.0f);

  f.Frame->GetPointer<Sim::HoverVehicleStateComponent>(tank)->HoverPower = Fp(1.0f);
  view.Refresh();
  EXPECT_EQ(view.ThrusterParticles().size(), 2u);
  // Full power gives the template's 40, not a multiple of the 99 or the 20 set before, so the view
  // scales from a remembered full rate.
  EXPECT_FLOAT_EQ(view.ThrusterParticles()[0].Get()->Emission().RateOverTime, 40.0f);
  EXPECT_FLOAT_EQ(Rendering::MaterialUtil::GetFloat(*body, glow), 2.0f);
}

// Every hand-out of the pooled object makes one more object from the pools, at its pose and
// below the parent it names.
TEST(InstantiateOnStart, MakesItsTemplateFromThePoolsEachTimeItsObjectIsHandedOut) {
  Fixture f;
  auto& setup = f.World.CreateGameObject("Setup");
  auto& gocs = setup.AddComponent<GOCS::GOCSystem>();
  f.World.Assets().AddText("fx/Puff", R"({"name": "Puff"})");
  f.World.Assets().AddText("fx/Spawner", R"({"name": "Spawner", "components": [
      {"type": "ZibbleRaiders.InstantiateOnStart", "fields": {"TemplateToInstantiate": "fx/Puff",
                                                              "SetParent": {"ref": "Socket"}}}],
      "children": [{"name": "Socket"}]})");
  // Kept in a local for the whole test, because both Create calls take a plain pointer to the same
  // template.
  auto spawner = f.World.Assets().Load<Zr::Engine::Template>("fx/Spawner");
  auto& first = gocs.Create(spawner.get(), {1, 2, 3}, glm::quat(1, 0, 0, 0));
  Zr::Engine::Transform* socket = first.GetTransform().Find("Socket");
  ASSERT_EQ(socket->ChildCount(), 1u);
  // The socket is given no offset, so the pose of the spawner, (1, 2, 3), is also where the new
  // object must appear.
  EXPECT_EQ(socket->GetChild(0).Position(), glm::vec3(1, 2, 3));
  gocs.Destroy(first);
  auto& again = gocs.Create(spawner.get(), {4, 0, 0}, glm::quat(1, 0, 0, 0));
  // The same address proves that the object came back from the pool and was not instantiated anew,
  // so a start hook that runs once per object would not be enough.
  EXPECT_EQ(&again, &first);
  // The first puff was not returned along with the spawner and still hangs under the socket, so
  // the second hand-out brings the count to two.
  EXPECT_EQ(socket->ChildCount(), 2u);
}

// Pins the numbers of two pooled types, so a change in the registration that shifts them is
// noticed.
TEST(ComponentTypeIndex, TheViewsPooledTypesTakeTheirGameIndexes) {
  Fixture f;
  // Registration comes before the lookups, so the indexes don't depend on which type happens to be
  // asked for first.
  GOCS::ComponentTypeIndex::EnsureRegistered();
  EXPECT_EQ(GOCS::ComponentTypeIndex::GetComponentTypeIndex<EntityViews::TransformView>(), 1);
  EXPECT_EQ(GOCS::ComponentTypeIndex::GetComponentTypeIndex<ChildOfTargetReferenceView>(), 8);
}

}  // namespace
