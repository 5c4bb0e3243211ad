/*
 * Runs the first-run gates: accepting the terms, choosing an age, the tracking screen, and the
 * advertising consent that decides what cloud analytics may collect. The terms and tracking gates
 * close by hiding their own object and showing the authored next one, so the screen data sets
 * their order. The age must be stored before the advertising gate runs, because its consent
 * request reads it. Consent answers arrive on the service's threads and wait in a shared queue
 * until Update runs them, which leads through Finish or straight to ProcessConsent and Close.
 */
#include "ZibbleRaiders/TermsOfService/ConsentGates.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include <fmt/format.h>

#include "Engine/Module.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/UI/Module.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Services/Platform/Module.h"

namespace ZibbleRaiders::TermsOfService {

using Utils::PreferencesHelper;
using ZibbleRaiders::CrashCloud::CrashCloudCrashReporter;

namespace {
// Answers the player gave must survive a crash right after.
void Keep() { Zr::GetPreferences().Save(); }

// A gate with no live next object just closes, which makes it the end of its chain.
void Hide(Zr::Engine::Behaviour& gate, Zr::Engine::Ref<Zr::Engine::GameObject>& next) {
  gate.GetGameObject().SetActive(false);
  if (next.Alive()) next->SetActive(true);
}
}  // namespace

// --- terms of service ------------------------------------------------------------------------------

bool TermsOfServiceHandler::TermsOfServiceAccepted() {
  // A missing key reads as not accepted, so a fresh install is asked.
  return PreferencesHelper::GetBool(TermsOfServiceAcceptedKey, false);
}
void TermsOfServiceHandler::SetTermsOfServiceAccepted(bool accepted) {
  PreferencesHelper::SetBool(TermsOfServiceAcceptedKey, accepted);
  Keep();
}

// A player who accepted earlier never has to click: the gate closes while waking and the next
// screen takes over.
void TermsOfServiceHandler::Awake() {
  if (TermsOfServiceAccepted()) Close();
}

void TermsOfServiceHandler::OnAcceptButtonClicked() {
  SetTermsOfServiceAccepted(true);
  Close();
}

void TermsOfServiceHandler::Close() { Hide(*this, m_next); }

void TermsOfServiceHandler::Reflect(Zr::ClassBuilder<TermsOfServiceHandler>& c) {
  c.Name("ZibbleRaiders.TermsOfService.TermsOfServiceHandler")
      .Base<Zr::Engine::Behaviour>()
      .Field<&TermsOfServiceHandler::m_next>("m_next")
      .Method<&TermsOfServiceHandler::OnAcceptButtonClicked>("OnAcceptButtonClicked")
      .Method<&TermsOfServiceHandler::Close>("Close");
}

// --- age -------------------------------------------------------------------------------------------

void AgeHandler::Awake() {
  // Stays locked until OnSliderValueChanged runs, so the default age cannot be confirmed
  // untouched.
  if (m_confirmButton.Alive()) m_confirmButton->SetInteractable(false);
  m_slider = GetGameObject().GetComponent<Zr::Engine::UI::Slider>();
  if (!m_slider) throw Zr::RequiredComponentMissingException("AgeHandler needs a Slider on its object");
  // The field is set by its reflected name, so renaming it in the slider means changing this
  // string too.
  Zr::Json::OverwriteFromText(Zr::TypeOf<Zr::Engine::UI::Slider>(), m_slider, R"({"m_wholeNumbers": true})");
  m_slider->SetRange(static_cast<float>(AgeMin), static_cast<float>(AgeMax));
  m_slider->SetValueWithoutNotify(static_cast<float>(AgeDefault));
  // Added after the first value, which is no choice of the player's.
  m_listener = Zr::Delegate<void(float)>::Bind<&AgeHandler::OnSliderValueChanged>(this);
  m_slider->OnValueChanged() += m_listener;
}

// The listener is bound to this object, so it has to leave the slider's event before the handler
// goes. Both checks cover an Awake that threw before finding the slider or binding the listener.
void AgeHandler::OnDestroy() {
  if (m_slider && m_listener) m_slider->OnValueChanged() -= m_listener;
}

void AgeHandler::OnSliderValueChanged(float value) {
  // nearbyint follows the thread's current rounding mode, so the mode is set to nearest, ties to
  // even, and then put back for other code. 12.5 gives 12 and 13.5 gives 14.
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const int age = static_cast<int>(std::nearbyint(value));
  std::fesetround(previous);
  // Stored on each slider change, not at the confirm button.
  SetAge(age);
  // The top of the range stands for that age and older: with a maximum of 60, 60 shows as "60+"
  // and 59 as "59". AgeMax stands in while no slider has been found.
  const int maximum = m_slider ? static_cast<int>(m_slider->MaxValue()) : AgeMax;
  if (m_ageText.Alive()) m_ageText->SetText(age == maximum ? fmt::format("{0}+", age) : std::to_string(age));
  if (m_confirmButton.Alive()) m_confirmButton->SetInteractable(true);
}

void AgeHandler::Reflect(Zr::ClassBuilder<AgeHandler>& c) {
  c.Name("ZibbleRaiders.TermsOfService.AgeHandler")
      .Base<Zr::Engine::Behaviour>()
      .Field<&AgeHandler::m_confirmButton>("m_confirmButton")
      .Field<&AgeHandler::m_ageText>("m_ageText")
      .Method<&AgeHandler::OnSliderValueChanged>("OnSliderValueChanged");
}

// --- tracking transparency ---------------------------------------------------------------------------

void AppTrackingTransparencyConsent::Close() { Hide(*this, m_next); }

void AppTrackingTransparencyConsent::Reflect(Zr::ClassBuilder<AppTrackingTransparencyConsent>& c) {
  c.Name("ZibbleRaiders.TermsOfService.AppTrackingTransparencyConsent")
      .Base<Zr::Engine::Behaviour>()
      .Field<&AppTrackingTransparencyConsent::m_next>("m_next")
      .Method<&AppTrackingTransparencyConsent::Close>("Close");
}

// --- advertising consent -------------------------------------------------------------------------------

bool GoogleAdsConsent::ConsentRequested() { return PreferencesHelper::GetBool(ConsentRequestedKey, false); }
void GoogleAdsConsent::SetConsentRequested(bool requested) {
  PreferencesHelper::SetBool(ConsentRequestedKey, requested);
}

void GoogleAdsConsent::Start() { StartRoutine(Run()); }

Zr::Engine::Routine GoogleAdsConsent::Run() {
  co_await Zr::Engine::NextFrame{};
  // Checked here, after the first frame, so a screen built without these injected services fails
  // with a clear message instead of a null call.
  if (!m_consentInformation || !m_cloudServices)
    throw Zr::InvalidOperationException("GoogleAdsConsent needs the consent and cloud services");
  // The callbacks hold the shared state weakly: once the gate is destroyed the lock fails and a
  // late answer is dropped.
  std::weak_ptr<Shared> shared = m_shared;
  // This answer skips the queue and sets its flag from the callback itself. The consent flow does
  // not wait for it, so the gate may close first.
  m_cloudServices->CheckAndFixDependencies([shared](Zr::Services::DependencyStatus status) {
    auto s = shared.lock();
    if (!s) return;
    s->CloudServicesEnabled = status == Zr::Services::DependencyStatus::Available;
    if (status != Zr::Services::DependencyStatus::Available)
      Zr::LogError(fmt::format("Could not resolve all CloudServices dependencies: {0}",
                               Zr::Services::ToString(status)));
  });

  Zr::Services::ConsentRequestParameters request;
  // Throws when no age has been stored, so the age gate has to come before this one.
  request.TagForUnderAgeOfConsent = AgeHandler::IsUnderAge();
  request.DebugSettings.Geography = Zr::Services::DebugGeography::Disabled;
  request.DebugSettings.TestDeviceHashedIds = TestDeviceIds;
  m_consentInformation->Update(request, [this, shared](std::optional<Zr::Services::FormError> error) {
    Queue(shared, [this, error] { OnConsentInfoUpdated(error); });
  });
}

// From the service's threads: the queue may outlive this behaviour, whose Update alone runs it.
void GoogleAdsConsent::Queue(const std::weak_ptr<Shared>& shared, std::function<void()> action) {
  if (auto s = shared.lock()) {
    std::lock_guard lock(s->Mutex);
    s->MainThreadQueue.push_back(std::move(action));
  }
}

// The log gets the bare code and message; the crash breadcrumb also names the operation, as in
// "ConsentInformation.Update error: 3 - network".
void GoogleAdsConsent::ReportError(const char* operation, const Zr::Services::FormError& error) {
  Zr::LogError(fmt::format("{0} - {1}", error.ErrorCode, error.Message));
  CrashCloudCrashReporter::Log(
      fmt::format("{0} error: {1} - {2}", operation, error.ErrorCode, error.Message));
}

// An error skips Finish: the targeting answer and the privacy requirement keep their earlier
// values, and consent is processed from whatever strings are already stored.
void GoogleAdsConsent::OnConsentInfoUpdated(const std::optional<Zr::Services::FormError>& error) {
  if (error) {
    ReportError("ConsentInformation.Update", *error);
    ProcessConsent();
    return;
  }
  m_privacyOptionsRequired = m_consentInformation->GetPrivacyOptionsRequirementStatus() ==
                             Zr::Services::PrivacyOptionsRequirementStatus::Required;
  // No form is needed here, so the gate finishes at once. Finish branches on the privacy
  // requirement, which is why that is read first.
  if (m_consentInformation->GetConsentStatus() != Zr::Services::ConsentStatus::Required) {
    Finish();
    return;
  }
  std::weak_ptr<Shared> shared = m_shared;
  m_consentInformation->LoadAndShowConsentFormIfRequired(
      [this, shared](std::optional<Zr::Services::FormError> e) {
        Queue(shared, [this, e] { OnFormDismissed(e); });
      });
}

void GoogleAdsConsent::OnFormDismissed(const std::optional<Zr::Services::FormError>& error) {
  if (error) {
    ReportError("ConsentForm.LoadAndShowConsentFormIfRequired", *error);
    ProcessConsent();
    return;
  }
  // Read again because the player's answer in the form may have changed the status since the
  // update.
  m_privacyOptionsRequired = m_consentInformation->GetPrivacyOptionsRequirementStatus() ==
                             Zr::Services::PrivacyOptionsRequirementStatus::Required;
  Finish();
}

// Targeting is settled before ProcessConsent, since that call also closes the gate. Where no
// privacy options are required, targeting counts as given.
void GoogleAdsConsent::Finish() {
  m_targetingConsentGiven = m_privacyOptionsRequired ? CheckForLegitimateInterest() : true;
  ProcessConsent();
}

// Success and error paths both end here, so a failed request still closes the gate and lets the
// player go on.
void GoogleAdsConsent::ProcessConsent() {
  if (m_privacyOptionsRequired)
    ConfigureCloudServicesConsent();
  else
    m_cloudServices->SetAnalyticsCollectionEnabled(true);
  Close();
}

void GoogleAdsConsent::ConfigureCloudServicesConsent() {
  const std::string consents = PreferencesHelper::GetString(Zr::Services::PurposeConsentsKey, "");
  // Without a stored string nothing is granted or denied; collection stays as it was.
  if (consents.empty()) return;
  // "1010000000" becomes 5, purposes 1 and 3, and grants both storage types. "0100000000" becomes
  // 2, purpose 2 alone, and denies both.
  const std::int32_t flags = ConvertToBitmask(consents);
  const bool analytics = (flags & static_cast<std::int32_t>(TcfPurpose::StoreAndAccessInformation)) != 0;
  const bool ads = (flags & static_cast<std::int32_t>(TcfPurpose::CreatePersonalisedAdsProfile)) != 0;
  using Zr::Services::ConsentType;
  using Zr::Services::ConsentValue;
  m_cloudServices->SetAnalyticsCollectionEnabled(analytics);
  m_cloudServices->SetConsent(
      {{ConsentType::AnalyticsStorage, analytics ? ConsentValue::Granted : ConsentValue::Denied},
       {ConsentType::AdStorage, ads ? ConsentValue::Granted : ConsentValue::Denied}});
}

bool GoogleAdsConsent::CheckForLegitimateInterest() const {
  const std::string consents = PreferencesHelper::GetString(Zr::Services::PurposeConsentsKey, "");
  const std::string interests = PreferencesHelper::GetString(Zr::Services::PurposeLegitimateInterestsKey, "");
  // Purpose 10 is the tenth character, so a shorter string cannot answer for all the purposes in
  // the mask.
  if (consents.size() < 10 || interests.size() < 10) return false;
  constexpr std::int32_t mask = 0x342;  // purposes 2, 7, 9 and 10
  // All four purposes must be set in both strings; others are ignored. "1111111111" is 0x3FF, and
  // masking it leaves 0x342, which passes.
  return (ConvertToBitmask(consents) & mask) == mask && (ConvertToBitmask(interests) & mask) == mask;
}

// Character i sets bit i, so purpose n is bit n - 1 and "101" gives 5. Anything but '1' counts as
// not given. Stopping at 31 characters keeps the sign bit clear and the shift within range.
std::int32_t GoogleAdsConsent::ConvertToBitmask(const std::string& binaryString) {
  std::int32_t flags = 0;
  for (std::size_t i = 0; i < binaryString.size() && i < 31; ++i)
    if (binaryString[i] == '1') flags |= static_cast<std::int32_t>(1) << i;
  return flags;
}

// Uses the same queue as the service answers, but locks the state directly because the caller
// already holds a live gate.
void GoogleAdsConsent::RunOnMainThread(std::function<void()> action) {
  std::lock_guard lock(m_shared->Mutex);
  m_shared->MainThreadQueue.push_back(std::move(action));
}

// Each batch is swapped out under the lock and run after its release, so an action may queue
// another without locking the mutex twice. The loop goes on until a batch is empty: follow-up
// actions run in the same frame, and one that always queued itself again would never let the frame
// end.
void GoogleAdsConsent::Update() {
  for (;;) {
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(m_shared->Mutex);
      actions.swap(m_shared->MainThreadQueue);
    }
    if (actions.empty()) return;
    for (auto& action : actions) action();
  }
}

// This gate has no next object to show.
void GoogleAdsConsent::Close() { GetGameObject().SetActive(false); }

void GoogleAdsConsent::Reflect(Zr::ClassBuilder<GoogleAdsConsent>& c) {
  c.Name("ZibbleRaiders.TermsOfService.GoogleAdsConsent")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&GoogleAdsConsent::TestDeviceIds>("TestDeviceIds")
      .Inject<&GoogleAdsConsent::m_consentInformation>("m_consentInformation")
      .Inject<&GoogleAdsConsent::m_cloudServices>("m_cloudServices");
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.TermsOfService",
      {&Zr::Engine::EngineModule(), &ZibbleRaiders::UI::Module(), &Zr::Services::PlatformModule()},
      [](Zr::ModuleBuilder& m) {
        // TestDeviceIds is a list of strings in the authored data, so the JSON side must know the
        // container before the classes are used.
        Zr::Json::RegisterContainer<std::vector<std::string>>();
        m.Class<TermsOfServiceHandler>()
            .Class<AgeHandler>()
            .Class<AppTrackingTransparencyConsent>()
            .Class<GoogleAdsConsent>();
      });
}

}  // namespace ZibbleRaiders::TermsOfService
