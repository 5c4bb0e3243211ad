#pragma once
// A canvas: the root of a tree of rect transforms shown over the whole screen, or standing in the
// scene as a world-space panel.
//
// A root canvas (no canvas above it) drives its own RectTransform: its rect is the world's screen
// size divided by ScaleFactor(), and it is placed and scaled so that world units below it are
// screen pixels from the lower-left corner (when the canvas object is a root object). It follows
// the screen size at every layout pass, and at once on Awake and when its own settings change.
// A canvas below another one is laid out like any rect and uses its root's scale factor and
// pixel-perfect setting. A world-space root keeps the rect and transform it was given (scale
// factor 1: world units below it are its own units).
#include "Engine/Camera.h"
#include "Engine/RectTransform.h"
#include "Engine/Ref.h"

namespace Zr::Engine {

// Overlay: over the whole screen, driven by it. WorldSpace: a flat panel standing in the scene
// where its own transform puts it, seen and hit through its world camera.
enum class CanvasRenderMode {
  ScreenSpaceOverlay = 0,
  WorldSpace = 2,
};

enum class CanvasScaleMode {
  ConstantPixelSize = 0,    // the scale factor as set
  ScaleWithScreenSize = 1,  // from the reference resolution and the screen size
};

class Canvas final : public Behaviour, public ILayoutController {
 public:
  // The root's mode decides for a nested canvas.
  CanvasRenderMode RenderMode() const { return RootCanvas().m_renderMode; }
  void SetRenderMode(CanvasRenderMode mode);
  bool IsWorldSpace() const { return RenderMode() == CanvasRenderMode::WorldSpace; }
  // The camera a world-space canvas is seen through (the root's); null for an overlay.
  Camera* WorldCamera() const;
  void SetWorldCamera(Camera* camera);

  CanvasScaleMode ScaleMode() const noexcept { return m_scaleMode; }
  void SetScaleMode(CanvasScaleMode mode);
  // The factor in use (the root's). ConstantPixelSize: the one set (default 1).
  // ScaleWithScreenSize: 2^lerp(log2(screen width / reference width),
  // log2(screen height / reference height), MatchWidthOrHeight()).
  float ScaleFactor() const;
  // Throws Zr::ArgumentOutOfRangeException unless positive.
  void SetScaleFactor(float factor);
  // Default 800 x 600; throws Zr::ArgumentOutOfRangeException unless both are positive.
  const glm::vec2& ReferenceResolution() const noexcept { return m_referenceResolution; }
  void SetReferenceResolution(const glm::vec2& resolution);
  // 0 follows the width, 1 the height; clamped to [0, 1].
  float MatchWidthOrHeight() const noexcept { return m_matchWidthOrHeight; }
  void SetMatchWidthOrHeight(float match);
  bool PixelPerfect() const noexcept { return m_pixelPerfect; }
  void SetPixelPerfect(bool pixelPerfect) noexcept { m_pixelPerfect = pixelPerfect; }
  // Root canvases are drawn, and hit by pointers, in ascending sorting order (a higher one is
  // on top); a nested canvas uses its root's.
  int SortingOrder() const { return RootCanvas().m_sortingOrder; }
  void SetSortingOrder(int order) noexcept { m_sortingOrder = order; }

  bool IsRootCanvas() const;
  // The topmost canvas at or above this one.
  const Canvas& RootCanvas() const;

  // Between world space below the canvas and screen pixels (lower-left origin); the world
  // point of a screen point lies in the root canvas's plane. A world-space canvas maps through
  // its world camera: without one, or for a point behind it or a ray along the plane, the
  // result is NaN (nothing is hit there).
  glm::vec2 WorldToScreenPoint(const glm::vec3& position) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec2& position) const;
  // The rectangle of `rect` (a rect below this canvas) in its own local space; with pixel
  // perfect on, its corners moved to the nearest whole screen pixels.
  Zr::Engine::Rect PixelAdjustRect(const RectTransform& rect) const;

  void SetLayout(RectTransform& rect) override;

  static void Reflect(Zr::ClassBuilder<Canvas>& c);

 protected:
  void Awake() override;

 private:
  // Throws Zr::InvalidOperationException when the canvas's object has no RectTransform.
  const RectTransform& OwnRect() const;
  void Place();
  void Refresh();

  CanvasScaleMode m_scaleMode = CanvasScaleMode::ConstantPixelSize;
  float m_scaleFactor = 1.0f;
  glm::vec2 m_referenceResolution{800.0f, 600.0f};
  float m_matchWidthOrHeight = 0.0f;
  bool m_pixelPerfect = false;
  int m_sortingOrder = 0;
  CanvasRenderMode m_renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  Ref<Camera> m_worldCamera;
};

}  // namespace Zr::Engine
