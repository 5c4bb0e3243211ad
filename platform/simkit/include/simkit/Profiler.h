#pragma once
// Host profiler samples. The kit records nothing: samples compile to nothing so that
// simulation code can be annotated without cost.
namespace Simkit {

struct HostProfiler {
  static void Start(const char* /*name*/) {}
  static void End() {}
};

class ProfilerSample {
 public:
  explicit ProfilerSample(const char* name) { HostProfiler::Start(name); }
  ~ProfilerSample() { HostProfiler::End(); }
  ProfilerSample(const ProfilerSample&) = delete;
  ProfilerSample& operator=(const ProfilerSample&) = delete;
};

}  // namespace Simkit
