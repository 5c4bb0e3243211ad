/*
 * Builds the client's container over a real engine world, changes graphics and volume settings,
 * applies them and reads the results back from the render pipeline and the audio mixer. The player
 * is initialised first, then the settings, and values are written before their category is
 * applied. The pipeline manager, shader globals, settings and preferences are reached through
 * static calls, so the test ends by resetting shared state.
 */
#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include <cmath>

#include "Engine/Audio.h"
#include "Engine/Input.h"
#include "Engine/RenderPipeline.h"
#include "Engine/Shader.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "ZibbleRaiders/App/CompositionRoot.h"
#include "ZibbleRaiders/Audio/AudioPlayer.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "Zr/Preferences.h"

namespace {

using namespace ZibbleRaiders;

// The shell's settings step over the client's container: the settings reach our engine's render
// pipeline and the sound player's engine mixer.
TEST(EngineSettings, GraphicsAndVolumesReachTheEnginesPipelineAndMixer) {
  Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  {
    // The inner scope destroys provider, input and world before the shared state below is
    // released.
    Zr::Engine::World world;
    world.Assets().SetContentRoot(ZR_CONTENT_DIR);
    Zr::Engine::Input::InputSystem input(world.Log());
    auto provider = App::BuildServices(world, input);
    // The shell starts its systems before the settings: the player's mixer comes from its content.
    auto player = std::dynamic_pointer_cast<Audio::AudioPlayer>(provider->Resolve<Audio::IAudioPlayer>());
    ASSERT_NE(player, nullptr);
    player->Init();
    ASSERT_EQ(player->FixedAudioHandles().size(), 10u);
    provider->Resolve<Settings::IGraphicsSettings>()->Init();
    provider->Resolve<Settings::IAudioSettings>()->Init();
    Settings::GraphicsSettings::QualityLevel().Value() = 1;
    Settings::GraphicsSettings::Shadows().Value() = true;
    Settings::GraphicsSettings::RenderScale().Value() = 80;
    Settings::AudioSettings::MasterVolume().Value() = 50;
    Settings::AudioSettings::MusicVolume().Value() = 0;
    for (Settings::SettingCategory* category : Settings::SettingCategory::AllCategories()) category->Apply();

    Zr::Engine::RenderPipelineAsset* pipeline = Zr::Engine::RenderPipelineManager::Pipeline();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_FLOAT_EQ(pipeline->ShadowDistance(), 50.0f);
    // The setting is a percentage and the pipeline takes a factor: 80 becomes 0.8.
    EXPECT_FLOAT_EQ(pipeline->RenderScale(), 0.8f);
    auto depth = std::dynamic_pointer_cast<Zr::Engine::Texture2D>(
        Zr::Engine::Shader::GetGlobalTexture(Zr::Engine::Shader::PropertyToID("_CameraDepthTexture")));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetPixel(0, 0), (Zr::Engine::Color32{255, 255, 255, 255}));
    // Shadows off: the same pipeline, no shadow distance.
    Settings::GraphicsSettings::Shadows().Value() = false;
    Settings::GraphicsSettings::Graphics().Apply();
    // The same pointer shows that applying again changed the pipeline in place, so holders of it
    // see the new values.
    EXPECT_EQ(Zr::Engine::RenderPipelineManager::Pipeline(), pipeline);
    EXPECT_FLOAT_EQ(pipeline->ShadowDistance(), 0.0f);

    auto* engineMixer = dynamic_cast<Audio::EngineAudioMixer*>(&player->Mixer());
    ASSERT_NE(engineMixer, nullptr);
    ASSERT_NE(engineMixer->Mixer(), nullptr);
    const auto& mixer = *engineMixer->Mixer();
    // Volumes are percentages turned into decibels: 50 gives 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(mixer.Master()->Volume(), 20.0f * std::log10(0.5f), 1e-4);
    const auto music = mixer.FindMatchingGroups("Music");
    ASSERT_EQ(music.size(), 1u);
    // The logarithm of 0 has no finite value, so a volume of 0 is held at -80 dB. As a linear gain
    // that is 10^(-80/20) = 0.0001, within the tolerance of the next check.
    EXPECT_FLOAT_EQ(music[0]->Volume(), -80.0f);
    EXPECT_NEAR(music[0]->Gain(), 0.0f, 1e-3);

    player->Destroy();
    App::StopServices(*provider);
    provider->Dispose();
  }
  App::ReleaseServices();
  // Puts headless rendering controls in place for whatever runs next, since this test's world is
  // gone.
  Settings::EnginePlatform::Install(nullptr, std::make_shared<Settings::HeadlessRenderingControls>());
  Zr::SetPreferences(nullptr);
}

}  // namespace
