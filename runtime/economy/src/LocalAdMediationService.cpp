/*
 * Runs ads against an HTTP ad service: the service object registers an app key, then hands out ad
 * objects that load and show one ad at a time and report through callbacks. Load fetches an ad,
 * Show spends it by posting an impression, and the presenter decides how long it stays up before
 * the close callbacks run. The ad objects share the HTTP client but keep the app key and presenter
 * they were created with. Replies hold weak references, so an ad dropped during a request gets no
 * further callbacks.
 */
#include "ZibbleRaiders/Economy/Ads/LocalAdMediationService.h"

#include <fmt/format.h>

#include "Engine/Assets.h"
#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/World.h"
#include "PlatformWire.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/Http.h"

namespace ZibbleRaiders::Managers {

namespace {

// Status 0 carries the client's own error text, as there is no HTTP code to explain. 204 and 404
// both read as "No fill"; a 500 gives code 500 and "The ad service answered 500".
AdMediationAdError ErrorOf(const Zr::Services::HttpResponse& r) {
  if (r.Status == 0) return {0, r.Error};
  return {r.Status, r.Status == 204 || r.Status == 404
                        ? "No fill"
                        : fmt::format("The ad service answered {0}", r.Status)};
}

// Accepts exactly 200, so a 204 goes to the failure path and not to the parser. An unreadable body
// also gives null, and the caller then reports it through ErrorOf with status 200.
template <class T>
std::shared_ptr<T> ReadBody(const Zr::Services::HttpResponse& r) {
  if (r.Status != 200) return nullptr;
  try {
    return Zr::Json::FromText<T>(r.Body, Wire::Encoding());
  } catch (const Zr::FormatException&) {
    return nullptr;
  }
}

// Goes from empty to loading, loaded, showing and back to empty. It must be owned by a shared_ptr,
// because its replies find it through weak_from_this.
class LocalAd final : public IAdObject, public std::enable_shared_from_this<LocalAd> {
 public:
  LocalAd(std::shared_ptr<Zr::Services::HttpClient> http, std::string appKey, AdFormat format,
          std::string unit, AdCallbacks callbacks, LocalAdMediationService::Presenter presenter)
      : m_http(std::move(http)),
        m_appKey(std::move(appKey)),
        m_format(format),
        m_unit(std::move(unit)),
        m_callbacks(std::move(callbacks)),
        m_presenter(std::move(presenter)) {}

  void Load() override {
    // A call while an ad is loading, held or showing is dropped without a callback, so the caller
    // has to ask again after the close.
    if (m_loading || m_loaded || m_showing) return;
    m_loading = true;
    std::weak_ptr<LocalAd> weak = weak_from_this();
    m_http->Post(
        "/api/ads/load", Zr::Json::ToText(Wire::AdLoadRequestBody{m_appKey, m_unit}, Wire::Encoding()),
        "application/json", [weak](Zr::Services::HttpResponse r) {
          // Locking also keeps the ad alive while the callbacks run, even if one of them releases
          // the last outside reference.
          auto self = weak.lock();
          if (!self) return;
          // Cleared before either callback, so a handler for a failed load can call Load again at
          // once.
          self->m_loading = false;
          auto ad = ReadBody<Wire::LoadedAd>(r);
          if (!ad) {
            if (self->m_callbacks.OnLoadFailed) self->m_callbacks.OnLoadFailed(ErrorOf(r));
            return;
          }
          self->m_loaded = AdMediationAdInfo{{}, ad->InstanceId, ad->AdNetwork, ad->Precision, ad->Revenue};
          if (self->m_callbacks.OnLoaded) self->m_callbacks.OnLoaded(*self->m_loaded);
        });
  }

  bool IsReady() const override { return m_loaded.has_value() && !m_showing; }
  bool IsPlacementCapped(const std::string&) const override { return false; }

  void Show(const std::string& placement) override {
    // The code -1 marks a refusal made here, not an HTTP status; nothing is posted and the state
    // stays as it was.
    if (!IsReady()) {
      if (m_callbacks.OnDisplayFailed)
        m_callbacks.OnDisplayFailed({placement, {}, {}, {}, {}}, {-1, "No ad is ready"});
      return;
    }
    // Copied before the reset below, because the later callbacks still need these details.
    AdMediationAdInfo info = *m_loaded;
    info.PlacementName = placement;
    // The ad is spent even if the impression request then fails; the next Show needs a new Load.
    m_loaded.reset();
    m_showing = true;
    std::weak_ptr<LocalAd> weak = weak_from_this();
    m_http->Post("/api/ads/impressions",
                 Zr::Json::ToText(Wire::AdImpressionRequestBody{m_appKey, m_unit, info.InstanceId, placement},
                                  Wire::Encoding()),
                 "application/json", [weak, info](Zr::Services::HttpResponse r) {
                   auto self = weak.lock();
                   if (!self) return;
                   auto body = ReadBody<Wire::AdImpressionBody>(r);
                   if (!body) {
                     self->m_showing = false;
                     if (self->m_callbacks.OnDisplayFailed)
                       self->m_callbacks.OnDisplayFailed(info, ErrorOf(r));
                     return;
                   }
                   if (self->m_callbacks.OnDisplayed) self->m_callbacks.OnDisplayed(info);
                   // Needs both the service's word and the rewarded format: a true flag on another
                   // format earns nothing.
                   const bool rewarded = body->Rewarded && self->m_format == AdFormat::Rewarded;
                   // Captures the weak pointer and not self, so a presenter that holds this for
                   // seconds does not keep the ad alive.
                   auto closed = [weak, info, rewarded] {
                     auto ad = weak.lock();
                     if (!ad) return;
                     // Lowered first, so that the handlers can already call Load for the next ad.
                     // The reward is reported before the close.
                     ad->m_showing = false;
                     if (rewarded && ad->m_callbacks.OnRewarded) ad->m_callbacks.OnRewarded(info);
                     if (ad->m_callbacks.OnClosed) ad->m_callbacks.OnClosed(info);
                   };
                   if (self->m_presenter)
                     self->m_presenter(info.PlacementName, closed);
                   else
                     closed();
                 });
  }

 private:
  std::shared_ptr<Zr::Services::HttpClient> m_http;
  std::string m_appKey;
  AdFormat m_format;
  std::string m_unit;
  AdCallbacks m_callbacks;
  LocalAdMediationService::Presenter m_presenter;
  std::optional<AdMediationAdInfo> m_loaded;
  bool m_loading = false;
  bool m_showing = false;
};

// Takes the reference and the callback by value, so both live in the routine across the wait. The
// close runs even when the placeholder is already gone, or the ad would stay in its showing state.
Zr::Engine::Routine ShowPlaceholder(Zr::Engine::World& world, Zr::Engine::Ref<Zr::Engine::GameObject> shown,
                                    double seconds, std::function<void()> closed) {
  co_await Zr::Engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  if (auto* object = shown.Get()) world.Destroy(*object);
  closed();
}

}  // namespace

// A zero or negative time gives an empty presenter, and LocalAd then closes the ad within the
// impression reply. Otherwise the world is held by reference and must outlive the presenter.
LocalAdMediationService::Presenter PlaceholderAdPresenter(Zr::Engine::World& world, double seconds) {
  if (seconds <= 0) return {};
  return [&world, seconds](const std::string&, std::function<void()> closed) {
    Zr::Engine::Ref<Zr::Engine::GameObject> shown;
    try {
      if (auto placeholder = world.Assets().Load<Zr::Engine::Template>("ui/Ads/PlaceholderAd"))
        shown = &world.Instantiate(*placeholder);
    } catch (const Zr::Exception& e) {
      // The ad still runs its course; only its picture is missing.
      Zr::LogWarning("The placeholder ad could not be shown: " + e.Message());
    }
    world.StartRoutine(ShowPlaceholder(world, shown, seconds, std::move(closed)));
  };
}

LocalAdMediationService::LocalAdMediationService(std::shared_ptr<Zr::Services::HttpClient> http,
                                                 Presenter presenter)
    : m_http(std::move(http)), m_presenter(std::move(presenter)) {
  if (!m_http) throw Zr::ArgumentNullException("http");
}

void LocalAdMediationService::SetMetaData(const std::string& key, const std::string& value) {
  m_metaData[key] = value;
}

const std::string& LocalAdMediationService::MetaData(const std::string& key) const {
  // Static, so that the reference returned for an unknown key stays valid after the call.
  static const std::string none;
  const auto found = m_metaData.find(key);
  return found == m_metaData.end() ? none : found->second;
}

// Unlike an ad's reply, this one still calls onFailure when the service is gone, with code 0 and
// "Shut down", so the caller is not left waiting.
void LocalAdMediationService::Initialize(const std::string& appKey, const std::string& userId,
                                         const std::vector<AdFormat>&, std::function<void()> onSuccess,
                                         std::function<void(const AdMediationAdError&)> onFailure) {
  std::weak_ptr<LocalAdMediationService> weak = weak_from_this();
  m_http->Post("/api/ads/init", Zr::Json::ToText(Wire::AdInitRequestBody{appKey, userId}, Wire::Encoding()),
               "application/json",
               [weak, appKey, onSuccess = std::move(onSuccess),
                onFailure = std::move(onFailure)](Zr::Services::HttpResponse r) {
                 auto self = weak.lock();
                 if (!self || !r.IsSuccess()) {
                   if (onFailure) onFailure(self ? ErrorOf(r) : AdMediationAdError{0, "Shut down"});
                   return;
                 }
                 self->m_appKey = appKey;
                 if (onSuccess) onSuccess();
               });
}

// The ad copies the app key as it stands now, so ads should be created after Initialize has
// succeeded.
std::shared_ptr<IAdObject> LocalAdMediationService::CreateAd(AdFormat format, const std::string& adUnitId,
                                                             AdCallbacks callbacks) {
  return std::make_shared<LocalAd>(m_http, m_appKey, format, adUnitId, std::move(callbacks), m_presenter);
}

}  // namespace ZibbleRaiders::Managers
