// zr-country-service [--port N] [--country XX] [--test-routes]: the local country service on its own.
#include <cstdio>

#include "LocalServices/CountryService.h"

int main(int argc, char** argv) {
  try {
    std::string country = "US";
    LocalServices::TakeCountryArgument(argc, argv, country);
    const auto arguments = Zr::Services::ParseServiceArguments(argc, argv);
    Zr::Services::ServiceHost host("country");
    LocalServices::CountryService service(country);
    service.AddRoutes(host);
    return Zr::Services::RunServiceMain(host, arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr-country-service: %s\n", e.what());
    return 2;
  }
}
