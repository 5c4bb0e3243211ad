#pragma once
// A camera: projection maths, and what the render pipeline needs to draw it (clear, culling
// mask, depth order, renderer index, target texture).
//
// It looks along its transform's forward (local +Z) with local +Y up and +X to the right; the
// transform's scale is ignored. Viewport points run from (0, 0) at the lower left to (1, 1) at
// the upper right of the screen; screen points are the same in pixels of the world's screen
// size. The z of both is the distance in front of the camera along its forward, in world units
// (negative behind it). Perspective x and y of a point behind the camera come out mirrored, and
// a point in the camera's own plane (z = 0) has no viewport position: its x and y are NaN.
#include "Engine/GameObject.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>

namespace Zr::Engine {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

struct Ray {
  glm::vec3 Origin{0.0f};
  glm::vec3 Direction{0.0f, 0.0f, 1.0f};  // unit length
  glm::vec3 GetPoint(float distance) const noexcept { return Origin + Direction * distance; }
};

class Camera final : public Behaviour {
 public:
  // The vertical field of view in degrees, in (0, 180); default 60.
  float FieldOfView() const noexcept { return m_fieldOfView; }
  void SetFieldOfView(float degrees);
  // Both positive, near closer than far; defaults 0.3 and 1000. Only the projection matrix
  // uses them: the point mappings cover every depth.
  float NearClipPlane() const noexcept { return m_nearClipPlane; }
  float FarClipPlane() const noexcept { return m_farClipPlane; }
  void SetNearClipPlane(float distance);
  void SetFarClipPlane(float distance);
  bool Orthographic() const noexcept { return m_orthographic; }
  void SetOrthographic(bool orthographic) noexcept { m_orthographic = orthographic; }
  // Half the view's height in world units when orthographic; positive, default 5.
  float OrthographicSize() const noexcept { return m_orthographicSize; }
  void SetOrthographicSize(float size);

  // The target texture's size when it has one, else the world's screen size.
  int PixelWidth() const noexcept;
  int PixelHeight() const noexcept;
  // Width / height of the pixels, unless set.
  float Aspect() const noexcept;
  // Throws Zr::ArgumentOutOfRangeException unless positive; ResetAspect goes back to the pixels'.
  void SetAspect(float aspect);
  void ResetAspect() noexcept { m_aspect = 0.0f; }

  // --- drawing ---------------------------------------------------------------------------
  CameraClearFlags ClearFlags() const noexcept { return m_clearFlags; }
  void SetClearFlags(CameraClearFlags f) noexcept { m_clearFlags = f; }
  const glm::vec4& BackgroundColor() const noexcept { return m_backgroundColor; }
  void SetBackgroundColor(const glm::vec4& c) noexcept { m_backgroundColor = c; }
  // Layers the camera draws (bit n = layer n).
  std::uint32_t CullingMask() const noexcept { return m_cullingMask; }
  void SetCullingMask(std::uint32_t mask) noexcept { m_cullingMask = mask; }
  // Cameras render in increasing depth.
  float Depth() const noexcept { return m_depth; }
  void SetDepth(float d) noexcept { m_depth = d; }
  // Index of the pipeline's renderer this camera uses (-1: the default, index 0).
  int RendererIndex() const noexcept { return m_rendererIndex; }
  void SetRenderer(int index) noexcept { m_rendererIndex = index; }
  bool RenderShadows() const noexcept { return m_renderShadows; }
  void SetRenderShadows(bool on) noexcept { m_renderShadows = on; }
  // With a target the camera draws into it instead of the screen.
  const std::shared_ptr<RenderTexture>& TargetTexture() const noexcept { return m_targetTexture; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { m_targetTexture = std::move(texture); }
  // Per layer, the distance beyond which renderers of that layer are not drawn (0: the far plane).
  const std::array<float, 32>& LayerCullDistances() const noexcept { return m_layerCullDistances; }
  void SetLayerCullDistances(const std::array<float, 32>& d) noexcept { m_layerCullDistances = d; }
  // Renders this camera now (even while it is switched off), into its target or the screen.
  void Render();

  // Camera space is right-handed looking down -Z, as the render backend expects.
  glm::mat4 WorldToCameraMatrix() const;
  // Clip space with depth in [-1, 1].
  glm::mat4 ProjectionMatrix() const;

  glm::vec3 WorldToViewportPoint(const glm::vec3& position) const;
  glm::vec3 WorldToScreenPoint(const glm::vec3& position) const;
  // The inverse mappings: z is the distance in front of the camera.
  glm::vec3 ViewportToWorldPoint(const glm::vec3& position) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& position) const;
  // Starts on the near plane; perspective rays spread from the camera, orthographic ones run
  // along its forward.
  Ray ViewportPointToRay(const glm::vec2& position) const;
  Ray ScreenPointToRay(const glm::vec2& position) const;

  static void Reflect(Zr::ClassBuilder<Camera>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  glm::vec2 HalfExtent(float distance) const noexcept;

  float m_fieldOfView = 60.0f;
  float m_nearClipPlane = 0.3f;
  float m_farClipPlane = 1000.0f;
  bool m_orthographic = false;
  float m_orthographicSize = 5.0f;
  CameraClearFlags m_clearFlags = CameraClearFlags::Skybox;
  glm::vec4 m_backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
  std::uint32_t m_cullingMask = 0xFFFFFFFFu;
  float m_depth = 0.0f;
  int m_rendererIndex = -1;
  bool m_renderShadows = true;
  float m_aspect = 0.0f;
  std::shared_ptr<RenderTexture> m_targetTexture;
  std::array<float, 32> m_layerCullDistances{};
};

}  // namespace Zr::Engine
