/*
 * Holds the behaviour of lights and reflection probes and the process-wide render settings. An
 * enabled light is registered with its world's RenderSystem and removed again when disabled. The
 * probe setters refuse values that are negative or not finite, so what they store can be used
 * without another check.
 */
#include "Engine/Light.h"

#include "Engine/RenderSystem.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "FieldAssets.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <cmath>

namespace Zr::Engine {

void Light::Reflect(Zr::ClassBuilder<Light>& c) {
  c.Name("Engine.Light")
      .Base<Behaviour>()
      .Field<&Light::m_type>("m_type")
      .Field<&Light::m_color>("m_color")
      .Field<&Light::m_intensity>("m_intensity")
      .Field<&Light::m_shadows>("m_shadows");
}

// A light shines along its local +Z axis, so only rotation matters, not position or scale.
glm::vec3 Light::Direction() const { return GetTransform().Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }

void ReflectionProbe::Reflect(Zr::ClassBuilder<ReflectionProbe>& c) {
  c.Name("Engine.ReflectionProbe")
      .Base<Behaviour>()
      .Field<&ReflectionProbe::m_mode>("m_mode")
      .Field<&ReflectionProbe::m_customBakedTexture>("m_customBakedTexture")
      .Field<&ReflectionProbe::m_intensity>("m_intensity")
      .Field<&ReflectionProbe::m_size>("m_size")
      .Field<&ReflectionProbe::m_importance>("m_importance");
}

std::shared_ptr<Texture> ReflectionProbe::CustomBakedTexture() const {
  return Detail::Load(*this, m_customBakedTexture);
}

void ReflectionProbe::SetIntensity(float intensity) {
  // Zero is accepted. NaN compares false with zero, hence the separate finite test.
  if (!std::isfinite(intensity) || intensity < 0.0f)
    throw Zr::ArgumentOutOfRangeException(fmt::format("Reflection intensity {0} is not positive", intensity));
  m_intensity = intensity;
}

void ReflectionProbe::SetSize(const glm::vec3& size) {
  // One infinite or NaN component makes the whole sum non-finite.
  if (!std::isfinite(size.x + size.y + size.z) || size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
    throw Zr::ArgumentOutOfRangeException("A reflection probe's size is not a size");
  m_size = size;
}

void Light::OnEnable() { GetWorld().Subsystem<RenderSystem>().Add(*this); }
void Light::OnDisable() { GetWorld().Subsystem<RenderSystem>().Remove(*this); }

RenderSettings& RenderSettings::Active() {
  static RenderSettings settings;
  return settings;
}

// Assigns over the existing object, so references obtained from Active stay valid and see the
// defaults.
void RenderSettings::Reset() { Active() = RenderSettings{}; }

}  // namespace Zr::Engine
