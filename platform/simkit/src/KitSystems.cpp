/*
 * Implements stock simulation systems and the table that creates systems by name. The systems
 * written out here keep no state of their own and work on the Frame they are given, so a
 * rolled-back tick can run again. DefaultKitSystems lists systems by name and RegisterKitSystems
 * ties names to creators, so a spelling has to agree in both.
 */
#include "simkit/KitSystems.h"

#include "simkit/Commands.h"

namespace Simkit {

void CullingSystem3D::Update(Frame& frame) {
  // Culling depends on this peer's own prediction area, so verified frames, which have to come out
  // the same on every peer, are left whole.
  if (frame.IsVerified()) return;
  const PeerView* peer = frame.Context().Peer;
  if (peer == nullptr || !peer->HasPredictionArea || !ComponentRegistry::IsRegistered<Transform3D>()) return;
  for (auto [e, t] : frame.Filter<Transform3D>())
    if (!frame.IsInPredictionArea(t->Position)) frame.Cull(e);
}

void PlayerConnectedSystem::Update(Frame& frame) {
  const int32_t count = frame.PlayerCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    const bool connected = frame.IsPlayerConnected(slot);
    // The signaled flag lives in the frame and changes before the signal goes out, so a connect or
    // disconnect is reported once and not again on the next tick.
    if (connected == frame.IsPlayerConnectionSignaled(slot)) continue;
    frame.SetPlayerConnectionSignaled(slot, connected);
    if (connected)
      frame.Signal(&ISignalOnPlayerConnected::OnPlayerConnected, PlayerRef::FromSlot(slot));
    else
      frame.Signal(&ISignalOnPlayerDisconnected::OnPlayerDisconnected, PlayerRef::FromSlot(slot));
  }
}

void DebugCommandSystem::Execute(Frame& frame, const DebugCommand& command) {
  switch (command.Type) {
    case DebugCommand::Kind::CreateEntity:
      if (frame.FindAsset(command.Prototype) != nullptr) frame.Create(command.Prototype);
      break;
    case DebugCommand::Kind::DestroyEntity:
      frame.Destroy(command.Entity);
      break;
  }
}

void DebugCommandSystem::Update(Frame& frame) {
  const int32_t count = frame.PlayerCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    DeterministicCommand* c = frame.GetPlayerCommand(slot);
    // dynamic_cast yields null for a null pointer, so a slot without a command falls through both
    // tests.
    if (auto* debug = dynamic_cast<DebugCommand*>(c)) Execute(frame, *debug);
    // A compound is opened one level deep: a compound inside it is passed over.
    if (auto* compound = dynamic_cast<CompoundCommand*>(c))
      for (const auto& inner : compound->Commands)
        if (auto* d = dynamic_cast<DebugCommand*>(inner.get())) Execute(frame, *d);
  }
}

void RegisterKitSystems(SystemFactory& factory) {
  factory.Register("CullingSystem3D", [] { return std::unique_ptr<SystemBase>(new CullingSystem3D()); });
  factory.Register("NavigationSystem", [] { return std::unique_ptr<SystemBase>(new NavigationSystem()); });
  factory.Register("EntityPrototypeSystem",
                   [] { return std::unique_ptr<SystemBase>(new EntityPrototypeSystem()); });
  factory.Register("PlayerConnectedSystem",
                   [] { return std::unique_ptr<SystemBase>(new PlayerConnectedSystem()); });
  factory.Register("DebugCommandSystem",
                   [] { return std::unique_ptr<SystemBase>(new DebugCommandSystem()); });
}

SystemsConfig DefaultKitSystems() {
  SystemsConfig c;
  c.Path = "Simkit/DefaultSystems";
  for (const char* name : {"CullingSystem3D", "PhysicsSystem3D", "NavigationSystem", "EntityPrototypeSystem",
                           "PlayerConnectedSystem"})
    c.Systems.push_back({name, true});
  return c;
}

}  // namespace Simkit
