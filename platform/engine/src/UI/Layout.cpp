/*
 * Sizes and places UI rectangles from what their contents ask for. LayoutUtility asks an object's
 * components for minimum, preferred and flexible sizes; groups add up or compare those of their
 * children, store totals per axis and then position the children from them. Axis 0 is width and
 * axis 1 is height throughout. Width is settled before height because a height can depend on it,
 * and the horizontal input step also collects the children that the later steps use.
 * ContentSizeFitter works the other way round and resizes its own rectangle to the sizes its
 * components report.
 */
#include "Engine/UI/Layout.h"

#include "Engine/UI/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace Zr::Engine::UI {

// --- LayoutUtility ------------------------------------------------------------------------------

namespace {
// The highest priority with a non-negative value wins, and equal priorities take the larger value.
// With 30 and 50 at priority 1 and 80 at priority 0 the result is 50, whatever the component
// order.
float LayoutProperty(const RectTransform& rect, float (ILayoutElement::*getter)() const, float defaultValue) {
  float value = defaultValue;
  int best = INT_MIN;
  for (const auto& component : rect.GetGameObject().Components()) {
    const auto* element = dynamic_cast<const ILayoutElement*>(component.get());
    if (!element) continue;
    // Inactive or disabled behaviours have no say; an element that is not a Behaviour has no such
    // state and counts as it is.
    if (const auto* b = dynamic_cast<const Behaviour*>(component.get()); b && !b->IsActiveAndEnabled())
      continue;
    const int priority = element->LayoutPriority();
    if (priority < best) continue;
    const float v = (element->*getter)();
    // A negative value means no opinion. It leaves `best` alone, so -1 at priority 1 does not hide
    // 40 at priority 0.
    if (v < 0.0f) continue;
    if (priority > best) {
      value = v;
      best = priority;
    } else if (v > value) {
      value = v;
    }
  }
  return value;
}
}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return LayoutProperty(rect, axis == 0 ? &ILayoutElement::MinWidth : &ILayoutElement::MinHeight, 0.0f);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  const float preferred = LayoutProperty(
      rect, axis == 0 ? &ILayoutElement::PreferredWidth : &ILayoutElement::PreferredHeight, 0.0f);
  // Preferred is never reported below minimum: a minimum of 50 with a preferred 30 gives 50. The
  // layout code relies on this when it interpolates between the two.
  return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return LayoutProperty(rect, axis == 0 ? &ILayoutElement::FlexibleWidth : &ILayoutElement::FlexibleHeight,
                        0.0f);
}

// --- LayoutGroup --------------------------------------------------------------------------------

RectTransform& LayoutGroup::Rect() const {
  auto* rect = dynamic_cast<RectTransform*>(&GetTransform());
  // The groups cannot work on a plain Transform, so this fails loudly instead of handing back a
  // null reference.
  if (!rect) throw Zr::InvalidOperationException("A layout group of '" + Name() + "' needs a RectTransform");
  return *rect;
}

void LayoutGroup::CollectChildren() {
  // Rebuilt from scratch on each call, since the list holds raw pointers and children may have
  // come, gone or been switched off.
  m_rectChildren.clear();
  for (const auto& child : GetGameObject().Children()) {
    if (!child->ActiveInHierarchy()) continue;
    auto* rect = dynamic_cast<RectTransform*>(&child->GetTransform());
    if (!rect) continue;
    bool ignore = false;
    // One enabled LayoutElement that asks to be ignored is enough to leave the child out.
    // Enabled() suffices here because the child is already known to be active.
    for (LayoutElement* e : child->GetComponents<LayoutElement>())
      ignore = ignore || (e->Enabled() && e->IgnoreLayout());
    if (!ignore) m_rectChildren.push_back(rect);
  }
}

// Derived groups call this before measuring. The vertical steps reuse the same list, so they must
// not run first.
void LayoutGroup::CalculateLayoutInputHorizontal() { CollectChildren(); }

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  m_totalMin[axis] = totalMin;
  m_totalPreferred[axis] = totalPreferred;
  m_totalFlexible[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(m_childAlignment);
  // The anchor value is read as a cell of a 3 by 3 table: value 5 is column 2 and row 1, giving
  // 1.0 (right) on axis 0 and 0.5 (middle) on axis 1.
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float required = requiredSpaceWithoutPadding +
                         static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  // Whatever the content leaves over is shared out by the alignment. In a width of 200 with
  // padding 10 on both sides and 100 of content, the surplus is 80, so centred content starts at
  // 10 + 40 = 50. Content that is too large gives a negative surplus and, when centred, sticks out
  // on both sides.
  const float surplus = Rect().GetRect().Size()[axis] - required;
  return static_cast<float>(axis == 0 ? m_padding.Left : m_padding.Top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position, float size) {
  // Anchored to the top-left corner, `position` measured rightwards and downwards from it.
  glm::vec2 anchorMin = child.AnchorMin(), anchorMax = child.AnchorMax(), sizeDelta = child.SizeDelta();
  glm::vec2 anchored = child.AnchoredPosition();
  // The vertical anchor is 1 because y grows upwards, which puts the top edge at 1.
  const float anchor = axis == 0 ? 0.0f : 1.0f;
  anchorMin[axis] = anchorMax[axis] = anchor;
  sizeDelta[axis] = size;
  // The anchored position refers to the pivot, not the corner. With position 20, size 40 and pivot
  // 0.5 this gives 40 on axis 0 and -20 - 20 = -40 on axis 1.
  anchored[axis] =
      axis == 0 ? position + size * child.Pivot()[axis] : -position - size * (1.0f - child.Pivot()[axis]);
  // Each setter is called only for a changed value, so repeating the pass over a settled layout
  // writes nothing.
  if (anchorMin != child.AnchorMin()) child.SetAnchorMin(anchorMin);
  if (anchorMax != child.AnchorMax()) child.SetAnchorMax(anchorMax);
  if (sizeDelta != child.SizeDelta()) child.SetSizeDelta(sizeDelta);
  if (anchored != child.AnchoredPosition()) child.SetAnchoredPosition(anchored);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position) {
  // The child keeps its own size and is only moved, though its anchors are still pulled to the
  // corner.
  SetChildAlongAxis(child, axis, position, child.SizeDelta()[axis]);
}

void LayoutGroup::SetLayout(RectTransform& rect) {
  // A request for another rectangle is not this group's business, even if that rectangle is one of
  // its children.
  if (&rect != &GetTransform() || !IsActiveAndEnabled()) return;
  // The order matters: children get their widths before the vertical step asks for their heights,
  // and the vertical step uses the list collected here.
  CalculateLayoutInputHorizontal();
  SetLayoutHorizontal();
  CalculateLayoutInputVertical();
  SetLayoutVertical();
}

// The group's own sizes for a group above it: fresh inputs, since the children may have changed.
float LayoutGroup::MinWidth() const {
  // The call is virtual, so the derived group's measuring runs. Each getter repeats it, and
  // children that are groups measure again in turn, so deep nesting multiplies the work.
  const_cast<LayoutGroup*>(this)->CalculateLayoutInputHorizontal();
  return m_totalMin[0];
}
float LayoutGroup::PreferredWidth() const {
  const_cast<LayoutGroup*>(this)->CalculateLayoutInputHorizontal();
  return m_totalPreferred[0];
}
float LayoutGroup::FlexibleWidth() const {
  const_cast<LayoutGroup*>(this)->CalculateLayoutInputHorizontal();
  return m_totalFlexible[0];
}
float LayoutGroup::MinHeight() const {
  auto* self = const_cast<LayoutGroup*>(this);
  // The horizontal step has to come first even for a height, as it collects the children.
  self->CalculateLayoutInputHorizontal();
  self->CalculateLayoutInputVertical();
  return m_totalMin[1];
}
float LayoutGroup::PreferredHeight() const {
  // Called for its side effect: it refreshes the totals of both axes, and its own result is not
  // needed.
  MinHeight();
  return m_totalPreferred[1];
}
float LayoutGroup::FlexibleHeight() const {
  MinHeight();
  return m_totalFlexible[1];
}

void LayoutGroup::Reflect(Zr::ClassBuilder<LayoutGroup>& c) {
  c.Name("Engine.UI.LayoutGroup")
      .Base<Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&LayoutGroup::m_padding>("m_padding")
      .Field<&LayoutGroup::m_childAlignment>("m_childAlignment");
}

void RectOffset::Reflect(Zr::ClassBuilder<RectOffset>& c) {
  c.Name("Engine.UI.RectOffset")
      .Field<&RectOffset::Left>("left")
      .Field<&RectOffset::Right>("right")
      .Field<&RectOffset::Top>("top")
      .Field<&RectOffset::Bottom>("bottom");
}

void LayoutElement::Reflect(Zr::ClassBuilder<LayoutElement>& c) {
  c.Name("Engine.UI.LayoutElement")
      .Base<Behaviour>()
      .Field<&LayoutElement::m_ignoreLayout>("m_ignoreLayout")
      .Field<&LayoutElement::m_minWidth>("m_minWidth")
      .Field<&LayoutElement::m_minHeight>("m_minHeight")
      .Field<&LayoutElement::m_preferredWidth>("m_preferredWidth")
      .Field<&LayoutElement::m_preferredHeight>("m_preferredHeight")
      .Field<&LayoutElement::m_flexibleWidth>("m_flexibleWidth")
      .Field<&LayoutElement::m_flexibleHeight>("m_flexibleHeight")
      .Field<&LayoutElement::m_layoutPriority>("m_layoutPriority");
}

// --- HorizontalOrVerticalLayoutGroup ------------------------------------------------------------

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
  if (!controlSize) {
    // A child whose size is not controlled counts with the size it has, whatever its layout
    // elements say.
    min = preferred = child.SizeDelta()[axis];
    flexible = 0.0f;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // Applies to uncontrolled children too: they get a share of the spare room as a wider slot but
  // are not resized.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const float padding = static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  const bool control = axis == 0 ? m_childControlWidth : m_childControlHeight;
  const bool expand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
  // Padding is in both totals from the start, so an empty group still asks for its padding.
  float totalMin = padding, totalPreferred = padding, totalFlexible = 0.0f;
  // True when measuring across the direction of stacking: a vertical group gives true for width
  // and false for height.
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  for (RectTransform* child : RectChildren()) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
    if (alongOtherAxis) {
      // Across the stack the children lie side by side in the same span, so the largest one
      // decides; along it they add up.
      totalMin = std::max(min + padding, totalMin);
      totalPreferred = std::max(preferred + padding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + m_spacing;
      totalPreferred += preferred + m_spacing;
      totalFlexible += flexible;
    }
  }
  // The loop added one spacing per child, one more than there are gaps. Three children of 30 with
  // spacing 5 and padding 10 give 10 + 105 - 5 = 110. An empty group has added none and must not
  // lose one.
  if (!alongOtherAxis && !RectChildren().empty()) {
    totalMin -= m_spacing;
    totalPreferred -= m_spacing;
  }
  SetLayoutInputForAxis(totalMin, std::max(totalMin, totalPreferred), totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  // Relies on the totals stored by CalcAlongAxis for this axis, so that has to run first with the
  // same children.
  const float size = Rect().GetRect().Size()[axis];
  const bool control = axis == 0 ? m_childControlWidth : m_childControlHeight;
  const bool expand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
  const float alignment = GetAlignmentOnAxis(axis);
  const float padding = static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  if (alongOtherAxis) {
    const float inner = size - padding;
    for (RectTransform* child : RectChildren()) {
      float min, preferred, flexible;
      GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
      // The child takes the inner size, but no less than its minimum and no more than its
      // preferred size unless it is flexible. With size 200, inner 180, minimum 50 and preferred
      // 100 it gets 100, or 180 if flexible. The inner max keeps the upper bound from falling
      // below the lower one, which std::clamp requires.
      const float required = std::clamp(inner, min, std::max(min, flexible > 0.0f ? size : preferred));
      const float start = GetStartOffset(axis, required);
      // A controlled child is resized to its slot. Any other keeps its size and is aligned within
      // the slot: 100 in a slot of 180, centred, moves in by 40.
      if (control)
        SetChildAlongAxis(*child, axis, start, required);
      else
        SetChildAlongAxis(*child, axis, start + (required - child->SizeDelta()[axis]) * alignment);
    }
    return;
  }
  float position = static_cast<float>(axis == 0 ? m_padding.Left : m_padding.Top);
  float flexibleMultiplier = 0.0f;
  const float surplus = size - TotalPreferredSize(axis);
  if (surplus > 0.0f) {
    // With nobody to take the spare room, the whole block is shifted by the alignment. Padding is
    // taken out of the total because GetStartOffset adds it again. Otherwise the room is split per
    // unit of flexible size: 60 spare over a total of 3 is 20 a unit, so a child with flexible 2
    // grows by 40.
    if (TotalFlexibleSize(axis) == 0.0f)
      position = GetStartOffset(axis, TotalPreferredSize(axis) - padding);
    else if (TotalFlexibleSize(axis) > 0.0f)
      flexibleMultiplier = surplus / TotalFlexibleSize(axis);
  }
  float minMaxLerp = 0.0f;
  // Guards the division below. When the totals are equal no child has room between minimum and
  // preferred, so 0 is as good as any factor. Otherwise a size of 150 between totals of 100 and
  // 200 gives 0.5, and each child lands halfway between its own two sizes.
  if (TotalMinSize(axis) != TotalPreferredSize(axis))
    minMaxLerp =
        std::clamp((size - TotalMinSize(axis)) / (TotalPreferredSize(axis) - TotalMinSize(axis)), 0.0f, 1.0f);
  for (RectTransform* child : RectChildren()) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, control, expand, min, preferred, flexible);
    // Below the total minimum the factor is 0, so children keep their minimum and run past the end
    // of the group instead of shrinking further.
    const float childSize = min + (preferred - min) * minMaxLerp + flexible * flexibleMultiplier;
    if (control)
      SetChildAlongAxis(*child, axis, position, childSize);
    else
      SetChildAlongAxis(*child, axis, position + (childSize - child->SizeDelta()[axis]) * alignment);
    // Advances by the slot and not by the child's real size, so an uncontrolled child larger than
    // its slot overlaps its neighbours.
    position += childSize + m_spacing;
  }
}

void HorizontalOrVerticalLayoutGroup::Reflect(Zr::ClassBuilder<HorizontalOrVerticalLayoutGroup>& c) {
  c.Name("Engine.UI.HorizontalOrVerticalLayoutGroup")
      .Base<LayoutGroup>()
      .Abstract()
      .NoConstructor()
      .Field<&HorizontalOrVerticalLayoutGroup::m_spacing>("m_spacing")
      .Field<&HorizontalOrVerticalLayoutGroup::m_childForceExpandWidth>("m_childForceExpandWidth")
      .Field<&HorizontalOrVerticalLayoutGroup::m_childForceExpandHeight>("m_childForceExpandHeight")
      .Field<&HorizontalOrVerticalLayoutGroup::m_childControlWidth>("m_childControlWidth")
      .Field<&HorizontalOrVerticalLayoutGroup::m_childControlHeight>("m_childControlHeight");
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  // Must come first, as CalcAlongAxis measures the list that this call fills.
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::Reflect(Zr::ClassBuilder<HorizontalLayoutGroup>& c) {
  c.Name("Engine.UI.HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  // The second argument marks the group as vertical, so width here is the largest child's and not
  // a sum.
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::Reflect(Zr::ClassBuilder<VerticalLayoutGroup>& c) {
  c.Name("Engine.UI.VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
}

// --- GridLayoutGroup ----------------------------------------------------------------------------

namespace {
int CeilCount(std::size_t n, int per) {
  // Rounds up without floating point: 7 items at 3 per line are (7 + 2) / 3 = 3 lines. A count of
  // zero or less gives 0 lines and avoids the division.
  return per <= 0 ? 0
                  : static_cast<int>((n + static_cast<std::size_t>(per) - 1) / static_cast<std::size_t>(per));
}
}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const std::size_t n = RectChildren().size();
  int minColumns = 1, preferredColumns = 1;
  if (m_constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = m_constraintCount;
  } else if (m_constraint == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilCount(n, m_constraintCount);
  } else {
    // A flexible grid can shrink to one column but prefers a roughly square shape: 10 children
    // give a root of about 3.16, so 4 columns.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  }
  const float padding = static_cast<float>(m_padding.Horizontal());
  // Each column brings a spacing, and the one too many is taken off: 3 columns of 100 with spacing
  // 10 are 330 - 10 = 320. The flexible size of -1 is negative, so LayoutProperty passes over it
  // and the grid asks for no spare room.
  SetLayoutInputForAxis(
      padding + (m_cellSize.x + m_spacing.x) * static_cast<float>(minColumns) - m_spacing.x,
      padding + (m_cellSize.x + m_spacing.x) * static_cast<float>(preferredColumns) - m_spacing.x, -1.0f, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const std::size_t n = RectChildren().size();
  int minRows;
  if (m_constraint == Constraint::FixedColumnCount) {
    minRows = CeilCount(n, m_constraintCount);
  } else if (m_constraint == Constraint::FixedRowCount) {
    minRows = m_constraintCount;
  } else {
    // The row count follows from the current width, so the width of this rectangle must be final
    // before the height is asked for.
    const float width = Rect().GetRect().Width;
    // Adding one spacing to the width accounts for the last column having no gap after it. Width
    // 320 without padding, with cells of 100 and spacing 10, gives 330.001 / 110, so 3 columns;
    // the 0.001 keeps a rounding error from turning that into 2.
    const int columns = std::max(
        1, static_cast<int>(
               std::floor((width - static_cast<float>(m_padding.Horizontal()) + m_spacing.x + 0.001f) /
                          (m_cellSize.x + m_spacing.x))));
    minRows = CeilCount(n, columns);
  }
  const float space = static_cast<float>(m_padding.Vertical()) +
                      (m_cellSize.y + m_spacing.y) * static_cast<float>(minRows) - m_spacing.y;
  // Minimum and preferred are the same, because the rows cannot be squeezed.
  SetLayoutInputForAxis(space, space, -1.0f, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const auto& children = RectChildren();
  const int n = static_cast<int>(children.size());
  // Cells need both axes' counts, so the vertical pass places them on both.
  if (axis == 0 || n == 0) return;
  const glm::vec2 size = Rect().GetRect().Size();
  int countX = 1, countY = 1;
  if (m_constraint == Constraint::FixedColumnCount) {
    // At least 1, since this count is used as a divisor when cells are assigned below.
    countX = std::max(1, m_constraintCount);
    countY = CeilCount(children.size(), countX);
  } else if (m_constraint == Constraint::FixedRowCount) {
    countY = std::max(1, m_constraintCount);
    countX = CeilCount(children.size(), countY);
  } else {
    // A cell step of zero or less would make the division meaningless, so the count becomes
    // unlimited and all children fall into one line. The clamps to n further down bring the number
    // back to a usable size.
    countX =
        m_cellSize.x + m_spacing.x <= 0.0f
            ? INT_MAX
            : std::max(1, static_cast<int>(std::floor(
                              (size.x - static_cast<float>(m_padding.Horizontal()) + m_spacing.x + 0.001f) /
                              (m_cellSize.x + m_spacing.x))));
    countY =
        m_cellSize.y + m_spacing.y <= 0.0f
            ? INT_MAX
            : std::max(1, static_cast<int>(std::floor(
                              (size.y - static_cast<float>(m_padding.Vertical()) + m_spacing.y + 0.001f) /
                              (m_cellSize.y + m_spacing.y))));
  }
  int perMainAxis, actualX, actualY;
  if (m_startAxis == Axis::Horizontal) {
    perMainAxis = countX;
    // The actual counts describe the block that gets aligned, not the capacity. With 5 children, 3
    // columns and room for 4 rows, the block is 3 by 2.
    actualX = std::clamp(countX, 1, n);
    // With a fixed row count the requested rows stay reserved even if the children fill fewer: 5
    // children in 4 fixed rows go 2 to a row and fill 3, yet 4 are aligned.
    actualY = m_constraint == Constraint::FixedRowCount
                  ? std::min(countY, n)
                  : std::clamp(countY, 1, CeilCount(children.size(), perMainAxis));
  } else {
    perMainAxis = countY;
    actualY = std::clamp(countY, 1, n);
    actualX = m_constraint == Constraint::FixedColumnCount
                  ? std::min(countX, n)
                  : std::clamp(countX, 1, CeilCount(children.size(), perMainAxis));
  }
  // One gap fewer than there are cells on each axis; padding is left out because GetStartOffset
  // adds it.
  const glm::vec2 required(
      static_cast<float>(actualX) * m_cellSize.x + static_cast<float>(actualX - 1) * m_spacing.x,
      static_cast<float>(actualY) * m_cellSize.y + static_cast<float>(actualY - 1) * m_spacing.y);
  const glm::vec2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
  for (int i = 0; i < n; ++i) {
    // Lines fill along the start axis first. With 3 per line, child 5 lands at column 2, row 1
    // when horizontal, and at column 1, row 2 when vertical.
    const int x = m_startAxis == Axis::Horizontal ? i % perMainAxis : i / perMainAxis;
    const int y = m_startAxis == Axis::Horizontal ? i / perMainAxis : i % perMainAxis;
    // The cell size replaces the child's own size on both axes, and layout elements on the child
    // are not asked.
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 0,
                      start.x + (m_cellSize.x + m_spacing.x) * static_cast<float>(x), m_cellSize.x);
    SetChildAlongAxis(*children[static_cast<std::size_t>(i)], 1,
                      start.y + (m_cellSize.y + m_spacing.y) * static_cast<float>(y), m_cellSize.y);
  }
}

void GridLayoutGroup::Reflect(Zr::ClassBuilder<GridLayoutGroup>& c) {
  c.Name("Engine.UI.GridLayoutGroup")
      .Base<LayoutGroup>()
      .Field<&GridLayoutGroup::m_startAxis>("m_startAxis")
      .Field<&GridLayoutGroup::m_cellSize>("m_cellSize")
      .Field<&GridLayoutGroup::m_spacing>("m_spacing")
      .Field<&GridLayoutGroup::m_constraint>("m_constraint")
      .Field<&GridLayoutGroup::m_constraintCount>("m_constraintCount");
}

// --- ContentSizeFitter --------------------------------------------------------------------------

void ContentSizeFitter::SetLayout(RectTransform& rect) {
  if (&rect != &GetTransform() || !IsActiveAndEnabled()) return;
  const FitMode modes[2] = {m_horizontalFit, m_verticalFit};
  // Width goes first, so a height that depends on it is asked for after the new width is set.
  for (int axis = 0; axis < 2; ++axis) {
    if (modes[axis] == FitMode::Unconstrained) continue;
    const float size = modes[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis)
                                                       : LayoutUtility::GetPreferredSize(rect, axis);
    // An already fitting rectangle is left untouched, so a repeated pass does not write to it
    // again.
    if (rect.GetRect().Size()[axis] != size) rect.SetSizeWithCurrentAnchors(axis == 0, size);
  }
}

void ContentSizeFitter::Reflect(Zr::ClassBuilder<ContentSizeFitter>& c) {
  c.Name("Engine.UI.ContentSizeFitter")
      .Base<Behaviour>()
      .Field<&ContentSizeFitter::m_horizontalFit>("m_horizontalFit")
      .Field<&ContentSizeFitter::m_verticalFit>("m_verticalFit");
}

namespace Detail {
void RegisterLayout(Zr::ModuleBuilder& m) {
  // GetAlignmentOnAxis reads these by number with % 3 and / 3, so renumbering an enumerator moves
  // children even if the names here stay the same.
  m.Enum<TextAnchor>("Engine.UI.TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                              {"UpperCenter", TextAnchor::UpperCenter},
                                              {"UpperRight", TextAnchor::UpperRight},
                                              {"MiddleLeft", TextAnchor::MiddleLeft},
                                              {"MiddleCenter", TextAnchor::MiddleCenter},
                                              {"MiddleRight", TextAnchor::MiddleRight},
                                              {"LowerLeft", TextAnchor::LowerLeft},
                                              {"LowerCenter", TextAnchor::LowerCenter},
                                              {"LowerRight", TextAnchor::LowerRight}});
  m.Enum<GridLayoutGroup::Axis>(
      "Engine.UI.GridLayoutGroup.Axis",
      {{"Horizontal", GridLayoutGroup::Axis::Horizontal}, {"Vertical", GridLayoutGroup::Axis::Vertical}});
  m.Enum<GridLayoutGroup::Constraint>("Engine.UI.GridLayoutGroup.Constraint",
                                      {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                                       {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                                       {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
  m.Enum<ContentSizeFitter::FitMode>("Engine.UI.ContentSizeFitter.FitMode",
                                     {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                                      {"MinSize", ContentSizeFitter::FitMode::MinSize},
                                      {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});
  // Base classes are listed ahead of the classes that name them in Base: LayoutGroup, then
  // HorizontalOrVerticalLayoutGroup, then the concrete groups.
  m.Class<RectOffset>().Class<LayoutElement>().Class<LayoutGroup>().Class<HorizontalOrVerticalLayoutGroup>();
  m.Class<HorizontalLayoutGroup>()
      .Class<VerticalLayoutGroup>()
      .Class<GridLayoutGroup>()
      .Class<ContentSizeFitter>();
}
}  // namespace Detail

}  // namespace Zr::Engine::UI
