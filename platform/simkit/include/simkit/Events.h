#pragma once
// Hands the events of a simulated frame to the client, by event type and listener.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "simkit/Frame.h"

namespace Simkit {

class SessionRunner;

// Bit 0: the event was raised in a verified frame.
constexpr uint32_t EventFlagSynced = 1u;

struct EventInfo {
  int32_t Id = 0;
  int32_t FrameNumber = 0;
  bool Verified = false;
  uint64_t Hash = 0;
  uint32_t Flags = 0;
  // The running session that raised the event; none when a frame is dispatched directly.
  SessionRunner* Game = nullptr;
};

// The kit's own event (id 0): the result of a game, raised on verified frames only.
struct EventGameResult {
  static constexpr int32_t Id = 0;
  static constexpr bool VerifiedOnly = true;
  static constexpr const char* TypeName = "EventGameResult";
  int32_t Result = 0;
  // The player slots the game counts as winners, one bit per slot (slots 0 to 31).
  uint32_t WinnerSlots = 0;
};

class EventDispatcher {
 public:
  using SubscriptionId = uint64_t;

  // listener identifies the subscriber for UnsubscribeListener; it may be nullptr.
  template <class T>
  SubscriptionId Subscribe(const void* listener, std::function<void(const T&, const EventInfo&)> handler) {
    return AddHandler(EventTypeTag<T>(), listener, Wrap<T>(std::move(handler)));
  }
  // A predicted event that a re-simulation of its frame no longer raised, and an event that a
  // verified frame raised. Under a session every raised event ends in exactly one of the two.
  template <class T>
  SubscriptionId SubscribeCanceled(const void* listener,
                                   std::function<void(const T&, const EventInfo&)> handler) {
    return AddHandler(EventTypeTag<T>(), listener, Wrap<T>(std::move(handler)), Kind::Canceled);
  }
  template <class T>
  SubscriptionId SubscribeConfirmed(const void* listener,
                                    std::function<void(const T&, const EventInfo&)> handler) {
    return AddHandler(EventTypeTag<T>(), listener, Wrap<T>(std::move(handler)), Kind::Confirmed);
  }
  void Unsubscribe(SubscriptionId id);
  void UnsubscribeListener(const void* listener);
  // Seals the frame's events, calls the subscribers of each in raise order, then clears the
  // frame's queue. Subscribing or unsubscribing inside a handler takes effect for the next
  // event.
  void Dispatch(Frame& frame);

  // One event record of a type (EventRecord::Type) to the raised, canceled or confirmed
  // subscribers of that type; the session runner calls these.
  void Raise(const void* type, const std::byte* data, const EventInfo& info) {
    Call(Kind::Raised, type, data, info);
  }
  void Cancel(const void* type, const std::byte* data, const EventInfo& info) {
    Call(Kind::Canceled, type, data, info);
  }
  void Confirm(const void* type, const std::byte* data, const EventInfo& info) {
    Call(Kind::Confirmed, type, data, info);
  }

 private:
  enum class Kind : uint8_t { Raised, Canceled, Confirmed };
  struct Handler {
    SubscriptionId Id;
    const void* Type;
    const void* Listener;
    std::function<void(const std::byte*, const EventInfo&)> Call;
    Kind HandlerKind;
  };
  template <class T>
  static std::function<void(const std::byte*, const EventInfo&)> Wrap(
      std::function<void(const T&, const EventInfo&)> fn) {
    return [fn = std::move(fn)](const std::byte* data, const EventInfo& info) {
      fn(*reinterpret_cast<const T*>(data), info);
    };
  }
  SubscriptionId AddHandler(const void* type, const void* listener,
                            std::function<void(const std::byte*, const EventInfo&)> call,
                            Kind kind = Kind::Raised);
  void Call(Kind kind, const void* type, const std::byte* data, const EventInfo& info);
  // Copied on change so a dispatch in progress keeps its own list.
  std::shared_ptr<const std::vector<Handler>> m_handlers = std::make_shared<std::vector<Handler>>();
  SubscriptionId m_nextId = 1;
};

}  // namespace Simkit
