#pragma once
// The player's settings by group: graphics, audio, controls, developer switches and the server
// region. Each group's settings are static (created, with their device-dependent defaults, when
// the group is first used); the graphics, audio, controls and server groups are also container
// services whose Init runs once at start-up.
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "ZibbleRaiders/Settings/EnginePorts.h"
#include "ZibbleRaiders/Settings/SettingPref.h"

namespace ZibbleRaiders::Settings {

class ISettings {
 public:
  virtual ~ISettings() = default;
  virtual void Init() = 0;
  static void Reflect(Zr::ClassBuilder<ISettings>& c) {
    c.Name("ZibbleRaiders.Settings.ISettings").Interface();
  }
};

class IGraphicsSettings : public virtual ISettings {
 public:
  static void Reflect(Zr::ClassBuilder<IGraphicsSettings>& c) {
    c.Name("ZibbleRaiders.Settings.IGraphicsSettings").Interface().Base<ISettings>();
  }
};
class IControlsSettings : public virtual ISettings {
 public:
  static void Reflect(Zr::ClassBuilder<IControlsSettings>& c) {
    c.Name("ZibbleRaiders.Settings.IControlsSettings").Interface().Base<ISettings>();
  }
};
class IAudioSettings : public virtual ISettings {
 public:
  static void Reflect(Zr::ClassBuilder<IAudioSettings>& c) {
    c.Name("ZibbleRaiders.Settings.IAudioSettings").Interface().Base<ISettings>();
  }
};
class IServerSettings : public virtual ISettings {
 public:
  static void Reflect(Zr::ClassBuilder<IServerSettings>& c) {
    c.Name("ZibbleRaiders.Settings.IServerSettings").Interface().Base<ISettings>();
  }
};

// The device the defaults are computed for.
struct DeviceProfile {
  int GraphicsMemoryMb = 0;
  int ProcessorCount = 0;
  float ScreenDpi = 0.0f;
  int DisplayWidth = 0;
  int DisplayHeight = 0;
  static DeviceProfile Of(const Zr::Engine::IDeviceInfo& device);
};

class GraphicsSettings final : public IGraphicsSettings {
 public:
  static SettingCategory& Graphics();
  static SettingPref<int>& QualityLevel();
  static SettingPref<int>& TextureDetail();
  static SettingPref<float>& RenderScale();
  static SettingPref<bool>& Shadows();
  static SettingPref<int>& RefreshRate();
  static SettingPref<bool>& CameraShake();
  static SettingPref<bool>& SystemInfoOverlay();

  // Sets the rendering resolution from the interface scale.
  void Init() override;

  // Frames per second of the refresh-rate index (30 for an index not in the table).
  static int TargetFrameRate();
  static int TargetFrameRate(int refreshRateIndex);
  // min(width / display width, 1), or referenceDpi / dpi when the dpi is known and that is smaller.
  static float CalculateResolutionScale(float width, float referenceDpi, const DeviceProfile& device);
  // The defaults on a device.
  static int DefaultTextureDetail(const DeviceProfile& device);
  static bool DefaultShadows(const DeviceProfile& device);
  static float DefaultRenderScale(const DeviceProfile& device);
  // The rendering resolution: the interface scale times the display, rounded half to even.
  static std::pair<int, int> RenderingResolution(const DeviceProfile& device);

  // The category apply: the quality level's pipeline (copied once per level change), render
  // scale, shadows, texture detail and frame rate.
  static void OnApply();

  static void Reflect(Zr::ClassBuilder<GraphicsSettings>& c);
};

class AudioSettings final : public IAudioSettings {
 public:
  explicit AudioSettings(std::shared_ptr<Audio::IAudioPlayer> audioPlayer)
      : m_audioPlayer(std::move(audioPlayer)) {}
  // The volumes outlive this group: it takes its apply back from them.
  ~AudioSettings() override;

  static SettingCategory& Category();
  static SettingPref<float>& MasterVolume();
  static SettingPref<float>& MusicVolume();
  static SettingPref<float>& SFXVolume();
  static SettingPref<float>& UIVolume();

  // Makes each volume's apply set the mixer parameter of its name.
  void Init() override;
  void ApplyVolume(SettingPref<float>& setting);
  // 20 log10(percent / 100), with 0 % as -80 dB; above 100 % is "{0} is not a valid value".
  static float ToDecibels(float percent);

  static void Reflect(Zr::ClassBuilder<AudioSettings>& c);

 private:
  std::shared_ptr<Audio::IAudioPlayer> m_audioPlayer;
};

class ControlsSettings final : public IControlsSettings {
 public:
  static SettingCategory& Category();
  static SettingPref<float>& AimSensitivity();
  static SettingPref<bool>& DynamicMovePad();
  void Init() override {}
  // 350 / dpi x 0.3 within 0.006 .. 0.6; 0.3 when the dpi is unknown.
  static float DefaultAimSensitivity(float screenDpi);
  static void Reflect(Zr::ClassBuilder<ControlsSettings>& c);
};

class DeveloperSettings {
 public:
  static SettingCategory& Developer();
  static SettingPref<int>& HudOpacity();
  static SettingPref<int>& ControlsOpacity();
  static SettingPref<bool>& RenderingDebugger();
  // The render pipeline's debug panel follows "RenderingDebugger".
  static void OnApply();
};

class ServerSettings final : public IServerSettings {
 public:
  static constexpr const char* BestRegionCode = "best";
  static constexpr const char* InvalidRegionName = "Unknown";
  static SettingCategory& Category();
  static SettingPref<std::string>& RegionCode();
  static std::string CurrentRegionCode() { return RegionCode().Value(); }
  // The region's display name; "Unknown" for a code not in the table (matched exactly).
  static std::string ToRegionName(const std::string& code);
  static bool ValidateRegionCode(const std::string& code) { return ToRegionName(code) != InvalidRegionName; }
  void Init() override {}
  static void Reflect(Zr::ClassBuilder<ServerSettings>& c);
};

// Process-wide flags of the current run, not stored.
class TutorialSettings {
 public:
  // Set when a practice match that was not yet completed is joined; read and cleared by the
  // match flow.
  static inline bool PracticeMatchStarted = false;
};

// "ZibbleRaiders.Settings": the setting groups.
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Settings
