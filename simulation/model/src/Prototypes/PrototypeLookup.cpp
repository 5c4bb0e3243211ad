/*
 * Creates entities that remember the prototype they came from, reads that memory back, and raises
 * the errors for an invalid prototype id or an entity without the record.
 */
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>

#include <string>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>

namespace ZibbleRaiders::Simulation {

EntityRef CreateWithSourcePrototype(Frame& frame, AssetRef<EntityPrototype> prototype) {
  const EntityRef e = frame.Create(prototype);
  frame.Set<SourceEntityPrototype>(e, SourceEntityPrototype{prototype});
  return e;
}

bool TryGetSourcePrototype(Frame& frame, EntityRef entity, AssetRef<EntityPrototype>& prototype) {
  SourceEntityPrototype source{};
  const bool found = frame.TryGet<SourceEntityPrototype>(entity, source);
  // Written even when the component is missing, so callers must go by the returned flag and not by
  // this value.
  prototype = source.Prototype;
  return found;
}

void ThrowInvalidEntityPrototype(std::uint64_t id) {
  Simkit::ThrowInvalidOperation("Invalid EntityPrototype " + std::to_string(id));
}

void ThrowNoSourcePrototype(EntityRef entity) {
  Simkit::ThrowInvalidOperation("Entity " + entity.ToString() +
                                " doesn't have SourceEntityPrototype component");
}

}  // namespace ZibbleRaiders::Simulation
