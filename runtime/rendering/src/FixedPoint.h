/*
 * Scales between raw fixed-point integers, 65536 to the unit, and floats; the vector and
 * quaternion forms convert each component through the scalar ones.
 */
#pragma once
// Fixed-point simulation values become floats only here, where the view reads them for display.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <simkit/Math.h>

namespace ZibbleRaiders::LevelEditor {

inline float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }
inline glm::vec2 ToFloat(const Simkit::FPVector2& v) { return {ToFloat(v.X), ToFloat(v.Y)}; }
inline glm::vec3 ToFloat(const Simkit::FPVector3& v) { return {ToFloat(v.X), ToFloat(v.Y), ToFloat(v.Z)}; }
// The scalar part W goes first, as glm's quaternion constructor expects.
inline glm::quat ToFloat(const Simkit::FPQuaternion& q) {
  return {ToFloat(q.W), ToFloat(q.X), ToFloat(q.Y), ToFloat(q.Z)};
}

// Rounds to the nearest raw step, so 0.5 becomes 32768.
inline Simkit::FP ToFixed(float v) {
  return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(static_cast<double>(v) * 65536.0)));
}
inline Simkit::FPVector3 ToFixed(const glm::vec3& v) { return {ToFixed(v.x), ToFixed(v.y), ToFixed(v.z)}; }

}  // namespace ZibbleRaiders::LevelEditor
