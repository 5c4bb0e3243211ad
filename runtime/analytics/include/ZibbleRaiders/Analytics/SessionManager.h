#pragma once
// Play sessions: a session goes on while the game goes to the background and comes back within
// an hour; a longer absence, or an end while in the foreground, starts a new one. The session is
// kept in the preferences ("SessionData") and every focus change and sign-in is reported. Main
// thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <Zr/Reflection.h>

#include "ZibbleRaiders/Analytics/AnalyticsManager.h"

namespace ZibbleRaiders::Managers {

class SessionData {
 public:
  std::string StartTimeStr;
  std::string LastActiveTimeStr;
  std::string SessionId;
  std::int32_t TotalActiveTimeSeconds = 0;
  bool HasFocus = false;
  static void Reflect(Zr::ClassBuilder<SessionData>& c) {
    c.Name("ZibbleRaiders.Managers.SessionData")
        .Field<&SessionData::StartTimeStr>("StartTimeStr")
        .Field<&SessionData::LastActiveTimeStr>("LastActiveTimeStr")
        .Field<&SessionData::SessionId>("SessionId")
        .Field<&SessionData::TotalActiveTimeSeconds>("TotalActiveTimeSeconds")
        .Field<&SessionData::HasFocus>("HasFocus");
  }
};

class SessionManager {
 public:
  static constexpr const char* SessionDataPrefName = "SessionData";
  static constexpr double SessionExpirationTimeSeconds = 3600.0;

  SessionManager(std::shared_ptr<AnalyticsManager> analyticsManager,
                 std::shared_ptr<Analytics::ITelemetrySources> sources,
                 std::shared_ptr<Analytics::ApplicationEvents> application,
                 std::shared_ptr<AnalyticsPlatform> platform);
  ~SessionManager();

  // Loads the stored session, follows the focus (handling the current focus at once) and reports
  // every sign-in. Once, right after AnalyticsManager.Init.
  void Init();
  const std::optional<SessionData>& Data() const noexcept { return m_data; }

  static void Reflect(Zr::ClassBuilder<SessionManager>& c) {
    c.Name("ZibbleRaiders.Managers.SessionManager")
        .Constructor<std::shared_ptr<AnalyticsManager>, std::shared_ptr<Analytics::ITelemetrySources>,
                     std::shared_ptr<Analytics::ApplicationEvents>, std::shared_ptr<AnalyticsPlatform>>();
  }

 private:
  void LoadData();
  void SaveData();
  bool IsSessionExpired(std::chrono::system_clock::time_point now) const;
  void OnApplicationFocus(bool focus);
  void OnSignedIn();
  std::chrono::system_clock::time_point Now() const;

  std::shared_ptr<AnalyticsManager> m_analyticsManager;
  std::shared_ptr<Analytics::ITelemetrySources> m_sources;
  std::shared_ptr<Analytics::ApplicationEvents> m_application;
  std::shared_ptr<AnalyticsPlatform> m_platform;
  std::optional<SessionData> m_data;
  bool m_initialized = false;
};

}  // namespace ZibbleRaiders::Managers
