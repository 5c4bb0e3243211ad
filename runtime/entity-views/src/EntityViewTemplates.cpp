/*
 * Turns view assets into loaded templates and checks that they can be used before a match draws
 * them. LoadAll goes through the asset database and throws at the first bad template, while Find
 * resolves one asset on demand and turns a failure into a null result with a message. Both go
 * through Load, which makes a throwaway inactive copy, inspects its root and touches the assets it
 * refers to. m_entries keeps the results by asset id. m_outfits holds the addresses of checked
 * templates that have no entry: custom view templates and outfits.
 */
#include <fmt/format.h>

#include <Engine/Audio.h>
#include <Engine/Renderer.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include <Zr/Exceptions.h>
#include "ZibbleRaiders/EntityViews/CustomEntityViews.h"
#include "ZibbleRaiders/EntityViews/EntityViewBehaviours.h"

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace Simkit {

namespace {

// Loads what a copy of a template draws and plays (meshes, materials, clips), so that one that is
// missing or malformed fails here, naming where it sits, rather than in a rendered frame.
void LoadWhatItUses(Zr::Engine::GameObject& root) {
  // The list grows while it is walked, so the loop goes by index; push_back may reallocate and
  // would invalidate an iterator.
  std::vector<Zr::Engine::GameObject*> objects{&root};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Zr::Engine::GameObject& o = *objects[i];
    for (auto& child : o.Children()) objects.push_back(child.get());
    try {
      if (auto* filter = o.GetComponent<Zr::Engine::MeshFilter>()) filter->SharedMesh();
      if (auto* skinned = o.GetComponent<Zr::Engine::SkinnedMeshRenderer>()) skinned->SharedMesh();
      for (auto* renderer : o.GetComponents<Zr::Engine::Renderer>()) renderer->SharedMaterials();
      for (auto* source : o.GetComponents<Zr::Engine::AudioSource>()) source->Clip();
      if (auto* enabler = o.GetComponent<ZibbleRaiders::EnablerView>()) enabler->LoadViewAssets();
      if (auto* hover = o.GetComponent<ZibbleRaiders::HoverVehicleView>()) hover->LoadViewAssets();
    } catch (const Zr::Exception& e) {
      // Wrapped once, at the object that failed, so the message names that object and not its
      // parents.
      throw Zr::FormatException(fmt::format("object '{0}': {1}", o.Name(), e.what()));
    }
  }
}

// A copy made under a switched-off parent, so none of its behaviours wake; read, then removed.
template <class F>
void Probe(Zr::Engine::World& world, const Zr::Engine::Template& templ, F&& read) {
  // The order matters: the parent is switched off before the copy is made beneath it, since a copy
  // made first could wake.
  Zr::Engine::GameObject& probe = world.CreateGameObject("ViewProbe");
  probe.SetActive(false);
  try {
    Zr::Engine::GameObject& copy = world.Instantiate(templ, &probe.GetTransform());
    read(copy);
  } catch (...) {
    // Catches everything, not just Zr::Exception, so the probe is removed whatever read throws;
    // the bare rethrow keeps the exception's type.
    world.Destroy(probe);
    throw;
  }
  // The copy goes with its parent, so read must copy out the values it needs.
  world.Destroy(probe);
}

}  // namespace

// Leaves m_entries alone and throws on failure; the callers decide whether to store the result or
// remember the miss.
EntityViewTemplates::Entry EntityViewTemplates::Load(const EntityViewAsset& asset,
                                                     Zr::Engine::World& world) const {
  // Declared to return an Entry although it only throws, so that a check can end in "return
  // fail(...)".
  auto fail = [&](const std::string& why) -> Entry {
    throw Zr::FormatException(
        fmt::format("View asset \"{0}\" (Template \"{1}\"): {2}", asset.Path, asset.Template, why));
  };
  Zr::Engine::AssetDatabase& assets = world.Assets();
  if (!assets.Exists(asset.Template)) return fail("no such template");
  Entry entry;
  try {
    entry.Template = assets.Load<Zr::Engine::Template>(asset.Template);
  } catch (const Zr::Exception& e) {
    return fail(e.what());
  }
  // After the probe is destroyed this pointer is only compared with null; BindBehaviour is copied
  // while the copy still exists.
  const EntityView* view = nullptr;
  try {
    Probe(world, *entry.Template, [&](Zr::Engine::GameObject& copy) {
      view = copy.GetComponent<EntityView>();
      if (view != nullptr) entry.BindBehaviour = view->BindBehaviour;
      // Runs even when the root has no EntityView, so a broken mesh is reported ahead of the
      // missing component.
      LoadWhatItUses(copy);
    });
  } catch (const Zr::Exception& e) {
    return fail(e.what());
  }
  if (view == nullptr) return fail("its root has no Simkit.EntityView");
  return entry;
}

void EntityViewTemplates::LoadAll(const AssetDB& db, Zr::Engine::World& world) {
  db.ForEach([&](const AssetObject& a) {
    if (const auto* view = CastTo<EntityViewAsset>(&a); view != nullptr && m_entries.count(view->Id) == 0)
      m_entries.emplace(view->Id, Load(*view, world));
    // So are the templates of the views the client makes itself (custom views).
    if (const auto* prototype = CastTo<EntityPrototype>(&a)) {
      const auto* custom =
          prototype->FindComponentPrototype<ZibbleRaiders::Simulation::CustomViewPrototype>();
      // The insert is both test and mark: when two prototypes name the same template, the second
      // finds it present and skips the probe.
      if (custom != nullptr && !custom->ViewTemplate.empty() &&
          m_outfits.insert(custom->ViewTemplate).second) {
        try {
          if (!world.Assets().Exists(custom->ViewTemplate)) throw Zr::FormatException("no such template");
          Probe(world, *world.Assets().Load<Zr::Engine::Template>(custom->ViewTemplate),
                [](Zr::Engine::GameObject& copy) {
                  if (copy.GetComponent<ZibbleRaiders::EntityViews::CustomEntityView>() == nullptr)
                    throw Zr::FormatException("its root has no ZibbleRaiders.EntityViews.CustomEntityView");
                  LoadWhatItUses(copy);
                });
        } catch (const Zr::Exception& e) {
          // Takes the mark back, so a later LoadAll checks this template again instead of passing
          // over it.
          m_outfits.erase(custom->ViewTemplate);
          throw Zr::FormatException(
              fmt::format("Entity prototype \"{0}\" (CustomViewPrototype.ViewTemplate \"{1}\"): {2}",
                          prototype->Path, custom->ViewTemplate, e.what()));
        }
      }
    }
    // The outfit a character view dresses in is a template the content names as well.
    if (const auto* config = CastTo<ZibbleRaiders::Simulation::ClassConfig>(&a);
        config != nullptr && !config->DefaultOutfit.empty() &&
        m_outfits.insert(config->DefaultOutfit).second) {
      try {
        if (!world.Assets().Exists(config->DefaultOutfit)) throw Zr::FormatException("no such template");
        // Unlike a custom view's template, an outfit needs no particular component on its root, so
        // the loader itself serves as the reader.
        Probe(world, *world.Assets().Load<Zr::Engine::Template>(config->DefaultOutfit), LoadWhatItUses);
      } catch (const Zr::Exception& e) {
        m_outfits.erase(config->DefaultOutfit);
        throw Zr::FormatException(fmt::format("Class config \"{0}\" (DefaultOutfit \"{1}\"): {2}",
                                              config->Path, config->DefaultOutfit, e.what()));
      }
    }
  });
}

// Writes to error only when this call attempted the load; an asset already remembered as missing
// gives null and leaves error untouched.
const EntityViewTemplates::Entry* EntityViewTemplates::Find(const EntityViewAsset& asset,
                                                            Zr::Engine::World& world, std::string* error) {
  // An entry with a null Template marks an earlier failed load.
  if (auto it = m_entries.find(asset.Id); it != m_entries.end())
    return it->second.Template ? &it->second : nullptr;
  try {
    // Load is evaluated before emplace runs, so when it throws no entry exists yet and the handler
    // can add the empty one.
    return &m_entries.emplace(asset.Id, Load(asset, world)).first->second;
  } catch (const Zr::Exception& e) {
    // Remembered as missing, so a bad asset is reported once rather than every update.
    m_entries.emplace(asset.Id, Entry{});
    if (error != nullptr) *error = e.what();
    return nullptr;
  }
}

}  // namespace Simkit
