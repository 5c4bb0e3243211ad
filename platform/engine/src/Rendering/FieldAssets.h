#pragma once
// Assets of a component's serialised fields, loaded through its world once it is on an object.
#include "Engine/AssetRef.h"
#include "Engine/GameObject.h"
#include "Engine/World.h"

namespace Zr::Engine::Detail {

template <class T>
std::shared_ptr<T> Load(const Component& owner, const AssetRef<T>& ref) {
  return owner.IsAttached() ? ref.Get(owner.GetWorld().Assets()) : ref.Loaded();
}

}  // namespace Zr::Engine::Detail
