/*
 * Evaluates curves as cubic Hermite segments between keys and converts them to and from JSON. The
 * constructor sorts the keys by time, and Evaluate depends on that order for its binary search.
 * Linear, EaseInOut and the JSON decoder build their curves through that constructor, so their
 * keys may arrive in any order.
 */
#include "Engine/AnimationCurve.h"

#include <Zr/Exceptions.h>
#include <Zr/ReflectionJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace Zr::Engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : m_keys(std::move(keys)) {
  // The stable sort keeps keys with equal times in the order given, so two keys at one time form a
  // step whose later key supplies the value from that time on.
  std::stable_sort(m_keys.begin(), m_keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.Time < b.Time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so the slope falls back to 0.
  const float slope = t1 == t0 ? 0.0f : (v1 - v0) / (t1 - t0);
  return AnimationCurve({{t0, v0, 0.0f, slope}, {t1, v1, slope, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}});
}

float AnimationCurve::Evaluate(float time) const {
  if (m_keys.empty()) return 0.0f;
  if (time <= m_keys.front().Time) return m_keys.front().Value;
  if (time >= m_keys.back().Time) return m_keys.back().Value;
  // The early returns leave a time strictly between the first and last key, so the search finds a
  // key that has a predecessor.
  auto next = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.Time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  const float dt = b.Time - a.Time;
  if (dt <= 0.0f) return b.Value;
  const float s = (time - a.Time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are slopes per unit of time, so dt scales them to the segment's 0 to 1 range. For
  // Linear(0, 0, 2, 4) at time 1, s is 0.5 and the terms are 0 + 0.5 + 2 - 0.5 = 2.
  return h00 * a.Value + h10 * dt * a.OutTangent + h01 * b.Value + h11 * dt * b.InTangent;
}

namespace Detail {
namespace {
using json = nlohmann::json;

[[noreturn]] void Bad(const std::string& why) { throw Zr::FormatException("Animation curve: " + why); }

// A missing optional field reads as 0, but a field that is present with another type is rejected
// even when optional.
float Number(const json& key, const char* name, bool required) {
  auto it = key.find(name);
  if (it == key.end()) {
    if (required) Bad(std::string("a key needs \"") + name + "\"");
    return 0.0f;
  }
  if (!it->is_number()) Bad(std::string("\"") + name + "\" is not a number");
  return it->get<float>();
}
}  // namespace

void RegisterCurveCodec() {
  Zr::Json::RegisterCodec(
      Zr::TypeOf<AnimationCurve>(),
      [](Zr::TypeId, void* address, const json& value) {
        if (!value.is_object() || !value.contains("keys") || !value["keys"].is_array())
          Bad("expected {\"keys\": [...]}");
        // Keys are collected apart from the target, so a bad key throws before the existing curve
        // is touched.
        std::vector<Keyframe> keys;
        for (const json& key : value["keys"]) {
          if (!key.is_object()) Bad("a key is an object");
          keys.push_back({Number(key, "time", true), Number(key, "value", true),
                          Number(key, "inTangent", false), Number(key, "outTangent", false)});
        }
        *static_cast<AnimationCurve*>(address) = AnimationCurve(std::move(keys));
      },
      [](Zr::TypeId, const void* address, json& out) {
        json keys = json::array();
        for (const Keyframe& k : static_cast<const AnimationCurve*>(address)->Keys())
          keys.push_back({{"time", k.Time},
                          {"value", k.Value},
                          {"inTangent", k.InTangent},
                          {"outTangent", k.OutTangent}});
        out = {{"keys", std::move(keys)}};
      });
}
}  // namespace Detail

}  // namespace Zr::Engine
