/*
 * Holds the client's shared event bus, the reward wheel's two delegate lists, the creation and
 * reset of the session and tutorial events, and the module that registers the event classes for
 * reflection. The bus and the lists are function-local statics, so every caller works on the same
 * objects. Each Create asks the pool for an instance, passing New as the way to build one, and
 * then writes the payload if the event has one. The caller hands the result to EventManager::Send,
 * and Release clears what the event carried.
 */
#include <Zr/Log.h>

#include "ZibbleRaiders/Events/AdEvents.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Events/RewardWheelEvents.h"
#include "ZibbleRaiders/Events/SessionEvents.h"
#include "ZibbleRaiders/Events/TutorialEvents.h"

namespace ZibbleRaiders::Managers {

// C++ builds the static once even if two threads make the first call together; this does not order
// later calls on the bus.
Kelvora::Events::IEventManager& EventManager::Instance() {
  static Kelvora::Events::EventManagerInstance instance;
  return instance;
}

}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders::Events {

std::shared_ptr<EventLocalCharacterCreated> EventLocalCharacterCreated::Create(
    Simkit::Frame* frame, Simkit::EntityView* characterView) {
  // Creation goes on after the message, so handlers must be ready for a null CharacterView.
  if (characterView == nullptr) Zr::Log(Zr::LogLevel::Assert, "characterView is null!");
  // New is private, so it is bound here, inside the class, and the pool calls it through the
  // delegate.
  auto e = EventPool::Create(Constructor::Bind<&EventLocalCharacterCreated::New>());
  // Both pointers are borrowed: the event does not keep the frame or the view alive.
  e->Frame = frame;
  e->CharacterView = characterView;
  return e;
}
// Drops the borrowed pointers, so an idle instance does not point at a frame or view that has
// since gone.
void EventLocalCharacterCreated::Release() {
  Frame = nullptr;
  CharacterView = nullptr;
}
// Registered without a constructor, since instances are meant to come from Create and the pool.
void EventLocalCharacterCreated::Reflect(Zr::ClassBuilder<EventLocalCharacterCreated>& c) {
  c.Name("ZibbleRaiders.Events.EventLocalCharacterCreated").Base<Kelvora::Events::Event<>>().NoConstructor();
}

std::shared_ptr<EventLocalCharacterDestroyed> EventLocalCharacterDestroyed::Create(
    Simkit::Frame* frame, Simkit::EntityRef characterEntity) {
  auto e = EventPool::Create(Constructor::Bind<&EventLocalCharacterDestroyed::New>());
  e->Frame = frame;
  // The entity is stored as a reference value and not as a view pointer, so the event can name the
  // character when its view no longer exists.
  e->CharacterEntity = characterEntity;
  return e;
}
void EventLocalCharacterDestroyed::Release() {
  Frame = nullptr;
  // None equals a default-made EntityRef, so the reset brings back the state of a new instance.
  CharacterEntity = Simkit::EntityRef::None;
}
void EventLocalCharacterDestroyed::Reflect(Zr::ClassBuilder<EventLocalCharacterDestroyed>& c) {
  c.Name("ZibbleRaiders.Events.EventLocalCharacterDestroyed")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventSimCustomAuthenticationFailed> EventSimCustomAuthenticationFailed::Create(
    std::string message) {
  auto e = EventPool::Create(Constructor::Bind<&EventSimCustomAuthenticationFailed::New>());
  e->Message = std::move(message);
  return e;
}
void EventSimCustomAuthenticationFailed::Release() { Message.clear(); }
void EventSimCustomAuthenticationFailed::Reflect(Zr::ClassBuilder<EventSimCustomAuthenticationFailed>& c) {
  c.Name("ZibbleRaiders.Events.EventSimCustomAuthenticationFailed")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventSimGameDisconnected> EventSimGameDisconnected::Create(std::string error) {
  auto e = EventPool::Create(Constructor::Bind<&EventSimGameDisconnected::New>());
  // This assignment must run for an empty error too. If it were skipped, a reused instance could
  // still say "Room closed" from an earlier disconnect, and a normal leave would look like a
  // server-side one.
  e->Error = std::move(error);
  return e;
}
void EventSimGameDisconnected::Reflect(Zr::ClassBuilder<EventSimGameDisconnected>& c) {
  c.Name("ZibbleRaiders.Events.EventSimGameDisconnected").Base<Kelvora::Events::Event<>>().NoConstructor();
}

// Returns the list itself, so listeners subscribe and the wheel raises through the same reference.
Zr::MulticastDelegate<void()>& RewardWheelSpinEvents::OnStart() {
  static Zr::MulticastDelegate<void()> list;
  return list;
}
// This static is separate from the one in OnStart despite the same name, so a listener that wants
// both moments subscribes twice.
Zr::MulticastDelegate<void()>& RewardWheelSpinEvents::OnComplete() {
  static Zr::MulticastDelegate<void()> list;
  return list;
}

// Names the bus's own module as a dependency because each class registered here has Event<> as its
// reflected base.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule("ZibbleRaiders.Events", {&Kelvora::Events::Module()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<EventLocalCharacterCreated>()
                                                     .Class<EventLocalCharacterDestroyed>()
                                                     .Class<EventSimCustomAuthenticationFailed>()
                                                     .Class<EventSimGameDisconnected>();
                                                 using namespace ZibbleRaiders::Managers;
                                                 // The ad classes are defined wholly in their header,
                                                 // so this list is where they join the module; an
                                                 // event added there needs an entry here as well.
                                                 m.Class<EventInterstitialOnAdReady>()
                                                     .Class<EventInterstitialOnAdLoadFailed>()
                                                     .Class<EventInterstitialOnAdClicked>()
                                                     .Class<EventInterstitialOnAdShowFailed>()
                                                     .Class<EventInterstitialOnAdClosed>()
                                                     .Class<EventInterstitialOnAdShowSucceeded>()
                                                     .Class<EventOnAdOpened>()
                                                     .Class<EventRewardedOnAdClosed>()
                                                     .Class<EventRewardedVideoOnAdAvailable>()
                                                     .Class<EventRewardedVideoOnAdUnavailable>()
                                                     .Class<EventRewardedVideoOnAdClicked>()
                                                     .Class<EventRewardedVideoOnAdRewarded>()
                                                     .Class<EventRewardedVideoOnAdShowFailed>()
                                                     .Class<EventRewardedVideoDailyCapReached>();
                                                 m.Class<Tutorial::EventShowTutorialVictoryScreen>();
                                               });
}

}  // namespace ZibbleRaiders::Events

namespace ZibbleRaiders::Tutorial {

// There is no payload to write, so the instance goes out just as the pool gives it.
std::shared_ptr<EventShowTutorialVictoryScreen> EventShowTutorialVictoryScreen::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventShowTutorialVictoryScreen::New>());
  return e;
}
void EventShowTutorialVictoryScreen::Release() {}
void EventShowTutorialVictoryScreen::Reflect(Zr::ClassBuilder<EventShowTutorialVictoryScreen>& c) {
  // The reflected name contains HSM, unlike the C++ namespace, and the class sits in the
  // "ZibbleRaiders.Events" module; a lookup by name needs this exact string.
  c.Name("ZibbleRaiders.HSM.Tutorial.EventShowTutorialVictoryScreen")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

}  // namespace ZibbleRaiders::Tutorial
