#pragma once
// The ad mediation of a desktop: the local ad service (tools/services/ads) over HTTP. A shown ad
// is a placeholder the presenter puts on screen for a while (at once without a window).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ZibbleRaiders/Economy/Ads/AdMediation.h"

namespace Zr::Services {
class HttpClient;
}

namespace ZibbleRaiders::Managers {

class LocalAdMediationService final : public IAdMediationService,
                                      public std::enable_shared_from_this<LocalAdMediationService> {
 public:
  // Shows the placeholder of a placement and calls `closed` once it is gone; empty: closed at once.
  using Presenter = std::function<void(const std::string& placement, std::function<void()> closed)>;

  LocalAdMediationService(std::shared_ptr<Zr::Services::HttpClient> http, Presenter presenter = {});

  void ValidateIntegration() override {}
  void SetMetaData(const std::string& key, const std::string& value) override;
  void Initialize(const std::string& appKey, const std::string& userId, const std::vector<AdFormat>& formats,
                  std::function<void()> onSuccess,
                  std::function<void(const AdMediationAdError&)> onFailure) override;
  std::shared_ptr<IAdObject> CreateAd(AdFormat format, const std::string& adUnitId,
                                      AdCallbacks callbacks) override;
  const std::string& MetaData(const std::string& key) const;

 private:
  std::shared_ptr<Zr::Services::HttpClient> m_http;
  Presenter m_presenter;
  std::string m_appKey;
  std::map<std::string, std::string> m_metaData;
};

// The local service's placeholder: the template "ui/Ads/PlaceholderAd" over everything for
// `seconds` of real time; none (closed at once) for 0.
LocalAdMediationService::Presenter PlaceholderAdPresenter(Zr::Engine::World& world, double seconds);

}  // namespace ZibbleRaiders::Managers
