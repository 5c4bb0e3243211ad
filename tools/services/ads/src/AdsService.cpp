/*
 * Answers three POST routes that stand in for an ad network: init, load and impressions. A handler
 * parses its body, checks the app key (403) and, where the body names an ad unit, checks that next
 * (404), so the counters move just for accepted requests. The handlers and Impressions() share
 * those counters under one mutex in Impl. The command-line entry picks out the ad flags, leaves
 * the rest to the common service parser and then runs an ordinary AdsService.
 */
#include "LocalServices/Ads/AdsService.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

namespace LocalServices::Ads {

using Zr::Services::ServiceError;
using Zr::Services::ServiceRequest;
using Zr::Services::ServiceResponse;

namespace {
// Shared by parsing and answering, so both use the same naming. The local static is built on the
// first call, once even when several threads arrive together.
const Zr::Json::Options& Wire() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared);
  return options;
}
}  // namespace

void InitRequestBody::Reflect(Zr::ClassBuilder<InitRequestBody>& c) {
  c.Name("LocalServices.Ads.InitRequestBody")
      .Field<&InitRequestBody::AppKey>("AppKey")
      .Field<&InitRequestBody::UserId>("UserId");
}
void LoadRequestBody::Reflect(Zr::ClassBuilder<LoadRequestBody>& c) {
  c.Name("LocalServices.Ads.LoadRequestBody")
      .Field<&LoadRequestBody::AppKey>("AppKey")
      .Field<&LoadRequestBody::AdUnitId>("AdUnitId");
}
void LoadedAd::Reflect(Zr::ClassBuilder<LoadedAd>& c) {
  c.Name("LocalServices.Ads.LoadedAd")
      .Field<&LoadedAd::InstanceId>("InstanceId")
      .Field<&LoadedAd::AdNetwork>("AdNetwork")
      .Field<&LoadedAd::Precision>("Precision")
      .Field<&LoadedAd::Revenue>("Revenue");
}
void ImpressionRequestBody::Reflect(Zr::ClassBuilder<ImpressionRequestBody>& c) {
  c.Name("LocalServices.Ads.ImpressionRequestBody")
      .Field<&ImpressionRequestBody::AppKey>("AppKey")
      .Field<&ImpressionRequestBody::AdUnitId>("AdUnitId")
      .Field<&ImpressionRequestBody::InstanceId>("InstanceId")
      .Field<&ImpressionRequestBody::Placement>("Placement");
}
void ImpressionBody::Reflect(Zr::ClassBuilder<ImpressionBody>& c) {
  c.Name("LocalServices.Ads.ImpressionBody").Field<&ImpressionBody::Rewarded>("Rewarded");
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule("LocalServices.Ads", {&Zr::BaseModule()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<InitRequestBody>()
                                                     .Class<LoadRequestBody>()
                                                     .Class<LoadedAd>()
                                                     .Class<ImpressionRequestBody>()
                                                     .Class<ImpressionBody>();
                                               });
}

// Members are initialised in declaration order and host reads options.Host, so options must stay
// declared before it. Both checks throw before a route is registered.
struct AdsService::Impl {
  explicit Impl(AdsServiceOptions o) : options(std::move(o)), host("ads", options.Host) {
    Module();
    if (options.AppKey.empty()) throw Zr::ArgumentException("The ad service needs the game's app key");
    if (options.AdUnits.empty()) throw Zr::ArgumentException("The ad service needs its ad units");
    Routes();
  }

  void CheckKey(const std::string& key) const {
    if (key != options.AppKey) throw ServiceError(403, "Unknown app key");
  }
  AdFormat FormatOf(const std::string& unit) const {
    const auto found = options.AdUnits.find(unit);
    if (found == options.AdUnits.end()) throw ServiceError(404, "Unknown ad unit");
    return found->second;
  }

  void Routes() {
    host.Route("POST", "/api/ads/init", [this](const ServiceRequest& request) {
      const auto body = Zr::Services::ReadJsonBody<InitRequestBody>(request, Wire());
      CheckKey(body.AppKey);
      return ServiceResponse::Json(200, "{}");
    });
    host.Route("POST", "/api/ads/load", [this](const ServiceRequest& request) {
      const auto body = Zr::Services::ReadJsonBody<LoadRequestBody>(request, Wire());
      CheckKey(body.AppKey);
      // Called for its 404 alone; the format does not change the ad.
      FormatOf(body.AdUnitId);
      std::lock_guard lock(mutex);
      // The counter runs across all units and starts at 1: a first load of unit a gives a-1, and a
      // following load of unit b gives b-2. The revenue is the same for each ad.
      LoadedAd ad{fmt::format("{0}-{1}", body.AdUnitId, ++loads), AdNetwork, "exact", 0.01};
      return ServiceResponse::Json(ad, Wire());
    });
    host.Route("POST", "/api/ads/impressions", [this](const ServiceRequest& request) {
      const auto body = Zr::Services::ReadJsonBody<ImpressionRequestBody>(request, Wire());
      CheckKey(body.AppKey);
      const AdFormat format = FormatOf(body.AdUnitId);
      std::lock_guard lock(mutex);
      // A placement seen for the first time starts at 0 and becomes 1.
      ++impressions[body.Placement];
      return ServiceResponse::Json(ImpressionBody{format == AdFormat::Rewarded}, Wire());
    });
  }

  AdsServiceOptions options;
  Zr::Services::ServiceHost host;
  mutable std::mutex mutex;
  std::uint64_t loads = 0;
  std::map<std::string, int> impressions;
};

AdsService::AdsService(AdsServiceOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}
// The handlers hold a pointer to Impl, so the host is stopped before m_impl is destroyed.
AdsService::~AdsService() { Stop(); }
void AdsService::Start(std::uint16_t port) { m_impl->host.Start(port); }
void AdsService::Stop() { m_impl->host.Stop(); }
std::string AdsService::BaseAddress() const { return m_impl->host.BaseAddress(); }
Zr::Services::ServiceHost& AdsService::Host() { return m_impl->host; }
// Returns a copy made under the lock, so later impressions do not change what the caller holds.
std::map<std::string, int> AdsService::Impressions() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->impressions;
}

int RunAdsServiceMain(int argc, char** argv) {
  try {
    AdsServiceOptions options;
    // Keeps the program name at index 0, as an argument list has it. With --app-key K --port 80,
    // rest ends as the program name, --port and 80.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // A flag that comes last, with no value after it, falls through to rest. Repeated unit flags
      // add up, and a unit named twice keeps the later format.
      if ((arg == "--app-key" || arg == "--rewarded" || arg == "--interstitial") && i + 1 < argc) {
        const std::string value = argv[++i];
        if (arg == "--app-key")
          options.AppKey = value;
        else
          options.AdUnits[value] = arg == "--rewarded" ? AdFormat::Rewarded : AdFormat::Interstitial;
      } else {
        rest.push_back(argv[i]);
      }
    }
    // Usage errors end with 2 here, ahead of the same checks in Impl, whose exceptions would end
    // with 1.
    if (options.AppKey.empty() || options.AdUnits.empty()) {
      std::fprintf(stderr,
                   "usage: zr-ads-service --app-key KEY --rewarded UNIT --interstitial UNIT [--port N] "
                   "[--test-routes]\n");
      return 2;
    }
    const auto arguments = Zr::Services::ParseServiceArguments(static_cast<int>(rest.size()), rest.data());
    AdsService service(std::move(options));
    return Zr::Services::RunServiceMain(service.Host(), arguments);
  } catch (const Zr::Exception& e) {
    std::fprintf(stderr, "zr-ads-service: %s\n", e.Message().c_str());
    return 1;
  }
}

}  // namespace LocalServices::Ads
