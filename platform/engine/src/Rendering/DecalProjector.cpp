/*
 * Places a decal as a unit cube that the object's transform, stretched by the size and depth,
 * carries into the world. DecalToWorld is the shared step: WorldBounds boxes that cube, and
 * Prepare hands its inverse to the shader together with the fade. The setters keep sizes finite
 * and non-negative and the fade between 0 and 1. While enabled, the component is registered with
 * the world's RenderSystem.
 */
#include "Engine/DecalProjector.h"

#include "Engine/RenderSystem.h"
#include "Engine/Shader.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FieldAssets.h"

#include <Zr/Exceptions.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace Zr::Engine {

void DecalProjector::Reflect(Zr::ClassBuilder<DecalProjector>& c) {
  c.Name("Engine.DecalProjector")
      .Base<Behaviour>()
      .Field<&DecalProjector::m_material>("m_material")
      .Field<&DecalProjector::m_size>("m_size")
      .Field<&DecalProjector::m_depth>("m_depth")
      .Field<&DecalProjector::m_fadeFactor>("m_fadeFactor");
}

std::shared_ptr<Material> DecalProjector::GetMaterial() const { return Detail::Load(*this, m_material); }

void DecalProjector::SetMaterial(std::shared_ptr<Material> material) {
  m_material = AssetRef<Material>(std::move(material));
}

void DecalProjector::SetSize(const glm::vec2& size) {
  // Adding the two sides lets one test catch NaN or infinity in either; NaN would slip past the
  // comparisons with zero.
  if (!std::isfinite(size.x + size.y) || size.x < 0.0f || size.y < 0.0f)
    throw Zr::ArgumentOutOfRangeException("A decal's size is not a size");
  m_size = size;
}

void DecalProjector::SetDepth(float depth) {
  if (!std::isfinite(depth) || depth < 0.0f)
    throw Zr::ArgumentOutOfRangeException("A decal's depth is not a depth");
  m_depth = depth;
}

void DecalProjector::SetFadeFactor(float fade) noexcept {
  m_fadeFactor = fade > 0.0f ? std::min(fade, 1.0f) : 0.0f;  // NaN fails the comparison
}

glm::mat4 DecalProjector::DecalToWorld() const {
  // Scaling on the right applies size and depth in the object's own space, before its rotation and
  // position.
  return glm::scale(GetTransform().LocalToWorldMatrix(), glm::vec3(m_size, m_depth));
}

Bounds DecalProjector::WorldBounds() const {
  // Half extents of 0.5 around the origin make the unit cube that DecalToWorld expects.
  return Bounds{glm::vec3(0.0f), glm::vec3(0.5f)}.Transformed(DecalToWorld());
}

// Keeps a decal off its own hierarchy: a receiver under the same root is refused.
bool DecalProjector::MayReceive(const GameObject& receiver) const {
  const Transform& own = GetTransform().Root();
  // Unattached, the decal is its own root and lies on whatever is around it.
  return &own == &GetTransform() || &receiver.GetTransform().Root() != &own;
}

// Rebuilt on each call, so a moved transform is picked up. The returned sheet is the member
// itself, and the next call overwrites it.
const PropertySheet& DecalProjector::Prepare() {
  static const int worldToDecal = Shader::PropertyToID("_WorldToDecal");
  static const int fade = Shader::PropertyToID("_DecalFade");
  m_values.Sheet().SetMatrix(worldToDecal, glm::inverse(DecalToWorld()));
  m_values.SetFloat(fade, m_fadeFactor);
  return m_values.Sheet();
}

void DecalProjector::OnEnable() { GetWorld().Subsystem<RenderSystem>().Add(*this); }
void DecalProjector::OnDisable() { GetWorld().Subsystem<RenderSystem>().Remove(*this); }

}  // namespace Zr::Engine
