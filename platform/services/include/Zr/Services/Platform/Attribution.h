/*
 * Defines the calls through which the game reports users, events, purchases and ad revenue for
 * attribution, and a desktop implementation that keeps them as text lines in memory. Initialize
 * comes first, and tracking must not be stopped, for a call to be recorded.
 */
#pragma once
// The install-attribution service.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Zr/Preferences.h>

#include <Zr/Reflection.h>

namespace Zr::Services {

class IAttributionService {
 public:
  static void Reflect(Zr::ClassBuilder<IAttributionService>& c) {
    c.Name("Zr.Services.IAttributionService").Interface();
  }
  // Virtual so that an implementation can be destroyed through a pointer to the interface.
  virtual ~IAttributionService() = default;
  virtual void Initialize() = 0;
  virtual void StopTracking() = 0;
  virtual void ResumeTracking() = 0;
  virtual void SetCustomerUserId(const std::string& userId) = 0;
  virtual void LogEvent(const std::string& name) = 0;
  // Like the other reporting calls it returns nothing, so a caller can't tell from it whether the
  // purchase was recorded.
  virtual void LogPurchase(const std::string& productId, const std::map<std::string, std::string>& attributes,
                           bool restored) = 0;
  virtual void LogAdRevenue(const std::string& network, const std::string& currency, double revenue) = 0;
};

// Logs what it is told; tracking stopped is kept in the preferences ("Attribution.TrackingStopped")
// and nothing is recorded while it is stopped or before Initialize.
class DesktopAttributionService final : public IAttributionService {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopAttributionService>& c) {
    c.Name("Zr.Services.DesktopAttributionService").Base<IAttributionService>().NoConstructor();
  }
  explicit DesktopAttributionService(std::shared_ptr<IPreferences> preferences);

  void Initialize() override;
  void StopTracking() override;
  void ResumeTracking() override;
  void SetCustomerUserId(const std::string& userId) override;
  void LogEvent(const std::string& name) override;
  void LogPurchase(const std::string& productId, const std::map<std::string, std::string>& attributes,
                   bool restored) override;
  void LogAdRevenue(const std::string& network, const std::string& currency, double revenue) override;

  bool IsInitialized() const noexcept { return m_initialized; }
  // Separate from IsInitialized: recording needs both, and the stopped state comes from the
  // preferences, not from a field here.
  bool IsTracking() const;
  // The reference stays valid only as long as the service, and a later SetCustomerUserId may
  // change what it shows.
  const std::string& CustomerUserId() const noexcept { return m_userId; }
  // Every recorded call, as one line each ("event:login", "purchase:<product>",
  // "revenue:<network>:<currency>:<amount>").
  const std::vector<std::string>& Recorded() const noexcept { return m_recorded; }

 private:
  void Record(std::string line);
  std::shared_ptr<IPreferences> m_preferences;
  // Held only in the object, so each new instance needs its own Initialize, whereas a stop carries
  // over through the preferences.
  bool m_initialized = false;
  std::string m_userId;
  std::vector<std::string> m_recorded;
};

}  // namespace Zr::Services
