/*
 * Defines the graphics, audio, controls, developer and server settings, works out some defaults
 * from the device, and hands applied values to the engine. Each setting is a function static made
 * on first access, so a device-based default is worked out once per process. Graphics and
 * developer changes reach the engine through one handler for the whole category, while the volumes
 * are handled one by one through their own events. The graphics handler keeps a private copy of
 * the pipeline in shared state and replaces it when the quality level or the rendering controls
 * change.
 */
#include "ZibbleRaiders/Settings/SettingGroups.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include <Engine/DeviceInfo.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Settings {

// The default calculations take this snapshot instead of asking the engine, so they depend on
// nothing but its values.
DeviceProfile DeviceProfile::Of(const Zr::Engine::IDeviceInfo& device) {
  return {device.GraphicsMemorySizeMb(), device.ProcessorCount(), device.ScreenDpi(), device.ScreenWidth(),
          device.ScreenHeight()};
}

namespace {
DeviceProfile CurrentDevice() { return DeviceProfile::Of(EnginePlatform::Device()); }

// A DPI within 0.0001 of zero counts as unknown. Check this before dividing by a DPI.
bool DpiKnown(float dpi) { return std::fabs(dpi) > 0.0001f; }

// What the graphics apply remembers for the whole run.
struct GraphicsState {
  // The controls the pipeline was made for; other controls (installed later) start over.
  const IRenderingControls* AppliedTo = nullptr;
  // No real level index is -1, so the first apply for an index builds the pipeline.
  int LastQualityLevel = -1;
  // One entry per quality level, fetched once for the current controls. These are copied from and
  // not written to.
  std::vector<std::shared_ptr<const RenderPipelineSettings>> DefaultPipelines;
  // The copy that the apply edits and gives to the renderer.
  std::shared_ptr<RenderPipelineSettings> Override;
  // Kept apart because turning shadows off overwrites the distance in Override with 0.
  float AuthoredShadowDistance = 0.0f;
};
GraphicsState& Graphic() {
  static GraphicsState state;
  return state;
}
}  // namespace

// --- graphics --------------------------------------------------------------------------------

SettingCategory& GraphicsSettings::Graphics() {
  // The handler belongs to the category, so it runs once per category apply, after the single
  // settings have been applied.
  static SettingCategory category("Graphics",
                                  SettingCategory::ApplyDelegate::Bind<&GraphicsSettings::OnApply>());
  return category;
}
SettingPref<int>& GraphicsSettings::QualityLevel() {
  static SettingPref<int> s(Graphics(), "QualityLevel", 0);
  return s;
}
SettingPref<int>& GraphicsSettings::TextureDetail() {
  // The device is asked on the first call, so the engine platform must be in place by then. The
  // same goes for the render scale and shadow defaults.
  static SettingPref<int> s(Graphics(), "TextureDetail", DefaultTextureDetail(CurrentDevice()));
  return s;
}
SettingPref<float>& GraphicsSettings::RenderScale() {
  static SettingPref<float> s(Graphics(), "RenderScale", DefaultRenderScale(CurrentDevice()));
  return s;
}
SettingPref<bool>& GraphicsSettings::Shadows() {
  static SettingPref<bool> s(Graphics(), "Shadows", DefaultShadows(CurrentDevice()));
  return s;
}
SettingPref<int>& GraphicsSettings::RefreshRate() {
  // An index into the table of TargetFrameRate, not a rate: 2 stands for 60.
  static SettingPref<int> s(Graphics(), "RefreshRate", 2);
  return s;
}
SettingPref<bool>& GraphicsSettings::CameraShake() {
  static SettingPref<bool> s(Graphics(), "CameraShake", true);
  return s;
}
SettingPref<bool>& GraphicsSettings::SystemInfoOverlay() {
  static SettingPref<bool> s(Graphics(), "SystemInfoOverlay", false);
  return s;
}

int GraphicsSettings::TargetFrameRate() { return TargetFrameRate(RefreshRate().Value()); }

// An index outside the table, for example from an old stored value, falls back to 30.
int GraphicsSettings::TargetFrameRate(int index) {
  switch (index) {
    case 0:
      return 20;
    case 1:
      return 30;
    case 2:
      return 60;
    case 3:
      return 90;
    case 4:
      return 120;
    default:
      return 30;
  }
}

// Gives the factor that shrinks the display to the wanted width or the wanted DPI, whichever is
// smaller, and does not go above 1. For width 1280 and DPI 300 on a display 2560 wide at 400 DPI,
// the width gives 0.5 and the DPI 0.75, so the result is 0.5. At 800 DPI it would be 0.375.
float GraphicsSettings::CalculateResolutionScale(float width, float referenceDpi,
                                                 const DeviceProfile& device) {
  // A display width of 0 or less would spoil the division, so it counts as no limit.
  float r = device.DisplayWidth > 0 ? std::min(width / static_cast<float>(device.DisplayWidth), 1.0f) : 1.0f;
  if (DpiKnown(device.ScreenDpi) && referenceDpi / device.ScreenDpi < r)
    return referenceDpi / device.ScreenDpi;
  return r;
}

// The lower bounds are inclusive: 1024 MB gives 1 and 2048 MB gives 2.
int GraphicsSettings::DefaultTextureDetail(const DeviceProfile& device) {
  if (device.GraphicsMemoryMb < 1024) return 0;
  if (device.GraphicsMemoryMb < 2048) return 1;
  return 2;
}

bool GraphicsSettings::DefaultShadows(const DeviceProfile& device) {
  // Both limits are strict, so a device with exactly 6 processors or exactly 1024 MB starts
  // without shadows.
  return device.ProcessorCount > 6 && device.GraphicsMemoryMb > 1024;
}

// A percentage of the already reduced rendering resolution, which is why the first factor is
// divided out. On a display 2560 wide at 400 DPI, the first factor is 0.5 and the second 0.375,
// which gives 75. Rendering is then 2560 * 0.5 * 0.75 = 960 pixels wide, the width asked for.
float GraphicsSettings::DefaultRenderScale(const DeviceProfile& device) {
  const float ui = CalculateResolutionScale(1280, 300, device);
  return std::min(CalculateResolutionScale(960, 200, device) / ui, 1.0f) * 100.0f;
}

// A 2560 x 1440 display at 400 DPI has the factor 0.5 and renders at 1280 x 720. Both sides use
// the same factor, which keeps the aspect ratio up to rounding.
std::pair<int, int> GraphicsSettings::RenderingResolution(const DeviceProfile& device) {
  const float ui = CalculateResolutionScale(1280, 300, device);
  // nearbyint rounds half to even in the default rounding mode.
  return {static_cast<int>(std::nearbyint(ui * static_cast<float>(device.DisplayWidth))),
          static_cast<int>(std::nearbyint(ui * static_cast<float>(device.DisplayHeight)))};
}

void GraphicsSettings::Init() {
  const auto [w, h] = RenderingResolution(CurrentDevice());
  EnginePlatform::Rendering().SetRenderingResolution(w, h);
}

// Works in two parts: the pipeline is replaced only when the level changes, then scale, shadows,
// texture limit and frame rate are set on each apply.
void GraphicsSettings::OnApply() {
  IRenderingControls& rendering = EnginePlatform::Rendering();
  GraphicsState& state = Graphic();
  if (state.AppliedTo != &rendering) {
    // The remembered level and pipelines belong to the former controls. Keeping them would make
    // the level look applied and skip the set-up of the new ones.
    state = GraphicsState{};
    state.AppliedTo = &rendering;
  }
  const int level = QualityLevel().Value();
  if (level != state.LastQualityLevel) {
    // Fetched before the first override is installed, so later level changes start again from
    // these pipelines and not from an edited copy.
    if (state.DefaultPipelines.empty()) {
      const auto names = rendering.QualityLevelNames();
      for (int i = 0; i < static_cast<int>(names.size()); ++i)
        state.DefaultPipelines.push_back(rendering.QualityLevelPipeline(i));
    }
    const int count = static_cast<int>(state.DefaultPipelines.size());
    // A level beyond the list takes the nearest pipeline: with 3 levels, 5 picks index 2. The
    // inner max keeps the upper bound at 0 for an empty list, because std::clamp needs its bounds
    // in order.
    const int clamped = std::clamp(level, 0, std::max(count - 1, 0));
    const auto& source = count > 0 ? state.DefaultPipelines[static_cast<std::size_t>(clamped)] : nullptr;
    // Checked before anything changes: the last good override keeps rendering, and the level
    // is not remembered, so the next apply tries it again instead of using no override.
    if (!source || !source->IsGamePipeline)
      throw Zr::InvalidOperationException("Failed to create override render pipeline");
    // A copy, since the lines below change scale and shadow distance and the default must keep its
    // own values.
    state.Override = std::make_shared<RenderPipelineSettings>(*source);
    state.LastQualityLevel = level;
    state.AuthoredShadowDistance = state.Override->ShadowDistance;
    rendering.SetQualityLevel(level);
    rendering.SetRenderPipeline(state.Override);
    // Without a depth texture from the pipeline, an empty one stands in, filled with the far-plane
    // depth: 0 with a reversed Z buffer, otherwise 1.
    if (!state.Override->RequiresDepthTexture)
      rendering.SetEmptyDepthTexture(rendering.UsesReversedZBuffer() ? 0.0f : 1.0f);
  }
  // The setting is a percentage and the pipeline takes a factor, so 75 becomes 0.75.
  state.Override->RenderScale = RenderScale().Value() / 100.0f;
  // Switching shadows back on restores the distance remembered when this level was set up.
  state.Override->ShadowDistance = Shadows().Value() ? state.AuthoredShadowDistance : 0.0f;
  rendering.PipelineChanged(*state.Override);
  // Detail and limit run in opposite directions: detail 2 gives limit 0, and detail 0 gives limit
  // 2.
  rendering.SetGlobalTextureMipmapLimit(2 - TextureDetail().Value());
  rendering.SetTargetFrameRate(TargetFrameRate());
}

void GraphicsSettings::Reflect(Zr::ClassBuilder<GraphicsSettings>& c) {
  c.Name("ZibbleRaiders.Settings.GraphicsSettings").Base<IGraphicsSettings>().Constructor<>();
}

// --- audio -----------------------------------------------------------------------------------

SettingCategory& AudioSettings::Category() {
  // Has no category handler; the work hangs on the OnApply event of each volume, bound in Init.
  static SettingCategory category("Audio");
  return category;
}
SettingPref<float>& AudioSettings::MasterVolume() {
  // Half volume by default, which ToDecibels turns into about -6 dB.
  static SettingPref<float> s(Category(), "MasterVolume", 50.0f);
  return s;
}
SettingPref<float>& AudioSettings::MusicVolume() {
  static SettingPref<float> s(Category(), "MusicVolume", 100.0f);
  return s;
}
SettingPref<float>& AudioSettings::SFXVolume() {
  static SettingPref<float> s(Category(), "SFXVolume", 100.0f);
  return s;
}
SettingPref<float>& AudioSettings::UIVolume() {
  static SettingPref<float> s(Category(), "UIVolume", 100.0f);
  return s;
}

// Binds the same handler to all four volumes; the handler tells them apart by the setting it
// receives.
void AudioSettings::Init() {
  for (SettingPref<float>* volume : {&MasterVolume(), &MusicVolume(), &SFXVolume(), &UIVolume()})
    volume->OnApply += SettingPref<float>::SettingDelegate::Bind<&AudioSettings::ApplyVolume>(this);
}

// The settings are process-wide and can outlive this object, so the handlers must go or a later
// apply would call into a destroyed object. The list and the binding must match those in Init.
AudioSettings::~AudioSettings() {
  for (SettingPref<float>* volume : {&MasterVolume(), &MusicVolume(), &SFXVolume(), &UIVolume()})
    volume->OnApply -= SettingPref<float>::SettingDelegate::Bind<&AudioSettings::ApplyVolume>(this);
}

// The setting's name doubles as the mixer parameter name, so renaming a volume setting also
// changes which parameter is set. The conversion comes before the player check, so a value above
// 100 throws even without a player.
void AudioSettings::ApplyVolume(SettingPref<float>& setting) {
  const float decibels = ToDecibels(setting.Value());
  if (m_audioPlayer) m_audioPlayer->Mixer().SetFloat(setting.Name(), decibels);
}

// Turns a percentage into decibels: 100 gives 0 and 50 gives about -6.02. Zero and below become
// 0.0001, which gives -80, because the logarithm of 0 is minus infinity.
float AudioSettings::ToDecibels(float percent) {
  float v = percent / 100.0f;
  if (v > 1.0f) throw Zr::ArgumentOutOfRangeException(fmt::format("{0} is not a valid value", v));
  if (v <= 0.0f) v = 0.0001f;
  return 20.0f * std::log10(v);
}

void AudioSettings::Reflect(Zr::ClassBuilder<AudioSettings>& c) {
  c.Name("ZibbleRaiders.Settings.AudioSettings")
      .Base<IAudioSettings>()
      .Constructor<std::shared_ptr<Audio::IAudioPlayer>>();
}

// --- controls ----------------------------------------------------------------------------------

SettingCategory& ControlsSettings::Category() {
  static SettingCategory category("Controls");
  return category;
}
SettingPref<float>& ControlsSettings::AimSensitivity() {
  static SettingPref<float> s(Category(), "AimSensitivity", DefaultAimSensitivity(CurrentDevice().ScreenDpi));
  return s;
}
SettingPref<bool>& ControlsSettings::DynamicMovePad() {
  static SettingPref<bool> s(Category(), "DynamicMovePad", true);
  return s;
}
// Scales inversely with pixel density around 350 DPI: 350 gives 0.3 and 700 gives 0.15. At 100 DPI
// the formula gives 1.05, which is cut to 0.6. An unknown DPI gets the 0.3 of the reference
// density.
float ControlsSettings::DefaultAimSensitivity(float screenDpi) {
  if (!DpiKnown(screenDpi)) return 0.3f;
  return std::clamp(350.0f / screenDpi * 0.3f, 0.006f, 0.6f);
}
void ControlsSettings::Reflect(Zr::ClassBuilder<ControlsSettings>& c) {
  c.Name("ZibbleRaiders.Settings.ControlsSettings").Base<IControlsSettings>().Constructor<>();
}

// --- developer -----------------------------------------------------------------------------------

SettingCategory& DeveloperSettings::Developer() {
  static SettingCategory category("Developer",
                                  SettingCategory::ApplyDelegate::Bind<&DeveloperSettings::OnApply>());
  return category;
}
SettingPref<int>& DeveloperSettings::HudOpacity() {
  static SettingPref<int> s(Developer(), "HudOpacity", 100);
  return s;
}
SettingPref<int>& DeveloperSettings::ControlsOpacity() {
  static SettingPref<int> s(Developer(), "ControlsOpacity", 100);
  return s;
}
SettingPref<bool>& DeveloperSettings::RenderingDebugger() {
  static SettingPref<bool> s(Developer(), "RenderingDebugger", false);
  return s;
}
// Pushes just the debugger switch to the renderer; the two opacity settings have no effect here.
void DeveloperSettings::OnApply() {
  EnginePlatform::Rendering().SetDebugPanelEnabled(RenderingDebugger().Value());
}

// --- server ------------------------------------------------------------------------------------

SettingCategory& ServerSettings::Category() {
  static SettingCategory category("Server");
  return category;
}
SettingPref<std::string>& ServerSettings::RegionCode() {
  // Stored under the name "Region", unlike the method name, so changing the string would lose the
  // saved choice.
  static SettingPref<std::string> s(Category(), "Region", BestRegionCode);
  return s;
}
// The match is exact and case-sensitive: "eu" gives "Europe", while "EU" gives InvalidRegionName.
std::string ServerSettings::ToRegionName(const std::string& code) {
  static const std::map<std::string, std::string, std::less<>> regions{{"best", "Best"},
                                                                       {"asia", "Asia"},
                                                                       {"au", "Australia"},
                                                                       {"cae", "Canada, East"},
                                                                       {"cn", "Chinese Mainland"},
                                                                       {"eu", "Europe"},
                                                                       {"hk", "Hong Kong"},
                                                                       {"in", "India"},
                                                                       {"jp", "Japan"},
                                                                       {"kr", "South Korea"},
                                                                       {"sa", "South America"},
                                                                       {"tr", "Turkey"},
                                                                       {"uae", "United Arab Emirates"},
                                                                       {"us", "USA, East"},
                                                                       {"usw", "USA, West"},
                                                                       {"ussc", "USA, South Central"},
                                                                       {"za", "South Africa"}};
  auto it = regions.find(code);
  return it == regions.end() ? InvalidRegionName : it->second;
}
void ServerSettings::Reflect(Zr::ClassBuilder<ServerSettings>& c) {
  c.Name("ZibbleRaiders.Settings.ServerSettings").Base<IServerSettings>().Constructor<>();
}

}  // namespace ZibbleRaiders::Settings
