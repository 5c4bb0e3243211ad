#pragma once
// A decal: a material projected along the object's forward (+Z) onto the opaque surfaces inside
// its box (Size across, Depth along the projection, centred on the object). It follows the
// surfaces it lies on, uneven ground included, since those surfaces are drawn again with it.
// Only static scenery takes decals: skinned renderers (characters) and the renderers of what the
// decal is attached to (the root object above it) never do, nor do transparent materials.
// FadeFactor (0 to 1) scales the decal's opacity.
#include "Engine/AssetRef.h"
#include "Engine/Bounds.h"
#include "Engine/GameObject.h"
#include "Engine/Material.h"

#include <glm/glm.hpp>

#include <memory>

namespace Zr::Engine {

class DecalProjector final : public Behaviour {
 public:
  std::shared_ptr<Material> GetMaterial() const;
  void SetMaterial(std::shared_ptr<Material> material);
  const glm::vec2& Size() const noexcept { return m_size; }
  // Throws Zr::ArgumentOutOfRangeException for a negative or non-finite size or depth.
  void SetSize(const glm::vec2& size);
  float Depth() const noexcept { return m_depth; }
  void SetDepth(float depth);
  float FadeFactor() const noexcept { return m_fadeFactor; }
  // Clamped to [0, 1]; not a number counts as 0.
  void SetFadeFactor(float fade) noexcept;

  // The box's unit cube ([-0.5, 0.5] on each axis) to world space, and its world bounds.
  glm::mat4 DecalToWorld() const;
  Zr::Engine::Bounds WorldBounds() const;
  // Whether the decal may land on a renderer of this object: not on what it is attached to.
  bool MayReceive(const GameObject& receiver) const;

  // Internal: the values the decal shader reads ("_WorldToDecal", "_DecalFade"), set when drawn.
  const PropertySheet& Prepare();

  static void Reflect(Zr::ClassBuilder<DecalProjector>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  AssetRef<Material> m_material;
  glm::vec2 m_size{1.0f};
  float m_depth = 1.0f;
  float m_fadeFactor = 1.0f;
  MaterialPropertyBlock m_values;
};

}  // namespace Zr::Engine
