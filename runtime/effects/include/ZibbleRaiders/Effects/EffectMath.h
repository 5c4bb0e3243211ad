#pragma once
// The arithmetic of the match's effects, apart from the objects that use it so that it can be
// checked value by value.
#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace ZibbleRaiders::Effects {

// The share of a projectile's muzzle offset that melts away in one rendered frame: faster
// projectiles reach their simulated path sooner.
float MuzzleOffsetShrink(float speed, float deltaTime);

// How long a projectile's view outlives its entity: at least two simulation frames, and long
// enough that the view lasts 0.1 s in all.
float ProjectileFadeTime(float simulationDeltaTime, float sinceCreated);

// The entry whose damage is nearest `damage`; on a tie the earlier one; -1 when there is none.
int NearestDamageIndex(const std::vector<float>& damages, float damage);

// A beam's n + 2 line points from `start` bending out of `startForward` onto the target's
// surface: the quadratic Bézier points at t = i / (n + 1), then the end pulled back from `end`
// towards the last curve point by radius x endFactor (the radius already carries the factor
// once, so it applies twice).
void BeamPoints(const glm::vec3& start, const glm::vec3& startForward, const glm::vec3& end,
                float tangentFactor, int curvePointCount, float targetRadius, float endFactor,
                std::vector<glm::vec3>& out);

// The camera shake an explosion adds, before the setting gates it.
float ExplosionShakeAmount(int damage, float radius, float distance, float radiusExponent,
                           float damageFactor);

// Which of `count` copies spread over [min, max] a value takes.
int MaterialRangeIndex(float value, float min, float max, int count);

// Burning: whole emission periods taken from the timer (at most 3); the timer keeps the rest.
int TakeEmissionPeriods(float& timer, float deltaTime, float rate);

// Burning intensity from a temperature and the combustion temperature.
float BurningIntensity(float temperature, float combustion);

// How strongly low health shows (a damaged vehicle's smoke, the local character's darkening):
// below zero above the threshold (in percent), else from range.x at the threshold to range.y at
// no health.
float LowHealthIntensity(float healthRatio, float thresholdPercent, const glm::vec2& range);

}  // namespace ZibbleRaiders::Effects
