/*
 * Describes the UI module to the type registry: its name, the modules it builds on, and the
 * classes, enums and record lists it offers. Module hands DefineModule a callback that does the
 * listing through a ModuleBuilder. Enum values are paired with text names by hand, so those tables
 * have to be kept in step with the enum declarations.
 */
#include "ZibbleRaiders/UI/Module.h"

#include "ZibbleRaiders/UI/Animation/Animators.h"
#include "ZibbleRaiders/UI/Animation/UISequenceAnimator.h"
#include "ZibbleRaiders/UI/FlexibleGridLayout2.h"
#include "ZibbleRaiders/UI/StyleSystem/UIStyleElement.h"
#include "ZibbleRaiders/UI/Transitions/Transitions.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "ZibbleRaiders/UI/UIStyleButton.h"
#include "ZibbleRaiders/UI/Widgets.h"

#include <Engine/Module.h>
#include <Engine/RecordList.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>

namespace ZibbleRaiders::UI {

const Zr::Module& Module() {
  using namespace StyleSystem;
  using Grid = Loadout::FlexibleGridLayout2;
  // The three modules in the braces are obtained before DefineModule itself is entered, because
  // arguments are evaluated first. A type from a further module would need that module added to
  // this list.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.UI",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::DependencyInjection::EngineModule()},
      [](Zr::ModuleBuilder& m) {
        m.Class<IUIAudio>().Class<SilentUIAudio>();
        m.Class<UIStyle>()
            .Class<UIStyleInterpolation>()
            .Class<UIStyleElementSelector>()
            .Class<UIStyleSheet>();
        // Selectors are held by value in a list inside UIStyleSheet, so the element type gets a
        // list registration besides its class entry.
        Zr::Engine::RegisterRecordList<UIStyleElementSelector>();
        m.Class<UIStyleContainer>().Class<UIStyleElement>();
        // The text names are literals, separate from the enumerators: renaming an enumerator
        // leaves its text as it was, and a new one stays out of the table until a pair is added.
        m.Enum<SelectionState>("ZibbleRaiders.UI.SelectionState", {{"Normal", SelectionState::Normal},
                                                                   {"Pressed", SelectionState::Pressed},
                                                                   {"Disabled", SelectionState::Disabled}});
        m.Class<UIStyleButton>();
        m.Class<Animation::SequenceItem>();
        // Sequence items follow the same pattern as the style selectors, with a class entry and
        // then a list entry.
        Zr::Engine::RegisterRecordList<Animation::SequenceItem>();
        m.Class<Animation::UISequenceAnimator>();
        m.Class<Animation::EasedFader>().Class<Animation::EasedRotator>().Class<Animation::SpriteWiggler>();
        m.Class<Animation::PulsatingImage>()
            .Class<Animation::RatingStar>()
            .Class<Animation::RandomAnimationPlayer>();
        m.Class<Transitions::BaseTransition>()
            .Class<Transitions::ContentAnimation>()
            .Class<Transitions::MoveAnimation>();
        m.Enum<ScaleToFit::AspectMode>("ZibbleRaiders.UI.ScaleToFit.AspectMode",
                                       {{"None", ScaleToFit::AspectMode::None},
                                        {"WidthControlsHeight", ScaleToFit::AspectMode::WidthControlsHeight},
                                        {"HeightControlsWidth", ScaleToFit::AspectMode::HeightControlsWidth},
                                        {"FitInParent", ScaleToFit::AspectMode::FitInParent},
                                        {"EnvelopeParent", ScaleToFit::AspectMode::EnvelopeParent}});
        m.Class<OptionSelector>()
            .Class<ScaleToFit>()
            .Class<DpiScaling>()
            .Class<WidgetSwitcher>()
            .Class<DisableIfEmpty>();
        m.Class<ProcessingElement>().Class<ItemTypeIndicator>().Class<DiscordButton>();
        // These two live in the outer ZibbleRaiders namespace, hence the qualified names.
        m.Class<ZibbleRaiders::LinkHandler>().Class<ZibbleRaiders::SliderValueText>();
        // Grid is the local alias for Loadout::FlexibleGridLayout2, while the registered name
        // spells out the full path. Calculate switches on these values, so a new fit type needs a
        // case there as well as a pair here.
        m.Enum<Grid::FitType>("ZibbleRaiders.UI.Loadout.FlexibleGridLayout2.FitType",
                              {{"Uniform", Grid::FitType::Uniform},
                               {"Width", Grid::FitType::Width},
                               {"Height", Grid::FitType::Height},
                               {"FixedRows", Grid::FitType::FixedRows},
                               {"FixedColumns", Grid::FitType::FixedColumns},
                               {"FixedCell", Grid::FitType::FixedCell},
                               {"FixedSpacing", Grid::FitType::FixedSpacing}});
        // The pairs are listed row by row, the same order that SetLayoutHorizontal relies on when
        // it splits the value into column and row.
        m.Enum<Grid::Alignment>("ZibbleRaiders.UI.Loadout.FlexibleGridLayout2.Alignment",
                                {{"TopLeft", Grid::Alignment::TopLeft},
                                 {"TopCenter", Grid::Alignment::TopCenter},
                                 {"TopRight", Grid::Alignment::TopRight},
                                 {"MiddleLeft", Grid::Alignment::MiddleLeft},
                                 {"MiddleCenter", Grid::Alignment::MiddleCenter},
                                 {"MiddleRight", Grid::Alignment::MiddleRight},
                                 {"BottomLeft", Grid::Alignment::BottomLeft},
                                 {"BottomCenter", Grid::Alignment::BottomCenter},
                                 {"BottomRight", Grid::Alignment::BottomRight}});
        // The base grid is listed ahead of the animated grid, which names it as a base in its own
        // Reflect.
        m.Class<Loadout::FlexibleGridLayout2>().Class<Loadout::AnimatedFlexibleGridLayout>();
      });
}

}  // namespace ZibbleRaiders::UI
