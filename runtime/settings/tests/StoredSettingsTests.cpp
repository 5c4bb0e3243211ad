/*
 * Checks the stored settings: defaults derived from the device, the value tables, the cycle of
 * staging, saving, loading and applying, and what the audio and graphics groups hand to the
 * engine. A test stages a value through Value(), Save writes it to the preference store, and Apply
 * passes it on to handlers, the mixer or the rendering controls. The preference store and the
 * platform are process-wide, so each test that creates or changes settings installs its own store
 * first. Recording and headless substitutes keep what was applied, for the checks to read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include <Engine/DeviceInfo.h>
#include <Engine/Preferences.h>
#include <Zr/Exceptions.h>
#include <Zr/Preferences.h>

#include "ZibbleRaiders/Settings/SettingGroups.h"

using namespace ZibbleRaiders::Settings;

namespace {

// Installs a fresh in-memory store on construction and shares ownership of it, so a test can look
// at the stored keys directly. The store stays installed after the test, until another one
// replaces it.
struct Prefs {
  std::shared_ptr<Zr::InMemoryPreferences> Store = std::make_shared<Zr::InMemoryPreferences>();
  Prefs() { Zr::SetPreferences(Store); }
};

// Acts as the player and as its own mixer, so one object can be given to AudioSettings and then
// asked which volumes it received.
class RecordingMixer : public ZibbleRaiders::Audio::IAudioMixer, public ZibbleRaiders::Audio::IAudioPlayer {
 public:
  // The transparent comparator lets GetFloat search by string_view without building a string.
  std::map<std::string, float, std::less<>> Values;
  bool SetFloat(std::string_view p, float db) override {
    Values[std::string(p)] = db;
    return true;
  }
  bool GetFloat(std::string_view p, float& db) const override {
    auto it = Values.find(p);
    // For an unknown parameter, db is left untouched and false is returned.
    if (it == Values.end()) return false;
    db = it->second;
    return true;
  }
  ZibbleRaiders::Audio::IAudioMixer& Mixer() override { return *this; }
};

}  // namespace

TEST(StoredSettings, DefaultsFollowTheDevice) {
  struct Case {
    int MemoryMb, Cores;
    int Detail;
    bool Shadows;
  };
  // The rows sit around the limits: 1023 MB gives detail 0 and 1024 MB gives 1. Shadows depend on
  // the cores too, since 4096 MB with six cores has the highest detail here but no shadows.
  for (const Case& c : {Case{1536, 8, 1, true}, Case{1024, 8, 1, false}, Case{1023, 8, 0, false},
                        Case{4096, 6, 2, false}, Case{2048, 8, 2, true}}) {
    // A dpi of 0 stands for unknown; these two defaults are checked on memory and cores alone.
    DeviceProfile d{c.MemoryMb, c.Cores, 0.0f, 1920, 1080};
    EXPECT_EQ(GraphicsSettings::DefaultTextureDetail(d), c.Detail) << c.MemoryMb;
    EXPECT_EQ(GraphicsSettings::DefaultShadows(d), c.Shadows) << c.MemoryMb << " MB, " << c.Cores << " cores";
  }
  // Interface scale and default render scale of two phones.
  const DeviceProfile wide{4096, 8, 420.0f, 2560, 1440};
  // The smaller of two ratios wins: 1280 / 2560 = 0.5 for the width against 300 / 420 = 0.71 for
  // the dpi.
  EXPECT_FLOAT_EQ(GraphicsSettings::CalculateResolutionScale(1280, 300, wide), 0.5f);
  EXPECT_FLOAT_EQ(GraphicsSettings::DefaultRenderScale(wide), 75.0f);
  EXPECT_EQ(GraphicsSettings::RenderingResolution(wide), std::make_pair(1280, 720));
  const DeviceProfile narrow{4096, 8, 480.0f, 1080, 2400};
  // Here the dpi decides: 300 / 480 = 0.625, while 1280 / 1080 is above 1.
  EXPECT_FLOAT_EQ(GraphicsSettings::CalculateResolutionScale(1280, 300, narrow), 0.625f);
  EXPECT_NEAR(GraphicsSettings::DefaultRenderScale(narrow), 66.667f, 0.01f);
  // Unknown dpi: only the width counts.
  EXPECT_FLOAT_EQ(
      GraphicsSettings::CalculateResolutionScale(1280, 300, DeviceProfile{0, 0, 0.0f, 2560, 1440}), 0.5f);

  // Zero gets the same 0.3 as 350, and not the upper limit that a tiny value such as 1 reaches.
  EXPECT_FLOAT_EQ(ControlsSettings::DefaultAimSensitivity(0.0f), 0.3f);
  EXPECT_FLOAT_EQ(ControlsSettings::DefaultAimSensitivity(350.0f), 0.3f);
  EXPECT_FLOAT_EQ(ControlsSettings::DefaultAimSensitivity(1.0f), 0.6f);  // clamped
  EXPECT_FLOAT_EQ(ControlsSettings::DefaultAimSensitivity(100000.0f), 0.006f);
}

TEST(StoredSettings, FrameRateAndRegionTables) {
  // Indexes outside 0 to 4, negative ones included, fall back to 30 frames per second.
  const std::map<int, int> rates{{0, 20}, {1, 30}, {2, 60}, {3, 90}, {4, 120}, {7, 30}, {-1, 30}};
  for (auto [index, fps] : rates) EXPECT_EQ(GraphicsSettings::TargetFrameRate(index), fps) << index;
  EXPECT_EQ(ServerSettings::ToRegionName("cae"), "Canada, East");
  EXPECT_EQ(ServerSettings::ToRegionName("EU"), "Unknown");  // codes are case-sensitive
  EXPECT_TRUE(ServerSettings::ValidateRegionCode("best"));
  EXPECT_FALSE(ServerSettings::ValidateRegionCode("mars"));
}

TEST(StoredSettings, VolumeToDecibels) {
  // Zero and negative volumes have no logarithm, so they are pinned to -80 dB.
  EXPECT_FLOAT_EQ(AudioSettings::ToDecibels(0), -80.0f);
  EXPECT_FLOAT_EQ(AudioSettings::ToDecibels(-5), -80.0f);
  EXPECT_FLOAT_EQ(AudioSettings::ToDecibels(100), 0.0f);
  // The curve is 20 * log10(percent / 100): 50 gives 20 * log10(0.5) = -6.0206, and 10 gives -20.
  EXPECT_NEAR(AudioSettings::ToDecibels(50), -6.0206f, 1e-4);
  EXPECT_NEAR(AudioSettings::ToDecibels(10), -20.0f, 1e-4);
  try {
    AudioSettings::ToDecibels(101);
    FAIL();
  } catch (const Zr::Exception& e) {
    // The message carries the fraction, not the percentage: 101 is reported as 1.01.
    EXPECT_EQ(e.Message(), "1.01 is not a valid value");
  }
}

TEST(StoredSettings, AudioApplySetsTheMixerVolumes) {
  Prefs prefs;
  auto player = std::make_shared<RecordingMixer>();
  AudioSettings audio(player);
  audio.Init();
  AudioSettings::MusicVolume().Value() = 50;
  AudioSettings::Category().Apply();
  EXPECT_NEAR(player->Values.at("MusicVolume"), -6.0206f, 1e-4);
  EXPECT_NEAR(player->Values.at("MasterVolume"), -6.0206f, 1e-4);  // default 50 %
  // This volume was not set by the test; 0 dB corresponds to 100 %.
  EXPECT_FLOAT_EQ(player->Values.at("UIVolume"), 0.0f);
  // Staging accepts any number; the range is enforced when Apply converts it to decibels.
  AudioSettings::MusicVolume().Value() = 150;
  EXPECT_THROW(AudioSettings::Category().Apply(), Zr::Exception);
  // The setting is shared by the whole process, so the staged 150 is dropped here. Otherwise a
  // later Apply would throw as well.
  AudioSettings::MusicVolume().Load();
}

TEST(StoredSettings, ChangeSaveLoadAndReset) {
  Prefs prefs;
  SettingCategory category("TestStage");
  SettingPref<int> count(category, "Count", 3);
  SettingPref<std::string> name(category, "Name", "none");
  // The storage key is the category name, a dot and the setting's name, so renaming either one
  // loses the stored value.
  EXPECT_EQ(count.PrefName(), "TestStage.Count");
  EXPECT_EQ(count.Value(), 3);
  // With nothing stored, Load keeps the default and the setting still counts as unchanged.
  count.Load();
  EXPECT_FALSE(count.HasChanged());
  count.Value() = 9;
  EXPECT_TRUE(count.HasChanged());
  EXPECT_TRUE(category.HasChanged());
  count.Save();
  EXPECT_FALSE(count.HasChanged());
  EXPECT_EQ(prefs.Store->GetInt("TestStage.Count", 0), 9);
  count.Value() = 4;
  count.Load();  // reverts a staged change
  EXPECT_EQ(count.Value(), 9);
  // A reset also removes the stored key; if the 9 stayed in the store, the next Load would bring
  // it back.
  count.ResetToDefault();
  EXPECT_EQ(count.Value(), 3);
  EXPECT_FALSE(prefs.Store->HasKey("TestStage.Count"));
  count.Load();
  EXPECT_EQ(count.Value(), 3);
  name.Value() = "zib";
  category.Save();
  EXPECT_EQ(prefs.Store->GetString("TestStage.Name", ""), "zib");
  int applied = 0;
  count.OnApply += [&](SettingPref<int>& s) { applied += s.Value(); };
  category.OnApply += [&] { applied += 100; };
  // One Apply runs the handlers of the setting and of the category once each: 3 + 100 = 103.
  category.Apply();
  EXPECT_EQ(applied, 103);
}

TEST(StoredSettings, AnUnsupportedTypeFailsAtConstruction) {
  Prefs prefs;
  SettingCategory category("TestTypes");
  // The type is checked at run time, in the constructor, so an unsupported one compiles and fails
  // as soon as the setting is created.
  try {
    SettingPref<double> d(category, "Ratio", 1.0);
    FAIL();
  } catch (const Zr::NotSupportedException& e) {
    EXPECT_EQ(e.Message(), "Pref type not supported: double");
  }
}

TEST(StoredSettings, SurviveARestart) {
  // The process id keeps test runs at the same time apart; anything left under the same name is
  // removed first.
  const auto dir = std::filesystem::temp_directory_path() / ("zr-settings-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // The store has to be installed before the settings are built, because they read their values
    // from it on construction.
    Zr::SetPreferences(std::make_shared<Zr::Engine::SqlitePreferences>(dir / "preferences.db"));
    SettingCategory category("TestRestart");
    SettingPref<float> volume(category, "Volume", 100.0f);
    SettingPref<bool> flag(category, "Flag", false);
    volume.Value() = 42.5f;
    flag.Value() = true;
    category.Save();
    // Saving the category hands the values to the preferences; this second Save is on the store
    // itself.
    Zr::GetPreferences().Save();
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());  // closes the database
  }
  Zr::SetPreferences(std::make_shared<Zr::Engine::SqlitePreferences>(dir / "preferences.db"));
  // New objects with the same names play the part of the restarted program. Load isn't called, so
  // the constructors must have found the stored values.
  SettingCategory category("TestRestart");
  SettingPref<float> volume(category, "Volume", 100.0f);
  SettingPref<bool> flag(category, "Flag", false);
  EXPECT_FLOAT_EQ(volume.Value(), 42.5f);
  EXPECT_TRUE(flag.Value());
  EXPECT_FALSE(category.HasChanged());
  // Replacing the store closes the database before its directory is deleted.
  Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  std::filesystem::remove_all(dir);
}

TEST(StoredSettings, GraphicsApplyCopiesThePipelineOncePerQualityLevel) {
  Prefs prefs;
  auto rendering = std::make_shared<HeadlessRenderingControls>();
  // The settings reach the rendering controls through the installed platform, so this comes before
  // any Apply.
  EnginePlatform::Install(std::make_shared<Zr::Engine::DesktopDeviceInfo>(Zr::Engine::DeviceValues{}),
                          rendering);
  GraphicsSettings::QualityLevel().Value() = 1;
  GraphicsSettings::Shadows().Value() = true;
  // Index 7 isn't in the rate table, so the target below is the fallback of 30.
  GraphicsSettings::RefreshRate().Value() = 7;
  GraphicsSettings::TextureDetail().Value() = 1;
  GraphicsSettings::Graphics().Apply();
  EXPECT_EQ(rendering->QualityLevel, 1);
  EXPECT_EQ(rendering->PipelineChanges, 1);
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 50.0f);
  EXPECT_FLOAT_EQ(rendering->EmptyDepthTexture, 1.0f);
  EXPECT_EQ(rendering->TargetFrameRate, 30);
  EXPECT_EQ(rendering->MipmapLimit, 1);
  // Only the shadows change: the same override, its distance toggled.
  GraphicsSettings::Shadows().Value() = false;
  GraphicsSettings::Graphics().Apply();
  EXPECT_EQ(rendering->PipelineChanges, 1);
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 0.0f);
  GraphicsSettings::Shadows().Value() = true;
  GraphicsSettings::RenderScale().Value() = 80;
  GraphicsSettings::Graphics().Apply();
  EXPECT_EQ(rendering->PipelineChanges, 1);
  // The distance comes back as 50 after having been 0, so switching shadows off must not lose the
  // level's own value.
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 50.0f);
  // The setting is a percentage and the pipeline takes a fraction: 80 becomes 0.8.
  EXPECT_FLOAT_EQ(rendering->Pipeline->RenderScale, 0.8f);
  // The authored pipeline itself is never changed.
  EXPECT_FLOAT_EQ(rendering->Levels[1]->RenderScale, 1.0f);
  GraphicsSettings::QualityLevel().Value() = 9;  // clamped to the last level
  GraphicsSettings::Graphics().Apply();
  // A new quality level needs a copy of its own pipeline, hence the second change.
  EXPECT_EQ(rendering->PipelineChanges, 2);
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 80.0f);
  // A level whose pipeline isn't a game pipeline can't be copied, which makes the next Apply
  // throw.
  rendering->Levels[0]->IsGamePipeline = false;
  GraphicsSettings::QualityLevel().Value() = 0;
  EXPECT_THROW(GraphicsSettings::Graphics().Apply(), Zr::InvalidOperationException);
  // The failed copy leaves the last override in place, and applying again fails the same way.
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 80.0f);
  // The failed level must not be remembered as applied, or this call would quietly do nothing.
  EXPECT_THROW(GraphicsSettings::Graphics().Apply(), Zr::InvalidOperationException);
  rendering->Levels[0]->IsGamePipeline = true;
  // The staged level 0 is still there, so applying again is enough once the pipeline is usable.
  GraphicsSettings::Graphics().Apply();
  EXPECT_EQ(rendering->QualityLevel, 0);
  EXPECT_FLOAT_EQ(rendering->Pipeline->ShadowDistance, 25.0f);
}
