/*
 * Answers the country route with the current setting, read under a mutex at each request so that
 * SetCountry shows in the next one, and strips --country from a command line.
 */
#include "LocalServices/CountryService.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace LocalServices {

CountryService::CountryService(std::string country) : m_country(std::move(country)) {}

void CountryService::AddRoutes(Zr::Services::ServiceHost& host) {
  // The handler keeps this, so the service must live as long as the host serves requests.
  host.Route("GET", Route, [this](const Zr::Services::ServiceRequest&) {
    return Zr::Services::ServiceResponse::Json(200, nlohmann::json{{"country", Country()}}.dump());
  });
}

void CountryService::SetCountry(std::string country) {
  std::lock_guard lock(m_mutex);
  m_country = std::move(country);
}

std::string CountryService::Country() const {
  std::lock_guard lock(m_mutex);
  return m_country;
}

// Compacts argv in place: prog --country DE --port 80 leaves prog --port 80 and argc 3. A repeated
// flag keeps the last value.
void TakeCountryArgument(int& argc, char** argv, std::string& country) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--country") == 0) {
      if (i + 1 >= argc) throw Zr::ArgumentException("--country needs a value");
      country = argv[++i];
      continue;
    }
    argv[out++] = argv[i];
  }
  argc = out;
}

}  // namespace LocalServices
