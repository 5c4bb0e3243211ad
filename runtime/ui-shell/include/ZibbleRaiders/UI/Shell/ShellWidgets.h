#pragma once
// Interface behaviours that read the shell's own services: the player's progress from the item
// service, the app state the shell is in, the signed-in player's name, and the interface sound
// system for animator states.
#include <Engine/Animation.h>
#include <Engine/GameObject.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Managers/AppState.h>

#include <memory>
#include <string>
#include <vector>

namespace Kelvora::Identity::Client::Abstractions {
class IIdentity;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}
namespace ZibbleRaiders::UI {
class IUIAudio;
}

namespace ZibbleRaiders::UI {

// Shows its object only while the player's progress reaches a minimum. The one condition is
// "completedMatches" (the completed match count); others leave the object as it is.
class ConditionalDisable final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr const char* CompletedMatchesCondition = "completedMatches";
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  static void Reflect(Zr::ClassBuilder<ConditionalDisable>& c);

 protected:
  void OnEnable() override;

 private:
  std::string condition;
  int minimumValue = 0;
};

// The signed-in player's name without its "#" postfix.
class PlayerProfileBar final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentity> m_identity;
  static void Reflect(Zr::ClassBuilder<PlayerProfileBar>& c);

 protected:
  void OnEnable() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
};

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders::UI::Animation {

// Plays an interface sound as the animator state it sits on is entered or left, through the
// injected interface sound system; an animator the container did not create plays nothing.
class PlayAudio final : public Zr::Engine::StateMachineBehaviour,
                        public Kelvora::DependencyInjection::IInject {
 public:
  std::shared_ptr<IUIAudio> m_uiAudio;
  void OnStateEnter(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo& state,
                    int layer) override;
  void OnStateExit(Zr::Engine::Animator& animator, const Zr::Engine::AnimatorStateInfo& state,
                   int layer) override;
  static void Reflect(Zr::ClassBuilder<PlayAudio>& c);

 private:
  void Play();
  std::string m_audioEvent;  // a sound event's address; empty: none
  bool m_playOnEnter = false;
  bool m_playOnExit = false;
};

}  // namespace ZibbleRaiders::UI::Animation

namespace ZibbleRaiders::Utils {

// Hides its object, when it is created, in the listed app states of the shell.
class DisableInAppStates final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DisableInAppStates>& c);

 protected:
  void Awake() override;

 private:
  std::vector<Managers::AppState> m_disableInStates;
};

}  // namespace ZibbleRaiders::Utils
