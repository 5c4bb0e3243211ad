/*
 * Runs simulation systems in the order they were added, and delivers the events a frame has queued
 * to subscribed handlers. SystemFactory turns a configuration into Add and SetStartEnabled calls,
 * Init then applies the start flags to a frame, and Update runs the systems enabled in it. Enabled
 * flags live in the frame, not in the schedule. The dispatcher keeps its handlers in a shared list
 * that is replaced rather than edited, so a list being walked does not change.
 */
#include "simkit/Systems.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>

#include "simkit/Assets.h"
#include "simkit/Events.h"

namespace Simkit {

namespace {
std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string s = (status == 0 && d != nullptr) ? d : name;
  // The demangler allocates its result with malloc, so it is released with free, after s has taken
  // a copy. Freeing null is harmless.
  std::free(d);
  return s;
}
}  // namespace

const std::string& SystemBase::Name() const {
  // Filled on first use. typeid on the dereferenced object gives the most derived type, so each
  // system reports its own class.
  if (m_name.empty()) m_name = Demangle(typeid(*this).name());
  return m_name;
}

SystemSchedule::SystemSchedule() = default;
SystemSchedule::~SystemSchedule() = default;

SystemBase& SystemSchedule::Add(std::unique_ptr<SystemBase> system) {
  if (!system) throw ArgumentOutOfRangeError("system", "System is null");
  if (m_sealed) ThrowInvalidOperation("Systems cannot be added after signals were raised");
  if (m_systems.size() >= static_cast<size_t>(Detail::kMaxSystems)) ThrowInvalidOperation("Too many systems");
  // The index is the position in m_systems, and it also selects the start override and the enabled
  // flag in the frame.
  system->m_index = static_cast<int32_t>(m_systems.size());
  m_systems.push_back(std::move(system));
  // -1 means no override, in which case Init asks the system's StartEnabled().
  m_startEnabled.push_back(-1);
  return *m_systems.back();
}

void SystemSchedule::SetStartEnabled(int32_t index, bool enabled) {
  m_startEnabled.at(static_cast<size_t>(index)) = enabled ? 1 : 0;
}

size_t SystemSchedule::NextSignalId() {
  static std::atomic<size_t> next{0};
  return next++;
}

void SystemSchedule::ThrowSystemNotFound(const std::type_info& type) {
  throw InvalidOperationError("System not found: " + Demangle(type.name()));
}

void SystemSchedule::Init(Frame& frame) {
  frame.Context().Schedule = this;
  // Flags are set for every system before the first OnInit runs, so no OnInit sees a half-filled
  // set. OnInit is then called on disabled systems too.
  for (size_t i = 0; i < m_systems.size(); ++i) {
    const bool enabled = m_startEnabled[i] < 0 ? m_systems[i]->StartEnabled() : m_startEnabled[i] == 1;
    frame.SetSystemEnabled(static_cast<int32_t>(i), enabled);
  }
  for (auto& s : m_systems) s->OnInit(frame);
  frame.CommitDestroys();
}

void SystemSchedule::Update(Frame& frame) {
  frame.Context().Schedule = this;
  for (size_t i = 0; i < m_systems.size(); ++i) {
    // The flag is read just before each system's turn, so a system that switches off a later one
    // affects this same update.
    if (frame.IsSystemEnabled(static_cast<int32_t>(i))) m_systems[i]->Run(frame);
  }
  frame.CommitDestroys();
}

// ------------------------------------------------------------------------------------------

void FrameEvents::Seal() {
  // Seeding with the event id gives equal payloads of different events different seeds.
  for (EventRecord& r : m_records)
    r.Hash = Hash64(m_data.data() + r.Offset, r.Size, static_cast<uint64_t>(r.Id) * 0x9E3779B97F4A7C15ULL);
}

EventDispatcher::SubscriptionId EventDispatcher::AddHandler(
    const void* type, const void* listener, std::function<void(const std::byte*, const EventInfo&)> call,
    Kind kind) {
  // A handler may subscribe or unsubscribe while Dispatch or Call walks the current list. Changing
  // a copy keeps that walk valid, and the new list is used from the next record or call on.
  auto next = std::make_shared<std::vector<Handler>>(*m_handlers);
  const SubscriptionId id = m_nextId++;
  next->push_back({id, type, listener, std::move(call), kind});
  m_handlers = std::move(next);
  return id;
}

void EventDispatcher::Unsubscribe(SubscriptionId id) {
  auto next = std::make_shared<std::vector<Handler>>();
  for (const Handler& h : *m_handlers)
    if (h.Id != id) next->push_back(h);
  m_handlers = std::move(next);
}

void EventDispatcher::UnsubscribeListener(const void* listener) {
  auto next = std::make_shared<std::vector<Handler>>();
  for (const Handler& h : *m_handlers)
    if (h.Listener != listener) next->push_back(h);
  m_handlers = std::move(next);
}

void EventDispatcher::Dispatch(Frame& frame) {
  FrameEvents& events = frame.Events();
  events.Seal();
  const std::vector<EventRecord> records = events.Records();
  std::vector<std::byte> data;
  for (const EventRecord& r : records) {
    // Taken per record, and held so the list outlives a replacement made by a handler.
    std::shared_ptr<const std::vector<Handler>> handlers = m_handlers;
    EventInfo info{r.Id, r.FrameNumber, r.Verified, r.Hash};
    info.Flags = r.Verified ? EventFlagSynced : 0u;
    // Copy the record so handlers see it even if the queue is cleared meanwhile.
    data.assign(events.Data(r), events.Data(r) + r.Size);
    const std::byte* p = data.data();  // operator new aligns to 16
    for (const Handler& h : *handlers)
      if (h.Type == r.Type && h.HandlerKind == Kind::Raised) h.Call(p, info);
  }
  events.Clear();
}

void EventDispatcher::Call(Kind kind, const void* type, const std::byte* data, const EventInfo& info) {
  const std::shared_ptr<const std::vector<Handler>> handlers = m_handlers;
  for (const Handler& h : *handlers)
    if (h.Type == type && h.HandlerKind == kind) h.Call(data, info);
}

// ------------------------------------------------------------------------------------------

void SystemFactory::Register(std::string name, Create create) { m_create[std::move(name)] = create; }

void SystemFactory::AddTo(SystemSchedule& schedule, const SystemsConfig& config) const {
  for (const auto& entry : config.Systems) {
    auto it = m_create.find(entry.Type);
    // Entries before the unknown one are already in the schedule when this throws.
    if (it == m_create.end())
      ThrowInvalidOperation("Unknown system type \"" + entry.Type + "\" in systems configuration");
    SystemBase& s = schedule.Add(it->second());
    schedule.SetStartEnabled(s.RuntimeIndex(), entry.Enabled);
  }
}

}  // namespace Simkit
