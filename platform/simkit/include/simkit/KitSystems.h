#pragma once
// The kit's own systems, which a session puts before the game's: the authored systems
// configuration names them, and without one the kit's default list applies (culling, physics,
// navigation, entity prototypes, player connection), always followed by the debug-command
// system. Physics lives in its own library; whoever starts a session registers it with the
// factory under "PhysicsSystem3D".
#include "simkit/Assets.h"
#include "simkit/Commands.h"
#include "simkit/Math.h"
#include "simkit/Systems.h"

namespace Simkit {

// Leaves out of each predicted frame every entity with a Transform3D outside this peer's
// prediction area. Verified frames are never culled.
class CullingSystem3D : public SystemPerFrame {
 public:
  CullingSystem3D() : SystemPerFrame("CullingSystem3D") {}
  void Update(Frame& frame) override;
};

// The kit has no navigation meshes; the system keeps its place so authored lists load.
class NavigationSystem : public SystemSignalsOnly {
 public:
  NavigationSystem() : SystemSignalsOnly("NavigationSystem") {}
};

// Prototypes materialise when an entity is created, so nothing is left for a tick to do; the
// system keeps its place so authored lists load.
class EntityPrototypeSystem : public SystemSignalsOnly {
 public:
  EntityPrototypeSystem() : SystemSignalsOnly("EntityPrototypeSystem") {}
};

// Raises the player connected and disconnected signals when a slot's connection state (set
// from the tick's input) differs from the one last announced; both live in the frame.
class PlayerConnectedSystem : public SystemPerFrame {
 public:
  PlayerConnectedSystem() : SystemPerFrame("PlayerConnectedSystem") {}
  void Update(Frame& frame) override;
};

// Runs the debug commands of the tick (also those inside a compound command). The session
// disables it unless its configuration allows debug commands; a command whose prototype or
// entity does not exist does nothing.
class DebugCommandSystem : public SystemPerFrame {
 public:
  DebugCommandSystem() : SystemPerFrame("DebugCommandSystem") {}
  void Update(Frame& frame) override;
  static void Execute(Frame& frame, const DebugCommand& command);
};

// Registers the kit's systems by name: "CullingSystem3D", "NavigationSystem",
// "EntityPrototypeSystem", "PlayerConnectedSystem", "DebugCommandSystem".
void RegisterKitSystems(SystemFactory& factory);
// Culling, physics, navigation, entity prototypes, player connection.
SystemsConfig DefaultKitSystems();

}  // namespace Simkit
