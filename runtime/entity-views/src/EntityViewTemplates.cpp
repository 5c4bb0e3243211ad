#include <fmt/format.h>

#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>

#include "ZibbleRaiders/EntityViews/EntityView.h"

namespace Simkit {

EntityViewTemplates::Entry EntityViewTemplates::Load(const EntityViewAsset& asset,
                                                     Zr::Engine::World& world) const {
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
  // The bind behaviour is the template root's: read from a copy made under a switched-off
  // parent, so none of its behaviours wake.
  Zr::Engine::GameObject& probe = world.CreateGameObject("ViewProbe");
  probe.SetActive(false);
  const EntityView* view = nullptr;
  try {
    Zr::Engine::GameObject& copy = world.Instantiate(*entry.Template, &probe.GetTransform());
    view = copy.GetComponent<EntityView>();
    if (view != nullptr) entry.BindBehaviour = view->BindBehaviour;
  } catch (const Zr::Exception& e) {
    world.Destroy(probe);
    return fail(e.what());
  }
  world.Destroy(probe);
  if (view == nullptr) return fail("its root has no Simkit.EntityView");
  return entry;
}

void EntityViewTemplates::LoadAll(const AssetDB& db, Zr::Engine::World& world) {
  db.ForEach([&](const AssetObject& a) {
    const auto* view = CastTo<EntityViewAsset>(&a);
    if (view != nullptr && m_entries.count(view->Id) == 0) m_entries.emplace(view->Id, Load(*view, world));
  });
}

const EntityViewTemplates::Entry* EntityViewTemplates::Find(const EntityViewAsset& asset,
                                                            Zr::Engine::World& world, std::string* error) {
  if (auto it = m_entries.find(asset.Id); it != m_entries.end())
    return it->second.Template ? &it->second : nullptr;
  try {
    return &m_entries.emplace(asset.Id, Load(asset, world)).first->second;
  } catch (const Zr::Exception& e) {
    // Remembered as missing, so a bad asset is reported once rather than every update.
    m_entries.emplace(asset.Id, Entry{});
    if (error != nullptr) *error = e.what();
    return nullptr;
  }
}

}  // namespace Simkit
