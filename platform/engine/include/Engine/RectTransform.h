#pragma once
// Rectangles of screen elements: anchors in the parent's rectangle, a pivot, an anchored position
// and a size delta. The layout pass (World, once per frame after LateUpdate, or ForceUpdateLayout)
// turns them into the local position and Rect(), parents first, and lets ILayoutController
// components (layout groups) place their children on the way down.
#include "Engine/Transform.h"

#include <array>

namespace Zr::Engine {

class RectTransform;

struct Rect {
  float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;
  glm::vec2 Min() const noexcept { return {X, Y}; }
  glm::vec2 Max() const noexcept { return {X + Width, Y + Height}; }
  glm::vec2 Size() const noexcept { return {Width, Height}; }
  glm::vec2 Center() const noexcept { return {X + Width * 0.5f, Y + Height * 0.5f}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A component that places the rect transforms of its object's children during the layout pass.
class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayout(RectTransform& rect) = 0;
};

// A layout controller that sizes or scales its own rect (a content size fitter): the pass runs
// these before the object's other controllers, so those place the children in the final rect.
class ILayoutSelfController : public ILayoutController {};

class RectTransform final : public Transform {
 public:
  const glm::vec2& AnchorMin() const noexcept { return m_anchorMin; }
  const glm::vec2& AnchorMax() const noexcept { return m_anchorMax; }
  const glm::vec2& Pivot() const noexcept { return m_pivot; }
  const glm::vec2& AnchoredPosition() const noexcept { return m_anchoredPosition; }
  const glm::vec2& SizeDelta() const noexcept { return m_sizeDelta; }
  void SetAnchorMin(const glm::vec2& v) {
    m_anchorMin = v;
    UpdateLayout(false);
  }
  void SetAnchorMax(const glm::vec2& v) {
    m_anchorMax = v;
    UpdateLayout(false);
  }
  void SetPivot(const glm::vec2& v) {
    m_pivot = v;
    UpdateLayout(false);
  }
  void SetAnchoredPosition(const glm::vec2& v) {
    m_anchoredPosition = v;
    UpdateLayout(false);
  }
  void SetSizeDelta(const glm::vec2& v) {
    m_sizeDelta = v;
    UpdateLayout(false);
  }

  // Lower-left and upper-right corners relative to the anchors.
  glm::vec2 OffsetMin() const noexcept { return m_anchoredPosition - m_sizeDelta * m_pivot; }
  glm::vec2 OffsetMax() const noexcept {
    return m_anchoredPosition + m_sizeDelta * (glm::vec2(1.0f) - m_pivot);
  }
  void SetOffsetMin(const glm::vec2& v);
  void SetOffsetMax(const glm::vec2& v);
  void SetSizeWithCurrentAnchors(bool horizontal, float size);

  // The rectangle in its own local space (origin at the pivot), as of the last layout.
  const Zr::Engine::Rect& GetRect() const noexcept { return m_rect; }
  // The four corners in world space: lower-left, upper-left, upper-right, lower-right.
  std::array<glm::vec3, 4> GetWorldCorners() const;

  // Lays out this rect and everything below it now.
  void ForceUpdateLayout() { UpdateLayout(true); }

  static void Reflect(Zr::ClassBuilder<RectTransform>& c);

 private:
  friend class World;
  friend class Canvas;  // a root canvas drives its own rect
  void UpdateLayout(bool withControllers);
  void LayoutSelf();

  glm::vec2 m_anchorMin{0.5f};
  glm::vec2 m_anchorMax{0.5f};
  glm::vec2 m_pivot{0.5f};
  glm::vec2 m_anchoredPosition{0.0f};
  glm::vec2 m_sizeDelta{100.0f};
  Zr::Engine::Rect m_rect{-50.0f, -50.0f, 100.0f, 100.0f};
};

}  // namespace Zr::Engine
