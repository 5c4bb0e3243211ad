#pragma once
// The kit types the game's records are built from, under the game's namespace.

#include <cstddef>
#include <cstdint>
#include <string>

#include <physics/Shape3D.h>
#include <simkit/Assets.h>
#include <simkit/BitStream.h>
#include <simkit/EntityRef.h>
#include <simkit/Errors.h>
#include <simkit/Frame.h>
#include <simkit/Input.h>
#include <simkit/Math.h>
#include <simkit/RNG.h>

// The records take collision info by reference only; the physics header is heavy, so the files
// that use physics include it.
namespace Simkit::Physics {
struct CollisionInfo3D;
}

namespace ZibbleRaiders::Simulation {

using Simkit::AssetDB;
using Simkit::AssetObject;
using Simkit::AssetRef;
using Simkit::BitStream;
using Simkit::Button;
using Simkit::DictionaryHandle;
using Simkit::EntityPrototype;
using Simkit::EntityRef;
using Simkit::FP;
using Simkit::FPMath;
using Simkit::FPMatrix3x3;
using Simkit::FPQuaternion;
using Simkit::FPVector2;
using Simkit::FPVector3;
using Simkit::Frame;
using Simkit::FrameDictionary;
using Simkit::FrameHashSet;
using Simkit::FrameList;
using Simkit::HashSetHandle;
using Simkit::Int2;
using Simkit::ListHandle;
using Simkit::MaterializationContext;
using Simkit::PlayerRef;
using Simkit::RNGSession;
using Simkit::Transform3D;
using Simkit::Physics::LayerMask;
using Simkit::Physics::PhysicsMaterial;
using Simkit::Physics::QueryOptions;
using Simkit::Physics::Shape3D;

// A client-side resource address (a template, icon or controller); the simulation never reads it.
using Presentation = std::string;

// Explicit filler bytes of a component record.
template <std::size_t N>
using PaddingBytes = std::uint8_t[N];

// A 32-bit truth value: components hold no padding, so a one-byte bool will not do.
struct Bool32 {
  std::int32_t Value = 0;

  constexpr Bool32() = default;
  constexpr Bool32(bool v) : Value(v ? 1 : 0) {}  // NOLINT: converts like bool
  constexpr operator bool() const { return Value != 0; }
};

// A bad argument to a game operation.
class ArgumentError : public Simkit::SimulationError {
 public:
  using Simkit::SimulationError::SimulationError;
};

// A lookup of a key that is not there.
class KeyNotFoundError : public Simkit::SimulationError {
 public:
  using Simkit::SimulationError::SimulationError;
};

}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {

// Names a component prototype inside an entity prototype: components whose settings stay in
// their prototype keep one of these, set when they are materialised.
struct ComponentPrototypeRef {
  AssetRef<EntityPrototype> Asset{};
  std::int32_t Index = 0;
  std::int32_t Padding = 0;

  constexpr bool IsValid() const { return Asset.IsValid(); }
  friend constexpr bool operator==(ComponentPrototypeRef, ComponentPrototypeRef) = default;
};

using Simkit::Physics::CollisionInfo3D;
// Authored collision shape of a character state.
using ShapeConfig = Shape3D;

}  // namespace ZibbleRaiders::Simulation

namespace ZibbleRaiders::Simulation {
// A violated invariant of the simulation; it stops the update that hit it.
class AssertionError : public Simkit::SimulationError {
 public:
  using Simkit::SimulationError::SimulationError;
};
inline void SimAssert(bool condition, const char* message) {
  if (!condition) throw AssertionError(message);
}
}  // namespace ZibbleRaiders::Simulation
