/*
 * Keeps track of who wants to hear about which component and passes components on to them. The
 * dispatcher offers a receiver to its three containers, one for each event kind. A container picks
 * the interfaces of its own kind and files them by component type index, so the types must be in
 * the registry before a receiver subscribes.
 */
#include "ZibbleRaiders/GOCS/ComponentEvents.h"

#include <algorithm>

#include <Zr/Exceptions.h>

namespace ZibbleRaiders::GOCS {

void ComponentEventBase::Invoke(Zr::Engine::Component* component) {
  for (const ReceiverInterface& r : m_receivers) r.Call(r.Self, component);
}

void ComponentEventBase::Subscribe(const ReceiverInterface& receiver) { m_receivers.push_back(receiver); }

// Matches on Self alone and erases the earliest match, so a receiver added twice needs two calls.
// The others keep their call order.
bool ComponentEventBase::Unsubscribe(const ReceiverInterface& receiver) {
  const auto it = std::find_if(m_receivers.begin(), m_receivers.end(),
                               [&](const ReceiverInterface& r) { return r.Self == receiver.Self; });
  if (it == m_receivers.end()) return false;
  m_receivers.erase(it);
  return true;
}

namespace {
// Throws for an unregistered type; interfaces handled earlier in the same call stay subscribed.
int IndexOf(const ReceiverInterface& i) {
  int index = 0;
  if (!ComponentTypeIndex::Registry().TryGetComponentTypeIndex(i.Type, index))
    throw Zr::InvalidOperationException("Unknown type " + i.TypeName);
  return index;
}
}  // namespace

void EventContainer::Subscribe(const IComponentReceiver& receiver) {
  for (const ReceiverInterface& i : receiver.ReceiverInterfaces()) {
    if (i.Kind != m_kind) continue;
    const int index = IndexOf(i);
    auto& event = m_typeToEvent[static_cast<size_t>(index)];
    // Made on the first subscription for a type; Unsubscribe may empty it but keeps it for reuse.
    if (!event) event = std::make_unique<ComponentEventBase>();
    event->Subscribe(i);
    m_componentSet.Add(index);
  }
}

void EventContainer::Unsubscribe(const IComponentReceiver& receiver) {
  for (const ReceiverInterface& i : receiver.ReceiverInterfaces()) {
    if (i.Kind != m_kind) continue;
    const int index = IndexOf(i);
    auto& event = m_typeToEvent[static_cast<size_t>(index)];
    if (!event) continue;
    event->Unsubscribe(i);
    // The type leaves the set only with its last receiver, as the others still need it there.
    if (event->Empty()) m_componentSet.Remove(index);
  }
}

void ComponentEventsDispatcher::Subscribe(const IComponentReceiver& receiver) {
  ComponentAwake.Subscribe(receiver);
  ComponentCreated.Subscribe(receiver);
  ComponentDestroyed.Subscribe(receiver);
}

void ComponentEventsDispatcher::Unsubscribe(const IComponentReceiver& receiver) {
  ComponentAwake.Unsubscribe(receiver);
  ComponentCreated.Unsubscribe(receiver);
  ComponentDestroyed.Unsubscribe(receiver);
}

EventContainer& ComponentEventsDispatcher::Container(ComponentEventKind kind) {
  switch (kind) {
    case ComponentEventKind::Awake:
      return ComponentAwake;
    case ComponentEventKind::Created:
      return ComponentCreated;
    case ComponentEventKind::Destroyed:
      return ComponentDestroyed;
  }
  throw Zr::InvalidOperationException("Unknown event index " + std::to_string(static_cast<int>(kind)));
}

}  // namespace ZibbleRaiders::GOCS
