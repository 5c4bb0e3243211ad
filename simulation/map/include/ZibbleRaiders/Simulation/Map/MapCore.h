#pragma once
// The kit types the map library is written in, under the game's namespace. The map is the lowest
// layer of the match simulation: it uses the kit and its physics only.
#include <cstdint>
#include <string>

#include <physics/Shape3D.h>
#include <physics/StaticWorld3D.h>
#include <simkit/Assets.h>
#include <simkit/Errors.h>
#include <simkit/Math.h>

namespace ZibbleRaiders::Simulation {

using Simkit::AssetDB;
using Simkit::AssetObject;
using Simkit::AssetRef;
using Simkit::EntityPrototype;
using Simkit::FP;
using Simkit::FPMath;
using Simkit::FPQuaternion;
using Simkit::FPVector2;
using Simkit::FPVector3;
using Simkit::Int2;

// An authored colour; only the presentation reads it.
struct MapColor {
  FP R{}, G{}, B{}, A = FP::One;
};

}  // namespace ZibbleRaiders::Simulation
