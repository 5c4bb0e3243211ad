#pragma once
// Shared helpers of the screen-foundation tests.
#include <Engine/Assets.h>
#include <Engine/World.h>
#include <ZibbleRaiders/UI/Testing/ScreenTester.h>

#include <string>

namespace UITests {

// One frame of exactly `seconds`.
inline void Step(ZibbleRaiders::UI::Testing::ScreenTester& screen, double seconds) {
  screen.Harness().Clock().Advance(seconds);
  screen.World().Tick();
}

// Adds `json` as a template at `address` and shows it.
inline Zr::Engine::GameObject& ShowJson(ZibbleRaiders::UI::Testing::ScreenTester& screen,
                                        const std::string& address, const std::string& json) {
  screen.World().Assets().AddText(address, json);
  return screen.Show(address);
}

template <class T>
T& Get(ZibbleRaiders::UI::Testing::ScreenTester& screen, const std::string& path) {
  T* component = screen.Find(path).GetComponent<T>();
  if (!component) throw std::runtime_error("no component on " + path);
  return *component;
}

}  // namespace UITests
