/*
 * Range checks for session and simulation settings, the stream form of the session settings, and a
 * collector for array lengths that don't match. Validation stops with an exception at the first
 * value out of range, while the prototype checks append a report and let the caller carry on.
 * Settings read from a stream go through the same validation before Serialize returns.
 */
#include "simkit/Settings.h"

#include <string>

namespace Simkit {

namespace {
void CheckRange(const char* name, int64_t value, int64_t min, int64_t max) {
  // Both bounds are inclusive, so 1 and 240 are valid for UpdateFPS while 0 and 241 throw.
  if (value < min || value > max)
    throw ArgumentOutOfRangeError(
        name, std::string(name) + " must lie in " + std::to_string(min) + " .. " + std::to_string(max));
}
}  // namespace

void SessionConfig::Validate() const {
  CheckRange("UpdateFPS", UpdateFPS, 1, 240);
  CheckRange("RollbackWindow", RollbackWindow, 1, 60);
  // Fields checked earlier serve as bounds here, so the order matters. With RollbackWindow 8 and
  // InputDelayMin 3, InputDelayMax must lie in 3 .. 8.
  CheckRange("InputDelayMin", InputDelayMin, 0, RollbackWindow);
  CheckRange("InputDelayMax", InputDelayMax, InputDelayMin, RollbackWindow);
  CheckRange("InputDelayPingStart", InputDelayPingStart, 0, 10000);
  CheckRange("InputRedundancy", InputRedundancy, 1, 16);
  CheckRange("InputDeadlineMs", InputDeadlineMs, 0, 5000);
  CheckRange("ChecksumInterval", ChecksumInterval, 0, 1 << 20);
  CheckRange("PlayerTimeToLiveSeconds", PlayerTimeToLiveSeconds, 0, 86400);
  CheckRange("EmptyRoomTimeToLiveSeconds", EmptyRoomTimeToLiveSeconds, 0, 86400);
  CheckRange("SnapshotTimeoutSeconds", SnapshotTimeoutSeconds, 1, 600);
}

void SessionConfig::Serialize(BitStream& stream) {
  stream.Serialize(UpdateFPS);
  stream.Serialize(RollbackWindow);
  stream.Serialize(InputDelayMin);
  stream.Serialize(InputDelayMax);
  stream.Serialize(InputDelayPingStart);
  stream.Serialize(InputRedundancy);
  stream.Serialize(InputDeadlineMs);
  stream.Serialize(ChecksumInterval);
  stream.Serialize(PlayerTimeToLiveSeconds);
  stream.Serialize(EmptyRoomTimeToLiveSeconds);
  stream.Serialize(DebugCommandsEnabled);
  stream.Serialize(SnapshotTimeoutSeconds);
  // Runs only once every field has been read, because some limits depend on other fields. Writing
  // does not validate.
  if (stream.IsReading()) Validate();
}

void SimulationConfig::Validate() const {
  CheckRange("EntityCapacity", EntityCapacity, 0, 1 << 24);
  CheckRange("PhysicsSolverIterations", PhysicsSolverIterations, 1, 64);
  CheckRange("SimulationThreads", SimulationThreads, 1, 1);
  CheckRange("HeapReserveMegabytes", HeapReserveMegabytes, 0, 4096);
}

void PrototypeValidator::LengthMismatch(const std::string& asset, const std::string& field, int64_t expected,
                                        int64_t actual) {
  Report r;
  r.Asset = asset;
  r.Field = field;
  r.Expected = expected;
  r.Actual = actual;
  r.Message = "Length mismatch in " + asset + "." + field + ": expected " + std::to_string(expected) +
              ", authored " + std::to_string(actual);
  m_reports.push_back(std::move(r));
}

size_t PrototypeValidator::CheckFixedArray(const std::string& asset, const std::string& field,
                                           size_t capacity, size_t authored) {
  if (authored != capacity)
    LengthMismatch(asset, field, static_cast<int64_t>(capacity), static_cast<int64_t>(authored));
  // The smaller length: capacity 4 with 6 authored gives 4, and with 3 authored gives 3; both are
  // reported.
  return authored < capacity ? authored : capacity;
}

}  // namespace Simkit
