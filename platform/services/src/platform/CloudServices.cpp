/*
 * Keeps analytics collection, consent, the user id and logged events in memory, and writes the
 * collection switch and consent values to the preferences so that a later start can restore them.
 * LogEvent is gated by both: an event is kept only while collection is on and analytics storage
 * isn't denied, otherwise it is just counted. Dependency checks answer with a status fixed at
 * construction, through a worker that the destructor joins.
 */
#include "Zr/Services/Platform/CloudServices.h"

#include <mutex>

#include <fmt/format.h>

#include "Worker.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace Zr::Services {

const char* ToString(DependencyStatus status) noexcept {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
      return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired:
      return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from an integer;
  // without it the function would end without returning a value.
  return "UnavailableOther";
}
const char* ToString(ConsentType type) noexcept {
  // Anything other than AdStorage is named AnalyticsStorage. SetConsent picks its preference key
  // by the same test, so a further consent type would need changes in both places.
  return type == ConsentType::AdStorage ? "AdStorage" : "AnalyticsStorage";
}
const char* ToString(ConsentValue value) noexcept {
  return value == ConsentValue::Granted ? "Granted" : "Denied";
}

namespace {
constexpr const char* kCollectionKey = "CloudServices.AnalyticsCollectionEnabled";
constexpr const char* kAdStorageKey = "CloudServices.Consent.AdStorage";
constexpr const char* kAnalyticsStorageKey = "CloudServices.Consent.AnalyticsStorage";

std::string ParameterText(const AnalyticsParameterValue& v) {
  // The lambda is instantiated for each alternative of the variant, so all of them must be types
  // that fmt can format.
  return std::visit([](const auto& x) { return fmt::format("{}", x); }, v);
}
}  // namespace

// The mutex guards collection, consent, fatal, userId, events and dropped. The preferences pointer
// and dependencies are set in the constructor and only read afterwards, so they are used without
// it. Members are destroyed in reverse order, so worker goes first.
struct DesktopCloudServices::Impl {
  std::shared_ptr<IPreferences> preferences;
  DependencyStatus dependencies = DependencyStatus::Available;
  mutable std::mutex mutex;
  bool collection = false;
  std::map<ConsentType, ConsentValue> consent;
  bool fatal = false;
  std::string userId;
  std::vector<CloudAnalyticsEvent> events;
  int dropped = 0;
  detail::Worker worker;
};

DesktopCloudServices::DesktopCloudServices(std::shared_ptr<IPreferences> preferences,
                                           DependencyStatus dependencies)
    : m_impl(std::make_unique<Impl>()) {
  if (!preferences) throw ArgumentNullException("preferences");
  Impl& s = *m_impl;
  s.preferences = std::move(preferences);
  s.dependencies = dependencies;
  // Collection stays off until the consent gates turn it on.
  s.collection = s.preferences->GetInt(kCollectionKey, 0) > 0;
  // Consent is loaded only if its key exists, so a type that was never answered stays out of the
  // map. LogEvent treats such a type as not denied.
  if (s.preferences->HasKey(kAdStorageKey))
    s.consent[ConsentType::AdStorage] = static_cast<ConsentValue>(s.preferences->GetInt(kAdStorageKey, 1));
  if (s.preferences->HasKey(kAnalyticsStorageKey))
    s.consent[ConsentType::AnalyticsStorage] =
        static_cast<ConsentValue>(s.preferences->GetInt(kAnalyticsStorageKey, 1));
}

DesktopCloudServices::~DesktopCloudServices() { m_impl->worker.Join(); }

void DesktopCloudServices::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
  // Copied before the task is handed over, so the task needs nothing from this object.
  const DependencyStatus status = m_impl->dependencies;
  m_impl->worker.Run([done = std::move(done), status] {
    if (done) done(status);
  });
}

void DesktopCloudServices::SetReportUncaughtExceptionsAsFatal(bool fatal) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->fatal = fatal;
}

void DesktopCloudServices::SetAnalyticsCollectionEnabled(bool enabled) {
  {
    // The lock covers only the change in memory. The preference write and the log line follow
    // after its release, so other threads aren't held up by them.
    std::lock_guard lock(m_impl->mutex);
    m_impl->collection = enabled;
  }
  m_impl->preferences->SetInt(kCollectionKey, enabled ? 1 : 0);
  Zr::LogInfo(fmt::format("Cloud analytics: collection {0}", enabled ? "on" : "off"));
}

void DesktopCloudServices::SetConsent(const std::map<ConsentType, ConsentValue>& consent) {
  {
    std::lock_guard lock(m_impl->mutex);
    // Merges into the existing answers: types missing from the argument keep their earlier value.
    for (const auto& [type, value] : consent) m_impl->consent[type] = value;
  }
  for (const auto& [type, value] : consent) {
    // Stored as the enumerator's number, which the constructor casts back, so renumbering
    // ConsentValue would change the meaning of saved answers.
    m_impl->preferences->SetInt(type == ConsentType::AdStorage ? kAdStorageKey : kAnalyticsStorageKey,
                                static_cast<int>(value));
    Zr::LogInfo(fmt::format("Cloud analytics: consent {0} = {1}", ToString(type), ToString(value)));
  }
}

void DesktopCloudServices::LogEvent(const std::string& name, const AnalyticsParameters& parameters) {
  std::lock_guard lock(m_impl->mutex);
  // Uses find because operator[] would insert an entry and make an unanswered type look answered.
  const auto analytics = m_impl->consent.find(ConsentType::AnalyticsStorage);
  const bool denied = analytics != m_impl->consent.end() && analytics->second == ConsentValue::Denied;
  if (!m_impl->collection || denied) {
    ++m_impl->dropped;
    return;
  }
  std::string text;
  for (const auto& [key, value] : parameters) text += fmt::format(" {0}={1}", key, ParameterText(value));
  Zr::LogInfo(fmt::format("Cloud analytics: {0}{1}", name, text));
  m_impl->events.push_back({name, parameters});
}

void DesktopCloudServices::SetUserId(const std::string& userId) {
  std::lock_guard lock(m_impl->mutex);
  m_impl->userId = userId;
}

bool DesktopCloudServices::AnalyticsCollectionEnabled() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->collection;
}
std::map<ConsentType, ConsentValue> DesktopCloudServices::Consent() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->consent;
}
bool DesktopCloudServices::ReportsUncaughtExceptionsAsFatal() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->fatal;
}
std::string DesktopCloudServices::UserId() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->userId;
}
std::vector<CloudAnalyticsEvent> DesktopCloudServices::CollectedEvents() const {
  // The result is a copy made under the lock, so the caller can walk it while other threads keep
  // logging.
  std::lock_guard lock(m_impl->mutex);
  return m_impl->events;
}
int DesktopCloudServices::DroppedEvents() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->dropped;
}

}  // namespace Zr::Services
