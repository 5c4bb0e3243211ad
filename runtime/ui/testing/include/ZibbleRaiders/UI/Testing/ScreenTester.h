#pragma once
// A headless screen under test: the client's container (through the composition root) on a
// manual clock, an event system over the harness's input, and the operations a screen test
// needs: find an element by path, click it as a pointer would, read its text.
//
//   ZibbleRaiders::UI::Testing::ScreenTester screen;
//   screen.World().Assets().SetContentRoot(contentDir);
//   screen.Show("ui/screens/Options");                 // a template, cloned with injection
//   EXPECT_TRUE(screen.Click("Options/Body/Close"));   // hit testing decides who gets it
//   EXPECT_EQ(screen.ReadText("Options/Title"), "Options");
#include <Engine/GameObject.h>
#include <Engine/UI/EventSystem.h>
#include <Kelvora/HSM/Testing/HSMHarness.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace ZibbleRaiders::UI::Testing {

class ScreenTester {
 public:
  // `configure` adds registrations after the client's own (fakes win).
  explicit ScreenTester(const App::Configure& configure = {});
  ~ScreenTester();
  ScreenTester(const ScreenTester&) = delete;
  ScreenTester& operator=(const ScreenTester&) = delete;

  Kelvora::HSM::Testing::HSMHarness& Harness() noexcept { return *m_harness; }
  Zr::Engine::World& World() noexcept { return m_harness->World(); }
  Zr::Engine::UI::EventSystem& Events() noexcept { return *m_events; }

  // Clones the template at `address` through the container (members injected) under the root
  // canvas "Screen" (created at the first call, screen-sized) and runs a frame so it is laid out.
  Zr::Engine::GameObject& Show(const std::string& address);

  // The object at "Root/Child/...", from a root object; inactive objects are found too.
  Zr::Engine::GameObject* TryFind(const std::string& path) const;
  // The same, failing the test (and throwing) when there is none.
  Zr::Engine::GameObject& Find(const std::string& path) const;

  // Presses and releases the primary pointer at the element's centre in one frame. Fails when
  // the element is missing, inactive, off every canvas, or when something else is on top there.
  ::testing::AssertionResult Click(const std::string& path);
  // The same at a screen point (pixels from the lower left), without a check of who gets it.
  void ClickAt(glm::vec2 screen);
  // A tap that lands nowhere in particular (the screen's centre).
  void Tap();
  // The text of the element's text component, or of the first below it; fails when none.
  std::string ReadText(const std::string& path) const;

  // Frames of 1/60 s; seconds in frames of at most 0.1 s.
  void Tick(int frames = 1) { m_harness->Tick(frames); }
  void Wait(double seconds) { m_harness->Wait(seconds); }

 private:
  std::unique_ptr<Kelvora::HSM::Testing::HSMHarness> m_harness;
  std::unique_ptr<Zr::Engine::UI::EventSystem> m_events;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_canvas;
};

}  // namespace ZibbleRaiders::UI::Testing
