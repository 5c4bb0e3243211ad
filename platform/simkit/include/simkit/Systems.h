#pragma once
// Systems and their schedule. Systems hold no match state (it all lives in the frame); the
// schedule is built once per session and runs the systems in order each tick.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "simkit/Frame.h"

namespace Simkit {

class SystemBase {
 public:
  explicit SystemBase(std::string name = {}) : m_name(std::move(name)) {}
  virtual ~SystemBase() = default;
  SystemBase(const SystemBase&) = delete;
  SystemBase& operator=(const SystemBase&) = delete;

  // Once per session, in schedule order, before the first tick.
  virtual void OnInit(Frame& /*frame*/) {}
  // Whether the system is enabled when the session starts.
  virtual bool StartEnabled() const { return true; }
  // One tick; the schedule calls it only while the system is enabled.
  virtual void Run(Frame& /*frame*/) {}

  // Position in the schedule.
  int32_t RuntimeIndex() const { return m_index; }
  // The configured name, else the demangled type name.
  const std::string& Name() const;

 private:
  friend class SystemSchedule;
  int32_t m_index = -1;
  mutable std::string m_name;
};

// Runs Update once per simulated frame.
class SystemPerFrame : public SystemBase {
 public:
  using SystemBase::SystemBase;
  void Run(Frame& frame) final { Update(frame); }
  virtual void Update(Frame& frame) = 0;
};

// Runs Update once per entity that has every listed component, in entity index order.
template <class... Ts>
class SystemFiltered : public SystemBase {
 public:
  using SystemBase::SystemBase;
  void Run(Frame& frame) final {
    auto filter = frame.Filter<Ts...>();
    EntityRef e;
    std::tuple<Ts*...> c{};
    while (std::apply([&](Ts*&... p) { return filter.Next(e, p...); }, c)) {
      std::apply([&](Ts*... p) { Update(frame, e, p...); }, c);
      if (!frame.IsSystemEnabled(RuntimeIndex())) break;
    }
  }
  virtual void Update(Frame& frame, EntityRef entity, Ts*... components) = 0;
};

// Only implements signals.
class SystemSignalsOnly : public SystemBase {
 public:
  using SystemBase::SystemBase;
  void Run(Frame&) final {}
};

class SystemSchedule {
 public:
  SystemSchedule();
  ~SystemSchedule();
  SystemSchedule(const SystemSchedule&) = delete;
  SystemSchedule& operator=(const SystemSchedule&) = delete;

  // Appends a system; the order of Add calls is the schedule order. Adding after the first
  // signal was raised is an InvalidOperationError.
  SystemBase& Add(std::unique_ptr<SystemBase> system);
  // Overrides the system's StartEnabled (used for systems configured as disabled).
  void SetStartEnabled(int32_t index, bool enabled);
  template <class T, class... A>
  T& Add(A&&... args) {
    return static_cast<T&>(Add(std::make_unique<T>(std::forward<A>(args)...)));
  }

  int32_t Count() const { return static_cast<int32_t>(m_systems.size()); }
  SystemBase& At(int32_t index) const { return *m_systems.at(static_cast<size_t>(index)); }

  // First system of type T in schedule order; none is an InvalidOperationError
  // "System not found: " followed by the type name.
  template <class T>
  T& GetSystem() const {
    T* s = FindSystem<T>();
    if (s == nullptr) ThrowSystemNotFound(typeid(T));
    return *s;
  }
  template <class T>
  T* FindSystem() const {
    for (const auto& s : m_systems)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Links the frame to this schedule, applies the start-enabled flags and calls OnInit.
  void Init(Frame& frame);
  // One tick: every enabled system in order, then the deferred destroys are committed.
  void Update(Frame& frame);

  // Systems implementing interface I, with the interface pointer, in schedule order.
  struct Target {
    int32_t SystemIndex;
    void* Interface;
  };
  template <class I>
  const std::vector<Target>& Targets() {
    const size_t id = SignalId<I>();
    if (id < m_targets.size() && m_targets[id]) return *m_targets[id];
    if (id >= m_targets.size()) m_targets.resize(id + 1);
    auto list = std::make_unique<std::vector<Target>>();
    for (const auto& s : m_systems)
      if (I* i = dynamic_cast<I*>(s.get())) list->push_back({s->m_index, static_cast<void*>(i)});
    m_targets[id] = std::move(list);
    m_sealed = true;
    return *m_targets[id];
  }

 private:
  static size_t NextSignalId();
  template <class I>
  static size_t SignalId() {
    static const size_t id = NextSignalId();
    return id;
  }
  [[noreturn]] static void ThrowSystemNotFound(const std::type_info& type);

  std::vector<std::unique_ptr<SystemBase>> m_systems;
  std::vector<int8_t> m_startEnabled;  // -1: the system's own choice
  // Stable inner lists: a signal raised inside another signal may add a list.
  std::vector<std::unique_ptr<std::vector<Target>>> m_targets;
  bool m_sealed = false;
};

// ---------------------------------------------------------------------------------------------
// Frame members that need the schedule.

template <class I, class... P, class... A>
void Frame::Signal(void (I::*fn)(Frame&, P...), A&&... args) {
  SystemSchedule* schedule = m_context.Schedule;
  if (schedule == nullptr) return;
  const std::vector<SystemSchedule::Target>& targets = schedule->Targets<I>();
  for (size_t i = 0; i < targets.size(); ++i) {
    const SystemSchedule::Target t = targets[i];
    if (!IsSystemEnabled(t.SystemIndex)) continue;
    (static_cast<I*>(t.Interface)->*fn)(*this, args...);
  }
}

template <class T>
T& Frame::GetSystem() const {
  if (m_context.Schedule == nullptr) ThrowInvalidOperation("Frame has no system schedule");
  return m_context.Schedule->GetSystem<T>();
}
template <class T>
void Frame::SystemEnable() {
  SetSystemEnabled(GetSystem<T>().RuntimeIndex(), true);
}
template <class T>
void Frame::SystemDisable() {
  SetSystemEnabled(GetSystem<T>().RuntimeIndex(), false);
}
template <class T>
bool Frame::SystemIsEnabled() const {
  return IsSystemEnabled(GetSystem<T>().RuntimeIndex());
}

template <ComponentType T>
int32_t ComponentRegistry::Register(std::string_view name, ComponentFlags flags) {
  if (ComponentTypeId<T>::Value != 0) return ComponentTypeId<T>::Value;
  ComponentTypeInfo info;
  info.Size = sizeof(T);
  info.Align = alignof(T);
  info.Name = std::string(name);
  info.Flags = flags;
  info.RaiseAdded = [](Frame& frame, EntityRef entity) {
    T* p = nullptr;
    if (frame.TryGetPointer<T>(entity, p)) frame.Signal(&ISignalOnComponentAdded<T>::OnAdded, entity, p);
  };
  info.RaiseRemoved = [](Frame& frame, EntityRef entity, void* component) {
    frame.Signal(&ISignalOnComponentRemoved<T>::OnRemoved, entity, static_cast<T*>(component));
  };
  ComponentTypeId<T>::Value = Add(std::move(info));
  return ComponentTypeId<T>::Value;
}

}  // namespace Simkit
