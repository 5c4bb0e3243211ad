#include "Engine/Light.h"

#include "Engine/RenderSystem.h"
#include "Engine/Transform.h"
#include "Engine/World.h"

namespace Engine {

void Light::Reflect(Zr::ClassBuilder<Light>& c) {
  c.Name("Engine.Light")
      .Base<Behaviour>()
      .Field<&Light::m_type>("m_type")
      .Field<&Light::m_color>("m_color")
      .Field<&Light::m_intensity>("m_intensity")
      .Field<&Light::m_shadows>("m_shadows");
}

glm::vec3 Light::Direction() const { return GetTransform().Rotation() * glm::vec3(0.0f, 0.0f, 1.0f); }

void Light::OnEnable() { GetWorld().Subsystem<RenderSystem>().Add(*this); }
void Light::OnDisable() { GetWorld().Subsystem<RenderSystem>().Remove(*this); }

RenderSettings& RenderSettings::Active() {
  static RenderSettings settings;
  return settings;
}

void RenderSettings::Reset() { Active() = RenderSettings{}; }

}  // namespace Engine
