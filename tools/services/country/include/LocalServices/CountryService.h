#pragma once
// The local country service: GET "/api/country" answers {"country": "<setting>"} for every caller
// (a loopback caller has no country of its own). It shares a host with the telemetry service,
// since the client asks both at one base address.
#include <mutex>
#include <string>

#include <Zr/Services/ServiceHost.h>

namespace LocalServices {

class CountryService {
 public:
  static constexpr const char* Route = "/api/country";
  explicit CountryService(std::string country = "US");

  void AddRoutes(Zr::Services::ServiceHost& host);
  // The answer from now on; an empty text answers an empty country. Any thread.
  void SetCountry(std::string country);
  std::string Country() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_country;
};

// Takes "--country XX" out of the arguments (for the executables' own parsing); `country` keeps
// its value when the argument is absent. Throws Zr::ArgumentException when the value is missing.
void TakeCountryArgument(int& argc, char** argv, std::string& country);

}  // namespace LocalServices
