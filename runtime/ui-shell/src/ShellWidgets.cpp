/*
 * Implements interface behaviours that act at one moment, on enable, on creation or on an animator
 * state change, and do not poll in between. Reflection fills their authored fields, and the
 * container fills the injected services of those that take them. Each checks what it depends on
 * first and does nothing when that is absent, so a template can also be shown without the shell
 * around it.
 */
#include "ZibbleRaiders/UI/Shell/ShellWidgets.h"

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Match/UsernameHelper.h>
#include <ZibbleRaiders/UI/UIAudio.h>

#include <algorithm>

namespace ZibbleRaiders::UI {

// --- ConditionalDisable -------------------------------------------------------------------------

void ConditionalDisable::Reflect(Zr::ClassBuilder<ConditionalDisable>& c) {
  // Templates refer to the behaviour and its fields by these strings, so renaming one breaks
  // authored content even though the code still compiles.
  c.Name("ZibbleRaiders.UI.ConditionalDisable")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ConditionalDisable::condition>("condition")
      .Field<&ConditionalDisable::minimumValue>("minimumValue")
      .Inject<&ConditionalDisable::m_itemService>("m_itemService");
}

void ConditionalDisable::OnEnable() {
  if (condition != CompletedMatchesCondition || !m_itemService) return;
  // The minimum itself counts as reached: with 3 completed matches a minimum of 3 shows the object
  // and 4 hides it. The count is read once per enable, so progress made while the object is shown
  // has no effect until the next enable.
  GetGameObject().SetActive(Extensions::GetCompletedMatchCount(*m_itemService) >= minimumValue);
}

// --- PlayerProfileBar ---------------------------------------------------------------------------

void PlayerProfileBar::Reflect(Zr::ClassBuilder<PlayerProfileBar>& c) {
  c.Name("ZibbleRaiders.UI.PlayerProfileBar")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&PlayerProfileBar::m_nameText>("m_nameText")
      .Inject<&PlayerProfileBar::m_identity>("m_identity");
}

void PlayerProfileBar::OnEnable() {
  Zr::Engine::UI::Text* text = m_nameText.Get();
  // Without a text or an identity the text keeps whatever it was authored with.
  if (!text || !m_identity) return;
  text->SetText(Utils::UsernameHelper::WithoutPostFix(m_identity->GetIdentity().Username));
}

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders::UI::Animation {

// --- PlayAudio ----------------------------------------------------------------------------------

void PlayAudio::Reflect(Zr::ClassBuilder<PlayAudio>& c) {
  c.Name("ZibbleRaiders.UI.Animation.PlayAudio")
      .Base<Zr::Engine::StateMachineBehaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&PlayAudio::m_audioEvent>("m_audioEvent")
      .Field<&PlayAudio::m_playOnEnter>("m_playOnEnter")
      .Field<&PlayAudio::m_playOnExit>("m_playOnExit")
      .Inject<&PlayAudio::m_uiAudio>("m_uiAudio");
}

void PlayAudio::OnStateEnter(Zr::Engine::Animator&, const Zr::Engine::AnimatorStateInfo&, int) {
  if (m_playOnEnter) Play();
}

void PlayAudio::OnStateExit(Zr::Engine::Animator&, const Zr::Engine::AnimatorStateInfo&, int) {
  if (m_playOnExit) Play();
}

void PlayAudio::Play() {
  // Both state callbacks end here, so a state with both flags set plays the same event twice, once
  // on entry and once on exit.
  if (!m_audioEvent.empty() && m_uiAudio) m_uiAudio->PlayUIAudioEvent(m_audioEvent);
}

}  // namespace ZibbleRaiders::UI::Animation

namespace ZibbleRaiders::Utils {

// --- DisableInAppStates -------------------------------------------------------------------------

void DisableInAppStates::Reflect(Zr::ClassBuilder<DisableInAppStates>& c) {
  c.Name("ZibbleRaiders.Utils.DisableInAppStates")
      .Base<Zr::Engine::Behaviour>()
      .Field<&DisableInAppStates::m_disableInStates>("m_disableInStates");
}

void DisableInAppStates::Awake() {
  const Managers::AppManager* shell = Managers::AppManager::Instance();
  if (!shell) return;
  // The state is compared once, at creation; a later state change neither hides nor shows the
  // object again. An empty list matches no state.
  if (std::find(m_disableInStates.begin(), m_disableInStates.end(), shell->CurrentState()) !=
      m_disableInStates.end())
    GetGameObject().SetActive(false);
}

}  // namespace ZibbleRaiders::Utils
