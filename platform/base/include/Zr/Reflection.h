#pragma once
// The class registry: one hand-written description per class, given by its static Reflect
// function and registered by the module function of its library (see README.md).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "Zr/Exceptions.h"

namespace Zr {

class TypeInfo;
class Module;
class Registry;
template <class T>
class ClassBuilder;

// Identity of a type: comparable, hashable, usable as a map key, and carrying the full dotted name.
class TypeId {
 public:
  constexpr TypeId() noexcept = default;
  constexpr explicit TypeId(const TypeInfo* info) noexcept : m_info(info) {}

  bool IsValid() const noexcept { return m_info != nullptr; }
  explicit operator bool() const noexcept { return m_info != nullptr; }
  const TypeInfo* Info() const noexcept { return m_info; }
  const TypeInfo* operator->() const noexcept { return m_info; }
  const TypeInfo& operator*() const noexcept { return *m_info; }
  // Full dotted name ("Kelvora.HSM.HSMWait"); "<none>" for the empty id.
  const std::string& FullName() const noexcept;

  friend bool operator==(TypeId a, TypeId b) noexcept { return a.m_info == b.m_info; }
  friend auto operator<=>(TypeId a, TypeId b) noexcept {
    return std::compare_three_way{}(a.m_info, b.m_info);
  }
  std::size_t Hash() const noexcept { return std::hash<const void*>{}(m_info); }

 private:
  const TypeInfo* m_info = nullptr;
};

enum class TypeKind { Unregistered, Builtin, Class, Enum, GenericDefinition };
// Computed: a read-only value given by a const method; JSON writes it and reading ignores it.
enum class MemberKind { Serialized, Injected, Point, Computed };

struct BaseInfo {
  TypeId Type;
  void* (*Upcast)(void* derived) = nullptr;  // pointer to the derived object -> pointer to this base
};

struct ConstructorInfo {
  // Parameter types in order; each parameter is a std::shared_ptr of that type.
  std::vector<TypeId> Parameters;
  // args[i] points to an object of exactly Parameters[i] (already upcast); returns the new object.
  std::shared_ptr<void> (*Invoke)(const std::shared_ptr<void>* args) = nullptr;
};

struct MemberInfo {
  MemberKind Kind = MemberKind::Serialized;
  std::string Name;
  // Field type; for injected members the pointee type of the std::shared_ptr field.
  TypeId Type;
  TypeId DeclaringType;
  // For state-machine points: the point kind and the names given to the field.
  std::string PointKind;
  std::vector<std::string> Attributes;
  // Address of the field inside an object of DeclaringType.
  void* (*Address)(void* object) = nullptr;
  // Injected members: stores `value`, which points to an object of exactly Type.
  void (*Assign)(void* object, const std::shared_ptr<void>& value) = nullptr;
  // Computed members: the value (an object of Type) for an object of DeclaringType.
  std::shared_ptr<void> (*Compute)(const void* object) = nullptr;

  // Typed access; throws InvalidCastException when F is not the field's type.
  template <class F>
  F& Ref(void* object) const;
};

struct MethodInfo {
  std::string Name;
  TypeId DeclaringType;
  TypeId ReturnType;
  std::vector<TypeId> Parameters;
  // args[i] points to a value of Parameters[i]; the return value is discarded.
  void (*Invoke)(void* object, void* const* args) = nullptr;

  // Typed call; throws InvalidCastException when the argument types do not match.
  template <class... A>
  void Call(void* object, A&&... args) const;
};

struct EnumValue {
  std::string Name;
  std::int64_t Value = 0;
};

// A member found through the hierarchy: the member and the class that declares it.
struct BoundMember {
  const MemberInfo* Member = nullptr;
  // Address of the member in `object`, an object of exactly `objectType`.
  void* Address(void* object, TypeId objectType) const;
  // The value of a computed member of `object`, an object of exactly `objectType`.
  std::shared_ptr<void> Compute(const void* object, TypeId objectType) const;
};

class TypeInfo {
 public:
  TypeInfo(std::string defaultName, TypeKind kind, std::size_t size) noexcept
      : m_fullName(std::move(defaultName)), m_kind(kind), m_size(size) {}
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  TypeId Id() const noexcept { return TypeId(this); }
  const std::string& FullName() const noexcept { return m_fullName; }
  // Last dotted segment, without generic arguments.
  std::string_view Name() const noexcept;
  TypeKind Kind() const noexcept { return m_kind; }
  bool IsRegistered() const noexcept { return m_kind != TypeKind::Unregistered; }
  bool IsAbstract() const noexcept { return m_abstract; }
  bool IsInterface() const noexcept { return m_interface; }
  bool IsEnum() const noexcept { return m_kind == TypeKind::Enum; }
  bool IsClass() const noexcept { return m_kind == TypeKind::Class; }
  std::size_t Size() const noexcept { return m_size; }
  const Module* DeclaringModule() const noexcept { return m_module; }

  const std::vector<BaseInfo>& Bases() const noexcept { return m_bases; }
  // True when a pointer to `other` converts to this type (same type or a base, transitively).
  bool IsAssignableFrom(TypeId other) const noexcept;

  // The designated constructor, or null when the class has none.
  const ConstructorInfo* Constructor() const noexcept { return m_hasConstructor ? &m_constructor : nullptr; }
  // Builds the class through a constructor without parameters; throws when there is none.
  std::shared_ptr<void> CreateDefault() const;

  // Members declared by this class, in declaration order.
  const std::vector<MemberInfo>& DeclaredMembers() const noexcept { return m_members; }
  // Members of one kind declared by this class and its bases (own members first).
  std::vector<BoundMember> Members(MemberKind kind) const;
  // Member by name (own members first, then bases); Member is null when absent.
  BoundMember FindMember(std::string_view name) const;

  const std::vector<MethodInfo>& DeclaredMethods() const noexcept { return m_methods; }
  // Method by name (own methods first, then bases); null when absent.
  const MethodInfo* FindMethod(std::string_view name) const;

  // Generics: a closed generic knows its definition and arguments; a definition builds closed types.
  bool IsGenericDefinition() const noexcept { return m_kind == TypeKind::GenericDefinition; }
  bool IsClosedGeneric() const noexcept { return m_genericDefinition.IsValid(); }
  bool IsGeneric() const noexcept { return IsGenericDefinition() || IsClosedGeneric(); }
  TypeId GenericDefinition() const noexcept { return m_genericDefinition; }
  const std::vector<TypeId>& GenericArguments() const noexcept { return m_genericArguments; }
  std::size_t GenericArity() const noexcept { return m_arity; }
  // The closed type of this definition over `arguments`; the empty id when that closed type was
  // not registered.
  TypeId MakeGeneric(std::span<const TypeId> arguments) const;

  const std::vector<EnumValue>& EnumValues() const noexcept { return m_enumValues; }
  // Enum member by name, ignoring case; false when absent.
  bool TryParseEnum(std::string_view name, std::int64_t& value) const;
  std::int64_t (*ReadEnum)(const void*) = nullptr;
  void (*WriteEnum)(void*, std::int64_t) = nullptr;
  // Whether a number fits the enumeration's underlying type (a signed and an unsigned form).
  bool (*EnumHoldsSigned)(std::int64_t) = nullptr;
  bool (*EnumHoldsUnsigned)(std::uint64_t) = nullptr;

 private:
  template <class T>
  friend class ClassBuilder;
  friend class ModuleBuilder;
  friend class Registry;

  std::string m_fullName;
  TypeKind m_kind;
  std::size_t m_size;
  bool m_abstract = false;
  bool m_interface = false;
  bool m_hasConstructor = false;
  const Module* m_module = nullptr;
  std::vector<BaseInfo> m_bases;
  ConstructorInfo m_constructor;
  std::vector<MemberInfo> m_members;
  std::vector<MethodInfo> m_methods;
  TypeId m_genericDefinition;
  std::vector<TypeId> m_genericArguments;
  std::size_t m_arity = 0;
  std::vector<std::pair<std::vector<TypeId>, TypeId>> m_closedTypes;  // definitions only
  std::vector<EnumValue> m_enumValues;
};

inline const std::string& TypeId::FullName() const noexcept {
  static const std::string none = "<none>";
  return m_info ? m_info->FullName() : none;
}

namespace detail {
template <class T>
constexpr std::string_view RawTypeName() {
  std::string_view s = __PRETTY_FUNCTION__;
  auto start = s.find("T = ") + 4;
  auto end = s.find_first_of(";]", start);
  return s.substr(start, end - start);
}
template <class T>
std::string DefaultTypeName() {
  using U = std::remove_cv_t<T>;
  // Built-in types go by their C++ names.
  if constexpr (std::is_same_v<U, void>)
    return "void";
  else if constexpr (std::is_same_v<U, bool>)
    return "bool";
  else if constexpr (std::is_same_v<U, char>)
    return "char";
  else if constexpr (std::is_same_v<U, std::int8_t>)
    return "std::int8_t";
  else if constexpr (std::is_same_v<U, std::uint8_t>)
    return "std::uint8_t";
  else if constexpr (std::is_same_v<U, std::int16_t>)
    return "std::int16_t";
  else if constexpr (std::is_same_v<U, std::uint16_t>)
    return "std::uint16_t";
  else if constexpr (std::is_same_v<U, std::int32_t>)
    return "std::int32_t";
  else if constexpr (std::is_same_v<U, std::uint32_t>)
    return "std::uint32_t";
  else if constexpr (std::is_same_v<U, std::int64_t>)
    return "std::int64_t";
  else if constexpr (std::is_same_v<U, std::uint64_t>)
    return "std::uint64_t";
  else if constexpr (std::is_same_v<U, float>)
    return "float";
  else if constexpr (std::is_same_v<U, double>)
    return "double";
  else if constexpr (std::is_same_v<U, std::string>)
    return "std::string";
  else
    return std::string(RawTypeName<U>());
}
template <class T>
constexpr bool IsBuiltin = std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_void_v<T>;

template <class T>
constexpr std::size_t SizeOf() {
  if constexpr (std::is_void_v<T> || std::is_function_v<T>)
    return 0;
  else
    return sizeof(T);
}

template <class T>
struct TypeStorage {
  static TypeInfo& Get() {
    static TypeInfo info(DefaultTypeName<T>(), IsBuiltin<T> ? TypeKind::Builtin : TypeKind::Unregistered, 0);
    return info;
  }
};
template <template <class...> class Tpl>
struct GenericStorage {
  static TypeInfo& Get() {
    static TypeInfo info("<generic>", TypeKind::Unregistered, 0);
    return info;
  }
};

template <class T>
struct SharedPointee;
template <class T>
struct SharedPointee<std::shared_ptr<T>> {
  using Type = T;
};

template <class M>
struct MethodTraits;
template <class R, class C, class... P>
struct MethodTraits<R (C::*)(P...)> {
  using Return = R;
  using Class = C;
  using Params = std::tuple<P...>;
};
template <class R, class C, class... P>
struct MethodTraits<R (C::*)(P...) const> : MethodTraits<R (C::*)(P...)> {};

template <class M>
struct FieldTraits;
template <class F, class C>
struct FieldTraits<F C::*> {
  using Field = F;
  using Class = C;
};

void ThrowFieldTypeMismatch(const MemberInfo& member, TypeId requested);
void ThrowArgumentMismatch(const MethodInfo& method);
void ThrowAlreadyRegistered(TypeId type);
}  // namespace detail

// The identity of T (registered or not). Works for incomplete types.
template <class T>
TypeId TypeOf() noexcept {
  return TypeId(&detail::TypeStorage<std::remove_cv_t<T>>::Get());
}
// The identity of the generic definition of a class template (Tpl<...> with type arguments only).
template <template <class...> class Tpl>
TypeId GenericOf() noexcept {
  return TypeId(&detail::GenericStorage<Tpl>::Get());
}

template <class F>
F& MemberInfo::Ref(void* object) const {
  if (TypeOf<F>() != Type || Kind == MemberKind::Injected) detail::ThrowFieldTypeMismatch(*this, TypeOf<F>());
  return *static_cast<F*>(Address(object));
}

template <class... A>
void MethodInfo::Call(void* object, A&&... args) const {
  TypeId given[] = {TypeOf<std::remove_cvref_t<A>>()..., TypeId()};
  if (Parameters.size() != sizeof...(A)) detail::ThrowArgumentMismatch(*this);
  for (std::size_t i = 0; i < sizeof...(A); ++i)
    if (given[i] != Parameters[i]) detail::ThrowArgumentMismatch(*this);
  void* ptrs[] = {const_cast<void*>(static_cast<const void*>(&args))..., nullptr};
  Invoke(object, ptrs);
}

// An owning pointer to a registered object together with its exact type, so that it can be upcast
// to any registered base.
class ObjectPtr {
 public:
  ObjectPtr() noexcept = default;
  ObjectPtr(std::nullptr_t) noexcept {}
  // `pointer` points to an object of exactly `type`.
  ObjectPtr(std::shared_ptr<void> pointer, TypeId type) noexcept : m_ptr(std::move(pointer)), m_type(type) {}

  // Wraps a typed pointer; for polymorphic classes the most derived registered type is used.
  template <class T>
  static ObjectPtr From(const std::shared_ptr<T>& pointer);

  TypeId Type() const noexcept { return m_type; }
  void* Get() const noexcept { return m_ptr.get(); }
  const std::shared_ptr<void>& Pointer() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }
  bool IsNull() const noexcept { return m_ptr == nullptr; }

  // The pointer adjusted to `target` (the type itself or a registered base); null when the object
  // is null or not assignable to `target`.
  std::shared_ptr<void> CastTo(TypeId target) const noexcept;
  // Typed upcast; null when not assignable.
  template <class T>
  std::shared_ptr<T> As() const noexcept {
    return std::static_pointer_cast<T>(CastTo(TypeOf<T>()));
  }
  // Typed upcast; throws InvalidCastException when not assignable (a null object gives null).
  template <class T>
  std::shared_ptr<T> Cast() const;

  friend bool operator==(const ObjectPtr& a, const ObjectPtr& b) noexcept {
    return a.m_ptr.get() == b.m_ptr.get() && (a.m_ptr == nullptr || a.m_type == b.m_type);
  }

 private:
  std::shared_ptr<void> m_ptr;
  TypeId m_type;
};

void ThrowInvalidCast(TypeId from, TypeId to);

template <class T>
std::shared_ptr<T> ObjectPtr::Cast() const {
  if (!m_ptr) return nullptr;
  auto p = CastTo(TypeOf<T>());
  if (!p) ThrowInvalidCast(m_type, TypeOf<T>());
  return std::static_pointer_cast<T>(p);
}

// Fills the description of class T; handed to T::Reflect by the module function.
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(TypeInfo& info) : m_info(info) {}

  TypeId Id() const noexcept { return m_info.Id(); }

  // Full dotted name. Closed generics get theirs from their definition (GenericOf).
  ClassBuilder& Name(std::string fullName) {
    m_info.m_fullName = std::move(fullName);
    return *this;
  }
  ClassBuilder& Interface() {
    m_info.m_interface = true;
    m_info.m_abstract = true;
    return *this;
  }
  ClassBuilder& Abstract() {
    m_info.m_abstract = true;
    return *this;
  }

  // A direct base; B must itself be registered (before or after T).
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "Base<B>: B is not a base of T");
    m_info.m_bases.push_back(
        {TypeOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }});
    return *this;
  }

  // The designated constructor; every parameter is a std::shared_ptr<X> filled by resolving X.
  template <class... P>
  ClassBuilder& Constructor() {
    static_assert(std::is_constructible_v<T, P...>, "Constructor<P...>: T has no such constructor");
    m_info.m_hasConstructor = true;
    m_info.m_constructor.Parameters = {TypeOf<typename detail::SharedPointee<P>::Type>()...};
    m_info.m_constructor.Invoke = &InvokeConstructor<P...>;
    return *this;
  }
  // Declares that the class has no public constructor.
  ClassBuilder& NoConstructor() {
    m_info.m_hasConstructor = false;
    m_info.m_constructor = {};
    return *this;
  }

  // A serialised field (JSON instance data, templates).
  template <auto M>
  ClassBuilder& Field(std::string name) {
    AddMember<M>(MemberKind::Serialized, std::move(name), {}, {});
    return *this;
  }
  // A read-only value computed by a const method without parameters; written to JSON, never
  // read from it.
  template <auto M>
  ClassBuilder& Computed(std::string name) {
    using Traits = detail::MethodTraits<decltype(M)>;
    using R = std::remove_cvref_t<typename Traits::Return>;
    static_assert(std::tuple_size_v<typename Traits::Params> == 0, "Computed<M>: M takes no parameters");
    static_assert(!std::is_void_v<R>, "Computed<M>: M returns a value");
    MemberInfo m;
    m.Kind = MemberKind::Computed;
    m.Name = std::move(name);
    m.Type = TypeOf<R>();
    m.DeclaringType = m_info.Id();
    m.Compute = [](const void* o) -> std::shared_ptr<void> {
      return std::make_shared<R>((static_cast<const T*>(o)->*M)());
    };
    m_info.m_members.push_back(std::move(m));
    return *this;
  }
  // A member the container fills by type; the field is a std::shared_ptr<X>.
  template <auto M>
  ClassBuilder& Inject(std::string name) {
    using F = typename detail::FieldTraits<decltype(M)>::Field;
    using X = typename detail::SharedPointee<F>::Type;
    MemberInfo m;
    m.Kind = MemberKind::Injected;
    m.Name = std::move(name);
    m.Type = TypeOf<X>();
    m.DeclaringType = m_info.Id();
    m.Address = [](void* o) -> void* { return &(static_cast<T*>(o)->*M); };
    m.Assign = [](void* o, const std::shared_ptr<void>& v) {
      static_cast<T*>(o)->*M = std::static_pointer_cast<X>(v);
    };
    m_info.m_members.push_back(std::move(m));
    return *this;
  }
  // A state-machine point field: `kind` is defined by the state machine library, `names` are
  // the names given to the point.
  template <auto M>
  ClassBuilder& Point(std::string name, std::string kind, std::initializer_list<std::string> names = {}) {
    AddMember<M>(MemberKind::Point, std::move(name), std::move(kind), std::vector<std::string>(names));
    return *this;
  }
  // A method callable by name (event lists of templates).
  template <auto M>
  ClassBuilder& Method(std::string name) {
    using Traits = detail::MethodTraits<decltype(M)>;
    MethodInfo mi;
    mi.Name = std::move(name);
    mi.DeclaringType = m_info.Id();
    mi.ReturnType = TypeOf<std::remove_cvref_t<typename Traits::Return>>();
    FillMethod<M>(mi, static_cast<typename Traits::Params*>(nullptr));
    m_info.m_methods.push_back(std::move(mi));
    return *this;
  }

  // Marks T as the closed generic Tpl<Args...>; the definition must be registered first.
  template <template <class...> class Tpl, class... Args>
  ClassBuilder& GenericOf();

 private:
  template <class... P>
  static std::shared_ptr<void> InvokeConstructor(const std::shared_ptr<void>* args) {
    return InvokeConstructorImpl<P...>(args, std::index_sequence_for<P...>{});
  }
  template <class... P, std::size_t... I>
  static std::shared_ptr<void> InvokeConstructorImpl([[maybe_unused]] const std::shared_ptr<void>* args,
                                                     std::index_sequence<I...>) {
    return std::make_shared<T>(std::static_pointer_cast<typename detail::SharedPointee<P>::Type>(args[I])...);
  }

  template <auto M>
  void AddMember(MemberKind kind, std::string name, std::string pointKind,
                 std::vector<std::string> attributes) {
    using F = typename detail::FieldTraits<decltype(M)>::Field;
    MemberInfo m;
    m.Kind = kind;
    m.Name = std::move(name);
    m.Type = TypeOf<F>();
    m.DeclaringType = m_info.Id();
    m.PointKind = std::move(pointKind);
    m.Attributes = std::move(attributes);
    m.Address = [](void* o) -> void* { return &(static_cast<T*>(o)->*M); };
    m_info.m_members.push_back(std::move(m));
  }

  template <auto M, class... P>
  void FillMethod(MethodInfo& mi, std::tuple<P...>*) {
    mi.Parameters = {TypeOf<std::remove_cvref_t<P>>()...};
    mi.Invoke = &InvokeMethod<M, P...>;
  }
  template <auto M, class... P>
  static void InvokeMethod(void* o, [[maybe_unused]] void* const* args) {
    InvokeMethodImpl<M, P...>(o, args, std::index_sequence_for<P...>{});
  }
  template <auto M, class... P, std::size_t... I>
  static void InvokeMethodImpl(void* o, [[maybe_unused]] void* const* args, std::index_sequence<I...>) {
    (static_cast<T*>(o)->*M)(*static_cast<std::remove_cvref_t<P>*>(args[I])...);
  }

  TypeInfo& m_info;
};

// A named unit of the program's code: one per library. Lists its classes in registration order
// and the modules it references in a fixed order.
class Module {
 public:
  explicit Module(std::string fullName) : m_fullName(std::move(fullName)) {}
  const std::string& FullName() const noexcept { return m_fullName; }
  // The simple name: the full name up to the first ','.
  std::string_view Name() const noexcept;
  const std::vector<const Module*>& References() const noexcept { return m_references; }
  const std::vector<TypeId>& Types() const noexcept { return m_types; }

 private:
  friend class Registry;
  friend class ModuleBuilder;
  std::string m_fullName;
  std::vector<const Module*> m_references;
  std::vector<TypeId> m_types;
};

// Registers the classes of one module, in source order.
class ModuleBuilder {
 public:
  ModuleBuilder(Registry& registry, Module& module) : m_registry(registry), m_module(module) {}

  // Registers T through its static Reflect(ClassBuilder<T>&).
  template <class T>
  ModuleBuilder& Class() {
    return Class<T>([](ClassBuilder<T>& c) { T::Reflect(c); });
  }
  // Registers T through the given description (for classes that cannot carry Reflect).
  template <class T, class Fn>
  ModuleBuilder& Class(Fn&& reflect) {
    TypeInfo& info = detail::TypeStorage<T>::Get();
    if (info.IsRegistered()) detail::ThrowAlreadyRegistered(info.Id());
    info.m_kind = TypeKind::Class;
    info.m_size = detail::SizeOf<T>();
    info.m_abstract = std::is_abstract_v<T>;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info.m_hasConstructor = true;
      info.m_constructor.Invoke = [](const std::shared_ptr<void>*) -> std::shared_ptr<void> {
        return std::make_shared<T>();
      };
    }
    ClassBuilder<T> builder(info);
    reflect(builder);
    const std::type_info* rtti = nullptr;
    if constexpr (std::is_polymorphic_v<T>) rtti = &typeid(T);
    Finish(info, rtti);
    return *this;
  }
  // Registers an enumeration with its members.
  template <class E>
  ModuleBuilder& Enum(std::string fullName, std::initializer_list<std::pair<const char*, E>> values) {
    static_assert(std::is_enum_v<E>);
    TypeInfo& info = detail::TypeStorage<E>::Get();
    if (info.IsRegistered()) detail::ThrowAlreadyRegistered(info.Id());
    info.m_kind = TypeKind::Enum;
    info.m_size = sizeof(E);
    info.m_fullName = std::move(fullName);
    for (auto& [name, value] : values) info.m_enumValues.push_back({name, static_cast<std::int64_t>(value)});
    info.ReadEnum = [](const void* p) -> std::int64_t {
      return static_cast<std::int64_t>(*static_cast<const E*>(p));
    };
    info.WriteEnum = [](void* p, std::int64_t v) { *static_cast<E*>(p) = static_cast<E>(v); };
    // By a round trip through the underlying type (std::in_range refuses char and bool).
    info.EnumHoldsSigned = [](std::int64_t v) {
      using U = std::underlying_type_t<E>;
      if (static_cast<std::int64_t>(static_cast<U>(v)) != v) return false;
      if constexpr (std::is_signed_v<U>)
        return true;
      else
        return v >= 0;
    };
    info.EnumHoldsUnsigned = [](std::uint64_t v) {
      using U = std::underlying_type_t<E>;
      const U u = static_cast<U>(v);
      if (static_cast<std::uint64_t>(u) != v) return false;
      if constexpr (std::is_signed_v<U>)
        return u >= 0;
      else
        return true;
    };
    Finish(info, nullptr);
    return *this;
  }
  // Registers the generic definition of a class template ("Ns.Repository`1"). Mark it an
  // interface when the template is one.
  template <template <class...> class Tpl>
  ModuleBuilder& GenericDefinition(std::string fullName, std::size_t arity, bool isInterface = false) {
    TypeInfo& info = detail::GenericStorage<Tpl>::Get();
    if (info.IsRegistered()) detail::ThrowAlreadyRegistered(info.Id());
    info.m_kind = TypeKind::GenericDefinition;
    info.m_fullName = std::move(fullName);
    info.m_arity = arity;
    info.m_abstract = true;
    info.m_interface = isInterface;
    Finish(info, nullptr);
    return *this;
  }

  // Makes a builtin type (number, text) findable by its full name.
  ModuleBuilder& Builtin(TypeId type);

  const Module& Current() const noexcept { return m_module; }

 private:
  void Finish(TypeInfo& info, const std::type_info* rtti);
  Registry& m_registry;
  Module& m_module;
};

// The registry of every module and class of the program (one per process, filled on the main
// thread at start-up, read-only afterwards).
class Registry {
 public:
  static Registry& Instance();

  // Defines a module once: the first call creates it, records `references` in order and runs
  // `body`; later calls with the same name return the module already defined.
  const Module& DefineModule(std::string fullName, std::vector<const Module*> references,
                             const std::function<void(ModuleBuilder&)>& body);
  const Module* FindModule(std::string_view fullName) const;
  // All modules in definition order.
  const std::vector<const Module*>& Modules() const noexcept { return m_moduleOrder; }

  // The module the program starts from (set by the composition root); null when not set.
  const Module* EntryModule() const noexcept { return m_entry; }
  void SetEntryModule(const Module* module) noexcept { m_entry = module; }

  // Type by full name; the empty id when unknown.
  TypeId FindType(std::string_view fullName) const;
  // The registered type whose RTTI is `info`; the empty id when unknown.
  TypeId FindType(const std::type_info& info) const;

  bool IsAssignableFrom(TypeId base, TypeId derived) const noexcept;
  // `object` (of exactly `from`) converted to `to`; null when `to` is not `from` or one of its bases.
  static void* Upcast(void* object, TypeId from, TypeId to) noexcept;

 private:
  friend class ModuleBuilder;
  template <class T>
  friend class ClassBuilder;
  Registry();
  ~Registry();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::vector<const Module*> m_moduleOrder;
  const Module* m_entry = nullptr;
  void AddName(TypeInfo& info);
  void AddRtti(const std::type_info& rtti, TypeInfo& info);
};

template <class T>
template <template <class...> class Tpl, class... Args>
ClassBuilder<T>& ClassBuilder<T>::GenericOf() {
  static_assert(std::is_same_v<T, Tpl<Args...>>, "GenericOf<Tpl, Args...>: T is not Tpl<Args...>");
  TypeInfo& def = detail::GenericStorage<Tpl>::Get();
  if (!def.IsGenericDefinition())
    throw InvalidOperationException(
        fmt::format("Generic definition of '{0}' is not registered", m_info.m_fullName));
  m_info.m_genericDefinition = def.Id();
  m_info.m_genericArguments = {TypeOf<Args>()...};
  std::string name(def.FullName().substr(0, def.FullName().find('`')));
  name += '<';
  bool first = true;
  for (TypeId a : m_info.m_genericArguments) {
    if (!first) name += ',';
    name += a.FullName();
    first = false;
  }
  name += '>';
  m_info.m_fullName = std::move(name);
  def.m_closedTypes.emplace_back(m_info.m_genericArguments, m_info.Id());
  return *this;
}

template <class T>
ObjectPtr ObjectPtr::From(const std::shared_ptr<T>& pointer) {
  if (!pointer) return ObjectPtr(nullptr, TypeOf<T>());
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_polymorphic_v<U>) {
    TypeId dynamicType = Registry::Instance().FindType(typeid(*pointer));
    if (dynamicType && dynamicType != TypeOf<U>()) {
      void* most = const_cast<void*>(dynamic_cast<const void*>(pointer.get()));
      return ObjectPtr(std::shared_ptr<void>(pointer, most), dynamicType);
    }
  }
  return ObjectPtr(std::const_pointer_cast<U>(pointer), TypeOf<U>());
}

// Disposable objects: scopes dispose the instances they own through this interface.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
  static void Reflect(ClassBuilder<IDisposable>& c) { c.Name("Zr.IDisposable").Interface(); }
};

// The module of this library (builtin types and IDisposable). Full name "Zr.Base".
const Module& BaseModule();

}  // namespace Zr

template <>
struct std::hash<Zr::TypeId> {
  std::size_t operator()(Zr::TypeId t) const noexcept { return t.Hash(); }
};

template <>
struct fmt::formatter<Zr::TypeId> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Ctx>
  auto format(Zr::TypeId t, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "{}", t.FullName());
  }
};
