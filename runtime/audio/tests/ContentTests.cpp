// The shipped sounds: every sound event or playlist the content names by an "Audio/..." address
// is there, and every clip it plays is generated.
#include "ZibbleRaiders/Audio/AudioEvent.h"
#include "ZibbleRaiders/Audio/GameplayAudio.h"
#include "ZibbleRaiders/Audio/Module.h"
#include "ZibbleRaiders/Audio/MusicSystem.h"

#include <Engine/Module.h>
#include <Engine/World.h>
#include <Zr/Exceptions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace ZibbleRaiders::Audio;
namespace fs = std::filesystem;

// The cast reports a wrong type by throwing, and this turns just that exception into null, so the
// test can try one asset type after another. Other exceptions still pass through and fail the
// test.
template <class T>
std::shared_ptr<T> TryAs(const Zr::Engine::ObjectAsset& asset) {
  try {
    return asset.As<T>();
  } catch (const Zr::InvalidCastException&) {
    return nullptr;
  }
}

TEST(ShippedSounds, EveryNamedSoundIsThereAndItsClipsAreGenerated) {
  Zr::Engine::World world;
  Zr::Engine::EngineModule();
  Module();
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  world.Assets().MountFolder(ZR_GENERATED_DIR);

  // Every "Audio/..." the content names, and every sound event of the folder.
  std::set<std::string> named;
  for (const auto& entry : fs::recursive_directory_iterator(ZR_CONTENT_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // Every JSON string that starts with "Audio/".
    for (std::size_t at = s.find("\"Audio/"); at != std::string::npos; at = s.find("\"Audio/", at + 1)) {
      // The search starts one past the opening quote, or it would find that quote again. With the
      // opening quote at 10 and the closing one at 25, substr takes 25 - 10 - 1 = 14 characters
      // from 11, leaving both quotes out.
      const std::size_t end = s.find('"', at + 1);
      if (end != std::string::npos) named.insert(s.substr(at + 1, end - at - 1));
    }
    // A file's address is its path under the content root without the extension:
    // Audio/UI/Click.json gives "Audio/UI/Click". The generic form keeps forward slashes on every
    // platform, so it equals the spelling used inside the JSON and the set holds it once.
    const fs::path relative = fs::relative(entry.path(), ZR_CONTENT_DIR);
    if (*relative.begin() == "Audio")
      named.insert((relative.parent_path() / relative.stem()).generic_string());
  }
  // The loop below would pass without checking anything if the scan found no names, so at least 21
  // are required first.
  ASSERT_GT(named.size(), 20u);

  for (const std::string& name : named) {
    SCOPED_TRACE(name);
    auto asset = world.Assets().Load<Zr::Engine::ObjectAsset>(name);
    if (auto playlist = TryAs<MusicPlayList>(*asset)) {
      EXPECT_FALSE(playlist->Musics().empty());
      for (const auto& track : playlist->Musics()) EXPECT_GT(track.Get(world.Assets())->Length(), 2.0f);
      continue;
    }
    // The config is no sound itself, so the addresses it holds are loaded instead. What is neither
    // a playlist nor this config is taken for a sound event below.
    if (auto common = TryAs<CommonAudioConfig>(*asset)) {
      for (const std::string* entry : {&common->m_vehicleEnterAudio, &common->m_vehicleSpawnAudio,
                                       &common->m_killconfirmationAudio, &common->m_overheatAudio})
        EXPECT_NE(AudioEvent::Load(world.Assets(), *entry), nullptr) << *entry;
      continue;
    }
    auto e = AudioEvent::Load(world.Assets(), name);
    EXPECT_TRUE(!e->Clips().empty() || e->HasLoopedClip());
    for (const auto& clip : e->Clips())
      EXPECT_GT(clip.clip.Get(world.Assets())->Length(), 0.0f) << clip.clip.Address();
    if (e->HasLoopedClip()) {
      EXPECT_NE(e->LoopedClip(world.Assets()), nullptr);
    }
    // Interface sounds play flat, at the listener, through the interface group.
    if (name.rfind("Audio/UI/", 0) == 0) {
      EXPECT_EQ(e->OutputAudioMixerGroup(), AudioMixerAssignment::UI);
      EXPECT_EQ(e->SpatialBlend(), 0.0f);
    }
  }
}

}  // namespace
