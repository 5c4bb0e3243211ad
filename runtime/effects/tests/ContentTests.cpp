// The shipped effect and combat view templates load through the pools with their parts in place,
// as a match would make them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Engine/DecalProjector.h>
#include <Engine/Lines.h>
#include <Engine/Shader.h>
#include <ZibbleRaiders/Character/PlayerSkin.h>

#include "EffectFixture.h"
#include "ZibbleRaiders/Effects/BeamViews.h"
#include "ZibbleRaiders/Effects/MatchEffects.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/ProjectileViews.h"
#include "ZibbleRaiders/Effects/StatusEffectViews.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

using namespace EffectTests;
using namespace ZibbleRaiders::Effects;

namespace {

// Turns a folder's files into load addresses: "Effects/BulletSpark.json" under the content root
// becomes "Effects/BulletSpark". Subfolders are not entered, and files with another extension are
// skipped.
std::vector<std::string> Addresses(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZR_CONTENT_DIR) / folder))
    if (entry.path().extension() == ".json") out.push_back(folder + "/" + entry.path().stem().string());
  // The directory iterator gives files in no particular order, so sorting makes each run load them
  // in the same one.
  std::sort(out.begin(), out.end());
  return out;
}

// A decal's generated material draws with the decal shader and its generated picture.
void ExpectDecal(Fixture& f, const Zr::Engine::DecalProjector* decal) {
  // An ASSERT in this helper leaves only the helper: the failure is recorded, but the calling test
  // goes on to its next template.
  ASSERT_NE(decal, nullptr);
  auto material = decal->GetMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->ShaderName(), "Decal");
  const Zr::Engine::ShaderValue* picture =
      material->Properties().Find(Zr::Engine::Shader::PropertyToID("_MainTex"));
  ASSERT_NE(picture, nullptr);
  // Resolving the texture is the check here; its pixels are not looked at.
  EXPECT_NO_THROW(picture->Texture.Get(f.World.Assets()));
  // The product is zero when either the width or the depth is, so one check covers both.
  EXPECT_GT(decal->Size().x * decal->Depth(), 0.0f);
}

TEST(EffectContent, EveryShippedEffectAndCombatViewLoadsWithItsParts) {
  Fixture f;
  // Both folders are set before the first load, because every address below is resolved through
  // this one asset store.
  f.World.Assets().SetContentRoot(ZR_CONTENT_DIR);
  f.World.Assets().MountFolder(ZR_GENERATED_DIR);
  // Creates through the pool at the origin; the quaternion takes w first, so (1, 0, 0, 0) is no
  // rotation.
  auto make = [&](const std::string& address) -> Zr::Engine::GameObject& {
    auto templ = f.World.Assets().Load<Zr::Engine::Template>(address);
    return f.Pools->Create(templ.get(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  };
  for (const std::string& address : Addresses("Effects")) {
    SCOPED_TRACE(address);
    Zr::Engine::GameObject& effect = make(address);
    // Every effect returns itself: by its particles, its hit mark's length, its timer, its shield or
    // its fade.
    EXPECT_TRUE(effect.GetComponent<ParticleSystemEffect>() || effect.GetComponent<ProjectileHitEffect>() ||
                effect.GetComponent<ExplosionEffect>() || effect.GetComponent<ShieldView>() ||
                effect.GetComponent<DamageIndicator>());
    // Shots leave marks: bullet holes and scorch.
    if (address == "Effects/BulletSpark" || address == "Effects/PelletSpark" || address == "Effects/FlameHit")
      ExpectDecal(f, effect.GetComponent<ProjectileHitEffect>()->m_decalProjector.Get());
  }
  for (const std::string& address : Addresses("Views/Weapons")) {
    SCOPED_TRACE(address);
    auto* view = make(address).GetComponent<WeaponView>();
    // An ASSERT here ends the whole test, so the remaining weapons, the projectiles and the beam
    // go unchecked after it fails.
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->WeaponModels.empty());
    for (std::size_t i = 0; i < view->WeaponModels.size(); ++i) {
      ASSERT_NE(view->WeaponModels[i].Get(), nullptr);
      EXPECT_NE(view->WeaponModels[i].Get()->Muzzle.Get(), nullptr);
      // A muzzle that is merely the model's own transform would put shots at the model's origin,
      // so it does not count.
      EXPECT_NE(view->MuzzleOf(static_cast<int>(i)), &view->WeaponModels[i].Get()->GetTransform());
    }
  }
  for (const std::string& address : Addresses("Views/Projectiles")) {
    SCOPED_TRACE(address);
    Zr::Engine::GameObject& object = make(address);
    // The folder mixes two kinds of view: whatever has no ProjectileView must be an explosion.
    if (auto* shot = object.GetComponent<ProjectileView>()) {
      // The hit effects are held as addresses, so loading the shot does not prove that they exist;
      // each one is loaded here by itself.
      for (const ProjectileHitEffectDef& hit : shot->StaticData.HitEffects)
        EXPECT_NO_THROW(f.World.Assets().Load<Zr::Engine::Template>(hit.Template)) << hit.Template;
      // An empty address means the shot has no bounce effect, so there is nothing to load.
      if (!shot->StaticData.BounceEffectTemplate.empty()) {
        EXPECT_NO_THROW(f.World.Assets().Load<Zr::Engine::Template>(shot->StaticData.BounceEffectTemplate));
      }
    } else {
      EXPECT_NE(object.GetComponent<ExplosionView>(), nullptr);
      ExpectDecal(f, object.GetComponentInChildren<Zr::Engine::DecalProjector>());  // its scorch
    }
  }
  auto* beam = make("Views/Effects/HealBeam").GetComponent<BeamView>();
  ASSERT_NE(beam, nullptr);
  EXPECT_NE(beam->m_line.Get(), nullptr);
  EXPECT_NO_THROW(f.World.Assets().Load<Zr::Engine::Material>(beam->m_overlayMaterial));
  // Counts the error messages logged since the fixture was built, so a load that only logs its
  // trouble fails the test too.
  EXPECT_EQ(f.Errors, 0);
}

}  // namespace
