#pragma once
// The match session's client events: the local character appearing and going, the realtime
// authentication failing, and the session ending. Pooled: a handler must not keep the event.
#include <memory>
#include <string>

#include <Kelvora/Events/Event.h>
#include <simkit/EntityRef.h>

namespace Simkit {
class Frame;
// The kit's engine-side view of an entity (match presentation).
class EntityView;
}  // namespace Simkit

namespace ZibbleRaiders::Events {

class EventLocalCharacterCreated : public Kelvora::Events::Event<EventLocalCharacterCreated>,
                                   public Kelvora::Events::Abstractions::IReleaseable {
 public:
  // The verified frame when the character was found.
  Simkit::Frame* Frame = nullptr;
  Simkit::EntityView* CharacterView = nullptr;

  // A missing view is reported as an assertion failure; the event is created all the same.
  static std::shared_ptr<EventLocalCharacterCreated> Create(Simkit::Frame* frame,
                                                            Simkit::EntityView* characterView);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventLocalCharacterCreated>& c);

 private:
  static std::shared_ptr<EventLocalCharacterCreated> New() {
    return std::make_shared<EventLocalCharacterCreated>();
  }
};

class EventLocalCharacterDestroyed : public Kelvora::Events::Event<EventLocalCharacterDestroyed>,
                                     public Kelvora::Events::Abstractions::IReleaseable {
 public:
  Simkit::Frame* Frame = nullptr;
  Simkit::EntityRef CharacterEntity{};

  static std::shared_ptr<EventLocalCharacterDestroyed> Create(Simkit::Frame* frame,
                                                              Simkit::EntityRef characterEntity);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventLocalCharacterDestroyed>& c);

 private:
  static std::shared_ptr<EventLocalCharacterDestroyed> New() {
    return std::make_shared<EventLocalCharacterDestroyed>();
  }
};

class EventSimCustomAuthenticationFailed : public Kelvora::Events::Event<EventSimCustomAuthenticationFailed>,
                                           public Kelvora::Events::Abstractions::IReleaseable {
 public:
  // The realtime service's authentication failure message.
  std::string Message;

  static std::shared_ptr<EventSimCustomAuthenticationFailed> Create(std::string message);
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventSimCustomAuthenticationFailed>& c);

 private:
  static std::shared_ptr<EventSimCustomAuthenticationFailed> New() {
    return std::make_shared<EventSimCustomAuthenticationFailed>();
  }
};

// No release step: the next Create overwrites Error.
class EventSimGameDisconnected : public Kelvora::Events::Event<EventSimGameDisconnected> {
 public:
  // Empty on a normal leave; the server's reason on a server-side disconnect.
  std::string Error;

  static std::shared_ptr<EventSimGameDisconnected> Create(std::string error);
  static void Reflect(Zr::ClassBuilder<EventSimGameDisconnected>& c);

 private:
  static std::shared_ptr<EventSimGameDisconnected> New() {
    return std::make_shared<EventSimGameDisconnected>();
  }
};

// The module "ZibbleRaiders.Events" (the four events above).
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Events
