#include "simkit/Assets.h"

#include <string>

#include "simkit/Systems.h"

namespace Simkit {

const AssetObject& AssetDB::Add(std::unique_ptr<AssetObject> asset) {
  if (!asset) throw ArgumentOutOfRangeError("asset", "Asset is null");
  if (asset->Id == 0) ThrowInvalidOperation("Asset \"" + asset->Path + "\" has no id");
  if (m_byId.count(asset->Id) != 0) ThrowInvalidOperation("Duplicate asset id " + std::to_string(asset->Id) + " (\"" + asset->Path + "\")");
  AssetObject* p = asset.get();
  m_assets.push_back(std::move(asset));
  m_byId.emplace(p->Id, p);
  if (!p->Path.empty()) m_byPath.emplace(p->Path, p);
  return *p;
}

const AssetObject* AssetDB::Find(uint64_t id) const {
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

const AssetObject* AssetDB::FindByPath(std::string_view path) const {
  auto it = m_byPath.find(std::string(path));
  return it == m_byPath.end() ? nullptr : it->second;
}

void AssetDB::NotifyLoaded() {
  for (auto& a : m_assets) a->Loaded(*this);
}

void AssetDB::ThrowMissing(uint64_t id) { throw InvalidOperationError("Asset " + std::to_string(id) + " not found or of another type"); }

}  // namespace Simkit
