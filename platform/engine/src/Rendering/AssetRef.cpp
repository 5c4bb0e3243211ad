/*
 * Converts asset references to and from JSON. A reference to an asset with an address is written
 * as that address, an empty one as null, and an asset without an address as an id in a
 * process-wide table. RegisterAssetRefCodecs hooks a reference type and its list type into the
 * JSON library. The list codec reaches its elements through type-erased function pointers, and
 * both codecs end in ReadOne and WriteOne.
 */
#include "Engine/AssetRef.h"

#include <Zr/ReflectionJson.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Zr::Engine {

struct AssetRefAccess {
  static std::string& Address(AssetRefBase& r) { return r.m_address; }
  static std::shared_ptr<Zr::Engine::Asset>& Held(AssetRefBase& r) { return r.m_asset; }
};

namespace Detail {
namespace {

using json = nlohmann::json;

// Assets made in code have no address; a field holding one is written as {"instance": id} so
// that a clone's field finds the same asset while it lives.
struct InstanceTable {
  std::mutex Lock;
  std::uint64_t Next = 1;
  // Weak pointers, so the table never keeps an asset alive; Find returns null once the last owner
  // has let go.
  std::unordered_map<std::uint64_t, std::weak_ptr<Zr::Engine::Asset>> ById;
  std::unordered_map<const Zr::Engine::Asset*, std::uint64_t> ByAsset;

  std::uint64_t Remember(const std::shared_ptr<Zr::Engine::Asset>& a) {
    std::lock_guard l(Lock);
    if (auto it = ByAsset.find(a.get()); it != ByAsset.end()) {
      // Memory can be reused after an asset dies, so a raw-pointer match counts only if the stored
      // weak pointer still yields this same asset. Otherwise a new id is issued.
      auto alive = ById[it->second].lock();
      if (alive == a) return it->second;
    }
    // Expired entries are swept only at sizes 512, 768 and so on, so other calls skip the full
    // scan.
    if (ById.size() > 256 && ById.size() % 256 == 0) Prune();
    std::uint64_t id = Next++;
    ById[id] = a;
    ByAsset[a.get()] = id;
    return id;
  }
  std::shared_ptr<Zr::Engine::Asset> Find(std::uint64_t id) {
    std::lock_guard l(Lock);
    auto it = ById.find(id);
    return it == ById.end() ? nullptr : it->second.lock();
  }
  void Prune() {
    for (auto it = ById.begin(); it != ById.end();) {
      if (it->second.expired()) {
        std::erase_if(ByAsset, [&](auto& p) { return p.second == it->first; });
        it = ById.erase(it);
      } else {
        ++it;
      }
    }
  }
};
InstanceTable& Instances() {
  static InstanceTable t;
  return t;
}

struct ListInfo {
  void (*Resize)(void*, std::size_t);
  AssetRefBase* (*At)(void*, std::size_t);
  std::size_t (*Size)(const void*);
};
std::unordered_map<Zr::TypeId, ListInfo>& Lists() {
  static std::unordered_map<Zr::TypeId, ListInfo> m;
  return m;
}

void ReadOne(AssetRefBase& ref, const json& v) {
  // Cleared first, so a value rejected below leaves the reference empty rather than holding its
  // old asset.
  ref.Reset();
  if (v.is_null()) return;
  if (v.is_string()) {
    AssetRefAccess::Address(ref) = v.get<std::string>();
    return;
  }
  if (v.is_object() && v.contains("instance") && v["instance"].is_number_unsigned()) {
    auto asset = Instances().Find(v["instance"].get<std::uint64_t>());
    if (!asset) throw Zr::FormatException("The asset this reference held no longer exists");
    AssetRefAccess::Held(ref) = std::move(asset);
    return;
  }
  throw Zr::FormatException("An asset reference is its address as text");
}

json WriteOne(const AssetRefBase& ref) {
  auto& asset = ref.Held();
  if (asset && asset->Address().empty()) return json{{"instance", Instances().Remember(asset)}};
  if (asset) return asset->Address();
  if (!ref.Address().empty()) return ref.Address();
  return nullptr;
}

void ReadSingle(Zr::TypeId, void* address, const json& v) {
  ReadOne(*static_cast<AssetRefBase*>(address), v);
}
void WriteSingle(Zr::TypeId, const void* address, json& out) {
  out = WriteOne(*static_cast<const AssetRefBase*>(address));
}

void ReadList(Zr::TypeId type, void* address, const json& v) {
  auto& info = Lists().at(type);
  if (!v.is_array()) throw Zr::FormatException("Expected an array of asset addresses");
  // Emptying the list first drops the old elements, so none of them carries over into the new
  // content.
  info.Resize(address, 0);
  info.Resize(address, v.size());
  for (std::size_t i = 0; i < v.size(); ++i) ReadOne(*info.At(address, i), v[i]);
}
void WriteList(Zr::TypeId type, const void* address, json& out) {
  auto& info = Lists().at(type);
  out = json::array();
  for (std::size_t i = 0; i < info.Size(address); ++i)
    out.push_back(WriteOne(*info.At(const_cast<void*>(address), i)));
}

}  // namespace

// The ListInfo must be stored under the same id as the list codec, because ReadList and WriteList
// look it up with at(), which throws for an unknown type.
void RegisterAssetRefCodecs(Zr::TypeId single, Zr::TypeId list, void (*resize)(void*, std::size_t),
                            AssetRefBase* (*at)(void*, std::size_t), std::size_t (*size)(const void*)) {
  Lists()[list] = ListInfo{resize, at, size};
  Zr::Json::RegisterCodec(single, &ReadSingle, &WriteSingle);
  Zr::Json::RegisterCodec(list, &ReadList, &WriteList);
}

}  // namespace Detail
}  // namespace Zr::Engine
