#pragma once
// A match world for the game-mode, capture-point, score and vehicle tests: the shipped content
// plus the test's own on a flat floor, players and soldiers made by the population systems with
// the team each test gives them, and deaths raised the way the health system raises them.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

// The events of the frames ticked so far, by id.
struct EventLog {
  struct Entry {
    std::int32_t Id;
    std::int32_t Frame;
    std::vector<std::byte> Bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> Entries;

  void Take(Frame& frame) {
    for (const Simkit::EventRecord& r : frame.Events().Records()) {
      const std::byte* data = frame.Events().Data(r);
      Entries.push_back({r.Id, r.FrameNumber, std::vector<std::byte>(data, data + r.Size)});
    }
    frame.Events().Clear();
  }
  template <typename T>
  std::vector<T> All() const {
    std::vector<T> out;
    for (const Entry& e : Entries)
      if (e.Id == T::Id) {
        T value;
        std::memcpy(static_cast<void*>(&value), e.Bytes.data(), sizeof(T));
        out.push_back(value);
      }
    return out;
  }
  void Clear() { Entries.clear(); }
};

// Loading the text fails with exactly that message and adds nothing.
inline void ExpectContentRejected(const std::string& text, const std::string& message) {
  Simkit::AssetDB db;
  try {
    LoadSimulationContent(text, db);
    ADD_FAILURE() << "loaded: " << text;
  } catch (const Simkit::FormatError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
  EXPECT_EQ(db.Count(), 0u);
}

struct ModesWorld : SimWorld {
  EventLog Events;

  // extraContent: more assets in the content format, loaded after the shipped ones; moreSystems
  // adds systems after the schedule's.
  explicit ModesWorld(const std::string& extraContent = {},
                      const std::function<void(Simkit::SystemSchedule&)>& moreSystems = {})
      : SimWorld(true, [&](Simkit::SystemSchedule& s) {
          BuildSchedule(s);
          if (moreSystems) moreSystems(s);
        }) {
    if (!extraContent.empty()) LoadSimulationContent(extraContent, Assets);
    F->GetSystem<Simkit::Physics::PhysicsSystem3D>().SetStaticWorld(&Floor());
  }

  Frame& Fr() { return *F; }
  // Forgets what was raised so far, queued in the frame or logged.
  void ClearEvents() {
    F->Events().Clear();
    Events.Clear();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Tick();
      Events.Take(*F);
    }
  }
  // Ticks until pred holds (checked after each tick); the number of ticks, or -1 past limit.
  template <typename Pred>
  int StepUntil(Pred&& pred, int limit = 100000) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (pred()) return i;
    }
    return -1;
  }

  // A player entity of the player system, moved to the test's team (0: none).
  EntityRef AddPlayer(std::int32_t team) {
    const EntityRef player = PlayerSystem::CreatePlayerEntity(*F);
    if (team != 0)
      F->Set<Team>(player, Team{team});
    else
      F->Remove<Team>(player);
    return player;
  }
  // The player's soldier standing at position on the floor.
  EntityRef AddCharacter(EntityRef player, FPVector3 position) {
    return PlaceCharacter(*F, player, position, GetTeamId(*F, player));
  }
  void Place(EntityRef entity, FPVector3 position) { F->Get<Transform3D>(entity).Position = position; }

  // An entity from a prototype at a position, with a team when it has one.
  EntityRef Spawn(std::uint64_t prototype, FPVector3 position, std::int32_t team = -1) {
    const EntityRef e = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{prototype});
    Transform3D* t = nullptr;
    if (F->TryGetPointer<Transform3D>(e, t)) t->Position = position;
    Team* teamComponent = nullptr;
    if (team >= 0 && F->TryGetPointer<Team>(e, teamComponent)) teamComponent->TeamId = team;
    return e;
  }

  // What the health system does for a hit by a player: the tag and the damage score.
  void Hit(EntityRef victim, EntityRef attacker, std::int32_t amount) {
    if (GetTeamId(*F, victim) != 0 && GetTeamId(*F, victim) != GetTeamId(*F, attacker)) {
      KillAssistSystem::TagTarget(*F, victim, attacker);
      ScoreSystem::AddPlayerScore(*F, attacker, ScoreType::Damage, amount);
    }
  }
  // A fatal hit: its tag (its damage score is left out here), then the death the health system
  // raises, which the character system turns into the kill credit; the player credited, if any.
  // A victim already down is revived first, so one soldier can die again and again.
  EntityRef Kill(EntityRef victim, EntityRef sourcePlayer, DamageType type = DamageType::Bullet) {
    Character* character = nullptr;
    if (F->TryGetPointer<Character>(victim, character) && character->State == CharacterState::Downed)
      F->Signal(&ISignalReviveCharacter::ReviveCharacter, EntityRef::None, EntityRef::None, victim,
                FP::FromInt(100));
    if (F->Exists(sourcePlayer)) Hit(victim, sourcePlayer, 0);
    DamageInfo info{};
    info.DamageType = type;
    info.Amount = info.RawAmount = 100;
    info.SourcePlayer = sourcePlayer;
    info.SourceTeamId = GetTeamId(*F, sourcePlayer);
    info.TargetEntity = victim;
    const std::size_t before = F->Events().Records().size();
    F->Signal(&ISignalEntityDied::EntityDied, info);
    EntityRef credited{};
    const auto& records = F->Events().Records();
    for (std::size_t i = before; i < records.size(); ++i)
      if (records[i].Id == EventCharacterKilled::Id)
        credited = F->Events().Get<EventCharacterKilled>(records[i]).DamageInfo.SourcePlayer;
    return credited;
  }

  std::int32_t Count(EntityRef player, ScoreType type) {
    return F->Get<ScoreComponent>(player).Score.ScoreCounts[static_cast<std::int32_t>(type)];
  }
};

}  // namespace ZibbleRaiders::Simulation::Testing
