/*
 * Gathers facts about a Linux machine and its user's locale from sysconf, system files and the
 * environment. Detect runs once, in the constructor, so the values are a snapshot: battery level
 * and state do not follow later changes. A source that cannot be read leaves the field's default
 * or a plain fallback in place instead of failing.
 */
#include "Engine/DeviceInfo.h"

#include <fmt/format.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace Zr::Engine {

namespace {
// A file that cannot be opened gives an empty string, which callers take as "not available".
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string OsPrettyName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". Quotes are dropped when they enclose the value on both
    // sides.
    std::string v = line.substr(12);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return "Linux";
}

// Reads the first processor listed and cuts off the fraction: "cpu MHz : 2394.454" gives 2394.
// Without such a line the result is 0.
int CpuMhz() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) != 0) continue;
    auto colon = line.find(':');
    if (colon != std::string::npos) return static_cast<int>(std::atof(line.c_str() + colon + 1));
  }
  return 0;
}

const std::map<std::string, std::string>& LanguageNames() {
  static const std::map<std::string, std::string> names = {
      {"en", "English"},    {"de", "German"},  {"fr", "French"},   {"es", "Spanish"}, {"it", "Italian"},
      {"pt", "Portuguese"}, {"ru", "Russian"}, {"ja", "Japanese"}, {"ko", "Korean"},  {"zh", "Chinese"},
      {"pl", "Polish"},     {"tr", "Turkish"}, {"nl", "Dutch"},    {"sv", "Swedish"}, {"ar", "Arabic"},
  };
  return names;
}
}  // namespace

DesktopDeviceInfo::DesktopDeviceInfo() : m_values(Detect()) {}

DeviceValues DesktopDeviceInfo::Detect() {
  DeviceValues v;
  // hardware_concurrency may return 0 when the count is unknown.
  v.ProcessorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // Dividing by 1024 before multiplying keeps the product small: 4194304 pages of 4096 bytes give
  // 4096 * 4096 / 1024 = 16384 MB.
  if (pages > 0 && pageSize > 0) v.SystemMemorySizeMb = static_cast<int>((pages / 1024) * pageSize / 1024);
  v.ProcessorFrequencyMhz = CpuMhz();
  v.OperatingSystem = OsPrettyName();
  if (auto model = FirstLine("/sys/class/dmi/id/product_name"); !model.empty()) v.DeviceModel = model;

  if (auto capacity = FirstLine("/sys/class/power_supply/BAT0/capacity"); !capacity.empty()) {
    v.BatteryLevel = static_cast<float>(std::atoi(capacity.c_str())) / 100.0f;
    const std::string status = FirstLine("/sys/class/power_supply/BAT0/status");
    v.BatteryState = status == "Charging"       ? BatteryStatus::Charging
                     : status == "Discharging"  ? BatteryStatus::Discharging
                     : status == "Not charging" ? BatteryStatus::NotCharging
                     : status == "Full"         ? BatteryStatus::Full
                                                : BatteryStatus::Unknown;
  }

  // "de_DE.UTF-8" -> culture "de-DE", language "German".
  const char* lang = std::getenv("LANG");
  std::string locale =
      lang && *lang && std::string(lang) != "C" && std::string(lang) != "POSIX" ? lang : "en_US";
  locale = locale.substr(0, locale.find('.'));
  for (char& c : locale)
    if (c == '_') c = '-';
  v.CultureName = locale;
  // The table is keyed by the language part alone, so "de-DE" is looked up as "de".
  auto name = LanguageNames().find(locale.substr(0, locale.find('-')));
  v.SystemLanguage = name != LanguageNames().end() ? name->second : "Unknown";

  // A stable id that does not expose the machine id itself.
  std::string machine = FirstLine("/etc/machine-id");
  if (machine.empty()) {
    char host[256] = {};
    // The zeroed buffer and the size less one keep the name terminated even if it is cut short.
    gethostname(host, sizeof host - 1);
    machine = host;
  }
  // The prefix is part of the hashed text, so changing it gives machines new ids.
  v.DeviceUniqueIdentifier = fmt::format("{:016x}", std::hash<std::string>{}("ZibbleRaiders:" + machine));
  return v;
}

}  // namespace Zr::Engine
