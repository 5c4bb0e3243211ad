#pragma once
// The simulation kit's engine side of entity views: the per-entity view behaviour on a view
// object, the frame component that names an entity's view asset, that asset, and the map scene's
// list of views placed in the map. The kit itself stays free of the engine, so these live here.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Engine/Assets.h>
#include <Engine/GameObject.h>
#include <Zr/Delegate.h>
#include <Zr/Reflection.h>
#include <simkit/Assets.h>
#include <simkit/EntityRef.h>
#include <simkit/Views.h>

namespace Simkit {

class SessionRunner;
class Frame;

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

  // The frame of the pass that is binding the view, while its entity-instantiated event runs
  // (what the view's behaviours read when there is no running game); null otherwise.
  const Simkit::Frame* BindingFrame = nullptr;

  // With the kit's game; null when the view is driven without a running game.
  Zr::MulticastDelegate<void(Simkit::SessionRunner*)> OnEntityInstantiated;
  Zr::MulticastDelegate<void(Simkit::SessionRunner*)> OnEntityDestroyed;

  static void Reflect(Zr::ClassBuilder<EntityView>& c);
};

// The views a match's content names (the simulation's EntityViewAssets), with their templates
// loaded from the engine's assets and how each binds (its EntityView's BindBehaviour).
class EntityViewTemplates {
 public:
  struct Entry {
    std::shared_ptr<const Zr::Engine::Template> Template;
    EntityViewBindBehaviour BindBehaviour = EntityViewBindBehaviour::NonVerified;
  };
  // Loads every view asset of db whose template is not loaded yet, with what it draws and plays,
  // and checks the class outfits the character views dress in. A template, mesh, material or
  // clip that is missing or malformed, or a view template without an EntityView on its root, is
  // a FormatException naming the asset and the member ("Template", "DefaultOutfit").
  void LoadAll(const AssetDB& db, Zr::Engine::World& world);
  // The entry of one asset, loading it on first use; null (and the reason in error) when it
  // cannot be loaded.
  const Entry* Find(const EntityViewAsset& asset, Zr::Engine::World& world, std::string* error = nullptr);
  void Clear() {
    m_entries.clear();
    m_outfits.clear();
  }

 private:
  Entry Load(const EntityViewAsset& asset, Zr::Engine::World& world) const;
  std::unordered_map<uint64_t, Entry> m_entries;
  // Class outfits checked already.
  std::unordered_set<std::string> m_outfits;
};

// On the map scene: the baked map it belongs to and the views placed in it, by map-entity index.
class MapData : public Zr::Engine::Behaviour {
 public:
  uint64_t Asset = 0;
  std::vector<Zr::Engine::Ref<EntityView>> MapEntityReferences;

  static void Reflect(Zr::ClassBuilder<MapData>& c);
};

}  // namespace Simkit
