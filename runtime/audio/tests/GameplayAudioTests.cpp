// The match's sound rules: which sound an event plays, for whom and where.
#include "PlayerFixture.h"

#include "ZibbleRaiders/Audio/GameplayAudio.h"

#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/EntityViewBehaviours.h>
#include <ZibbleRaiders/EntityViews/ViewEvents.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

using namespace ZibbleRaiders::Audio;
using namespace ZibbleRaiders::Audio::Testing;
namespace Sim = ZibbleRaiders::Simulation;
namespace Managers = ZibbleRaiders::Managers;
using Simkit::EntityRef;

// The views of the match, by entity, and the local player.
class FakeMatch final : public Managers::IGameplayManager, public Managers::IEntityViewCache {
 public:
  // Keyed by the entity's raw value. The pointers own nothing: the views belong to game objects of
  // the world.
  std::map<std::uint64_t, Simkit::EntityView*> Views;
  EntityRef LocalPlayer = EntityRef::None;

  // An entity without an entry gives null, which is how a test stages a victim that has no view.
  Simkit::EntityView* GetView(EntityRef entity) override {
    auto at = Views.find(entity.Raw());
    return at == Views.end() ? nullptr : at->second;
  }
  // The interface asks a const method for a mutable cache. This one object plays both roles, so it
  // returns itself with the const cast away.
  Managers::IEntityViewCache* EntityViewCache() const override { return const_cast<FakeMatch*>(this); }
  EntityRef LocalPlayerEntity() const override { return LocalPlayer; }

  // From here on the members only satisfy the interface: they do nothing or return null, zero,
  // false or no entity.
  void UpdateViews(Simkit::SessionRunner&) override {}
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  void Deinit() override {}
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return nullptr; }
  Simkit::Frame* Predicted() const override { return nullptr; }
  Managers::IGameplayCamera* GameplayCamera() const override { return nullptr; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  EntityRef LocalCharacterEntity() const override { return EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return {}; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return nullptr; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

// A character's audio controller as the gameplay sounds see it.
class FakeCharacterAudio final : public Zr::Engine::Behaviour, public ICharacterAudio {
 public:
  std::shared_ptr<const AudioEvent> Death, Scream;
  // Damage is counted rather than played, so it never shows up among the clips that Playing()
  // lists.
  int DamageSounds = 0;
  std::shared_ptr<const AudioEvent> DeathAudio() override { return Death; }
  std::shared_ptr<const AudioEvent> DeathScreamAudio() override { return Scream; }
  void PlayTakeDamageSound() override { ++DamageSounds; }
};

// Builds a match with one victim and a running GameplayAudioSystem. A test raises an event and
// compares Playing() with the clip names it expects. Each sound event made here holds a single
// clip with its own name, so the name alone tells which event was played.
struct GameplayAudioFixture : PlayerFixture {
  std::shared_ptr<FakeMatch> Match = std::make_shared<FakeMatch>();
  GameplayAudioSystem* System = nullptr;
  FakeCharacterAudio* VictimAudio = nullptr;
  Zr::Engine::GameObject* Victim = nullptr;
  const EntityRef VictimEntity = EntityRef{3, 1};
  const EntityRef LocalPlayer = EntityRef{10, 1};
  const EntityRef OtherPlayer = EntityRef{11, 1};

  GameplayAudioFixture() {
    W.Assets().AddText("sounds/Confirm", Wav(0.1f, kRate / 4));
    W.Assets().AddText("sounds/Enter", Wav(0.1f, kRate / 4));
    W.Assets().AddText("sounds/Spawn", Wav(0.1f, kRate / 4));
    for (auto [address, clip] : {std::pair{"Audio/Gameplay/KillConfirmation", "sounds/Confirm"},
                                 std::pair{"Audio/Gameplay/VehicleEnter", "sounds/Enter"},
                                 std::pair{"Audio/Gameplay/VehicleSpawn", "sounds/Spawn"}})
      W.Assets().AddText(address, std::string(R"({"type": "ZibbleRaiders.Audio.AudioEvent", "fields": {
          "m_clips": [{"clip": ")") + clip +
                                      R"("}], "m_mixer": "Sfx"}})");
    // The config gives the addresses of the events registered above, so a vehicle entry should be
    // heard as "Enter", a vehicle spawn as "Spawn" and a confirmed kill as "Confirm".
    W.Assets().AddText("Audio/Gameplay/CommonAudioConfig",
                       R"({"type": "ZibbleRaiders.Audio.CommonAudioConfig",
        "fields": {"m_vehicleEnterAudio": "Audio/Gameplay/VehicleEnter",
                   "m_vehicleSpawnAudio": "Audio/Gameplay/VehicleSpawn",
                   "m_killconfirmationAudio": "Audio/Gameplay/KillConfirmation"}})");
    AddListener();
    Start();
    Match->LocalPlayer = LocalPlayer;
    Victim = &W.CreateGameObject("Victim");
    // KillSounds compares the position of every live voice with this point, so the two must change
    // together.
    Victim->GetTransform().SetPosition({2, 0, 1});
    Victim->AddComponent<Simkit::EntityView>().EntityRef = VictimEntity;
    VictimAudio = &Victim->AddComponent<FakeCharacterAudio>();
    VictimAudio->Death = Event(Level(0.1f, 1.0f, "Death"));
    VictimAudio->Scream = Event(Level(0.1f, 1.0f, "Scream"));
    // The match finds the victim only through this entry; a view component on the object is not
    // enough.
    Match->Views[VictimEntity.Raw()] = Victim->GetComponent<Simkit::EntityView>();
    auto& setup = W.CreateGameObject("Setup");
    System = &setup.AddComponent<GameplayAudioSystem>();
    // The shared pointer is built on an empty owner, so it points at the fixture's Player without
    // ever deleting it. The system must therefore be gone before Player is, which the destructor
    // sees to.
    System->SetServices(std::shared_ptr<IAudioPlayer>(std::shared_ptr<void>(), Player.get()), Match);
    System->SetCommonAudio("Audio/Gameplay/CommonAudioConfig");
    Frame();  // the system starts and subscribes
  }
  // Runs before the base fixture is torn down, while the player the system points to still exists.
  // It dereferences System, so a test that destroys the system itself has to put a new one in its
  // place.
  ~GameplayAudioFixture() override { W.Destroy(System->GetGameObject()); }
  // The clips playing, voice by voice, and whether each follows the victim.
  std::vector<std::string> Playing() const {
    std::vector<std::string> clips;
    // Handles that are no longer alive are skipped. The names come in the order of the player's
    // handles, and the tests compare that order too, as in {"Death", "Confirm"}.
    for (const auto& v : Player->FixedAudioHandles())
      if (v->IsAlive()) clips.push_back(v->Source()->Clip()->Name());
    return clips;
  }
  Sim::DamageInfo Kill(Sim::DamageType type, EntityRef source) const {
    // Value-initialised, so the fields not set here are zero rather than leftovers. The damage
    // test uses the same record for a hit that does not kill.
    Sim::DamageInfo d{};
    d.DamageType = type;
    d.SourcePlayer = source;
    d.TargetEntity = VictimEntity;
    return d;
  }
};

struct KillCase {
  std::string Name;
  Sim::DamageType Type;
  int Source;  // 0: nobody, 1: the local player, 2: another player
  bool LocalPlayerExists = true;
  std::vector<std::string> Expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.Name; }

// The test base already comes in through the fixture, so only the parameter interface is added;
// TestWithParam would bring in a second one. The empty TestBody makes the struct concrete, and the
// class made by TEST_P overrides it.
struct KillSounds : GameplayAudioFixture, ::testing::WithParamInterface<KillCase> {
  void TestBody() override {}
};

TEST_P(KillSounds, DeathSoundThenTheConfirmationOfTheLocalPlayersKill) {
  const KillCase& c = GetParam();
  // With no local player and source 0, both references are EntityRef::None and so equal. The row
  // expects {"Death"} alone, which shows that this equality must not count as the local player's
  // kill.
  if (!c.LocalPlayerExists) Match->LocalPlayer = EntityRef::None;
  const EntityRef source = c.Source == 0 ? EntityRef::None : c.Source == 1 ? LocalPlayer : OtherPlayer;
  Sim::EventCharacterKilled e{};
  e.DamageInfo = Kill(c.Type, source);
  RaiseSimEvent(e);
  // No frame is stepped after the event: the sounds have to start while it is being handled.
  EXPECT_EQ(Playing(), c.Expected);
  // Both follow the victim's view.
  for (const auto& v : Player->FixedAudioHandles())
    if (v->IsAlive()) {
      EXPECT_EQ(v->Source()->GetTransform().Position(), glm::vec3(2, 0, 1));
    }
}

// The damage type picks the first sound, Scream for DamageZone and Death for the other types
// listed; a kill by the local player adds Confirm after it. A row's name becomes part of the
// test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, KillSounds,
    ::testing::Values(
        KillCase{"ZoneKillScreams", Sim::DamageType::DamageZone, 0, true, {"Scream"}},
        KillCase{"BulletKillByAnotherDies", Sim::DamageType::Bullet, 2, true, {"Death"}},
        KillCase{"ExplosionByAnotherDies", Sim::DamageType::Explosion, 2, true, {"Death"}},
        KillCase{"LocalPlayersKillIsConfirmed", Sim::DamageType::Bullet, 1, true, {"Death", "Confirm"}},
        KillCase{"LocalPlayersZoneKillScreamsAndIsConfirmed",
                 Sim::DamageType::DamageZone,
                 1,
                 true,
                 {"Scream", "Confirm"}},
        // Nobody's kill is never the local player's, even before the local player exists.
        KillCase{"NobodysKillWithoutALocalPlayerIsNotConfirmed", Sim::DamageType::Kick, 0, false, {"Death"}}),
    [](const ::testing::TestParamInfo<KillCase>& row) { return row.param.Name; });

TEST_F(GameplayAudioFixture, AVictimWithoutAViewOrAudioControllerIsSilentConfirmationIncluded) {
  Sim::EventCharacterKilled e{};
  // The local player is the killer on purpose. With a complete victim this kill gives {"Death",
  // "Confirm"}, so an empty list shows that the confirmation is dropped along with the death
  // sound.
  e.DamageInfo = Kill(Sim::DamageType::Bullet, LocalPlayer);
  Match->Views.clear();
  RaiseSimEvent(e);
  EXPECT_TRUE(Playing().empty());
  auto& bare = W.CreateGameObject("Bare");
  // Now the view is found, but its object carries no ICharacterAudio, which is the second way to
  // end in silence.
  Match->Views[VictimEntity.Raw()] = &bare.AddComponent<Simkit::EntityView>();
  RaiseSimEvent(e);
  EXPECT_TRUE(Playing().empty());
}

TEST_F(GameplayAudioFixture, DamageAndVehicleSeatsPlayAtTheCharacterAndStopWithTheSystem) {
  Sim::EventDamageDealt damage{};
  damage.DamageInfo = Kill(Sim::DamageType::Bullet, OtherPlayer);
  RaiseSimEvent(damage);
  // The hit goes to the character's own audio controller, so it adds nothing to the player's
  // voices counted further down.
  EXPECT_EQ(VictimAudio->DamageSounds, 1);

  Sim::EventVehicleEntered entered{};
  entered.CharacterEntity = VictimEntity;
  RaiseSimEvent(entered);
  Sim::EventVehicleSeatChanged seat{};
  seat.CharacterEntity = VictimEntity;
  RaiseSimEvent(seat);
  Sim::EventVehicleExited exited{};
  exited.CharacterEntity = VictimEntity;
  RaiseSimEvent(exited);
  // Entering, changing seat and leaving share the one vehicle sound, so three events give three
  // "Enter" voices.
  EXPECT_EQ(Playing(), (std::vector<std::string>{"Enter", "Enter", "Enter"}));

  // Gone with its match set-up: nothing more is heard from it.
  Player->FreeAllHandles();
  W.Destroy(System->GetGameObject());
  Frame();
  RaiseSimEvent(damage);
  RaiseSimEvent(entered);
  EXPECT_EQ(VictimAudio->DamageSounds, 1);
  EXPECT_TRUE(Playing().empty());
  // The old pointer dangles once its object is destroyed, and the fixture's destructor would
  // dereference it. This replacement gets no services and exists only to be destroyed there.
  System = &W.CreateGameObject("Again").AddComponent<GameplayAudioSystem>();  // for the fixture's end
}

// A vehicle's view, once bound, announces it; its spawn sound plays where it stands.
TEST_F(GameplayAudioFixture, ABoundVehicleViewPlaysItsSpawnSoundWhereItStands) {
  auto& vehicle = W.CreateGameObject("Vehicle");
  vehicle.GetTransform().SetPosition({5, 0, 0});
  auto& view = vehicle.AddComponent<ZibbleRaiders::VehicleView>();
  // The vehicle is not entered in Match->Views; the event itself carries its view. The sound is
  // expected as soon as Send returns, without a frame in between.
  Managers::EventManager::Send(ZibbleRaiders::EventVehicleInit::Create(nullptr, &view));
  EXPECT_EQ(Playing(), (std::vector<std::string>{"Spawn"}));
}

}  // namespace
