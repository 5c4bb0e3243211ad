#pragma once
// Styles: partial looks that style sheets give to selectors of class names. A style sets only
// the fields that are set in it (see IsSet); combining styles takes each field from the later
// one when it sets it.
#include <Engine/AnimationCurve.h>
#include <Engine/GameObject.h>
#include <Zr/Reflection.h>

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZibbleRaiders::UI::StyleSystem {

// Assets are referred to by address; an empty address is none.
struct UIStyle {
  glm::vec3 OffsetMin{0.0f};  // lower-left offset from the anchors (x and y applied)
  glm::vec3 OffsetMax{0.0f};  // upper-right offset (x and y applied)
  glm::vec3 Scale{0.0f};
  std::string Sprite;
  glm::vec4 Color{0.0f};
  float TransitionDuration = 0.0f;      // seconds
  std::string TransitionInterpolation;  // a UIStyleInterpolation asset
  std::string BeginSound, EndSound;     // sound events

  // A vector or the colour is set when its squared length is at least 1e-10, a reference when
  // it is not empty, the duration when it is not exactly 0.
  static bool IsSet(const glm::vec3& v) noexcept;
  static bool IsSet(const glm::vec4& v) noexcept;

  // Each field from `b` when set there, else from `a`.
  friend UIStyle operator+(const UIStyle& a, const UIStyle& b);
  // Offsets, scale, colour and duration a + (b - a) * t without clamping; the references of b.
  static UIStyle Lerp(const UIStyle& a, const UIStyle& b, float t);

  static void Reflect(Zr::ClassBuilder<UIStyle>& c);
};

// The easing of a style's transition: a curve from 0..1 to a factor.
class UIStyleInterpolation {
 public:
  const Zr::Engine::AnimationCurve& Curve() const noexcept { return m_curve; }
  static void Reflect(Zr::ClassBuilder<UIStyleInterpolation>& c);

 private:
  Zr::Engine::AnimationCurve m_curve = Zr::Engine::AnimationCurve::Linear(0, 0, 1, 1);
};

// The interpolation asset at `address` for `owner`; null, with the reason logged to the
// owner's world, when it cannot be loaded.
std::shared_ptr<UIStyleInterpolation> LoadInterpolation(const Zr::Engine::Behaviour& owner,
                                                        const std::string& address);

struct UIStyleElementSelector {
  // Class names separated by "/", or "." for every element.
  std::string Selector;
  UIStyle Style;

  // None for an empty selector; else the trimmed selector split at "/" without empty parts.
  // Computed once.
  const std::vector<std::string>* SplitPath() const;
  static void Reflect(Zr::ClassBuilder<UIStyleElementSelector>& c);

 private:
  mutable bool m_split = false;
  mutable std::optional<std::vector<std::string>> m_path;
};

class UIStyleSheet {
 public:
  const std::vector<UIStyleElementSelector>& Selectors() const noexcept { return m_selectors; }
  static void Reflect(Zr::ClassBuilder<UIStyleSheet>& c);

 private:
  std::vector<UIStyleElementSelector> m_selectors;
};

struct UIStyleConstants {
  static constexpr const char* Pressed = ":pressed";
  static constexpr const char* Disabled = ":disabled";
};

}  // namespace ZibbleRaiders::UI::StyleSystem
