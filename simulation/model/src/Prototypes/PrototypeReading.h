/*
 * Turns JSON members into prototype and configuration values while content loads, and turns loaded
 * lists into frame lists when entities are made. A missing nested object or array yields a default
 * or empty value, whereas a wrong type, an integer out of range or text that is too long throws a
 * FormatError. Small element readers are handed to GetArray, so nested data such as shoot arrays
 * is built up from them. The list helpers at the end run later and need a frame.
 */
#pragma once
// JSON readers shared by the prototype and configuration loaders.

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

// Reads 64 bits first so that an oversized number is noticed before it is narrowed: 2147483648
// throws instead of wrapping to a negative value. A missing member yields the fallback, which is 0
// unless the caller gives another.
inline std::int32_t GetInt32(const nlohmann::json& j, const char* name, std::int32_t fallback = 0) {
  const std::int64_t v = Simkit::Json::GetInt(j, name, fallback);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw Simkit::FormatError(std::string("'") + name + "': integer out of range");
  return static_cast<std::int32_t>(v);
}

// Null means either that j is no object or that it lacks the member. A member whose JSON value is
// null still counts as found. The pointer refers into j, so it must not outlive j.
inline const nlohmann::json* FindMember(const nlohmann::json& j, const char* name) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

// A missing member gives an empty vector, but a member that is present and not an array throws, an
// explicit JSON null included. Elements keep their authored order, and an exception from read
// passes through and drops the partial result.
template <typename T, typename Read>
std::vector<T> GetArray(const nlohmann::json& j, const char* name, Read read) {
  std::vector<T> out;
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return out;
  if (!m->is_array()) throw Simkit::FormatError(std::string("'") + name + "': expected an array");
  for (const auto& e : *m) out.push_back(read(e));
  return out;
}

// The library getters look values up by member name, which a bare array element lacks. The element
// is therefore wrapped in a temporary object, so 7 becomes {"v": 7} and gets the same range check
// as a named member.
inline std::int32_t ReadInt32(const nlohmann::json& e) {
  return GetInt32(nlohmann::json{{"v", e}}, "v");
}
inline std::uint64_t ReadUInt64(const nlohmann::json& e) { return Simkit::Json::GetUInt64(nlohmann::json{{"v", e}}, "v"); }
inline FPVector3 ReadVector3(const nlohmann::json& e) { return Simkit::Json::GetFPVector3(nlohmann::json{{"v", e}}, "v"); }

// A missing member gives the default shape. The collider's load check refuses a shape of type
// None, so leaving a collider's shape out shows up there.
inline ShapeConfig ReadShape(const nlohmann::json& j, const char* name) {
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return {};
  const FPVector3 offset = Simkit::Json::GetFPVector3(*m, "PositionOffset");
  // The cast accepts any integer, so the default branch is what stops unsupported types. Each case
  // reads only the sizes its shape uses: a box ignores Radius, and None drops the offset as well.
  switch (static_cast<Simkit::Physics::Shape3DType>(GetInt32(*m, "Type"))) {
    case Simkit::Physics::Shape3DType::None: return {};
    case Simkit::Physics::Shape3DType::Sphere: return Shape3D::CreateSphere(Simkit::Json::GetFP(*m, "Radius"), offset);
    case Simkit::Physics::Shape3DType::Box: return Shape3D::CreateBox(Simkit::Json::GetFPVector3(*m, "Extents"), offset);
    case Simkit::Physics::Shape3DType::Capsule:
      return Shape3D::CreateCapsule(Simkit::Json::GetFP(*m, "Radius"), Simkit::Json::GetFP(*m, "Extent"), offset);
    default: throw Simkit::FormatError(std::string("'") + name + "': unsupported shape type");
  }
}

// The rotation stays in Euler angles here and becomes a quaternion only when
// ParentPrototype::Initialize places the child.
inline ChildEntityDefPrototype ReadChildEntityDef(const nlohmann::json& e) {
  ChildEntityDefPrototype p;
  p.LocalPosition = Simkit::Json::GetFPVector3(e, "LocalPosition");
  p.LocalRotation = Simkit::Json::GetFPVector3(e, "LocalRotation");
  // Only the id is stored; whether it names an entity prototype is settled later by
  // ParentPrototype::CheckReferences.
  p.EntityPrototype = {Simkit::Json::GetUInt64(e, "EntityPrototype")};
  return p;
}

inline DamageModifierPrototype ReadDamageModifier(const nlohmann::json& e) {
  DamageModifierPrototype p;
  // An omitted Amount loads as 0, the fallback of GetInt32.
  p.Amount = GetInt32(e, "Amount");
  p.Multiplier = Simkit::Json::GetFP(e, "Multiplier");
  return p;
}

inline EnablerControllerActionPrototype ReadEnablerControllerAction(const nlohmann::json& e) {
  EnablerControllerActionPrototype p;
  p.CapturePointIndex = GetInt32(e, "CapturePointIndex");
  p.CapturePointState = static_cast<CapturePointState>(GetInt32(e, "CapturePointState"));
  p.Enable = Simkit::Json::GetBool(e, "Enable");
  return p;
}

inline ShootDataPrototype ReadShootData(const nlohmann::json& e) {
  ShootDataPrototype p;
  p.OriginPointLocal = Simkit::Json::GetFPVector3(e, "OriginPointLocal");
  p.OriginPointIndex = GetInt32(e, "OriginPointIndex");
  p.ShotDirection = Simkit::Json::GetFPVector3(e, "ShotDirection");
  return p;
}

// ShotCount and the number of ShootData entries are read independently and may disagree.
// ShootArrayDataPrototype::Materialize settles it by cutting the count down to the entries
// available.
inline ShootArrayDataPrototype ReadShootArrayData(const nlohmann::json& e) {
  ShootArrayDataPrototype p;
  p.ShotCount = GetInt32(e, "ShotCount");
  p.ShootData = GetArray<ShootDataPrototype>(e, "ShootData", ReadShootData);
  return p;
}

// Without the object, the struct's own defaults stand. Once the object is present, every field is
// overwritten, so a flag set left out of it becomes 0 and does not keep the struct's default.
inline AITargetingParams ReadAITargetingParams(const nlohmann::json& j, const char* name) {
  AITargetingParams p;
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return p;
  p.AimTargets = static_cast<TargetTypes>(GetInt32(*m, "AimTargets"));
  p.TargetTypeFilter = static_cast<TargetTypeFilter>(GetInt32(*m, "TargetTypeFilter"));
  p.RequiredFlags = static_cast<TargetingFlags>(GetInt32(*m, "RequiredFlags"));
  p.SkipFlags = static_cast<TargetingFlags>(GetInt32(*m, "SkipFlags"));
  p.TargetInvulnerable = Simkit::Json::GetBool(*m, "TargetInvulnerable");
  p.TargetingRange = Simkit::Json::GetFP(*m, "TargetingRange");
  p.ActivationRange = Simkit::Json::GetFP(*m, "ActivationRange");
  return p;
}

// Follows the same rule as ReadAITargetingParams: no object keeps the defaults, while a partial
// object replaces all the fields.
inline AimSettings ReadAimSettings(const nlohmann::json& j, const char* name) {
  AimSettings p;
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return p;
  p.AimTargets = static_cast<TargetTypes>(GetInt32(*m, "AimTargets"));
  p.TargetTypeFilter = static_cast<TargetTypeFilter>(GetInt32(*m, "TargetTypeFilter"));
  p.RequiredFlags = static_cast<TargetingFlags>(GetInt32(*m, "RequiredFlags"));
  p.AnyFlags = static_cast<TargetingFlags>(GetInt32(*m, "AnyFlags"));
  p.SkipFlags = static_cast<TargetingFlags>(GetInt32(*m, "SkipFlags"));
  p.PreservedSizeIncrement = Simkit::Json::GetFP(*m, "PreservedSizeIncrement");
  p.AimRange = Simkit::Json::GetFP(*m, "AimRange");
  p.VelocityPredictionFactor = Simkit::Json::GetFP(*m, "VelocityPredictionFactor");
  p.TargetInvulnerableEntities = Simkit::Json::GetBool(*m, "TargetInvulnerableEntities");
  p.DisableAimVectorLerp = Simkit::Json::GetBool(*m, "DisableAimVectorLerp");
  return p;
}

// A configuration without this object gets the default view settings.
inline AimingViewConfig ReadAimingViewConfig(const nlohmann::json& j, const char* name) {
  AimingViewConfig p;
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return p;
  p.ShowTrajectoryLine = Simkit::Json::GetBool(*m, "ShowTrajectoryLine");
  p.ShowTrajectoryLineBeforeAimPrepared = Simkit::Json::GetBool(*m, "ShowTrajectoryLineBeforeAimPrepared");
  p.ShowTrajectoryLineOnlyWithTarget = Simkit::Json::GetBool(*m, "ShowTrajectoryLineOnlyWithTarget");
  p.AlwaysUpdateTrajectory = Simkit::Json::GetBool(*m, "AlwaysUpdateTrajectory");
  p.HideCrosshair = Simkit::Json::GetBool(*m, "HideCrosshair");
  p.ShowHealingIndicators = Simkit::Json::GetBool(*m, "ShowHealingIndicators");
  return p;
}

inline SpawnEntityParams ReadSpawnEntityParams(const nlohmann::json& j, const char* name) {
  // The braces matter for the early return below, which hands p back exactly as initialised here.
  SpawnEntityParams p{};
  const nlohmann::json* m = FindMember(j, name);
  if (m == nullptr) return p;
  p.InheritVelocity = Simkit::Json::GetBool(*m, "InheritVelocity");
  p.VelocityMin = Simkit::Json::GetFPVector3(*m, "VelocityMin");
  p.VelocityMax = Simkit::Json::GetFPVector3(*m, "VelocityMax");
  p.OffsetMin = Simkit::Json::GetFPVector3(*m, "OffsetMin");
  p.OffsetMax = Simkit::Json::GetFPVector3(*m, "OffsetMax");
  return p;
}

// Authored text for a fixed-size component field: text that does not fit is rejected here, when
// the content loads, so making the entity never fails on it.
template <typename TText>
std::string GetText(const nlohmann::json& j, const char* name, const char* prototype) {
  // The length is counted in bytes, not characters, so in UTF-8 text an accented letter takes two
  // or more. Text of exactly Capacity bytes still passes.
  std::string text = Simkit::Json::GetString(j, name);
  if (text.size() > TText::Capacity)
    throw Simkit::FormatError(std::string(prototype) + " member \"" + name + "\": text of " + std::to_string(text.size()) +
                              " bytes does not fit in " + std::to_string(TText::Capacity) + " bytes");
  return text;
}

// Loaded text always fits (GetText); a prototype built in code with longer text still gets the error.
template <typename TText>
TText ToText(const std::string& text) {
  return TText::Create(text);
}

// Turns authored map entity numbers into a frame list of entity references, keeping order and
// duplicates. The caller receives the handle and has to store it in a component, since nothing
// else here keeps it.
inline ListHandle<EntityRef> ResolveMapEntityList(Frame& frame, const MaterializationContext& context,
                                                  const std::vector<std::int32_t>& entries) {
  const ListHandle<EntityRef> handle = frame.AllocateList<EntityRef>(static_cast<std::uint32_t>(entries.size()));
  FrameList<EntityRef> list = frame.ResolveList(handle);
  for (const std::int32_t entry : entries) list.Add(context.ResolveMapEntity(entry));
  return handle;
}

// The counterpart for lists of nested prototypes: each one materializes its own element, and an
// empty vector still yields an allocated list.
template <typename TElement, typename TPrototype>
ListHandle<TElement> MaterializeList(Frame& frame, const MaterializationContext& context,
                                     const std::vector<TPrototype>& prototypes) {
  const ListHandle<TElement> handle = frame.AllocateList<TElement>(static_cast<std::uint32_t>(prototypes.size()));
  FrameList<TElement> list = frame.ResolveList(handle);
  for (const TPrototype& p : prototypes) {
    // A fresh element per pass keeps values from one prototype out of the next when a Materialize
    // method leaves a field unwritten.
    TElement e{};
    p.Materialize(frame, e, context);
    list.Add(e);
  }
  return handle;
}

}  // namespace ZibbleRaiders::Simulation
