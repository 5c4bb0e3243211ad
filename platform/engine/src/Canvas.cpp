/*
 * Scales a canvas to the screen and converts between its world positions and screen pixels. The
 * outermost canvas above an object decides render mode, camera, scale and pixel snapping, and
 * nested canvases read these from it. Setters that affect the layout store their value and call
 * Refresh, which places the root rect over the screen and then lays out what hangs below it. In
 * world space the rect is left alone, and conversions go through the world camera instead.
 */
#include "Engine/Canvas.h"

#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Zr::Engine {

namespace {
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
}  // namespace

void Canvas::Reflect(Zr::ClassBuilder<Canvas>& c) {
  c.Name("Engine.Canvas")
      .Base<Behaviour>()
      .Field<&Canvas::m_scaleMode>("m_scaleMode")
      .Field<&Canvas::m_scaleFactor>("m_scaleFactor")
      .Field<&Canvas::m_referenceResolution>("m_referenceResolution")
      .Field<&Canvas::m_matchWidthOrHeight>("m_matchWidthOrHeight")
      .Field<&Canvas::m_pixelPerfect>("m_pixelPerfect")
      .Field<&Canvas::m_sortingOrder>("m_sortingOrder")
      .Field<&Canvas::m_renderMode>("m_renderMode")
      .Field<&Canvas::m_worldCamera>("m_worldCamera");
}

// After a switch to WorldSpace the rect keeps its last placement, because Place then returns
// early.
void Canvas::SetRenderMode(CanvasRenderMode mode) {
  m_renderMode = mode;
  Refresh();
}

Camera* Canvas::WorldCamera() const {
  const Canvas& root = RootCanvas();
  return root.m_renderMode == CanvasRenderMode::WorldSpace ? root.m_worldCamera.Get() : nullptr;
}

// Needs no Refresh, since neither Place nor ScaleFactor reads the camera. On a nested canvas the
// value is stored, but WorldCamera() still answers with the root's.
void Canvas::SetWorldCamera(Camera* camera) { m_worldCamera = camera; }

void Canvas::SetScaleMode(CanvasScaleMode mode) {
  m_scaleMode = mode;
  Refresh();
}

void Canvas::SetScaleFactor(float factor) {
  if (!Positive(factor))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Scale factor {0} is not positive", factor));
  m_scaleFactor = factor;
  Refresh();
}

void Canvas::SetReferenceResolution(const glm::vec2& resolution) {
  if (!Positive(resolution.x) || !Positive(resolution.y))
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Reference resolution {0} x {1} is not positive", resolution.x, resolution.y));
  m_referenceResolution = resolution;
  Refresh();
}

void Canvas::SetMatchWidthOrHeight(float match) {
  // std::clamp passes NaN through, so finiteness is tested first. Infinity also becomes 0, not 1.
  m_matchWidthOrHeight = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.0f;
  Refresh();
}

float Canvas::ScaleFactor() const {
  const Canvas& root = RootCanvas();
  if (&root != this) return root.ScaleFactor();
  if (m_renderMode == CanvasRenderMode::WorldSpace) return 1.0f;
  // Authored fields skip the setters' checks: fall back to 1 rather than divide by zero.
  if (m_scaleMode == CanvasScaleMode::ConstantPixelSize)
    return Positive(m_scaleFactor) ? m_scaleFactor : 1.0f;
  // Both sides are divisors below, and a zero or negative one would leave the logarithm without a
  // usable value.
  if (!Positive(m_referenceResolution.x) || !Positive(m_referenceResolution.y)) return 1.0f;
  const World& world = GetWorld();
  const float logWidth = std::log2(static_cast<float>(world.ScreenWidth()) / m_referenceResolution.x);
  const float logHeight = std::log2(static_cast<float>(world.ScreenHeight()) / m_referenceResolution.y);
  const float match =
      std::isfinite(m_matchWidthOrHeight) ? std::clamp(m_matchWidthOrHeight, 0.0f, 1.0f) : 0.0f;
  // Blending logarithms lets opposite ratios cancel out: a screen twice as wide and half as high
  // as the reference, at match 0.5, gives 2^0 = 1, where a plain average would give 1.25.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

bool Canvas::IsRootCanvas() const { return &RootCanvas() == this; }

// Climbs to the top of the hierarchy instead of stopping at the first canvas, so objects without
// one may sit in between. A canvas with none above it is its own root.
const Canvas& Canvas::RootCanvas() const {
  const Canvas* root = this;
  for (const GameObject* o = GetGameObject().Parent(); o; o = o->Parent())
    if (const Canvas* c = o->GetComponent<Canvas>()) root = c;
  return *root;
}

// Conversions cannot work without a RectTransform and throw here, whereas Place and Refresh
// quietly do nothing.
const RectTransform& Canvas::OwnRect() const {
  const auto* rect = dynamic_cast<const RectTransform*>(&GetTransform());
  if (!rect)
    throw Zr::InvalidOperationException(fmt::format("The Canvas of '{0}' needs a RectTransform", Name()));
  return *rect;
}

glm::vec2 Canvas::WorldToScreenPoint(const glm::vec3& position) const {
  const Canvas& root = RootCanvas();
  if (root.m_renderMode == CanvasRenderMode::WorldSpace) {
    const Camera* camera = root.m_worldCamera.Get();
    if (!camera) return glm::vec2(std::numeric_limits<float>::quiet_NaN());
    const glm::vec3 p = camera->WorldToScreenPoint(position);
    // A point level with or behind the camera has no place on the screen, so callers must expect
    // NaN.
    return p.z > 0.0f ? glm::vec2(p) : glm::vec2(std::numeric_limits<float>::quiet_NaN());
  }
  const RectTransform& rect = root.OwnRect();
  const glm::vec2 local(rect.InverseTransformPoint(position));
  // Measures from the rect's lowest corner, then goes from canvas units to pixels: with Min().x =
  // -480 and scale 2, local x = 0 lands on pixel 960.
  return (local - rect.GetRect().Min()) * root.ScaleFactor();
}

glm::vec3 Canvas::ScreenToWorldPoint(const glm::vec2& position) const {
  const Canvas& root = RootCanvas();
  const RectTransform& rect = root.OwnRect();
  if (root.m_renderMode == CanvasRenderMode::WorldSpace) {
    // Where the camera's ray through the pixel meets the canvas's plane.
    const glm::vec3 nan(std::numeric_limits<float>::quiet_NaN());
    const Camera* camera = root.m_worldCamera.Get();
    if (!camera) return nan;
    const Ray ray = camera->ScreenPointToRay(position);
    const glm::vec3 normal = rect.Rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    const float along = glm::dot(ray.Direction, normal);
    // The ray runs almost parallel to the plane, and the division below would blow up.
    if (std::abs(along) < 1e-6f) return nan;
    // Distance along the ray to the plane: 10 units off along the normal with along = 0.5 gives
    // 20. A negative result means the plane lies behind the ray.
    const float t = glm::dot(rect.Position() - ray.Origin, normal) / along;
    return t >= 0.0f ? ray.Origin + ray.Direction * t : nan;
  }
  const glm::vec2 local = position / root.ScaleFactor() + rect.GetRect().Min();
  return rect.TransformPoint(glm::vec3(local, 0.0f));
}

// Moves both corners to whole pixels and back, so the result is again in the rect's local space.
Zr::Engine::Rect Canvas::PixelAdjustRect(const RectTransform& rect) const {
  const Zr::Engine::Rect r = rect.GetRect();
  if (!RootCanvas().m_pixelPerfect) return r;
  auto snap = [&](glm::vec2 corner) {
    const glm::vec2 pixel = glm::round(WorldToScreenPoint(rect.TransformPoint(glm::vec3(corner, 0.0f))));
    return glm::vec2(rect.InverseTransformPoint(ScreenToWorldPoint(pixel)));
  };
  const glm::vec2 a = snap(r.Min()), b = snap(r.Max());
  // Rotation or mirroring can swap the corners after rounding. Sorting them keeps width and height
  // from going negative.
  const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void Canvas::Place() {
  if (!IsRootCanvas() || m_renderMode == CanvasRenderMode::WorldSpace) return;
  auto* rect = dynamic_cast<RectTransform*>(&GetTransform());
  if (!rect) return;
  const World& world = GetWorld();
  const glm::vec2 screen(static_cast<float>(world.ScreenWidth()), static_cast<float>(world.ScreenHeight()));
  const float scale = ScaleFactor();
  // Driven directly: going through the setters would lay the subtree out once per setter.
  rect->m_anchorMin = rect->m_anchorMax = glm::vec2(0.0f);
  rect->m_pivot = glm::vec2(0.5f);
  // Size is in canvas units and the local scale brings it back to pixels: 1920 / 2 = 960 units,
  // times 2. With the pivot in the middle, the position is half the screen.
  rect->m_sizeDelta = screen / scale;
  rect->m_anchoredPosition = screen * 0.5f;
  rect->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  rect->SetLocalScale(glm::vec3(scale));
  // The fields above were written without their setters, so the layout has to be computed
  // explicitly once they are complete.
  rect->LayoutSelf();
}

// Place must come first, so that UpdateLayout works from the new root size. An unattached canvas
// is skipped, and Awake makes up for it.
void Canvas::Refresh() {
  if (!IsAttached()) return;
  Place();
  if (auto* rect = dynamic_cast<RectTransform*>(&GetTransform())) rect->UpdateLayout(false);
}

void Canvas::Awake() { Refresh(); }

// Reacts to its own rect alone, and calls Place instead of Refresh so that no further UpdateLayout
// starts from here.
void Canvas::SetLayout(RectTransform& rect) {
  if (&rect == &GetTransform()) Place();
}

}  // namespace Zr::Engine
