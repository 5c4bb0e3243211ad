/*
 * Checks the actions end to end against an InputSystem: the fixture builds a container on a
 * temporary data folder, UseInputSystem sets the actions up, then the tests queue device events,
 * call Update and read the actions. Queued events are read after Update, so that order matters.
 * The cases cover registration and bindings, the split of Escape between two maps, and movement,
 * look and saved rebinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Engine/DataFolder.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Input/Abstractions/IInputSystem.h"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/Input/KeyRebinds.h"
#include "ZibbleRaiders/InputActions/InputActions.h"

using namespace ZibbleRaiders::InputActions;
using Kelvora::Engine::Input::Extensions;
namespace In = Zr::Engine::Input;

namespace {

// Member order matters: provider is declared last and so destroyed first, while the input system
// and the logger it was built on still exist.
struct Fixture {
  std::filesystem::path folder;
  Zr::Engine::Logger log;
  In::InputSystem input{log};
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;

  Fixture() {
    // Process-wide state, as is the data path below, so the newest Fixture decides both for code
    // that runs after it.
    Zr::Registry::Instance().SetEntryModule(&Module());
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/zr-actions-XXXXXX";
    folder = ::mkdtemp(pattern);
    Zr::Engine::SetPersistentDataPath(folder);
    Kelvora::DependencyInjection::ServiceCollection services;
    Extensions::AddInputSystem(services, input, std::vector<std::string>{"Kelvora.", "ZibbleRaiders"});
    provider = services.Build();
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// A failed ASSERT leaves just this helper, so the test still moves on to the next action; the
// trace tells which name was being checked.
template <class I>
void ExpectRegisteredAs(Fixture& f, const char* name) {
  SCOPED_TRACE(name);
  auto action = f.provider->Resolve<I>();
  ASSERT_NE(action, nullptr);
  ASSERT_NE(action->Get(), nullptr);
  EXPECT_EQ(action->Get()->Name(), name);
  EXPECT_EQ(f.provider->Resolve<I>(), action) << "one instance per run";
}

}  // namespace

TEST(InputActions, ScanFindsEveryActionAndRegistersItUnderItsOwnInterface) {
  Fixture f;
  Extensions::UseInputSystem(*f.provider, Kelvora::Engine::Input::ActionContext::Menu);
  ExpectRegisteredAs<IBackButtonAction>(f, "BackButton");
  ExpectRegisteredAs<ICancelAction>(f, "Cancel");
  ExpectRegisteredAs<IChangeSeat0Action>(f, "ChangeSeat0");
  ExpectRegisteredAs<IChangeSeat1Action>(f, "ChangeSeat1");
  ExpectRegisteredAs<IInteractAction>(f, "Interact");
  ExpectRegisteredAs<IJumpAction>(f, "Jump");
  ExpectRegisteredAs<IKickAction>(f, "Kick");
  ExpectRegisteredAs<ILookAction>(f, "Look");
  ExpectRegisteredAs<IMoveAction>(f, "Move");
  ExpectRegisteredAs<IOpenPauseMenuAction>(f, "OpenPauseMenu");
  ExpectRegisteredAs<IOpenScoreboardAction>(f, "OpenScoreboard");
  ExpectRegisteredAs<IShootAction>(f, "Shoot");
  ExpectRegisteredAs<ISwitchPlayerAction>(f, "SwitchPlayer");
  ExpectRegisteredAs<IUtilityAction>(f, "Utility");

  auto all = f.provider->ResolveAll<Action>();
  // One action in Menu plus thirteen in Gameplay; a new action changes this count and a map's
  // content below.
  EXPECT_EQ(all.size(), 14u);
  std::map<std::string, std::set<std::string>> byMap;
  for (auto& action : all) {
    ASSERT_NE(action->Get(), nullptr);
    byMap[action->Get()->Map().Name()].insert(action->Name());
    EXPECT_FALSE(action->Get()->Bindings().empty()) << action->Name();
    EXPECT_EQ(action->Get()->Type(), action->Name() == "Look" || action->Name() == "Move"
                                         ? In::InputActionType::Value
                                         : In::InputActionType::Button);
  }
  EXPECT_EQ(byMap["Menu"], std::set<std::string>{"BackButton"});
  EXPECT_EQ(byMap["Gameplay"].size(), 13u);
  // Index 1 is the second path in ShootAction's list, so this also pins the binding order.
  EXPECT_EQ(f.input.FindActionMap("Gameplay")->FindAction("Shoot")->Bindings()[1].Path, "<Mouse>/leftButton");
}

TEST(InputActions, EscapeReachesOnlyTheEnabledMap) {
  Fixture f;
  Extensions::UseInputSystem(*f.provider, Kelvora::Engine::Input::ActionContext::Menu);
  auto back = f.provider->Resolve<IBackButtonAction>();
  auto pause = f.provider->Resolve<IOpenPauseMenuAction>();
  f.input.QueueKey("escape", true);
  f.input.Update();
  EXPECT_TRUE(back->Get()->IsPressed());
  EXPECT_FALSE(pause->Get()->IsPressed());

  auto system = f.provider->Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>();
  // DisableAll has to precede Enable, or it would switch Gameplay off again.
  system->DisableAll();
  system->Enable(Kelvora::Engine::Input::ActionContext::Gameplay);
  // Escape is still held from the first half, so it is released and pressed again to give the
  // newly enabled map a fresh press.
  f.input.QueueKey("escape", false);
  f.input.QueueKey("escape", true);
  f.input.Update();
  EXPECT_FALSE(back->IsEnabled());
  EXPECT_TRUE(pause->Get()->IsPressed());
}

TEST(InputActions, MoveReadsKeysAsWellAsTheStickAndLookReadsTheMouse) {
  Fixture a;
  Extensions::UseInputSystem(*a.provider, Kelvora::Engine::Input::ActionContext::Gameplay);
  a.provider->Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>()->Enable(
      Kelvora::Engine::Input::ActionContext::Gameplay);
  In::InputAction* move = a.provider->Resolve<IMoveAction>()->Get();
  In::InputAction* look = a.provider->Resolve<ILookAction>()->Get();
  a.input.QueueKey("w", true);
  a.input.QueueKey("d", true);
  a.input.QueueMouseDelta({4, -2});
  a.input.Update();
  // W and D give (1, 1), scaled to length 1: 1/sqrt(2) equals sqrt(0.5) on each axis.
  EXPECT_NEAR(move->ReadVector2().x, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(move->ReadVector2().y, std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(look->ReadVector2(), glm::vec2(4, -2));
  a.input.QueueKey("w", false);
  a.input.QueueKey("d", false);
  a.input.QueueGamepadStick("leftStick", {0, -0.5f});
  a.input.Update();
  EXPECT_EQ(move->ReadVector2(), glm::vec2(0, -0.5f));
  // No new mouse movement was queued, so the delta is back to zero rather than kept from the
  // previous update.
  EXPECT_EQ(look->ReadVector2(), glm::vec2(0));

  // A rebound key of the composite survives the override file into the next run.
  const auto& bindings = move->Bindings();
  // Searched by part name because the stick binding was added before the composite, so "up" is not
  // at index 0.
  auto up = std::find_if(bindings.begin(), bindings.end(),
                         [](auto& b) { return b.IsPartOfComposite && b.Name == "up"; });
  ASSERT_NE(up, bindings.end());
  move->ApplyBindingOverride(static_cast<std::size_t>(up - bindings.begin()), "<Keyboard>/upArrow");
  a.provider->Resolve<Kelvora::Engine::Input::KeyRebinds>()->Save();
  std::string saved;
  ASSERT_TRUE(a.provider->Resolve<Kelvora::Engine::Input::KeyRebinds>()->TryLoad(
      Kelvora::Engine::Input::ActionContext::Gameplay, saved));

  // Created while a is alive, since a's destructor deletes the folder copied from next. The Save
  // above had to come earlier because this constructor redirects the data path.
  Fixture b;
  // Done before UseInputSystem and Enable, so the override file is in place when the second run
  // sets up its actions.
  std::filesystem::copy_file(a.folder / "inputBindings-Gameplay.json",
                             b.folder / "inputBindings-Gameplay.json");
  Extensions::UseInputSystem(*b.provider, Kelvora::Engine::Input::ActionContext::Gameplay);
  b.provider->Resolve<Kelvora::Engine::Input::Abstractions::IInputSystem>()->Enable(
      Kelvora::Engine::Input::ActionContext::Gameplay);
  In::InputAction* moveB = b.provider->Resolve<IMoveAction>()->Get();
  b.input.QueueKey("upArrow", true);
  b.input.Update();
  EXPECT_EQ(moveB->ReadVector2(), glm::vec2(0, 1));
  // Equal text shows that loading the overrides and writing them out again neither drops nor adds
  // one.
  EXPECT_EQ(b.input.FindActionMap("Gameplay")->SaveBindingOverridesAsJson(), saved);
}
