#pragma once
// Component events: first creation (awake), every creation and destruction of a pooled object,
// raised per registered component type to the receivers subscribed for that type.
#include <array>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <Engine/GameObject.h>

#include "ZibbleRaiders/GOCS/Collections.h"

namespace ZibbleRaiders::GOCS {

enum class ComponentEventKind { Awake = 0, Created = 1, Destroyed = 2 };

// One receiver interface a class implements: which event, which component type, and how to call it.
struct ReceiverInterface {
  ComponentEventKind Kind;
  std::type_index Type;
  std::string TypeName;
  void* Self;
  void (*Call)(void* self, Zr::Engine::Component* component);
};

// Shared base of the receiver interfaces; each interface a class implements lists itself here,
// so a subscription finds every one of them. Not copyable: the list holds its own addresses.
class IComponentReceiver {
 public:
  IComponentReceiver() = default;
  IComponentReceiver(const IComponentReceiver&) = delete;
  IComponentReceiver& operator=(const IComponentReceiver&) = delete;
  const std::vector<ReceiverInterface>& ReceiverInterfaces() const { return m_interfaces; }

 protected:
  virtual ~IComponentReceiver() = default;
  void AddReceiverInterface(ReceiverInterface i) { m_interfaces.push_back(std::move(i)); }

 private:
  template <class>
  friend class IComponentAwake;
  template <class>
  friend class IComponentCreated;
  template <class>
  friend class IComponentDestroyed;
  std::vector<ReceiverInterface> m_interfaces;
};

template <class T>
class IComponentAwake : public virtual IComponentReceiver {
 public:
  virtual void OnComponentAwake(T* component) = 0;

 protected:
  IComponentAwake() {
    AddReceiverInterface({ComponentEventKind::Awake, typeid(T), Detail::TypeName(typeid(T)), this,
                          [](void* s, Zr::Engine::Component* c) {
                            static_cast<IComponentAwake*>(s)->OnComponentAwake(static_cast<T*>(c));
                          }});
  }
};

template <class T>
class IComponentCreated : public virtual IComponentReceiver {
 public:
  virtual void OnComponentCreated(T* component) = 0;

 protected:
  IComponentCreated() {
    AddReceiverInterface({ComponentEventKind::Created, typeid(T), Detail::TypeName(typeid(T)), this,
                          [](void* s, Zr::Engine::Component* c) {
                            static_cast<IComponentCreated*>(s)->OnComponentCreated(static_cast<T*>(c));
                          }});
  }
};

template <class T>
class IComponentDestroyed : public virtual IComponentReceiver {
 public:
  virtual void OnComponentDestroyed(T* component) = 0;

 protected:
  IComponentDestroyed() {
    AddReceiverInterface({ComponentEventKind::Destroyed, typeid(T), Detail::TypeName(typeid(T)), this,
                          [](void* s, Zr::Engine::Component* c) {
                            static_cast<IComponentDestroyed*>(s)->OnComponentDestroyed(static_cast<T*>(c));
                          }});
  }
};

// The receivers of one event for one component type, in subscription order.
class ComponentEventBase {
 public:
  virtual ~ComponentEventBase() = default;
  virtual void Invoke(Zr::Engine::Component* component);
  virtual void Subscribe(const ReceiverInterface& receiver);
  // True when the receiver was subscribed.
  virtual bool Unsubscribe(const ReceiverInterface& receiver);
  bool Empty() const { return m_receivers.empty(); }

 private:
  std::vector<ReceiverInterface> m_receivers;
};

// One of the three events for every registered type.
class EventContainer {
 public:
  explicit EventContainer(ComponentEventKind kind) : m_kind(kind) {}
  ComponentEventKind Kind() const { return m_kind; }
  // Takes the receiver's interfaces of this container's kind; an unregistered type is
  // "Unknown type " and its name.
  void Subscribe(const IComponentReceiver& receiver);
  void Unsubscribe(const IComponentReceiver& receiver);
  const ComponentSet& Types() const { return m_componentSet; }
  // Null when the type has no event object yet.
  ComponentEventBase* Event(int typeIndex) const {
    return m_typeToEvent[static_cast<size_t>(typeIndex)].get();
  }

 private:
  ComponentEventKind m_kind;
  std::array<std::unique_ptr<ComponentEventBase>, ComponentTypeRegistry::MaxTypeCount> m_typeToEvent;
  ComponentSet m_componentSet;
};

class ComponentEventsDispatcher {
 public:
  EventContainer ComponentAwake{ComponentEventKind::Awake};
  EventContainer ComponentCreated{ComponentEventKind::Created};
  EventContainer ComponentDestroyed{ComponentEventKind::Destroyed};

  void Subscribe(const IComponentReceiver& receiver);
  void Unsubscribe(const IComponentReceiver& receiver);
  EventContainer& Container(ComponentEventKind kind);
};

}  // namespace ZibbleRaiders::GOCS
