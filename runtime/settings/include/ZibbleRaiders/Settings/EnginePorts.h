#pragma once
// What the settings push into the engine: quality levels with their render-pipeline settings, the
// rendering resolution, the texture mipmap limit, the target frame rate and the render pipeline's
// debug panel; and the sound player's mixer with its exposed volumes. EngineRenderingControls and
// EngineAudioMixer drive our engine's render pipeline and mixer (what the engine has no notion of
// yet is kept for when it has); the headless stand-ins record what they are given, for tests.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Zr/Reflection.h>

#include <glm/vec3.hpp>

namespace Zr::Engine {
class IDeviceInfo;
class AudioMixer;
class ScriptableRendererFeature;
class Transform;
}  // namespace Zr::Engine

namespace ZibbleRaiders::Settings {

// The part of a quality level's render pipeline the graphics settings change.
struct RenderPipelineSettings {
  // The render pipeline is of the kind the game uses.
  bool IsGamePipeline = true;
  float RenderScale = 1.0f;
  float ShadowDistance = 50.0f;
  bool RequiresDepthTexture = false;
};

class IRenderingControls {
 public:
  virtual ~IRenderingControls() = default;
  virtual std::vector<std::string> QualityLevelNames() const = 0;
  // The authored pipeline of a quality level (shared: copy before changing it).
  virtual std::shared_ptr<const RenderPipelineSettings> QualityLevelPipeline(int level) const = 0;
  virtual void SetQualityLevel(int level) = 0;
  // The pipeline that renders from now on (null: the quality level's own).
  virtual void SetRenderPipeline(std::shared_ptr<RenderPipelineSettings> pipeline) = 0;
  // The pipeline given to SetRenderPipeline has changed its render scale or shadow distance.
  virtual void PipelineChanged(const RenderPipelineSettings& pipeline) = 0;
  // The global shader texture "_CameraDepthTexture" becomes an empty 1x1 texture of this value
  // in every channel.
  virtual void SetEmptyDepthTexture(float channelValue) = 0;
  virtual bool UsesReversedZBuffer() const = 0;
  virtual void SetGlobalTextureMipmapLimit(int limit) = 0;
  virtual void SetTargetFrameRate(int framesPerSecond) = 0;
  virtual void SetRenderingResolution(int width, int height) = 0;
  virtual void SetDebugPanelEnabled(bool enabled) = 0;
};

// Records what it is given; three quality levels "Low", "Medium", "High".
class HeadlessRenderingControls final : public IRenderingControls {
 public:
  HeadlessRenderingControls();
  std::vector<std::string> QualityLevelNames() const override { return m_names; }
  std::shared_ptr<const RenderPipelineSettings> QualityLevelPipeline(int level) const override;
  void SetQualityLevel(int level) override { QualityLevel = level; }
  void SetRenderPipeline(std::shared_ptr<RenderPipelineSettings> pipeline) override {
    Pipeline = std::move(pipeline);
    ++PipelineChanges;
  }
  void PipelineChanged(const RenderPipelineSettings& pipeline) override { Applied = pipeline; }
  void SetEmptyDepthTexture(float channelValue) override { EmptyDepthTexture = channelValue; }
  bool UsesReversedZBuffer() const override { return ReversedZ; }
  void SetGlobalTextureMipmapLimit(int limit) override { MipmapLimit = limit; }
  void SetTargetFrameRate(int framesPerSecond) override { TargetFrameRate = framesPerSecond; }
  void SetRenderingResolution(int width, int height) override {
    ResolutionWidth = width;
    ResolutionHeight = height;
  }
  void SetDebugPanelEnabled(bool enabled) override { DebugPanel = enabled; }

  std::vector<std::shared_ptr<RenderPipelineSettings>> Levels;
  int QualityLevel = -1;
  std::shared_ptr<RenderPipelineSettings> Pipeline;
  int PipelineChanges = 0;
  RenderPipelineSettings Applied;
  float EmptyDepthTexture = -1.0f;
  bool ReversedZ = false;
  int MipmapLimit = 0;
  int TargetFrameRate = 0;
  int ResolutionWidth = 0;
  int ResolutionHeight = 0;
  bool DebugPanel = false;

 private:
  std::vector<std::string> m_names{"Low", "Medium", "High"};
};

// Our engine's process-wide render pipeline (drawn by the GL backend in a window, by the null
// backend headless): each quality level is a pipeline asset, the override a copy of it that the
// engine renders with; "_CameraDepthTexture" is a global shader texture. The engine has no quality
// levels, resolution, mipmap limit, frame-rate cap or debug panel of its own yet: those values are
// kept here (read back by the properties) until it has.
class EngineRenderingControls final : public IRenderingControls {
 public:
  EngineRenderingControls();
  std::vector<std::string> QualityLevelNames() const override { return m_names; }
  std::shared_ptr<const RenderPipelineSettings> QualityLevelPipeline(int level) const override;
  void SetQualityLevel(int level) override { m_qualityLevel = level; }
  void SetRenderPipeline(std::shared_ptr<RenderPipelineSettings> pipeline) override;
  void PipelineChanged(const RenderPipelineSettings& pipeline) override;
  void SetEmptyDepthTexture(float channelValue) override;
  bool UsesReversedZBuffer() const override { return false; }
  void SetGlobalTextureMipmapLimit(int limit) override { m_mipmapLimit = limit; }
  void SetTargetFrameRate(int framesPerSecond) override { m_targetFrameRate = framesPerSecond; }
  void SetRenderingResolution(int width, int height) override {
    m_resolutionWidth = width;
    m_resolutionHeight = height;
  }
  void SetDebugPanelEnabled(bool enabled) override { m_debugPanel = enabled; }

  int QualityLevel() const noexcept { return m_qualityLevel; }
  int TargetFrameRate() const noexcept { return m_targetFrameRate; }
  // A pass every level's default renderer adds (the presentation's, given by the composition root).
  void AddRendererFeature(const std::shared_ptr<Zr::Engine::ScriptableRendererFeature>& feature);
  int MipmapLimit() const noexcept { return m_mipmapLimit; }

 private:
  struct Level;
  std::vector<std::string> m_names{"Low", "Medium", "High"};
  std::vector<std::shared_ptr<Level>> m_levels;
  int m_qualityLevel = 0;
  int m_mipmapLimit = 0;
  int m_targetFrameRate = 0;
  int m_resolutionWidth = 0;
  int m_resolutionHeight = 0;
  bool m_debugPanel = false;
  bool m_installedPipeline = false;
};

// The device and rendering the settings read and drive: one engine per process. The composition
// root installs them at start-up; until then a desktop device and the headless controls serve.
class EnginePlatform {
 public:
  static const Zr::Engine::IDeviceInfo& Device();
  static IRenderingControls& Rendering();
  static void Install(std::shared_ptr<const Zr::Engine::IDeviceInfo> device,
                      std::shared_ptr<IRenderingControls> rendering);
};

}  // namespace ZibbleRaiders::Settings

namespace ZibbleRaiders::Audio {

// The exposed parameters of an audio mixer, in decibels.
class IAudioMixer {
 public:
  virtual ~IAudioMixer() = default;
  // False for a name that is not exposed.
  virtual bool SetFloat(std::string_view parameter, float decibels) = 0;
  virtual bool GetFloat(std::string_view parameter, float& decibels) const = 0;
};

// An engine mixer with the game's groups ("Master"; "Music", "SFX" and "UI" under it) and the
// four volumes exposed ("MasterVolume", "MusicVolume", "SFXVolume", "UIVolume"): audio sources
// routed to a group play at its volume.
class EngineAudioMixer final : public IAudioMixer {
 public:
  EngineAudioMixer();
  // An authored mixer instead (the sound player's, from its settings); null exposes nothing.
  explicit EngineAudioMixer(std::shared_ptr<Zr::Engine::AudioMixer> mixer) : m_mixer(std::move(mixer)) {}
  bool SetFloat(std::string_view parameter, float decibels) override;
  bool GetFloat(std::string_view parameter, float& decibels) const override;
  const std::shared_ptr<Zr::Engine::AudioMixer>& Mixer() const noexcept { return m_mixer; }
  void SetMixer(std::shared_ptr<Zr::Engine::AudioMixer> mixer) noexcept { m_mixer = std::move(mixer); }

 private:
  std::shared_ptr<Zr::Engine::AudioMixer> m_mixer;
};

class AudioEvent;
class AudioHandle;

// The sound player (runtime/audio); the settings only use its mixer.
class IAudioPlayer {
 public:
  virtual ~IAudioPlayer() = default;
  virtual IAudioMixer& Mixer() = 0;
  // Plays an event at a parent transform (followed while the sound lasts) or at a position, on
  // the caller's own voice when `handle` is given; null when nothing plays (audio off, out of
  // range, no voice, or delayed). A player without sound plays nothing.
  virtual std::shared_ptr<AudioHandle> PlayAudioEvent(const std::shared_ptr<const AudioEvent>& audioEvent,
                                                      Zr::Engine::Transform* parent,
                                                      std::optional<glm::vec3> position,
                                                      std::shared_ptr<AudioHandle> handle) {
    (void)audioEvent, (void)parent, (void)position, (void)handle;
    return nullptr;
  }
  static void Reflect(Zr::ClassBuilder<IAudioPlayer>& c) {
    c.Name("ZibbleRaiders.Audio.IAudioPlayer").Interface();
  }
};

}  // namespace ZibbleRaiders::Audio
