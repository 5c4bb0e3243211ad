/*
 * Styles UI elements by class lists and path selectors, much as style sheets do, and animates the
 * change. A container loads its sheets into one ordered selector list; an element overlays the
 * matching styles on its default look, and starts a transition when the set of matches has
 * changed. Update then blends from the look shown at that moment to the target, and Apply writes
 * the result to the transform and graphic. Init must record the default look before the first
 * Apply, and it also links each element to its parent so that restyling travels down the tree.
 */
#include "ZibbleRaiders/UI/StyleSystem/UIStyleElement.h"

#include <Engine/Assets.h>
#include <Engine/RectTransform.h>
#include <Engine/World.h>
#include <Zr/Log.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace ZibbleRaiders::UI::StyleSystem {

// --- UIStyle ------------------------------------------------------------------------------------

namespace {
constexpr float kMinSquaredLength = 1e-10f;  // the square of 0.00001
}

// Comparing squared lengths avoids a square root. A vector near zero counts as not set, so a
// selector cannot ask for a zero offset or for a colour of all zeros; opaque black has alpha 1 and
// does count as set.
bool UIStyle::IsSet(const glm::vec3& v) noexcept { return glm::dot(v, v) >= kMinSquaredLength; }
bool UIStyle::IsSet(const glm::vec4& v) noexcept { return glm::dot(v, v) >= kMinSquaredLength; }

// Lays b over a field by field, so the right operand wins wherever it sets something and the order
// of operands matters. Empty strings and a duration of 0 leave the value of a.
UIStyle operator+(const UIStyle& a, const UIStyle& b) {
  UIStyle r;
  r.OffsetMin = UIStyle::IsSet(b.OffsetMin) ? b.OffsetMin : a.OffsetMin;
  r.OffsetMax = UIStyle::IsSet(b.OffsetMax) ? b.OffsetMax : a.OffsetMax;
  r.Scale = UIStyle::IsSet(b.Scale) ? b.Scale : a.Scale;
  r.Sprite = !b.Sprite.empty() ? b.Sprite : a.Sprite;
  r.Color = UIStyle::IsSet(b.Color) ? b.Color : a.Color;
  r.TransitionDuration = b.TransitionDuration != 0.0f ? b.TransitionDuration : a.TransitionDuration;
  r.TransitionInterpolation =
      !b.TransitionInterpolation.empty() ? b.TransitionInterpolation : a.TransitionInterpolation;
  r.BeginSound = !b.BeginSound.empty() ? b.BeginSound : a.BeginSound;
  r.EndSound = !b.EndSound.empty() ? b.EndSound : a.EndSound;
  return r;
}

UIStyle UIStyle::Lerp(const UIStyle& a, const UIStyle& b, float t) {
  // Starting from b means that the sprite, sounds and interpolation address switch over at once,
  // even at t = 0. The numeric fields are blended without clamping t, so a curve value of 1.2
  // takes a scale going from 1 to 2 up to 2.2.
  UIStyle r = b;
  r.OffsetMin = a.OffsetMin + (b.OffsetMin - a.OffsetMin) * t;
  r.OffsetMax = a.OffsetMax + (b.OffsetMax - a.OffsetMax) * t;
  r.Scale = a.Scale + (b.Scale - a.Scale) * t;
  r.Color = a.Color + (b.Color - a.Color) * t;
  r.TransitionDuration = a.TransitionDuration + (b.TransitionDuration - a.TransitionDuration) * t;
  return r;
}

void UIStyle::Reflect(Zr::ClassBuilder<UIStyle>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyle")
      .Field<&UIStyle::OffsetMin>("OffsetMin")
      .Field<&UIStyle::OffsetMax>("OffsetMax")
      .Field<&UIStyle::Scale>("Scale")
      .Field<&UIStyle::Sprite>("Sprite")
      .Field<&UIStyle::Color>("Color")
      .Field<&UIStyle::TransitionDuration>("TransitionDuration")
      .Field<&UIStyle::TransitionInterpolation>("TransitionInterpolation")
      .Field<&UIStyle::BeginSound>("BeginSound")
      .Field<&UIStyle::EndSound>("EndSound");
}

void UIStyleInterpolation::Reflect(Zr::ClassBuilder<UIStyleInterpolation>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyleInterpolation")
      .Field<&UIStyleInterpolation::m_curve>("m_curve");
}

// A failed load is logged and returned as null instead of thrown, and CurveOf passes that on as no
// curve, which leaves the transition linear.
std::shared_ptr<UIStyleInterpolation> LoadInterpolation(const Zr::Engine::Behaviour& owner,
                                                        const std::string& address) {
  try {
    return owner.GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(address)->As<UIStyleInterpolation>();
  } catch (const std::exception& e) {
    owner.GetWorld().Log().Error(
        fmt::format("Interpolation '{0}' of '{1}' cannot be used: {2}", address, owner.Name(), e.what()));
    return nullptr;
  }
}

// Splits on the first call and keeps the result, so a later change to Selector is not picked up.
// Null stands for an empty selector, while one made only of blanks or slashes gives an empty list;
// Matches rejects both.
const std::vector<std::string>* UIStyleElementSelector::SplitPath() const {
  if (!m_split) {
    m_split = true;
    if (!Selector.empty()) {
      const auto first = Selector.find_first_not_of(" \t\r\n");
      const auto last = Selector.find_last_not_of(" \t\r\n");
      const std::string trimmed =
          first == std::string::npos ? std::string() : Selector.substr(first, last - first + 1);
      std::vector<std::string> parts;
      std::size_t start = 0;
      for (;;) {
        const auto slash = trimmed.find('/', start);
        std::string part =
            trimmed.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty parts are dropped, so " card//title/ " becomes card and title.
        if (!part.empty()) parts.push_back(std::move(part));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      m_path = std::move(parts);
    }
  }
  return m_path ? &*m_path : nullptr;
}

void UIStyleElementSelector::Reflect(Zr::ClassBuilder<UIStyleElementSelector>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyleElementSelector")
      .Field<&UIStyleElementSelector::Selector>("Selector")
      .Field<&UIStyleElementSelector::Style>("Style");
}

void UIStyleSheet::Reflect(Zr::ClassBuilder<UIStyleSheet>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyleSheet").Field<&UIStyleSheet::m_selectors>("m_selectors");
}

// --- UIStyleContainer ---------------------------------------------------------------------------

void UIStyleContainer::SetStyleSheets(std::vector<std::string> addresses) {
  m_styleSheets = std::move(addresses);
}

const std::vector<const UIStyleElementSelector*>& UIStyleContainer::Selectors() const {
  // The cache is keyed on the address list itself, so SetStyleSheets needs no reset of its own.
  if (m_loadedFrom == m_styleSheets) return m_selectors;
  // Recorded before loading, so an address that fails is logged once and not tried again until the
  // list changes.
  m_loadedFrom = m_styleSheets;
  m_sheets.clear();
  m_selectors.clear();
  for (const std::string& address : m_styleSheets) {
    try {
      auto sheet = GetWorld().Assets().Load<Zr::Engine::ObjectAsset>(address)->As<UIStyleSheet>();
      // Turns an asset of another type into an exception, so the handler below logs it and the
      // remaining sheets still load.
      if (!sheet) throw Zr::InvalidCastException("not a style sheet");
      m_sheets.push_back(sheet);
    } catch (const std::exception& e) {
      GetWorld().Log().Error(
          fmt::format("Style sheet '{0}' of '{1}' cannot be used: {2}", address, Name(), e.what()));
    }
  }
  // The stored pointers lead into the sheets, which m_sheets keeps alive. Sheet order and then
  // selector order decide precedence, because UpdateStyle lets later matches win.
  for (const auto& sheet : m_sheets)
    for (const UIStyleElementSelector& selector : sheet->Selectors()) m_selectors.push_back(&selector);
  return m_selectors;
}

void UIStyleContainer::Reflect(Zr::ClassBuilder<UIStyleContainer>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyleContainer")
      .Base<Zr::Engine::Behaviour>()
      .Field<&UIStyleContainer::m_styleSheets>("m_styleSheets");
}

// --- UIStyleElement -----------------------------------------------------------------------------

Zr::MulticastDelegate<void(const UIStyle&, const UIStyle&)>& UIStyleElement::OnTransitionStart() {
  // One event serves all elements, so a listener hears of every transition that is not an initial
  // one.
  static Zr::MulticastDelegate<void(const UIStyle&, const UIStyle&)> event;
  return event;
}

void UIStyleElement::Reflect(Zr::ClassBuilder<UIStyleElement>& c) {
  c.Name("ZibbleRaiders.UI.StyleSystem.UIStyleElement")
      .Base<Zr::Engine::Behaviour>()
      .Field<&UIStyleElement::classList>("classList");
}

Zr::Engine::UI::Graphic* UIStyleElement::GetGraphic() {
  // The flag also remembers that nothing was found, so the search runs once, and a graphic added
  // afterwards is not noticed.
  if (!m_graphicLooked) {
    m_graphicLooked = true;
    m_graphic = GetComponent<Zr::Engine::UI::Graphic>();
  }
  return m_graphic.Get();
}

// Runs once per element, before any style is applied, because what it reads from the transform and
// graphic becomes the base of every later style.
void UIStyleElement::Init() {
  if (m_isInit) return;
  m_isInit = true;
  UIStyle style;
  if (const auto* rect = dynamic_cast<const Zr::Engine::RectTransform*>(&GetTransform())) {
    style.OffsetMin = glm::vec3(rect->OffsetMin(), 0.0f);
    style.OffsetMax = glm::vec3(rect->OffsetMax(), 0.0f);
  }
  style.Scale = GetTransform().LocalScale();
  if (Zr::Engine::UI::Graphic* graphic = GetGraphic()) {
    style.Color = graphic->Color();
    if (const auto* image = dynamic_cast<const Zr::Engine::UI::Image*>(graphic))
      style.Sprite = image->Sprite();
  }
  m_defaultStyle = m_currentStyle = m_prevStyle = style;
  m_targetStyle = style;
  // With a duration of zero, Update finds nothing to animate until a transition is started.
  m_targetStyle.TransitionDuration = 0.0f;

  Zr::Engine::GameObject* parentObject = GetGameObject().Parent();
  if (parentObject) {
    // The search starts at the parent object, as starting at this one would find the element
    // itself. Registering in m_children is what lets the parent's UpdateStyle reach this element.
    if (UIStyleElement* parent = parentObject->GetComponentInParent<UIStyleElement>(true)) {
      m_parent = parent;
      parent->m_children.emplace_back(this);
    }
  }
  m_styleContainer = GetGameObject().GetComponentInParent<UIStyleContainer>(true);
  // The element goes on working without a container; it then keeps its default style.
  if (!m_styleContainer)
    Zr::Log(Zr::LogLevel::Assert, fmt::format("Could not get UIStyleContainer for {0}.{1} ",
                                              parentObject ? parentObject->Name() : std::string(), Name()));
}

// Returns true only if the list really changed; adding a class that is present or removing one
// that is absent does no restyling.
bool UIStyleElement::EnableInClassList(const std::string& state, bool enable) {
  Init();
  auto it = std::find(classList.begin(), classList.end(), state);
  if (enable == (it != classList.end())) return false;
  if (enable)
    classList.push_back(state);
  else
    classList.erase(it);
  UpdateStyle(false);
  return true;
}

void UIStyleElement::OnEnable() {
  Init();
  // An initial update is shown at once, without a transition or an event.
  UpdateStyle(true);
}

bool UIStyleElement::Matches(const UIStyleElementSelector& selector) const {
  if (selector.Selector == ".") return true;
  const std::vector<std::string>* parts = selector.SplitPath();
  if (!parts || parts->empty()) return false;
  // The path from the outermost style element down to this one; one element consumes at most
  // one part, and there is no back-tracking.
  thread_local std::vector<const UIStyleElement*> path;
  // The buffer is reused between calls and still holds the previous path.
  path.clear();
  for (const UIStyleElement* e = this; e; e = e->m_parent.Get()) path.push_back(e);
  std::size_t index = 0;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto& classes = (*it)->classList;
    if (std::find(classes.begin(), classes.end(), (*parts)[index]) == classes.end()) continue;
    // The last part has to be matched by this element itself. If a parent and its child both carry
    // card, the selector card is used up by the parent and does not match the child.
    if (++index == parts->size()) return *it == this;
  }
  return false;
}

// Builds the style afresh from the default each time, so a class that was removed leaves no trace
// of its selector behind.
void UIStyleElement::UpdateStyle(bool isInitial) {
  UIStyle style = m_defaultStyle;
  std::uint32_t hash = 6917;
  if (const UIStyleContainer* container = m_styleContainer.Get()) {
    for (const UIStyleElementSelector* selector : container->Selectors()) {
      if (!Matches(*selector)) continue;
      style = style + selector->Style;
      // The hash identifies the matching selectors and their order by address. If it is unchanged,
      // a running transition is left alone instead of being restarted.
      hash = hash * 31u + static_cast<std::uint32_t>(std::hash<const void*>{}(selector));
    }
  }
  if (isInitial || static_cast<std::int32_t>(hash) != m_styleHash) {
    m_styleHash = static_cast<std::int32_t>(hash);
    StartStyleTransition(style, isInitial);
  }
  std::erase_if(m_children, [](const Zr::Engine::Ref<UIStyleElement>& c) { return !c.Alive(); });
  const auto children = m_children;  // a restyle may register more children
  // Children are visited even when this style stayed the same, since their selectors can depend on
  // the class that changed here.
  for (const auto& child : children)
    if (UIStyleElement* c = child.Get()) c->UpdateStyle(isInitial);
}

// Failed loads are cached as null too, so each address is tried and logged once per element.
const Zr::Engine::AnimationCurve* UIStyleElement::CurveOf(const UIStyle& style) {
  if (style.TransitionInterpolation.empty()) return nullptr;
  auto it = m_curves.find(style.TransitionInterpolation);
  if (it == m_curves.end())
    it = m_curves
             .emplace(style.TransitionInterpolation, LoadInterpolation(*this, style.TransitionInterpolation))
             .first;
  return it->second ? &it->second->Curve() : nullptr;
}

void UIStyleElement::StartStyleTransition(const UIStyle& target, bool isInitial) {
  // The look on screen is the starting point, so a transition interrupted halfway goes on from
  // there without a jump. The copy is needed because Apply overwrites m_currentStyle.
  const UIStyle previous = m_currentStyle;
  m_prevStyle = previous;
  m_targetStyle = target;
  m_transitionTime = 0.0f;
  if (!isInitial) {
    OnTransitionStart().Invoke(previous, m_targetStyle);
    if (m_targetStyle.TransitionDuration > std::numeric_limits<float>::denorm_min()) return;
  }
  // Moving the time to the end keeps Update from animating a change that is applied right here.
  m_transitionTime = m_targetStyle.TransitionDuration;
  UIStyle shown = m_targetStyle;
  // Evaluating the curve at 1 gives the same end state that Update would reach, even for a curve
  // that does not end on 1.
  if (const Zr::Engine::AnimationCurve* curve = CurveOf(shown))
    shown = UIStyle::Lerp(previous, shown, curve->Evaluate(1.0f));
  Apply(shown);
}

void UIStyleElement::Update() {
  const float duration = m_targetStyle.TransitionDuration;
  // Returns when the transition is over, and also keeps a zero duration away from the division
  // below. With 0.2 of 0.5 seconds elapsed, t is 0.4 before the curve is applied.
  if (!(m_transitionTime < duration)) return;
  m_transitionTime += GetWorld().Time().DeltaTime;
  float t = std::clamp(m_transitionTime / duration, 0.0f, 1.0f);
  if (const Zr::Engine::AnimationCurve* curve = CurveOf(m_targetStyle)) t = curve->Evaluate(t);
  Apply(UIStyle::Lerp(m_prevStyle, m_targetStyle, t));
}

void UIStyleElement::Apply(const UIStyle& style) {
  // Recorded on every step, so that a new transition can start from a half-blended look.
  m_currentStyle = style;
  if (auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&GetTransform())) {
    rect->SetOffsetMin(glm::vec2(style.OffsetMin));
    rect->SetOffsetMax(glm::vec2(style.OffsetMax));
  }
  GetTransform().SetLocalScale(style.Scale);
  if (Zr::Engine::UI::Graphic* graphic = GetGraphic()) {
    graphic->SetColor(style.Color);
    // An empty sprite leaves the image as it is instead of clearing it.
    if (auto* image = dynamic_cast<Zr::Engine::UI::Image*>(graphic); image && !style.Sprite.empty())
      image->SetSprite(style.Sprite);
  }
}

}  // namespace ZibbleRaiders::UI::StyleSystem
