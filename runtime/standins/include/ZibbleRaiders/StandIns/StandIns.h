#pragma once
// Stand-ins for parts of the client that are not built yet, each behind the interface its part
// names, so that the client starts and plays its practice match. Each goes when the real part
// lands:
//   - TutorialManager: the tutorial (counted as completed, so the first run plays the practice match);
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <simkit/EntityRef.h>
#include <simkit/Systems.h>

namespace ZibbleRaiders::StandIns {

class TutorialManager final : public ITutorialManager {
 public:
  bool IsCompleted() const override { return true; }
  Simkit::SessionRunner* StartSimGame() override { return nullptr; }
  void StartTutorial() override {}
  static void Reflect(Zr::ClassBuilder<TutorialManager>& c) {
    c.Name("ZibbleRaiders.StandIns.TutorialManager").Base<ITutorialManager>().Constructor<>();
  }
};

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
