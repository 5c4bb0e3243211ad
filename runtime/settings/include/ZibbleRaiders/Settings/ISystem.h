#pragma once
// The services the shell initialises at start-up, ticks every frame and destroys at the end of
// the run.
#include <Zr/Reflection.h>

namespace ZibbleRaiders::Systems {

class ISystem {
 public:
  virtual ~ISystem() = default;
  virtual void Init() = 0;
  virtual void Destroy() = 0;
  static void Reflect(Zr::ClassBuilder<ISystem>& c) { c.Name("ZibbleRaiders.Systems.ISystem").Interface(); }
};

class IAlwaysUpdatableSystem {
 public:
  virtual ~IAlwaysUpdatableSystem() = default;
  // Once per frame, called by the shell.
  virtual void UpdateAlways() = 0;
  static void Reflect(Zr::ClassBuilder<IAlwaysUpdatableSystem>& c) {
    c.Name("ZibbleRaiders.Systems.IAlwaysUpdatableSystem").Interface();
  }
};

}  // namespace ZibbleRaiders::Systems
