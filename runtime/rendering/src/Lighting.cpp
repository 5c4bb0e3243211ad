/*
 * Feeds lighting and effect values from scene behaviours to the shaders, either as globals or
 * through a renderer's material. The environment and occlusion behaviours publish on enable and
 * put neutral globals back on disable, while fog republishes at the start of every frame's
 * rendering. Globals have a single value each, so with several enabled instances the last one to
 * publish wins. The shadow, scaling and dissolve behaviours instead advance their own object on
 * each update, and the probe helpers pack coefficients for a property block or the globals.
 */
#include "ZibbleRaiders/Rendering/Lighting.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "Engine/Camera.h"
#include "Engine/Light.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Shader.h"
#include "Engine/Transform.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Rendering/MaterialUtil.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Rendering {

using Zr::Engine::Shader;

namespace {
// Rotation about the vertical axis, in radians.
float Yaw(const glm::quat& q) {
  // Only the horizontal part of the turned forward axis counts, so pitch and roll drop out: a
  // forward of (1, 0, 0) gives pi/2.
  const glm::vec3 forward = q * glm::vec3(0, 0, 1);
  return std::atan2(forward.x, forward.z);
}
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// ---- level environment ----

void LevelEnvironment::Reflect(Zr::ClassBuilder<LevelEnvironment>& c) {
  c.Name("ZibbleRaiders.Rendering.LevelEnvironment")
      .Base<Zr::Engine::Behaviour>()
      .Field<&LevelEnvironment::FogColor>("FogColor")
      .Field<&LevelEnvironment::SkyColor>("SkyColor")
      .Field<&LevelEnvironment::EquatorColor>("EquatorColor")
      .Field<&LevelEnvironment::GroundColor>("GroundColor")
      .Field<&LevelEnvironment::EdgeExtensionDistance>("EdgeExtensionDistance")
      .Field<&LevelEnvironment::EdgeExtensionPower>("EdgeExtensionPower");
}

// Neutral edge values, distance 0 and power 1. The fog and ambient settings are not touched here,
// so they outlast the behaviour that wrote them.
void LevelEnvironment::Reset() {
  Shader::SetGlobalFloat("_MapEdgeExtensionDistance", 0.0f);
  Shader::SetGlobalFloat("_MapEdgeExtensionPower", 1.0f);
}

void LevelEnvironment::OnEnable() {
  auto& settings = Zr::Engine::RenderSettings::Active();
  settings.FogColor = FogColor;
  settings.AmbientSkyColor = SkyColor;
  settings.AmbientEquatorColor = EquatorColor;
  settings.AmbientGroundColor = GroundColor;
  settings.CustomReflection = Cubemap;
  Shader::SetGlobalFloat("_MapEdgeExtensionDistance", EdgeExtensionDistance);
  Shader::SetGlobalFloat("_MapEdgeExtensionPower", EdgeExtensionPower);
}

void LevelEnvironment::OnDisable() { Reset(); }

// The reverse of enabling: takes the active settings into the fields. The edge extension fields
// keep their values, since they live in shader globals and not in these settings.
void LevelEnvironment::CopyFromRenderSettings() {
  const auto& settings = Zr::Engine::RenderSettings::Active();
  FogColor = settings.FogColor;
  SkyColor = settings.AmbientSkyColor;
  EquatorColor = settings.AmbientEquatorColor;
  GroundColor = settings.AmbientGroundColor;
  // Only a cube map serves as reflection; this engine's textures are 2D, 3D or render targets.
  Cubemap = nullptr;
}

// ---- ambient-occlusion volume ----

void GIBaker::Reflect(Zr::ClassBuilder<GIBaker>& c) {
  c.Name("ZibbleRaiders.Rendering.GIBaker")
      .Base<Zr::Engine::Behaviour>()
      .Field<&GIBaker::CellSize>("CellSize")
      .Field<&GIBaker::CellHeight>("CellHeight")
      .Field<&GIBaker::Expansions>("Expansions")
      .Field<&GIBaker::AORadius>("AORadius")
      .Field<&GIBaker::AOSampleCount>("AOSampleCount")
      .Field<&GIBaker::BlurRadius>("BlurRadius")
      .Field<&GIBaker::SizeDivision>("SizeDivision")
      .Field<&GIBaker::AOOffset>("AOOffset")
      .Field<&GIBaker::AOMultiplier>("AOMultiplier");
}

// One single-voxel texture holding 0, made on the first call and shared from then on, so the
// occlusion sampler has a texture bound even when no volume is present.
const std::shared_ptr<Zr::Engine::Texture3D>& GIBaker::DefaultAOTexture() {
  static const std::shared_ptr<Zr::Engine::Texture3D> texture = [] {
    auto t = std::make_shared<Zr::Engine::Texture3D>(1, 1, 1);
    t->RawData().assign(1, 0);
    t->Apply();
    return t;
  }();
  return texture;
}

void GIBaker::Initialize() { ClearShaderProperties(); }

void GIBaker::ClearShaderProperties() {
  Shader::SetGlobalFloat(ShaderPropertyNameIds::AOOffset(), 0.0f);
  Shader::SetGlobalFloat(ShaderPropertyNameIds::AOMultiplier(), 0.0f);
  Shader::SetGlobalTexture(ShaderPropertyNameIds::AO3DTexture(), DefaultAOTexture());
  Shader::SetGlobalVector(ShaderPropertyNameIds::AO3DBoundsMin(), glm::vec4(0.0f));
  Shader::SetGlobalVector(ShaderPropertyNameIds::AO3DBoundsInvSize(), glm::vec4(0.0f));
}

// The transform's world scale is the full size of the box, centred on its position; rotation is
// ignored. Position (20, 5, 30) with scale (40, 10, 60) gives min (0, 0, 0) and max (40, 10, 60).
void GIBaker::GetBounds(glm::vec3& min, glm::vec3& max) const {
  const Zr::Engine::Transform& t = Bounds.Get() != nullptr ? *Bounds.Get() : GetTransform();
  const glm::vec3 half = t.LossyScale() * 0.5f;
  min = t.Position() - half;
  max = t.Position() + half;
}

void GIBaker::ApplyShaderProperties() {
  glm::vec3 min, max;
  GetBounds(min, max);
  const glm::vec3 size = max - min;
  // A flat axis yields 0 instead of a division by zero; an extent of 40 yields 0.025.
  const auto inv = [](float s) { return s != 0.0f ? 1.0f / s : 0.0f; };
  Shader::SetGlobalFloat(ShaderPropertyNameIds::AOOffset(), AOOffset);
  Shader::SetGlobalFloat(ShaderPropertyNameIds::AOMultiplier(), AOMultiplier);
  Shader::SetGlobalTexture(ShaderPropertyNameIds::AO3DTexture(), AOTexture ? AOTexture : DefaultAOTexture());
  Shader::SetGlobalVector(ShaderPropertyNameIds::AO3DBoundsMin(), glm::vec4(min, 0.0f));
  Shader::SetGlobalVector(ShaderPropertyNameIds::AO3DBoundsInvSize(),
                          glm::vec4(inv(size.x), inv(size.y), inv(size.z), 0.0f));
}

// Publishing only overwrites the same five globals, so doing it both here and on enable is
// harmless.
void GIBaker::Start() { ApplyShaderProperties(); }
void GIBaker::OnEnable() { ApplyShaderProperties(); }
void GIBaker::OnDisable() { ClearShaderProperties(); }

// ---- height fog ----

void HeightFogParameters::Reflect(Zr::ClassBuilder<HeightFogParameters>& c) {
  c.Name("ZibbleRaiders.Rendering.HeightFogParameters")
      .Base<Zr::Engine::Behaviour>()
      .Field<&HeightFogParameters::m_heightFogMultiplier>("m_heightFogMultiplier")
      .Field<&HeightFogParameters::m_heightFogExponent>("m_heightFogExponent");
}

// Runs each frame so that changes to the fog distances or to the fields show up without
// re-enabling. Start 20 and end 70 give -1/50 = -0.02; equal distances give 0 instead of a
// division by zero.
void HeightFogParameters::Publish() {
  const auto& settings = Zr::Engine::RenderSettings::Active();
  const float range = settings.FogEndDistance - settings.FogStartDistance;
  Shader::SetGlobalFloat("_FogParamsZ", range != 0.0f ? -1.0f / range : 0.0f);
  Shader::SetGlobalFloat("_HeightFogMultiplier", m_heightFogMultiplier);
  Shader::SetGlobalFloat("_HeightFogExponent", m_heightFogExponent);
}

// The delegate is bound to this object and kept in a member, because OnDisable must remove the
// same one; left registered, it would call into a destroyed object.
void HeightFogParameters::OnEnable() {
  m_callback = Zr::Delegate<void()>::Bind<&HeightFogParameters::Publish>(this);
  Zr::Engine::RenderPipelineManager::BeginFrameRendering() += m_callback;
  m_registered = true;
}

void HeightFogParameters::OnDisable() {
  if (!m_registered) return;
  Zr::Engine::RenderPipelineManager::BeginFrameRendering() -= m_callback;
  m_registered = false;
}

// ---- blob shadow ----

void BlobShadow::Reflect(Zr::ClassBuilder<BlobShadow>& c) {
  c.Name("ZibbleRaiders.Rendering.BlobShadow")
      .Base<Zr::Engine::Behaviour>()
      .Field<&BlobShadow::m_alpha>("m_alpha")
      .Field<&BlobShadow::m_fadeSpeed>("m_fadeSpeed")
      .Field<&BlobShadow::m_yOffset>("m_yOffset");
}

// Call it regularly, as each call advances the fade by one frame's time. Grounded, the shadow is
// shown and fades towards m_alpha; airborne it fades to 0 and is then switched off, staying off
// until the next grounded call. Passing enabled as false hides it at once but leaves the alpha in
// the material, so a later fade resumes from there.
void BlobShadow::UpdateBlobShadow(bool enabled, bool onGround) {
  Zr::Engine::Renderer* renderer = m_renderer.Get();
  if (renderer == nullptr) return;
  if (!enabled) {
    renderer->SetEnabled(false);
    return;
  }
  Zr::Engine::Transform* parent = GetTransform().Parent();
  const glm::vec3 parentPosition = parent != nullptr ? parent->Position() : GetTransform().Position();
  const float h = parentPosition.y + m_yOffset;
  float target = 0.0f;
  // On the ground the height is taken as it is, even upwards, which also restarts the airborne
  // minimum. After a jump from height 2 to 3.5 the shadow stays at 2, and it follows again once
  // the object falls below 2.
  if (onGround) {
    m_blobShadowYPosition = h;
    renderer->SetEnabled(true);
    target = m_alpha;
  } else {
    // Airborne the shadow never rises.
    m_blobShadowYPosition = std::min(h, m_blobShadowYPosition);
  }
  // Tested after the height update, so the minimum keeps tracking the fall while the shadow is
  // hidden.
  if (!renderer->Enabled()) return;
  Zr::Engine::Material* material = renderer->GetMaterial();
  if (material == nullptr) return;
  // An exponential fade: each frame closes the same share of the remaining gap.
  const float current = material->GetFloat("_Alpha");
  // From 0 towards 0.8 with speed 10 and a 0.02 s frame the share is 0.2, giving 0.16 and then
  // 0.288. The clamp keeps a long frame from overshooting the target.
  const float alpha = current + (target - current) * Clamp01(m_fadeSpeed * GetWorld().Time().DeltaTime);
  material->SetFloat("_Alpha", alpha);
  // The right-hand factor applies first: the shadow is tipped 90 degrees to lie flat, then turned
  // to the parent's heading, so a leaning parent does not tilt it.
  const glm::quat yaw =
      glm::angleAxis(parent != nullptr ? Yaw(parent->Rotation()) : 0.0f, glm::vec3(0, 1, 0));
  renderer->GetTransform().SetPositionAndRotation(
      {parentPosition.x, m_blobShadowYPosition, parentPosition.z},
      yaw * glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
  // The fade only approaches 0, so a threshold has to end it. A fade-in still this faint is
  // switched off too, but the next grounded call shows it again and continues from the stored
  // alpha.
  if (alpha <= 0.01f) renderer->SetEnabled(false);
}

// ---- light probes ----

const std::array<int, 7>& LightProbeUtility::Ids() {
  // Looked up once. The order must match the slots Pack fills, because both setters pair the two
  // arrays by index.
  static const std::array<int, 7> ids = {Shader::PropertyToID("_SHAr"), Shader::PropertyToID("_SHAg"),
                                         Shader::PropertyToID("_SHAb"), Shader::PropertyToID("_SHBr"),
                                         Shader::PropertyToID("_SHBg"), Shader::PropertyToID("_SHBb"),
                                         Shader::PropertyToID("_SHC")};
  return ids;
}

// Channel c fills slots c and 3 + c, so green (1) lands in _SHAg and _SHBg; the last slot holds
// coefficient 8 of all three channels.
std::array<glm::vec4, 7> LightProbeUtility::Pack(const Coefficients& sh) {
  std::array<glm::vec4, 7> out{};
  for (std::size_t c = 0; c < 3; ++c) {
    const auto& s = sh[c];
    out[c] = {s[3], s[1], s[2], s[0] - s[6]};
    out[3 + c] = {s[4], s[6], 3.0f * s[5], s[7]};
  }
  out[6] = {sh[0][8], sh[2][8], sh[1][8], 1.0f};
  return out;
}

// Writes into the block only; applying the block to a renderer is left to the caller.
void LightProbeUtility::SetSHCoefficients(const Coefficients& sh, Zr::Engine::MaterialPropertyBlock& block) {
  const auto packed = Pack(sh);
  for (std::size_t i = 0; i < 7; ++i) block.SetVector(Ids()[i], packed[i]);
}

void LightProbeUtility::SetSHCoefficientsGlobal(const Coefficients& sh) {
  const auto packed = Pack(sh);
  for (std::size_t i = 0; i < 7; ++i) Shader::SetGlobalVector(Ids()[i], packed[i]);
}

// ---- distance-based scaling ----

void DistanceBasedScaling::Reflect(Zr::ClassBuilder<DistanceBasedScaling>& c) {
  c.Name("ZibbleRaiders.Rendering.DistanceBasedScaling")
      .Base<Zr::Engine::Behaviour>()
      .Field<&DistanceBasedScaling::m_minDistance>("m_minDistance")
      .Field<&DistanceBasedScaling::m_maxDistance>("m_maxDistance")
      .Field<&DistanceBasedScaling::m_minScale>("m_minScale")
      .Field<&DistanceBasedScaling::m_maxScale>("m_maxScale")
      .Field<&DistanceBasedScaling::m_scaleDownWithDistance>("m_scaleDownWithDistance");
}

// Keeps the starting scale as the base for every update, so the factor never compounds from frame
// to frame. The first camera found is used from then on.
void DistanceBasedScaling::Start() {
  m_scale = GetTransform().LocalScale();
  const auto cameras = GetWorld().FindObjectsOfType<Zr::Engine::Camera>();
  m_targetCamera = cameras.empty() ? nullptr : cameras.front();
}

// Without a camera this throws instead of leaving the scale as it was.
void DistanceBasedScaling::Update() {
  Zr::Engine::Camera* camera = m_targetCamera.Get();
  if (camera == nullptr) throw Zr::InvalidOperationException("Camera not found");
  const float distance = glm::length(camera->GetTransform().Position() - GetTransform().Position());
  // With distances 10 to 30 and scales 1 to 2, a distance of 15 gives t = 0.25 and factor 1.25, or
  // 1.75 when scaling down. Equal distances would divide by zero, so t is 0 there.
  float t = m_maxDistance == m_minDistance
                ? 0.0f
                : Clamp01((distance - m_minDistance) / (m_maxDistance - m_minDistance));
  if (m_scaleDownWithDistance) t = 1.0f - t;
  GetTransform().SetLocalScale((m_minScale + (m_maxScale - m_minScale) * t) * m_scale);
}

// ---- particle dissolve ----

void ParticleDissolveEffect::Reflect(Zr::ClassBuilder<ParticleDissolveEffect>& c) {
  c.Name("ZibbleRaiders.Rendering.ParticleDissolveEffect")
      .Base<Zr::Engine::Behaviour>()
      .Field<&ParticleDissolveEffect::DissolveSpeed>("DissolveSpeed");
}

// Without a renderer the material stays null and Update only advances the amount.
void ParticleDissolveEffect::Awake() {
  if (auto* renderer = GetComponent<Zr::Engine::Renderer>()) m_material = renderer->GetMaterial();
}

// Each enabling starts the dissolve over; the material sees the new amount at the next Update.
void ParticleDissolveEffect::OnEnable() { m_dissolveAmount = 0.0f; }

void ParticleDissolveEffect::Update() {
  // A speed of 0.5 completes in two seconds, after which the clamp holds the amount at 1.
  m_dissolveAmount = Clamp01(m_dissolveAmount + GetWorld().Time().DeltaTime * DissolveSpeed);
  if (m_material != nullptr) m_material->SetFloat("_DissolveAmount", m_dissolveAmount);
}

}  // namespace ZibbleRaiders::Rendering
