/*
 * Searches and names transform hierarchies, and measures what a camera or canvas shows of them. No
 * state is kept between calls. The size measurement borrows the hierarchy path to name the object
 * in its error.
 */
#include "ZibbleRaiders/Utils/Extensions/SceneExtensions.h"

#include "Engine/Camera.h"
#include "Engine/Canvas.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <vector>

namespace ZibbleRaiders::Utils::Extensions {

namespace {
bool Matches(std::string_view name, std::string_view child, bool endswith) {
  if (!endswith) return name == child;
  // The length test must come first: with a longer child the unsigned subtraction would wrap and
  // substr would throw. An empty child matches every name here.
  return name.size() >= child.size() && name.substr(name.size() - child.size()) == child;
}
}  // namespace

Zr::Engine::Transform* ExtensionMethods::FindChildRecursively(const Zr::Engine::Transform& transform,
                                                              std::string_view child, bool endswith) {
  for (std::size_t i = 0; i < transform.ChildCount(); ++i) {
    Zr::Engine::Transform& c = transform.GetChild(i);
    if (Matches(c.Name(), child, endswith)) return &c;
    // The whole subtree of c is searched before the next sibling, so a deep match under an early
    // child wins over a later direct child.
    if (Zr::Engine::Transform* found = FindChildRecursively(c, child, endswith)) return found;
  }
  return nullptr;
}

std::string ExtensionMethods::GetFullHierarchy(const Zr::Engine::Transform& transform) {
  std::vector<const Zr::Engine::Transform*> chain;
  // Collected from the transform up to its root, then read backwards below to put the root first.
  for (const Zr::Engine::Transform* t = &transform; t; t = t->Parent()) chain.push_back(t);
  std::string result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) result += '.';
    result += (*it)->Name();
  }
  return result;
}

bool ExtensionMethods::IsPointInView(const Zr::Engine::Camera& camera, const glm::vec3& point) {
  // x and y run from 0 to 1 across the view and z is the depth. Without the test on z, a point
  // behind a perspective camera could still map into that range.
  const glm::vec3 v = camera.WorldToViewportPoint(point);
  // NaN (the camera's own plane) fails every comparison.
  return v.z >= 0.0f && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f;
}

glm::vec2 ExtensionMethods::CalculateSizeOnScreen(const Zr::Engine::RectTransform& rectTransform) {
  const auto* canvas = rectTransform.GetGameObject().GetComponentInParent<Zr::Engine::Canvas>(true);
  if (!canvas)
    throw Zr::InvalidOperationException(
        fmt::format("'{0}' is not inside a Canvas", GetFullHierarchy(rectTransform)));
  // The rect is in the transform's local space, so each corner goes through TransformPoint before
  // the canvas turns it into pixels.
  const Zr::Engine::Rect r = canvas->PixelAdjustRect(rectTransform);
  auto screen = [&](float x, float y) {
    return canvas->WorldToScreenPoint(rectTransform.TransformPoint({x, y, 0.0f}));
  };
  // Measured along the rect's own edges, so a rotated rect keeps its size.
  const glm::vec2 origin = screen(r.X, r.Y);
  return {glm::distance(origin, screen(r.X + r.Width, r.Y)),
          glm::distance(origin, screen(r.X, r.Y + r.Height))};
}

}  // namespace ZibbleRaiders::Utils::Extensions
