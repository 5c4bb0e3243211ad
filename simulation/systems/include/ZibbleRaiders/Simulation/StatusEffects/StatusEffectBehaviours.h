#pragma once
// The three kinds of timed status effect. Each is stateless; its entry holds the time left.

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>

namespace ZibbleRaiders::Simulation {

// Damage every frame while it lasts; a new burn of the same configuration refreshes it and
// credits its source.
class BurnStatusEffectBehaviour final : public IStatusEffectBehaviour {
 public:
  StatusEffectType Type() const override { return StatusEffectType::Burn; }
  bool OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnStacked(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                 StatusEffectInfo& current) override;
  bool OnUpdated(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnRemoved(Frame& frame, EntityRef target, const StatusEffectInfo& info) override;
};

// Raises a hover vehicle's forward speed and acceleration by shares of its configuration, and
// takes the shares of the configuration it has then away again.
class TurboBoostStatusEffectBehaviour final : public IStatusEffectBehaviour {
 public:
  StatusEffectType Type() const override { return StatusEffectType::TurboBoost; }
  bool OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnStacked(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                 StatusEffectInfo& current) override;
  bool OnUpdated(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnRemoved(Frame& frame, EntityRef target, const StatusEffectInfo& info) override;
};

// A damage modifier that turns every hit respecting reduction into nothing; a running shield
// keeps its remaining time.
class ShieldStatusEffectBehaviour final : public IStatusEffectBehaviour {
 public:
  StatusEffectType Type() const override { return StatusEffectType::Shield; }
  bool OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnStacked(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                 StatusEffectInfo& current) override;
  bool OnUpdated(Frame& frame, EntityRef target, StatusEffectInfo& info) override;
  bool OnRemoved(Frame& frame, EntityRef target, const StatusEffectInfo& info) override;
};

}  // namespace ZibbleRaiders::Simulation
