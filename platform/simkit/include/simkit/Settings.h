#pragma once
// The kit's two configuration assets: the session configuration every peer of a match plays
// with (tick rate, prediction window, input delay, checksums, room lifetimes) and the kit's part
// of the simulation settings, which the game's settings asset extends.
#include <cstdint>
#include <string>
#include <vector>

#include "simkit/Assets.h"
#include "simkit/BitStream.h"
#include "simkit/Math.h"

namespace Simkit {

class SessionConfig : public AssetObject {
 public:
  // Ticks per second; a tick advances the frame by 1 / UpdateFPS seconds.
  int32_t UpdateFPS = 60;
  // Most frames a client predicts ahead of its last verified frame.
  int32_t RollbackWindow = 8;
  // Bounds of the input delay in frames (the client's live setting is clamped to them).
  int32_t InputDelayMin = 0;
  int32_t InputDelayMax = 6;
  // Round trip (ms) from which a client starts to delay its input.
  int32_t InputDelayPingStart = 100;
  // Ticks of a slot's input repeated in every input message, so a lost datagram costs nothing.
  int32_t InputRedundancy = 4;
  // How long (ms past its time) the server waits for a tick's input before it repeats the
  // slot's last input.
  int32_t InputDeadlineMs = 100;
  // A verified frame's checksum goes to the server every ChecksumInterval frames (0: never).
  int32_t ChecksumInterval = 1;
  // Room lifetimes the client asks for when it creates a room.
  int32_t PlayerTimeToLiveSeconds = 0;
  int32_t EmptyRoomTimeToLiveSeconds = 0;
  // Whether the debug-command system runs debug commands (never in a shipped match).
  bool DebugCommandsEnabled = false;
  // How long a late joiner waits for its snapshot.
  int32_t SnapshotTimeoutSeconds = 10;

  // Throws ArgumentOutOfRangeError naming the first field outside its range.
  void Validate() const;
  // The session-start form (every peer of a room plays the room's first configuration).
  void Serialize(BitStream& stream);
};

// The kit's fields of the simulation settings asset. The game's settings asset derives from it
// and adds its own fields after these.
class SimulationConfig : public AssetObject {
 public:
  // Entities: most entities a frame holds (0 keeps the game's frame layout).
  int32_t EntityCapacity = 0;
  // Physics.
  FPVector3 Gravity{FP::Zero, FP::FromRaw(-642908), FP::Zero};  // -9.81
  int32_t PhysicsSolverIterations = 8;
  // Names of the physics layers by index (at most 32), for code that asks for a layer by name.
  std::vector<std::string> PhysicsLayerNames;
  // Navigation: the kit has no navigation meshes, so there is nothing to set.
  // Scene loading: whether the client loads the scene named by the match's map.
  bool AutoLoadSceneFromMap = true;
  // Time step: the tick length is 1 / SessionConfig::UpdateFPS; frames advance by it exactly.
  // Threading: a peer simulates one frame at a time on one thread; only 1 is accepted.
  int32_t SimulationThreads = 1;
  // Checksums: whether verified frames are checksummed at all.
  bool ChecksumsEnabled = true;
  // Heap: address space reserved per frame in MiB (0 keeps the game's frame layout).
  int32_t HeapReserveMegabytes = 0;

  void Validate() const;
};

// Collects what authored prototypes get wrong without failing the load: a fixed array of a
// component authored with another length than the component holds keeps what fits, and the
// mismatch is reported here.
class PrototypeValidator {
 public:
  struct Report {
    std::string Asset;
    std::string Field;
    int64_t Expected = 0;
    int64_t Actual = 0;
    // "Length mismatch in <asset>.<field>: expected <n>, authored <m>"
    std::string Message;
  };
  void LengthMismatch(const std::string& asset, const std::string& field, int64_t expected, int64_t actual);
  // Reports a mismatch when the lengths differ; returns the number of elements to take.
  size_t CheckFixedArray(const std::string& asset, const std::string& field, size_t capacity,
                         size_t authored);
  const std::vector<Report>& Reports() const { return m_reports; }
  void Clear() { m_reports.clear(); }

 private:
  std::vector<Report> m_reports;
};

}  // namespace Simkit
