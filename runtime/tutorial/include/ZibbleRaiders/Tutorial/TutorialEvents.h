/*
 * Carries the tutorial's requests and progress as one event type per message, so a listener
 * registers for just what it handles. A sender gets an instance from the static Create, with the
 * payload passed in or filled in afterwards. Events holding text, a callback or an indicator also
 * implement Release to give up their payload; those without a payload, and the completion flag, do
 * without it. Show and hide are separate types for prompts and graphics, while indicators use one
 * type with a flag.
 */
#pragma once
// The client events through which the tutorial manager tells the tutorial screens, the HUD and
// the music what to show. Pooled: a handler copies what it needs before it returns, since the
// next Create of the type reuses the instance.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <Kelvora/Events/Event.h>
#include <ZibbleRaiders/Events/TutorialEvents.h>

namespace ZibbleRaiders::Tutorial {

// The plain capture indicator and its highlight are separate values, so switching one says nothing
// about the other.
enum class IndicatorType : int32_t {
  None = 0,
  CaptureIndicator = 1,
  CaptureIndicatorHighlight = 2,
  BottomBarClusterHighlight = 3,
};

class EventShowTutorialPrompt final : public Kelvora::Events::Event<EventShowTutorialPrompt>,
                                      public Kelvora::Events::Abstractions::IReleaseable {
 public:
  std::string Message;
  // The text is taken by value, so the event does not depend on the caller's string staying alive.
  static std::shared_ptr<EventShowTutorialPrompt> Create(std::string message);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventShowTutorialPrompt>& c);

 private:
  // Private, so other code goes through Create. The implicit constructor is public, as make_shared
  // needs it, so building an event directly would compile but bypass the pool.
  static std::shared_ptr<EventShowTutorialPrompt> New() {
    return std::make_shared<EventShowTutorialPrompt>();
  }
};

// The type is the whole message: with no payload there is nothing to release.
class EventHideTutorialPrompt final : public Kelvora::Events::Event<EventHideTutorialPrompt> {
 public:
  static std::shared_ptr<EventHideTutorialPrompt> Create();

  static void Reflect(Zr::ClassBuilder<EventHideTutorialPrompt>& c);

 private:
  static std::shared_ptr<EventHideTutorialPrompt> New() {
    return std::make_shared<EventHideTutorialPrompt>();
  }
};

// The overlay has no hide event in this header; the callback travels with the text instead.
class EventShowTutorialOverlay final : public Kelvora::Events::Event<EventShowTutorialOverlay>,
                                       public Kelvora::Events::Abstractions::IReleaseable {
 public:
  // A std::function keeps its captures alive as long as it is held, which in a pooled instance
  // could be long after the overlay is gone. It is empty until set, and calling an empty one
  // throws.
  std::function<void()> Callback;
  std::string Message;
  static std::shared_ptr<EventShowTutorialOverlay> Create(std::string message,
                                                          std::function<void()> callback);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventShowTutorialOverlay>& c);

 private:
  static std::shared_ptr<EventShowTutorialOverlay> New() {
    return std::make_shared<EventShowTutorialOverlay>();
  }
};

class EventShowTutorialSwipeGraphic final : public Kelvora::Events::Event<EventShowTutorialSwipeGraphic> {
 public:
  static std::shared_ptr<EventShowTutorialSwipeGraphic> Create();

  static void Reflect(Zr::ClassBuilder<EventShowTutorialSwipeGraphic>& c);

 private:
  static std::shared_ptr<EventShowTutorialSwipeGraphic> New() {
    return std::make_shared<EventShowTutorialSwipeGraphic>();
  }
};

// The counterpart of the show event; neither says which step asked, so a listener just follows the
// latest of the two.
class EventHideTutorialSwipeGraphic final : public Kelvora::Events::Event<EventHideTutorialSwipeGraphic> {
 public:
  static std::shared_ptr<EventHideTutorialSwipeGraphic> Create();

  static void Reflect(Zr::ClassBuilder<EventHideTutorialSwipeGraphic>& c);

 private:
  static std::shared_ptr<EventHideTutorialSwipeGraphic> New() {
    return std::make_shared<EventHideTutorialSwipeGraphic>();
  }
};

class EventShowTutorialShootGraphic final : public Kelvora::Events::Event<EventShowTutorialShootGraphic> {
 public:
  static std::shared_ptr<EventShowTutorialShootGraphic> Create();

  static void Reflect(Zr::ClassBuilder<EventShowTutorialShootGraphic>& c);

 private:
  static std::shared_ptr<EventShowTutorialShootGraphic> New() {
    return std::make_shared<EventShowTutorialShootGraphic>();
  }
};

class EventHideTutorialShootGraphic final : public Kelvora::Events::Event<EventHideTutorialShootGraphic> {
 public:
  static std::shared_ptr<EventHideTutorialShootGraphic> Create();

  static void Reflect(Zr::ClassBuilder<EventHideTutorialShootGraphic>& c);

 private:
  static std::shared_ptr<EventHideTutorialShootGraphic> New() {
    return std::make_shared<EventHideTutorialShootGraphic>();
  }
};

class EventTutorialCompleted final : public Kelvora::Events::Event<EventTutorialCompleted> {
 public:
  // Tells a skipped tutorial from one played to the end; a listener that rewards completion has to
  // look at it. Create takes the value each time, so none is left from an earlier use.
  bool Skipped = false;
  static std::shared_ptr<EventTutorialCompleted> Create(bool skipped);

  static void Reflect(Zr::ClassBuilder<EventTutorialCompleted>& c);

 private:
  static std::shared_ptr<EventTutorialCompleted> New() { return std::make_shared<EventTutorialCompleted>(); }
};

class EventTutorialObjectiveCompleted final : public Kelvora::Events::Event<EventTutorialObjectiveCompleted>,
                                              public Kelvora::Events::Abstractions::IReleaseable {
 public:
  std::string Message;
  // Takes no text, unlike the prompt's Create, so the sender sets Message on the returned instance
  // before sending it.
  static std::shared_ptr<EventTutorialObjectiveCompleted> Create();
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventTutorialObjectiveCompleted>& c);

 private:
  static std::shared_ptr<EventTutorialObjectiveCompleted> New() {
    return std::make_shared<EventTutorialObjectiveCompleted>();
  }
};

class EventTutorialObjectiveUpdated final : public Kelvora::Events::Event<EventTutorialObjectiveUpdated>,
                                            public Kelvora::Events::Abstractions::IReleaseable {
 public:
  // Filled in after Create as well; Completed and Updated have the same shape but are separate
  // types, so a handler of one is not called for the other.
  std::string Message;
  static std::shared_ptr<EventTutorialObjectiveUpdated> Create();
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventTutorialObjectiveUpdated>& c);

 private:
  static std::shared_ptr<EventTutorialObjectiveUpdated> New() {
    return std::make_shared<EventTutorialObjectiveUpdated>();
  }
};

class EventActivateIndicator final : public Kelvora::Events::Event<EventActivateIndicator>,
                                     public Kelvora::Events::Abstractions::IReleaseable {
 public:
  // The field has the same name as its type, so the type must be written with its namespace here.
  Tutorial::IndicatorType IndicatorType = Tutorial::IndicatorType::None;
  bool Activate = false;
  // One type serves both directions: the second argument is the on or off flag, named Activate in
  // the event. Listeners compare the indicator type first, since every indicator's events arrive
  // through this one class.
  static std::shared_ptr<EventActivateIndicator> Create(Tutorial::IndicatorType type, bool highlight);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventActivateIndicator>& c);

 private:
  static std::shared_ptr<EventActivateIndicator> New() { return std::make_shared<EventActivateIndicator>(); }
};

}  // namespace ZibbleRaiders::Tutorial
