/*
 * Registers the drawing, animation, particle, line and audio types with a module builder. One call
 * to RegisterRenderingTypes does it all: enums go in with their text names, classes through
 * chained Class calls, and three helpers add their own groups to the same builder. The asset
 * reference types come last, through calls that do not take the builder.
 */
#include "Engine/Animation.h"
#include "Engine/AssetRef.h"
#include "Engine/Camera.h"
#include "Engine/DecalProjector.h"
#include "Engine/Light.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Renderer.h"
#include "Engine/Sprite.h"
#include "Engine/Texture.h"

namespace Zr::Engine::Detail {

// RegisterRenderingTypes passes its own builder to these three, so their types join the same
// module.
void RegisterParticleTypes(Zr::ModuleBuilder& m);
void RegisterLineTypes(Zr::ModuleBuilder& m);
void RegisterAudioTypes(Zr::ModuleBuilder& m);

// The drawing types of the engine module.
void RegisterRenderingTypes(Zr::ModuleBuilder& m) {
  // The text names are listed by hand: an enumerator added to the header has no name here until a
  // pair for it is added.
  m.Enum<CameraClearFlags>("Engine.CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                       {"SolidColor", CameraClearFlags::SolidColor},
                                                       {"Depth", CameraClearFlags::Depth},
                                                       {"Nothing", CameraClearFlags::Nothing}});
  m.Enum<LightType>("Engine.LightType", {{"Directional", LightType::Directional}});
  m.Enum<LightShadows>(
      "Engine.LightShadows",
      {{"None", LightShadows::None}, {"Hard", LightShadows::Hard}, {"Soft", LightShadows::Soft}});
  m.Enum<ShadowCastingMode>("Engine.ShadowCastingMode", {{"Off", ShadowCastingMode::Off},
                                                         {"On", ShadowCastingMode::On},
                                                         {"TwoSided", ShadowCastingMode::TwoSided},
                                                         {"ShadowsOnly", ShadowCastingMode::ShadowsOnly}});
  m.Enum<ReflectionProbeMode>("Engine.ReflectionProbeMode", {{"Baked", ReflectionProbeMode::Baked},
                                                             {"Realtime", ReflectionProbeMode::Realtime},
                                                             {"Custom", ReflectionProbeMode::Custom}});
  m.Class<Light>()
      .Class<ReflectionProbe>()
      .Class<Renderer>()
      .Class<MeshFilter>()
      .Class<MeshRenderer>()
      .Class<SkinnedMeshRenderer>()
      .Class<DecalProjector>();
  m.Class<ScriptableRendererFeature>();
  m.Enum<AnimatorUpdateMode>(
      "Engine.AnimatorUpdateMode",
      {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
  m.Class<Animator>().Class<StateMachineBehaviour>();
  RegisterParticleTypes(m);
  RegisterLineTypes(m);
  RegisterAudioTypes(m);
  // AssetRef of each asset class is a separate C++ type, so Texture and Texture2D each need a call
  // of their own, although one derives from the other.
  RegisterAssetRefType<AnimationClip>();
  RegisterAssetRefType<RuntimeAnimatorController>();
  RegisterAssetRefType<Mesh>();
  RegisterAssetRefType<Material>();
  RegisterAssetRefType<Texture>();
  RegisterAssetRefType<Texture2D>();
  RegisterAssetRefType<Sprite>();
}

}  // namespace Zr::Engine::Detail
