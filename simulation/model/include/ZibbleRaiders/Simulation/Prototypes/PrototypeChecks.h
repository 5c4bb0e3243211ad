#pragma once
// Authored values that would break a tick are rejected when content loads, naming the member;
// the loader puts the asset's path in front. Values are checked as each prototype is read (its
// Validate), references before a match, once every file is loaded (ValidateMatchContent).

#include <string>

#include <simkit/Assets.h>
#include <simkit/Errors.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// What a component prototype checks of its references, within the entity prototype holding it.
class IPrototypeChecks {
 public:
  virtual ~IPrototypeChecks() = default;
  virtual void CheckReferences(const Simkit::AssetDB& /*db*/,
                               const Simkit::EntityPrototype& /*owner*/) const {}
};

struct PrototypeChecks {
  [[noreturn]] static void Fail(const char* owner, const char* member, const std::string& why) {
    throw Simkit::FormatError(std::string(owner) + " member \"" + member + "\": " + why);
  }
  static void NotNegative(const char* owner, const char* member, FP value) {
    if (value < FP::Zero) Fail(owner, member, value.ToString() + " is negative");
  }
  static void NotNegative(const char* owner, const char* member, std::int32_t value) {
    if (value < 0) Fail(owner, member, std::to_string(value) + " is negative");
  }
  static void Positive(const char* owner, const char* member, FP value) {
    if (value <= FP::Zero) Fail(owner, member, value.ToString() + " must be above 0");
  }
  static void InRange(const char* owner, const char* member, FP value, FP min, FP max) {
    if (value < min || value > max)
      Fail(owner, member, value.ToString() + " is outside [" + min.ToString() + ", " + max.ToString() + "]");
  }
  // A set reference must name an asset of type T (0 passes unless required).
  template <typename T>
  static const T* Reference(const Simkit::AssetDB& db, const char* owner, const char* member,
                            std::uint64_t id, bool required) {
    if (id == 0) {
      if (required) Fail(owner, member, "is not set");
      return nullptr;
    }
    if (db.Find(id) == nullptr) Fail(owner, member, "names no asset " + std::to_string(id));
    const T* asset = db.Find<T>(id);
    if (asset == nullptr) Fail(owner, member, "asset " + std::to_string(id) + " is of the wrong kind");
    return asset;
  }
  // An entity prototype that must hold a component prototype of type TPrototype.
  template <typename TPrototype>
  static const TPrototype* PrototypeWith(const Simkit::AssetDB& db, const char* owner, const char* member,
                                         std::uint64_t id, bool required) {
    const auto* prototype = Reference<Simkit::EntityPrototype>(db, owner, member, id, required);
    if (prototype == nullptr) return nullptr;
    const TPrototype* component = prototype->FindComponentPrototype<TPrototype>();
    if (component == nullptr)
      Fail(owner, member, "entity prototype " + std::to_string(id) + " has no " + TPrototype::TypeName);
    return component;
  }
};

}  // namespace ZibbleRaiders::Simulation
