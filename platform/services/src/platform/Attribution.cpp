/*
 * Turns attribution calls into short text lines that are logged and kept in memory. The logging
 * methods build a line and hand it to Record, the one place where the tracking state is checked.
 * Recording needs Initialize first, while a stop is kept in the preferences and so can outlast
 * this object.
 */
#include "Zr/Services/Platform/Attribution.h"

#include <fmt/format.h>

#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace Zr::Services {

namespace {
constexpr const char* kStoppedKey = "Attribution.TrackingStopped";
}

DesktopAttributionService::DesktopAttributionService(std::shared_ptr<IPreferences> preferences)
    : m_preferences(std::move(preferences)) {
  if (!m_preferences) throw ArgumentNullException("preferences");
}

void DesktopAttributionService::Initialize() {
  m_initialized = true;
  Zr::LogInfo("Attribution: initialised");
}
void DesktopAttributionService::StopTracking() {
  m_preferences->SetInt(kStoppedKey, 1);
  Zr::LogInfo("Attribution: tracking stopped");
}
void DesktopAttributionService::ResumeTracking() {
  m_preferences->SetInt(kStoppedKey, 0);
  Zr::LogInfo("Attribution: tracking resumed");
}
bool DesktopAttributionService::IsTracking() const {
  // A missing key reads as 0, so tracking is on by default once Initialize has run; ResumeTracking
  // alone isn't enough.
  return m_initialized && m_preferences->GetInt(kStoppedKey, 0) == 0;
}
void DesktopAttributionService::SetCustomerUserId(const std::string& userId) { m_userId = userId; }

void DesktopAttributionService::Record(std::string line) {
  // Lines made while tracking is off are dropped, not queued for later.
  if (!IsTracking()) return;
  Zr::LogInfo("Attribution: " + line);
  m_recorded.push_back(std::move(line));
}
void DesktopAttributionService::LogEvent(const std::string& name) { Record("event:" + name); }
void DesktopAttributionService::LogPurchase(const std::string& productId,
                                            const std::map<std::string, std::string>& attributes,
                                            bool restored) {
  std::string text = "purchase:" + productId;
  // The map is sorted by key, so equal attributes give equal text, for example "purchase:gems a=1
  // b=2 restored".
  for (const auto& [key, value] : attributes) text += fmt::format(" {0}={1}", key, value);
  if (restored) text += " restored";
  Record(std::move(text));
}
void DesktopAttributionService::LogAdRevenue(const std::string& network, const std::string& currency,
                                             double revenue) {
  Record(fmt::format("revenue:{0}:{1}:{2}", network, currency, revenue));
}

}  // namespace Zr::Services
