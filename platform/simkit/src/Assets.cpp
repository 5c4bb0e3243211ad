/*
 * Owns the loaded assets and finds them by id or path. Add puts an asset in the owning list, the
 * id and path maps and an open-addressed id table; AddAll does this for a batch, then calls Loaded
 * on it and undoes everything on failure. Add alone does not call Loaded; NotifyLoaded does so for
 * the whole database.
 */
#include "simkit/Assets.h"

#include <string>
#include <unordered_set>

#include "simkit/Systems.h"
#include "simkit/Views.h"

namespace Simkit {

const AssetObject& AssetDB::Add(std::unique_ptr<AssetObject> asset) {
  if (!asset) throw ArgumentOutOfRangeError("asset", "Asset is null");
  if (asset->Id == 0) ThrowInvalidOperation("Asset \"" + asset->Path + "\" has no id");
  if (m_byId.count(asset->Id) != 0)
    ThrowInvalidOperation("Duplicate asset id " + std::to_string(asset->Id) + " (\"" + asset->Path + "\")");
  AssetObject* p = asset.get();
  m_assets.push_back(std::move(asset));
  m_byId.emplace(p->Id, p);
  if (!p->Path.empty()) m_byPath.emplace(p->Path, p);
  // Keeps the table at most half full, so a probe always meets a free slot and ends. The new asset
  // is already counted: with 16 slots, the ninth asset gives 16 < 18 and the table grows to 32.
  if (m_idSlots.size() < m_byId.size() * 2) {
    RebuildIdSlots();
  } else {
    const size_t mask = m_idSlots.size() - 1;
    size_t i = IdSlotOf(p->Id, mask);
    while (m_idSlots[i].Id != 0) i = (i + 1) & mask;
    m_idSlots[i] = {p->Id, p};
  }
  return *p;
}

void AssetDB::RebuildIdSlots() {
  // The size stays a power of two because the mask replaces a modulo.
  size_t size = 16;
  while (size < m_byId.size() * 2) size *= 2;
  m_idSlots.assign(size, IdSlot{});
  const size_t mask = size - 1;
  for (const auto& [id, asset] : m_byId) {
    size_t i = IdSlotOf(id, mask);
    while (m_idSlots[i].Id != 0) i = (i + 1) & mask;
    m_idSlots[i] = {id, asset};
  }
}

void AssetDB::AddAll(std::vector<std::unique_ptr<AssetObject>> assets) {
  // Catches an id used twice within the batch, which m_byId cannot know yet.
  std::unordered_set<uint64_t> ids;
  for (const auto& a : assets) {
    if (!a) throw ArgumentOutOfRangeError("assets", "Asset is null");
    if (a->Id == 0) ThrowInvalidOperation("Asset \"" + a->Path + "\" has no id");
    if (m_byId.count(a->Id) != 0 || !ids.insert(a->Id).second)
      ThrowInvalidOperation("Duplicate asset id " + std::to_string(a->Id) + " (\"" + a->Path + "\")");
  }
  // A load that fails its checks leaves nothing behind, so that it can be retried once fixed.
  const size_t first = m_assets.size();
  try {
    for (auto& a : assets) Add(std::move(a));
    // Starts only after the whole batch is in, so Loaded can look up assets that come later in the
    // same batch.
    for (size_t i = first; i < m_assets.size(); ++i) m_assets[i]->Loaded(*this);
  } catch (...) {
    RemoveFrom(first);
    throw;
  }
}

void AssetDB::RemoveFrom(size_t first) {
  while (m_assets.size() > first) {
    const AssetObject* p = m_assets.back().get();
    m_byId.erase(p->Id);
    // A path already taken before keeps its first asset.
    if (auto it = m_byPath.find(p->Path); it != m_byPath.end() && it->second == p) m_byPath.erase(it);
    m_assets.pop_back();
  }
  // Clearing single slots would break probe chains: an id stored past a freed slot would no longer
  // be found.
  RebuildIdSlots();
}

const AssetObject* AssetDB::FindByPath(std::string_view path) const {
  auto it = m_byPath.find(std::string(path));
  return it == m_byPath.end() ? nullptr : it->second;
}

void AssetDB::NotifyLoaded() {
  for (auto& a : m_assets) a->Loaded(*this);
}

void AssetDB::ThrowMissing(uint64_t id) {
  throw InvalidOperationError("Asset " + std::to_string(id) + " not found or of another type");
}

void RegisterViewComponent() { ComponentRegistry::Register<View>("View"); }

}  // namespace Simkit
