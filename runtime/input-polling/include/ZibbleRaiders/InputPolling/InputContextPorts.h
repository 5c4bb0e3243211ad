#pragma once
// What the input contexts use of the engine and of the running simulation game. The engine side
// is given once (EngineInputContextEnvironment over the world); the game side is the session
// runner that asks for input (SessionInputGame), or a fake in tests.
#include <cstdint>
#include <vector>

#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <Zr/Reflection.h>
#include <simkit/Commands.h>
#include <simkit/EntityRef.h>

namespace Simkit {
class Frame;
class SessionRunner;
}  // namespace Simkit

namespace Zr::Engine {
class World;
namespace UI {
class EventSystem;
}
}  // namespace Zr::Engine

namespace ZibbleRaiders::InputPolling {

class IInputContextEnvironment {
 public:
  virtual ~IInputContextEnvironment() = default;
  // Engine time in seconds (scaled, since start).
  virtual double Time() const = 0;
  virtual int ScreenWidth() const = 0;
  // Locked and hidden, or free and shown.
  virtual void SetCursorLocked(bool locked) = 0;
  // Pixels a pressed pointer moves before a drag begins on the screens.
  virtual void SetDragThreshold(int pixels) = 0;
  static void Reflect(Zr::ClassBuilder<IInputContextEnvironment>& c) {
    c.Name("ZibbleRaiders.InputPolling.IInputContextEnvironment").Interface();
  }
};

// Over the world's clock and screen and the screens' event system, when there is one (a headless
// run has none). Our engine has no cursor yet: the lock is only kept.
class EngineInputContextEnvironment final : public IInputContextEnvironment {
 public:
  explicit EngineInputContextEnvironment(Zr::Engine::World& world,
                                         Zr::Engine::UI::EventSystem* events = nullptr)
      : m_world(world), m_events(events) {}
  void SetEventSystem(Zr::Engine::UI::EventSystem* events) { m_events = events; }
  double Time() const override;
  int ScreenWidth() const override;
  void SetCursorLocked(bool locked) override { m_cursorLocked = locked; }
  bool CursorLocked() const { return m_cursorLocked; }
  void SetDragThreshold(int pixels) override;
  static void Reflect(Zr::ClassBuilder<EngineInputContextEnvironment>& c) {
    c.Name("ZibbleRaiders.InputPolling.EngineInputContextEnvironment")
        .Base<IInputContextEnvironment>()
        .NoConstructor();
  }

 private:
  Zr::Engine::World& m_world;
  Zr::Engine::UI::EventSystem* m_events;
  bool m_cursorLocked = false;
};

// The running game as the gameplay context sees it. Local slots are indexes 0..count-1 in the
// game's local order.
class IInputGame {
 public:
  virtual ~IInputGame() = default;
  virtual int32_t LocalPlayerSlotCount() const = 0;
  virtual std::vector<Simkit::PlayerRef> LocalPlayers() const = 0;
  virtual bool IsLocalPlayer(Simkit::PlayerRef player) const = 0;
  virtual Simkit::Frame* Verified() const = 0;
  virtual Simkit::Frame* Predicted() const = 0;
  virtual void SendCommand(int32_t localSlot, Simkit::DeterministicCommand& command) = 0;
  // The one interaction the character can do now in that frame.
  virtual Simulation::InteractionData CheckInteraction(Simkit::Frame& frame, Simkit::EntityRef character) = 0;
};

// Over the kit's runner, whose player slots it takes once: the local slot list of one poll.
class SessionInputGame final : public IInputGame {
 public:
  explicit SessionInputGame(Simkit::SessionRunner& runner);
  int32_t LocalPlayerSlotCount() const override { return static_cast<int32_t>(m_slots.size()); }
  std::vector<Simkit::PlayerRef> LocalPlayers() const override;
  bool IsLocalPlayer(Simkit::PlayerRef player) const override;
  Simkit::Frame* Verified() const override;
  Simkit::Frame* Predicted() const override;
  void SendCommand(int32_t localSlot, Simkit::DeterministicCommand& command) override;
  Simulation::InteractionData CheckInteraction(Simkit::Frame& frame, Simkit::EntityRef character) override;
  // The local index of a player slot, or -1 when the slot is not this client's.
  int32_t LocalIndexOf(int32_t playerSlot) const;

 private:
  Simkit::SessionRunner& m_runner;
  std::vector<int32_t> m_slots;
};

}  // namespace ZibbleRaiders::InputPolling
