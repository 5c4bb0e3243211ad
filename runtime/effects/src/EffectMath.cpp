/*
 * Pure arithmetic behind the visual effects: clamped fractions, table indices, curve points and
 * emission counts. The functions share no state; results are returned, except that the beam
 * function fills the caller's vector and the emission counter advances the caller's timer. Where
 * there is no answer, as with an empty table or a health ratio above the threshold, the result is
 * -1, which callers have to handle.
 */
#include "ZibbleRaiders/Effects/EffectMath.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace ZibbleRaiders::Effects {

float MuzzleOffsetShrink(float speed, float deltaTime) {
  return std::clamp((speed * 0.07f + 3.0f) * deltaTime, 0.0f, 1.0f);
}

float ProjectileFadeTime(float simulationDeltaTime, float sinceCreated) {
  // With a 0.02 s step the floor is 0.04 s: 0.03 s after creation gives 0.07 s, and from 0.06 s on
  // the result stays 0.04 s.
  return std::max(2.0f * simulationDeltaTime, 0.1f - sinceCreated);
}

int NearestDamageIndex(const std::vector<float>& damages, float damage) {
  int best = -1;
  float bestDistance = 0.0f;
  for (std::size_t i = 0; i < damages.size(); ++i) {
    const float d = std::fabs(damages[i] - damage);
    // The strict comparison keeps the first of equally near entries: 15 against {10, 20} gives
    // index 0.
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

void BeamPoints(const glm::vec3& start, const glm::vec3& startForward, const glm::vec3& end,
                float tangentFactor, int curvePointCount, float targetRadius, float endFactor,
                std::vector<glm::vec3>& out) {
  const int n = std::max(curvePointCount, 0);
  out.resize(static_cast<std::size_t>(n) + 2);
  out[0] = start;
  const glm::vec3 control = start + startForward * tangentFactor;
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n + 1);
    const float u = 1.0f - t;
    // Quadratic Bezier; a single inner point has t = 0.5 and weights 0.25, 0.5 and 0.25.
    out[static_cast<std::size_t>(i)] = u * u * start + 2.0f * u * t * control + t * t * end;
  }
  // With no inner points this is the start itself.
  const glm::vec3 toLast = out[static_cast<std::size_t>(n)] - end;
  const float length = glm::length(toLast);
  const glm::vec3 dir = length < 0.00001f ? glm::vec3(0.0f) : toLast / length;
  out[static_cast<std::size_t>(n) + 1] = end + dir * targetRadius * endFactor;
}

float ExplosionShakeAmount(int damage, float radius, float distance, float radiusExponent,
                           float damageFactor) {
  if (damage == 0 || radius == 0.0f) return 0.0f;
  const float reach = std::pow(radius, radiusExponent);
  const float falloff = reach > 0.0f ? std::clamp(1.0f - distance / reach, 0.0f, 1.0f) : 0.0f;
  return damageFactor * falloff * static_cast<float>(damage);
}

int MaterialRangeIndex(float value, float min, float max, int count) {
  if (count <= 0) return -1;
  const float t = max == min ? 0.0f : std::clamp((value - min) / (max - min), 0.0f, 1.0f);
  return std::clamp(static_cast<int>(std::floor(t * static_cast<float>(count - 1))), 0, count - 1);
}

int TakeEmissionPeriods(float& timer, float deltaTime, float rate) {
  if (rate <= 0.0f) return 0;
  timer += deltaTime;
  const float period = 1.0f / rate;
  int n = 0;
  // At 10 per second a 0.55 s step returns 3; fmod then drops the whole periods left and keeps
  // about 0.05 s.
  while (n < 3 && timer >= period) {
    timer -= period;
    ++n;
  }
  timer = std::fmod(timer, period);
  // A remainder a rounding step short of a whole period is none (1 s at 10 per second leaves 0).
  if (period - timer < period * 1e-4f) timer = 0.0f;
  return n;
}

float BurningIntensity(float temperature, float combustion) {
  if (combustion + 200.0f == combustion) return 0.0f;
  return std::clamp((temperature - combustion) / 200.0f, 0.0f, 1.0f);
}

float LowHealthIntensity(float healthRatio, float thresholdPercent, const glm::vec2& range) {
  const float threshold = thresholdPercent / 100.0f;
  if (healthRatio > threshold || threshold <= 0.0f) return -1.0f;
  // Ratio 0.1 with a 25 percent threshold and range 0 to 1 gives 1 - 0.1 / 0.25 = 0.6.
  return range.x + (1.0f - healthRatio / threshold) * (range.y - range.x);
}

}  // namespace ZibbleRaiders::Effects
