#pragma once
// The directional light and the scene-wide lighting settings (ambient, fog, sun).
#include "Engine/AssetRef.h"
#include "Engine/GameObject.h"
#include "Engine/Ref.h"

#include <glm/glm.hpp>

#include <memory>

namespace Zr::Engine {

class Texture;

enum class LightType { Directional = 1 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// Shines along its transform's forward (+Z). The renderer uses one directional light: the
// settings' sun when it is set, alive and on, else the brightest light that is on; a sun that is
// set but switched off means no directional light at all.
class Light final : public Behaviour {
 public:
  LightType Type() const noexcept { return m_type; }
  const glm::vec4& Color() const noexcept { return m_color; }
  void SetColor(const glm::vec4& c) noexcept { m_color = c; }
  float Intensity() const noexcept { return m_intensity; }
  void SetIntensity(float i) noexcept { m_intensity = i; }
  LightShadows Shadows() const noexcept { return m_shadows; }
  void SetShadows(LightShadows s) noexcept { m_shadows = s; }
  // The direction the light travels in world space.
  glm::vec3 Direction() const;

  static void Reflect(Zr::ClassBuilder<Light>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  LightType m_type = LightType::Directional;
  glm::vec4 m_color{1.0f, 0.956f, 0.839f, 1.0f};
  float m_intensity = 1.0f;
  LightShadows m_shadows = LightShadows::None;
};

enum class ReflectionProbeMode { Baked = 0, Realtime = 1, Custom = 2 };

// The reflection environment of the renderers inside its box (centred on its object); of several
// probes the one with the highest importance wins. Plain settings: the shader set samples no
// reflections yet, so nothing drawn changes with a probe.
class ReflectionProbe final : public Behaviour {
 public:
  ReflectionProbeMode Mode() const noexcept { return m_mode; }
  void SetMode(ReflectionProbeMode m) noexcept { m_mode = m; }
  // The environment a custom probe shows.
  std::shared_ptr<Texture> CustomBakedTexture() const;
  void SetCustomBakedTexture(std::shared_ptr<Texture> t) {
    m_customBakedTexture = AssetRef<Texture>(std::move(t));
  }
  // Throws Zr::ArgumentOutOfRangeException for a negative or non-finite value.
  float Intensity() const noexcept { return m_intensity; }
  void SetIntensity(float intensity);
  const glm::vec3& Size() const noexcept { return m_size; }
  void SetSize(const glm::vec3& size);
  int Importance() const noexcept { return m_importance; }
  void SetImportance(int importance) noexcept { m_importance = importance; }

  static void Reflect(Zr::ClassBuilder<ReflectionProbe>& c);

 private:
  ReflectionProbeMode m_mode = ReflectionProbeMode::Baked;
  AssetRef<Texture> m_customBakedTexture;
  float m_intensity = 1.0f;
  glm::vec3 m_size{10.0f};
  int m_importance = 1;
};

enum class AmbientMode { Skybox = 0, Trilight = 1, Flat = 3 };

// Process-wide like the shader globals: the preview scenes swap them around their own renders.
struct RenderSettings {
  Zr::Engine::AmbientMode AmbientMode = Zr::Engine::AmbientMode::Trilight;
  glm::vec4 AmbientLight{0.21f, 0.23f, 0.26f, 1.0f};     // flat mode
  glm::vec4 AmbientSkyColor{0.55f, 0.62f, 0.72f, 1.0f};  // trilight and sky modes
  glm::vec4 AmbientEquatorColor{0.40f, 0.42f, 0.45f, 1.0f};
  glm::vec4 AmbientGroundColor{0.22f, 0.20f, 0.18f, 1.0f};
  float AmbientIntensity = 1.0f;
  bool Fog = false;
  glm::vec4 FogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float FogStartDistance = 0.0f;
  float FogEndDistance = 300.0f;
  Ref<Light> Sun;
  std::shared_ptr<Texture> CustomReflection;

  static RenderSettings& Active();
  // Back to the defaults above.
  static void Reset();
};

}  // namespace Zr::Engine
