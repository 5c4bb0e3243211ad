#pragma once
// Hands the events of a simulated frame to the client, by event type and listener.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "simkit/Frame.h"

namespace Simkit {

struct EventInfo {
  int32_t Id = 0;
  int32_t FrameNumber = 0;
  bool Verified = false;
  uint64_t Hash = 0;
};

class EventDispatcher {
public:
  using SubscriptionId = uint64_t;

  // listener identifies the subscriber for UnsubscribeListener; it may be nullptr.
  template <class T>
  SubscriptionId Subscribe(const void* listener, std::function<void(const T&, const EventInfo&)> handler) {
    auto h = [fn = std::move(handler)](const std::byte* data, const EventInfo& info) {
      fn(*reinterpret_cast<const T*>(data), info);
    };
    return AddHandler(EventTypeTag<T>(), listener, std::move(h));
  }
  void Unsubscribe(SubscriptionId id);
  void UnsubscribeListener(const void* listener);
  // Seals the frame's events, calls the subscribers of each in raise order, then clears the
  // frame's queue. Subscribing or unsubscribing inside a handler takes effect for the next
  // event.
  void Dispatch(Frame& frame);

private:
  struct Handler {
    SubscriptionId Id;
    const void* Type;
    const void* Listener;
    std::function<void(const std::byte*, const EventInfo&)> Call;
  };
  SubscriptionId AddHandler(const void* type, const void* listener, std::function<void(const std::byte*, const EventInfo&)> call);
  // Copied on change so a dispatch in progress keeps its own list.
  std::shared_ptr<const std::vector<Handler>> m_handlers = std::make_shared<std::vector<Handler>>();
  SubscriptionId m_nextId = 1;
};

}  // namespace Simkit
