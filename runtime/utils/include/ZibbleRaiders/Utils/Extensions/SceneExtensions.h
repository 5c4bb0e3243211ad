#pragma once
// The scene and screen helpers of ExtensionMethods (target zr_utils_engine).
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Engine/Camera.h"
#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods {

// Depth first below `transform` (never `transform` itself): each child in order is tested
// (name equal to `child`, or ending with it when `endswith` is set) and then searched; the
// first match, or null.
Zr::Engine::Transform* FindChildRecursively(const Zr::Engine::Transform& transform, std::string_view child,
                                            bool endswith = false);
// The names from the topmost ancestor down to `transform`, joined by ".": "Root.Panel.Button".
std::string GetFullHierarchy(const Zr::Engine::Transform& transform);

// Whether the point's viewport position (x, y, depth) has depth >= 0 and x and y in [0, 1],
// bounds included. A point in a perspective camera's own plane is not in view.
bool IsPointInView(const Zr::Engine::Camera& camera, const glm::vec3& point);
// Width and height in screen pixels of the rect's pixel-adjusted rectangle within its
// enclosing canvas (the nearest Canvas at or above it, active or not): the canvas scale
// factor and any scale of the rect's parents apply. Throws Zr::InvalidOperationException when
// no canvas encloses it.
glm::vec2 CalculateSizeOnScreen(const Zr::Engine::RectTransform& rectTransform);

// The components of type T on `object` and its active descendants, in a list of the caller's
// own: a later call never changes a list handed out before.
template <class T>
std::vector<T*> GetComponentEnumerator(const Zr::Engine::GameObject& object) {
  std::vector<T*> list;
  object.AppendComponentsInChildren(list);
  return list;
}

}  // namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods
