/*
 * Keeps one record per player (team, class, score, dead or alive) and shows the records as sorted
 * rows in two team columns, together with the match result. On state entry the verified simulation
 * frame fills the shared context and the rows; afterwards simulation events change the context
 * entry first and then copy it into the matching row. Context and rows are linked by player
 * entity, and the two team ids read on entry decide which column gets a row. The event handlers
 * hold a pointer to the board, so they must be unsubscribed before it is destroyed.
 */
#include "ZibbleRaiders/UI/HUD/Scoreboard.h"

#include <algorithm>

#include <fmt/format.h>

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/UI/HUD/HUD.h>
#include <ZibbleRaiders/Utils/Extensions/ExtensionMethods.h>
#include <Zr/Exceptions.h>
#include <simkit/Assets.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::HSM::Gameplay::Scoreboard {

// Index fills the high 32 bits and Version the low ones, so Index 3 with Version 1 hashes the
// value 0x0000000300000001. The cast to unsigned stops a negative Version from being sign-extended
// over the Index bits.
std::size_t ScoreboardContext::Hash::operator()(const Simkit::EntityRef& e) const noexcept {
  return std::hash<std::int64_t>{}((static_cast<std::int64_t>(e.Index) << 32) ^
                                   static_cast<std::uint32_t>(e.Version));
}

// emplace leaves an existing entry untouched and reports failure, which becomes the exception
// here. Callers that may meet a known player therefore test Exists first.
void ScoreboardContext::AddEntry(const ScoreboardEntry& entry) {
  if (!m_playerLookup.emplace(entry.Player, entry).second)
    throw Zr::ArgumentException("An entry for this player is already on the scoreboard");
}

// The result points into the map and must not be used after RemoveEntry for the same player. An
// unknown player gives nullptr.
ScoreboardEntry* ScoreboardContext::GetEntry(Simkit::EntityRef player) {
  auto it = m_playerLookup.find(player);
  return it != m_playerLookup.end() ? &it->second : nullptr;
}

void ScoreboardContext::RemoveEntry(Simkit::EntityRef player) { m_playerLookup.erase(player); }

// Needs a listed player, since at() throws for an unknown key; the event handlers check Exists
// beforehand.
void ScoreboardContext::UpdatePlayerScore(Simkit::EntityRef player, const Simulation::ScoreData& score) {
  m_playerLookup.at(player).Score = score;
}

// Changes just the class and the dead flag; name, team and score keep their values. As with
// UpdatePlayerScore, the player must already be listed.
void ScoreboardContext::UpdatePlayerState(Simkit::EntityRef player, const Simulation::Character& character,
                                          bool isDead) {
  ScoreboardEntry& entry = m_playerLookup.at(player);
  entry.ClassConfig = character.ClassConfig;
  entry.IsDead = isDead;
}

bool ScoreboardContext::Exists(Simkit::EntityRef player) const { return m_playerLookup.count(player) > 0; }

void ScoreboardContext::Reflect(Zr::ClassBuilder<ScoreboardContext>& c) {
  c.Name("ZibbleRaiders.HSM.Gameplay.Scoreboard.ScoreboardContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<IScoreboardContext>()
      .Constructor<>();
}

}  // namespace ZibbleRaiders::HSM::Gameplay::Scoreboard

namespace ZibbleRaiders::UI::Scoreboard {

namespace Sim = Simulation;
using Simkit::EntityRef;
using Simkit::Frame;
using Utils::Extensions::ExtensionMethods::Format;

namespace {
Sim::GameModeComponent* GameMode(Frame& frame) {
  Sim::GameModeComponent* mode = nullptr;
  return frame.TryGetSingleton(mode) ? mode : nullptr;
}
}  // namespace

// --- PlayerScoreElement ------------------------------------------------------------------------

void PlayerScoreElement::Init(const ScoreboardEntry& entry) {
  // The row works on its own copy, so a later change in the context shows up only when Init is
  // called again with the updated entry.
  m_entry = entry;
  Refresh();
}

// Redraws the whole row from m_entry. Without a running game there is no verified frame, and the
// row still draws, but with no class icon lookup and a total of 0.
void PlayerScoreElement::Refresh() {
  Frame* verified =
      m_gameplayManager && m_gameplayManager->Game() != nullptr ? m_gameplayManager->Verified() : nullptr;
  if (auto* icon = m_iconImage.Get()) {
    // A dead player's icon is greyed and keeps whatever sprite it had, so an entry without a class
    // is fine here. The class asset is looked up only for living players.
    if (m_entry.IsDead) {
      icon->SetColor({0.5f, 0.5f, 0.5f, 1.0f});
    } else {
      icon->SetColor(glm::vec4(1.0f));
      const Sim::ClassConfig* config =
          verified != nullptr ? verified->FindAsset(m_entry.ClassConfig) : nullptr;
      if (config != nullptr) icon->SetSprite(config->ClassIcon);
    }
  }
  if (auto* name = m_nameText.Get()) name->SetText(Utils::UsernameHelper::WithoutPostFix(m_entry.Name));
  // Turning counts into points needs the score config from the frame, while the kill and death
  // counts below come straight from the entry.
  m_totalPoints = verified != nullptr ? Sim::ScoreData::CalculateTotalPoints(
                                            m_entry.Score, Sim::ScoreSystem::GetScoreConfig(*verified))
                                      : 0;
  if (auto* kills = m_killsText.Get()) kills->SetText(Format(m_entry.Score.GetCount(Sim::ScoreType::Kill)));
  if (auto* deaths = m_deathsText.Get())
    deaths->SetText(Format(m_entry.Score.GetCount(Sim::ScoreType::Death)));
  if (auto* score = m_scoreText.Get()) score->SetText(Format(m_totalPoints));
  // Must stay after the icon block above, because the local player's colour replaces the grey or
  // white tint set there.
  if (m_gameplayManager && m_entry.Player == m_gameplayManager->LocalPlayerEntity()) {
    for (auto* text : {m_killsText.Get(), m_deathsText.Get(), m_scoreText.Get(), m_nameText.Get()})
      if (text != nullptr) text->SetColor(m_localPlayerColor);
    if (auto* icon = m_iconImage.Get()) icon->SetColor(m_localPlayerColor);
  }
}

void PlayerScoreElement::Reflect(Zr::ClassBuilder<PlayerScoreElement>& c) {
  c.Name("ZibbleRaiders.UI.Scoreboard.PlayerScoreElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&PlayerScoreElement::m_localPlayerColor>("m_localPlayerColor")
      .Field<&PlayerScoreElement::m_iconImage>("m_iconImage")
      .Field<&PlayerScoreElement::m_nameText>("m_nameText")
      .Field<&PlayerScoreElement::m_killsText>("m_killsText")
      .Field<&PlayerScoreElement::m_deathsText>("m_deathsText")
      .Field<&PlayerScoreElement::m_scoreText>("m_scoreText")
      .Inject<&PlayerScoreElement::m_gameplayManager>("m_gameplayManager");
}

// --- Scoreboard --------------------------------------------------------------------------------

void Scoreboard::TeamElements::Sort() {
  // Highest total first; a dead reference counts as 0 points. std::sort is not stable, so rows
  // with equal totals may swap places between calls.
  std::sort(m_playerScores.begin(), m_playerScores.end(),
            [](const Zr::Engine::Ref<PlayerScoreElement>& a, const Zr::Engine::Ref<PlayerScoreElement>& b) {
              const PlayerScoreElement *x = a.Get(), *y = b.Get();
              // The comparison has to be strict: with >= two equal rows would each come before the
              // other, which std::sort does not allow.
              return (x != nullptr ? x->TotalPoints() : 0) > (y != nullptr ? y->TotalPoints() : 0);
            });
  // Carries the vector order over to the display order. Totals of 5, 12 and 0 end up as 12, 5, 0
  // with sibling indices 0, 1 and 2.
  for (std::size_t i = 0; i < m_playerScores.size(); ++i)
    if (auto* row = m_playerScores[i].Get()) row->GetTransform().SetSiblingIndex(i);
}

// Linear search that skips dead references; nullptr means the player has no row in this column.
PlayerScoreElement* Scoreboard::TeamElements::Find(EntityRef player) const {
  for (const auto& ref : m_playerScores)
    if (auto* row = ref.Get(); row != nullptr && row->Player() == player) return row;
  return nullptr;
}

// m_playerScores is not registered because AddScore and RemoveScore fill it at run time.
void Scoreboard::TeamElements::Reflect(Zr::ClassBuilder<TeamElements>& c) {
  c.Name("ZibbleRaiders.UI.Scoreboard.Scoreboard.TeamElements")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TeamElements::m_winIcon>("m_winIcon")
      .Field<&TeamElements::m_loseIcon>("m_loseIcon")
      .Field<&TeamElements::m_winLoseLayoutElement>("m_winLoseLayoutElement")
      .Field<&TeamElements::m_headerText>("m_headerText")
      .Field<&TeamElements::m_playerCountText>("m_playerCountText")
      .Field<&TeamElements::m_scoresRoot>("m_scoresRoot");
}

// Without a localization service the raw key is shown instead of a translation.
std::string Scoreboard::Localized(const std::string& table, const std::string& key) const {
  return m_localization ? m_localization->GetLocalizedString(table, key) : key;
}

// Throws both for an id that belongs to neither column and for a matching id whose column object
// is absent. Event handlers compare the id with m_teamIds before calling, while ApplyMatchResult
// catches the exception.
Scoreboard::TeamElements& Scoreboard::GetTeamElements(int teamId) {
  if (teamId == m_teamIds[0] && m_team1Elements.Get() != nullptr) return *m_team1Elements;
  if (teamId == m_teamIds[1] && m_team2Elements.Get() != nullptr) return *m_team2Elements;
  throw Zr::ArgumentException(fmt::format("Can't find team element. TeamId: {0} team1: {1} team2: {2}",
                                          teamId, m_teamIds[0], m_teamIds[1]));
}

// Clones the template row under the team's root and appends it without sorting; the order is
// settled by the next Sort. With no template the player stays in the context but gets no row.
void Scoreboard::AddScore(TeamElements& team, const ScoreboardEntry& entry) {
  PlayerScoreElement* original = m_playerScoreTemplate.Get();
  if (original == nullptr) return;
  Zr::Engine::Transform* parent = team.m_scoresRoot.Get();
  Zr::Engine::GameObject& clone = m_engine ? m_engine->Instantiate(original->GetGameObject(), parent)
                                           : GetWorld().Instantiate(original->GetGameObject(), parent);
  // Shows the clone whatever active state the template has.
  clone.SetActive(true);
  auto* row = clone.GetComponent<PlayerScoreElement>();
  row->Init(entry);
  team.m_playerScores.emplace_back(row);
  if (auto* count = team.m_playerCountText.Get()) count->SetText(std::to_string(team.m_playerScores.size()));
}

void Scoreboard::RemoveScore(TeamElements& team, EntityRef player) {
  auto it = std::find_if(team.m_playerScores.begin(), team.m_playerScores.end(), [player](const auto& ref) {
    return ref.Get() != nullptr && ref->Player() == player;
  });
  if (it == team.m_playerScores.end()) return;
  // The pointer is taken before erase, which invalidates the iterator. Erasing before Destroy
  // keeps the list and the displayed count from including a row that is going away.
  PlayerScoreElement* row = it->Get();
  team.m_playerScores.erase(it);
  if (auto* count = team.m_playerCountText.Get()) count->SetText(std::to_string(team.m_playerScores.size()));
  GetWorld().Destroy(row->GetGameObject());
}

// Remembers the number even when there is no text object, because OnStateUpdate compares against
// it to decide whether to write again.
void Scoreboard::SetReturnText(int seconds) {
  m_roundedMatchResultTime = seconds;
  if (auto* text = m_returnToLobbyBottomBarText.Get())
    text->SetText(m_localization ? m_localization->Format("Gameplay", "ReturningToMenuIn", seconds)
                                 : std::to_string(seconds));
}

// Brings the bars and win/lose marks in line with the given state. It runs once on entry and again
// on each state change, so it sets every switch explicitly instead of relying on what was shown
// before.
void Scoreboard::ApplyMatchResult(Frame& frame, Sim::GameModeState state) {
  // Quit stops the countdown polling and leaves the board as it last looked.
  if (state == Sim::GameModeState::Quit) {
    m_updating = false;
    return;
  }
  auto set = [](auto* object, bool active) {
    if (object != nullptr) object->SetActive(active);
  };
  auto setText = [](Zr::Engine::UI::Text* text, bool active) {
    if (text != nullptr) text->GetGameObject().SetActive(active);
  };
  const bool finished = state == Sim::GameModeState::WinLose || state == Sim::GameModeState::End;
  // Clears the marks in both columns first, so that a match without a winner, or one no longer
  // finished, shows none.
  for (TeamElements* team : {m_team1Elements.Get(), m_team2Elements.Get()}) {
    if (team == nullptr) continue;
    set(team->m_winIcon.Get(), false);
    set(team->m_loseIcon.Get(), false);
    set(team->m_winLoseLayoutElement.Get(), false);
  }
  setText(m_scoreboardTopBarText.Get(), !finished);
  set(m_closeButton.Get(), !finished);
  setText(m_winTopBarText.Get(), finished);
  // Shown in End but not in WinLose. OnStateUpdate counts down only while this text is active, so
  // this line also switches the countdown on and off.
  setText(m_returnToLobbyBottomBarText.Get(), state == Sim::GameModeState::End);
  if (!finished) return;
  Sim::GameModeComponent* mode = GameMode(frame);
  if (mode == nullptr) return;
  // Writes the number at once, so the bar does not appear with an old value until the next update.
  if (state == Sim::GameModeState::End)
    SetReturnText(ReturnCountdown(UI::HUD::ToFloat(mode->TimeRemaining.RawValue)));
  const int winner = mode->WinningTeamId;
  const auto* config = frame.FindAsset(mode->GameModeConfig);
  // A winning team of 0 is treated as no winner: no team name, colour or marks are set.
  if (winner == 0 || config == nullptr) return;
  if (auto* text = m_winTopBarText.Get()) {
    const std::string name = Localized("General", config->GetTeamSettings(winner).TeamName);
    text->SetText(m_localization ? m_localization->Format("General", "TeamWins", name) : name);
    if (m_teamColors) text->SetColor(m_teamColors->GetUIColor(winner));
  }
  // The winner is marked before the loser is looked up, so a missing opposing column still leaves
  // the winner's marks in place.
  try {
    TeamElements& won = GetTeamElements(winner);
    set(won.m_winIcon.Get(), true);
    set(won.m_winLoseLayoutElement.Get(), true);
    TeamElements& lost = GetTeamElements(config->GetOppositeTeamId(winner));
    set(lost.m_loseIcon.Get(), true);
    set(lost.m_winLoseLayoutElement.Get(), true);
  } catch (const Zr::ArgumentException&) {
    // A winner outside the two columns has no marks to show.
  }
}

// The order matters: team ids come before rows, since they choose the column, and rows come before
// sorting and before the handlers that update them. A missing context is an error and throws
// before anything else is changed.
void Scoreboard::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  std::shared_ptr<IScoreboardContext> context;
  if (auto* provider = ContextProvider()) provider->TryGetContext(context);
  if (!context) throw Zr::AssertionFailedException("Unable to retrieve IScoreboardContext!");
  m_context = context;
  m_updating = true;
  Frame* verified =
      m_gameplayManager && m_gameplayManager->Game() != nullptr ? m_gameplayManager->Verified() : nullptr;
  if (verified == nullptr) return;
  Sim::GameModeComponent* mode = GameMode(*verified);
  const auto* config = mode != nullptr ? verified->FindAsset(mode->GameModeConfig) : nullptr;
  if (config != nullptr) {
    const std::vector<std::int32_t> ids = config->GetTeamIds();
    // Only the first two teams get columns. With ids 1, 2 and 3, a player of team 3 is kept in the
    // context but has no row. With fewer than two ids the previous values stay.
    if (ids.size() >= 2) m_teamIds[0] = ids[0], m_teamIds[1] = ids[1];
  }
  for (auto [entity, player] : verified->Filter<Sim::Player>()) {
    ScoreboardEntry entry;
    entry.Player = entity;
    entry.TeamId = Sim::GetTeamId(*verified, entity);
    entry.Name = Utils::UsernameHelper::GetUsername(*verified, entity);
    Sim::Character character{};
    const bool hasCharacter = verified->TryGet<Sim::Character>(player->ControlledCharacter, character);
    entry.ClassConfig = hasCharacter ? character.ClassConfig : Simkit::AssetRef<Sim::ClassConfig>{};
    // A player with no character counts as dead, just like one whose character is Downed.
    entry.IsDead = !hasCharacter || character.State == Sim::CharacterState::Downed;
    Sim::ScoreComponent score{};
    if (verified->TryGet<Sim::ScoreComponent>(entity, score)) entry.Score = score.Score;
    // A player already in the context is skipped entirely: AddEntry would throw, and no second row
    // is wanted.
    if (m_context->Exists(entity)) continue;
    m_context->AddEntry(entry);
    if (entry.TeamId == m_teamIds[0] || entry.TeamId == m_teamIds[1])
      AddScore(GetTeamElements(entry.TeamId), entry);
  }
  if (config != nullptr) {
    for (int i = 0; i < 2; ++i)
      if (TeamElements* team = (i == 0 ? m_team1Elements : m_team2Elements).Get())
        if (auto* text = team->m_headerText.Get())
          text->SetText(Localized("General", config->GetTeamSettings(m_teamIds[i]).TeamName));
  }
  // Sorted once after the loop, because AddScore only appends.
  for (TeamElements* team : {m_team1Elements.Get(), m_team2Elements.Get()})
    if (team != nullptr) team->Sort();
  const Sim::GameModeState state = mode != nullptr ? mode->GameModeState : Sim::GameModeState::None;
  // Applied directly because a board opened after the match ended would otherwise wait for a state
  // change that has already happened.
  ApplyMatchResult(*verified, state);

  auto& events = Simkit::SessionCallbacks::Events();
  // Set before the first Subscribe so that Dispose also cleans up when the early return below
  // leaves just one handler registered.
  m_subscribed = true;
  // Registered ahead of that early return because a board opened in WinLose still has to react to
  // End, which brings up the return countdown.
  events.Subscribe<Sim::EventGameModeStateChanged>(
      this, [this](const Sim::EventGameModeStateChanged& e, const Simkit::EventInfo& info) {
        if (Frame* frame = UI::HUD::FrameOf(info)) ApplyMatchResult(*frame, e.NextState);
      });
  if (state == Sim::GameModeState::WinLose || state == Sim::GameModeState::End) return;  // the board is final
  events.Subscribe<Sim::EventChangeCharacterState>(
      this, [this](const Sim::EventChangeCharacterState& e, const Simkit::EventInfo& info) {
        Frame* frame = UI::HUD::FrameOf(info);
        if (frame == nullptr) return;
        // The event names the character entity, while entries are keyed by the player who owns it.
        const EntityRef player = Sim::GetOwningPlayer(*frame, e.Entity);
        std::int32_t team = 0;
        if (!m_context->Exists(player) || !Sim::TryGetTeamId(*frame, player, team)) return;
        // Only going into or out of Downed changes what the row shows; other transitions are
        // ignored.
        if (e.ToState != Sim::CharacterState::Downed && e.FromState != Sim::CharacterState::Downed) return;
        Sim::Character character{};
        frame->TryGet<Sim::Character>(e.Entity, character);
        m_context->UpdatePlayerState(player, character, e.ToState == Sim::CharacterState::Downed);
        if (team != m_teamIds[0] && team != m_teamIds[1]) return;
        // The context is updated first and the row then copies the result. No sort is needed, as
        // the score has not changed.
        if (PlayerScoreElement* row = GetTeamElements(team).Find(player))
          row->Init(*m_context->GetEntry(player));
      });
  events.Subscribe<Sim::EventPlayerEntityCreated>(
      this, [this](const Sim::EventPlayerEntityCreated& e, const Simkit::EventInfo& info) {
        Frame* frame = UI::HUD::FrameOf(info);
        if (frame == nullptr || m_context->Exists(e.PlayerEntity)) return;
        ScoreboardEntry entry;
        entry.Player = e.PlayerEntity;
        entry.TeamId = Sim::GetTeamId(*frame, e.PlayerEntity);
        entry.Name = Utils::UsernameHelper::GetUsername(*frame, e.PlayerEntity);
        Sim::ScoreComponent score{};
        if (frame->TryGet<Sim::ScoreComponent>(e.PlayerEntity, score)) entry.Score = score.Score;
        // A new player starts as dead with a default class, so Refresh greys the icon and looks up
        // no sprite. The state handler above clears this once the player's character leaves
        // Downed.
        entry.IsDead = true;
        m_context->AddEntry(entry);
        if (entry.TeamId == m_teamIds[0] || entry.TeamId == m_teamIds[1])
          AddScore(GetTeamElements(entry.TeamId), entry);
      });
  events.Subscribe<Sim::EventPlayerEntityDestroyed>(
      this, [this](const Sim::EventPlayerEntityDestroyed& e, const Simkit::EventInfo&) {
        ScoreboardEntry* entry = m_context->GetEntry(e.PlayerEntity);
        if (entry == nullptr) return;
        // The team is read before RemoveEntry, which leaves the entry pointer dangling.
        const int team = entry->TeamId;
        m_context->RemoveEntry(e.PlayerEntity);
        if (team == m_teamIds[0] || team == m_teamIds[1]) RemoveScore(GetTeamElements(team), e.PlayerEntity);
      });
  events.Subscribe<Sim::EventPlayerScoreUpdated>(
      this, [this](const Sim::EventPlayerScoreUpdated& e, const Simkit::EventInfo&) {
        if (!m_context->Exists(e.PlayerEntity)) return;
        m_context->UpdatePlayerScore(e.PlayerEntity, e.Score);
        if (e.TeamId != m_teamIds[0] && e.TeamId != m_teamIds[1]) return;
        TeamElements& team = GetTeamElements(e.TeamId);
        if (PlayerScoreElement* row = team.Find(e.PlayerEntity))
          row->Init(*m_context->GetEntry(e.PlayerEntity));
        // Has to follow Init, which recalculates the total. With rows at 10 and 8, a rise of the
        // second to 11 moves it to the top.
        team.Sort();
      });
}

// Refreshes the return countdown while its text is active. The other parts of the board change
// through events, but remaining time has no handler here and is polled.
void Scoreboard::OnStateUpdate() {
  if (!m_updating) return;
  Zr::Engine::UI::Text* text = m_returnToLobbyBottomBarText.Get();
  if (text == nullptr || !text->GetGameObject().ActiveSelf() || !m_gameplayManager ||
      m_gameplayManager->Game() == nullptr)
    return;
  Frame* verified = m_gameplayManager->Verified();
  Sim::GameModeComponent* mode = verified != nullptr ? GameMode(*verified) : nullptr;
  if (mode == nullptr) return;
  const int r = ReturnCountdown(UI::HUD::ToFloat(mode->TimeRemaining.RawValue));
  // The text is rebuilt only when the whole number changes: if many updates in a row give 5, just
  // the first one writes it.
  if (r != m_roundedMatchResultTime) SetReturnText(r);
}

// The flag makes this safe to repeat, so OnDestroy after OnStateExit does nothing more.
// Unsubscribing removes all handlers registered under this listener at once.
void Scoreboard::Dispose() {
  if (!m_subscribed) return;
  m_subscribed = false;
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

void Scoreboard::OnStateExit(Kelvora::HSM::IExitPoint*) { Dispose(); }

// Covers a board destroyed without leaving its state first; the handlers capture this and must not
// outlive it.
void Scoreboard::OnDestroy() {
  Dispose();
  EngineStateBinding::OnDestroy();
}

// The injected services are checked for null wherever they are used, so an absent one costs only
// its part of the display, such as translated text or the winner's colour. New ones should be
// handled the same way.
void Scoreboard::Reflect(Zr::ClassBuilder<Scoreboard>& c) {
  [[maybe_unused]] const Zr::Engine::Ref<PlayerScoreElement> registers;
  [[maybe_unused]] const Zr::Engine::Ref<TeamElements> registersColumns;
  c.Name("ZibbleRaiders.UI.Scoreboard.Scoreboard")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&Scoreboard::m_playerScoreTemplate>("m_playerScoreTemplate")
      .Field<&Scoreboard::m_team1Elements>("m_team1Elements")
      .Field<&Scoreboard::m_team2Elements>("m_team2Elements")
      .Field<&Scoreboard::m_winTopBarText>("m_winTopBarText")
      .Field<&Scoreboard::m_scoreboardTopBarText>("m_scoreboardTopBarText")
      .Field<&Scoreboard::m_returnToLobbyBottomBarText>("m_returnToLobbyBottomBarText")
      .Field<&Scoreboard::m_closeButton>("m_closeButton")
      .Inject<&Scoreboard::m_gameplayManager>("m_gameplayManager")
      .Inject<&Scoreboard::m_teamColors>("m_teamColors")
      .Inject<&Scoreboard::m_engine>("m_engine")
      .Inject<&Scoreboard::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::Scoreboard
