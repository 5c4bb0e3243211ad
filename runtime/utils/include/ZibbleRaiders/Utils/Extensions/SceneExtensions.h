#pragma once
// The scene and screen helpers of ExtensionMethods (target zr_utils_engine).
#include "Engine/Camera.h"
#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

namespace ZibbleRaiders::Utils::Extensions {

template <class T>
std::vector<T*>& ExtensionMethods::GetComponentEnumerator(const Zr::Engine::GameObject& object) {
    std::vector<T*>& list = StaticComponentList<T>::Components;
    list.clear();
    object.AppendComponentsInChildren(list);
    return list;
}

} // namespace ZibbleRaiders::Utils::Extensions
