/*
 * Splits grid layout into a measuring step and a placing step that share the calculated rows,
 * columns and cell size. Measuring has to run first, because placing works from its results. The
 * animated variant overrides the placing step and adds a frame update, a reveal routine and card
 * routines whose handles it keeps. Its waits and its per-frame steps take their pace from the same
 * speed-up flag and multiplier.
 */
#pragma once
// The screens' grid layout: fits a variable number of cards into the available space, and an
// animated variant that pops the cards in one after another whenever its children change.
#include "ZibbleRaiders/UI/Animation/Reveal.h"
#include "ZibbleRaiders/UI/UIAudio.h"

#include <Engine/AnimationCurve.h>
#include <Engine/Events.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Layout.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include <memory>
#include <vector>

namespace ZibbleRaiders::UI::Loadout {

class FlexibleGridLayout2 : public Zr::Engine::UI::LayoutGroup {
 public:
  enum class FitType : std::int32_t {
    Uniform = 0,
    Width = 1,
    Height = 2,
    FixedRows = 3,
    FixedColumns = 4,
    FixedCell = 5,
    FixedSpacing = 6
  };
  // Values run row by row, so value / 3 is the vertical part and value % 3 the horizontal one:
  // MiddleRight is 5, giving row 1 and column 2.
  enum class Alignment : std::int32_t {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8,
  };

  // These are results of the measuring step, not the authored m_rows and m_columns, and are 0
  // until it has run.
  int CalculatedRows() const noexcept { return m_calculatedRows; }
  int CalculatedColumns() const noexcept { return m_calculatedColumns; }
  const glm::vec2& CalculatedCellSize() const noexcept { return m_calculatedCellSize; }

  static void Reflect(Zr::ClassBuilder<FlexibleGridLayout2>& c);

 protected:
  // The grid's rows, columns and cell size; min and preferred width are the total width.
  void CalculateLayoutInputHorizontal() override;
  // Min and preferred height are the total height.
  void CalculateLayoutInputVertical() override;
  // Places the children in the cells.
  void SetLayoutHorizontal() override;
  // Empty because SetLayoutHorizontal already places the children on both axes.
  void SetLayoutVertical() override {}

  FitType m_fitType = FitType::FixedSpacing;
  Alignment m_alignment = Alignment::MiddleCenter;
  int m_rows = 2;
  int m_columns = 5;
  glm::vec2 m_cellSize{100.0f, 100.0f};
  glm::vec2 m_spacing{10.0f, 10.0f};
  bool m_fitX = true;
  bool m_fitY = true;
  float m_minCellWidth = 50.0f;
  float m_minCellHeight = 50.0f;
  float m_maxCellWidth = 300.0f;
  float m_maxCellHeight = 300.0f;
  bool m_adaptColumnsForPortrait = true;
  float m_portraitAspectRatioThreshold = 1.0f;

  int m_calculatedRows = 0;
  int m_calculatedColumns = 0;
  glm::vec2 m_calculatedCellSize{0.0f};
  // Starts equal to m_spacing but is a separate value, so changing it leaves the authored spacing
  // alone.
  glm::vec2 m_effectiveSpacing{10.0f, 10.0f};

 private:
  void Calculate();
};

class AnimatedFlexibleGridLayout final : public FlexibleGridLayout2,
                                         public Kelvora::DependencyInjection::IInject {
 public:
  // Depends on the main routine's handle alone; the handles in m_cardRoutines are not consulted.
  bool IsRevealing() const noexcept { return m_animationRoutine.IsValid(); }
  std::shared_ptr<IUIAudio> m_uiAudio;
  std::shared_ptr<Zr::Engine::Input::InputSystem> m_input;
  static void Reflect(Zr::ClassBuilder<AnimatedFlexibleGridLayout>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void SetLayoutHorizontal() override;

 private:
  using Card = Animation::RememberedLook;

  void StopReveal();
  Zr::Engine::Routine Reveal();
  // Passes the skip flag as well as the pace, unlike Step, which is given only the speed-up flag
  // and multiplier.
  Zr::Engine::Routine Wait(float seconds) {
    return Animation::PacedWait(GetWorld(), m_isSpeedUp, m_skipRequested, m_speedUpMultiplier, seconds);
  }
  // Takes the card by value so the suspended routine owns its copy; a reference into m_cards could
  // dangle when that vector changes.
  Zr::Engine::Routine CardAnimation(Card card);
  float Step() const { return Animation::PacedStep(GetWorld(), m_isSpeedUp, m_speedUpMultiplier); }

  bool m_animateItems = true;
  float m_animationDelay = 0.1f;
  float m_animationDuration = 0.3f;
  float m_scaleMultiplier = 1.2f;
  float m_startScale = 0.5f;
  float m_startAlpha = 0.0f;
  Zr::Engine::AnimationCurve m_scaleCurve = Zr::Engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  Zr::Engine::AnimationCurve m_alphaCurve = Zr::Engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  Zr::Engine::EventList<> m_onAnimationStart, m_onAnimationEnd;
  bool m_allowSpeedUpOnClick = true;
  bool m_allowSkipOnClick = false;
  float m_speedUpMultiplier = 2.0f;
  float m_globalDelay = 0.0f;
  std::string m_cardRevealSound;
  bool m_playRevealSoundForEachCard = true;

  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_previousChildren;
  std::vector<Card> m_cards;
  Zr::Engine::RoutineHandle m_animationRoutine;
  std::vector<Zr::Engine::RoutineHandle> m_cardRoutines;
  bool m_initialized = false;
  bool m_animationPending = false;
  bool m_isSpeedUp = false;
  bool m_skipRequested = false;
  Animation::TapAction m_tapAction;
};

}  // namespace ZibbleRaiders::UI::Loadout
