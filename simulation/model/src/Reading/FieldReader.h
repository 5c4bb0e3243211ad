#pragma once
// Reads an authored asset's members by name from its JSON object, for the configuration and
// prototype readers. A member left out keeps the value it has, which is the authoring default; a
// member of the wrong kind is a FormatError naming it. Only the reader's source sees nlohmann's
// full header.

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

struct AITargetingParams;
struct AIWaypointData;
struct AimSettings;
struct AimingViewConfig;
struct SpawnEntityParams;
struct ChildEntityDefPrototype;
struct DamageModifierPrototype;
struct EnablerControllerActionPrototype;
struct EntityEventActions;
struct MapEventTrigger;
struct MapEventAction;

class FieldReader {
 public:
  // owner names the asset type in errors about text that does not fit.
  FieldReader(const nlohmann::json& object, const char* owner) : m_object(object), m_owner(owner) {}

  void operator()(const char* name, FP& value) const;
  void operator()(const char* name, FPVector2& value) const;
  void operator()(const char* name, FPVector3& value) const;
  void operator()(const char* name, std::int32_t& value) const;
  // Layer masks.
  void operator()(const char* name, std::uint32_t& value) const;
  void operator()(const char* name, std::uint64_t& value) const;
  void operator()(const char* name, bool& value) const;
  void operator()(const char* name, std::string& value) const;
  // {"Type": 1 sphere | 2 box | 32 capsule, "Radius", "Extent", "Extents", "PositionOffset"}.
  void operator()(const char* name, Shape3D& value) const;
  void operator()(const char* name, std::vector<std::int32_t>& values) const;
  void operator()(const char* name, std::vector<std::uint64_t>& values) const;
  void operator()(const char* name, std::vector<FPVector3>& values) const;
  void operator()(const char* name, std::vector<std::string>& values) const;
  // Asset references by id.
  template <typename T>
  void operator()(const char* name, std::vector<Simkit::AssetRef<T>>& values) const {
    std::vector<std::uint64_t> ids;
    for (const auto& v : values) ids.push_back(v.Id);
    (*this)(name, ids);
    values.clear();
    for (const std::uint64_t id : ids) values.push_back(Simkit::AssetRef<T>{id});
  }
  // A waypoint set in the maps' form, checked and with its path tables built.
  void operator()(const char* name, AIWaypointData& value) const;
  // Records authored inside prototypes.
  void operator()(const char* name, AITargetingParams& value) const;
  void operator()(const char* name, AimSettings& value) const;
  void operator()(const char* name, AimingViewConfig& value) const;
  void operator()(const char* name, SpawnEntityParams& value) const;
  void operator()(const char* name, std::vector<ChildEntityDefPrototype>& values) const;
  void operator()(const char* name, std::vector<DamageModifierPrototype>& values) const;
  void operator()(const char* name, std::vector<EnablerControllerActionPrototype>& values) const;
  void operator()(const char* name, EntityEventActions& value) const;
  // Component types are authored by name ("Character"); an unknown name is an error.
  void operator()(const char* name, std::vector<MapEventTrigger>& values) const;
  void operator()(const char* name, std::vector<MapEventAction>& values) const;

  // Enumerations and flag sets are their 32-bit values.
  template <typename E>
  requires std::is_enum_v<E>
  void operator()(const char* name, E& value) const {
    auto raw = static_cast<std::int32_t>(value);
    (*this)(name, raw);
    value = static_cast<E>(raw);
  }
  template <typename T>
  void operator()(const char* name, Simkit::AssetRef<T>& value) const {
    (*this)(name, value.Id);
  }

  // Text for a fixed-size component field: text longer than capacity is rejected here, when the
  // content loads, so making the entity never fails on it.
  void Text(const char* name, std::string& value, std::size_t capacity) const;

  // A nested object, handed to read(const FieldReader&) when present.
  template <typename Read>
  void Object(const char* name, Read&& read) const {
    if (const nlohmann::json* member = Find(name)) read(FieldReader(*member, m_owner));
  }
  // An array of objects; each element is read into a new value by read(const FieldReader&, T&).
  template <typename T, typename Read>
  void Array(const char* name, std::vector<T>& values, Read&& read) const {
    const nlohmann::json* member = Find(name);
    if (member == nullptr) return;
    const std::size_t count = ArraySize(*member, name);
    std::vector<T> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      T value{};
      read(FieldReader(Element(*member, i), m_owner), value);
      out.push_back(std::move(value));
    }
    values = std::move(out);
  }

  // The object itself, for readers of the kit's own records.
  const nlohmann::json& Raw() const { return m_object; }
  // The member, or null when it is absent or this is no object; a null member counts as given.
  const nlohmann::json* Find(const char* name) const;

 private:
  static std::size_t ArraySize(const nlohmann::json& member, const char* name);
  static const nlohmann::json& Element(const nlohmann::json& array, std::size_t index);

  const nlohmann::json& m_object;
  const char* m_owner;
};

// With the reader named r and the asset a: ZR_READ(Kill) reads member "Kill" into a.Kill.
#define ZR_READ(Name) r(#Name, a.Name)

// For authored values a tick could not take: a FormatError naming the member and why.
void RequireNotNegative(FP value, const char* name, const char* why);
void RequireNotNegative(std::int32_t value, const char* name, const char* why);
// The same for a value that must be above zero.
void RequirePositive(std::int32_t value, const char* name, const char* why);
void RequirePositive(FP value, const char* name, const char* why);

}  // namespace ZibbleRaiders::Simulation
