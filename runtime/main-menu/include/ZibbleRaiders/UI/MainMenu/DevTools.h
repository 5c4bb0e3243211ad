#pragma once
// Small development helpers that only development scenes place: children shown with the
// system-information overlay setting, and objects that hide themselves in this (release) client.
#include <Engine/GameObject.h>
#include <Zr/Reflection.h>

namespace ZibbleRaiders::TouchControls {

class DevControlsOpacity final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<DevControlsOpacity>& c);

 protected:
  void OnEnable() override { Show(); }
  void Update() override { Show(); }

 private:
  void Show();
};

}  // namespace ZibbleRaiders::TouchControls

namespace ZibbleRaiders::Utils {

class EnableInDevelopmentBuild final : public Zr::Engine::Behaviour {
 public:
  static void Reflect(Zr::ClassBuilder<EnableInDevelopmentBuild>& c);

 protected:
  void Awake() override { GetGameObject().SetActive(false); }
};

}  // namespace ZibbleRaiders::Utils
