#pragma once
// The advertising-consent service (IAB TCF version 2): it decides whether consent is required,
// shows its form and stores the standard consent strings ("IABTCF_PurposeConsents",
// "IABTCF_PurposeLegitimateInterests") in the application's preferences, where the game reads
// them. Completions arrive on a thread of the service's own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Zr/Preferences.h>

#include <Zr/Reflection.h>

namespace Zr::Services {

enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };
enum class PrivacyOptionsRequirementStatus { Unknown = 0, NotRequired = 1, Required = 2 };
enum class DebugGeography { Disabled = 0, EEA = 1, NotEEA = 2 };

struct ConsentDebugSettings {
  DebugGeography Geography = DebugGeography::Disabled;
  std::vector<std::string> TestDeviceHashedIds{};
};

struct ConsentRequestParameters {
  bool TagForUnderAgeOfConsent = false;
  ConsentDebugSettings DebugSettings{};
};

struct FormError {
  int ErrorCode = 0;
  std::string Message{};
};

// Completion of an update or of the form: an error, or nothing when it went well.
using ConsentCompletion = std::function<void(std::optional<FormError> error)>;

class IConsentInformation {
 public:
  static void Reflect(Zr::ClassBuilder<IConsentInformation>& c) {
    c.Name("Zr.Services.IConsentInformation").Interface();
  }
  virtual ~IConsentInformation() = default;
  // Asks whether consent is required for `parameters`; `done` runs once, on the service's thread.
  virtual void Update(const ConsentRequestParameters& parameters, ConsentCompletion done) = 0;
  virtual ConsentStatus GetConsentStatus() const = 0;
  virtual PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const = 0;
  // Shows the form when consent is required; `dismissed` runs once, on the service's thread.
  virtual void LoadAndShowConsentFormIfRequired(ConsentCompletion dismissed) = 0;
};

// The TCF preference keys.
inline constexpr const char* PurposeConsentsKey = "IABTCF_PurposeConsents";
inline constexpr const char* PurposeLegitimateInterestsKey = "IABTCF_PurposeLegitimateInterests";

// How the desktop stand-in answers: a player inside the consent region gets the form, which
// "answers" with the configured strings.
struct DesktopConsentSettings {
  bool InConsentRegion = false;
  std::string PurposeConsents = "11111111111";
  std::string PurposeLegitimateInterests = "11111111111";
  // Update fails with this error when set (tests of the error path).
  std::optional<FormError> UpdateError{};
};

class DesktopConsentInformation final : public IConsentInformation {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopConsentInformation>& c) {
    c.Name("Zr.Services.DesktopConsentInformation").Base<IConsentInformation>().NoConstructor();
  }
  // The consent state lives in `preferences` ("Consent.Status" and the TCF strings).
  DesktopConsentInformation(std::shared_ptr<IPreferences> preferences, DesktopConsentSettings settings = {});
  ~DesktopConsentInformation() override;  // waits for completions still running

  void Update(const ConsentRequestParameters& parameters, ConsentCompletion done) override;
  ConsentStatus GetConsentStatus() const override;
  PrivacyOptionsRequirementStatus GetPrivacyOptionsRequirementStatus() const override;
  void LoadAndShowConsentFormIfRequired(ConsentCompletion dismissed) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Zr::Services
