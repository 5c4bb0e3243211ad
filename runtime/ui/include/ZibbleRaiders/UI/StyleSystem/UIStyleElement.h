#pragma once
// Styled screen elements. Screens switch class names on elements (EnableInClassList); an
// element's look is its own default look plus the style of every selector of its container's
// sheets that matches it, in sheet order, and a change of the matching set animates from the
// current look to the new one on the frame loop.
#include "ZibbleRaiders/UI/StyleSystem/UIStyle.h"

#include <Engine/Ref.h>
#include <Engine/UI/Graphic.h>
#include <Zr/Delegate.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZibbleRaiders::UI::StyleSystem {

// At the top of a styled hierarchy: the style sheets (by address) its elements use.
class UIStyleContainer final : public Zr::Engine::Behaviour {
 public:
  // Every selector of every sheet, sheets in list order, selectors in sheet order. A sheet that
  // cannot be loaded is logged once and left out.
  const std::vector<const UIStyleElementSelector*>& Selectors() const;
  void SetStyleSheets(std::vector<std::string> addresses);
  static void Reflect(Zr::ClassBuilder<UIStyleContainer>& c);

 private:
  std::vector<std::string> m_styleSheets;
  mutable std::vector<std::string> m_loadedFrom;
  mutable std::vector<std::shared_ptr<UIStyleSheet>> m_sheets;
  mutable std::vector<const UIStyleElementSelector*> m_selectors;
};

class UIStyleElement : public Zr::Engine::Behaviour {
 public:
  // Adds (or removes) a class. False when the class already is (or is not) in the list: nothing
  // changes then. Otherwise the element and its descendants restyle and the call returns true.
  bool EnableInClassList(const std::string& state, bool enable);
  const std::vector<std::string>& ClassList() const noexcept { return classList; }
  const std::vector<Zr::Engine::Ref<UIStyleElement>>& Children() const noexcept { return m_children; }
  UIStyleElement* Parent() const noexcept { return m_parent.Get(); }

  const UIStyle& CurrentStyle() const noexcept { return m_currentStyle; }
  const UIStyle& TargetStyle() const noexcept { return m_targetStyle; }
  bool IsTransitionRunning() const noexcept { return m_transitionTime < m_targetStyle.TransitionDuration; }

  // Raised with (previous style, target style) when a transition starts (not for initial looks).
  static Zr::MulticastDelegate<void(const UIStyle&, const UIStyle&)>& OnTransitionStart();

  static void Reflect(Zr::ClassBuilder<UIStyleElement>& c);

 protected:
  void Awake() override { Init(); }
  // Restyles itself and its descendants at once (an initial styling).
  void OnEnable() override;
  void Update() override;

  std::vector<std::string> classList;

 private:
  void Init();
  void UpdateStyle(bool isInitial);
  bool Matches(const UIStyleElementSelector& selector) const;
  void StartStyleTransition(const UIStyle& target, bool isInitial);
  void Apply(const UIStyle& style);
  // The curve of a style's interpolation asset; null when it has none.
  const Zr::Engine::AnimationCurve* CurveOf(const UIStyle& style);
  Zr::Engine::UI::Graphic* GetGraphic();

  bool m_isInit = false;
  UIStyle m_defaultStyle;
  Zr::Engine::Ref<UIStyleContainer> m_styleContainer;
  std::vector<Zr::Engine::Ref<UIStyleElement>> m_children;
  Zr::Engine::Ref<UIStyleElement> m_parent;
  float m_transitionTime = 0.0f;
  UIStyle m_currentStyle, m_prevStyle, m_targetStyle;
  std::int32_t m_styleHash = 0;
  Zr::Engine::Ref<Zr::Engine::UI::Graphic> m_graphic;
  bool m_graphicLooked = false;
  std::map<std::string, std::shared_ptr<UIStyleInterpolation>> m_curves;
};

}  // namespace ZibbleRaiders::UI::StyleSystem
