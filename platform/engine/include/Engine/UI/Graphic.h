#pragma once
// Drawable interface elements on rect transforms below a canvas. Everything here is plain data a
// render backend reads (colour, tint, sprite address, the canvas's sorting order, clip rects);
// headless runs use the same state for hit testing and layout.
#include "Engine/Canvas.h"
#include "Engine/RectTransform.h"
#include "Engine/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <string>

namespace Zr::Engine::UI {

// Something drawn in its rect transform's rectangle.
class Graphic : public Behaviour {
 public:
  const glm::vec4& Color() const noexcept { return m_color; }
  void SetColor(const glm::vec4& color) noexcept { m_color = color; }
  // Whether pointers can hit it (it then blocks what lies below).
  bool RaycastTarget() const noexcept { return m_raycastTarget; }
  void SetRaycastTarget(bool target) noexcept { m_raycastTarget = target; }

  // A colour the selectable controls fade in for their states; drawn multiplied with Color().
  const glm::vec4& Tint() const noexcept { return m_tint; }
  // Moves the tint to `target` over `duration` seconds (at once for 0), in real or game time.
  void CrossFadeColor(const glm::vec4& target, float duration, bool ignoreTimeScale = true);
  // Colour x tint, alpha also x the enclosing canvas groups' alpha.
  glm::vec4 DrawColor() const;

  RectTransform* GetRectTransform() const noexcept;
  // The nearest canvas at or above its object; null when there is none.
  Canvas* GetCanvas() const;
  // The screen rectangle (pixels) the masks above it clip it to; none when nothing clips it.
  std::optional<Zr::Engine::Rect> ScreenClipRect() const;
  // Whether a screen point falls in its rectangle and inside the masks above it.
  bool ContainsScreenPoint(glm::vec2 screen) const;

  static void Reflect(Zr::ClassBuilder<Graphic>& c);

 protected:
  Graphic() = default;
  void Update() override;

 private:
  glm::vec4 m_color{1.0f};
  bool m_raycastTarget = true;
  glm::vec4 m_tint{1.0f};
  glm::vec4 m_tintFrom{1.0f}, m_tintTo{1.0f};
  float m_fadeDuration = 0.0f, m_fadeElapsed = 0.0f;
  bool m_fadeRealTime = true;
};

// A sprite (by asset address; none draws a plain rectangle of its colour).
class Image final : public Graphic {
 public:
  const std::string& Sprite() const noexcept { return m_sprite; }
  void SetSprite(std::string address) { m_sprite = std::move(address); }
  // A texture made at run time (a render target, a rendered preview): drawn whole in place of
  // the sprite while set.
  const std::shared_ptr<Texture>& RuntimeTexture() const noexcept { return m_texture; }
  void SetTexture(std::shared_ptr<Texture> texture) { m_texture = std::move(texture); }
  static void Reflect(Zr::ClassBuilder<Image>& c);

 private:
  std::string m_sprite;
  std::shared_ptr<Texture> m_texture;
};

// Clips the graphics below it to its own rectangle, for drawing and for pointers.
class RectMask2D final : public Behaviour {
 public:
  // Its rectangle in screen pixels (axis-aligned bounds); none outside a canvas.
  std::optional<Zr::Engine::Rect> ScreenRect() const;
  static void Reflect(Zr::ClassBuilder<RectMask2D>& c);
};

// Helpers between screen pixels and rect transforms below a canvas.
struct ScreenSpace {
  // The nearest canvas at or above `object`, or null.
  static Canvas* CanvasOf(const GameObject& object);
  // `screen` in the rect's own local space; false when the rect is under no canvas.
  static bool ScreenToLocal(const RectTransform& rect, glm::vec2 screen, glm::vec2& local);
  // The rect's centre in screen pixels; false when the rect is under no canvas.
  static bool CenterOnScreen(const RectTransform& rect, glm::vec2& screen);
  // Axis-aligned screen bounds of the rect; none when it is under no canvas.
  static std::optional<Zr::Engine::Rect> ScreenBounds(const RectTransform& rect);
};

}  // namespace Zr::Engine::UI
