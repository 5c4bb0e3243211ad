#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <physics/Physics3D.h>
#include <simkit/Assets.h>
#include <simkit/Systems.h>
#include <simkit/Views.h>

#include "Components/ComponentTypes.h"

namespace ZibbleRaiders::Simulation {

// Type ids follow registration order, so the order is part of the snapshot layout: every peer
// registers the same catalogue in the byte order of the names, after the kit's own components.
// Sorting here keeps that order whichever area a component is declared in.
void RegisterComponents() {
  std::vector<ComponentType> types;
  for (const std::span<const ComponentType> area :
       {CharacterComponentTypes(), GameModeComponentTypes(), HealthComponentTypes(), MapComponentTypes(),
        ProjectileComponentTypes(), StructureComponentTypes(), TargetingComponentTypes(),
        VehicleComponentTypes(), WeaponComponentTypes()})
    types.insert(types.end(), area.begin(), area.end());
  std::sort(types.begin(), types.end(),
            [](const ComponentType& a, const ComponentType& b) { return std::strcmp(a.Name, b.Name) < 0; });
  for (const ComponentType& type : types) type.Register(type.Name, type.Flags);
}

void RegisterGameTypes() {
  Simkit::Physics::RegisterComponents();
  // The kit's link from a map entity to its entry, before the game's components.
  Simkit::ComponentRegistry::Register<Simkit::MapEntityLink>("MapEntityLink");
  RegisterComponents();
  // The kit's view component comes last, so the game's type ids stay where they were.
  Simkit::RegisterViewComponent();
}

}  // namespace ZibbleRaiders::Simulation
