/*
 * Loads the real animation content and checks that override controllers can be laid over the
 * character's base controller one after another. The fixture registers the module and points the
 * world's assets at the content and generated folders. The test first loads each named override,
 * then applies some of them in turn and asks which clip now plays in place of a base clip.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Engine/Animation.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>

#include "ZibbleRaiders/Character/CharacterAnimationController.h"
#include "ZibbleRaiders/Character/Module.h"

using namespace ZibbleRaiders::Character;

namespace {

struct ContentFixture {
  Zr::Engine::World World;
  ContentFixture() {
    Module();
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
  }
  // The cast gives null when the address loads a controller that is not an override, so the
  // caller's null check covers both a wrong kind and a failed load.
  std::shared_ptr<Zr::Engine::AnimatorOverrideController> Override(const std::string& address) {
    return std::dynamic_pointer_cast<Zr::Engine::AnimatorOverrideController>(
        World.Assets().Load<Zr::Engine::RuntimeAnimatorController>(address));
  }
};

// Answers by the base clip's address, which stays the key however many overrides are applied. An
// empty name means that nothing resolved.
std::string Played(Zr::Engine::Animator& animator, const std::string& clip,
                   Zr::Engine::AssetDatabase& assets) {
  auto original = assets.Load<Zr::Engine::AnimationClip>(clip);
  auto resolved = animator.Controller()->Resolve(original);
  return resolved ? resolved->Name() : "";
}

}  // namespace

TEST(CharacterContent, TheConfigsControllersLoadAndTheirOverridesAccumulate) {
  ContentFixture f;
  // Every controller the simulation's weapon, utility and vehicle configs name.
  for (const char* address : {"Animation/Rifle", "Animation/Pistol", "Animation/Melee", "Animation/Throw",
                              "Animation/Place", "Animation/Turret", "Animation/DriveHover"}) {
    SCOPED_TRACE(address);
    auto o = f.Override(address);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Base().Layers().size(), 3u);
  }

  Zr::Engine::GameObject& view = f.World.CreateGameObject("Character");
  auto& animator = view.AddComponent<Zr::Engine::Animator>();
  // The base controller goes in before any override, since the overrides replace clips of what the
  // animator already has.
  animator.SetController(f.World.Assets().Load<Zr::Engine::RuntimeAnimatorController>("animation/character"));
  auto& controller = view.AddComponent<CharacterAnimationController>();
  controller.ApplyAnimationOverride(f.Override("Animation/Rifle"));
  controller.ApplyAnimationOverride(f.Override("Animation/Place"));
  auto name = [&](const char* clip) { return Played(animator, clip, f.World.Assets()); };
  // Expected names are read from the loaded clips, so the test does not depend on how a clip's
  // name relates to its address.
  const std::string rifleHold = f.World.Assets().Load<Zr::Engine::AnimationClip>("clips/rifle-hold")->Name();
  const std::string rifleReload =
      f.World.Assets().Load<Zr::Engine::AnimationClip>("clips/rifle-reload")->Name();
  const std::string placeHold = f.World.Assets().Load<Zr::Engine::AnimationClip>("clips/place-hold")->Name();
  const std::string meleeHold = f.World.Assets().Load<Zr::Engine::AnimationClip>("clips/melee-hold")->Name();
  // Still the rifle's clip although Place was applied after it: Place leaves this clip alone and
  // replaces throw-hold.
  EXPECT_EQ(name("clips/weapon-idle"), rifleHold);
  EXPECT_EQ(name("clips/reload"), rifleReload);
  EXPECT_EQ(name("clips/throw-hold"), placeHold);
  // A later override replaces only what it names; the rest stays.
  controller.ApplyAnimationOverride(f.Override("Animation/Melee"));
  EXPECT_EQ(name("clips/weapon-idle"), meleeHold);
  EXPECT_EQ(name("clips/reload"), rifleReload);
  EXPECT_EQ(name("clips/throw-hold"), placeHold);
}
