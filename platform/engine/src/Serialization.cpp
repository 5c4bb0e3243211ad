/*
 * Turns object fields into JSON and back, and binds the calls stored in event lists to methods of
 * live components. ReadFields and WriteFields hand each serialised member to ReadValue or
 * WriteValue, which choose by type: glm types and text lists, then the tables of record lists,
 * references and events, then Zr::Json. Record lists lead back to the field functions, so records
 * can nest. The tables share one mutex and must hold a type before its fields are read. References
 * need a RefContext, and RefBase holds the resolved target weakly.
 */
#include "Serialization.h"

#include "Engine/Assets.h"
#include "Engine/Events.h"
#include "Engine/GameObject.h"
#include "Engine/RecordList.h"

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <Zr/ReflectionJson.h>

#include <mutex>
#include <unordered_map>

namespace Zr::Engine {

namespace Detail {
namespace {

using json = nlohmann::json;

// For a single reference the three functions stay null, so IsList must be tested before they are
// called.
struct RefFieldInfo {
  bool IsList = false;
  void (*Resize)(void*, std::size_t) = nullptr;
  RefBase* (*At)(void*, std::size_t) = nullptr;
  std::size_t (*Size)(const void*) = nullptr;
};

// One mutex guards the tables of references, events and record lists. It is not recursive, which
// is why FindIn copies the entry out and lets go before the caller reads nested fields.
std::mutex& RefMutex() {
  static std::mutex m;
  return m;
}
// A static inside a function is built on first use, so types can be registered during the start-up
// of other source files.
std::unordered_map<Zr::TypeId, RefFieldInfo>& RefTypes() {
  static std::unordered_map<Zr::TypeId, RefFieldInfo> map;
  return map;
}
// The entry of `type` in one of the field-kind tables, copied out under the lock.
template <class Info>
bool FindIn(const std::unordered_map<Zr::TypeId, Info>& table, Zr::TypeId type, Info& out) {
  std::lock_guard lock(RefMutex());
  auto it = table.find(type);
  if (it == table.end()) return false;
  out = it->second;
  return true;
}
bool FindRefType(Zr::TypeId type, RefFieldInfo& out) { return FindIn(RefTypes(), type, out); }

// Records exposes the stored calls for writing; Fill puts a freshly read list into the event.
struct EventFieldInfo {
  std::vector<PersistentCall>& (*Records)(void*) = nullptr;
  EventFill Fill = nullptr;
};
std::unordered_map<Zr::TypeId, EventFieldInfo>& EventTypes() {
  static std::unordered_map<Zr::TypeId, EventFieldInfo> map;
  return map;
}
bool FindEventType(Zr::TypeId type, EventFieldInfo& out) { return FindIn(EventTypes(), type, out); }

// Type-erased access to a list of records: the functions work on a bare list address, and Element
// says how to read what At returns.
struct RecordListInfo {
  Zr::TypeId Element;
  void (*Resize)(void*, std::size_t) = nullptr;
  void* (*At)(void*, std::size_t) = nullptr;
  std::size_t (*Size)(const void*) = nullptr;
};
std::unordered_map<Zr::TypeId, RecordListInfo>& RecordLists() {
  static std::unordered_map<Zr::TypeId, RecordListInfo> map;
  return map;
}
bool FindRecordList(Zr::TypeId type, RecordListInfo& out) { return FindIn(RecordLists(), type, out); }

// Marked noreturn because callers carry on after it as if their check had passed.
[[noreturn]] void Bad(const std::string& field, const std::string& what) {
  throw Zr::FormatException(fmt::format("Field '{0}': {1}", field, what));
}

float Number(const json& v, const std::string& field) {
  if (!v.is_number()) Bad(field, "expected a number");
  return v.get<float>();
}

// The length must match exactly: two or four numbers for a vec3 are an error, not padded or cut.
template <int N>
glm::vec<N, float> Vec(const json& v, const std::string& field) {
  if (!v.is_array() || v.size() != N) Bad(field, fmt::format("expected an array of {0} numbers", N));
  glm::vec<N, float> out;
  for (int i = 0; i < N; ++i) out[i] = Number(v[static_cast<std::size_t>(i)], field);
  return out;
}

template <class V>
json VecJson(const V& v) {
  json a = json::array();
  for (int i = 0; i < V::length(); ++i) a.push_back(v[i]);
  return a;
}

template <class T>
bool Is(Zr::TypeId t) {
  return t == Zr::TypeOf<T>();
}

}  // namespace

// Reads one JSON value into the field at address, which must really be of the given type, as the
// casts are unchecked. A null refs means the value is read outside a template, where references
// and event lists are refused. Errors from Zr::Json are thrown again with the field's name in
// front.
void ReadValue(Zr::TypeId type, void* address, const json& v, RefContext* refs, const std::string& field) {
  if (Is<glm::vec2>(type))
    *static_cast<glm::vec2*>(address) = Vec<2>(v, field);
  else if (Is<glm::vec3>(type))
    *static_cast<glm::vec3*>(address) = Vec<3>(v, field);
  else if (Is<glm::vec4>(type))
    *static_cast<glm::vec4*>(address) = Vec<4>(v, field);
  else if (Is<glm::quat>(type)) {
    // JSON holds w last but the glm constructor takes it first. Normalising makes hand-written
    // values usable as rotations: [0, 0, 0, 2] becomes the identity.
    glm::vec4 q = Vec<4>(v, field);  // x, y, z, w
    *static_cast<glm::quat*>(address) = glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
  } else if (Is<std::vector<std::string>>(type)) {
    if (!v.is_array()) Bad(field, "expected an array of texts");
    // Collected apart, so a bad entry leaves the field's old texts in place.
    std::vector<std::string> out;
    for (auto& e : v) {
      if (!e.is_string()) Bad(field, "expected an array of texts");
      out.push_back(e.get<std::string>());
    }
    *static_cast<std::vector<std::string>*>(address) = std::move(out);
  } else if (RecordListInfo list; FindRecordList(type, list)) {
    // Each record's fields go through ReadFields, so references inside resolve like a component's.
    if (!v.is_array()) Bad(field, "expected an array of records");
    // Emptying the list first keeps old records from lending their values to fields that the JSON
    // leaves out.
    list.Resize(address, 0);
    list.Resize(address, v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      try {
        ReadFields(v[i], list.At(address, i), list.Element, refs, nullptr);
      } catch (const Zr::Exception& e) {
        // The index makes nested errors traceable, as in "Field 'waves': record 2: Field 'offset':
        // expected an array of 3 numbers".
        Bad(field, fmt::format("record {0}: {1}", i, e.Message()));
      }
    }
  } else if (RefFieldInfo info; FindRefType(type, info)) {
    if (!refs) Bad(field, "references are only allowed in templates");
    if (!info.IsList) {
      refs->Resolve(v, *static_cast<RefBase*>(address), field);
    } else {
      if (!v.is_array()) Bad(field, "expected an array of references");
      info.Resize(address, 0);
      info.Resize(address, v.size());
      for (std::size_t i = 0; i < v.size(); ++i) refs->Resolve(v[i], *info.At(address, i), field);
    }
  } else if (EventFieldInfo ev; FindEventType(type, ev)) {
    if (!refs) Bad(field, "event lists are only allowed in templates");
    if (!v.is_array()) Bad(field, "expected an array of calls");
    // The event is filled only after the whole list has been read, so a bad call does not leave it
    // half changed.
    std::vector<PersistentCall> calls;
    for (auto& c : v) {
      if (!c.is_object() || !c.contains("target") || !c.contains("method") || !c["method"].is_string())
        Bad(field, "a call needs \"target\" and \"method\"");
      PersistentCall call;
      call.Method = c["method"].get<std::string>();
      const json& target = c["target"];
      // A target object with an "index" is resolved straight to a component. Any other form is
      // resolved to a game object, and its components are searched for the method.
      if (target.is_object() && target.contains("index")) {
        refs->Resolve(target, call.Target, field);
      } else {
        Ref<GameObject> object;
        refs->Resolve(target, object, field);
        if (GameObject* go = object.Get())
          for (auto& comp : go->Components()) {
            const Component& component = *comp;
            // Looks up the component's actual class, not Component. Classes without a registered
            // type are skipped, and the first component with the method wins, so component order
            // matters when several have it.
            Zr::TypeId t = Zr::Registry::Instance().FindType(typeid(component));
            if (t && t->FindMethod(call.Method)) {
              call.Target = comp.get();
              break;
            }
          }
        if (!call.Target)
          Bad(field, fmt::format("no component of the target has a method '{0}'", call.Method));
      }
      // Kept as JSON text, because its C++ type is known only when BindPersistentCall sees the
      // method's parameter.
      if (auto a = c.find("argument"); a != c.end()) call.ArgumentJson = a->dump();
      calls.push_back(std::move(call));
    }
    try {
      ev.Fill(address, calls);
    } catch (const Zr::Exception& e) {
      Bad(field, e.Message());
    }
  } else {
    try {
      Zr::Json::Read(type, address, v);
    } catch (const Zr::Exception& e) {
      Bad(field, e.Message());
    }
  }
}

// Mirrors ReadValue and must test the types in a matching way, or a field would be written in a
// form that cannot be read back.
json WriteValue(Zr::TypeId type, const void* address, RefContext* refs, const std::string& field) {
  if (Is<glm::vec2>(type)) return VecJson(*static_cast<const glm::vec2*>(address));
  if (Is<glm::vec3>(type)) return VecJson(*static_cast<const glm::vec3*>(address));
  if (Is<glm::vec4>(type)) return VecJson(*static_cast<const glm::vec4*>(address));
  if (Is<glm::quat>(type)) {
    auto& q = *static_cast<const glm::quat*>(address);
    // Written as x, y, z, w, the order ReadValue expects.
    return json::array({q.x, q.y, q.z, q.w});
  }
  if (Is<std::vector<std::string>>(type)) return *static_cast<const std::vector<std::string>*>(address);
  if (RecordListInfo list; FindRecordList(type, list)) {
    json a = json::array();
    // At takes a non-const address, hence the cast; the records are only read here.
    void* mutableAddress = const_cast<void*>(address);
    for (std::size_t i = 0; i < list.Size(address); ++i)
      a.push_back(WriteFields(list.At(mutableAddress, i), list.Element, refs));
    return a;
  }
  if (RefFieldInfo info; FindRefType(type, info)) {
    if (!refs) Bad(field, "references are only allowed in templates");
    if (!info.IsList) return refs->Write(*static_cast<const RefBase*>(address));
    json a = json::array();
    void* mutableAddress = const_cast<void*>(address);
    for (std::size_t i = 0; i < info.Size(address); ++i)
      a.push_back(refs->Write(*info.At(mutableAddress, i)));
    return a;
  }
  if (EventFieldInfo ev; FindEventType(type, ev)) {
    if (!refs) Bad(field, "event lists are only allowed in templates");
    json a = json::array();
    for (auto& call : ev.Records(const_cast<void*>(address))) {
      json c{{"target", refs->Write(call.Target)}, {"method", call.Method}};
      // Parsed back so that the argument stands in the output as a JSON value and not as a quoted
      // text.
      if (!call.ArgumentJson.empty()) c["argument"] = json::parse(call.ArgumentJson);
      a.push_back(std::move(c));
    }
    return a;
  }
  json out;
  try {
    Zr::Json::Write(type, address, out);
  } catch (const Zr::Exception& e) {
    throw Zr::NotSupportedException(fmt::format("Field '{0}': {1}", field, e.Message()));
  }
  return out;
}

// Goes by the keys of the JSON, so a member without a key keeps the value it had. Unknown keys are
// skipped, with a warning only if a log is given; records inside lists are read without one.
void ReadFields(const json& object, void* target, Zr::TypeId type, RefContext* refs, Logger* log) {
  if (!object.is_object()) throw Zr::FormatException("Expected a JSON object of fields");
  for (auto it = object.begin(); it != object.end(); ++it) {
    Zr::BoundMember m = type->FindMember(it.key());
    if (!m.Member || m.Member->Kind != Zr::MemberKind::Serialized) {
      if (log) log->Warning(fmt::format("'{0}' has no serialised field '{1}'", type.FullName(), it.key()));
      continue;
    }
    ReadValue(m.Member->Type, m.Address(target, type), it.value(), refs, it.key());
  }
}

// Collects the serialised members by name. The first member with a given name is kept, so the
// result depends on Members listing a derived class's fields before those of its base.
json WriteFields(const void* target, Zr::TypeId type, RefContext* refs) {
  json out = json::object();
  void* t = const_cast<void*>(target);
  for (auto& m : type->Members(Zr::MemberKind::Serialized)) {
    if (out.contains(m.Member->Name)) continue;  // a derived class's field hides the base's
    out[m.Member->Name] = WriteValue(m.Member->Type, m.Address(t, type), refs, m.Member->Name);
  }
  return out;
}

// Registers a reference type and its list type together, under one lock. Registering the same
// types again replaces the entries.
void RegisterRefField(Zr::TypeId refType, Zr::TypeId listType, void (*resize)(void*, std::size_t),
                      RefBase* (*at)(void*, std::size_t), std::size_t (*size)(const void*)) {
  std::lock_guard lock(RefMutex());
  RefTypes()[refType] = RefFieldInfo{false, nullptr, nullptr, nullptr};
  RefTypes()[listType] = RefFieldInfo{true, resize, at, size};
}

void RegisterRecordListField(Zr::TypeId listType, Zr::TypeId elementType, void (*resize)(void*, std::size_t),
                             void* (*at)(void*, std::size_t), std::size_t (*size)(const void*)) {
  {
    // The lock ends with this block, so it is not held during the call into Zr::Json.
    std::lock_guard lock(RefMutex());
    RecordLists()[listType] = RecordListInfo{elementType, resize, at, size};
  }
  // Settings objects and state data read fields through Zr::Json: teach it the list too.
  Zr::Json::RegisterCodec(
      listType,
      [](Zr::TypeId type, void* address, const json& value) {
        // ReadValue finds the list in the table filled above and so does not fall through to
        // Zr::Json, which would call this codec again. With no RefContext, records that contain
        // references are refused on this path.
        ReadValue(type, address, value, nullptr, type.FullName());
      },
      [](Zr::TypeId type, const void* address, json& out) {
        out = WriteValue(type, address, nullptr, type.FullName());
      });
}

void RegisterEventField(Zr::TypeId type, std::vector<PersistentCall>& (*records)(void*), EventFill fill) {
  std::lock_guard lock(RefMutex());
  EventTypes()[type] = EventFieldInfo{records, fill};
}

namespace {
// What one bound call needs at run time. Self is a bare pointer already adjusted to the class that
// declares the method, so it may be used only after Weak has shown that the object is still there.
struct CallState {
  std::weak_ptr<Object> Weak;
  void* Self = nullptr;
  const Zr::MethodInfo* Method = nullptr;
  std::shared_ptr<void> Argument;
};

// Two tests are needed: the memory may be gone, or something may still share an object that is no
// longer alive.
bool Alive(const CallState& s) {
  auto p = s.Weak.lock();
  return p && p->IsAlive();
}
// This and the next two functions share one signature so that an event can call any of them
// through a pointer. If the target is dead, the call does nothing.
void CallNoArguments(void* state, void* const*) {
  auto& s = *static_cast<CallState*>(state);
  if (Alive(s)) s.Method->Invoke(s.Self, nullptr);
}
// Passes the authored argument and ignores whatever the event supplies.
void CallWithArgument(void* state, void* const*) {
  auto& s = *static_cast<CallState*>(state);
  void* args[] = {s.Argument.get()};
  if (Alive(s)) s.Method->Invoke(s.Self, args);
}
void CallForwarding(void* state, void* const* args) {
  auto& s = *static_cast<CallState*>(state);
  if (Alive(s)) s.Method->Invoke(s.Self, args);
}

// Makes an empty value for the JSON reader to fill. shared_ptr<void> remembers how to delete the
// real type. Null means that arguments of this type are not supported.
std::shared_ptr<void> MakeArgument(Zr::TypeId type) {
  if (Is<std::string>(type)) return std::make_shared<std::string>();
  if (Is<bool>(type)) return std::make_shared<bool>();
  if (Is<std::int32_t>(type)) return std::make_shared<std::int32_t>();
  if (Is<std::int64_t>(type)) return std::make_shared<std::int64_t>();
  if (Is<float>(type)) return std::make_shared<float>();
  if (Is<double>(type)) return std::make_shared<double>();
  if (type->IsEnum()) return std::make_shared<std::int64_t>();  // room for any enum
  return nullptr;
}
}  // namespace

// Resolves a stored call into a state and a matching invoke function. An authored argument decides
// first and needs a method with exactly one parameter. Without it, a method with no parameters
// fits any event, and otherwise the parameter types must equal the event's in number and order.
// The caller owns the returned state and must give it to ReleasePersistentCall.
void* BindPersistentCall(const PersistentCall& call, std::span<const Zr::TypeId> eventArguments,
                         void (**invoke)(void*, void* const*)) {
  Component* target = call.Target.Get();
  if (!target)
    throw Zr::FormatException(fmt::format("The target of the call to '{0}' is missing", call.Method));
  Zr::TypeId type = Zr::Registry::Instance().FindType(typeid(*target));
  const Zr::MethodInfo* method = type ? type->FindMethod(call.Method) : nullptr;
  if (!method)
    throw Zr::FormatException(fmt::format("'{0}' has no method '{1}'", type.FullName(), call.Method));
  // Held by a unique_ptr so that the throws below free it; release hands it over only on success.
  auto state = std::make_unique<CallState>();
  state->Weak = target->weak_from_this();
  // dynamic_cast to void* gives the start of the complete object, which matches type. Upcast then
  // moves to the base that declares the method, whose address can differ.
  state->Self = Zr::Registry::Upcast(dynamic_cast<void*>(target), type, method->DeclaringType);
  state->Method = method;
  if (!call.ArgumentJson.empty()) {
    if (method->Parameters.size() != 1)
      throw Zr::FormatException(fmt::format("'{0}' does not take one argument", call.Method));
    state->Argument = MakeArgument(method->Parameters[0]);
    if (!state->Argument)
      throw Zr::FormatException(fmt::format("The argument of '{0}' cannot be authored", call.Method));
    Zr::Json::Read(method->Parameters[0], state->Argument.get(), json::parse(call.ArgumentJson));
    *invoke = &CallWithArgument;
  } else if (method->Parameters.empty()) {
    *invoke = &CallNoArguments;
  } else if (std::equal(method->Parameters.begin(), method->Parameters.end(), eventArguments.begin(),
                        eventArguments.end())) {
    *invoke = &CallForwarding;
  } else {
    // Reached, for example, by a method with two parameters when the event passes one and no
    // argument was authored.
    throw Zr::FormatException(fmt::format("'{0}' does not fit the arguments of the event", call.Method));
  }
  return state.release();
}

// The cast back is needed: deleting through void* would not run the destructor that frees the
// argument and the weak reference.
void ReleasePersistentCall(void* state) { delete static_cast<CallState*>(state); }

}  // namespace Detail

// --- RefBase ------------------------------------------------------------------------------------

bool RefBase::AssignObject(Object* target) {
  // Null clears the reference and counts as success. An object of the wrong type returns false and
  // leaves the old target untouched.
  if (!target) {
    Reset();
    return true;
  }
  // The caster returns the address as the referenced type, or null if the object does not fit.
  void* typed = m_caster(target);
  if (!typed) return false;
  m_target = target->weak_from_this();
  m_typed = typed;
  return true;
}

// Tries the game object itself, then its components in order, and takes the first that fits. If
// none does, the reference is cleared, unlike a failed AssignObject.
bool RefBase::AssignFrom(GameObject* object) {
  if (!object) {
    Reset();
    return true;
  }
  if (AssignObject(object)) return true;
  for (auto& c : object->Components())
    if (AssignObject(c.get())) return true;
  Reset();
  return false;
}

// Gives null for a target that is gone or no longer alive. The returned pointer does not keep the
// object alive, so it should not be stored.
Object* RefBase::Target() const noexcept {
  auto p = m_target.lock();
  return p && p->IsAlive() ? p.get() : nullptr;
}

}  // namespace Zr::Engine

namespace Zr::Engine::Detail {
// Lets Zr::Json (instance data of states, settings) read and write the glm field types too.
void RegisterGlmCodecs() {
  // ReadValue and WriteValue handle the glm types themselves before they turn to Zr::Json, so
  // these codecs do not call themselves. No RefContext is needed, as the values hold no
  // references.
  auto read = [](Zr::TypeId type, void* address, const nlohmann::json& value) {
    ReadValue(type, address, value, nullptr, type.FullName());
  };
  auto write = [](Zr::TypeId type, const void* address, nlohmann::json& out) {
    out = WriteValue(type, address, nullptr, type.FullName());
  };
  Zr::Json::RegisterCodec(Zr::TypeOf<glm::vec2>(), read, write);
  Zr::Json::RegisterCodec(Zr::TypeOf<glm::vec3>(), read, write);
  Zr::Json::RegisterCodec(Zr::TypeOf<glm::vec4>(), read, write);
  Zr::Json::RegisterCodec(Zr::TypeOf<glm::quat>(), read, write);
}
}  // namespace Zr::Engine::Detail
