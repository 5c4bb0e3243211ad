#pragma once
// The first-run gates: the terms of service, the age question, the tracking-transparency prompt
// (none on this platform) and the advertising consent. Each gate is a behaviour on its own
// authored screen; a gate that is done hides its screen and shows the authored next one, so the
// order of the chain is authored. The age is stored before anything asks whether the player is
// under age.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Settings/AgeRecord.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <Zr/Services/Platform/CloudServices.h>
#include <Zr/Services/Platform/Consent.h>

namespace ZibbleRaiders::TermsOfService {

class TermsOfServiceHandler final : public Zr::Engine::Behaviour {
 public:
  static constexpr const char* TermsOfServiceAcceptedKey = "TermsOfServiceAccepted_v3";

  static bool TermsOfServiceAccepted();
  static void SetTermsOfServiceAccepted(bool accepted);

  // Bound to the accept button: stores the answer, then closes.
  void OnAcceptButtonClicked();
  // Hides this screen and shows the next one.
  void Close();

  static void Reflect(Zr::ClassBuilder<TermsOfServiceHandler>& c);

 protected:
  void Awake() override;

 private:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_next;
};

// On the object that carries the age slider.
class AgeHandler final : public Zr::Engine::Behaviour {
 public:
  // The stored age (Settings::AgeRecord, which telemetry reads without this screen).
  static constexpr const char* AgeKey = Settings::AgeRecord::AgeKey;
  static constexpr int AgeLimit = Settings::AgeRecord::AgeLimit;
  static constexpr int AgeDefault = Settings::AgeRecord::AgeDefault;
  static constexpr int AgeMin = Settings::AgeRecord::AgeMin;
  static constexpr int AgeMax = Settings::AgeRecord::AgeMax;
  static int Age() { return Settings::AgeRecord::Age(); }
  static void SetAge(int age) { Settings::AgeRecord::SetAge(age); }
  static bool IsAgeSet() { return Settings::AgeRecord::IsAgeSet(); }
  static bool IsUnderAge() { return Settings::AgeRecord::IsUnderAge(); }
  static int GetAnalyticsAge() { return Settings::AgeRecord::GetAnalyticsAge(); }

  // The slider's value changed: the age is the value rounded half to even.
  void OnSliderValueChanged(float value);
  ZibbleRaiders::UI::UIStyleButton* ConfirmButton() const { return m_confirmButton.Get(); }

  static void Reflect(Zr::ClassBuilder<AgeHandler>& c);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Zr::Engine::Ref<ZibbleRaiders::UI::UIStyleButton> m_confirmButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_ageText;
  Zr::Engine::UI::Slider* m_slider = nullptr;
  Zr::Delegate<void(float)> m_listener;
};

class AppTrackingTransparencyConsent final : public Zr::Engine::Behaviour {
 public:
  void Close();
  static void Reflect(Zr::ClassBuilder<AppTrackingTransparencyConsent>& c);

 protected:
  // This platform has no tracking-transparency prompt.
  void Start() override { Close(); }

 private:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_next;
};

// Asks the consent service whether advertising consent is needed, lets it show its form, and sets
// the cloud analytics' collection and consent from the TCF strings it stores. The service's
// completions arrive on its own threads and are run here on the main thread.
class GoogleAdsConsent final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr const char* ConsentRequestedKey = "GoogleAdsConsentRequested";

  enum class TcfPurpose : std::int32_t {
    StoreAndAccessInformation = 1,
    SelectBasicAds = 2,
    CreatePersonalisedAdsProfile = 4,
    SelectPersonalisedAds = 8,
    CreatePersonalisedContentProfile = 16,
    SelectPersonalisedContent = 32,
    MeasureAdPerformance = 64,
    MeasureContentPerformance = 128,
    UnderstandAudiences = 256,
    ImproveProducts = 512,
    EnsureSecurityPreventFraudDebug = 1024,
  };

  // Hashed test-device ids for the request's debug settings.
  std::vector<std::string> TestDeviceIds;

  bool CloudServicesEnabled() const noexcept { return m_shared->CloudServicesEnabled.load(); }
  bool PrivacyOptionsRequired() const noexcept { return m_privacyOptionsRequired; }
  bool TargetingConsentGiven() const noexcept { return m_targetingConsentGiven; }
  static bool ConsentRequested();
  static void SetConsentRequested(bool requested);

  void ProcessConsent();
  void ConfigureCloudServicesConsent();
  bool CheckForLegitimateInterest() const;
  // "0"/"1" characters, purpose 1 first, as bits (purpose n is bit n - 1). Only the first 31
  // purposes fit; further characters, and characters other than "1", count as not set.
  static std::int32_t ConvertToBitmask(const std::string& binaryString);
  // Queues `action` for the main thread; any thread.
  void RunOnMainThread(std::function<void()> action);
  // Hides this screen.
  void Close();

  static void Reflect(Zr::ClassBuilder<GoogleAdsConsent>& c);

 protected:
  void Start() override;
  // Runs what the service's threads queued, in order, until nothing is left.
  void Update() override;

 private:
  Zr::Engine::Routine Run();
  void OnConsentInfoUpdated(const std::optional<Zr::Services::FormError>& error);
  void OnFormDismissed(const std::optional<Zr::Services::FormError>& error);
  void Finish();

  struct Shared {
    std::mutex Mutex;
    std::vector<std::function<void()>> MainThreadQueue;
    std::atomic<bool> CloudServicesEnabled{false};
  };
  static void Queue(const std::weak_ptr<Shared>& shared, std::function<void()> action);
  static void ReportError(const char* operation, const Zr::Services::FormError& error);
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
  bool m_privacyOptionsRequired = true;
  bool m_targetingConsentGiven = false;
  std::shared_ptr<Zr::Services::IConsentInformation> m_consentInformation;
  std::shared_ptr<Zr::Services::ICloudServices> m_cloudServices;
};

// The module "ZibbleRaiders.TermsOfService".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::TermsOfService
