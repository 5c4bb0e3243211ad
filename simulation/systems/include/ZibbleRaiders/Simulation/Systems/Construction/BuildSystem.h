#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Construction sites: progress collected towards a structure, which the site then holds until it
// is gone. Progress never leaves [0, ProgressRequireAmount].
class BuildSystem : public Simkit::SystemPerFrame, public Simkit::ISignalOnComponentAdded<Buildable> {
 public:
  BuildSystem() : Simkit::SystemPerFrame("BuildSystem") {}
  // Keeps the site's Damageable and Buildable aim-target flags up to date.
  void Update(Frame& frame) override;
  // A site authored at or above its required progress holds its structure from the start.
  void OnAdded(Frame& frame, EntityRef entity, Buildable* component) override;

  // buildable is the site's own record, changed in place (component storage does not move).
  // amount becomes what was actually added; the structure when this completed the site.
  static EntityRef AddProgress(Frame& frame, EntityRef site, Buildable& buildable, std::int32_t& amount);
  // amount becomes what was actually removed.
  static void RemoveProgress(Frame& frame, EntityRef site, Buildable& buildable, std::int32_t& amount);
  // Creates the structure (none without a prototype) and frees the site's progress for a rebuild.
  static EntityRef Build(Frame& frame, EntityRef site, Buildable& buildable);
};

}  // namespace ZibbleRaiders::Simulation
