/*
 * Connects the settings to the engine's rendering, device information and audio mixer.
 * EnginePlatform holds the process-wide device and rendering objects and makes a desktop device
 * and headless rendering controls on first use unless others were installed. Both rendering
 * controls start with the same three quality levels; the engine one also builds a pipeline asset
 * per level and makes that asset, or a copy of it, the active pipeline. The audio mixer exposes a
 * volume parameter for the master and one for each group added beside it.
 */
#include "ZibbleRaiders/Settings/EnginePorts.h"

#include <algorithm>

#include <Engine/Audio.h>
#include <Engine/DeviceInfo.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Shader.h>
#include <Engine/Texture.h>
#include <Engine/Transform.h>

namespace ZibbleRaiders::Settings {

HeadlessRenderingControls::HeadlessRenderingControls() {
  // Authored shadow distances of the three levels; only the top one needs the depth texture.
  Levels.push_back(
      std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 25.0f, false}));
  Levels.push_back(
      std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 50.0f, false}));
  Levels.push_back(std::make_shared<RenderPipelineSettings>(RenderPipelineSettings{true, 1.0f, 80.0f, true}));
}

std::shared_ptr<const RenderPipelineSettings> HeadlessRenderingControls::QualityLevelPipeline(
    int level) const {
  // Levels count from 0, so with the three made above 0 to 2 are valid; an index outside the list
  // gives null instead of throwing.
  if (level < 0 || level >= static_cast<int>(Levels.size())) return nullptr;
  return Levels[static_cast<std::size_t>(level)];
}

// A quality level: its authored pipeline as the settings see it and as the engine renders it.
struct EngineRenderingControls::Level {
  // QualityLevelPipeline hands this out read-only, while SetRenderPipeline works from the asset;
  // both start from the same authored numbers.
  std::shared_ptr<RenderPipelineSettings> Settings;
  std::shared_ptr<Zr::Engine::RenderPipelineAsset> Asset;
};

EngineRenderingControls::EngineRenderingControls() {
  // The shadow distances of the three levels; only the top one keeps the camera depth texture.
  for (const RenderPipelineSettings& authored :
       {RenderPipelineSettings{true, 1.0f, 25.0f, false}, RenderPipelineSettings{true, 1.0f, 50.0f, false},
        RenderPipelineSettings{true, 1.0f, 80.0f, true}}) {
    auto level = std::make_shared<Level>();
    level->Settings = std::make_shared<RenderPipelineSettings>(authored);
    // The asset gets a single renderer without features; AddRendererFeature relies on this first
    // one being there.
    level->Asset = std::make_shared<Zr::Engine::RenderPipelineAsset>(
        std::vector<Zr::Engine::RendererData>{{"Default", {}}});
    level->Asset->SetShadowDistance(authored.ShadowDistance);
    level->Asset->SetRenderScale(authored.RenderScale);
    level->Asset->SetSupportsCameraDepthTexture(authored.RequiresDepthTexture);
    m_levels.push_back(std::move(level));
  }
}

void EngineRenderingControls::AddRendererFeature(
    const std::shared_ptr<Zr::Engine::ScriptableRendererFeature>& feature) {
  for (const auto& level : m_levels) level->Asset->Renderers().front().Features.push_back(feature);
}

std::shared_ptr<const RenderPipelineSettings> EngineRenderingControls::QualityLevelPipeline(int level) const {
  if (level < 0 || level >= static_cast<int>(m_levels.size())) return nullptr;
  return m_levels[static_cast<std::size_t>(level)]->Settings;
}

void EngineRenderingControls::SetRenderPipeline(std::shared_ptr<RenderPipelineSettings> pipeline) {
  // An index out of range falls to the nearest level here, such as 5 to 2 and -1 to 0, because an
  // asset is needed in any case, whereas QualityLevelPipeline gives null.
  const int level = std::clamp(m_qualityLevel, 0, static_cast<int>(m_levels.size()) - 1);
  const Level& source = *m_levels[static_cast<std::size_t>(level)];
  // Null selects the level's authored pipeline, installed as it is.
  if (!pipeline) {
    Zr::Engine::RenderPipelineManager::SetPipeline(source.Asset);
  } else {
    // A copy, so the authored asset keeps its values.
    auto copy = std::make_shared<Zr::Engine::RenderPipelineAsset>(*source.Asset);
    copy->SetSupportsCameraDepthTexture(pipeline->RequiresDepthTexture);
    Zr::Engine::RenderPipelineManager::SetPipeline(copy);
    PipelineChanged(*pipeline);
  }
  m_installedPipeline = true;
}

void EngineRenderingControls::PipelineChanged(const RenderPipelineSettings& pipeline) {
  Zr::Engine::RenderPipelineAsset* active = Zr::Engine::RenderPipelineManager::Pipeline();
  if (active == nullptr || !m_installedPipeline) return;
  active->SetRenderScale(pipeline.RenderScale);
  active->SetShadowDistance(std::max(pipeline.ShadowDistance, 0.0f));
}

void EngineRenderingControls::SetEmptyDepthTexture(float channelValue) {
  auto texture = std::make_shared<Zr::Engine::Texture2D>(1, 1);
  // Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 becomes 127.5, then 128,
  // and 1.0 stays 255. The clamp keeps the result within a byte.
  const auto v = static_cast<std::uint8_t>(std::clamp(channelValue, 0.0f, 1.0f) * 255.0f + 0.5f);
  texture->SetPixel(0, 0, Zr::Engine::Color32{v, v, v, v});
  texture->Apply();
  Zr::Engine::Shader::SetGlobalTexture("_CameraDepthTexture", texture);
}

namespace {
// Each row is a mixer group and its exposed volume parameter. Callers of SetFloat address a volume
// by the second name, so renaming it here breaks them.
const char* const kMixerGroups[][2] = {{"Music", "MusicVolume"}, {"SFX", "SFXVolume"}, {"UI", "UIVolume"}};
}  // namespace

namespace {
struct Installed {
  std::shared_ptr<const Zr::Engine::IDeviceInfo> Device;
  std::shared_ptr<IRenderingControls> Rendering;
};
Installed& Platform() {
  static Installed installed;
  return installed;
}
}  // namespace

const Zr::Engine::IDeviceInfo& EnginePlatform::Device() {
  auto& p = Platform();
  if (!p.Device) p.Device = std::make_shared<Zr::Engine::DesktopDeviceInfo>();
  return *p.Device;
}

IRenderingControls& EnginePlatform::Rendering() {
  auto& p = Platform();
  if (!p.Rendering) p.Rendering = std::make_shared<HeadlessRenderingControls>();
  return *p.Rendering;
}

// A null argument leaves that part as it was. Replacing an object can destroy the old one, so
// references taken earlier from Device or Rendering must not be kept across this call.
void EnginePlatform::Install(std::shared_ptr<const Zr::Engine::IDeviceInfo> device,
                             std::shared_ptr<IRenderingControls> rendering) {
  auto& p = Platform();
  if (device) p.Device = std::move(device);
  if (rendering) p.Rendering = std::move(rendering);
}

}  // namespace ZibbleRaiders::Settings

namespace ZibbleRaiders::Audio {

EngineAudioMixer::EngineAudioMixer() : m_mixer(std::make_shared<Zr::Engine::AudioMixer>()) {
  // Master is used without being added, so the mixer has to provide that group from the start.
  m_mixer->Expose("MasterVolume", "Master");
  for (const auto& group : Settings::kMixerGroups) {
    m_mixer->AddGroup(group[0], "Master");
    m_mixer->Expose(group[1], group[0]);
  }
}

bool EngineAudioMixer::SetFloat(std::string_view parameter, float decibels) {
  // False without a mixer; otherwise the mixer's own answer.
  return m_mixer && m_mixer->SetFloat(parameter, decibels);
}

bool EngineAudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
  return m_mixer && m_mixer->GetFloat(parameter, decibels);
}

}  // namespace ZibbleRaiders::Audio
