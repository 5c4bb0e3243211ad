#pragma once
// The match side of match telemetry: a scene behaviour of the match set-up that listens to the
// session (game started), the simulation (game-mode state changes) and the client events (the
// local character's creation and end), reads the facts from the frames, and hands them to the
// AnalyticsTrackingSystem on the same object and the match-complete events to attribution.
#include <cstdint>
#include <memory>
#include <vector>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <simkit/Session.h>

#include "ZibbleRaiders/Analytics/AnalyticsTrackingSystem.h"
#include "ZibbleRaiders/Analytics/FramerateSampling/FramerateSampler.h"

namespace Simkit {
class Frame;
}
namespace Kelvora::Analytics::Abstractions {
class IAnalytics;
}
namespace ZibbleRaiders::Events {
class EventLocalCharacterCreated;
class EventLocalCharacterDestroyed;
}  // namespace ZibbleRaiders::Events
namespace ZibbleRaiders::Managers {
class IGameplayManager;
class IServerManager;
class AttributionManager;
}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders::Analytics {

class MatchTracking final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // The facts of the match at `frame` (the verified frame, or the event's).
  Systems::MatchFacts Facts(Simkit::Frame& frame) const;
  static Systems::CharacterFacts CharacterOf(Simkit::Frame& frame, Simkit::EntityRef character);

  static void Reflect(Zr::ClassBuilder<MatchTracking>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnGameStarted(Simkit::SessionRunner& game);
  void OnGameModeStateChanged(std::int32_t nextState, Simkit::Frame& frame);
  void OnLocalCharacterCreated(Events::EventLocalCharacterCreated& e);
  void OnLocalCharacterDestroyed(Events::EventLocalCharacterDestroyed& e);
  Systems::AnalyticsTrackingSystem* Tracker() const;

  std::shared_ptr<Managers::IGameplayManager> m_gameplayManager;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
  std::shared_ptr<Managers::AttributionManager> m_attributionManager;
  std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> m_analytics;
  std::vector<Simkit::CallbackSubscription> m_subscriptions;
  bool m_listening = false;
};

// The frame-rate reports' graphics settings: the stored settings' current values.
class StoredGraphicsSettings final : public FramerateSampling::IGraphicsSettingsValues {
 public:
  GraphicsSettingsValues Current() const override;
};

// "ZibbleRaiders.Analytics.Match".
const Zr::Module& MatchModule();

}  // namespace ZibbleRaiders::Analytics
