#pragma once
// The game's part of a match frame: its globals record and the per-player input slots. Both are
// snapshot bytes, so their layout is part of what peers must agree on.

#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// The game's part of the frame globals (the kit keeps number, time step, random state and the
// input slots itself).
struct FrameGlobals {
  // Last aim-target id handed out.
  std::uint16_t AimTargetIdCounter = 0;
  std::uint16_t Padding = 0;
  // Static-collider index to the entity that references that collider.
  DictionaryHandle<std::int32_t, EntityRef> StaticColliderEntities{};
};

// The frame layout of a match: the game's globals, one Input per player slot.
Simkit::FrameConfig MakeFrameConfig();

inline FrameGlobals& Globals(Frame& frame) { return frame.Globals<FrameGlobals>(); }

// The record of a player slot; a slot outside 0..19 is an argument-out-of-range error "player".
Input& GetPlayerInput(Frame& frame, PlayerRef player);
Input& GetPlayerInput(Frame& frame, std::int32_t slot);

}  // namespace ZibbleRaiders::Simulation
