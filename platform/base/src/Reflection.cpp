/*
 * Keeps the registry of types, found by name or by C++ type_info, and answers questions about
 * their members, methods, bases, enum names and casts. DefineModule creates a module and runs its
 * body with a ModuleBuilder, whose Finish enters a type into the registry's maps and the module's
 * list. Casts walk the base lists, and member access relies on them to reach the declaring class
 * first. Looking up an unregistered type gives an invalid TypeId, while two types under one name
 * throw.
 */
#include "Zr/Reflection.h"

#include <algorithm>
#include <cctype>
#include <typeindex>
#include <unordered_map>

#include <fmt/format.h>

namespace Zr {

namespace {
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative char values, hence the casts to unsigned char.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Depth-first search for a path of upcasts from `from` to `to`.
void* UpcastImpl(void* object, const TypeInfo* from, const TypeInfo* to, int depth) {
  if (from == to) return object;
  // Bounds the recursion, so that a base list leading back to itself ends in a failed cast.
  if (depth > 64) return nullptr;
  for (const BaseInfo& b : from->Bases()) {
    // Each step has to go through the base's own Upcast: with several bases, a base part may start
    // at another address than the whole object.
    if (void* r = UpcastImpl(b.Upcast(object), b.Type.Info(), to, depth + 1)) return r;
  }
  return nullptr;
}

// The same walk as UpcastImpl, but on types alone, so no object is needed.
bool AssignableImpl(const TypeInfo* base, const TypeInfo* derived, int depth) {
  if (base == derived) return true;
  if (depth > 64) return false;
  for (const BaseInfo& b : derived->Bases())
    if (AssignableImpl(base, b.Type.Info(), depth + 1)) return true;
  return false;
}
}  // namespace

namespace detail {
void ThrowFieldTypeMismatch(const MemberInfo& member, TypeId requested) {
  throw InvalidCastException(fmt::format("Field '{0}' of '{1}' is of type '{2}', not '{3}'", member.Name,
                                         member.DeclaringType.FullName(), member.Type.FullName(),
                                         requested.FullName()));
}
void ThrowArgumentMismatch(const MethodInfo& method) {
  throw InvalidCastException(fmt::format("Arguments do not match method '{0}' of '{1}'", method.Name,
                                         method.DeclaringType.FullName()));
}
void ThrowAlreadyRegistered(TypeId type) {
  throw InvalidOperationException(fmt::format("Type '{0}' is already registered", type.FullName()));
}
}  // namespace detail

void ThrowInvalidCast(TypeId from, TypeId to) {
  throw InvalidCastException(
      fmt::format("Unable to cast object of type '{0}' to type '{1}'.", from.FullName(), to.FullName()));
}

std::string_view TypeInfo::Name() const noexcept {
  std::string_view s = m_fullName;
  // The argument list is cut first because its dots would mislead the search for the last dot:
  // "Zr.Box`1<Zr.Item>" becomes "Zr.Box`1", then "Zr.Box", then "Box".
  s = s.substr(0, s.find('<'));
  s = s.substr(0, s.find('`'));
  auto dot = s.rfind('.');
  return dot == std::string_view::npos ? s : s.substr(dot + 1);
}

bool TypeInfo::IsAssignableFrom(TypeId other) const noexcept {
  return other.IsValid() && AssignableImpl(this, other.Info(), 0);
}

std::shared_ptr<void> TypeInfo::CreateDefault() const {
  if (!m_hasConstructor) throw Exception(fmt::format("No constructors found for type '{0}'", m_fullName));
  // The call below passes no arguments, so a constructor that has parameters must be refused here.
  if (!m_constructor.Parameters.empty())
    throw InvalidOperationException(
        fmt::format("Type '{0}' has no constructor without parameters", m_fullName));
  return m_constructor.Invoke(nullptr);
}

namespace {
// Own members first, then each base's; a base reached twice (diamond) is listed once.
void CollectMembers(const TypeInfo* t, MemberKind kind, std::vector<const TypeInfo*>& visited,
                    std::vector<BoundMember>& out) {
  if (std::find(visited.begin(), visited.end(), t) != visited.end()) return;
  visited.push_back(t);
  for (const MemberInfo& m : t->DeclaredMembers())
    if (m.Kind == kind) out.push_back({&m});
  for (const BaseInfo& b : t->Bases()) CollectMembers(b.Type.Info(), kind, visited, out);
}
}  // namespace

// A name declared with this kind in both a class and its base is listed twice, whereas FindMember
// stops at the first.
std::vector<BoundMember> TypeInfo::Members(MemberKind kind) const {
  std::vector<BoundMember> result;
  std::vector<const TypeInfo*> visited;
  CollectMembers(this, kind, visited, result);
  return result;
}

// The type's own members are searched before its bases, so a redeclared name hides the inherited
// one. Bases are tried in order, each with its own bases before the next.
BoundMember TypeInfo::FindMember(std::string_view name) const {
  for (const MemberInfo& m : m_members)
    if (m.Name == name) return {&m};
  for (const BaseInfo& b : m_bases) {
    BoundMember r = b.Type->FindMember(name);
    if (r.Member) return r;
  }
  return {};
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
  for (const MethodInfo& m : m_methods)
    if (m.Name == name) return &m;
  for (const BaseInfo& b : m_bases)
    if (const MethodInfo* r = b.Type->FindMethod(name)) return r;
  return nullptr;
}

// Creates no new type: it finds a combination that is already recorded, with the arguments equal
// in number and order. Otherwise the TypeId returned is invalid.
TypeId TypeInfo::MakeGeneric(std::span<const TypeId> arguments) const {
  for (const auto& [args, closed] : m_closedTypes) {
    if (args.size() == arguments.size() && std::equal(args.begin(), args.end(), arguments.begin()))
      return closed;
  }
  return {};
}

// When names differ only in letter case, the first declared one wins. `value` is left alone when
// nothing matches.
bool TypeInfo::TryParseEnum(std::string_view name, std::int64_t& value) const {
  for (const EnumValue& v : m_enumValues) {
    if (EqualsIgnoreCase(v.Name, name)) {
      value = v.Value;
      return true;
    }
  }
  return false;
}

// The member's accessor is given a pointer to the class that declares it, so the object is upcast
// first. A null object also ends in the invalid-cast exception, because Upcast returns null for
// it.
void* BoundMember::Address(void* object, TypeId objectType) const {
  void* owner = Registry::Upcast(object, objectType, Member->DeclaringType);
  if (!owner) ThrowInvalidCast(objectType, Member->DeclaringType);
  return Member->Address(owner);
}

std::shared_ptr<void> BoundMember::Compute(const void* object, TypeId objectType) const {
  void* owner = Registry::Upcast(const_cast<void*>(object), objectType, Member->DeclaringType);
  if (!owner) ThrowInvalidCast(objectType, Member->DeclaringType);
  return Member->Compute(owner);
}

std::shared_ptr<void> ObjectPtr::CastTo(TypeId target) const noexcept {
  if (!m_ptr || !m_type || !target) return nullptr;
  if (m_type == target) return m_ptr;
  void* p = Registry::Upcast(m_ptr.get(), m_type, target);
  if (!p) return nullptr;
  // The aliasing constructor shares ownership with m_ptr while pointing at the base part, so the
  // whole object lives as long as the result does.
  return std::shared_ptr<void>(m_ptr, p);
}

std::string_view Module::Name() const noexcept {
  std::string_view s = m_fullName;
  // Keeps what precedes the first comma: "Zr.Base, Extra" gives "Zr.Base", and a name without a
  // comma stays whole.
  return s.substr(0, s.find(','));
}

namespace {
// Lets lookups by std::string_view find std::string keys without building a string each time.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Lookup without a temporary string needs both parts to be transparent: the hash above and
// std::equal_to<>.
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;
}  // namespace

// The module map owns its modules, but the two type maps hold plain pointers, so a TypeInfo must
// outlive its entries.
struct Registry::Impl {
  NameMap<std::unique_ptr<Module>> modules;
  NameMap<TypeInfo*> names;
  std::unordered_map<std::type_index, TypeInfo*> rtti;
};

Registry::Registry() : m_impl(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

Registry& Registry::Instance() {
  static Registry registry;
  return registry;
}

const Module& Registry::DefineModule(std::string fullName, std::vector<const Module*> references,
                                     const std::function<void(ModuleBuilder&)>& body) {
  auto it = m_impl->modules.find(fullName);
  // Defining a module again returns the first one, without running the body or looking at the
  // references.
  if (it != m_impl->modules.end()) return *it->second;
  for (const Module* r : references)
    if (!r) throw ArgumentNullException("references");
  auto module = std::make_unique<Module>(fullName);
  module->m_references = std::move(references);
  Module& ref = *module;
  // Stored before the body runs, so the module can already be found by name from inside it. Moving
  // the unique_ptr does not move the module, so `ref` stays valid.
  m_impl->modules.emplace(std::move(fullName), std::move(module));
  m_moduleOrder.push_back(&ref);
  if (body) {
    ModuleBuilder builder(*this, ref);
    body(builder);
  }
  return ref;
}

const Module* Registry::FindModule(std::string_view fullName) const {
  auto it = m_impl->modules.find(fullName);
  return it == m_impl->modules.end() ? nullptr : it->second.get();
}

TypeId Registry::FindType(std::string_view fullName) const {
  auto it = m_impl->names.find(fullName);
  return it == m_impl->names.end() ? TypeId() : it->second->Id();
}

TypeId Registry::FindType(const std::type_info& info) const {
  auto it = m_impl->rtti.find(std::type_index(info));
  return it == m_impl->rtti.end() ? TypeId() : it->second->Id();
}

bool Registry::IsAssignableFrom(TypeId base, TypeId derived) const noexcept {
  return base.IsValid() && base->IsAssignableFrom(derived);
}

void* Registry::Upcast(void* object, TypeId from, TypeId to) noexcept {
  if (!object || !from || !to) return nullptr;
  return UpcastImpl(object, from.Info(), to.Info(), 0);
}

// Adding the same TypeInfo twice has no effect; a different one under a taken name throws.
void Registry::AddName(TypeInfo& info) {
  auto [it, inserted] = m_impl->names.emplace(info.FullName(), &info);
  if (!inserted && it->second != &info)
    throw InvalidOperationException(fmt::format("Two types are registered as '{0}'", info.FullName()));
}

// Unlike a name, a repeated type_info silently replaces the earlier entry.
void Registry::AddRtti(const std::type_info& rtti, TypeInfo& info) {
  m_impl->rtti[std::type_index(rtti)] = &info;
}

// Enters the name alone; the type gets no type_info entry and no place in the module's list, as it
// would from Finish.
ModuleBuilder& ModuleBuilder::Builtin(TypeId type) {
  m_registry.AddName(const_cast<TypeInfo&>(*type));
  return *this;
}

void ModuleBuilder::Finish(TypeInfo& info, const std::type_info* rtti) {
  info.m_module = &m_module;
  // A name clash throws here, before the type_info map and the module's list are changed.
  m_registry.AddName(info);
  if (rtti) m_registry.AddRtti(*rtti, info);
  m_module.m_types.push_back(info.Id());
}

const Module& BaseModule() {
  // Further calls return the same module, because DefineModule skips the body once the name
  // exists.
  return Registry::Instance().DefineModule("Zr.Base", {}, [](ModuleBuilder& m) {
    auto builtin = [&](TypeId t) { m.Builtin(t); };
    builtin(TypeOf<bool>());
    builtin(TypeOf<std::int8_t>());
    builtin(TypeOf<std::uint8_t>());
    builtin(TypeOf<std::int16_t>());
    builtin(TypeOf<std::uint16_t>());
    builtin(TypeOf<std::int32_t>());
    builtin(TypeOf<std::uint32_t>());
    builtin(TypeOf<std::int64_t>());
    builtin(TypeOf<std::uint64_t>());
    builtin(TypeOf<float>());
    builtin(TypeOf<double>());
    builtin(TypeOf<std::string>());
    m.Class<IDisposable>();
  });
}

}  // namespace Zr
