/*
 * Lays out child rectangles in a grid and, in the derived class, reveals them one after another
 * when the list of children changes. CalculateLayoutInputHorizontal runs Calculate, which stores
 * the counts, cell size and spacing; the vertical input step and SetLayoutHorizontal only read
 * those results, so the horizontal input step has to come first. After placement the animated
 * class compares the children with its last list and leaves a flag for Update, which starts
 * Reveal. Reveal dims the cards and starts their CardAnimation routines in turn, while taps set
 * flags that the running routines poll.
 */
#include "ZibbleRaiders/UI/FlexibleGridLayout2.h"

#include <Engine/Transform.h>
#include <Engine/World.h>

#include <algorithm>
#include <cmath>

namespace ZibbleRaiders::UI::Loadout {

namespace {
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Rounds up, so 7 items in 3 columns need (7 + 2) / 3 = 3 rows. A divisor of zero or less returns
// n, so a row setting of 0 ends as n columns in one row once Calculate has raised the row count to
// 1.
int CeilDiv(int n, int d) { return d <= 0 ? n : (n + d - 1) / d; }
}  // namespace

void FlexibleGridLayout2::Reflect(Zr::ClassBuilder<FlexibleGridLayout2>& c) {
  // The results that Calculate stores, such as m_calculatedCellSize, have no entry here because
  // they are derived again from these settings.
  c.Name("ZibbleRaiders.UI.Loadout.FlexibleGridLayout2")
      .Base<Zr::Engine::UI::LayoutGroup>()
      .Field<&FlexibleGridLayout2::m_fitType>("m_fitType")
      .Field<&FlexibleGridLayout2::m_alignment>("m_alignment")
      .Field<&FlexibleGridLayout2::m_rows>("m_rows")
      .Field<&FlexibleGridLayout2::m_columns>("m_columns")
      .Field<&FlexibleGridLayout2::m_cellSize>("m_cellSize")
      .Field<&FlexibleGridLayout2::m_spacing>("m_spacing")
      .Field<&FlexibleGridLayout2::m_fitX>("m_fitX")
      .Field<&FlexibleGridLayout2::m_fitY>("m_fitY")
      .Field<&FlexibleGridLayout2::m_minCellWidth>("m_minCellWidth")
      .Field<&FlexibleGridLayout2::m_minCellHeight>("m_minCellHeight")
      .Field<&FlexibleGridLayout2::m_maxCellWidth>("m_maxCellWidth")
      .Field<&FlexibleGridLayout2::m_maxCellHeight>("m_maxCellHeight")
      .Field<&FlexibleGridLayout2::m_adaptColumnsForPortrait>("m_adaptColumnsForPortrait")
      .Field<&FlexibleGridLayout2::m_portraitAspectRatioThreshold>("m_portraitAspectRatioThreshold");
}

// Picks the row and column counts first, then divides the padded space among them. With no
// children it returns early and the results of the previous run stay in place.
void FlexibleGridLayout2::Calculate() {
  const int n = static_cast<int>(RectChildren().size());
  if (n == 0) return;
  const Zr::Engine::Rect r = Rect().GetRect();
  const float w = r.Width - static_cast<float>(m_padding.Horizontal());
  const float h = r.Height - static_cast<float>(m_padding.Vertical());
  const glm::vec2 sp = m_spacing;
  int c = m_columns;
  // A narrow area keeps about 60% of the configured columns but at least two: 6 columns become
  // floor(3.6) = 3. Only the fit types that read c, namely Width, FixedColumns and FixedSpacing,
  // are affected.
  if (m_adaptColumnsForPortrait && w / h < m_portraitAspectRatioThreshold)
    c = std::max(2, static_cast<int>(std::floor(static_cast<float>(c) * 0.6f)));
  int rows = 1, columns = 1;
  if (n > 1) {
    switch (m_fitType) {
      case FitType::Uniform:
        // The smallest square that holds all children: 5 children give a 3 by 3 grid, so the cell
        // height allows for three rows although only two get filled.
        rows = columns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
        break;
      case FitType::Height:
      case FitType::FixedRows:
        rows = m_rows;
        columns = CeilDiv(n, rows);
        break;
      case FitType::FixedCell:
        // N cells have N - 1 gaps, so one extra gap is added to the width before dividing. With w
        // = 320, cells of 100 and a gap of 10, 330 / 110 gives 3 columns.
        columns = std::max(1, static_cast<int>(std::floor((w + sp.x) / (m_cellSize.x + sp.x))));
        rows = CeilDiv(n, columns);
        break;
      case FitType::FixedSpacing:
        // Drops columns when an equal share would fall below the minimum width. With w = 320, 4
        // columns, a gap of 10 and a minimum of 100, the share is 290 / 4 = 72.5, so c becomes 330
        // / 110 = 3.
        if (m_minCellWidth > (w - sp.x * static_cast<float>(c - 1)) / static_cast<float>(c))
          c = std::max(1, static_cast<int>(std::floor((w + sp.x) / (m_minCellWidth + sp.x))));
        [[fallthrough]];
      case FitType::Width:
      case FitType::FixedColumns:
        columns = c;
        rows = CeilDiv(n, c);
        break;
    }
  }
  rows = std::max(1, rows);
  // Both counts must be at least 1 because they are divisors below. Capping the columns at n lets
  // a few children share the full width: 2 children in a 4-column setting get half of it each,
  // less the gap.
  columns = std::min(n, std::max(1, columns));

  const glm::vec2 available(w - sp.x * static_cast<float>(columns - 1),
                            h - sp.y * static_cast<float>(rows - 1));
  glm::vec2 cell(available.x / static_cast<float>(columns), available.y / static_cast<float>(rows));
  const glm::vec2 lo(m_minCellWidth, m_minCellHeight), hi(m_maxCellWidth, m_maxCellHeight);
  if (m_fitType == FitType::FixedSpacing) {
    cell = glm::min(glm::max(cell, lo), hi);
    if (m_cellSize.x > 0.0f && m_cellSize.y > 0.0f) {
      const float ratio = m_cellSize.x / m_cellSize.y;
      // Cuts the side that is too long for the ratio of m_cellSize and never enlarges the other. A
      // 200 by 100 cell with a ratio of 1 becomes 100 by 100.
      cell = cell.x / cell.y > ratio ? glm::vec2(cell.y * ratio, cell.y) : glm::vec2(cell.x, cell.x / ratio);
      cell = glm::min(cell, hi);
    }
  } else if (m_fitType == FitType::FixedCell) {
    cell = m_cellSize;
  } else {
    cell = {Clamp(cell.x, lo.x, hi.x), Clamp(cell.y, lo.y, hi.y)};
  }
  // An axis whose fit flag is off takes the configured size, whatever was computed above for it.
  m_calculatedCellSize = {m_fitX ? cell.x : m_cellSize.x, m_fitY ? cell.y : m_cellSize.y};
  m_calculatedRows = rows;
  m_calculatedColumns = columns;
  m_effectiveSpacing = m_spacing;
}

void FlexibleGridLayout2::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  if (RectChildren().empty()) return;
  Calculate();
  const float columns = static_cast<float>(m_calculatedColumns);
  // Three columns of 100 with gaps of 10 and a total padding of 20 ask for 300 + 20 + 20 = 340.
  const float total = m_calculatedCellSize.x * columns + m_effectiveSpacing.x * (columns - 1) +
                      static_cast<float>(m_padding.Horizontal());
  SetLayoutInputForAxis(total, total, -1.0f, 0);
}

// Does not call Calculate again; the row count and cell height come from the horizontal step of
// the same children.
void FlexibleGridLayout2::CalculateLayoutInputVertical() {
  if (RectChildren().empty()) return;
  const float rows = static_cast<float>(m_calculatedRows);
  const float total = m_calculatedCellSize.y * rows + m_effectiveSpacing.y * (rows - 1) +
                      static_cast<float>(m_padding.Vertical());
  SetLayoutInputForAxis(total, total, -1.0f, 1);
}

// Sets position and size on both axes in this one pass. Without children, or before Calculate has
// stored a column count, it leaves everything where it is.
void FlexibleGridLayout2::SetLayoutHorizontal() {
  const auto& children = RectChildren();
  const int n = static_cast<int>(children.size());
  if (n == 0 || m_calculatedColumns < 1) return;
  const Zr::Engine::Rect r = Rect().GetRect();
  const float left = static_cast<float>(m_padding.Left), top = static_cast<float>(m_padding.Top);
  const float w = r.Width - static_cast<float>(m_padding.Horizontal());
  const float h = r.Height - static_cast<float>(m_padding.Vertical());
  const glm::vec2 cell = m_calculatedCellSize, sp = m_effectiveSpacing;
  // Needs the Alignment values to run row by row from zero, three to a row: a value of 5 gives
  // column 2 (right) and row 1 (middle).
  const int column = static_cast<int>(m_alignment) % 3, row = static_cast<int>(m_alignment) / 3;
  auto place = [&](Zr::Engine::RectTransform& child, float x, float y) {
    SetChildAlongAxis(child, 0, x, cell.x);
    SetChildAlongAxis(child, 1, y, cell.y);
  };
  if (n == 1) {
    // A lone child is centred for MiddleCenter only; with other alignments it sits at the padded
    // top left corner.
    if (m_alignment == Alignment::MiddleCenter)
      place(*children[0], left + (w - cell.x) * 0.5f, top + (h - cell.y) * 0.5f);
    else
      place(*children[0], left, top);
    return;
  }
  const int columns = m_calculatedColumns;
  // Counts the rows that really hold children, which can be fewer than m_calculatedRows, so that
  // vertical alignment ignores empty rows.
  const int usedRows = CeilDiv(n, columns);
  // Left edge of a row of count cells. With w = 400, cells of 100 and a gap of 10, three cells
  // take 320, so centring starts at left + 40 and right alignment at left + 80.
  auto startX = [&](int count) {
    const float width = cell.x * static_cast<float>(count) + sp.x * static_cast<float>(count - 1);
    return left + (column == 1 ? (w - width) * 0.5f : column == 2 ? w - width : 0.0f);
  };
  const float contentHeight = cell.y * static_cast<float>(usedRows) + sp.y * static_cast<float>(usedRows - 1);
  const float y0 = top + (row == 1 ? (h - contentHeight) * 0.5f : row == 2 ? h - contentHeight : 0.0f);
  const float x0 = startX(columns);
  const int lastRowCount = n - (usedRows - 1) * columns;
  for (int i = 0; i < n; ++i) {
    const int rowIndex = i / columns, columnIndex = i % columns;
    // An incomplete last row is aligned by its own width instead of the full row's. With 7
    // children in 3 columns the third row holds 1, which is then centred alone under the others.
    const bool shortLastRow = rowIndex == usedRows - 1 && lastRowCount < columns;
    const float x =
        (shortLastRow ? startX(lastRowCount) : x0) + (cell.x + sp.x) * static_cast<float>(columnIndex);
    place(*children[static_cast<std::size_t>(i)], x, y0 + (cell.y + sp.y) * static_cast<float>(rowIndex));
  }
}

// --- AnimatedFlexibleGridLayout -----------------------------------------------------------------

void AnimatedFlexibleGridLayout::Reflect(Zr::ClassBuilder<AnimatedFlexibleGridLayout>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.AnimatedFlexibleGridLayout")
      .Base<FlexibleGridLayout2>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&AnimatedFlexibleGridLayout::m_animateItems>("m_animateItems")
      .Field<&AnimatedFlexibleGridLayout::m_animationDelay>("m_animationDelay")
      .Field<&AnimatedFlexibleGridLayout::m_animationDuration>("m_animationDuration")
      .Field<&AnimatedFlexibleGridLayout::m_scaleMultiplier>("m_scaleMultiplier")
      .Field<&AnimatedFlexibleGridLayout::m_startScale>("m_startScale")
      .Field<&AnimatedFlexibleGridLayout::m_startAlpha>("m_startAlpha")
      .Field<&AnimatedFlexibleGridLayout::m_scaleCurve>("m_scaleCurve")
      .Field<&AnimatedFlexibleGridLayout::m_alphaCurve>("m_alphaCurve")
      .Field<&AnimatedFlexibleGridLayout::m_onAnimationStart>("m_onAnimationStart")
      .Field<&AnimatedFlexibleGridLayout::m_onAnimationEnd>("m_onAnimationEnd")
      .Field<&AnimatedFlexibleGridLayout::m_allowSpeedUpOnClick>("m_allowSpeedUpOnClick")
      .Field<&AnimatedFlexibleGridLayout::m_allowSkipOnClick>("m_allowSkipOnClick")
      .Field<&AnimatedFlexibleGridLayout::m_speedUpMultiplier>("m_speedUpMultiplier")
      .Field<&AnimatedFlexibleGridLayout::m_globalDelay>("m_globalDelay")
      .Field<&AnimatedFlexibleGridLayout::m_cardRevealSound>("m_cardRevealSound")
      .Field<&AnimatedFlexibleGridLayout::m_playRevealSoundForEachCard>("m_playRevealSoundForEachCard")
      .Inject<&AnimatedFlexibleGridLayout::m_uiAudio>("m_uiAudio")
      .Inject<&AnimatedFlexibleGridLayout::m_input>("m_input");
}

void AnimatedFlexibleGridLayout::OnEnable() {
  // The action is created once, and later enables only subscribe again. The callback just sets
  // flags, and a tap outside a reveal is ignored so that it cannot affect the next one.
  if (!m_tapAction.Exists())
    m_tapAction.Create(m_input.get(), [this] {
      if (!IsRevealing()) return;
      if (m_allowSpeedUpOnClick) m_isSpeedUp = true;
      if (m_allowSkipOnClick) m_skipRequested = true;
    });
  m_tapAction.Enable();
  if (!m_initialized) {
    // What the grid holds when it first shows is shown as it is.
    CollectChildren();
    // This list is the baseline for the comparison in SetLayoutHorizontal. It is taken here on the
    // first enable only, so a later enable still compares against the children seen last.
    m_previousChildren.clear();
    for (Zr::Engine::RectTransform* child : RectChildren())
      m_previousChildren.emplace_back(&child->GetGameObject());
    m_initialized = true;
  }
}

void AnimatedFlexibleGridLayout::OnDisable() {
  m_tapAction.Disable();
  m_isSpeedUp = m_skipRequested = false;
  StopReveal();
}

void AnimatedFlexibleGridLayout::StopReveal() {
  for (Zr::Engine::RoutineHandle handle : m_cardRoutines) StopRoutine(handle);
  m_cardRoutines.clear();
  if (m_animationRoutine.IsValid()) StopRoutine(m_animationRoutine);
  m_animationRoutine = {};
}

// Placement comes first, so the cards already sit in their cells when a reveal begins. The
// comparison is by object and order, which means that a reordering counts as a change too.
void AnimatedFlexibleGridLayout::SetLayoutHorizontal() {
  FlexibleGridLayout2::SetLayoutHorizontal();
  if (!m_initialized) return;
  const auto& children = RectChildren();
  bool changed = children.size() != m_previousChildren.size();
  // The loop is entered only when both lists have the same length, which keeps the index valid for
  // each.
  for (std::size_t i = 0; !changed && i < children.size(); ++i)
    changed = m_previousChildren[i].Get() != &children[i]->GetGameObject();
  if (!changed) return;
  StopReveal();
  // Only a flag is set, so several layout passes before the next Update lead to one reveal. The
  // list below is refreshed even when animation is off.
  if (m_animateItems) m_animationPending = true;
  m_previousChildren.clear();
  for (Zr::Engine::RectTransform* child : children) m_previousChildren.emplace_back(&child->GetGameObject());
}

void AnimatedFlexibleGridLayout::Update() {
  if (!m_animationPending) return;
  m_animationPending = false;
  if (m_previousChildren.empty()) return;
  m_isSpeedUp = m_skipRequested = false;
  m_animationRoutine = StartRoutine(Reveal());
}

// Dims and shrinks all cards before the first wait, so none is seen at full strength ahead of its
// turn, then starts them m_animationDelay apart.
Zr::Engine::Routine AnimatedFlexibleGridLayout::Reveal() {
  m_onAnimationStart.Invoke();
  m_cards.clear();
  for (const auto& child : m_previousChildren) {
    Zr::Engine::GameObject* object = child.Get();
    if (!object) continue;
    // The look has to be recorded before the next lines change alpha and scale, since Restore
    // returns to it.
    Card card = Card::Of(*object);
    card.ShowFaded(m_startAlpha);
    object->SetActive(true);
    object->GetTransform().SetLocalScale(card.Scale * m_startScale);
    m_cards.push_back(std::move(card));
  }
  if (m_globalDelay > 0.0f) co_await Wait(m_globalDelay);
  // A skip tapped during the global delay is dropped here and does not skip the cards themselves;
  // a speed-up stays in force.
  m_skipRequested = false;
  bool skipped = false;
  for (std::size_t i = 0; i < m_cards.size() && !skipped; ++i) {
    m_cardRoutines.push_back(StartRoutine(CardAnimation(m_cards[i])));
    if (i + 1 < m_cards.size() && !m_skipRequested) {
      co_await Wait(m_animationDelay);
      if (m_skipRequested) {
        // Cards whose routine has not started yet would otherwise stay dimmed, as the loop ends
        // here.
        for (const Card& card : m_cards) card.Restore();
        skipped = true;
      }
    }
  }
  // The end event follows half a duration after the last card starts, not when that card comes to
  // rest.
  if (!skipped && !m_skipRequested) co_await Zr::Engine::WaitForSeconds{m_animationDuration * 0.5f};
  m_onAnimationEnd.Invoke();
  m_isSpeedUp = m_skipRequested = false;
  m_animationRoutine = {};
}

// The card is taken by value, so the routine keeps its own copy when m_cards is cleared for
// another reveal.
Zr::Engine::Routine AnimatedFlexibleGridLayout::CardAnimation(Card card) {
  if (!card.Target.Alive()) co_return;
  if (m_playRevealSoundForEachCard && m_uiAudio && !m_cardRevealSound.empty())
    m_uiAudio->PlayUIAudioEvent(m_cardRevealSound);
  const glm::vec3 rest = card.Scale, start = rest * m_startScale, bounce = rest * m_scaleMultiplier;
  for (float elapsed = 0.0f; elapsed < m_animationDuration && !m_skipRequested;) {
    // The object is looked up again on each pass because it may be destroyed between frames.
    Zr::Engine::GameObject* object = card.Target.Get();
    if (!object) co_return;
    elapsed += Step();
    const float t = std::clamp(elapsed / m_animationDuration, 0.0f, 1.0f);
    const float s = m_scaleCurve.Evaluate(t);
    // The curve value drives two legs: up to 0.7 from start to bounce, then back to rest. With
    // rest 1, start 0.5 and bounce 1.2, a value of 0.35 gives 0.85 and a value of 0.85 gives 1.1.
    object->GetTransform().SetLocalScale(
        s <= 0.7f ? start + (bounce - start) * std::clamp(s / 0.7f, 0.0f, 1.0f)
                  : bounce + (rest - bounce) * std::clamp((s - 0.7f) / 0.3f, 0.0f, 1.0f));
    card.Fade(m_startAlpha, std::clamp(m_alphaCurve.Evaluate(t), 0.0f, 1.0f));
    co_await Zr::Engine::NextFrame{};
  }
  // Sets the exact recorded look whatever the curves end on, and at once when the duration is
  // zero.
  card.Restore();
}

}  // namespace ZibbleRaiders::UI::Loadout
