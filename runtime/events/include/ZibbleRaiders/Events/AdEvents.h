/*
 * Gives all ad events one shared body: a template carries the data, the pooled creation and the
 * reset, and a macro stamps out one class per event. Create takes an instance from the pool and
 * fills it, and Release empties it again. The classes differ only in type and reflected name, so a
 * handler chooses its event by type.
 */
#pragma once
// The advertisement events on the client's bus, sent by the ad manager. They live here, below the
// economy, so that the menu music (presentation) can listen to them. Pooled: a handler must not
// keep the event.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <Kelvora/Events/Event.h>

#include "Zr/Reflection.h"

namespace ZibbleRaiders::Managers {

struct AdMediationAdInfo {
  std::string PlacementName;
  std::string InstanceId;
  std::string AdNetwork;
  std::string Precision;
  // Empty means no revenue was given, which is not the same as a revenue of 0.
  std::optional<double> Revenue;
};

struct AdMediationAdError {
  std::int32_t Code = 0;
  std::string Message;
  // Code 5 with the message "no fill" gives "5: no fill"; a default error gives "0: ".
  std::string ToString() const { return std::to_string(Code) + ": " + Message; }
};

// Self is the concrete event class, so New builds the full object and Create returns it without a
// cast.
template <class Self>
class AdEvent : public Kelvora::Events::Event<Self>, public Kelvora::Events::Abstractions::IReleaseable {
 public:
  AdMediationAdInfo AdInfo;
  AdMediationAdError AdError;
  std::string Placement;

  // Writes all three fields even when arguments are left out, so defaults also replace whatever a
  // reused instance held.
  static std::shared_ptr<Self> Create(AdMediationAdInfo info = {}, AdMediationAdError error = {},
                                      std::string placement = {}) {
    auto e = Kelvora::Events::Event<Self>::EventPool::Create(
        Kelvora::Events::Event<Self>::Constructor::template Bind<&AdEvent::New>());
    e->AdInfo = std::move(info);
    e->AdError = std::move(error);
    e->Placement = std::move(placement);
    return e;
  }
  void Release() override {
    AdInfo = {};
    AdError = {};
    Placement.clear();
  }

 private:
  static std::shared_ptr<Self> New() { return std::make_shared<Self>(); }
};

// The class name becomes the end of the reflected name, as in
// "ZibbleRaiders.Events.EventOnAdOpened", although the C++ namespace is Managers.
#define ZR_AD_EVENT(EventType)                                                                     \
  class EventType final : public AdEvent<EventType> {                                              \
   public:                                                                                         \
    static void Reflect(Zr::ClassBuilder<EventType>& c) {                                          \
      c.Name("ZibbleRaiders.Events." #EventType).Base<Kelvora::Events::Event<>>().NoConstructor(); \
    }                                                                                              \
  };
ZR_AD_EVENT(EventInterstitialOnAdReady)
ZR_AD_EVENT(EventInterstitialOnAdLoadFailed)
ZR_AD_EVENT(EventInterstitialOnAdClicked)
ZR_AD_EVENT(EventInterstitialOnAdShowFailed)
ZR_AD_EVENT(EventInterstitialOnAdClosed)
ZR_AD_EVENT(EventInterstitialOnAdShowSucceeded)
ZR_AD_EVENT(EventOnAdOpened)
ZR_AD_EVENT(EventRewardedOnAdClosed)
ZR_AD_EVENT(EventRewardedVideoOnAdAvailable)
ZR_AD_EVENT(EventRewardedVideoOnAdUnavailable)
ZR_AD_EVENT(EventRewardedVideoOnAdClicked)
ZR_AD_EVENT(EventRewardedVideoOnAdRewarded)
ZR_AD_EVENT(EventRewardedVideoOnAdShowFailed)
ZR_AD_EVENT(EventRewardedVideoDailyCapReached)
#undef ZR_AD_EVENT

}  // namespace ZibbleRaiders::Managers
