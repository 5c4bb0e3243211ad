#pragma once
// Small behaviours the screens share: option selector, scale fitters, widget switcher,
// self-hiding and self-updating elements, link opener and single-purpose buttons and labels.
#include "ZibbleRaiders/UI/UIStyleButton.h"

#include <Engine/Localization.h>
#include <Engine/RectTransform.h>
#include <Engine/UI/EventSystem.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Zr/Delegate.h>

#include <memory>
#include <string>
#include <vector>

namespace ZibbleRaiders::UI {

// Steps through options with a left and a right button; the text shows the option (or, when
// translated, its text in the "General" table under the option as key).
class OptionSelector final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::MulticastDelegate<void(int, const std::string&)> OnSelectionChanged;
  // A non-empty list replaces the authored one; the selection is clamped into it; then shows.
  void Init(int selection, const std::vector<std::string>& options = {});
  int SelectionIndex() const noexcept { return m_selection; }
  const std::vector<std::string>& Options() const noexcept { return m_options; }

  std::shared_ptr<Zr::Engine::Localization> m_localization;
  static void Reflect(Zr::ClassBuilder<OptionSelector>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void Show();
  void Step(int delta);
  void OnLeft() { Step(-1); }
  void OnRight() { Step(1); }
  void OnLocaleChanged(const Zr::Engine::Locale&) { Show(); }

  std::vector<std::string> m_options;
  Zr::Engine::Ref<UIStyleButton> m_leftButton;
  Zr::Engine::Ref<UIStyleButton> m_rightButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_optionText;
  bool m_translated = false;
  int m_selection = 0;
  bool m_listening = false;
};

// Like an aspect-ratio fitter, but it scales its rect instead of resizing it.
class ScaleToFit final : public Zr::Engine::Behaviour, public Zr::Engine::ILayoutSelfController {
 public:
  enum class AspectMode {
    None = 0,
    WidthControlsHeight = 1,
    HeightControlsWidth = 2,
    FitInParent = 3,
    EnvelopeParent = 4
  };
  void SetAspectMode(AspectMode mode) noexcept { m_aspectMode = mode; }
  void SetAspectRatio(float ratio) noexcept { m_aspectRatio = ratio; }
  void SetLayout(Zr::Engine::RectTransform& rect) override;
  static void Reflect(Zr::ClassBuilder<ScaleToFit>& c);

 protected:
  void Start() override;

 private:
  AspectMode m_aspectMode = AspectMode::None;
  float m_aspectRatio = 1.0f;
};

// Scales its element by the screen's density against a reference density, within limits.
class DpiScaling final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DpiScaling>& c);

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  float m_referenceDpi = 590.0f;
  float m_minScale = 0.4f;
  float m_maxScale = 1.0f;
  Zr::Engine::Ref<Zr::Engine::Canvas> m_scaler;
};

// Shows exactly one of its direct children.
class WidgetSwitcher final : public Zr::Engine::Behaviour {
 public:
  // Nothing without widgets; a negative index shows none, others select index mod count.
  void SetSelectedIndex(int index);
  int SelectedIndex() const noexcept { return m_selectedIndex; }
  static void Reflect(Zr::ClassBuilder<WidgetSwitcher>& c);

 protected:
  void Awake() override;

 private:
  int m_selectedIndex = 0;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_widgets;
};

// Hides its object when it has no active child (and does not show it again by itself).
class DisableIfEmpty final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DisableIfEmpty>& c) {
    c.Name("ZibbleRaiders.UI.DisableIfEmpty").Base<Zr::Engine::Behaviour>();
  }

 protected:
  void OnEnable() override { Check(); }
  void LateUpdate() override { Check(); }

 private:
  void Check();
};

// "Processing" with one to three trailing dots, one more every 30 frames.
class ProcessingElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr const char* ProcessingLocalizationKey = "Processing";
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  static void Reflect(Zr::ClassBuilder<ProcessingElement>& c);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show();
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_processingText;
  std::string m_text;
  int m_dots = 0;
};

class ItemTypeIndicator final : public Zr::Engine::Behaviour {
 public:
  // Each image shows its sprite when one is given and is hidden otherwise; a colour (squared
  // length at least 1e-10) colours the background with full alpha.
  void Initialize(const std::string& iconSprite, const std::string& backgroundSprite, const glm::vec4& color);
  static void Reflect(Zr::ClassBuilder<ItemTypeIndicator>& c);

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_backgroundImage;
};

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders {

// Opens the web links of a text's link markup when they are clicked.
class LinkHandler final : public Zr::Engine::Behaviour, public Zr::Engine::UI::IPointerClickHandler {
 public:
  void OnPointerClick(Zr::Engine::UI::PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<LinkHandler>& c);

 protected:
  void Awake() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  Zr::Engine::Ref<Zr::Engine::Canvas> m_canvas;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_camera;  // none for screen-space canvases
};

// Shows a slider's value as a fraction of its maximum through a format ("{0:.2f}": fmt syntax).
class SliderValueText final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<SliderValueText>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnValueChanged(float value);
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_slider;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  std::string m_format = "{0}";
  bool m_listening = false;
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::UI {

// Opens the invitation link of the players' chat server (an authored setting).
class DiscordButton final : public Zr::Engine::Behaviour {
 public:
  void OpenDiscordLink();
  static void Reflect(Zr::ClassBuilder<DiscordButton>& c);

 private:
  std::string discordLink;
};

}  // namespace ZibbleRaiders::UI
