/*
 * Keeps a box as centre and half size; growing it goes through the min and max corners and back,
 * while a transform works on centre and extents directly.
 */
#pragma once
// Axis-aligned boxes.
#include <glm/glm.hpp>

namespace Zr::Engine {

struct Bounds {
  glm::vec3 Center{0.0f};
  glm::vec3 Extents{0.0f};  // half the size

  glm::vec3 Min() const noexcept { return Center - Extents; }
  glm::vec3 Max() const noexcept { return Center + Extents; }
  glm::vec3 Size() const noexcept { return Extents * 2.0f; }
  static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) noexcept {
    return {(min + max) * 0.5f, (max - min) * 0.5f};
  }
  // A default box is the point at the origin, not an empty box, so growing from it keeps the
  // origin inside.
  void Encapsulate(const glm::vec3& p) noexcept {
    *this = FromMinMax(glm::min(Min(), p), glm::max(Max(), p));
  }
  void Encapsulate(const Bounds& b) noexcept {
    *this = FromMinMax(glm::min(Min(), b.Min()), glm::max(Max(), b.Max()));
  }
  bool Contains(const glm::vec3& p) const noexcept {
    auto d = glm::abs(p - Center);
    return d.x <= Extents.x && d.y <= Extents.y && d.z <= Extents.z;
  }
  // The box around this box moved by `m` (an affine matrix).
  Bounds Transformed(const glm::mat4& m) const noexcept {
    glm::vec3 c = glm::vec3(m * glm::vec4(Center, 1.0f));
    glm::mat3 a(m);
    // Absolute columns keep the extents from cancelling or turning negative: a quarter turn about
    // Z takes extents (2, 1, 0) to (1, 2, 0), not (-1, 2, 0).
    glm::vec3 e = glm::abs(a[0]) * Extents.x + glm::abs(a[1]) * Extents.y + glm::abs(a[2]) * Extents.z;
    return {c, e};
  }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace Zr::Engine
