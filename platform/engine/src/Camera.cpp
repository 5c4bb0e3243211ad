/*
 * Turns a camera's settings and its Transform into view and projection matrices, and converts
 * points between world, viewport and screen space. While enabled, the camera is registered with
 * the world's RenderSystem, which also does the drawing. The conversions share HalfExtent, the
 * half size of the visible area at a given distance, and Aspect. Pixel sizes come from the target
 * texture if one is set, otherwise from the world's screen. Setters throw on bad values, while
 * loaded fields are checked again where the projection needs it.
 */
#include "Engine/Camera.h"

#include "Engine/RenderSystem.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace Zr::Engine {

namespace {
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
// Authored fields skip the setters' checks.
float SafeNear(float v) { return Positive(v) ? v : 0.3f; }
}  // namespace

void Camera::Reflect(Zr::ClassBuilder<Camera>& c) {
  c.Name("Engine.Camera")
      .Base<Behaviour>()
      .Field<&Camera::m_fieldOfView>("m_fieldOfView")
      .Field<&Camera::m_nearClipPlane>("m_nearClipPlane")
      .Field<&Camera::m_farClipPlane>("m_farClipPlane")
      .Field<&Camera::m_orthographic>("m_orthographic")
      .Field<&Camera::m_orthographicSize>("m_orthographicSize")
      .Field<&Camera::m_clearFlags>("m_clearFlags")
      .Field<&Camera::m_backgroundColor>("m_backgroundColor")
      .Field<&Camera::m_cullingMask>("m_cullingMask")
      .Field<&Camera::m_depth>("m_depth")
      .Field<&Camera::m_rendererIndex>("m_rendererIndex");
}

// The stored value overrides the ratio that Aspect() takes from the pixel size. Zero, which
// Aspect() reads as no override, is refused here.
void Camera::SetAspect(float aspect) {
  if (!Positive(aspect))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Aspect {0} is not positive", aspect));
  m_aspect = aspect;
}

void Camera::OnEnable() { GetWorld().Subsystem<RenderSystem>().Add(*this); }
void Camera::OnDisable() { GetWorld().Subsystem<RenderSystem>().Remove(*this); }

void Camera::Render() {
  if (!IsAttached()) return;
  GetWorld().Subsystem<RenderSystem>().RenderCamera(*this, m_targetTexture.get());
}

void Camera::SetFieldOfView(float degrees) {
  // HalfExtent takes the tangent of half this angle, which grows without bound as the angle nears
  // 180 degrees.
  if (!Positive(degrees) || degrees >= 180.0f)
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Field of view {0} is not between 0 and 180 degrees", degrees));
  m_fieldOfView = degrees;
}

void Camera::SetNearClipPlane(float distance) {
  // The check uses the current far plane, so order matters when both change: going from 0.3-10 to
  // 20-100, set far first, because near 20 is refused while far is still 10.
  if (!Positive(distance) || distance >= m_farClipPlane)
    throw Zr::ArgumentOutOfRangeException(fmt::format(
        "Near clip plane {0} must be positive and closer than the far one ({1})", distance, m_farClipPlane));
  m_nearClipPlane = distance;
}

void Camera::SetFarClipPlane(float distance) {
  // Mirrors the near check: going from 20-100 to 1-10, set near first.
  if (!Positive(distance) || distance <= m_nearClipPlane)
    throw Zr::ArgumentOutOfRangeException(
        fmt::format("Far clip plane {0} must be farther than the near one ({1})", distance, m_nearClipPlane));
  m_farClipPlane = distance;
}

// The size is half the visible height: 5 shows 10 world units from bottom to top.
void Camera::SetOrthographicSize(float size) {
  if (!Positive(size))
    throw Zr::ArgumentOutOfRangeException(fmt::format("Orthographic size {0} is not positive", size));
  m_orthographicSize = size;
}

int Camera::PixelWidth() const noexcept {
  return m_targetTexture ? m_targetTexture->Width() : GetWorld().ScreenWidth();
}
int Camera::PixelHeight() const noexcept {
  return m_targetTexture ? m_targetTexture->Height() : GetWorld().ScreenHeight();
}
float Camera::Aspect() const noexcept {
  if (m_aspect > 0.0f) return m_aspect;
  // Casting before dividing keeps the fraction: 1920 x 1080 gives 1.78, where integer division
  // would give 1.
  return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight());
}

// With a 60 degree field of view at distance 10, half the height is 10 * tan(30) = 5.77. An
// orthographic camera ignores the distance.
glm::vec2 Camera::HalfExtent(float distance) const noexcept {
  const float halfHeight =
      m_orthographic ? m_orthographicSize : distance * std::tan(glm::radians(m_fieldOfView) * 0.5f);
  return {halfHeight * Aspect(), halfHeight};
}

glm::mat4 Camera::WorldToCameraMatrix() const {
  const Transform& t = GetTransform();
  // The pose is built from rotation and position alone, so the Transform's scale does not distort
  // the view.
  glm::mat4 pose = glm::mat4_cast(t.Rotation());
  pose[3] = glm::vec4(t.Position(), 1.0f);
  // The camera looks along its local +z, but the projection expects the view along -z. The flip
  // puts a point 5 units ahead at z = -5.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

glm::mat4 Camera::ProjectionMatrix() const {
  const float nearPlane = SafeNear(m_nearClipPlane);
  // A far plane that is not beyond the near one would give a degenerate depth range. Near 0.3 with
  // far 0 becomes 0.3 to 0.6.
  const float farPlane = m_farClipPlane > nearPlane ? m_farClipPlane : nearPlane * 2.0f;
  if (m_orthographic) {
    const glm::vec2 h = HalfExtent(0.0f);
    return glm::ortho(-h.x, h.x, -h.y, h.y, nearPlane, farPlane);
  }
  return glm::perspective(glm::radians(m_fieldOfView), Aspect(), nearPlane, farPlane);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& position) const {
  const Transform& t = GetTransform();
  const glm::vec3 local = glm::inverse(t.Rotation()) * (position - t.Position());
  const float depth = local.z;
  // At depth zero the perspective half extent is zero too, so x and y have no answer and become
  // NaN instead of being divided.
  if (!m_orthographic && depth == 0.0f) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, 0.0f};
  }
  // Perspective: the frustum's half extent at that depth; a negative depth mirrors x and y.
  const glm::vec2 h = HalfExtent(depth);
  // Maps -h..h to 0..1, with the view's centre at 0.5. At orthographic size 5, a local y of 2.5
  // gives 2.5 / 5 * 0.5 + 0.5 = 0.75.
  return {local.x / h.x * 0.5f + 0.5f, local.y / h.y * 0.5f + 0.5f, depth};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& position) const {
  const glm::vec3 v = WorldToViewportPoint(position);
  return {v.x * static_cast<float>(PixelWidth()), v.y * static_cast<float>(PixelHeight()), v.z};
}

// Inverse of WorldToViewportPoint, with z as the distance along the camera's forward axis: y =
// 0.75 at size 5 gives 0.5 * 5 = 2.5.
glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& position) const {
  const Transform& t = GetTransform();
  const glm::vec2 h = HalfExtent(position.z);
  const glm::vec3 local((position.x * 2.0f - 1.0f) * h.x, (position.y * 2.0f - 1.0f) * h.y, position.z);
  return t.Position() + t.Rotation() * local;
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& position) const {
  return ViewportToWorldPoint({position.x / static_cast<float>(PixelWidth()),
                               position.y / static_cast<float>(PixelHeight()), position.z});
}

Ray Camera::ViewportPointToRay(const glm::vec2& position) const {
  const Transform& t = GetTransform();
  // The ray starts on the near plane. SafeNear keeps that distance above zero, so in perspective
  // the origin differs from the camera's position and the difference can be normalized.
  const glm::vec3 origin = ViewportToWorldPoint({position, SafeNear(m_nearClipPlane)});
  const glm::vec3 forward = t.Rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
  return {origin, m_orthographic ? forward : glm::normalize(origin - t.Position())};
}

Ray Camera::ScreenPointToRay(const glm::vec2& position) const {
  return ViewportPointToRay(
      {position.x / static_cast<float>(PixelWidth()), position.y / static_cast<float>(PixelHeight())});
}

}  // namespace Zr::Engine
