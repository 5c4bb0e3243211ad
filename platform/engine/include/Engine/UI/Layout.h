#pragma once
// Automatic layout: elements report their minimum, preferred and flexible sizes, layout groups
// place their children from those, and size fitters size their own rect. It all runs in the
// world's layout pass (parents first), so a change shows in the frame it happens.
#include "Engine/RectTransform.h"
#include "Engine/UI/LayoutElement.h"

#include <vector>

namespace Zr::Engine::UI {

// The sizes of a rect from the active, enabled layout elements on its object (0 when none gives
// one; the preferred size is at least the minimum). Axis 0 is horizontal, 1 vertical.
struct LayoutUtility {
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);
  static float GetFlexibleSize(const RectTransform& rect, int axis);
};

// Overrides the sizes of its object, or takes it out of its group's layout.
class LayoutElement final : public Behaviour, public ILayoutElement {
 public:
  bool IgnoreLayout() const noexcept { return m_ignoreLayout; }
  void SetIgnoreLayout(bool ignore) noexcept { m_ignoreLayout = ignore; }
  float MinWidth() const override { return m_minWidth; }
  float PreferredWidth() const override { return m_preferredWidth; }
  float FlexibleWidth() const override { return m_flexibleWidth; }
  float MinHeight() const override { return m_minHeight; }
  float PreferredHeight() const override { return m_preferredHeight; }
  float FlexibleHeight() const override { return m_flexibleHeight; }
  int LayoutPriority() const override { return m_layoutPriority; }
  void SetPreferredSize(float width, float height) noexcept {
    m_preferredWidth = width, m_preferredHeight = height;
  }
  void SetMinSize(float width, float height) noexcept { m_minWidth = width, m_minHeight = height; }
  void SetFlexibleSize(float width, float height) noexcept {
    m_flexibleWidth = width, m_flexibleHeight = height;
  }
  static void Reflect(Zr::ClassBuilder<LayoutElement>& c);

 private:
  bool m_ignoreLayout = false;
  float m_minWidth = -1.0f, m_minHeight = -1.0f;
  float m_preferredWidth = -1.0f, m_preferredHeight = -1.0f;
  float m_flexibleWidth = -1.0f, m_flexibleHeight = -1.0f;
  int m_layoutPriority = 1;
};

struct RectOffset {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
  int Horizontal() const noexcept { return Left + Right; }
  int Vertical() const noexcept { return Top + Bottom; }
  static void Reflect(Zr::ClassBuilder<RectOffset>& c);
};

// A component that places the children of its object. Its pass, for its rect: compute the
// horizontal input, set the horizontal layout, compute the vertical input, set the vertical
// layout. Children are the active ones with a rect transform that do not ignore layout.
class LayoutGroup : public Behaviour, public ILayoutController, public ILayoutElement {
 public:
  const RectOffset& Padding() const noexcept { return m_padding; }
  void SetPadding(const RectOffset& padding) noexcept { m_padding = padding; }
  TextAnchor ChildAlignment() const noexcept { return m_childAlignment; }
  void SetChildAlignment(TextAnchor alignment) noexcept { m_childAlignment = alignment; }

  // The totals computed by the last input pass (the group's own layout-element sizes).
  float MinWidth() const override;
  float PreferredWidth() const override;
  float FlexibleWidth() const override;
  float MinHeight() const override;
  float PreferredHeight() const override;
  float FlexibleHeight() const override;

  void SetLayout(RectTransform& rect) override;
  static void Reflect(Zr::ClassBuilder<LayoutGroup>& c);

 protected:
  LayoutGroup() = default;
  virtual void CalculateLayoutInputHorizontal();
  virtual void CalculateLayoutInputVertical() = 0;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;

  RectTransform& Rect() const;
  const std::vector<RectTransform*>& RectChildren() const noexcept { return m_rectChildren; }
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float TotalMinSize(int axis) const noexcept { return m_totalMin[axis]; }
  float TotalPreferredSize(int axis) const noexcept { return m_totalPreferred[axis]; }
  float TotalFlexibleSize(int axis) const noexcept { return m_totalFlexible[axis]; }
  // Where content of this size starts on the axis, from the padding and the child alignment.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float GetAlignmentOnAxis(int axis) const;
  // Puts the child at `position` from the rect's top-left corner (x right, y down) with `size`
  // on the axis: its anchors go to the top-left corner.
  static void SetChildAlongAxis(RectTransform& child, int axis, float position, float size);
  static void SetChildAlongAxis(RectTransform& child, int axis, float position);

  // The children the group lays out: active, with a rect transform, not ignoring layout.
  void CollectChildren();

  RectOffset m_padding;
  TextAnchor m_childAlignment = TextAnchor::UpperLeft;

 private:
  std::vector<RectTransform*> m_rectChildren;
  float m_totalMin[2] = {0, 0}, m_totalPreferred[2] = {0, 0}, m_totalFlexible[2] = {0, 0};
};

// Children side by side (horizontal) or stacked from the top (vertical), with spacing; each may
// be sized by the group (its preferred size, growing into the free space by its flexible size,
// or to fill it with force expand).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const noexcept { return m_spacing; }
  void SetSpacing(float spacing) noexcept { m_spacing = spacing; }
  void SetChildControl(bool width, bool height) noexcept {
    m_childControlWidth = width, m_childControlHeight = height;
  }
  void SetChildForceExpand(bool width, bool height) noexcept {
    m_childForceExpandWidth = width, m_childForceExpandHeight = height;
  }
  static void Reflect(Zr::ClassBuilder<HorizontalOrVerticalLayoutGroup>& c);

 protected:
  HorizontalOrVerticalLayoutGroup() = default;
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

  float m_spacing = 0.0f;
  bool m_childForceExpandWidth = true, m_childForceExpandHeight = true;
  bool m_childControlWidth = true, m_childControlHeight = true;

 private:
  void GetChildSizes(const RectTransform& child, int axis, bool controlSize, bool forceExpand, float& min,
                     float& preferred, float& flexible) const;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  static void Reflect(Zr::ClassBuilder<HorizontalLayoutGroup>& c);

 protected:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  static void Reflect(Zr::ClassBuilder<VerticalLayoutGroup>& c);

 protected:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Children in cells of a fixed size, filled row by row (or column by column) from the top left.
class GridLayoutGroup final : public LayoutGroup {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
  const glm::vec2& CellSize() const noexcept { return m_cellSize; }
  void SetCellSize(const glm::vec2& size) noexcept { m_cellSize = size; }
  void SetSpacing(const glm::vec2& spacing) noexcept { m_spacing = spacing; }
  void SetConstraint(Constraint constraint, int count) noexcept {
    m_constraint = constraint, m_constraintCount = count;
  }
  void SetStartAxis(Axis axis) noexcept { m_startAxis = axis; }
  static void Reflect(Zr::ClassBuilder<GridLayoutGroup>& c);

 protected:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 private:
  void SetCellsAlongAxis(int axis);
  Axis m_startAxis = Axis::Horizontal;
  glm::vec2 m_cellSize{100.0f, 100.0f};
  glm::vec2 m_spacing{0.0f, 0.0f};
  Constraint m_constraint = Constraint::Flexible;
  int m_constraintCount = 2;
};

// Sizes its own rect to the minimum or preferred size of its content (a scroll view's content).
class ContentSizeFitter final : public Behaviour, public ILayoutSelfController {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  void SetFit(FitMode horizontal, FitMode vertical) noexcept {
    m_horizontalFit = horizontal, m_verticalFit = vertical;
  }
  void SetLayout(RectTransform& rect) override;
  static void Reflect(Zr::ClassBuilder<ContentSizeFitter>& c);

 private:
  FitMode m_horizontalFit = FitMode::Unconstrained;
  FitMode m_verticalFit = FitMode::Unconstrained;
};

namespace Detail {
void RegisterLayout(Zr::ModuleBuilder& m);
}

}  // namespace Zr::Engine::UI
