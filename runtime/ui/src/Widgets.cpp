/*
 * Holds small UI behaviours that work independently of each other: choosing among options, fitting
 * a rect to an aspect ratio or to the screen density, switching and hiding children, and filling
 * texts, images and links. They keep references to other widgets and check them at the time of
 * use, so a missing widget skips that part of the work. Those that subscribe to events note that
 * they did and unsubscribe on destruction.
 */
#include "ZibbleRaiders/UI/Widgets.h"

#include <Engine/Application.h>
#include <Engine/Canvas.h>
#include <Engine/World.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ZibbleRaiders::UI {

// --- OptionSelector -----------------------------------------------------------------------------

void OptionSelector::Reflect(Zr::ClassBuilder<OptionSelector>& c) {
  c.Name("ZibbleRaiders.UI.OptionSelector")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&OptionSelector::m_options>("m_options")
      .Field<&OptionSelector::m_leftButton>("m_leftButton")
      .Field<&OptionSelector::m_rightButton>("m_rightButton")
      .Field<&OptionSelector::m_optionText>("m_optionText")
      .Field<&OptionSelector::m_translated>("m_translated")
      .Field<&OptionSelector::m_selection>("m_selection")
      .Inject<&OptionSelector::m_localization>("m_localization");
}

void OptionSelector::Init(int selection, const std::vector<std::string>& options) {
  // An empty list keeps the options already set, so a caller can change the selection alone.
  if (!options.empty()) m_options = options;
  // Out-of-range selections go to the nearest end: with three options, 7 becomes 2 and -1 becomes
  // 0.
  m_selection = m_options.empty() ? 0 : std::clamp(selection, 0, static_cast<int>(m_options.size()) - 1);
  Show();
}

void OptionSelector::Show() {
  if (m_options.empty()) return;
  // Clamped again because the options and the selection are also reflected fields and need not
  // have come through Init.
  m_selection = std::clamp(m_selection, 0, static_cast<int>(m_options.size()) - 1);
  const std::string& option = m_options[static_cast<std::size_t>(m_selection)];
  // Translation affects the display alone; the event below carries the option as it stands in the
  // list.
  if (Zr::Engine::UI::Text* text = m_optionText.Get())
    text->SetText(m_translated && m_localization ? m_localization->GetLocalizedString("General", option)
                                                 : option);
  OnSelectionChanged.Invoke(m_selection, option);
  // Set after the handlers have run, from the selection as they left it. With three options, index
  // 0 turns off the left button and index 2 the right; a single option turns off both.
  if (UIStyleButton* left = m_leftButton.Get()) left->SetInteractable(m_selection > 0);
  if (UIStyleButton* right = m_rightButton.Get())
    right->SetInteractable(m_selection < static_cast<int>(m_options.size()) - 1);
}

void OptionSelector::Step(int delta) {
  const int next = m_selection + delta;
  // No wrap-around: a step past either end changes nothing and raises no event.
  if (next < 0 || next >= static_cast<int>(m_options.size())) return;
  m_selection = next;
  Show();
}

void OptionSelector::Start() {
  if (UIStyleButton* left = m_leftButton.Get())
    left->OnClick() += Zr::Delegate<void()>::Bind<&OptionSelector::OnLeft>(this);
  if (UIStyleButton* right = m_rightButton.Get())
    right->OnClick() += Zr::Delegate<void()>::Bind<&OptionSelector::OnRight>(this);
  if (m_translated && m_localization)
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&OptionSelector::OnLocaleChanged>(this);
  // Lets OnDestroy tell whether Start ever ran and there is anything to unsubscribe.
  m_listening = true;
}

void OptionSelector::OnDestroy() {
  if (!m_listening) return;
  if (UIStyleButton* left = m_leftButton.Get())
    left->OnClick() -= Zr::Delegate<void()>::Bind<&OptionSelector::OnLeft>(this);
  if (UIStyleButton* right = m_rightButton.Get())
    right->OnClick() -= Zr::Delegate<void()>::Bind<&OptionSelector::OnRight>(this);
  // Mirrors the condition in Start, so m_translated must have the same value in both places for
  // the subscription to be undone.
  if (m_translated && m_localization)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&OptionSelector::OnLocaleChanged>(this);
}

// --- ScaleToFit ---------------------------------------------------------------------------------

void ScaleToFit::Reflect(Zr::ClassBuilder<ScaleToFit>& c) {
  c.Name("ZibbleRaiders.UI.ScaleToFit")
      .Base<Zr::Engine::Behaviour>()
      .Field<&ScaleToFit::m_aspectMode>("m_aspectMode")
      .Field<&ScaleToFit::m_aspectRatio>("m_aspectRatio");
}

void ScaleToFit::Start() {
  // Screen-space root canvases size themselves; fitting to a parent needs one.
  const auto* canvas = GetComponent<Zr::Engine::Canvas>();
  const bool fitsParent =
      m_aspectMode == AspectMode::FitInParent || m_aspectMode == AspectMode::EnvelopeParent;
  // Disabling is enough to stop the fitting, since SetLayout returns early for a disabled
  // behaviour.
  if ((canvas && canvas->IsRootCanvas()) || (fitsParent && !GetGameObject().Parent())) SetEnabled(false);
}

// Reaches the aspect ratio by scaling and leaves the rect's own size alone, so its content is
// stretched along with it. The ratio is width over height and must be positive because it is
// divided by.
void ScaleToFit::SetLayout(Zr::Engine::RectTransform& rect) {
  if (&rect != &GetTransform() || !IsActiveAndEnabled() || m_aspectRatio <= 0.0f) return;
  const glm::vec2 size = rect.GetRect().Size();
  glm::vec3 scale = rect.LocalScale();
  switch (m_aspectMode) {
    case AspectMode::None:
      return;
    case AspectMode::WidthControlsHeight:
      if (size.y <= 0.0f) return;
      // A rect 200 wide and 100 high with ratio 4 should appear 50 high, so y is scaled by 0.5.
      scale.y = size.x / m_aspectRatio / size.y;
      break;
    case AspectMode::HeightControlsWidth:
      if (size.x <= 0.0f) return;
      // A height of 100 with ratio 2 asks for a width of 200; a rect 400 wide is scaled by 0.5.
      scale.x = size.y * m_aspectRatio / size.x;
      break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      const auto* parent = dynamic_cast<const Zr::Engine::RectTransform*>(rect.Parent());
      if (!parent || size.x <= 0.0f || size.y <= 0.0f) return;
      const glm::vec2 p = parent->GetRect().Size();
      // Anchors and position are written only when they differ, so a rect that is already centred
      // is not touched.
      if (rect.AnchorMin() != glm::vec2(0.5f)) rect.SetAnchorMin(glm::vec2(0.5f));
      if (rect.AnchorMax() != glm::vec2(0.5f)) rect.SetAnchorMax(glm::vec2(0.5f));
      if (rect.AnchoredPosition() != glm::vec2(0.0f)) rect.SetAnchoredPosition(glm::vec2(0.0f));
      // Picks the side that limits the fit, or the other one for enveloping. In a 400 by 100
      // parent with ratio 2, the full height needs a width of 200, which is less than 400: fitting
      // a 100 by 50 rect gives 200 / 100 = 2, enveloping gives 200 / 50 = 4.
      const float s = ((p.y * m_aspectRatio < p.x) != (m_aspectMode == AspectMode::FitInParent))
                          ? (p.x / m_aspectRatio) / size.y
                          : (p.y * m_aspectRatio) / size.x;
      scale = {s, s, scale.z};
      break;
    }
  }
  rect.SetLocalScale(scale);
}

// --- DpiScaling ---------------------------------------------------------------------------------

void DpiScaling::Reflect(Zr::ClassBuilder<DpiScaling>& c) {
  c.Name("ZibbleRaiders.UI.DpiScaling")
      .Base<Zr::Engine::Behaviour>()
      .Field<&DpiScaling::m_referenceDpi>("m_referenceDpi")
      .Field<&DpiScaling::m_minScale>("m_minScale")
      .Field<&DpiScaling::m_maxScale>("m_maxScale");
}

void DpiScaling::Awake() {
  // The search begins at the parent, so a canvas on this object itself is not picked.
  if (Zr::Engine::GameObject* parent = GetGameObject().Parent())
    m_scaler = parent->GetComponentInParent<Zr::Engine::Canvas>(true);
}

void DpiScaling::OnEnable() {
  const Zr::Engine::Canvas* scaler = m_scaler.Get();
  if (!scaler) {
    GetWorld().Log().Error("DpiScaling's is missing parent CanvasScaler!");
    return;
  }
  const float dpi = GetWorld().ScreenDpi();
  if (dpi <= 0.0f) {
    GetWorld().Log().Warning("Could not get screen DPI!");
    // Goes back to the neutral scale, so one from an earlier enable does not linger.
    GetTransform().SetLocalScale(glm::vec3(1.0f));
    return;
  }
  // Dividing by the canvas scale takes out what the canvas already applies: 480 dpi, a canvas
  // scale of 2 and a reference of 160 give 1.5. m_minScale must not exceed m_maxScale, which
  // std::clamp requires.
  const float s = std::clamp(dpi / (scaler->ScaleFactor() * m_referenceDpi), m_minScale, m_maxScale);
  GetTransform().SetLocalScale({s, s, 1.0f});
}

// --- WidgetSwitcher, DisableIfEmpty -------------------------------------------------------------

void WidgetSwitcher::Reflect(Zr::ClassBuilder<WidgetSwitcher>& c) {
  c.Name("ZibbleRaiders.UI.WidgetSwitcher")
      .Base<Zr::Engine::Behaviour>()
      .Field<&WidgetSwitcher::m_selectedIndex>("m_selectedIndex")
      .Field<&WidgetSwitcher::m_widgets>("m_widgets")
      .Method<&WidgetSwitcher::SetSelectedIndex>("SetSelectedIndex");
}

void WidgetSwitcher::Awake() {
  // The direct children replace any list set beforehand, so their order decides the index.
  m_widgets.clear();
  for (const auto& child : GetGameObject().Children()) m_widgets.emplace_back(child.get());
  SetSelectedIndex(m_selectedIndex);
}

void WidgetSwitcher::SetSelectedIndex(int index) {
  if (m_widgets.empty()) return;
  const int count = static_cast<int>(m_widgets.size());
  // Any negative index means that no widget is shown. Larger ones wrap: with three widgets, 3
  // selects the first and 4 the second.
  m_selectedIndex = index < 0 ? -1 : index % count;
  for (int i = 0; i < count; ++i)
    if (Zr::Engine::GameObject* widget = m_widgets[static_cast<std::size_t>(i)].Get())
      widget->SetActive(i == m_selectedIndex);
}

void DisableIfEmpty::Check() {
  const auto& children = GetGameObject().Children();
  // An object without children counts as empty too, since none_of is true for an empty range.
  // Nothing here switches the object on again.
  if (std::none_of(children.begin(), children.end(), [](const auto& c) { return c->ActiveSelf(); }))
    GetGameObject().SetActive(false);
}

// --- ProcessingElement, ItemTypeIndicator -------------------------------------------------------

void ProcessingElement::Reflect(Zr::ClassBuilder<ProcessingElement>& c) {
  c.Name("ZibbleRaiders.UI.ProcessingElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ProcessingElement::m_processingText>("m_processingText")
      .Inject<&ProcessingElement::m_localization>("m_localization");
}

void ProcessingElement::Show() {
  if (Zr::Engine::UI::Text* text = m_processingText.Get())
    text->SetText(m_text + std::string(static_cast<std::size_t>(m_dots), '.'));
}

void ProcessingElement::Start() {
  // Looked up once and kept, so the later dot updates need no lookup. Without localization the key
  // itself is shown.
  m_text = m_localization ? m_localization->GetLocalizedString("General", ProcessingLocalizationKey)
                          : ProcessingLocalizationKey;
  m_dots = 0;
  Show();
}

void ProcessingElement::Update() {
  // Counts frames, not seconds: at 60 frames a second a dot is added every half second, and the
  // cycle of zero to three dots lasts two seconds.
  if (GetWorld().Time().FrameCount % 30 != 0) return;
  m_dots = (m_dots + 1) % 4;
  Show();
}

void ItemTypeIndicator::Reflect(Zr::ClassBuilder<ItemTypeIndicator>& c) {
  c.Name("ZibbleRaiders.UI.ItemTypeIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Field<&ItemTypeIndicator::m_icon>("m_icon")
      .Field<&ItemTypeIndicator::m_backgroundImage>("m_backgroundImage");
}

void ItemTypeIndicator::Initialize(const std::string& iconSprite, const std::string& backgroundSprite,
                                   const glm::vec4& color) {
  auto show = [](Zr::Engine::UI::Image* image, const std::string& sprite) {
    if (!image) return;
    if (!sprite.empty()) image->SetSprite(sprite);
    // An empty sprite name hides the image and leaves its old sprite in place.
    image->SetEnabled(!sprite.empty());
  };
  show(m_icon.Get(), iconSprite);
  show(m_backgroundImage.Get(), backgroundSprite);
  // A colour with all four parts near zero means that none was given, and the background keeps its
  // own. Black with alpha 1 does count as a colour. Any colour that is applied becomes fully
  // opaque.
  if (Zr::Engine::UI::Image* background = m_backgroundImage.Get();
      background && glm::dot(color, color) >= 1e-10f)
    background->SetColor({glm::vec3(color), 1.0f});
}

// --- DiscordButton ------------------------------------------------------------------------------

void DiscordButton::Reflect(Zr::ClassBuilder<DiscordButton>& c) {
  c.Name("ZibbleRaiders.UI.DiscordButton")
      .Base<Zr::Engine::Behaviour>()
      .Field<&DiscordButton::discordLink>("discordLink")
      .Method<&DiscordButton::OpenDiscordLink>("OpenDiscordLink");
}

void DiscordButton::OpenDiscordLink() { Zr::Engine::Application::OpenURL(discordLink); }

}  // namespace ZibbleRaiders::UI

namespace ZibbleRaiders {

// --- LinkHandler --------------------------------------------------------------------------------

void LinkHandler::Reflect(Zr::ClassBuilder<LinkHandler>& c) {
  c.Name("ZibbleRaiders.LinkHandler").Base<Zr::Engine::Behaviour>();
}

void LinkHandler::Awake() {
  m_text = GetComponent<Zr::Engine::UI::Text>();
  // Logged without giving up: OnPointerClick returns early when there is no text.
  if (!m_text) GetWorld().Log().Error("Failed to get text component");
  m_canvas = GetGameObject().GetComponentInParent<Zr::Engine::Canvas>(true);
  if (!m_canvas) GetWorld().Log().Error("Failed to get canvas");
  // Our canvases are screen-space overlays, which need no camera.
}

void LinkHandler::OnPointerClick(Zr::Engine::UI::PointerEventData& data) {
  const Zr::Engine::UI::Text* text = m_text.Get();
  if (!text) return;
  const Zr::Engine::UI::TextLink* link = text->LinkAt(data.Position);
  if (!link) {
    GetWorld().Log().Warning("Link is not valid");
    return;
  }
  // Searching backwards from position 0 tests for a prefix, and "http" covers https as well. A
  // link with any other id does nothing when clicked.
  if (link->Id.rfind("www", 0) == 0 || link->Id.rfind("http", 0) == 0)
    Zr::Engine::Application::OpenURL(link->Id);
}

// --- SliderValueText ----------------------------------------------------------------------------

void SliderValueText::Reflect(Zr::ClassBuilder<SliderValueText>& c) {
  c.Name("ZibbleRaiders.SliderValueText")
      .Base<Zr::Engine::Behaviour>()
      .Field<&SliderValueText::m_slider>("m_slider")
      .Field<&SliderValueText::m_text>("m_text")
      .Field<&SliderValueText::m_format>("m_format");
}

void SliderValueText::Awake() {
  if (Zr::Engine::UI::Slider* slider = m_slider.Get()) {
    slider->OnValueChanged() += Zr::Delegate<void(float)>::Bind<&SliderValueText::OnValueChanged>(this);
    // Set only after subscribing, so OnDestroy does not remove a handler that was never added.
    m_listening = true;
  }
}

void SliderValueText::OnDestroy() {
  if (Zr::Engine::UI::Slider* slider = m_slider.Get(); slider && m_listening)
    slider->OnValueChanged() -= Zr::Delegate<void(float)>::Bind<&SliderValueText::OnValueChanged>(this);
}

void SliderValueText::OnValueChanged(float value) {
  const Zr::Engine::UI::Slider* slider = m_slider.Get();
  Zr::Engine::UI::Text* text = m_text.Get();
  if (!slider || !text) return;
  // The share of the maximum, with the slider's minimum left out: 5 on a slider up to 20 gives
  // 0.25. A maximum of zero gives 0 instead of a division by zero.
  const float fraction = slider->MaxValue() != 0.0f ? value / slider->MaxValue() : 0.0f;
  try {
    // The format is authored, so it can fail at run time; the text then keeps what it showed
    // before and the reason is logged.
    text->SetText(fmt::format(fmt::runtime(m_format), fraction));
  } catch (const fmt::format_error& e) {
    GetWorld().Log().Error(fmt::format("SliderValueText of '{0}': the format '{1}' is not usable: {2}",
                                       Name(), m_format, e.what()));
  }
}

}  // namespace ZibbleRaiders
