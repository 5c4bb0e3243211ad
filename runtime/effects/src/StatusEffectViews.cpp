/*
 * Shows shield status effects on entities and paints objects in the colour of their team, both
 * driven by simulation events. StatusEffectViewSystem spawns an effect object under the entity's
 * view when an effect is added, destroys it on removal or when the entity leaves its frame, and
 * plays a hit sound when damage is modified. TeamColorSystem hands the colours to a TeamColorView,
 * which passes them on to the coloured components below it, such as renderers, particle systems
 * and trails. Both systems register themselves as listeners on init, and their destroy methods end
 * those subscriptions.
 */
#include "ZibbleRaiders/Effects/StatusEffectViews.h"

#include <fmt/format.h>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/AudioEvent.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/EntityViewCache.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Rendering/MaterialUtil.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <Zr/Exceptions.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::Effects {

namespace Sim = ZibbleRaiders::Simulation;

// --- status effects --------------------------------------------------------------------------------

void StatusEffectView::Reflect(Zr::ClassBuilder<StatusEffectView>& c) {
  c.Name("ZibbleRaiders.Effects.StatusEffectView").Base<Zr::Engine::Behaviour>().Constructor<>();
}

// m_hitSfx may be empty, which OnDamageModified takes as no sound. That method also empties it
// after a failed load.
void ShieldView::Reflect(Zr::ClassBuilder<ShieldView>& c) {
  c.Name("ZibbleRaiders.Effects.ShieldView")
      .Base<StatusEffectView>()
      .Constructor<>()
      .Field<&ShieldView::m_hitSfx>("m_hitSfx");
}

void StatusEffectViewSystem::SystemInit() {
  // Without this guard a second init would register the handlers again and handle one event twice.
  if (m_subscribed) return;
  m_subscribed = true;
  auto& events = Simkit::SessionCallbacks::Events();
  // Picks the frame the event was raised for, or null while there is no gameplay manager. The
  // lambda captures just this, so the copy kept in the handler below stays valid after SystemInit
  // returns.
  auto frameFor = [this](const Simkit::EventInfo& info) -> Simkit::Frame* {
    if (!m_gameplayManager) return nullptr;
    return info.Verified ? m_gameplayManager->Verified() : m_gameplayManager->Predicted();
  };
  // The predicted flag is stored in the view, so SystemUpdate later looks for the entity in the
  // same kind of frame that created the effect.
  events.Subscribe<Sim::EventStatusEffectAdded>(
      this, [this, frameFor](const Sim::EventStatusEffectAdded& e, const Simkit::EventInfo& info) {
        if (Simkit::Frame* frame = frameFor(info))
          OnStatusEffectAdded(*frame, e.TargetEntity, e.StatusEffectConfig.Id, !info.Verified);
      });
  // Removal matches on entity and config alone and needs no frame. When both a predicted and a
  // verified removal arrive, the second finds nothing and does nothing.
  events.Subscribe<Sim::EventStatusEffectRemoved>(
      this, [this](const Sim::EventStatusEffectRemoved& e, const Simkit::EventInfo&) {
        OnStatusEffectRemoved(e.TargetEntity, e.StatusEffectConfig.Id);
      });
  events.Subscribe<Sim::EventDamageModified>(
      this,
      [this](const Sim::EventDamageModified& e, const Simkit::EventInfo&) { OnDamageModified(e.Target); });
}

void StatusEffectViewSystem::SystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  // The handlers captured this, so they must be gone before the system is.
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
}

// The index must be below the list size, and later entries move down by one. The pointer is read
// before the erase, and the entry leaves the list before its object is destroyed, so the list does
// not keep a destroyed view.
void StatusEffectViewSystem::Remove(std::size_t index) {
  StatusEffectView* view = m_statusEffectViews[index];
  m_statusEffectViews.erase(m_statusEffectViews.begin() + static_cast<std::ptrdiff_t>(index));
  if (GOCS::GOCSystem* gocs = GOCS(); gocs != nullptr && gocs->IsLive(view->GetGameObject()))
    gocs->Destroy(view->GetGameObject());
}

void StatusEffectViewSystem::OnStatusEffectAdded(Simkit::Frame& frame, Simkit::EntityRef target,
                                                 std::uint64_t config, bool predicted) {
  // Keeps at most one view per entity and config. If a predicted event made a view and the
  // verified event for the same effect follows, the predicted view is replaced by one that is
  // checked against the verified frame.
  OnStatusEffectRemoved(target, config);
  Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  Simkit::EntityView* view = cache != nullptr ? cache->GetView(target) : nullptr;
  // A config of another kind, or one that is not found, gives null here, and then no view is made.
  const auto* shield =
      dynamic_cast<const Sim::ShieldStatusEffectConfig*>(frame.FindAsset<Sim::StatusEffectConfig>({config}));
  GOCS::GOCSystem* gocs = GOCS();
  if (view == nullptr || shield == nullptr || shield->EffectTemplate.empty() || gocs == nullptr) return;
  Zr::Engine::GameObject* effect = nullptr;
  // Loading or creating may throw. The error is logged and the method leaves before the list is
  // touched, so a broken template costs just its own effect.
  try {
    auto templ = GetWorld().Assets().Load<Zr::Engine::Template>(shield->EffectTemplate);
    effect = &gocs->Create(templ.get(), view->GetTransform().Position(), view->GetTransform().Rotation());
  } catch (const Zr::Exception& e) {
    GetWorld().Log().Error(fmt::format("Failed to make '{0}': {1}", shield->EffectTemplate, e.what()));
    return;
  }
  effect->GetTransform().SetParent(&view->GetTransform(), false);
  // Sits exactly on the entity: zero offset and the identity rotation, as glm::quat takes w first.
  effect->GetTransform().SetLocalPosition(glm::vec3(0.0f));
  effect->GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  auto* shieldView = effect->GetComponent<ShieldView>();
  // Without a ShieldView there is nothing to track the object by, so it is destroyed here instead
  // of being left on the entity.
  if (shieldView == nullptr) {
    gocs->Destroy(*effect);
    GetWorld().Log().Error(fmt::format("'{0}' has no ShieldView", shield->EffectTemplate));
    return;
  }
  // Init comes before the push because lookups in the list compare the entity and config set here.
  shieldView->Init(config, target, predicted);
  m_statusEffectViews.push_back(shieldView);
}

void StatusEffectViewSystem::OnStatusEffectRemoved(Simkit::EntityRef target, std::uint64_t config) {
  for (std::size_t i = 0; i < m_statusEffectViews.size(); ++i)
    if (m_statusEffectViews[i]->Entity() == target && m_statusEffectViews[i]->Config() == config) {
      // Leaving at once is enough, as OnStatusEffectAdded keeps the pair unique, and Remove has
      // just shifted the list under this loop.
      Remove(i);
      return;
    }
}

// Plays the hit sound of the first shield found on the target and stops there, so two shields on
// one entity sound once per event.
void StatusEffectViewSystem::OnDamageModified(Simkit::EntityRef target) {
  for (StatusEffectView* view : m_statusEffectViews) {
    if (view->Entity() != target) continue;
    auto* shield = dynamic_cast<ShieldView*>(view);
    if (shield == nullptr) continue;
    if (m_audioPlayer && !shield->m_hitSfx.empty()) {
      try {
        auto e = Audio::AudioEvent::Load(GetWorld().Assets(), shield->m_hitSfx);
        m_audioPlayer->PlayAudioEvent(e, nullptr, shield->GetTransform().Position(), nullptr);
      } catch (const std::exception& e) {
        GetWorld().Log().Error(fmt::format("Shield sound '{0}': {1}", shield->m_hitSfx, e.what()));
        // Emptying the address makes later hits on this shield skip the load, so the same error is
        // not logged on each hit.
        shield->m_hitSfx.clear();
      }
    }
    return;
  }
}

void StatusEffectViewSystem::SystemUpdate() {
  if (!m_gameplayManager) return;
  // Walks backwards because Remove erases in place. Removing index 2 of 4 moves index 3 down, and
  // that one has already been visited.
  for (std::size_t i = m_statusEffectViews.size(); i-- > 0;) {
    StatusEffectView* view = m_statusEffectViews[i];
    // A predicted view is judged by the predicted frame and a verified one by the verified frame.
    // A missing frame counts as a missing entity and removes the view.
    Simkit::Frame* frame =
        view->IsPredicted() ? m_gameplayManager->Predicted() : m_gameplayManager->Verified();
    if (frame == nullptr || !frame->Exists(view->Entity())) Remove(i);
  }
}

void StatusEffectViewSystem::Reflect(Zr::ClassBuilder<StatusEffectViewSystem>& c) {
  c.Name("ZibbleRaiders.Effects.StatusEffectViewSystem")
      .Base<GameplaySystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&StatusEffectViewSystem::m_audioPlayer>("m_audioPlayer")
      .Inject<&StatusEffectViewSystem::m_gameplayManager>("m_gameplayManager");
}

// --- team colours ----------------------------------------------------------------------------------

void TeamColoredRenderer::Awake() { m_renderer = GetGameObject().GetComponent<Zr::Engine::Renderer>(); }

void TeamColoredRenderer::SetTeamColor(const ITeamColors& teamColors, int team) {
  SetTeamColors(teamColors.GetMainColor(team));
}

// Looks the renderer up again if Awake has not run yet or found none, so a colour may be set
// early. Without a renderer the call does nothing.
void TeamColoredRenderer::SetTeamColors(const glm::vec4& color) {
  if (m_renderer == nullptr) m_renderer = GetGameObject().GetComponent<Zr::Engine::Renderer>();
  if (m_renderer != nullptr)
    Rendering::MaterialUtil::SetColor(*m_renderer, Rendering::ShaderPropertyNameIds::TeamColor(), color);
}

// Does not store the renderer it finds, since the method is const. White is the answer when the
// object has no renderer.
glm::vec4 TeamColoredRenderer::GetColor() const {
  Zr::Engine::Renderer* renderer =
      m_renderer != nullptr ? m_renderer : GetGameObject().GetComponent<Zr::Engine::Renderer>();
  if (renderer == nullptr) return glm::vec4(1.0f);
  return Rendering::MaterialUtil::GetColor(*renderer, Rendering::ShaderPropertyNameIds::TeamColor());
}

void TeamColoredRenderer::Reflect(Zr::ClassBuilder<TeamColoredRenderer>& c) {
  c.Name("ZibbleRaiders.TeamColoredRenderer").Base<Zr::Engine::Behaviour>().Constructor<>();
}

void TeamColoredParticleSystem::SetTeamColor(const ITeamColors& teamColors, int team) {
  if (auto* system = GetGameObject().GetComponent<Zr::Engine::ParticleSystem>()) {
    const glm::vec4 color = teamColors.GetParticleColor(team);
    // Both start colours get the same value, so no second colour from the template remains mixed
    // in.
    system->Main().StartColor = color;
    system->Main().StartColorMax = color;
  }
}

void TeamColoredParticleSystem::Reflect(Zr::ClassBuilder<TeamColoredParticleSystem>& c) {
  c.Name("ZibbleRaiders.TeamColoredParticleSystem").Base<Zr::Engine::Behaviour>().Constructor<>();
}

void TeamColoredTrail::SetTeamColor(const ITeamColors& teamColors, int team) {
  auto* trail = GetGameObject().GetComponent<Zr::Engine::TrailRenderer>();
  if (trail == nullptr) return;
  const glm::vec4 color = teamColors.GetTrailColor(team);
  // The authored alpha gradient stays.
  trail->SetColors(glm::vec4(glm::vec3(color), trail->StartColor().a),
                   glm::vec4(glm::vec3(color), trail->EndColor().a));
  // A negative x marks widths that have not been read yet. They are kept from the first call
  // because SetWidth below overwrites them: a width of 0.5 at scale 2 becomes 1.0, and a second
  // call reading that back would give 2.0.
  if (m_baseWidths.x < 0.0f) m_baseWidths = {trail->StartWidth(), trail->EndWidth()};
  const float scale = GetTransform().LossyScale().x;
  trail->SetWidth(m_baseWidths.x * scale, m_baseWidths.y * scale);
}

void TeamColoredTrail::Reflect(Zr::ClassBuilder<TeamColoredTrail>& c) {
  c.Name("ZibbleRaiders.TeamColoredTrail").Base<Zr::Engine::Behaviour>().Constructor<>();
}

// A CustomEntityView wins over a Simkit::EntityView when the object has both. With neither it
// throws, so callers need to be ready for that.
Simkit::EntityRef TeamColorView::Entity() const {
  if (auto* custom = GetGameObject().GetComponent<EntityViews::CustomEntityView>()) return custom->Entity;
  if (auto* view = GetGameObject().GetComponent<Simkit::EntityView>()) return view->EntityRef;
  throw Zr::InvalidOperationException("Could not get EntityRef " + GetGameObject().Name());
}

void TeamColorView::SetTeamColors(const ITeamColors& teamColors, int team) {
  // Team 0 leaves the present colours as they are when IgnoreNeutralTeam is set; otherwise it is
  // coloured like other teams.
  if (team == 0 && IgnoreNeutralTeam) return;
  // Shared by all instances to reuse its memory, so this method must not run on two threads or be
  // entered again from a SetTeamColor call. The lookup appends, so the list has to be emptied
  // after use or the next view would recolour these components too.
  static std::vector<ITeamColoredComponent*> scratch;
  GetGameObject().AppendComponentsInChildren(scratch, true);
  for (ITeamColoredComponent* c : scratch) c->SetTeamColor(teamColors, team);
  scratch.clear();
}

void TeamColorView::Reflect(Zr::ClassBuilder<TeamColorView>& c) {
  c.Name("ZibbleRaiders.Effects.TeamColorView")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&TeamColorView::IgnoreNeutralTeam>("IgnoreNeutralTeam");
}

// Colours reach a view by three routes: the team event and the map entity delegate set up here,
// and the queue of newly created views that ViewSystemTick works off.
void TeamColorSystem::ViewSystemInit() {
  if (m_subscribed) return;
  m_subscribed = true;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventEntityTeamAssigned>(
      this, [this](const Sim::EventEntityTeamAssigned& e, const Simkit::EventInfo&) {
        OnEntityTeamAssigned(e.Entity, e.TeamId);
      });
  if (auto* cache = m_gameplayManager
                        ? dynamic_cast<EntityViews::EntityViewCache*>(m_gameplayManager->EntityViewCache())
                        : nullptr)
    cache->EvtMapEntityActivated +=
        Zr::Delegate<void(Simkit::Frame&, Simkit::EntityRef,
                          Zr::Engine::GameObject&)>::Bind<&TeamColorSystem::OnMapEntityBound>(this);
}

// The delegate is bound to the same method and object as in ViewSystemInit, which is what lets the
// cache find and drop it.
void TeamColorSystem::ViewSystemDestroy() {
  if (!m_subscribed) return;
  m_subscribed = false;
  Simkit::SessionCallbacks::Events().UnsubscribeListener(this);
  if (auto* cache = m_gameplayManager
                        ? dynamic_cast<EntityViews::EntityViewCache*>(m_gameplayManager->EntityViewCache())
                        : nullptr)
    cache->EvtMapEntityActivated -=
        Zr::Delegate<void(Simkit::Frame&, Simkit::EntityRef,
                          Zr::Engine::GameObject&)>::Bind<&TeamColorSystem::OnMapEntityBound>(this);
}

// Just queues the view. Its team is read in ViewSystemTick, where a frame is at hand.
void TeamColorSystem::OnComponentCreated(TeamColorView* component) { m_createdViews.emplace_back(component); }

// The queue holds references, not plain pointers, because a view may be destroyed between its
// creation and this tick; Get then gives null and the view is skipped.
void TeamColorSystem::ViewSystemTick(Simkit::Frame& frame) {
  if (m_teamColors)
    for (auto& ref : m_createdViews)
      if (TeamColorView* view = ref.Get()) {
        // Caught per view, since Entity throws for an object without an entity view. The remaining
        // views still get their colours.
        try {
          view->SetTeamColors(*m_teamColors, Sim::GetTeamId(frame, view->Entity()));
        } catch (const Zr::Exception& e) {
          GetWorld().Log().Error(e.what());
        }
      }
  // Runs with or without team colours, so a view gets a single pass here; later changes arrive
  // through the other two routes.
  m_createdViews.clear();
}

// Takes the team from the event instead of a frame, and does nothing while the entity has no view.
void TeamColorSystem::OnEntityTeamAssigned(Simkit::EntityRef entity, int team) {
  Managers::IEntityViewCache* cache = m_gameplayManager ? m_gameplayManager->EntityViewCache() : nullptr;
  Simkit::EntityView* view = cache != nullptr ? cache->GetView(entity) : nullptr;
  if (view == nullptr || !m_teamColors) return;
  if (auto* colors = view->GetGameObject().GetComponent<TeamColorView>())
    colors->SetTeamColors(*m_teamColors, team);
}

// Map entities bring their own object, so this colours that object directly without asking the
// view cache.
void TeamColorSystem::OnMapEntityBound(Simkit::Frame& frame, Simkit::EntityRef entity,
                                       Zr::Engine::GameObject& object) {
  if (!m_teamColors) return;
  if (auto* colors = object.GetComponent<TeamColorView>())
    colors->SetTeamColors(*m_teamColors, Sim::GetTeamId(frame, entity));
}

void TeamColorSystem::Reflect(Zr::ClassBuilder<TeamColorSystem>& c) {
  c.Name("ZibbleRaiders.Effects.TeamColorSystem")
      .Base<EntityViews::ViewSystemBase>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Inject<&TeamColorSystem::m_teamColors>("m_teamColors")
      .Inject<&TeamColorSystem::m_gameplayManager>("m_gameplayManager");
}

}  // namespace ZibbleRaiders::Effects
