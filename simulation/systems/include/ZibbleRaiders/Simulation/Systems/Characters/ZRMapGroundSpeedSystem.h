#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ZRMap;
class TerrainPalette;

// Terrain drag in water and impassable ground.
class ZRMapGroundSpeedSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapGroundSpeedSystem() : Simkit::SystemPerFrame("ZRMapGroundSpeedSystem") {}
  // Without a map the system switches itself off.
  void Update(Frame& frame) override;

  static void ApplyGroundTypeDrag(const ZRMap& map, const TerrainPalette& palette,
                                  const Transform3D& transform, FPVector3& velocity);
  // Pushes an entity off impassable ground, back toward the last passable cell it stood on.
  static void CheckImpassable(Frame& frame, const ZRMap& map, const TerrainPalette& palette, EntityRef entity,
                              Transform3D& transform, ImpassableCheck& check);
};

}  // namespace ZibbleRaiders::Simulation
