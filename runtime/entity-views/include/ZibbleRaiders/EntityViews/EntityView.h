#pragma once
// The simulation kit's engine side of entity views: the per-entity view behaviour on a view
// object, the frame component that names an entity's view asset, that asset, and the map scene's
// list of views placed in the map. The kit itself stays free of the engine, so these live here.
#include <cstdint>
#include <memory>
#include <vector>

#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <simkit/Assets.h>
#include <simkit/EntityRef.h>

namespace Simkit {

class SessionRunner;

enum class EntityViewBindBehaviour : int32_t {
  // Follows predicted frames.
  NonVerified = 0,
  // Exists only for entities of verified frames.
  Verified = 1,
};

enum EntityViewFlags : int32_t {
  // The view object keeps its authored name instead of the entity's.
  DisableEntityRefNaming = 8,
};

class EntityView : public Zr::Engine::Behaviour {
 public:
  // Id of the view asset it was made from; 0 for a view placed in the map scene.
  uint64_t AssetGuid = 0;
  Simkit::EntityRef EntityRef{};
  EntityViewBindBehaviour BindBehaviour = EntityViewBindBehaviour::NonVerified;
  // Whoever made the view returns it; the cache only unbinds it.
  bool ManualDisposal = false;
  int32_t ViewFlags = 0;
  // Never moved after it is bound.
  bool IsStatic = false;

  // With the kit's game; null when the view is driven without a running game.
  Zr::MulticastDelegate<void(Simkit::SessionRunner*)> OnEntityInstantiated;
  Zr::MulticastDelegate<void(Simkit::SessionRunner*)> OnEntityDestroyed;

  static void Reflect(Zr::ClassBuilder<EntityView>& c);
};

// The kit's frame component: the view asset an entity is shown with.
class EntityViewAsset;
struct View {
  AssetRef<EntityViewAsset> Current;
};

// A simulation asset naming the engine template of a view and how that template binds (its
// EntityView's BindBehaviour, read when the content is loaded).
class EntityViewAsset : public AssetObject {
 public:
  std::shared_ptr<const Zr::Engine::Template> ViewTemplate;
  EntityViewBindBehaviour BindBehaviour = EntityViewBindBehaviour::NonVerified;
};

// On the map scene: the baked map it belongs to and the views placed in it, by map-entity index.
class MapData : public Zr::Engine::Behaviour {
 public:
  uint64_t Asset = 0;
  std::vector<Zr::Engine::Ref<EntityView>> MapEntityReferences;

  static void Reflect(Zr::ClassBuilder<MapData>& c);
};

}  // namespace Simkit
