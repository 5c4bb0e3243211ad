/*
 * Keeps one entry per player in a store on the screen and shows the entries as rows in two team
 * columns. ScoreboardContext owns the entries and offers itself to the state machine as
 * IScoreboardContext, the type through which Scoreboard holds it. Scoreboard is bound to a state
 * and places each PlayerScoreElement row in one of its two TeamElements columns. A row holds its
 * own copy of an entry, so a change in the store does not reach the row until the entry is handed
 * over again.
 */
#pragma once
// The scoreboard: two team columns of player rows kept sorted by points, and at the end of a
// match the winner, the win and lose marks and the countdown back to the menu. The players' data
// lives in a context on the screen, so each opening starts from the verified frame.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The state-machine headers first: they name the engine as "Engine::" from inside namespace
// Kelvora, which Kelvora::Engine (the entity store) would take over.
#include <Kelvora/HSM/Runtime/Context/Context.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <glm/glm.hpp>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <simkit/EntityRef.h>

namespace Zr::Engine {
// A forward declaration is enough here because the header holds the type only through
// std::shared_ptr, whose deleter is fixed where the pointer is created. Code that calls its
// members must include the full header.
class Localization;
}
namespace ZibbleRaiders::Managers {
class IGameplayManager;
}
namespace ZibbleRaiders::Items::Settings {
class ITeamColors;
}

namespace ZibbleRaiders::HSM::Gameplay::Scoreboard {

// A plain value that is copied between the store and the rows. A default entry has team 0, which
// matches neither of the ids that m_teamIds starts with.
struct ScoreboardEntry {
  Simkit::EntityRef Player{};
  int TeamId = 0;
  std::string Name;
  Simulation::ScoreData Score{};
  Simkit::AssetRef<Simulation::ClassConfig> ClassConfig{};
  // Starts true, so a player counts as dead until something reports a living character.
  bool IsDead = true;
};

class IScoreboardContext : public Kelvora::HSM::IHSMContext {
 public:
  virtual void AddEntry(const ScoreboardEntry& entry) = 0;
  virtual ScoreboardEntry* GetEntry(Simkit::EntityRef player) = 0;
  virtual void RemoveEntry(Simkit::EntityRef player) = 0;
  virtual void UpdatePlayerScore(Simkit::EntityRef player, const Simulation::ScoreData& score) = 0;
  virtual void UpdatePlayerState(Simkit::EntityRef player, const Simulation::Character& character,
                                 bool isDead) = 0;
  virtual bool Exists(Simkit::EntityRef player) const = 0;
  // Registered as an interface and without a constructor, since the pure virtual methods leave
  // nothing to create.
  static void Reflect(Zr::ClassBuilder<IScoreboardContext>& c) {
    c.Name("ZibbleRaiders.HSM.Gameplay.Scoreboard.IScoreboardContext")
        .Interface()
        .Base<Kelvora::HSM::IHSMContext>();
  }
};

class ScoreboardContext final : public Zr::Engine::Behaviour,
                                public Kelvora::HSM::IHSMContextBinding,
                                public IScoreboardContext {
 public:
  void AddEntry(const ScoreboardEntry& entry) override;
  ScoreboardEntry* GetEntry(Simkit::EntityRef player) override;
  void RemoveEntry(Simkit::EntityRef player) override;
  void UpdatePlayerScore(Simkit::EntityRef player, const Simulation::ScoreData& score) override;
  void UpdatePlayerState(Simkit::EntityRef player, const Simulation::Character& character,
                         bool isDead) override;
  bool Exists(Simkit::EntityRef player) const override;
  // The pair names the interface and not this class, so a state has to ask for IScoreboardContext
  // to be given this object.
  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IScoreboardContext>(), Kelvora::HSM::ContextOf<IScoreboardContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<ScoreboardContext>& c);

 private:
  // The map needs this hasher for its key type. It must agree with the equality of EntityRef: two
  // references that compare equal have to give the same hash, or look-ups would miss.
  struct Hash {
    std::size_t operator()(const Simkit::EntityRef& e) const noexcept;
  };
  // Entries are stored by value. The address of an entry survives the insertion of others, even
  // when the table grows, but not its own removal, so a pointer to an entry must not be kept past
  // that.
  std::unordered_map<Simkit::EntityRef, ScoreboardEntry, Hash> m_playerLookup;
};

}  // namespace ZibbleRaiders::HSM::Gameplay::Scoreboard

namespace ZibbleRaiders::UI::Scoreboard {

using HSM::Gameplay::Scoreboard::IScoreboardContext;
using HSM::Gameplay::Scoreboard::ScoreboardEntry;

class PlayerScoreElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  glm::vec4 m_localPlayerColor{1.0f, 0.85f, 0.2f, 1.0f};
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_iconImage;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_killsText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_deathsText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_scoreText;

  void Init(const ScoreboardEntry& entry);
  void Refresh();
  // Replaces only the stored copy. The texts and m_totalPoints keep their earlier values until
  // they are worked out again, so a sort made directly after this call would still see the old
  // points.
  void SetEntry(const ScoreboardEntry& entry) { m_entry = entry; }
  Simkit::EntityRef Player() const noexcept { return m_entry.Player; }
  int TotalPoints() const noexcept { return m_totalPoints; }

  static void Reflect(Zr::ClassBuilder<PlayerScoreElement>& c);

 private:
  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  ScoreboardEntry m_entry;
  // Kept apart from m_entry so that comparing two rows only reads a number; SetEntry does not
  // touch it.
  int m_totalPoints = 0;
};

class Scoreboard final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                         public Kelvora::DependencyInjection::IInject {
 public:
  // One column; a behaviour on the column's object, so that the templates can wire it.
  class TeamElements final : public Zr::Engine::Behaviour {
   public:
    Zr::Engine::Ref<Zr::Engine::GameObject> m_winIcon;
    Zr::Engine::Ref<Zr::Engine::GameObject> m_loseIcon;
    Zr::Engine::Ref<Zr::Engine::GameObject> m_winLoseLayoutElement;
    Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
    Zr::Engine::Ref<Zr::Engine::UI::Text> m_playerCountText;
    Zr::Engine::Ref<Zr::Engine::Transform> m_scoresRoot;
    std::vector<Zr::Engine::Ref<PlayerScoreElement>> m_playerScores;

    void Sort();
    PlayerScoreElement* Find(Simkit::EntityRef player) const;
    static void Reflect(Zr::ClassBuilder<TeamElements>& c);
  };

  Zr::Engine::Ref<PlayerScoreElement> m_playerScoreTemplate;
  Zr::Engine::Ref<TeamElements> m_team1Elements;
  Zr::Engine::Ref<TeamElements> m_team2Elements;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_winTopBarText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_scoreboardTopBarText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_returnToLobbyBottomBarText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_closeButton;

  // The whole seconds the return countdown reads for `timeRemaining`: truncated, plus one.
  static int ReturnCountdown(float timeRemaining) { return static_cast<int>(timeRemaining) + 1; }
  // Returns a reference, so a caller cannot be told that a team has no column; some column answers
  // for whatever id is passed.
  TeamElements& GetTeamElements(int teamId);

  static void Reflect(Zr::ClassBuilder<Scoreboard>& c);

 protected:
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;
  void OnStateUpdate() override;
  void OnDestroy() override;

 private:
  // The column comes from the caller, so an entry's TeamId has to be matched to a column before
  // this call.
  void AddScore(TeamElements& team, const ScoreboardEntry& entry);
  void RemoveScore(TeamElements& team, Simkit::EntityRef player);
  void ApplyMatchResult(Simkit::Frame& frame, Simulation::GameModeState state);
  // Takes whole seconds. ReturnCountdown gives 5 for a remaining time of 4.7 or 4.0, 4 for 3.9,
  // and still 1 for 0.0.
  void SetReturnText(int seconds);
  std::string Localized(const std::string& table, const std::string& key) const;
  void Dispose();

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IScoreboardContext> m_context;
  bool m_subscribed = false;
  // The team ids of the two columns, by position; 1 and 2 hold until other ids are stored.
  int m_teamIds[2] = {1, 2};
  int m_roundedMatchResultTime = 0;
  bool m_updating = true;
};

}  // namespace ZibbleRaiders::UI::Scoreboard
