// The view side of characters in a 20-bot match, one rendered frame at 60 Hz: the animation
// controllers over the predicted frame with their animators stepping, and 20 downed characters
// in the ragdoll (two fixed steps each). Headless: no drawing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Character/CharacterAnimationController.h>
#include <ZibbleRaiders/Character/Testing/CharacterTesting.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <glm/gtc/quaternion.hpp>

namespace {

namespace Character = ZibbleRaiders::Character;
using ZibbleRaiders::Simulation::CharacterState;

struct Crowd {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Character::Testing::CharacterFrame Match{6.0f};
  std::vector<Simkit::EntityRef> Entities;

  explicit Crowd(CharacterState state) {
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
    const char* classes[] = {"characters/assault", "characters/medic", "characters/engineer",
                             "characters/scout"};
    for (int i = 0; i < 20; ++i) {
      const Simkit::EntityRef e = Match.AddCharacter(state);
      // Runners in every direction and speed; the downed lie still.
      const float a = 0.7f * static_cast<float>(i);
      const float speed = state == CharacterState::Run ? 2.0f + 0.2f * static_cast<float>(i) : 0.0f;
      Match.Set(e, state, glm::vec3(std::sin(a), 0.0f, std::cos(a)) * speed, true);
      Entities.push_back(e);
      auto& model = World.Instantiate(
          *World.Assets().Load<Zr::Engine::Template>(classes[i % 4]),
          glm::vec3(2.0f * static_cast<float>(i % 5), 0.0f, 2.0f * static_cast<float>(i / 5)),
          glm::angleAxis(a, glm::vec3(0, 1, 0)));
      model.AddComponent<Simkit::EntityView>().EntityRef = e;
      auto& holder = World.CreateGameObject("Ragdoll");
      holder.GetTransform().SetParent(&model.GetTransform(), false);
      holder.GetTransform().SetLocalPosition({0, 0.55f, 0});
      auto& ragdoll = holder.AddComponent<Character::CharacterRagdoll>();
      ragdoll.Chains = Character::Testing::HumanoidChains(model.GetTransform());
      ragdoll.Build();
      auto& controller = model.AddComponent<Character::CharacterAnimationController>();
      controller.SetGameplayManager(Match.Manager);
      model.GetComponent<Simkit::EntityView>()->OnEntityInstantiated(nullptr);
    }
    // Past the start and its first transitions.
    for (int i = 0; i < 30; ++i) Frame();
  }
  void Frame() {
    Clock.Advance(1.0 / 60.0);
    World.Tick();
  }
};

void BM_TwentyCharactersAnimated(benchmark::State& state) {
  Crowd crowd(CharacterState::Run);
  for (auto _ : state) crowd.Frame();
}
BENCHMARK(BM_TwentyCharactersAnimated)->Unit(benchmark::kMicrosecond);

void BM_TwentyCharactersInTheRagdoll(benchmark::State& state) {
  Crowd crowd(CharacterState::Downed);
  for (auto _ : state) crowd.Frame();
}
BENCHMARK(BM_TwentyCharactersInTheRagdoll)->Unit(benchmark::kMicrosecond);

// The world's own frame with the same 20 models and no character behaviours, for comparison.
void BM_TwentyModelsAnimatorsOnly(benchmark::State& state) {
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  world.Assets().MountFolder(ZR_GENERATED_DIR);
  for (int i = 0; i < 20; ++i) {
    auto& model = world.Instantiate(*world.Assets().Load<Zr::Engine::Template>("characters/assault"));
    model.GetComponent<Zr::Engine::Animator>()->SetFloat("MoveBlend", 1.0f);
  }
  for (auto _ : state) {
    clock.Advance(1.0 / 60.0);
    world.Tick();
  }
}
BENCHMARK(BM_TwentyModelsAnimatorsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
