/*
 * Drives an InputManager over two real action maps and two recording contexts, and compares what
 * it tells them and in which order. The double owns the maps, so a test can switch a map behind
 * the manager's back and look at it afterwards. Both recording contexts append to one shared list,
 * which makes the order between them visible. The first test walks one manager from Init to
 * Destroy, so each block depends on the state the previous one left. The second checks lookup by
 * name and the exceptions for an unknown action and a null input system.
 */
#include <gtest/gtest.h>

#include <Engine/Input.h>
#include <Engine/Log.h>
#include <Zr/Exceptions.h>

#include "ZibbleRaiders/Match/InputManager.h"

using namespace ZibbleRaiders;
using namespace ZibbleRaiders::Managers;

namespace {

class FakeMaps : public Kelvora::Engine::Input::Abstractions::IInputSystem {
 public:
  Zr::Engine::Logger Log;
  // Members are built in declaration order: Input needs Log, and the two map references below come
  // out of Input.
  Zr::Engine::Input::InputSystem Input{Log};
  Zr::Engine::Input::InputActionMap& Menu = Input.AddActionMap("Menu");
  Zr::Engine::Input::InputActionMap& Gameplay = Input.AddActionMap("Gameplay");
  FakeMaps() {
    Menu.AddAction("BackButton", Zr::Engine::Input::InputActionType::Button);
    Gameplay.AddAction("Jump", Zr::Engine::Input::InputActionType::Button);
    // Both maps have a BackButton, so looking that name up shows which map is searched first; Jump
    // is in Gameplay alone.
    Gameplay.AddAction("BackButton", Zr::Engine::Input::InputActionType::Button);
  }
  Zr::Engine::Input::InputActionMap& Of(ActionContext c) {
    return c == ActionContext::Menu ? Menu : Gameplay;
  }
  std::vector<Zr::Engine::Input::InputActionMap*> Maps() const override {
    return {const_cast<Zr::Engine::Input::InputActionMap*>(&Menu),
            const_cast<Zr::Engine::Input::InputActionMap*>(&Gameplay)};
  }
  void Enable(ActionContext c) override { Of(c).Enable(); }
  void Disable(ActionContext c) override { Of(c).Disable(); }
  void DisableAll() override {
    Menu.Disable();
    Gameplay.Disable();
  }
};

std::vector<std::string> g_calls;
// A context's logic that records what the manager tells it.
class Recording : public InputActionContext {
 public:
  explicit Recording(std::string name) : m_name(std::move(name)) {}
  void OnInit() override { Log("init"); }
  void OnContextEnabled() override { Log("enabled"); }
  void OnUpdate() override { Log("update"); }
  void OnContextDisabled() override { Log("disabled"); }
  void OnContextDestroyed() override { Log("destroyed"); }

 private:
  // "menu" and "init" give "menu.init".
  void Log(const char* what) { g_calls.push_back(m_name + "." + what); }
  std::string m_name;
};

struct Fixture {
  std::shared_ptr<FakeMaps> System = std::make_shared<FakeMaps>();
  // The gameplay context is passed before the menu context. System has to stay declared above,
  // because this initialiser uses it.
  InputManager Manager{System, std::make_shared<Recording>("gameplay"), std::make_shared<Recording>("menu")};
  // Runs after the members are built, so entries left by an earlier test are dropped.
  Fixture() { g_calls.clear(); }
};

}  // namespace

TEST(InputManager, SwitchingContextsTellsTheContextsAndKeepsMapsEnabled) {
  Fixture f;
  f.Manager.Init();
  EXPECT_EQ(f.Manager.InputMethod(), InputMethod::TouchScreen);
  EXPECT_EQ(f.Manager.CurrentActionContext(), ActionContext::Menu);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"gameplay.init", "menu.init", "menu.enabled"}));
  g_calls.clear();
  f.Manager.SetActionContext(ActionContext::Gameplay);
  f.Manager.SetActionContext(ActionContext::Menu);
  // The context being left is told before the one being entered, so two switches give four
  // entries.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"menu.disabled", "gameplay.enabled", "gameplay.disabled",
                                               "menu.enabled"}));
  // Leaving a context tells it so but does not switch off its map.
  EXPECT_TRUE(f.System->Menu.Enabled());
  EXPECT_TRUE(f.System->Gameplay.Enabled());
  EXPECT_FALSE(f.Manager.IsGameplayContextActive());

  // The current context again: its map is enabled once more, nobody is told.
  g_calls.clear();
  f.System->Menu.Disable();
  f.Manager.SetActionContext(ActionContext::Menu);
  EXPECT_TRUE(f.System->Menu.Enabled());
  EXPECT_TRUE(g_calls.empty());

  // Enabling another context leaves the current one updated.
  f.Manager.EnableActionContext(ActionContext::Gameplay);
  f.Manager.UpdateAlways();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"gameplay.enabled", "menu.update"}));
  g_calls.clear();
  f.Manager.DisableActionContext(ActionContext::Gameplay);
  EXPECT_FALSE(f.System->Gameplay.Enabled());
  f.Manager.DisableAll();
  EXPECT_FALSE(f.System->Menu.Enabled());
  f.Manager.Destroy();
  // The list was last cleared before DisableActionContext, so it covers three calls.
  // "menu.disabled" appears once although both DisableAll and Destroy ran.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"gameplay.disabled",  // DisableActionContext
                                               "menu.disabled", "gameplay.destroyed", "menu.destroyed"}));
}

TEST(InputManager, ActionsByNameAndMissingPieces) {
  Fixture f;
  EXPECT_EQ(f.Manager.GetInputAction("BackButton"),
            f.System->Menu.FindAction("BackButton"));  // maps in order
  EXPECT_EQ(f.Manager.GetInputAction("Jump"), f.System->Gameplay.FindAction("Jump"));
  try {
    f.Manager.GetInputAction("Fly");
    FAIL();
  } catch (const Zr::AssertionFailedException& e) {
    EXPECT_EQ(e.Message(), "Can't find input the action name:Fly");
  }
  try {
    // The null check sits in the constructor, so the exception comes without a call to Init.
    InputManager m(nullptr, nullptr, nullptr);
    FAIL();
  } catch (const Zr::ArgumentException& e) {
    EXPECT_EQ(e.Message(), "m_inputSystem is null");
  }
}
