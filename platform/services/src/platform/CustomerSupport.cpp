/*
 * Holds a player's support profile in members and copies most of it to the preferences as it is
 * set. Changes to tags go through SaveTags, which rewrites the whole list. Initialize only checks
 * and logs its configuration; no connection is opened here.
 */
#include "Zr/Services/Platform/CustomerSupport.h"

#include <fmt/format.h>

#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace Zr::Services {

DesktopCustomerSupportService::DesktopCustomerSupportService(std::shared_ptr<IPreferences> preferences,
                                                             bool supported)
    : m_preferences(std::move(preferences)), m_supported(supported) {
  if (!m_preferences) throw ArgumentNullException("preferences");
}

void DesktopCustomerSupportService::SetLanguage(const std::string& language) {
  m_language = language;
  m_preferences->SetString("CustomerSupport.Language", language);
}
void DesktopCustomerSupportService::SetPlayer(const std::string& id, const std::string& name) {
  m_playerId = id;
  m_playerName = name;
  // Only the id is stored; the name stays in memory.
  m_preferences->SetString("CustomerSupport.PlayerId", id);
  Zr::LogInfo(fmt::format("Customer support: player {0}", id));
}
void DesktopCustomerSupportService::AddCustomField(const std::string& name, const std::string& value) {
  m_fields[name] = value;
  // Each field has its own key, such as "CustomerSupport.Field.level", and setting the same name
  // again overwrites it.
  m_preferences->SetString("CustomerSupport.Field." + name, value);
}
void DesktopCustomerSupportService::SaveTags() {
  std::string text;
  // The comma is added only once text is non-empty: tags a and b give "a,b", and removing the last
  // tag stores an empty string over the old list.
  for (const auto& tag : m_tags) text += (text.empty() ? "" : ",") + tag;
  m_preferences->SetString("CustomerSupport.Tags", text);
}
void DesktopCustomerSupportService::AddTag(const std::string& tag) {
  m_tags.insert(tag);
  SaveTags();
}
void DesktopCustomerSupportService::RemoveTag(const std::string& tag) {
  m_tags.erase(tag);
  SaveTags();
}
void DesktopCustomerSupportService::SetPrivacyMode(bool on) {
  m_privacy = on;
  m_preferences->SetInt("CustomerSupport.PrivacyMode", on ? 1 : 0);
}
void DesktopCustomerSupportService::Initialize(const std::string& token, const std::string& domain) {
  // A later call with an empty token or domain turns this back to false. The token is only tested,
  // not kept.
  m_initialized = !token.empty() && !domain.empty();
  m_domain = domain;
  if (m_initialized)
    Zr::LogInfo(
        fmt::format("Customer support: initialised for {0}{1}", domain, m_privacy ? " (privacy mode)" : ""));
  else
    Zr::LogWarning("Customer support: no token or domain configured");
}

}  // namespace Zr::Services
