/*
 * Turns queued device events into control values, action callbacks, and pointer and text events,
 * once per frame. The Queue methods just append, and Update drains the queue in order. For each
 * control event it first records pointer and key changes against the old value, then Apply stores
 * the new one and lets the actions evaluate themselves. An action takes the strongest value among
 * its bound controls and raises Started, Performed or Canceled through Raise. Control values are
 * keyed by lower-case path. Bindings carry ids, by which saved overrides find them again.
 */
#include "Engine/Input.h"

#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Zr::Engine::Input {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left of the pattern besides stars means the text ended too soon: "ab" does not match
  // "a".
  return p == pattern.size();
}

// FNV-1a hash with unsigned wrap-around. Generated binding ids rest on it, so a change here would
// cut saved overrides off from their bindings.
std::uint64_t Fnv(std::string_view s, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// A name-based GUID: the same text always gives the same id.
std::string StableGuid(std::string_view text) {
  // The second hash is seeded with the first, so the two halves differ although they cover the
  // same text.
  std::uint64_t a = Fnv(text, 0xcbf29ce484222325ULL), b = Fnv(text, 0x84222325cbf29ce4ULL ^ a);
  std::string hex = fmt::format("{:016x}{:016x}", a, b);
  // Sets the GUID's version digit to 5 and its variant digit to one of 8, 9, a or b, picked by the
  // low two bits of b: 2 gives 'a'.
  hex[12] = '5';
  hex[16] = "89ab"[b & 3];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

float Magnitude(glm::vec2 v) { return glm::length(v); }

constexpr const char* kVector2Composite = "2DVector";
constexpr std::string_view kVector2Parts[] = {"up", "down", "left", "right"};
// Written in lower case because Update compares it with a lowered path.
constexpr std::string_view kMouseDelta = "<mouse>/delta";
// Composite parts are read as buttons.
constexpr float kPressPoint = 0.5f;

}  // namespace

// --- InputAction --------------------------------------------------------------------------------

InputAction::InputAction(InputActionMap& map, std::string name, InputActionType type)
    : m_map(&map), m_name(std::move(name)), m_type(type) {}

InputBinding& InputAction::Add(InputBinding binding) {
  // The generated id covers map, action, position and path, as in "Play/Jump#0:<Keyboard>/space".
  // Adding bindings in another order or renaming the map or action changes it, and saved overrides
  // no longer match. Pass an explicit id where that matters.
  if (binding.Id.empty())
    binding.Id =
        StableGuid(fmt::format("{0}/{1}#{2}:{3}", m_map->Name(), m_name, m_bindings.size(), binding.Path));
  // Ids must be unique across the whole map, not just this action, because loading overrides
  // searches the map by id alone.
  for (auto& a : m_map->Actions())
    for (auto& b : a->m_bindings)
      if (b.Id == binding.Id)
        throw Zr::InvalidOperationException(fmt::format("Binding id '{0}' is used twice", binding.Id));
  m_bindings.push_back(std::move(binding));
  return m_bindings.back();
}

InputBinding& InputAction::AddBinding(std::string path, std::string interactions, std::string processors,
                                      std::string id) {
  InputBinding b;
  b.Id = std::move(id);
  b.Path = std::move(path);
  b.Interactions = std::move(interactions);
  b.Processors = std::move(processors);
  return Add(std::move(b));
}

InputAction::CompositeSyntax InputAction::AddCompositeBinding(std::string composite, std::string interactions,
                                                              std::string processors, std::string id) {
  if (Lower(composite) != Lower(kVector2Composite))
    throw Zr::ArgumentException(fmt::format("Unknown composite binding '{0}'", composite));
  InputBinding b;
  b.Id = std::move(id);
  b.Path = kVector2Composite;
  b.Interactions = std::move(interactions);
  b.Processors = std::move(processors);
  b.IsComposite = true;
  Add(std::move(b));
  // Hands over the composite's index, which stays right while With appends parts behind it.
  return CompositeSyntax(*this, m_bindings.size() - 1);
}

InputAction::CompositeSyntax& InputAction::CompositeSyntax::With(std::string_view part, std::string path,
                                                                 std::string id) {
  auto& bindings = m_action->m_bindings;
  // CompositeValue reads the unbroken run of parts after the composite, so a part added behind
  // some other binding would not belong to it.
  for (std::size_t i = m_composite + 1; i < bindings.size(); ++i)
    if (!bindings[i].IsPartOfComposite)
      throw Zr::InvalidOperationException(
          fmt::format("Parts of the composite binding of '{0}' must follow it directly", m_action->Name()));
  // Stored in lower case because CompositeValue compares with "up", "down", "left" and "right". A
  // part may be added twice, so W and the up arrow can both be "up".
  std::string name = Lower(part);
  if (std::find(std::begin(kVector2Parts), std::end(kVector2Parts), name) == std::end(kVector2Parts))
    throw Zr::ArgumentException(fmt::format("A {0} composite has no part '{1}'", kVector2Composite, part));
  InputBinding b;
  b.Id = std::move(id);
  b.Path = std::move(path);
  b.Name = std::move(name);
  b.IsPartOfComposite = true;
  m_action->Add(std::move(b));
  return *this;
}

// The index counts composites and their parts too: with a composite at 0, its first part is 1. The
// authored Path stays untouched, so the override can be removed again.
void InputAction::ApplyBindingOverride(std::size_t bindingIndex, std::string path) {
  if (bindingIndex >= m_bindings.size()) throw Zr::ArgumentOutOfRangeException("bindingIndex");
  if (m_bindings[bindingIndex].IsComposite)
    throw Zr::InvalidOperationException(
        fmt::format("Binding {0} of '{1}' is a composite; override its parts instead", bindingIndex, m_name));
  m_bindings[bindingIndex].OverridePath = std::move(path);
}

void InputAction::RemoveAllBindingOverrides() {
  for (auto& b : m_bindings) b.OverridePath = b.OverrideInteractions = b.OverrideProcessors = std::nullopt;
}

// Does not look at controls that are already held. They count once an event for a bound control
// arrives.
void InputAction::Enable() {
  if (m_enabled) return;
  m_enabled = true;
  m_phase = InputActionPhase::Waiting;
}

void InputAction::Disable() {
  if (!m_enabled) return;
  const bool inProgress = m_phase == InputActionPhase::Started || m_phase == InputActionPhase::Performed;
  m_value = glm::vec2(0.0f);
  m_pressed = false;
  m_phase = InputActionPhase::Waiting;
  // Value and phase are reset before the callback runs, so it sees zero, and a callback that calls
  // Disable again does not raise Canceled twice.
  if (inProgress) Raise(Canceled, InputActionPhase::Canceled, {});
  m_enabled = false;
}

// Cancels like Disable but leaves the action enabled. A button still held counts as a new press at
// the next event of a bound control.
void InputAction::Reset() {
  const bool inProgress =
      m_enabled && (m_phase == InputActionPhase::Started || m_phase == InputActionPhase::Performed);
  m_value = glm::vec2(0.0f);
  m_pressed = false;
  m_phase = InputActionPhase::Waiting;
  if (inProgress) Raise(Canceled, InputActionPhase::Canceled, {});
}

// Compares the stamp with the current update number, so the answer holds until the next Update.
// Stamp 0 stands for never.
bool InputAction::WasPressedThisFrame() const noexcept {
  return m_enabled && m_pressedAt != 0 && m_pressedAt == m_map->System().UpdateCount();
}
bool InputAction::WasReleasedThisFrame() const noexcept {
  return m_enabled && m_releasedAt != 0 && m_releasedAt == m_map->System().UpdateCount();
}
bool InputAction::WasPerformedThisFrame() const noexcept {
  return m_enabled && m_performedAt != 0 && m_performedAt == m_map->System().UpdateCount();
}

void InputAction::Raise(Zr::MulticastDelegate<void(const CallbackContext&)>& event, InputActionPhase phase,
                        const std::string& control) {
  // Stamped before the callbacks run, so WasPerformedThisFrame is already true inside them.
  if (phase == InputActionPhase::Performed) m_performedAt = m_map->System().UpdateCount();
  CallbackContext ctx{this, phase, m_value, control};
  // An exception from a callback is logged here and goes no further, so the remaining actions and
  // queued events are still handled.
  try {
    event.Invoke(ctx);
  } catch (...) {
    m_map->System().Log().Exception(std::current_exception(),
                                    fmt::format("input callback of '{0}/{1}'", m_map->Name(), m_name));
  }
}

// Two questions are answered together: whether the changed control belongs to this action, and
// which bound control is strongest now. The second looks at stored values of the other controls
// too. If space and a gamepad button are both bound and held, releasing space leaves the value at
// 1 and the action stays pressed.
void InputAction::Evaluate(const std::string& control) {
  if (!m_enabled) return;
  auto& system = m_map->System();
  bool bound = false;
  glm::vec2 best{0.0f};
  for (std::size_t i = 0; i < m_bindings.size(); ++i) {
    const InputBinding& b = m_bindings[i];
    if (b.IsPartOfComposite) continue;  // read by their composite
    if (b.IsComposite) {
      glm::vec2 v = CompositeValue(i, control, bound);
      if (Magnitude(v) > Magnitude(best)) best = v;
      continue;
    }
    const std::string& path = b.EffectivePath();
    if (path.empty()) continue;
    if (InputSystem::PathMatches(path, control)) bound = true;
    for (auto& [p, v] : system.m_controls)
      if (InputSystem::PathMatches(path, p) && Magnitude(v) > Magnitude(best)) best = v;
  }
  // The event came from a control this action does not use, so value and phase stay as they were.
  if (!bound) return;
  const glm::vec2 previous = m_value;
  m_value = best;
  switch (m_type) {
    case InputActionType::Button: {
      // A button looks at x alone and reacts when it crosses 0.5. Further events on the same side
      // of that mark raise nothing.
      const bool pressed = best.x >= 0.5f;
      if (pressed && !m_pressed) {
        m_pressed = true;
        m_pressedAt = system.UpdateCount();
        m_phase = InputActionPhase::Started;
        Raise(Started, InputActionPhase::Started, control);
        m_phase = InputActionPhase::Performed;
        Raise(Performed, InputActionPhase::Performed, control);
      } else if (!pressed && m_pressed) {
        m_pressed = false;
        m_releasedAt = system.UpdateCount();
        m_phase = InputActionPhase::Waiting;
        Raise(Canceled, InputActionPhase::Canceled, control);
      }
      break;
    }
    case InputActionType::Value: {
      const bool active = Magnitude(best) > 0.0f;
      // Uses the saved previous value, as m_value has already been overwritten.
      const bool wasActive = Magnitude(previous) > 0.0f;
      m_pressed = best.x >= 0.5f;
      if (active && !wasActive) {
        m_pressedAt = system.UpdateCount();
        m_phase = InputActionPhase::Started;
        Raise(Started, InputActionPhase::Started, control);
        m_phase = InputActionPhase::Performed;
        Raise(Performed, InputActionPhase::Performed, control);
      } else if (active && best != previous) {
        // Raises on change only. A stick going 0, 0.4, 0.7, 0 gives Started and Performed, then
        // Performed, then Canceled.
        Raise(Performed, InputActionPhase::Performed, control);
      } else if (!active && wasActive) {
        m_releasedAt = system.UpdateCount();
        m_phase = InputActionPhase::Waiting;
        Raise(Canceled, InputActionPhase::Canceled, control);
      }
      break;
    }
    case InputActionType::PassThrough:
      m_pressed = best.x >= 0.5f;
      // Performed is raised for each event of a bound control, even if the value is zero or
      // unchanged. The phase stays at Performed, so a later Disable or Reset raises Canceled.
      m_phase = InputActionPhase::Performed;
      Raise(Performed, InputActionPhase::Performed, control);
      break;
  }
}

// Combines the pressed parts into one direction. Opposite parts cancel, and a diagonal is
// shortened to length 1: up with right gives about (0.71, 0.71), so it is no stronger than a
// single direction.
glm::vec2 InputAction::CompositeValue(std::size_t composite, const std::string& control, bool& bound) const {
  const auto& controls = m_map->System().m_controls;
  bool up = false, down = false, left = false, right = false;
  for (std::size_t i = composite + 1; i < m_bindings.size() && m_bindings[i].IsPartOfComposite; ++i) {
    const InputBinding& part = m_bindings[i];
    const std::string& path = part.EffectivePath();
    if (path.empty()) continue;
    // Set before the pressed test, so that releasing a part also makes the action evaluate.
    if (InputSystem::PathMatches(path, control)) bound = true;
    bool pressed = false;
    for (auto& [p, v] : controls)
      if (Magnitude(v) >= kPressPoint && InputSystem::PathMatches(path, p)) pressed = true;
    if (!pressed) continue;
    if (part.Name == "up")
      up = true;
    else if (part.Name == "down")
      down = true;
    else if (part.Name == "left")
      left = true;
    else if (part.Name == "right")
      right = true;
  }
  glm::vec2 v(float(right) - float(left), float(up) - float(down));
  // A zero vector has no direction, and normalizing it would divide by zero.
  return Magnitude(v) > 0.0f ? glm::normalize(v) : v;
}

// --- InputActionMap -----------------------------------------------------------------------------

InputActionMap::InputActionMap(InputSystem& system, std::string name)
    : m_system(&system), m_name(std::move(name)) {}

InputAction& InputActionMap::AddAction(std::string name, InputActionType type) {
  if (name.empty()) throw Zr::ArgumentNullException("name");
  if (FindAction(name))
    throw Zr::InvalidOperationException(fmt::format("Map '{0}' already has an action '{1}'", m_name, name));
  // Held by pointer, so the returned reference stays valid when the list grows.
  m_actions.push_back(std::make_unique<InputAction>(*this, std::move(name), type));
  return *m_actions.back();
}

InputAction* InputActionMap::FindAction(std::string_view name) const {
  for (auto& a : m_actions)
    if (a->Name() == name) return a.get();
  return nullptr;
}

void InputActionMap::Enable() {
  for (auto& a : m_actions) a->Enable();
}
void InputActionMap::Disable() {
  for (auto& a : m_actions) a->Disable();
}
// One enabled action is enough, and a map without actions counts as disabled.
bool InputActionMap::Enabled() const noexcept {
  return std::any_of(m_actions.begin(), m_actions.end(), [](auto& a) { return a->Enabled(); });
}

std::string InputActionMap::SaveBindingOverridesAsJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // A missing override is written as the text "null", which keeps it apart from an empty string.
  // Loading turns it back into no value.
  auto text = [](const std::optional<std::string>& v) { return v ? *v : std::string("null"); };
  for (auto& a : m_actions)
    for (auto& b : a->Bindings()) {
      if (!b.HasOverride()) continue;
      nlohmann::ordered_json e;
      // Written for information: loading goes by the id and does not read this entry.
      e["action"] = m_name + "/" + a->Name();
      e["id"] = b.Id;
      e["path"] = text(b.OverridePath);
      e["interactions"] = text(b.OverrideInteractions);
      e["processors"] = text(b.OverrideProcessors);
      list.push_back(std::move(e));
    }
  nlohmann::ordered_json root;
  root["bindings"] = std::move(list);
  return root.dump();
}

// Works in two passes: the text is first parsed completely into entries, then applied. Malformed
// input therefore returns false with the existing overrides intact, even if removeExisting is set.
// Unknown ids and composites are skipped with a warning, and the result is still true.
bool InputActionMap::LoadBindingOverridesFromJson(std::string_view json, bool removeExisting) {
  struct Entry {
    std::string Id;
    std::optional<std::string> Path, Interactions, Processors;
  };
  std::vector<Entry> entries;
  try {
    auto root = nlohmann::json::parse(json);
    auto list = root.at("bindings");
    if (!list.is_array()) throw Zr::FormatException("\"bindings\" is not an array");
    auto member = [](const nlohmann::json& e, const char* key) -> std::optional<std::string> {
      auto it = e.find(key);
      if (it == e.end() || it->is_null()) return std::nullopt;
      // A member of another type throws here, which rejects the whole text and not just this
      // entry.
      std::string s = it->get<std::string>();
      if (s == "null") return std::nullopt;
      return s;
    };
    for (auto& e : list) {
      if (!e.is_object() || !e.contains("id")) throw Zr::FormatException("a binding entry has no \"id\"");
      entries.push_back({e.at("id").get<std::string>(), member(e, "path"), member(e, "interactions"),
                         member(e, "processors")});
    }
  } catch (const std::exception& e) {
    m_system->Log().Error(fmt::format(
        "Binding overrides of map '{0}' are malformed and were not applied: {1}", m_name, e.what()));
    return false;
  }
  // Without removal, bindings that the text does not mention keep their overrides.
  if (removeExisting) RemoveAllBindingOverrides();
  for (auto& e : entries) {
    InputBinding* target = nullptr;
    for (auto& a : m_actions)
      for (auto& b : a->m_bindings)
        if (b.Id == e.Id) target = &b;
    if (!target) {
      m_system->Log().Warning(
          fmt::format("No binding with id '{0}' in map '{1}'; override skipped", e.Id, m_name));
      continue;
    }
    if (target->IsComposite) {
      m_system->Log().Warning(fmt::format(
          "Binding '{0}' in map '{1}' is a composite, whose parts take the overrides; override skipped", e.Id,
          m_name));
      continue;
    }
    // All three are replaced together, so a member absent from the entry clears the earlier
    // override.
    target->OverridePath = e.Path;
    target->OverrideInteractions = e.Interactions;
    target->OverrideProcessors = e.Processors;
  }
  return true;
}

void InputActionMap::RemoveAllBindingOverrides() {
  for (auto& a : m_actions) a->RemoveAllBindingOverrides();
}

// --- InputSystem --------------------------------------------------------------------------------

InputSystem::InputSystem(Logger& log) : m_log(log) {}

void InputSystem::AttachTo(World& world) {
  // The hook captures this object, which must stay alive for as long as the world can run it.
  world.AddFrameStartHook([this] { Update(); });
}

InputActionMap& InputSystem::AddActionMap(std::string name) {
  if (FindActionMap(name))
    throw Zr::InvalidOperationException(fmt::format("An action map '{0}' exists already", name));
  m_maps.push_back(std::make_unique<InputActionMap>(*this, std::move(name)));
  return *m_maps.back();
}

InputActionMap* InputSystem::FindActionMap(std::string_view name) const {
  for (auto& m : m_maps)
    if (m->Name() == name) return m.get();
  return nullptr;
}

bool InputSystem::PathMatches(std::string_view bindingPath, std::string_view controlPath) {
  return Glob(Lower(bindingPath), Lower(controlPath));
}

// Nothing changes until the next Update; ControlValue still gives the old value.
void InputSystem::QueueControl(std::string path, glm::vec2 value) {
  m_queue.push_back({std::move(path), value});
}
void InputSystem::QueueKey(std::string_view key, bool down) {
  // Keys and buttons are stored as 1 or 0 in x, the component that Evaluate tests against 0.5.
  QueueControl(fmt::format("<Keyboard>/{0}", key), glm::vec2(down ? 1.0f : 0.0f, 0.0f));
}
void InputSystem::QueueMouseButton(std::string_view button, bool down) {
  QueueControl(fmt::format("<Mouse>/{0}", button), glm::vec2(down ? 1.0f : 0.0f, 0.0f));
}
void InputSystem::QueueMousePosition(glm::vec2 position) { QueueControl("<Mouse>/position", position); }
void InputSystem::QueueMouseDelta(glm::vec2 delta) { QueueControl("<Mouse>/delta", delta); }
void InputSystem::QueueTouch(int touchId, TouchPhase phase, glm::vec2 position) {
  Event e;
  // Update recognizes a touch by an id of zero or more, so a negative id would not be handled as
  // one.
  e.TouchId = touchId;
  e.Phase = phase;
  e.Value = position;
  m_queue.push_back(std::move(e));
}
void InputSystem::QueueGamepadButton(std::string_view button, bool down) {
  QueueControl(fmt::format("<Gamepad>/{0}", button), glm::vec2(down ? 1.0f : 0.0f, 0.0f));
}
void InputSystem::QueueGamepadStick(std::string_view stick, glm::vec2 value) {
  QueueControl(fmt::format("<Gamepad>/{0}", stick), value);
}
void InputSystem::QueueText(std::string text) {
  if (text.empty()) return;
  Event e;
  // Path carries the typed text here, not a control path, and Type tells Update so.
  e.Path = std::move(text);
  e.Type = Event::Kind::Text;
  m_queue.push_back(std::move(e));
}
// Yields another key event for text handling but leaves control values alone, so a repeating key
// does not trigger actions.
void InputSystem::QueueKeyRepeat(std::string_view key) {
  Event e;
  e.Path = std::string(key);
  e.Type = Event::Kind::Repeat;
  m_queue.push_back(std::move(e));
}

void InputSystem::RecordKey(const std::string& path, glm::vec2 value) {
  static constexpr std::string_view keyboard = "<keyboard>/";
  if (path.size() <= keyboard.size() || Lower(path.substr(0, keyboard.size())) != keyboard) return;
  // Compares with the value from before this event, so it has to run ahead of Apply. A second
  // "down" for a held key adds nothing.
  if (value.x >= 0.5f && ControlValue(path).x < 0.5f)
    m_textEvents.push_back({TextEvent::Kind::Key, path.substr(keyboard.size()), m_eventOrder++});
}

glm::vec2 InputSystem::ControlValue(std::string_view path) const {
  auto it = m_controls.find(Lower(path));
  // A control that has never reported reads as zero.
  return it == m_controls.end() ? glm::vec2(0.0f) : it->second;
}

void InputSystem::Apply(const std::string& path, glm::vec2 value) {
  // Stored before the actions run, because Evaluate reads its values from m_controls.
  m_controls[Lower(path)] = value;
  for (auto& map : m_maps)
    for (auto& action : map->Actions()) action->Evaluate(path);
}

void InputSystem::RecordMouse(const std::string& path, glm::vec2 value) {
  static const std::string buttons[] = {"<mouse>/leftbutton", "<mouse>/rightbutton", "<mouse>/middlebutton"};
  const std::string lower = Lower(path);
  const glm::vec2 position = ControlValue("<Mouse>/position");
  if (lower == "<mouse>/position") {
    // Pointer id -1 marks the mouse, while touches carry their own id. m_eventOrder is shared with
    // the text events, so the two lists can be merged in order.
    if (value != position)
      m_pointerEvents.push_back({PointerEvent::Kind::Move, -1, 0, value, m_eventOrder++});
    return;
  }
  for (int button = 0; button < 3; ++button) {
    if (lower != buttons[button]) continue;
    // Records a change of state only, so repeated reports of a held button give one Down. The
    // event takes the last applied position, so queue a move before the click it belongs to.
    const bool wasDown = ControlValue(path).x >= 0.5f, down = value.x >= 0.5f;
    if (down != wasDown)
      m_pointerEvents.push_back(
          {down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, -1, button, position, m_eventOrder++});
  }
}

void InputSystem::ApplyTouch(const Event& e) {
  auto slot =
      std::find_if(m_touchSlots.begin(), m_touchSlots.end(), [&](auto& s) { return s.first == e.TouchId; });
  int index;
  if (slot != m_touchSlots.end()) {
    index = slot->second;
  } else {
    index = 0;
    // Takes the lowest free slot: with slots 0 and 1 in use, lifting the first finger lets the
    // next one become touch0 again.
    while (std::any_of(m_touchSlots.begin(), m_touchSlots.end(), [&](auto& s) { return s.second == index; }))
      ++index;
    m_touchSlots.emplace_back(e.TouchId, index);
  }
  auto touch =
      std::find_if(m_touches.begin(), m_touches.end(), [&](auto& t) { return t.TouchId == e.TouchId; });
  if (touch == m_touches.end()) {
    m_touches.push_back({e.TouchId, e.Phase, e.Value, e.Value, glm::vec2(0.0f)});
  } else {
    // Must be computed before Position is overwritten.
    touch->Delta = e.Value - touch->Position;
    touch->Position = e.Value;
    touch->Phase = e.Phase;
  }
  const bool down = e.Phase != TouchPhase::Ended && e.Phase != TouchPhase::Canceled;
  // Frees the slot for the next finger. The index was copied above and still serves the final
  // values below, and the touch itself stays in m_touches until the next Update, so its end can be
  // seen.
  if (!down) std::erase_if(m_touchSlots, [&](auto& s) { return s.first == e.TouchId; });
  const PointerEvent::Kind kind = e.Phase == TouchPhase::Began ? PointerEvent::Kind::Down
                                  : down                       ? PointerEvent::Kind::Move
                                                               : PointerEvent::Kind::Up;
  m_pointerEvents.push_back({kind, e.TouchId, 0, e.Value, m_eventOrder++});
  // Position goes ahead of press, so an action triggered by the press can already read where it
  // happened.
  Apply(fmt::format("<Touchscreen>/touch{0}/position", index), e.Value);
  Apply(fmt::format("<Touchscreen>/touch{0}/press", index), glm::vec2(down ? 1.0f : 0.0f, 0.0f));
  // The touch in slot 0 also drives the controls without a number, for bindings that follow a
  // single finger.
  if (index == 0) {
    Apply("<Touchscreen>/position", e.Value);
    Apply("<Touchscreen>/press", glm::vec2(down ? 1.0f : 0.0f, 0.0f));
  }
}

void InputSystem::Update() {
  ++m_updateCount;
  // Touches that ended in the previous update have been visible for one frame and go now.
  std::erase_if(m_touches, [](const Touch& t) {
    return t.Phase == TouchPhase::Ended || t.Phase == TouchPhase::Canceled;
  });
  for (auto& t : m_touches)
    if (t.Phase == TouchPhase::Began || t.Phase == TouchPhase::Moved) {
      // A touch without a new event this frame counts as resting. ApplyTouch overwrites this if
      // one is queued.
      t.Phase = TouchPhase::Stationary;
      t.Delta = glm::vec2(0.0f);
    }
  // Taking the queue first means that events queued by a callback wait for the next Update instead
  // of joining this loop. The clear is needed because a moved-from container has no guaranteed
  // content.
  auto queue = std::move(m_queue);
  m_queue.clear();
  m_pointerEvents.clear();
  m_textEvents.clear();
  m_eventOrder = 0;
  bool moved = false;  // the mouse delta of this frame starts from zero and adds up
  for (auto& e : queue) {
    if (e.Type == Event::Kind::Text) {
      m_textEvents.push_back({TextEvent::Kind::Text, std::move(e.Path), m_eventOrder++});
    } else if (e.Type == Event::Kind::Repeat) {
      m_textEvents.push_back({TextEvent::Kind::Key, std::move(e.Path), m_eventOrder++});
    } else if (e.TouchId >= 0) {
      ApplyTouch(e);
    } else if (Lower(e.Path) == kMouseDelta) {
      // The first delta of the frame replaces the old one and later ones add to it: (3, 0) and
      // then (2, 0) give 3, then 5.
      Apply(e.Path, moved ? ControlValue(kMouseDelta) + e.Value : e.Value);
      moved = true;
    } else {
      // Both recorders compare with the stored value, so they must run before Apply replaces it.
      RecordMouse(e.Path, e.Value);
      RecordKey(e.Path, e.Value);
      Apply(e.Path, e.Value);
    }
  }
  // Without a delta event this frame the mouse stands still, so the old value is set to zero and
  // actions bound to it can cancel. The test keeps this from running again on later idle frames.
  if (!moved && ControlValue(kMouseDelta) != glm::vec2(0.0f)) Apply("<Mouse>/delta", glm::vec2(0.0f));
}

}  // namespace Zr::Engine::Input
