#pragma once
// Entities made from an entity prototype keep it in SourceEntityPrototype; systems read the
// settings that stay in a component prototype through it.

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

EntityRef CreateWithSourcePrototype(Frame& frame, AssetRef<EntityPrototype> prototype);
bool TryGetSourcePrototype(Frame& frame, EntityRef entity, AssetRef<EntityPrototype>& prototype);

[[noreturn]] void ThrowInvalidEntityPrototype(std::uint64_t id);
[[noreturn]] void ThrowNoSourcePrototype(EntityRef entity);

// The component prototype of type TPrototype inside an entity prototype.
template <typename TPrototype>
bool TryGetComponentPrototype(const Frame& frame, AssetRef<EntityPrototype> prototypeAsset,
                              const TPrototype*& out) {
  out = nullptr;
  const EntityPrototype* prototype = frame.FindAsset(prototypeAsset);
  if (prototype == nullptr) return false;
  out = prototype->FindComponentPrototype<TPrototype>();
  return out != nullptr;
}
template <typename TPrototype>
const TPrototype& GetComponentPrototype(const Frame& frame, AssetRef<EntityPrototype> prototypeAsset) {
  const EntityPrototype* prototype = frame.FindAsset(prototypeAsset);
  if (prototype == nullptr) ThrowInvalidEntityPrototype(prototypeAsset.Id);
  const TPrototype* p = prototype->FindComponentPrototype<TPrototype>();
  if (p == nullptr) ThrowInvalidEntityPrototype(prototypeAsset.Id);
  return *p;
}
template <typename TPrototype>
const TPrototype& GetComponentPrototype(Frame& frame, EntityRef entity) {
  AssetRef<EntityPrototype> source{};
  if (!TryGetSourcePrototype(frame, entity, source)) ThrowNoSourcePrototype(entity);
  return GetComponentPrototype<TPrototype>(frame, source);
}
// The component prototype of type TPrototype in the entity's source prototype.
template <typename TPrototype>
bool TryGetComponentPrototype(Frame& frame, EntityRef entity, const TPrototype*& out) {
  AssetRef<EntityPrototype> source{};
  out = nullptr;
  return TryGetSourcePrototype(frame, entity, source) && TryGetComponentPrototype(frame, source, out);
}

// The component prototype a Prototype reference names.
template <typename TPrototype>
const TPrototype& GetComponentPrototype(const Frame& frame, ComponentPrototypeRef ref) {
  const EntityPrototype* prototype = frame.FindAsset(ref.Asset);
  if (prototype == nullptr) ThrowInvalidEntityPrototype(ref.Asset.Id);
  if (ref.Index >= 0 && static_cast<std::size_t>(ref.Index) < prototype->Components.size())
    if (auto* p =
            Simkit::CastTo<TPrototype>(prototype->Components[static_cast<std::size_t>(ref.Index)].get()))
      return *p;
  ThrowInvalidEntityPrototype(ref.Asset.Id);
}
// The same without failing: null when the reference names no such component prototype.
template <typename TPrototype>
const TPrototype* FindComponentPrototype(const Frame& frame, ComponentPrototypeRef ref) {
  const EntityPrototype* prototype = frame.FindAsset(ref.Asset);
  if (prototype == nullptr || ref.Index < 0 ||
      static_cast<std::size_t>(ref.Index) >= prototype->Components.size())
    return nullptr;
  return Simkit::CastTo<TPrototype>(prototype->Components[static_cast<std::size_t>(ref.Index)].get());
}

}  // namespace ZibbleRaiders::Simulation
