/*
 * Keeps one play session with an id and its active time, stores it as JSON in the preferences and
 * reports it to analytics. Init loads the stored session, subscribes to focus and sign-in, then
 * handles the current focus as if it had just changed. Each focus change may start a new session,
 * adds the time spent in focus, saves and reports. The session data is empty until the first load
 * or focus change, so the methods that use it check for that or rely on their caller.
 */
#include "ZibbleRaiders/Analytics/SessionManager.h"

#include <cfenv>
#include <cmath>

#include "ZibbleRaiders/Utils/DateTimeSerialization.h"
#include "ZibbleRaiders/Utils/PreferencesHelper.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Services/Platform/Identity.h"

namespace ZibbleRaiders::Managers {

using Utils::PreferencesHelper;

SessionManager::SessionManager(std::shared_ptr<AnalyticsManager> analyticsManager,
                               std::shared_ptr<Analytics::ITelemetrySources> sources,
                               std::shared_ptr<Analytics::ApplicationEvents> application,
                               std::shared_ptr<AnalyticsPlatform> platform)
    : m_analyticsManager(std::move(analyticsManager)),
      m_sources(std::move(sources)),
      m_application(std::move(application)),
      m_platform(std::move(platform)) {
  if (!m_analyticsManager) throw Zr::ArgumentNullException("analyticsManager");
  if (!m_sources) throw Zr::ArgumentNullException("sources");
  if (!m_application) throw Zr::ArgumentNullException("application");
  // The device is checked too, since Now reads the time through it on every call.
  if (!m_platform || !m_platform->Device) throw Zr::ArgumentNullException("platform");
}

SessionManager::~SessionManager() {
  if (!m_initialized) return;
  m_application->FocusChanged() -= Zr::Delegate<void(bool)>::Bind<&SessionManager::OnApplicationFocus>(this);
  m_sources->SignedIn() -= Zr::Delegate<void()>::Bind<&SessionManager::OnSignedIn>(this);
}

std::chrono::system_clock::time_point SessionManager::Now() const { return m_platform->Device->Now(); }

void SessionManager::Init() {
  // Loading comes first: the focus handling below would otherwise start a new session each time
  // and overwrite the stored one.
  LoadData();
  if (!m_initialized) {
    m_initialized = true;
    m_application->FocusChanged() +=
        Zr::Delegate<void(bool)>::Bind<&SessionManager::OnApplicationFocus>(this);
    m_sources->SignedIn() += Zr::Delegate<void()>::Bind<&SessionManager::OnSignedIn>(this);
  }
  OnApplicationFocus(m_application->HasFocus());
}

void SessionManager::LoadData() {
  // Cleared up front, so missing or unreadable text leaves no session and the next focus change
  // creates one.
  m_data.reset();
  const std::string text = PreferencesHelper::GetString(SessionDataPrefName, "");
  if (text.empty()) return;
  try {
    auto data = Zr::Json::FromText<SessionData>(text);
    if (data) m_data = *data;
  } catch (const Zr::Exception& e) {
    Zr::LogError("Loading session data failed, error: " + e.Message());
  }
}

void SessionManager::SaveData() {
  if (!m_data) return;
  PreferencesHelper::SetString(SessionDataPrefName, Zr::Json::ToText(*m_data));
  // Written out on every change, so little is lost if the application ends without notice.
  Zr::GetPreferences().Save();
}

// Needs existing session data. A gap exactly as long as the limit already counts as expired.
bool SessionManager::IsSessionExpired(std::chrono::system_clock::time_point now) const {
  const auto last = DateTimeSerialization::StringToDate(m_data->LastActiveTimeStr);
  return std::chrono::duration<double>(now - last).count() >= SessionExpirationTimeSeconds;
}

void SessionManager::OnApplicationFocus(bool focus) {
  const auto now = Now();
  // A new session starts when none exists, when focus is gained though the last record still has
  // it (no loss was recorded, as after a kill), or when focus returns too late. Losing focus keeps
  // an existing session. The first test guards the others.
  if (!m_data || (focus && m_data->HasFocus) || (focus && !m_data->HasFocus && IsSessionExpired(now))) {
    SessionData fresh;
    fresh.SessionId = Zr::Services::NewGuid();
    fresh.StartTimeStr = fresh.LastActiveTimeStr = DateTimeSerialization::DateToString(now);
    m_data = std::move(fresh);
  }
  // Only a span that began in focus counts. Focus gained at 10:00:00 and lost at 10:05:00 adds 300
  // seconds; the time in the background adds none.
  if (m_data->HasFocus) {
    const auto last = DateTimeSerialization::StringToDate(m_data->LastActiveTimeStr);
    const float seconds = static_cast<float>(std::chrono::duration<double>(now - last).count());
    // nearbyint follows the current rounding mode, so it is set to nearest with halves going to
    // even: 12.5 gives 12 and 13.5 gives 14. The caller's mode is put back afterwards.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    m_data->TotalActiveTimeSeconds += static_cast<std::int32_t>(std::nearbyint(seconds));
    std::fesetround(previous);
  }
  // Moved forward only after the span was measured; done earlier, the span would come out as zero.
  m_data->LastActiveTimeStr = DateTimeSerialization::DateToString(now);
  m_data->HasFocus = focus;
  SaveData();
  m_analyticsManager->Session(m_data->SessionId,
                              focus ? "OnApplicationFocus(True)" : "OnApplicationFocus(False)");
}

void SessionManager::OnSignedIn() {
  // A sign-in before any session exists is not reported.
  if (m_data) m_analyticsManager->Session(m_data->SessionId, "Login");
}

}  // namespace ZibbleRaiders::Managers
