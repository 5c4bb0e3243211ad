#pragma once
// A serialised reference to an asset: authored as its address (JSON text), loaded through the
// world's asset database on first use and kept. Assets made in code can be held too; cloning an
// object that holds one points the clone's field at the same asset.
#include "Engine/Assets.h"

#include <Zr/Reflection.h>

#include <memory>
#include <string>
#include <vector>

namespace Zr::Engine {

class AssetRefBase {
 public:
  const std::string& Address() const noexcept { return m_address; }
  bool IsSet() const noexcept { return m_asset != nullptr || !m_address.empty(); }
  void Reset() noexcept {
    m_address.clear();
    m_asset.reset();
  }
  // The asset when it is held or was loaded already (no loading).
  const std::shared_ptr<Asset>& Held() const noexcept { return m_asset; }

 protected:
  AssetRefBase() = default;
  AssetRefBase(std::string address, std::shared_ptr<Asset> asset)
      : m_address(std::move(address)), m_asset(std::move(asset)) {}

  std::string m_address;
  mutable std::shared_ptr<Asset> m_asset;

 private:
  friend struct AssetRefAccess;
};

template <class T>
class AssetRef : public AssetRefBase {
 public:
  AssetRef() = default;
  explicit AssetRef(std::string address) : AssetRefBase(std::move(address), nullptr) {}
  AssetRef(std::shared_ptr<T> asset)  // NOLINT: an asset converts to a reference to it
      : AssetRefBase(asset ? asset->Address() : std::string(), asset) {}

  // Null when unset. Loads by address on first use; throws Zr::KeyNotFoundException for an
  // unknown address and Zr::InvalidCastException for an asset of another type.
  std::shared_ptr<T> Get(AssetDatabase& assets) const {
    if (!m_asset && !m_address.empty()) m_asset = assets.Load<T>(m_address);
    return std::static_pointer_cast<T>(m_asset);
  }
  // The asset when held or already loaded, else null.
  std::shared_ptr<T> Loaded() const noexcept { return std::static_pointer_cast<T>(m_asset); }
};

namespace Detail {
void RegisterAssetRefCodecs(Zr::TypeId single, Zr::TypeId list, void (*resize)(void*, std::size_t),
                            AssetRefBase* (*at)(void*, std::size_t), std::size_t (*size)(const void*));
}  // namespace Detail

// Lets template fields of type AssetRef<T> and std::vector<AssetRef<T>> be authored (module
// registration, main thread).
template <class T>
void RegisterAssetRefType() {
  using List = std::vector<AssetRef<T>>;
  Detail::RegisterAssetRefCodecs(
      Zr::TypeOf<AssetRef<T>>(), Zr::TypeOf<List>(),
      [](void* l, std::size_t n) { static_cast<List*>(l)->resize(n); },
      [](void* l, std::size_t i) -> AssetRefBase* { return &(*static_cast<List*>(l))[i]; },
      [](const void* l) { return static_cast<const List*>(l)->size(); });
}

}  // namespace Zr::Engine
