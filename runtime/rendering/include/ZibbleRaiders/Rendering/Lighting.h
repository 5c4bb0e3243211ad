#pragma once
// Per-level lighting published as global shader values (environment colours and map-edge
// extension, the baked ambient-occlusion volume, height fog), the blob shadow under a character,
// light-probe packing, and two effect behaviours. Main thread only.
#include <array>
#include <memory>

#include <glm/glm.hpp>

#include "Engine/Camera.h"
#include "Engine/GameObject.h"
#include "Engine/Material.h"
#include "Engine/Ref.h"
#include "Engine/Renderer.h"
#include "Engine/Texture.h"
#include "Engine/Transform.h"
#include "Zr/Delegate.h"

namespace ZibbleRaiders::Rendering {

class LevelEnvironment : public Zr::Engine::Behaviour {
 public:
  glm::vec4 FogColor{0.5f, 0.5f, 0.5f, 1.0f};
  glm::vec4 SkyColor{0.55f, 0.62f, 0.72f, 1.0f};
  glm::vec4 EquatorColor{0.40f, 0.42f, 0.45f, 1.0f};
  glm::vec4 GroundColor{0.22f, 0.20f, 0.18f, 1.0f};
  std::shared_ptr<Zr::Engine::Texture> Cubemap;
  float EdgeExtensionDistance = 60.0f;
  float EdgeExtensionPower = 2.0f;

  // Neutral map-edge extension: before the first scene and whenever an environment goes off.
  static void Reset();
  // Reads the current render settings into the fields (a designer's tool).
  void CopyFromRenderSettings();

  static void Reflect(Zr::ClassBuilder<LevelEnvironment>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class GIBaker : public Zr::Engine::Behaviour {
 public:
  std::shared_ptr<Zr::Engine::Texture3D> AOTexture;
  Zr::Engine::Ref<Zr::Engine::Transform> Bounds;  // empty: this object's transform
  // Settings of the baking tool; not used at run time.
  float CellSize = 1.0f, CellHeight = 1.0f;
  std::uint32_t LayerMask = ~0u;
  int Expansions = 0;
  float AORadius = 1.0f;
  int AOSampleCount = 512;
  int BlurRadius = 1;
  int SizeDivision = 4;
  float AOOffset = 0.0f;
  float AOMultiplier = 1.0f;

  // A 1 x 1 x 1 volume whose one texel is 0, made on first use and kept for the process.
  static const std::shared_ptr<Zr::Engine::Texture3D>& DefaultAOTexture();
  // Neutral globals (multiplier 0): before the first scene and whenever a baker goes off.
  static void Initialize();
  static void ClearShaderProperties();
  void ApplyShaderProperties();
  void GetBounds(glm::vec3& min, glm::vec3& max) const;

  static void Reflect(Zr::ClassBuilder<GIBaker>& c);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
};

class HeightFogParameters : public Zr::Engine::Behaviour {
 public:
  float m_heightFogMultiplier = 0.0f;
  float m_heightFogExponent = 1.0f;

  void Publish();
  static void Reflect(Zr::ClassBuilder<HeightFogParameters>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Zr::Delegate<void()> m_callback;
  bool m_registered = false;
};

class BlobShadow : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::Renderer> m_renderer;
  float m_alpha = 1.0f;
  float m_fadeSpeed = 5.0f;
  float m_yOffset = -0.65f;

  // Called every frame by the character animation.
  void UpdateBlobShadow(bool enabled, bool onGround);
  float ShadowY() const noexcept { return m_blobShadowYPosition; }

  static void Reflect(Zr::ClassBuilder<BlobShadow>& c);

 private:
  float m_blobShadowYPosition = 0.0f;
};

// Packs nine spherical-harmonics coefficients per colour channel into the seven per-object
// light-probe vectors ("_SHAr", "_SHAg", "_SHAb", "_SHBr", "_SHBg", "_SHBb", "_SHC").
class LightProbeUtility {
 public:
  using Coefficients = std::array<std::array<float, 9>, 3>;  // [channel][coefficient]
  static void SetSHCoefficients(const Coefficients& sh, Zr::Engine::MaterialPropertyBlock& block);
  // The same vectors as shader globals.
  static void SetSHCoefficientsGlobal(const Coefficients& sh);
  static std::array<glm::vec4, 7> Pack(const Coefficients& sh);
  static const std::array<int, 7>& Ids();
};

class DistanceBasedScaling : public Zr::Engine::Behaviour {
 public:
  float m_minDistance = 5.0f;
  float m_maxDistance = 50.0f;
  float m_minScale = 0.5f;
  float m_maxScale = 2.0f;
  bool m_scaleDownWithDistance = false;

  static void Reflect(Zr::ClassBuilder<DistanceBasedScaling>& c);

 protected:
  void Start() override;
  void Update() override;

 private:
  glm::vec3 m_scale{1.0f};
  Zr::Engine::Ref<Zr::Engine::Camera> m_targetCamera;
};

class ParticleDissolveEffect : public Zr::Engine::Behaviour {
 public:
  float DissolveSpeed = 1.0f;  // per second
  float DissolveAmount() const noexcept { return m_dissolveAmount; }

  static void Reflect(Zr::ClassBuilder<ParticleDissolveEffect>& c);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  Zr::Engine::Material* m_material = nullptr;
  float m_dissolveAmount = 0.0f;
};

}  // namespace ZibbleRaiders::Rendering
