/*
 * Turns the members of one JSON object into typed fields, one overload for each field type.
 * Scalars go through the Json getters with the field's present value as the fallback. Records and
 * lists of records go through Object and Array, which make a new FieldReader on the nested JSON
 * and call back into these same overloads. Lists are built aside and replace the destination only
 * once the whole array has been read, so an element that fails leaves the old list in place. The
 * reader holds the JSON by reference, so the document must outlive it. Content errors raised here
 * are Simkit::FormatError.
 */
#include "Reading/FieldReader.h"

#include <limits>

#include <simkit/AssetJson.h>
#include <nlohmann/json.hpp>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/AIWaypointData.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

using nlohmann::json;
namespace Json = Simkit::Json;

namespace {

// Reads 64 bits first, so a number too large for 32 is seen and refused instead of being cut
// short: 2147483647 passes, 2147483648 throws.
std::int32_t GetInt32(const json& j, const char* name, std::int32_t fallback = 0) {
  const std::int64_t v = Json::GetInt(j, name, fallback);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw Simkit::FormatError(std::string("'") + name + "': integer out of range");
  return static_cast<std::int32_t>(v);
}

// Array elements are read as the member "v" of an object, so they take the members' checks.
template <typename T, typename Get>
void ReadScalars(const json* member, const char* name, std::vector<T>& values, Get get) {
  // An absent member leaves values untouched, while an empty array goes on and replaces them with
  // an empty list.
  if (member == nullptr) return;
  if (!member->is_array()) throw Simkit::FormatError(std::string("'") + name + "': expected an array");
  std::vector<T> out;
  // For [3, 5] the getter sees {"v": 3} and then {"v": 5}, so one getter serves both plain members
  // and array elements.
  for (const json& e : *member) out.push_back(get(json{{"v", e}}, "v"));
  values = std::move(out);
}

// Component type ids by name; the catalogue is registered first, so content can name any type.
std::vector<std::int32_t> ReadComponentTypes(const json* member, const char* name) {
  std::vector<std::int32_t> ids;
  // Absent gives an empty list, not an earlier one: callers assign the result outright, unlike the
  // overloads that keep the present value.
  if (member == nullptr) return ids;
  if (!member->is_array()) throw Simkit::FormatError(std::string("'") + name + "': expected an array");
  RegisterGameTypes();
  for (const json& e : *member) {
    if (!e.is_string())
      throw Simkit::FormatError(std::string("'") + name + "': expected component type names");
    const std::string typeName = e.get<std::string>();
    // Ids are searched from 1, which leaves 0 free to mean that no type has this name.
    std::int32_t found = 0;
    for (std::int32_t id = 1; id <= Simkit::ComponentRegistry::Count(); ++id)
      if (Simkit::ComponentRegistry::Info(id).Name == typeName) found = id;
    if (found == 0)
      throw Simkit::FormatError(std::string("'") + name + "': unknown component type \"" + typeName + "\"");
    ids.push_back(found);
  }
  return ids;
}

// Reads a reference authored as an object with the single member "MapEntity". The value stays as
// it is when either the object or that member is absent.
void ReadMapEntityRef(const FieldReader& r, const char* name, MapEntityRef& value) {
  r.Object(name, [&](const FieldReader& e) { e("MapEntity", value.MapEntity); });
}

}  // namespace

// The pointer leads into the JSON the reader refers to, so it must not be kept longer than that
// document.
const json* FieldReader::Find(const char* name) const {
  if (!m_object.is_object()) return nullptr;
  auto it = m_object.find(name);
  return it == m_object.end() ? nullptr : &*it;
}

// Array calls this before it touches any element, so a member that is no array fails here with its
// name.
std::size_t FieldReader::ArraySize(const json& member, const char* name) {
  if (!member.is_array()) throw Simkit::FormatError(std::string("'") + name + "': expected an array");
  return member.size();
}

// No bounds check: nlohmann's const operator[] needs an index below the size, which the loop in
// Array keeps to by counting up to ArraySize.
const json& FieldReader::Element(const json& array, std::size_t index) { return array[index]; }

// The present value goes in as the getter's fallback, so an absent member writes the same value
// back. The scalar overloads below rest on this too.
void FieldReader::operator()(const char* name, FP& value) const {
  value = Json::GetFP(m_object, name, value);
}

void FieldReader::operator()(const char* name, FPVector2& value) const {
  value = Json::GetFPVector2(m_object, name, value);
}

void FieldReader::operator()(const char* name, FPVector3& value) const {
  value = Json::GetFPVector3(m_object, name, value);
}

// Enumerations also come through here: the class's template casts them to a 32-bit integer, reads,
// and casts back, so they get the same range check.
void FieldReader::operator()(const char* name, std::int32_t& value) const {
  value = GetInt32(m_object, name, value);
}

void FieldReader::operator()(const char* name, std::uint32_t& value) const {
  value = static_cast<std::uint32_t>(Json::GetUInt64(m_object, name, value));
}

void FieldReader::operator()(const char* name, std::uint64_t& value) const {
  value = Json::GetUInt64(m_object, name, value);
}

void FieldReader::operator()(const char* name, bool& value) const {
  value = Json::GetBool(m_object, name, value);
}

void FieldReader::operator()(const char* name, std::string& value) const {
  value = Json::GetString(m_object, name, value);
}

// Zero passes, and the smallest step below it throws. The text in why ends the message, so it
// should read on from "is negative; ".
void RequireNotNegative(FP value, const char* name, const char* why) {
  if (value < FP::Zero)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + value.ToString() + " is negative; " +
                              why);
}

void RequireNotNegative(std::int32_t value, const char* name, const char* why) {
  if (value < 0)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + std::to_string(value) +
                              " is negative; " + why);
}

// Unlike RequireNotNegative, this refuses zero as well, for values where zero is as unusable as
// -1.
void RequirePositive(std::int32_t value, const char* name, const char* why) {
  if (value <= 0)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + std::to_string(value) +
                              " is not above zero; " + why);
}

void RequirePositive(FP value, const char* name, const char* why) {
  if (value <= FP::Zero)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + value.ToString() +
                              " is not above zero; " + why);
}

// The capacity counts bytes, not characters: in UTF-8 an "é" takes two. Text of exactly capacity
// bytes is accepted. The field's present value is measured too when the member is absent, and
// value is written only after the check.
void FieldReader::Text(const char* name, std::string& value, std::size_t capacity) const {
  std::string text = Json::GetString(m_object, name, value);
  if (text.size() > capacity)
    throw Simkit::FormatError(std::string(m_owner) + " member \"" + name + "\": text of " +
                              std::to_string(text.size()) + " bytes does not fit in " +
                              std::to_string(capacity) + " bytes");
  value = std::move(text);
}

void FieldReader::operator()(const char* name, Shape3D& value) const {
  const json* m = Find(name);
  if (m == nullptr) return;
  const FPVector3 offset = Json::GetFPVector3(*m, "PositionOffset");
  // Negative sizes are rejected here rather than by the shape's own check, naming the member.
  const FP radius = Json::GetFP(*m, "Radius"), extent = Json::GetFP(*m, "Extent");
  const FPVector3 extents = Json::GetFPVector3(*m, "Extents");
  // Sizes are checked before the type is known, so a negative Radius is refused even for a box,
  // which does not use it.
  if (radius < FP::Zero || extent < FP::Zero || extents.X < FP::Zero || extents.Y < FP::Zero ||
      extents.Z < FP::Zero)
    throw Simkit::FormatError(std::string(m_owner) + " member \"" + name + "\": negative shape size");
  // A number outside the listed types reaches default and throws. Each create call replaces the
  // whole value, so the tag can be set only after the switch. Since no fallback is passed for it,
  // a shape without "UserTag" gets 0, not the tag it had before.
  switch (static_cast<Simkit::Physics::Shape3DType>(GetInt32(*m, "Type"))) {
    case Simkit::Physics::Shape3DType::None:
      // The empty shape returns at once, so a "UserTag" authored with it is not read.
      value = {};
      return;
    case Simkit::Physics::Shape3DType::Sphere:
      value = Shape3D::CreateSphere(radius, offset);
      break;
    case Simkit::Physics::Shape3DType::Box:
      value = Shape3D::CreateBox(extents, offset);
      break;
    case Simkit::Physics::Shape3DType::Capsule:
      value = Shape3D::CreateCapsule(radius, extent, offset);
      break;
    default:
      throw Simkit::FormatError(std::string("'") + name + "': unsupported shape type");
  }
  // Tag 1 marks shapes that are no ground (and the jump pads' launch surface).
  value.UserTag = GetInt32(*m, "UserTag");
}

void FieldReader::operator()(const char* name, std::vector<std::int32_t>& values) const {
  ReadScalars(Find(name), name, values, [](const json& j, const char* n) { return GetInt32(j, n); });
}

// Lists of asset references arrive here as well: the class's template copies out their ids, has
// them read as numbers, and builds the references again.
void FieldReader::operator()(const char* name, std::vector<std::uint64_t>& values) const {
  ReadScalars(Find(name), name, values, [](const json& j, const char* n) { return Json::GetUInt64(j, n); });
}

void FieldReader::operator()(const char* name, std::vector<FPVector3>& values) const {
  ReadScalars(Find(name), name, values,
              [](const json& j, const char* n) { return Json::GetFPVector3(j, n); });
}

void FieldReader::operator()(const char* name, std::vector<std::string>& values) const {
  ReadScalars(Find(name), name, values, [](const json& j, const char* n) { return Json::GetString(j, n); });
}

void FieldReader::operator()(const char* name, AIWaypointData& value) const {
  const json* member = Find(name);
  if (member == nullptr) return;
  ReadWaypointData(*member, value);
  // The callback throws, so the first problem that Validate reports ends the read and InitPaths
  // runs only on data that passed. By then value already holds what was read, so a failure here
  // does not restore the old set.
  value.Validate(name, [&](const std::string& at, const std::string& why) -> void {
    throw Simkit::FormatError(std::string(m_owner) + " member \"" + at + "\": " + why);
  });
  value.InitPaths();
}

void FieldReader::operator()(const char* name, AITargetingParams& value) const {
  Object(name, [&](const FieldReader& r) {
    // The alias exists for ZR_READ, which expands to the names r and a: ZR_READ(SkipFlags) becomes
    // r("SkipFlags", a.SkipFlags). The field name is therefore also the JSON key, and renaming a
    // field changes what content must say.
    AITargetingParams& a = value;
    ZR_READ(AimTargets);
    ZR_READ(TargetTypeFilter);
    ZR_READ(RequiredFlags);
    ZR_READ(SkipFlags);
    ZR_READ(TargetInvulnerable);
    ZR_READ(TargetingRange);
    ZR_READ(ActivationRange);
  });
}

// Object reads into the existing record, so members that are left out keep their present values
// one by one. The list overloads differ: their elements start from a new value each time.
void FieldReader::operator()(const char* name, AimSettings& value) const {
  Object(name, [&](const FieldReader& r) {
    AimSettings& a = value;
    ZR_READ(AimTargets);
    ZR_READ(TargetTypeFilter);
    ZR_READ(RequiredFlags);
    ZR_READ(AnyFlags);
    ZR_READ(SkipFlags);
    ZR_READ(PreservedSizeIncrement);
    ZR_READ(AimRange);
    ZR_READ(VelocityPredictionFactor);
    ZR_READ(TargetInvulnerableEntities);
    ZR_READ(DisableAimVectorLerp);
  });
}

void FieldReader::operator()(const char* name, AimingViewConfig& value) const {
  Object(name, [&](const FieldReader& r) {
    AimingViewConfig& a = value;
    ZR_READ(ShowTrajectoryLine);
    ZR_READ(ShowTrajectoryLineBeforeAimPrepared);
    ZR_READ(ShowTrajectoryLineOnlyWithTarget);
    ZR_READ(AlwaysUpdateTrajectory);
    ZR_READ(HideCrosshair);
    ZR_READ(ShowHealingIndicators);
  });
}

void FieldReader::operator()(const char* name, SpawnEntityParams& value) const {
  Object(name, [&](const FieldReader& r) {
    SpawnEntityParams& a = value;
    // Read through a local bool that starts from the present value, so an absent member puts back
    // what was there.
    bool inheritVelocity = a.InheritVelocity;
    r("InheritVelocity", inheritVelocity);
    a.InheritVelocity = inheritVelocity;
    ZR_READ(VelocityMin);
    ZR_READ(VelocityMax);
    ZR_READ(OffsetMin);
    ZR_READ(OffsetMax);
  });
}

// A given array replaces the list as a whole: authoring one child drops all earlier ones, and
// members left out of an element take the defaults of a new ChildEntityDefPrototype.
void FieldReader::operator()(const char* name, std::vector<ChildEntityDefPrototype>& values) const {
  Array(name, values, [](const FieldReader& r, ChildEntityDefPrototype& a) {
    ZR_READ(LocalPosition);
    ZR_READ(LocalRotation);
    ZR_READ(EntityPrototype);
  });
}

void FieldReader::operator()(const char* name, std::vector<DamageModifierPrototype>& values) const {
  Array(name, values, [](const FieldReader& r, DamageModifierPrototype& a) {
    ZR_READ(Amount);
    ZR_READ(Multiplier);
  });
}

void FieldReader::operator()(const char* name, std::vector<EnablerControllerActionPrototype>& values) const {
  Array(name, values, [](const FieldReader& r, EnablerControllerActionPrototype& a) {
    ZR_READ(CapturePointIndex);
    ZR_READ(CapturePointState);
    ZR_READ(Enable);
  });
}

void FieldReader::operator()(const char* name, EntityEventActions& value) const {
  Object(name, [&](const FieldReader& r) {
    EntityEventActions& a = value;
    // The inner reader is named e, so ZR_READ, which needs r and a, cannot be used and the keys
    // are spelled out. A given "Spawn" replaces the whole list, while Destroy is read separately
    // and keeps its value when absent.
    r.Array("Spawn", a.Spawn, [](const FieldReader& e, SpawnAction& spawn) {
      e("EntityPrototype", spawn.EntityPrototype);
      e("SourceIsOwner", spawn.SourceIsOwner);
      e("Offset", spawn.Offset);
      e("Velocity", spawn.Velocity);
      e("VelocityRandom", spawn.VelocityRandom);
      e("AngularVelocityRandom", spawn.AngularVelocityRandom);
    });
    ZR_READ(Destroy);
  });
}

void FieldReader::operator()(const char* name, std::vector<MapEventTrigger>& values) const {
  Array(name, values, [](const FieldReader& r, MapEventTrigger& a) {
    // The raw member is taken with Find because the content holds names here, while the overload
    // for integer lists would expect numbers.
    a.ComponentFilter = ReadComponentTypes(r.Find("ComponentFilter"), "ComponentFilter");
    ZR_READ(Type);
    ReadMapEntityRef(r, "TargetEntity", a.TargetEntity);
    ZR_READ(True);
    ZR_READ(TeamFilter);
    ZR_READ(Team);
    ZR_READ(CharacterStates);
  });
}

void FieldReader::operator()(const char* name, std::vector<MapEventAction>& values) const {
  Array(name, values, [](const FieldReader& r, MapEventAction& a) {
    a.RemoveComponents = ReadComponentTypes(r.Find("RemoveComponents"), "RemoveComponents");
    ZR_READ(Type);
    // Each target is an object such as {"MapEntity": ...}, not a bare value, in the same form as a
    // trigger's single "TargetEntity".
    r.Array("TargetEntities", a.TargetEntities,
            [](const FieldReader& e, MapEntityRef& target) { e("MapEntity", target.MapEntity); });
    ZR_READ(Enable);
  });
}

}  // namespace ZibbleRaiders::Simulation
