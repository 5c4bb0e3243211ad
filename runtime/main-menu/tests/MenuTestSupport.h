/*
 * Builds a container and screen for each menu test and lets the test drive them by object path.
 * SetUp installs the in-memory preferences and reloads the settings from them; the test then
 * adjusts the device and the extra registrations, and Open builds the container, shows a root and
 * runs its flow. One FakeDevice serves both as the device and, through FakeServerClock, as the
 * source of server time, so moving its clock moves both. Extra registrations must be in place
 * before Open, while device values may change at any time.
 */
#pragma once
// The shipped shell screens through their app state's flow, headless: the state's screen root
// (a canvas whose runner enters the flow) on the client's container, with a device whose battery
// and clock the test sets and preferences in memory.
#include <gtest/gtest.h>

#include <Engine/DeviceInfo.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>
#include <ZibbleRaiders/Client/ClientProgram.h>
#include <ZibbleRaiders/Managers/ZibbleRaidersHSMRunner.h>
#include <ZibbleRaiders/Settings/SettingPref.h>
#include <ZibbleRaiders/UI/Testing/ScreenTester.h>
#include <Zr/Preferences.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace MenuTests {

using ZibbleRaiders::UI::Testing::ScreenTester;

// The desktop device with a clock the test sets.
class FakeDevice final : public Zr::Engine::IDeviceInfo {
 public:
  // Gives the wrapped device's own values to write to, so a change made while a screen is open is
  // seen at its next reading.
  Zr::Engine::DeviceValues& Values() noexcept { return m_device.Values(); }
  // Starts at the real time and then stands still until a test assigns it. Only Now reads it; the
  // other queries go to the wrapped device.
  std::chrono::system_clock::time_point Clock = std::chrono::system_clock::now();
  Zr::Engine::NetworkReachability InternetReachability() const override {
    return m_device.InternetReachability();
  }
  float ScreenDpi() const override { return m_device.ScreenDpi(); }
  int ScreenWidth() const override { return m_device.ScreenWidth(); }
  int ScreenHeight() const override { return m_device.ScreenHeight(); }
  int GraphicsMemorySizeMb() const override { return m_device.GraphicsMemorySizeMb(); }
  std::string GraphicsDeviceName() const override { return m_device.GraphicsDeviceName(); }
  int SystemMemorySizeMb() const override { return m_device.SystemMemorySizeMb(); }
  int ProcessorCount() const override { return m_device.ProcessorCount(); }
  int ProcessorFrequencyMhz() const override { return m_device.ProcessorFrequencyMhz(); }
  float BatteryLevel() const override { return m_device.BatteryLevel(); }
  Zr::Engine::BatteryStatus BatteryStatus() const override { return m_device.BatteryStatus(); }
  std::string DeviceUniqueIdentifier() const override { return m_device.DeviceUniqueIdentifier(); }
  std::string DeviceModel() const override { return m_device.DeviceModel(); }
  std::string OperatingSystem() const override { return m_device.OperatingSystem(); }
  std::string Platform() const override { return m_device.Platform(); }
  std::string SystemLanguage() const override { return m_device.SystemLanguage(); }
  std::string CultureName() const override { return m_device.CultureName(); }
  std::string InstallerName() const override { return m_device.InstallerName(); }
  std::chrono::system_clock::time_point Now() const override { return Clock; }

 private:
  Zr::Engine::DesktopDeviceInfo m_device{Zr::Engine::DeviceValues{}};
};

// The identity's server clock, synced, at the device's time.
class FakeServerClock final : public Kelvora::Identity::Client::Engine::IIdentityTime {
 public:
  explicit FakeServerClock(std::shared_ptr<FakeDevice> device) : m_device(std::move(device)) {}
  Kelvora::Identity::Client::Abstractions::Models::UtcTime TimeNow() const override {
    // Read from the device on each call and not copied at construction, so server time follows a
    // clock changed later.
    return m_device->Clock;
  }
  // An empty task: no refresh runs behind this clock.
  Kelvora::Identity::Client::Threading::Task<void> RefreshTask() const override { return {}; }

 private:
  std::shared_ptr<FakeDevice> m_device;
};

class ShellScreens : public ::testing::Test {
 protected:
  // Created with the fixture and not in SetUp, so a derived SetUp can already use them. GoogleTest
  // makes a new fixture object for each test, so each has its own store and device.
  std::shared_ptr<Zr::InMemoryPreferences> prefs = std::make_shared<Zr::InMemoryPreferences>();
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::unique_ptr<ScreenTester> screen;
  // Registrations after the device's (fakes of the test).
  ZibbleRaiders::App::Configure configure;

  void SetUp() override {
    // Installed before the categories load, so that they read this store and not an earlier one.
    Zr::SetPreferences(prefs);
    // The settings are process-wide: every test starts from what its own store holds.
    for (auto* category : ZibbleRaiders::Settings::SettingCategory::AllCategories()) category->Load();
  }
  void TearDown() override {
    // The screen is destroyed while the preferences are still installed, since its objects may use
    // them up to their end.
    screen.reset();
    Zr::SetPreferences(nullptr);
  }

  // "shell/UI/MenuRoot", "shell/UI/LandingRoot": the screen root, its flow entered.
  void Open(const std::string& root) {
    {
      // The build's configuration before the container is built.
      Zr::Engine::ManualClock clock;
      // A throwaway world, needed only to read the configuration; it is gone before the real one
      // is made.
      Zr::Engine::World content(&clock);
      ZibbleRaiders::Client::UseContent(content, ZR_CONTENT_DIR);
    }
    // The lambda shares the device but takes a copy of the extra registrations, so assigning
    // configure after this point has no effect on this screen.
    screen = std::make_unique<ScreenTester>(
        [d = device, extra = configure](Kelvora::DependencyInjection::EngineServiceCollection& services) {
          services.AddSingleton<Zr::Engine::IDeviceInfo>(
              [d](Kelvora::DependencyInjection::IServiceProvider&)
                  -> std::shared_ptr<Zr::Engine::IDeviceInfo> { return d; });
          // Signed in: the server clock is synced.
          services.AddSingleton<Kelvora::Identity::Client::Engine::IIdentityTime>(
              [d](Kelvora::DependencyInjection::IServiceProvider&)
                  -> std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> {
                return std::make_shared<FakeServerClock>(d);
              });
          // Runs last, after the device and clock are registered, and is skipped when the test set
          // none.
          if (extra) extra(services);
        });
    screen->World().Assets().SetContentRoot(ZR_CONTENT_DIR);
    screen->World().Assets().MountFolder(ZR_GENERATED_DIR);
    // Build stops here with the container and content ready, and the test shows its own object.
    if (root.empty()) return;
    auto* runner = screen->Show(root).GetComponent<ZibbleRaiders::HSM::ZibbleRaidersHSMRunner>();
    ASSERT_NE(runner, nullptr);
    // The runner is started by hand, awake before start, and the two ticks after it let the flow
    // bring up its first screen before the test looks for it.
    runner->OnAwake();
    runner->OnStart();
    screen->Tick(2);
  }
  void OpenMenu() { Open("shell/UI/MenuRoot"); }
  // The client's container on the shipped content, without a screen.
  void Build() { Open(""); }
  static std::string Menu(const std::string& path) { return "Screen/MenuRoot/MenuScreen/MainMenu/" + path; }
  // For example, "Options" and "Panel/Back" give "Screen/MenuRoot/MenuScreen/Options/Panel/Back".
  static std::string In(const std::string& screen, const std::string& path) {
    return "Screen/MenuRoot/MenuScreen/" + screen + "/" + path;
  }
  // Takes the parents into account, so an object under a hidden panel is inactive. A path that
  // leads nowhere also gives false, so false alone does not tell hidden from absent.
  bool Active(const std::string& path) const {
    auto* o = screen->TryFind(path);
    return o != nullptr && o->ActiveInHierarchy();
  }
  template <class T>
  T& Get(const std::string& path) const {
    // Throws because GoogleTest's fatal assertions cannot be used in a function that returns a
    // value; the exception fails the test and names the path.
    auto* c = screen->Find(path).GetComponent<T>();
    if (c == nullptr) throw std::runtime_error("no component at " + path);
    return *c;
  }
  Zr::Engine::UI::Text& TextAt(const std::string& path) const {
    auto* text = screen->Find(path).GetComponent<Zr::Engine::UI::Text>();
    if (text == nullptr) throw std::runtime_error("no text at " + path);
    return *text;
  }
};

}  // namespace MenuTests
