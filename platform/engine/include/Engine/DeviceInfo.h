/*
 * Answers questions about the device through an abstract interface, so callers need not know where
 * the answers come from. The desktop implementation keeps one plain struct of values, filled at
 * construction, and its getters return the matching field without asking the machine again. Code
 * holding the concrete type can edit that struct in place, and the next call through the interface
 * sees the change. The clock is the exception: it is read afresh on each call.
 */
#pragma once
// Device and application queries behind one interface. The desktop implementation reads what the
// machine tells cheaply and uses fixed, sensible values for the rest (a window backend later sets
// the display values).
#include <chrono>
#include <string>

namespace Zr::Engine {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2
};
enum class BatteryStatus { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };

// Each field has a default, so a caller can set just the ones it cares about; an untouched struct
// describes a 1920 x 1080 screen at 96 dpi with one processor and no battery reading.
struct DeviceValues {
  NetworkReachability Reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  float ScreenDpi = 96.0f;
  int ScreenWidth = 1920;
  int ScreenHeight = 1080;
  int GraphicsMemorySizeMb = 1024;
  std::string GraphicsDeviceName = "Headless";
  int SystemMemorySizeMb = 0;
  int ProcessorCount = 1;
  int ProcessorFrequencyMhz = 0;
  // Test for a negative value before turning this into a percentage: 0.5 gives 50, but the default
  // would give -100.
  float BatteryLevel = -1.0f;  // 0..1, -1 when the device has no battery
  Zr::Engine::BatteryStatus BatteryState = Zr::Engine::BatteryStatus::Unknown;
  std::string DeviceUniqueIdentifier;
  std::string DeviceModel = "PC";
  std::string OperatingSystem = "Linux";
  std::string Platform = "LinuxPlayer";
  std::string SystemLanguage = "English";
  std::string CultureName = "en-US";
  std::string InstallerName;  // empty: not installed from a store
};

class IDeviceInfo {
 public:
  // Virtual so that an implementation can be destroyed through a pointer to this interface.
  virtual ~IDeviceInfo() = default;
  virtual NetworkReachability InternetReachability() const = 0;
  virtual float ScreenDpi() const = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  virtual int GraphicsMemorySizeMb() const = 0;
  virtual std::string GraphicsDeviceName() const = 0;
  virtual int SystemMemorySizeMb() const = 0;
  virtual int ProcessorCount() const = 0;
  virtual int ProcessorFrequencyMhz() const = 0;
  virtual float BatteryLevel() const = 0;
  // The return type is written in full because this method's name hides the enum of the same name
  // inside the class.
  virtual Zr::Engine::BatteryStatus BatteryStatus() const = 0;
  virtual std::string DeviceUniqueIdentifier() const = 0;
  virtual std::string DeviceModel() const = 0;
  virtual std::string OperatingSystem() const = 0;
  virtual std::string Platform() const = 0;
  virtual std::string SystemLanguage() const = 0;
  // The current culture, for date and number formats ("en-US").
  virtual std::string CultureName() const = 0;
  virtual std::string InstallerName() const = 0;
  // The device clock (never used for server-driven times).
  virtual std::chrono::system_clock::time_point Now() const = 0;
};

class DesktopDeviceInfo final : public IDeviceInfo {
 public:
  // Reads the machine (processors, memory, OS, battery, language).
  DesktopDeviceInfo();
  // Takes the values as given, without reading the machine, which suits fixed or simulated
  // devices.
  explicit DesktopDeviceInfo(DeviceValues values) : m_values(std::move(values)) {}
  static DeviceValues Detect();

  // Writes are neither checked nor locked, and fields are independent: a new ScreenWidth leaves
  // ScreenHeight and ScreenDpi as they were. The reference is valid only while this object lives.
  DeviceValues& Values() noexcept { return m_values; }

  NetworkReachability InternetReachability() const override { return m_values.Reachability; }
  float ScreenDpi() const override { return m_values.ScreenDpi; }
  int ScreenWidth() const override { return m_values.ScreenWidth; }
  int ScreenHeight() const override { return m_values.ScreenHeight; }
  int GraphicsMemorySizeMb() const override { return m_values.GraphicsMemorySizeMb; }
  // The string getters return copies, so text already fetched does not follow later edits made
  // through Values().
  std::string GraphicsDeviceName() const override { return m_values.GraphicsDeviceName; }
  int SystemMemorySizeMb() const override { return m_values.SystemMemorySizeMb; }
  int ProcessorCount() const override { return m_values.ProcessorCount; }
  int ProcessorFrequencyMhz() const override { return m_values.ProcessorFrequencyMhz; }
  float BatteryLevel() const override { return m_values.BatteryLevel; }
  Zr::Engine::BatteryStatus BatteryStatus() const override { return m_values.BatteryState; }
  std::string DeviceUniqueIdentifier() const override { return m_values.DeviceUniqueIdentifier; }
  std::string DeviceModel() const override { return m_values.DeviceModel; }
  std::string OperatingSystem() const override { return m_values.OperatingSystem; }
  std::string Platform() const override { return m_values.Platform; }
  std::string SystemLanguage() const override { return m_values.SystemLanguage; }
  std::string CultureName() const override { return m_values.CultureName; }
  std::string InstallerName() const override { return m_values.InstallerName; }
  // Wall-clock time can jump forwards or back when the system clock is adjusted, so differences
  // between two calls may be negative. Values() cannot fix it; a frozen clock needs another
  // IDeviceInfo implementation.
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }

 private:
  DeviceValues m_values;
};

}  // namespace Zr::Engine
