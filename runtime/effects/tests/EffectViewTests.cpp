// Projectile, explosion, weapon and beam views on frames the tests fill, through the custom view
// receiver as the simulation's timeline drives it.
#include <gtest/gtest.h>

#include <Engine/DecalProjector.h>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <ZibbleRaiders/Character/PlayerSkin.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>

#include "EffectFixture.h"
#include "ZibbleRaiders/Effects/BeamViews.h"
#include "ZibbleRaiders/Effects/PooledEffects.h"
#include "ZibbleRaiders/Effects/ProjectileViews.h"
#include "ZibbleRaiders/Effects/WeaponViews.h"

using namespace EffectTests;
using namespace ZibbleRaiders::Effects;

namespace {

constexpr uint64_t ShotId = 60, GunId = 61, BeamId = 62;

struct ProjectileFixture : Fixture {
  ProjectileViewSystem& Projectiles = AddSystem<ProjectileViewSystem>();
  Simkit::EntityRef Gun;

  ProjectileFixture() {
    World.Assets().AddText("Fx/Small", R"({"name": "Small", "components": [
        {"type": "ZibbleRaiders.Effects.ProjectileHitEffect", "fields": {"m_effectLength": 0.5,
          "m_decalProjector": {"ref": "Mark"}}}],
      "children": [{"name": "Mark", "components": [{"type": "Engine.DecalProjector"}]}]})");
    World.Assets().AddText("Fx/Big", R"({"name": "Big", "components": []})");
    World.Assets().AddText("Views/Shot", R"({"name": "Shot", "components": [
        {"type": "ZibbleRaiders.EntityViews.CustomEntityView"},
        {"type": "ZibbleRaiders.Effects.ProjectileView", "fields": {"StaticData": {
          "HitEffects": [{"Damage": 10, "Template": "Fx/Small"}, {"Damage": 30, "Template": "Fx/Big"}],
          "BounceEffectTemplate": "Fx/Small", "Radius": 0.25}}}]})");
    World.Assets().AddText("Views/Gun", R"({"name": "Gun", "components": [
        {"type": "ZibbleRaiders.EntityViews.CustomEntityView"},
        {"type": "ZibbleRaiders.Effects.WeaponView", "fields": {"WeaponModels": [{"ref": "Model"}]}}],
      "children": [{"name": "Model", "components": [
          {"type": "ZibbleRaiders.Character.WeaponModel", "fields": {"Muzzle": {"ref": "Model/Muzzle"}}}],
        "children": [{"name": "Muzzle", "transform": {"position": [0, 1, 0]}}]}]})");
    std::vector<std::unique_ptr<Simkit::ComponentPrototype>> parts;
    auto projectile = std::make_unique<Sim::ProjectilePrototype>();
    projectile->HitDamage = 20;  // halfway between the two entries
    parts.push_back(std::move(projectile));
    AddPrototype(ShotId, "Views/Shot", std::move(parts));
    AddPrototype(GunId, "Views/Gun");
    Gun = Spawn(GunId, {10, 0, 0});
    World.Tick();  // the systems start
  }

  Simkit::EntityRef Fire(Simkit::EntityRef owner, glm::vec3 at, glm::vec3 velocity) {
    const Simkit::EntityRef shot = Spawn(ShotId, at);
    Sim::Projectile p{};
    p.Velocity = FpV(velocity);
    Frame->Add<Sim::Projectile>(shot, p);
    Frame->Add<Sim::Owner>(shot, Sim::Owner{owner, Simkit::EntityRef::None});
    return shot;
  }
};

TEST(ProjectileViews, AShotStartsAtTheMuzzleAndMeltsOntoItsPathFasterWhenFaster) {
  ProjectileFixture f;
  f.Proxy(f.Gun);
  const Simkit::EntityRef shot = f.Fire(f.Gun, {12, 1, 0}, {60, 0, 0});
  Sim::CustomViewProxy& proxy = f.Proxy(shot);
  auto* view = Fixture::ViewOf(proxy)->GetViewComponent<ProjectileView>();
  ASSERT_NE(view, nullptr);
  // The muzzle is 1 above the gun at x = 10: the view starts there, 2 behind the shot.
  EXPECT_NEAR(glm::distance(view->ViewTransform().Position(), glm::vec3(10, 1, 0)), 0.0f, 1e-4f);

  // One predicted frame later the shot is at x = 13; at 60 per second 12 % of the offset melts in
  // a 1/60 s frame: 13 - 2 x 0.88.
  f.Frame->SetNumber(1);
  f.Move(shot, {13, 1, 0});
  f.Render(1.0f / 60.0f, 1.0f);
  EXPECT_NEAR(view->ViewTransform().Position().x, 13.0f - 2.0f * 0.88f, 1e-3f);

  // A shot of an owner without a weapon view starts exactly where it is simulated.
  const Simkit::EntityRef loose = f.Fire(Simkit::EntityRef::None, {0, 2, 5}, {10, 0, 0});
  Sim::CustomViewProxy& looseProxy = f.Proxy(loose);
  EXPECT_EQ(Fixture::ViewOf(looseProxy)->GetTransform().Position(), glm::vec3(0, 2, 5));
  EXPECT_EQ(f.Errors, 0);
}

TEST(ProjectileViews, AGoneShotFadesForATenthOfASecondInAllAndItsHitIsStillShown) {
  ProjectileFixture f;
  const Simkit::EntityRef shot = f.Fire(Simkit::EntityRef::None, {0, 1, 0}, {60, 0, 0});
  Sim::CustomViewProxy& proxy = f.Proxy(shot);
  auto* root = Fixture::ViewOf(proxy);
  f.Frame->SetNumber(1);
  f.Render(0.02f, 1.0f);  // lived 0.02 s
  f.ViewSystem->OnViewBeforeDestroy(*f.Frame, proxy);
  EXPECT_NEAR(root->DestroyLerpTime, 0.08f, 1e-5f);
  f.ViewSystem->OnViewDestroyed(*f.Frame, proxy);

  // The hit arrives after the fade began: the fading view is found; damage 20 sits between 10
  // and 30, so the first entry's effect is made where the shot hit, facing into the wall.
  Sim::ProjectileCollision hit{};
  hit.CollisionType = Sim::CollisionType::Static;
  hit.NormalVector = FpV({0, 0, -1});
  hit.Position = FpV({1, 1, 3});
  f.Projectiles.OnProjectileHit(*f.Frame, hit, shot);
  EXPECT_EQ(f.Projectiles.HitEffectsMade(), 1);
  auto effects = f.World.Assets().Load<Zr::Engine::Template>("Fx/Small");
  EXPECT_EQ(f.Pools->InstanceCount(effects.get()), 1);
  auto marks = f.World.FindObjectsOfType<ProjectileHitEffect>();
  ASSERT_EQ(marks.size(), 1u);
  ProjectileHitEffect* made = marks[0];
  EXPECT_EQ(made->GetTransform().Position(), glm::vec3(1, 1, 3));
  const glm::vec3 forward = made->GetTransform().TransformDirection({0, 0, 1});
  EXPECT_NEAR(glm::dot(forward, glm::vec3(0, 0, 1)), 1.0f, 1e-4f);
  // A collision of no kind shows nothing.
  hit.CollisionType = Sim::CollisionType::None;
  f.Projectiles.OnProjectileHit(*f.Frame, hit, shot);
  EXPECT_EQ(f.Projectiles.HitEffectsMade(), 1);

  // The fade ends and the view goes back to its pool; the hit mark returns after its 0.5 s, its
  // decal fading with it and going with it.
  Zr::Engine::DecalProjector* decal = made->m_decalProjector.Get();
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(decal->FadeFactor(), 1.0f);
  f.Render(0.05f, 0.0f);
  f.Render(0.05f, 0.0f);
  EXPECT_FALSE(f.Pools->IsLive(root->GetGameObject()));
  EXPECT_TRUE(f.Pools->IsLive(made->GetGameObject()));
  EXPECT_EQ(decal->FadeFactor(), made->FadeFactor());
  EXPECT_GT(decal->FadeFactor(), 0.5f);
  EXPECT_LT(decal->FadeFactor(), 1.0f);
  for (int i = 0; i < 6; ++i) f.Render(0.1f, 0.0f);
  EXPECT_FALSE(f.Pools->IsLive(made->GetGameObject()));
  EXPECT_FALSE(decal->IsActiveAndEnabled());
  // Handed out again, the mark starts at full strength, not at the fade it ended with.
  Zr::Engine::GameObject& again = f.Pools->Create(effects.get(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  ASSERT_EQ(&again, &made->GetGameObject());
  made->OnHit();
  EXPECT_TRUE(decal->IsActiveAndEnabled());
  EXPECT_EQ(decal->FadeFactor(), 1.0f);
}

TEST(ProjectileViews, ABounceOnAVehicleSticksToTheVehiclesViewAndLiftsTheShot) {
  ProjectileFixture f;
  const Simkit::EntityRef shot = f.Fire(Simkit::EntityRef::None, {0, 1, 0}, {14, 0, 0});
  Sim::CustomViewProxy& proxy = f.Proxy(shot);
  const Simkit::EntityRef tank = f.Frame->Create();
  Simkit::EntityView& tankView = f.PlaceView(tank, {3, 0, 0});
  Sim::ProjectileCollision bounce{};
  bounce.CollisionType = Sim::CollisionType::Dynamic;
  bounce.Entity = tank;
  bounce.NormalVector = FpV({0, 1, 0});
  bounce.Position = FpV({3, 1, 0});
  f.Projectiles.OnProjectileBounce(*f.Frame, bounce, shot);
  EXPECT_EQ(f.Projectiles.HitEffectsMade(), 1);
  auto* view = Fixture::ViewOf(proxy)->GetViewComponent<ProjectileView>();
  EXPECT_EQ(view->BounceOffset, glm::vec3(0, 0.25f, 0));
  auto marks = f.World.FindObjectsOfType<ProjectileHitEffect>();
  ASSERT_EQ(marks.size(), 1u);
  ProjectileHitEffect* made = marks[0];
  EXPECT_EQ(made->GetTransform().Parent(), &tankView.GetTransform());
  // A bounce on an entity without a view shows nothing.
  bounce.Entity = f.Frame->Create();
  f.Projectiles.OnProjectileBounce(*f.Frame, bounce, shot);
  EXPECT_EQ(f.Projectiles.HitEffectsMade(), 1);
}

}  // namespace

namespace {

struct WeaponFixture : Fixture {
  WeaponViewSystem& Weapons = AddSystem<WeaponViewSystem>();
  Simkit::EntityRef Soldier, Gun;
  Simkit::EntityView* SoldierView = nullptr;
  ZibbleRaiders::Character::PlayerSkin* Skin = nullptr;

  explicit WeaponFixture(bool hideDuringReload) {
    World.Assets().AddText("Views/Gun", fmt::format(R"({{"name": "Gun", "components": [
        {{"type": "ZibbleRaiders.EntityViews.CustomEntityView"}},
        {{"type": "ZibbleRaiders.Effects.WeaponView", "fields": {{"WeaponModels": [{{"ref": "Model"}}],
          "HideDuringReload": {0}, "HideDuringReloadSceneObjects": [{{"ref": "Model/Magazine"}}]}}}}],
      "children": [{{"name": "Model", "components": [{{"type": "ZibbleRaiders.Character.WeaponModel"}}],
        "children": [{{"name": "Magazine"}}]}}]}})",
                                                    hideDuringReload ? "true" : "false"));
    AddPrototype(GunId, "Views/Gun");
    Weapons.m_weaponsHiddenStates = static_cast<int32_t>(Sim::CharacterState::Downed);
    World.Tick();
    Soldier = Frame->Create();
    Sim::Character character{};
    character.State = Sim::CharacterState::Idle;
    Frame->Add<Sim::Character>(Soldier, character);
    SoldierView = &PlaceView(Soldier, {2, 0, 3});
    Zr::Engine::GameObject& body = SoldierView->GetGameObject();
    Skin = &body.AddComponent<ZibbleRaiders::Character::PlayerSkin>();
    auto anchor = [&](const char* name) {
      return &World.CreateGameObject(name, &body.GetTransform()).GetTransform();
    };
    Skin->SetAnchors(anchor("Hand"), anchor("OffHand"), anchor("Back"), anchor("Hip"), anchor("Belt"));
    Gun = Spawn(GunId, {2, 0, 3});
    Frame->Add<Sim::Owner>(Gun, Sim::Owner{Soldier, Simkit::EntityRef::None});
    Sim::Weapon weapon{};
    weapon.WeaponState = Sim::WeaponState::Idle;
    Frame->Add<Sim::Weapon>(Gun, weapon);
  }
  void OutOfAmmo(bool out) {
    Frame->Get<Sim::Weapon>(Gun).ActivationFlags =
        out ? Sim::WeaponActivationFlags::OutOfAmmo : Sim::WeaponActivationFlags::None;
  }
};

TEST(WeaponViews, AWeaponFollowsItsOwnersViewAndHidesWhileReloadingAsAuthored) {
  for (const bool hideDuringReload : {true, false}) {
    SCOPED_TRACE(hideDuringReload ? "hidden during reload" : "only the magazine hidden");
    WeaponFixture f(hideDuringReload);
    WeaponView* view = Fixture::ViewOf(f.Proxy(f.Gun))->GetViewComponent<WeaponView>();
    ASSERT_NE(view, nullptr);
    Zr::Engine::GameObject& model = view->WeaponModels[0].Get()->GetGameObject();
    Zr::Engine::GameObject& magazine = *view->HideDuringReloadSceneObjects[0].Get();
    f.Frame->SetNumber(1);
    f.Render(1.0f / 60.0f, 1.0f);
    ASSERT_TRUE(view->Initialized);
    EXPECT_EQ(view->View->GetTransform().Parent(), &f.SoldierView->GetTransform());
    EXPECT_EQ(view->OwnerPlayerSkin.Get(), f.Skin);
    EXPECT_TRUE(model.ActiveSelf());
    EXPECT_TRUE(magazine.ActiveSelf());

    f.OutOfAmmo(true);
    f.Frame->SetNumber(2);
    f.Render(1.0f / 60.0f, 1.0f);
    EXPECT_EQ(model.ActiveSelf(), !hideDuringReload);
    if (!hideDuringReload) {
      EXPECT_FALSE(magazine.ActiveSelf());
    }
    f.OutOfAmmo(false);
    f.Frame->SetNumber(3);
    f.Render(1.0f / 60.0f, 1.0f);
    EXPECT_TRUE(model.ActiveSelf());
    EXPECT_TRUE(magazine.ActiveSelf());
    // Downed: hidden whatever the ammo.
    f.Frame->Get<Sim::Character>(f.Soldier).State = Sim::CharacterState::Downed;
    f.Frame->SetNumber(4);
    f.Render(1.0f / 60.0f, 1.0f);
    EXPECT_FALSE(model.ActiveSelf());
    EXPECT_EQ(f.Errors, 0);
  }
}

// A pooled weapon view handed out again to a character of the same pooled view goes to the hand
// again: the skin forgets the weapon when its view goes.
TEST(WeaponViews, AWeaponViewUsedAgainOnTheSameSkinIsHeldInTheHand) {
  WeaponFixture f(false);
  Sim::Loadout loadout{};
  f.Frame->Add<Sim::Loadout>(f.Soldier, loadout);
  f.Frame->Get<Sim::Loadout>(f.Soldier).WeaponEntity = f.Gun;
  WeaponView* view = Fixture::ViewOf(f.Proxy(f.Gun))->GetViewComponent<WeaponView>();
  Zr::Engine::Transform& model = view->WeaponModels[0].Get()->GetTransform();
  for (int use = 1; use <= 2; ++use) {
    SCOPED_TRACE(use);
    f.Frame->SetNumber(use);
    f.Render(1.0f / 60.0f, 1.0f);
    ASSERT_NE(model.Parent(), nullptr);
    EXPECT_EQ(model.Parent()->GetGameObject().Name(), "Hand");
    view->OnViewDestroyed();
    EXPECT_EQ(model.Parent(), &view->View->GetTransform());
  }
  EXPECT_EQ(f.Errors, 0);
}

// A weapon the timeline recorded before the match's views were bound (a character spawned first)
// gets its view at the binding, and so goes with its entity without a failure.
TEST(WeaponViews, AWeaponRecordedBeforeTheViewsWereBoundGetsItsView) {
  WeaponFixture f(false);
  f.Timeline.SetInitialFrame(*f.Frame);  // no receiver yet
  Sim::CustomViewProxy& proxy = f.Proxy(f.Gun);
  ASSERT_NE(Fixture::ViewOf(proxy), nullptr);
  EXPECT_NO_THROW(f.ViewSystem->OnViewBeforeDestroy(*f.Frame, proxy));
}

TEST(WeaponViews, AWeaponMadeBeforeItsOwnersViewWaitsForIt) {
  WeaponFixture f(false);
  f.Gameplay->ViewList.List.clear();  // the soldier's view is not there yet
  WeaponView* view = Fixture::ViewOf(f.Proxy(f.Gun))->GetViewComponent<WeaponView>();
  f.Frame->SetNumber(1);
  f.Render(1.0f / 60.0f, 1.0f);
  EXPECT_FALSE(view->Initialized);
  f.Gameplay->ViewList.List.emplace_back(f.Soldier, f.SoldierView);
  f.Frame->SetNumber(2);
  f.Render(1.0f / 60.0f, 1.0f);
  EXPECT_TRUE(view->Initialized);
  EXPECT_EQ(view->View->GetTransform().Parent(), &f.SoldierView->GetTransform());
}

}  // namespace

namespace {

TEST(WeaponViews, ABarrelSpinsUpWhileShootingAndKeepsSpinningDownAfter) {
  Fixture f;
  Zr::Engine::GameObject& gun = f.World.CreateGameObject("Gun");
  auto& view = gun.AddComponent<WeaponView>();
  Zr::Engine::GameObject& barrel = f.World.CreateGameObject("Barrel", &gun.GetTransform());
  auto& spin = barrel.AddComponent<WeaponRotateBarrelWhenShooting>();
  spin.Barrel = &barrel.GetTransform();
  spin.MaxSpeed = 600.0f;
  spin.Acceleration = 1200.0f;
  spin.Deceleration = 300.0f;
  view.PrevState = Sim::WeaponState::Shoot;
  for (int i = 0; i < 30; ++i) spin.Step(1.0f / 60.0f);  // half a second at 1200: full speed
  EXPECT_FLOAT_EQ(spin.Speed(), 600.0f);
  view.PrevState = Sim::WeaponState::Idle;
  for (int i = 0; i < 60; ++i) spin.Step(1.0f / 60.0f);  // a second at 300: half speed left
  EXPECT_NEAR(spin.Speed(), 300.0f, 1e-2f);
  for (int i = 0; i < 61; ++i) spin.Step(1.0f / 60.0f);
  EXPECT_EQ(spin.Speed(), 0.0f);
  // It turned about its own forward axis only.
  EXPECT_NEAR(std::abs(glm::dot(barrel.GetTransform().TransformDirection({0, 0, 1}), glm::vec3(0, 0, 1))),
              1.0f, 1e-4f);
}

}  // namespace
