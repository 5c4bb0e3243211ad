/*
 * Declares the support-messaging interface and a desktop implementation that keeps what it is told
 * in its own members. Code that only talks to support needs the interface; the getters and the
 * unread-count setter belong to the desktop class, so reading the state back needs the concrete
 * type. The class has no lock of its own, so callers must keep writes and reads from overlapping.
 */
#pragma once
// The customer-support messaging service.
#include <map>
#include <memory>
#include <set>
#include <string>

#include <Zr/Preferences.h>

#include <Zr/Reflection.h>

namespace Zr::Services {

class ICustomerSupportService {
 public:
  static void Reflect(Zr::ClassBuilder<ICustomerSupportService>& c) {
    c.Name("Zr.Services.ICustomerSupportService").Interface();
  }
  // Lets an owner destroy an implementation through a pointer to this interface.
  virtual ~ICustomerSupportService() = default;
  virtual bool IsSupported() const = 0;
  virtual void SetLanguage(const std::string& language) = 0;
  virtual void SetPlayer(const std::string& id, const std::string& name) = 0;
  virtual void AddCustomField(const std::string& name, const std::string& value) = 0;
  virtual void AddTag(const std::string& tag) = 0;
  virtual void RemoveTag(const std::string& tag) = 0;
  virtual void SetPrivacyMode(bool on) = 0;
  // `token` is the service's access token: never logged.
  virtual void Initialize(const std::string& token, const std::string& domain) = 0;
  // Replies from support the player has not read yet.
  virtual int UnreadMessageCount() const = 0;
};

// Logs what it is told (never the token) and keeps the player, tags and fields in the preferences
// ("CustomerSupport.*").
class DesktopCustomerSupportService final : public ICustomerSupportService {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopCustomerSupportService>& c) {
    c.Name("Zr.Services.DesktopCustomerSupportService").Base<ICustomerSupportService>().NoConstructor();
  }
  // Shares ownership of the preferences, so they live at least as long as this service does.
  explicit DesktopCustomerSupportService(std::shared_ptr<IPreferences> preferences, bool supported = true);

  bool IsSupported() const override { return m_supported; }
  void SetLanguage(const std::string& language) override;
  void SetPlayer(const std::string& id, const std::string& name) override;
  void AddCustomField(const std::string& name, const std::string& value) override;
  void AddTag(const std::string& tag) override;
  void RemoveTag(const std::string& tag) override;
  void SetPrivacyMode(bool on) override;
  void Initialize(const std::string& token, const std::string& domain) override;
  // The desktop has no support inbox: nothing arrives unless a test puts it there.
  int UnreadMessageCount() const override { return m_unread; }
  // Stored as given: after a call with 3, UnreadMessageCount returns 3.
  void SetUnreadMessageCount(int count) noexcept { m_unread = count; }

  // The getters that return references point into this object: they must not outlive it, and a
  // later change shows through them. Copy the value to keep a snapshot.
  const std::string& Language() const noexcept { return m_language; }
  const std::string& PlayerId() const noexcept { return m_playerId; }
  const std::string& PlayerName() const noexcept { return m_playerName; }
  const std::map<std::string, std::string>& CustomFields() const noexcept { return m_fields; }
  const std::set<std::string>& Tags() const noexcept { return m_tags; }
  bool PrivacyMode() const noexcept { return m_privacy; }
  bool IsInitialized() const noexcept { return m_initialized; }
  const std::string& Domain() const noexcept { return m_domain; }

 private:
  void SaveTags();
  std::shared_ptr<IPreferences> m_preferences;
  // Has no default value, unlike the flags below, so the constructor has to set it.
  bool m_supported;
  std::string m_language, m_playerId, m_playerName, m_domain;
  std::map<std::string, std::string> m_fields;
  // A set holds a tag once however often it is added, and iterates in sorted order.
  std::set<std::string> m_tags;
  bool m_privacy = false;
  bool m_initialized = false;
  int m_unread = 0;
};

}  // namespace Zr::Services
