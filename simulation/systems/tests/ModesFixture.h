#pragma once
// A match world for the game-mode, capture-point, score and vehicle tests: the shipped content
// plus the test's own, players and characters made the way the population systems make them,
// and the kill road as the health and character systems run it, so these tests do not wait for
// those systems.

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

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

// Sets teams as the team-management system does (entity and its direct children).
class TeamAssignmentStandIn : public Simkit::SystemSignalsOnly, public ISignalAssignEntityTeam {
 public:
  TeamAssignmentStandIn() : Simkit::SystemSignalsOnly("TeamAssignmentStandIn") {}
  void AssignEntityTeam(Frame& frame, EntityRef entity, std::int32_t teamId) override {
    Team* team = nullptr;
    if (!frame.TryGetPointer<Team>(entity, team)) return;
    team->TeamId = teamId;
    Parent* parent = nullptr;
    FrameList<EntityRef> children;
    if (!frame.TryGetPointer<Parent>(entity, parent) ||
        !frame.TryResolveList(parent->ChildEntities, children))
      return;
    for (const EntityRef child : children)
      if (frame.TryGetPointer<Team>(child, team)) team->TeamId = teamId;
  }
};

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
  // adds stand-ins after the schedule's.
  explicit ModesWorld(const std::string& extraContent = {},
                      const std::function<void(Simkit::SystemSchedule&)>& moreSystems = {})
      : SimWorld(true, [&](Simkit::SystemSchedule& s) {
          BuildSchedule(s);
          s.Add<TeamAssignmentStandIn>();
          if (moreSystems) moreSystems(s);
        }) {
    if (!extraContent.empty()) LoadSimulationContent(extraContent, Assets);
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

  // A player entity with a team, as the player and team systems leave it.
  EntityRef AddPlayer(std::int32_t team) {
    const EntityRef player = F->Create();
    F->Add<Player>(player);
    if (team != 0) F->Add<Team>(player, Team{team});
    F->Signal(&ISignalPlayerEntityCreated::PlayerEntityCreated, player);
    return player;
  }
  // The player's character standing at position, as the spawn system leaves it.
  EntityRef AddCharacter(EntityRef player, FPVector3 position) {
    const EntityRef character = F->Create();
    Character c{};
    c.State = CharacterState::Idle;
    F->Add<Character>(character, c);
    F->Add<Transform3D>(character, Transform3D::Create(position));
    F->Add<Team>(character, Team{GetTeamId(*F, player)});
    DescendOwnership(*F, character, player, player);
    F->Get<Player>(player).ControlledCharacter = character;
    return character;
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

  // What the health system does for a hit by a player (tag and damage score) and, when the hit
  // kills, the character system (kill credit) and the death signal.
  void Hit(EntityRef victim, EntityRef attacker, std::int32_t amount) {
    if (GetTeamId(*F, victim) != 0 && GetTeamId(*F, victim) != GetTeamId(*F, attacker)) {
      KillAssistSystem::TagTarget(*F, victim, attacker);
      ScoreSystem::AddPlayerScore(*F, attacker, ScoreType::Damage, amount);
    }
  }
  EntityRef Kill(EntityRef victim, EntityRef sourcePlayer, DamageType type = DamageType::Bullet) {
    // The fatal hit tags the victim too (its damage score is left out here).
    if (F->Exists(sourcePlayer)) Hit(victim, sourcePlayer, 0);
    DamageInfo info{};
    info.DamageType = type;
    info.Amount = info.RawAmount = 100;
    info.SourcePlayer = sourcePlayer;
    info.SourceTeamId = GetTeamId(*F, sourcePlayer);
    info.TargetEntity = victim;
    const EntityRef credited =
        F->Has<Character>(victim) ? ScoreSystem::ResolveKillScore(*F, info) : EntityRef::None;
    F->Signal(&ISignalEntityDied::EntityDied, info);
    return credited;
  }

  std::int32_t Count(EntityRef player, ScoreType type) {
    return F->Get<ScoreComponent>(player).Score.ScoreCounts[static_cast<std::int32_t>(type)];
  }
};

}  // namespace ZibbleRaiders::Simulation::Testing
