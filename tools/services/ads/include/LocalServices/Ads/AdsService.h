#pragma once
// The local advertisement service: the ad-mediation service of a desktop. It knows one app key
// and its ad units (rewarded and interstitial), fills every load with a placeholder ad and records
// each impression; a rewarded impression earns its reward. No fill is a test fault (an injected
// status on the load route). Runs in process (tests, the client's embedded default) or as
// zr-ads-service.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Zr/Reflection.h"
#include "Zr/Services/ServiceHost.h"

namespace LocalServices::Ads {

inline constexpr const char* AdNetwork = "LocalAds";

// POST /api/ads/init
struct InitRequestBody {
  std::string AppKey;
  std::string UserId;
  static void Reflect(Zr::ClassBuilder<InitRequestBody>& c);
};

// POST /api/ads/load
struct LoadRequestBody {
  std::string AppKey;
  std::string AdUnitId;
  static void Reflect(Zr::ClassBuilder<LoadRequestBody>& c);
};

// A filled ad.
struct LoadedAd {
  std::string InstanceId;
  std::string AdNetwork;
  std::string Precision;
  double Revenue = 0;
  static void Reflect(Zr::ClassBuilder<LoadedAd>& c);
};

// POST /api/ads/impressions: a loaded ad was shown for a placement.
struct ImpressionRequestBody {
  std::string AppKey;
  std::string AdUnitId;
  std::string InstanceId;
  std::string Placement;
  static void Reflect(Zr::ClassBuilder<ImpressionRequestBody>& c);
};

struct ImpressionBody {
  bool Rewarded = false;
  static void Reflect(Zr::ClassBuilder<ImpressionBody>& c);
};

const Zr::Module& Module();

enum class AdFormat { Rewarded, Interstitial };

struct AdsServiceOptions {
  // The game's app key; every request must name it.
  std::string AppKey;
  // Ad unit id -> its format.
  std::map<std::string, AdFormat> AdUnits;
  Zr::Services::ServiceHostOptions Host{};
};

class AdsService {
 public:
  // ArgumentException without an app key or an ad unit.
  explicit AdsService(AdsServiceOptions options);
  ~AdsService();
  AdsService(const AdsService&) = delete;
  AdsService& operator=(const AdsService&) = delete;

  void Start(std::uint16_t port = 0);
  void Stop();
  std::string BaseAddress() const;
  Zr::Services::ServiceHost& Host();
  // Impressions per placement so far.
  std::map<std::string, int> Impressions() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// zr-ads-service --app-key KEY --rewarded UNIT --interstitial UNIT [--port N] [--test-routes]
int RunAdsServiceMain(int argc, char** argv);

}  // namespace LocalServices::Ads
