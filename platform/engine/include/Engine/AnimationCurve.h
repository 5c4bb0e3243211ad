#pragma once
// A curve of keyframes evaluated with cubic Hermite segments: the authored easing of tweens and
// style transitions. Outside its keys it holds the first or last value.
//
// JSON (a serialised field or asset member):
//   {"keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 0},
//             {"time": 1, "value": 1, "inTangent": 2, "outTangent": 0}]}
// Tangents are slopes (value per unit of time) and default to 0; keys are sorted by time.
#include <vector>

namespace Zr::Engine {

struct Keyframe {
  float Time = 0.0f;
  float Value = 0.0f;
  float InTangent = 0.0f;
  float OutTangent = 0.0f;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // The straight line through (t0, v0) and (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat at both ends (smoothstep between the two keys).
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // 0 without keys.
  float Evaluate(float time) const;
  const std::vector<Keyframe>& Keys() const noexcept { return m_keys; }

 private:
  std::vector<Keyframe> m_keys;
};

namespace Detail {
void RegisterCurveCodec();
}

}  // namespace Zr::Engine
