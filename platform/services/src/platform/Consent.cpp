/*
 * Works out the consent status from local settings and answers the consent form itself with
 * configured purpose strings. Update decides whether consent is required, and
 * LoadAndShowConsentFormIfRequired acts only on a status of Required. The status is kept in the
 * preferences and read back at construction. Both calls change state on the calling thread, then
 * report through the worker.
 */
#include "Zr/Services/Platform/Consent.h"

#include <atomic>

#include <fmt/format.h>

#include "Worker.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace Zr::Services {

struct DesktopConsentInformation::Impl {
  std::shared_ptr<IPreferences> preferences;
  DesktopConsentSettings settings;
  // Atomic because the getters read it without a lock.
  std::atomic<ConsentStatus> status{ConsentStatus::Unknown};
  std::atomic<PrivacyOptionsRequirementStatus> requirement{PrivacyOptionsRequirementStatus::Unknown};
  detail::Worker worker;  // last: joined before the rest goes
};

DesktopConsentInformation::DesktopConsentInformation(std::shared_ptr<IPreferences> preferences,
                                                     DesktopConsentSettings settings)
    : m_impl(std::make_unique<Impl>()) {
  if (!preferences) throw ArgumentNullException("preferences");
  m_impl->preferences = std::move(preferences);
  m_impl->settings = std::move(settings);
  // Restores the last status from its number, so the numbering of ConsentStatus is part of the
  // stored format. The requirement isn't stored and stays Unknown until an Update succeeds.
  m_impl->status = static_cast<ConsentStatus>(m_impl->preferences->GetInt("Consent.Status", 0));
}

DesktopConsentInformation::~DesktopConsentInformation() { m_impl->worker.Join(); }

// The preferences are written on the caller's (main) thread; only the completion runs on the
// service's own thread.
void DesktopConsentInformation::Update(const ConsentRequestParameters& parameters, ConsentCompletion done) {
  Impl& s = *m_impl;
  // A configured UpdateError makes the update fail: status, requirement and preferences stay as
  // they were, and the completion receives the error.
  std::optional<FormError> error = s.settings.UpdateError;
  if (!error) {
    const bool inRegion =
        s.settings.InConsentRegion || parameters.DebugSettings.Geography == DebugGeography::EEA;
    // The form step below writes this string; an empty one counts as unanswered.
    const bool answered = !s.preferences->GetString(PurposeConsentsKey, "").empty();
    s.requirement =
        inRegion ? PrivacyOptionsRequirementStatus::Required : PrivacyOptionsRequirementStatus::NotRequired;
    // Outside the region an earlier answer doesn't matter. With InConsentRegion false but debug
    // geography EEA and no answer yet, the result is Required.
    s.status = !inRegion  ? ConsentStatus::NotRequired
               : answered ? ConsentStatus::Obtained
                          : ConsentStatus::Required;
    s.preferences->SetInt("Consent.Status", static_cast<int>(s.status.load()));
    Zr::LogInfo(fmt::format("Consent: information updated (under age of consent: {0}, status {1})",
                            parameters.TagForUnderAgeOfConsent, static_cast<int>(s.status.load())));
  }
  s.worker.Run([done = std::move(done), error = std::move(error)] {
    if (done) done(error);
  });
}

ConsentStatus DesktopConsentInformation::GetConsentStatus() const { return m_impl->status; }
PrivacyOptionsRequirementStatus DesktopConsentInformation::GetPrivacyOptionsRequirementStatus() const {
  return m_impl->requirement;
}

void DesktopConsentInformation::LoadAndShowConsentFormIfRequired(ConsentCompletion dismissed) {
  Impl& s = *m_impl;
  // After one answer the status is Obtained, so a second call leaves the stored purposes alone;
  // the dismissed callback is called either way.
  if (s.status == ConsentStatus::Required) {
    s.preferences->SetString(PurposeConsentsKey, s.settings.PurposeConsents);
    s.preferences->SetString(PurposeLegitimateInterestsKey, s.settings.PurposeLegitimateInterests);
    s.status = ConsentStatus::Obtained;
    s.preferences->SetInt("Consent.Status", static_cast<int>(ConsentStatus::Obtained));
    s.preferences->Save();
    Zr::LogInfo("Consent: form answered");
  }
  s.worker.Run([dismissed = std::move(dismissed)] {
    if (dismissed) dismissed(std::nullopt);
  });
}

}  // namespace Zr::Services
