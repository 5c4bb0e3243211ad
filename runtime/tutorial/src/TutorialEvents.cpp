/*
 * Supplies the pooled tutorial events with their factories, payload resets and reflection records.
 * A sender calls Create, which takes an object from EventPool and writes the payload passed in;
 * Release empties the strings and the callback so that a reused object does not hold on to old
 * data. A field that Release leaves alone must therefore be written by Create. The Reflect
 * functions register no constructor, which leaves Create as the way to obtain an event.
 */
#include "ZibbleRaiders/Tutorial/TutorialEvents.h"

namespace ZibbleRaiders::Tutorial {

std::shared_ptr<EventShowTutorialPrompt> EventShowTutorialPrompt::Create(std::string message) {
  // New is bound as a template argument, which gives the pool the function that makes an object of
  // this type.
  auto e = EventPool::Create(Constructor::Bind<&EventShowTutorialPrompt::New>());
  e->Message = std::move(message);
  return e;
}
void EventShowTutorialPrompt::Release() { Message.clear(); }
void EventShowTutorialPrompt::Reflect(Zr::ClassBuilder<EventShowTutorialPrompt>& c) {
  // The registered name has an HSM segment that the C++ namespace lacks, so it can't be derived
  // from the class name. Code that looks the type up by name needs this exact string.
  c.Name("ZibbleRaiders.HSM.Tutorial.EventShowTutorialPrompt")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

// No payload, so there is nothing to fill in here and nothing to reset.
std::shared_ptr<EventHideTutorialPrompt> EventHideTutorialPrompt::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventHideTutorialPrompt::New>());
  return e;
}
void EventHideTutorialPrompt::Reflect(Zr::ClassBuilder<EventHideTutorialPrompt>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventHideTutorialPrompt")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventShowTutorialOverlay> EventShowTutorialOverlay::Create(std::string message,
                                                                           std::function<void()> callback) {
  auto e = EventPool::Create(Constructor::Bind<&EventShowTutorialOverlay::New>());
  e->Message = std::move(message);
  e->Callback = std::move(callback);
  return e;
}
void EventShowTutorialOverlay::Release() {
  // Assigning an empty function destroys the stored callable with everything it captured.
  // Otherwise an idle pooled event would keep those objects alive. A handler that needs the
  // callback later has to take its own copy while the event is being handled.
  Callback = {};
  Message.clear();
}
void EventShowTutorialOverlay::Reflect(Zr::ClassBuilder<EventShowTutorialOverlay>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventShowTutorialOverlay")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

// The swipe and shoot graphic events carry no data: the type is the whole message. Separate show
// and hide types let TutorialEventListener tie each to its own signal without a flag to inspect.
std::shared_ptr<EventShowTutorialSwipeGraphic> EventShowTutorialSwipeGraphic::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventShowTutorialSwipeGraphic::New>());
  return e;
}
void EventShowTutorialSwipeGraphic::Reflect(Zr::ClassBuilder<EventShowTutorialSwipeGraphic>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventShowTutorialSwipeGraphic")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventHideTutorialSwipeGraphic> EventHideTutorialSwipeGraphic::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventHideTutorialSwipeGraphic::New>());
  return e;
}
void EventHideTutorialSwipeGraphic::Reflect(Zr::ClassBuilder<EventHideTutorialSwipeGraphic>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventHideTutorialSwipeGraphic")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventShowTutorialShootGraphic> EventShowTutorialShootGraphic::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventShowTutorialShootGraphic::New>());
  return e;
}
void EventShowTutorialShootGraphic::Reflect(Zr::ClassBuilder<EventShowTutorialShootGraphic>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventShowTutorialShootGraphic")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventHideTutorialShootGraphic> EventHideTutorialShootGraphic::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventHideTutorialShootGraphic::New>());
  return e;
}
void EventHideTutorialShootGraphic::Reflect(Zr::ClassBuilder<EventHideTutorialShootGraphic>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventHideTutorialShootGraphic")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventTutorialCompleted> EventTutorialCompleted::Create(bool skipped) {
  auto e = EventPool::Create(Constructor::Bind<&EventTutorialCompleted::New>());
  // Written on every Create, so an object that last carried true from a skipped run reads false
  // after Create(false).
  e->Skipped = skipped;
  return e;
}
void EventTutorialCompleted::Reflect(Zr::ClassBuilder<EventTutorialCompleted>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventTutorialCompleted")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventTutorialObjectiveCompleted> EventTutorialObjectiveCompleted::Create() {
  // Message is not set here, so a sender that wants text assigns it on the returned object. The
  // clear in Release keeps that text from turning up in a later event whose sender sets none.
  // EventTutorialObjectiveUpdated works the same way.
  auto e = EventPool::Create(Constructor::Bind<&EventTutorialObjectiveCompleted::New>());
  return e;
}
void EventTutorialObjectiveCompleted::Release() { Message.clear(); }
void EventTutorialObjectiveCompleted::Reflect(Zr::ClassBuilder<EventTutorialObjectiveCompleted>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventTutorialObjectiveCompleted")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

std::shared_ptr<EventTutorialObjectiveUpdated> EventTutorialObjectiveUpdated::Create() {
  auto e = EventPool::Create(Constructor::Bind<&EventTutorialObjectiveUpdated::New>());
  return e;
}
void EventTutorialObjectiveUpdated::Release() { Message.clear(); }
void EventTutorialObjectiveUpdated::Reflect(Zr::ClassBuilder<EventTutorialObjectiveUpdated>& c) {
  c.Name("ZibbleRaiders.HSM.Tutorial.EventTutorialObjectiveUpdated")
      .Base<Kelvora::Events::Event<>>()
      .NoConstructor();
}

// The parameter type is qualified because the class has a member called IndicatorType, which would
// hide the enum of that name inside this parameter list.
std::shared_ptr<EventActivateIndicator> EventActivateIndicator::Create(Tutorial::IndicatorType type,
                                                                       bool highlight) {
  auto e = EventPool::Create(Constructor::Bind<&EventActivateIndicator::New>());
  e->IndicatorType = type;
  // The highlight argument ends up in Activate, so Create(type, false) gives an event that asks
  // for the indicator to be off.
  e->Activate = highlight;
  return e;
}
// Nothing to reset: Create overwrites both fields on each use, and neither holds text or a
// callback.
void EventActivateIndicator::Release() {}
void EventActivateIndicator::Reflect(Zr::ClassBuilder<EventActivateIndicator>& c) {
  c.Name("ZibbleRaiders.UI.Tutorial.EventActivateIndicator").Base<Kelvora::Events::Event<>>().NoConstructor();
}

}  // namespace ZibbleRaiders::Tutorial
